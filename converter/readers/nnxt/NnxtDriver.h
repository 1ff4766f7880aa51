#pragma once
// The conversion of one NN-XT patch (278) into one instrument whose zones
// refer to the patch's sample files where they are found: at their stored
// absolute path, moved together with the patch, beside it, or in the
// places the missing-sample search looks.

#include "converter/drivers/Translation.h"

int ConvertNNXT(TranslationCall& call);
