/*
 * Works out what an instrument's layers play. LayerSoundsInPatchSelect picks the layers, and
 * ScanEnsoniqKeyRun cuts a layer's key map into runs that one root key and tuning can serve;
 * calling it again from run.last + 1 walks the whole layer. DescribeEnsoniqWavesample gathers a
 * wavesample's records and its owner's, and IsEnsoniqWavesampleShared judges from that result.
 */
#include "converter/hardware/ensoniq/EnsoniqLayers.h"

#include "converter/hardware/ensoniq/EnsoniqInstrument.h"

namespace {

// Scales a signed byte to cents within -99..98, as the casts cut toward zero: 64 gives 49.89, kept
// as 49.
constexpr double FineStep = 0.77952754;
constexpr int32_t LayerMasks = 556;
constexpr int32_t SoundingMask = 564;

int Byte(const ByteBuffer& buffer, int64_t at) { return at >= 0 && at < buffer.Size() ? buffer.Data()[at] : 0; }
int Signed(const ByteBuffer& buffer, int64_t at) { return static_cast<int8_t>(Byte(buffer, at)); }

int KeyWavesample(const ByteBuffer& buffer, int32_t layer, int key) { return Byte(buffer, int64_t(layer) + 48 + 2 * key); }

} // namespace

int32_t LayerSoundsInPatchSelect(const ByteBuffer& buffer, int layer, int patchSelect)
{
    const int32_t at = FindEnsoniqLayer(buffer, layer);
    const int bit = 1 << layer;
    if (at == 0 || !(Byte(buffer, LayerMasks + 2 * patchSelect) & bit) || !(Byte(buffer, SoundingMask) & bit))
        return 0;
    return at;
}

bool ScanEnsoniqKeyRun(const ByteBuffer& buffer, int32_t layer, int key, EnsoniqKeyRun& run)
{
    while (key < EnsoniqKeys && KeyWavesample(buffer, layer, key) == 0)
        ++key;
    if (key >= EnsoniqKeys)
        return false;
    const int w = KeyWavesample(buffer, layer, key);
    run = EnsoniqKeyRun{key, key, w};
    const auto sameSample = [&](int k) { return k < EnsoniqKeys && KeyWavesample(buffer, layer, k) == w; };
    const int32_t record = FindEnsoniqWavesample(buffer, w);
    const int mode = Byte(buffer, int64_t(layer) + 44);
    // From 2 up, the mode byte is itself the object number of the layer's pitch table.
    const int32_t table = mode >= 2 ? FindEnsoniqObject(buffer, mode, EnsoniqPitchTableBytes) : 0;
    // The run still covers its keys, so that a caller going on from run.last + 1 gets past them.
    if (record == 0 || (mode >= 2 && table == 0)) {
        while (sameSample(run.last + 1))
            ++run.last;
        run.playable = false;
        return true;
    }
    run.fineTune = static_cast<int>(Signed(buffer, int64_t(record) + 182) * FineStep);
    run.rootKey = Byte(buffer, int64_t(record) + 170);
    if (mode < 2) {
        while (sameSample(run.last + 1))
            ++run.last;
        return true;
    }
    const auto pitch = [&](int k) { return Byte(buffer, int64_t(table) + 34 + 2 * k); };
    const auto fine = [&](int k) { return Byte(buffer, int64_t(table) + 35 + 2 * k) >> 2; };
    // The pitch byte counts half semitones, and 21 turns a key index into a MIDI note. With record
    // root 60, key index 39 and pitch byte 120, the root stays 60 + 39 - 60 + 21 = 60; pitch byte
    // 122 makes it 59, a semitone higher in sound.
    run.rootKey += key - pitch(key) / 2 + 21;
    const int e = (pitch(key) & 1) * 50 + run.fineTune + static_cast<int>(fine(key) * FineStep);
    // Whole semitones move into the root key: 130 cents lower the root by 1 and leave 30.
    if (e > 99 || e < -99)
        run.rootKey -= e / 100;
    run.fineTune = e % 100;
    // Root and tuning were taken from the first key, so they hold for later keys just while the
    // pitch climbs one semitone per key.
    for (int k = key + 1; sameSample(k); ++k) {
        if (pitch(k) / 2 != pitch(k - 1) / 2 + 1 || fine(k) != fine(k - 1) || (pitch(k + 1) & 1) != (pitch(k) & 1))
            break;
        run.last = k;
    }
    return true;
}

int FindEnsoniqWavesampleLayer(const ByteBuffer& buffer, int n)
{
    if (FindEnsoniqWavesample(buffer, n) == 0)
        return 0;
    for (int layer = 0; layer < EnsoniqLayers; ++layer) {
        const int32_t at = FindEnsoniqLayer(buffer, layer);
        if (at == 0)
            continue;
        for (int key = 0; key < EnsoniqKeys; ++key)
            if (KeyWavesample(buffer, at, key) == n)
                return layer;
    }
    return EnsoniqLayers;
}

void DescribeEnsoniqWavesample(int n, EnsoniqWavesampleInfo& info, const ByteBuffer& buffer)
{
    info = EnsoniqWavesampleInfo{};
    info.number = n;
    info.record = FindEnsoniqWavesample(buffer, n);
    info.layer = FindEnsoniqWavesampleLayer(buffer, n);
    info.layerRecord = FindEnsoniqLayer(buffer, info.layer);
    // Byte 34 names the wavesample whose data is played; 0 means it plays its own.
    const int owner = info.record ? Byte(buffer, int64_t(info.record) + 34) : 0;
    if (owner != 0) {
        info.owner = owner;
        info.ownerRecord = FindEnsoniqWavesample(buffer, owner);
        info.ownerLayer = FindEnsoniqWavesampleLayer(buffer, owner);
        info.ownerLayerRecord = FindEnsoniqLayer(buffer, info.ownerLayer);
    } else {
        info.owner = n;
        info.ownerRecord = info.record;
        info.ownerLayer = info.layer;
        info.ownerLayerRecord = info.layerRecord;
    }
}

bool IsEnsoniqWavesampleShared(const EnsoniqWavesampleInfo& info, const ByteBuffer& buffer)
{
    if (info.layerRecord <= EnsoniqHeaderBlock || info.record <= EnsoniqHeaderBlock)
        return true;
    if (info.owner == info.number)
        return false;
    if (info.ownerRecord == 0)
        return true;
    // Two layers numbered 8 cannot match here, as a wavesample in no layer has no layer record and
    // was answered above.
    return info.ownerLayer == info.layer ||
           (info.ownerLayerRecord != 0 &&
            buffer.GetInt16BE(info.ownerLayerRecord + 46) == buffer.GetInt16BE(info.layerRecord + 46));
}
