/*
 * Turns one map entry into one zone by writing its fields in layers, where a later write wins. An
 * embedded entry first takes what its sample file tells, then the values of its own block. The
 * parameter fields that FluxoraParametersOf locates come after that, for embedded and external
 * entries alike. The helpers bring single stored values into the zone's ranges, and Normalize runs
 * last, once the fields are in place.
 */
#include "converter/readers/synthmaps/FluxoraMapping.h"

#include "converter/files/FileUtil.h"
#include "converter/samples/SampleHeaders.h"
#include "converter/sources/SourceDetection.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A pan of -1..1 as -127..127, truncated toward zero.
int PanValue(float pan)
{
    // NaN passes through std::clamp unchanged, and converting it to int is undefined, so it
    // becomes the centre here.
    if (std::isnan(pan))
        return 0;
    return static_cast<int>(std::trunc(std::clamp(pan, -1.0f, 1.0f) * 127.0f));
}

// A key and its offset, both as stored; a sum past an int is held there.
int OffsetKey(int32_t key, int32_t offset)
{
    return static_cast<int>(std::clamp<int64_t>(int64_t(key) + offset, std::numeric_limits<int32_t>::min(),
                                                std::numeric_limits<int32_t>::max()));
}

// Alternating wins over until-release: with both flags at 1 the mode is 6, with only the second it
// is 3. A flag counts just at exactly 1; other values leave mode 2.
int LoopMode(int32_t alternating, int32_t untilRelease)
{
    if (alternating == 1)
        return 6;
    return untilRelease == 1 ? 3 : 2;
}

} // namespace

int MapFluxoraMapZone(CVantrelStruct& zone, const ByteBuffer& map, const FluxoraMapLayout& layout,
                      const FluxoraRecord& record, std::u16string_view settledFile, int lowKey, int highKey)
{
    const FluxoraMapBytes bytes(map, layout.bigEndian);
    CWAVFileInfo& s = zone.sample;
    std::u16string file = record.path;
    if (record.blockSize != 0) {
        if (file.empty() || !FileUtil::FileExists(file))
            file = settledFile;
        if (!file.empty())
            GetWAVInfoFromFile(file, s, DetectFileType(file));
        const int64_t block = record.block, end = block + record.blockSize;
        // Set after GetWAVInfoFromFile, so that the block's figures stand whatever that call put
        // into s.
        s.sampleEnd = bytes.Int32(block + FluxoraBlock::Frames);
        s.channels = s.sampleEnd == 1 ? 1 : bytes.Int32(block + FluxoraBlock::Channels);
        s.sampleRate = bytes.Int32(block + FluxoraBlock::Rate);
        s.sampleStart = 0;
        s.loopStart = bytes.Int32(end - FluxoraBlock::LoopStartFromEnd);
        s.loopEnd = bytes.Int32(end - FluxoraBlock::LoopEndFromEnd);
        s.rootKey = bytes.Int32(end - FluxoraBlock::RootKeyFromEnd);
    } else {
        file = settledFile;
    }
    zone.samplePath = file;

    const FluxoraParameters fields = FluxoraParametersOf(map, layout, record);
    if (fields.tagged) {
        const int64_t b = fields.base;
        // One offset shifts both ends of the range: keys 36 and 47 with an offset of 12 give 48
        // and 59.
        const int32_t keyOffset = bytes.Int32(b + 32);
        s.lowKey = OffsetKey(bytes.Int32(b + 12), keyOffset);
        s.highKey = OffsetKey(bytes.Int32(b + 16), keyOffset);
        s.lowVelocity = bytes.Int32(b + 20);
        s.highVelocity = bytes.Int32(b + 24);
        // For an embedded entry these two replace the 0 and the frame count taken from its block.
        s.sampleStart = bytes.Int32(b + 48);
        s.sampleEnd = bytes.Int32(b + 52);
    } else {
        s.lowKey = lowKey;
        s.highKey = highKey;
    }
    s.rootKey = bytes.Int32(fields.RootKey());
    zone.zonePan = PanValue(bytes.Float(fields.Pan()));
    zone.reverse = bytes.Int32(fields.Reverse());
    s.loopCount = bytes.Int32(fields.LoopCount());
    s.loopMode = LoopMode(bytes.Int32(fields.Alternating()), bytes.Int32(fields.UntilRelease()));
    s.loopStart = bytes.Int32(fields.LoopStart());
    // The map names the loop's last frame.
    s.loopEnd = zone.LoopEndFromLastFrame(bytes.Int32(fields.LoopEnd()));
    zone.Normalize();
    return 2;
}
