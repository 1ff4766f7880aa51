#include "converter/readers/synthmaps/FluxoraMapping.h"

#include "converter/FileUtil.h"
#include "converter/SampleHeaders.h"
#include "converter/SourceDetection.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A pan of -1..1 as -127..127, truncated toward zero.
int PanValue(float pan)
{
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
        const int32_t block = record.block, end = record.block + record.blockSize;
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

    const int32_t p = record.parameters;
    if (map.GetText(1, p, 4) == u"entr") {
        // Blocks of the 88-byte form lie 4 bytes earlier after the tag.
        const int32_t b = layout.hasMagic && layout.bigEndian && layout.version < 355 ? p - 4 : p;
        const int32_t keyOffset = bytes.Int32(b + 32);
        s.lowKey = OffsetKey(bytes.Int32(b + 12), keyOffset);
        s.highKey = OffsetKey(bytes.Int32(b + 16), keyOffset);
        s.lowVelocity = bytes.Int32(b + 20);
        s.highVelocity = bytes.Int32(b + 24);
        s.rootKey = bytes.Int32(b + 28);
        zone.zonePan = PanValue(bytes.Float(b + 44));
        s.sampleStart = bytes.Int32(b + 48);
        s.sampleEnd = bytes.Int32(b + 52);
        zone.reverse = bytes.Int32(b + 56);
        s.loopCount = bytes.Int32(b + 60);
        s.loopMode = LoopMode(bytes.Int32(b + 64), bytes.Int32(b + 68));
        s.loopStart = bytes.Int32(b + 72);
        s.loopEnd = bytes.Int32(b + 76);
    } else {
        s.rootKey = bytes.Int32(p + 4);
        zone.zonePan = PanValue(bytes.Float(p + 20));
        zone.reverse = bytes.Int32(p + 32);
        s.loopCount = bytes.Int32(p + 36);
        s.loopMode = LoopMode(bytes.Int32(p + 40), bytes.Int32(p + 44));
        s.loopStart = bytes.Int32(p + 48);
        s.loopEnd = bytes.Int32(p + 52);
        s.lowKey = lowKey;
        s.highKey = highKey;
    }
    zone.Normalize();
    return 2;
}
