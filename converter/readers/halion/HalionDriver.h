#pragma once
// The conversion of one HALion program (251) into one instrument whose
// zones refer to the program's sample files where they are found, or, with
// the split option, into one program per key-switch value.

#include "converter/drivers/Translation.h"

int ConvertHALion(TranslationCall& call);
