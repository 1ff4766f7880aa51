#pragma once
// The Akai conversion drivers the dispatcher calls.

#include "converter/Translation.h"

namespace akai {

// One Akai sample (36, 37 from a medium or a volume file, 201 an ".s"
// file) written as a WAV or AIFF file into the program folder and listed as
// an item: 2, 1 when it cannot be read, or the failed write's code.
int ConvertAkaiSample(TranslationCall& call);

} // namespace akai
