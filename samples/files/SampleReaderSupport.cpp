/*
 * Helpers that keep no state between calls: the count of filled loop slots belongs to the caller,
 * which passes it to AddFileLoop.
 */
#include "samples/files/SampleReaderSupport.h"

#include "gp/src/Files/File.h"
#include "gp/src/Paths/Path.h"
#include "samples/core/Sample.h"

#include <algorithm>

int64_t SampleFileRegionEnd(File& file, int64_t offset, int64_t length)
{
    int64_t size = file.GetOpenedSize64();
    if (size < 0)
        return -1;
    // In a 120-byte file, offset 100 with length 50 gives 120, not 150.
    return length < 0 ? size : std::min(size, offset + length);
}

void AddFileLoop(Sample& sample, int32_t& used, int64_t start, int64_t length, int32_t count, bool alternating,
                 uint8_t mode)
{
    // Checked in 64 bits, before the casts to int32_t below; with 10 frames, start 6 fits length 4
    // but not 5.
    if (used >= MaxLoopsFromFile || start < 0 || length < 1 || start + length > sample.frameCount)
        return;
    SampleLoop& loop = sample.fileLoops[used++];
    loop.SetDefaults();
    loop.loopStart = int32_t(start);
    loop.loopLength = int32_t(length);
    loop.loopCount = count;
    loop.alternatingLoop = alternating;
    loop.mode = mode;
}

std::string UpperCaseExtension(const Path& path)
{
    String extension = path.GetExtension();
    extension.MakeUpper();
    // A std::string must not be built from a null pointer, so null text becomes "".
    return extension.Text() ? extension.Text() : "";
}
