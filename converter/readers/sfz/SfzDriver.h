#pragma once
// SFZ instruments (345) are accepted without being read: the driver sets
// up its writer and the converter's temporary folder and writes nothing, so
// the dispatcher answers that the kind is not supported.

#include "converter/drivers/Translation.h"

// 2 after the set-up, 1 without a writer for the target kind, 0 when the
// options cannot be read.
int ConvertSFZ(TranslationCall& call);
