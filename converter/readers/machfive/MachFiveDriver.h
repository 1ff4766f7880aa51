#pragma once
// The conversion of one program (".m5p") or multi (".m5m") into one
// instrument whose zones refer to the sample files where they lie under
// each program's bank folder; a multi's programs all go into the one
// instrument, slot by slot.

#include "converter/Translation.h"

int ConvertMachFive(TranslationCall& call);
