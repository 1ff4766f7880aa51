// The SND reader: 16-bit little-endian mono or stereo data behind a 42-byte
// header, for files with the extension SND only. The header has no magic of
// its own, so its fields are checked before anything is taken from them,
// and the Sun/NeXT audio files that share the extension are refused.

#include "gp/src/Files/ByteOrder.h"
#include "gp/src/Files/File.h"
#include "gp/src/Common/ResultCode.h"
#include "gp/src/Files/Stream.h"
#include "samples/core/Sample.h"
#include "samples/core/SampleFileChunks.h"
#include "samples/core/SampleLoadResult.h"
#include "samples/files/SampleReaderSupport.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int64_t HeaderBytes = 42;

// Loop 0 from the loop end and loop length of the header, in file frames;
// the length is at least 4 frames (a signed value: a negative one gives no
// loop). A loop that keeps no frame at the stored rate is dropped.
void ReadSndLoop(Sample& sample, int32_t loopEnd, int32_t loopLength)
{
    int64_t frames = sample.frameCount;
    if (frames < MinFramesForFileLoops || loopLength < 4)
        return;
    double r = 1.0 / sample.fileFramesPerStoredFrame;
    int64_t start = std::max<int64_t>(0, int64_t(double(int64_t(loopEnd) - loopLength) * r));
    start = std::min(start, frames - 4);
    int64_t length = std::min(int64_t(double(loopLength) * r), frames - start);
    if (start + length >= frames)
        start = frames - length;
    int32_t used = 0;
    AddFileLoop(sample, used, start, length, 0, false, SampleLoopUntilEnd);
}

} // namespace

int32_t Sample::ReadSnd(const Path& path)
{
    if (UpperCaseExtension(path) != "SND")
        return SampleLoadNotThisFormat;
    bigEndianData = 0;
    File file;
    if (file.Open(path, false, false, false, SampleReadTypeCode) != ResultOk)
        return SampleLoadCannotOpen;
    if (loadMode == 2)
        return DecodeData(file, 0, false, 0);
    int64_t fileSize = file.GetSize64();
    unsigned char header[HeaderBytes];
    if (fileSize < HeaderBytes || ReadFileAt(file, 0, header, HeaderBytes) != HeaderBytes)
        return SampleLoadBadFile;
    if (LoadU32(header, true) == FourCharCode(".snd"))
        return SampleLoadNotThisFormat;

    int8_t tune = int8_t(header[20]);
    uint8_t stereo = header[21];
    int32_t start = int32_t(LoadU32(header + 22, false));
    int32_t loopEnd = int32_t(LoadU32(header + 26, false));
    int32_t end = int32_t(LoadU32(header + 30, false));
    int32_t loopLength = int32_t(LoadU32(header + 34, false));
    uint8_t loopEnabled = header[38];
    uint16_t rate = LoadU16(header + 40, false);
    if (stereo > 1 || start < 0 || end <= start || rate < 1000)
        return SampleLoadBadFile;
    int32_t channels = stereo + 1;
    // The data begins start × 2 bytes after the header; a file that holds
    // fewer frames than it declares keeps those it holds.
    int64_t dataStart = HeaderBytes + int64_t(start) * 2;
    int64_t frameBytes = int64_t(channels) * 2;
    int64_t frames = std::min<int64_t>(int64_t(end) - start, std::max<int64_t>(0, fileSize - dataStart) / frameBytes);
    if (frames == 0)
        return SampleLoadBadFile;

    FreeBuffers();
    tuneRatio = std::pow(2.0, tune / 120.0);
    playbackRatio *= tuneRatio;
    frameCount = int32_t(frames);
    channelCount = channels;
    sampleRate = rate;
    bitsPerSample = 16;
    fileFramesPerStoredFrame = 1.0;
    dataOffset = dataStart;
    dataEnd = dataStart + frames * frameBytes;
    // An SND sample is never streamed.
    preloadBytes = 0;
    if (!SeekFileTo(file, dataStart))
        return SampleLoadBadFile;
    int32_t result = DecodeData(file, frames * frameBytes, false, 0);
    if (result != SampleLoadOk) {
        FreeBuffers();
        return result;
    }
    if (loopEnabled == 1 && loadMode != 2)
        ReadSndLoop(*this, loopEnd, loopLength);
    fileTypeHint = 3;
    return SampleLoadOk;
}
