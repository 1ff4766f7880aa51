#pragma once
// The Akai conversion drivers the dispatcher calls.

#include "converter/files/ByteBuffer.h"
#include "converter/drivers/Translation.h"

#include <string>
#include <string_view>

namespace akai {

// A volume (33), a program on a medium (34, 35), a volume file (".ak1"
// 208, ".ak3" 207), a Pulsar program (200, 259) or a MESA file (223, 224):
// every sample written, the programs grouped by MIDI channel and program
// number into instruments. 2, 1 on failure or cancel, or the failing
// step's code.
int ConvertAkai(TranslationCall& call);

// An S5000/S6000 ".akp" program (232) whose samples lie beside it, as one
// instrument: 2 (also when no zone names a sample), 1 on failure or
// cancel, or the code of a sample that could not be located.
int ConvertAkaiS5000(TranslationCall& call);

// One Akai sample (36, 37 from a medium or a volume file, 201 an ".s"
// file) written as a WAV or AIFF file into the program folder and listed as
// an item: 2, 1 when it cannot be read, or the failed write's code.
int ConvertAkaiSample(TranslationCall& call);

// The source file's name without folder and extension, characters of codes
// 1 to 32 removed.
std::u16string InstrumentNameOf(std::u16string_view sourcePath);

// Rewrites the image's directory to the program whose data starts at
// programOffset and the samples its zones name, in directory order; name
// becomes the program's. Without such a program the directory is emptied
// and name stays.
void PruneAkaiImageToProgram(ByteBuffer& image, int32_t programOffset, std::u16string& name);

} // namespace akai
