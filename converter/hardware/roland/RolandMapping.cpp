#include "converter/hardware/roland/RolandMapping.h"

#include "converter/hardware/roland/RolandImage.h"
#include "converter/hardware/roland/RolandSamples.h"

#include "converter/model/DeviceValues.h"
#include "converter/model/Numbers.h"
#include "converter/sources/FileTypes.h"
#include "converter/samples/SampleHeaders.h"
#include "converter/model/ValueCurves.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr int32_t RolandDeviceCode = 211;
constexpr float K96 = 96.0f / 127.0f, K127 = 127.0f / 63.0f, K32 = 127.0f / 32.0f, K42 = 127.0f / 42.0f,
                K31 = 127.0f / 31.5f, K50 = 127.0f / 50.4f;

int U8(const ByteBuffer& image, int64_t at) { return at >= 0 && at < image.Size() ? image.Data()[at] : 0; }
int S8(const ByteBuffer& image, int64_t at) { return static_cast<int8_t>(U8(image, at)); }

void Add(CVantrelStruct& zone, int destination, int source, int amount, int control = 0)
{
    if (amount == 0)
        return;
    CMod modulation;
    modulation.destination = destination;
    modulation.source = source;
    modulation.controlSource = control;
    modulation.amountMin = -63;
    modulation.amountRange = 127;
    modulation.amount = amount;
    zone.AddModulation(modulation);
}

// A four-stage envelope from a start level: each stage's time (by the
// device's table) leads to its end level, and the third end level is held
// until the release.
void BuildEnvelope(CEnv& envelope, int start, const int (&levels)[4], const int (&times)[4])
{
    envelope = CEnv{};
    envelope.pointCount = 4;
    envelope.lastPoint = 3;
    envelope.levels[0] = start;
    for (std::size_t s = 0; s < 4; ++s) {
        envelope.levels[s + 1] = levels[s];
        envelope.times[s] = ConvertDeviceValue(RolandDeviceCode, times[s]);
    }
}

// The LFO swings the pitch by its depth, the partial's own at rest, which
// the wheel's and aftertouch's depths on the LFO add to with the source at
// its top, up to the depth's top of 63. A depth counts in cents, as the
// patch's pitch amounts do.
constexpr int RolandLfoDepthTop = 63;

double LfoPitchCents(int depth) { return depth; }

// The partial's resting swing and the swing with the wheel at its top (no
// deeper than the depth's top, no shallower than none).
struct WheelSwing {
    int rest;
    int top;
};

WheelSwing WheelVibratoSwing(int restingDepth, int wheelDepth)
{
    const int rest = std::min(restingDepth, RolandLfoDepthTop);
    return {rest, std::clamp(rest + wheelDepth, 0, RolandLfoDepthTop)};
}

// Aftertouch's depth brings in its share of the swing: the LFO on the pitch
// under that source, in cents, as the LFO's swings of the level and the
// cutoff are written: a routing of the LFO's depth would drive whichever LFO
// routing the zone has last, the level's or the cutoff's among them. A depth
// below 0 is left out. Its swing adds to the wheel's vibrato, and the two
// together go no deeper than the depth's top, whichever end the wheel is at:
// aftertouch takes what the deeper end leaves.
void AddLfoPitchDepth(CVantrelStruct& zone, int source, int depth, const WheelSwing& wheel)
{
    depth = std::min(depth, RolandLfoDepthTop - std::max(wheel.rest, wheel.top));
    if (depth <= 0)
        return;
    AddControllerVibrato(zone, 7, source, LfoPitchCents(depth));
}

// The partial's resting swing, deepened by the wheel's depth to its top. It
// is written after every other LFO routing, as the wheel's share drives the
// zone's last.
void AddWheelVibrato(CVantrelStruct& zone, const WheelSwing& wheel)
{
    AddControlledVibrato(zone, 7, LfoPitchCents(wheel.rest), 2, LfoPitchCents(wheel.top - wheel.rest));
}

int LfoWaveform(int code)
{
    static constexpr int Waves[6] = {0, 1, 4, 8, 3, 6};
    return code >= 0 && code < 6 ? Waves[code] : 1;
}

} // namespace

int MapRolandModulations(CVantrelStruct& zone, const ByteBuffer& image, const RolandZonePlace& place)
{
    const auto partial = [&](int at) { return S8(image, int64_t(place.partial) + at); };
    const auto patch = [&](int at) { return S8(image, int64_t(place.patch) + at); };
    const auto slot = [&](int at) { return U8(image, int64_t(place.slot) + at); };
    Add(zone, 8, 1, partial(80));
    Add(zone, 21, 1, partial(81));
    Add(zone, 9, 6, partial(93));
    Add(zone, 21, 6, partial(94));
    Add(zone, 6, 6, partial(109));
    Add(zone, 2, 6, partial(111));
    if (U8(image, int64_t(place.partial) + 47) == 0 && patch(27) >= 0) {
        CMod crossfade;
        crossfade.destination = 2;
        switch (patch(27)) {
        case 0: crossfade.source = 4; break;
        case 1: crossfade.source = 3; break;
        case 2: crossfade.source = 2; break;
        case 3: crossfade.source = 256 + U8(image, int64_t(place.patch) + 28); break;
        default: break;
        }
        crossfade.amountMin = -127;
        crossfade.amountRange = 255;
        crossfade.amount = slot(8);
        crossfade.extraFlag = 1;
        crossfade.extra = {slot(7), slot(9), slot(8), slot(10)};
        zone.AddModulation(crossfade);
    }
    Add(zone, 2, 4, patch(226));
    Add(zone, 1, 4, patch(227));
    Add(zone, 4, 3, patch(228) / 8);
    Add(zone, 2, 3, patch(229) / 4);
    Add(zone, 1, 3, patch(230) / 4);
    Add(zone, 14, 3, patch(231) / 4);
    const WheelSwing wheel = WheelVibratoSwing(U8(image, int64_t(place.partial) + 118), patch(236));
    AddLfoPitchDepth(zone, 3, patch(232) / 4, wheel);
    Add(zone, 14, 2, patch(235));
    Add(zone, 2, 7, patch(237), 2);
    Add(zone, 1, 7, patch(238), 2);
    const int controller = 256 + U8(image, int64_t(place.patch) + 240);
    Add(zone, 4, controller, patch(241));
    Add(zone, 2, controller, patch(242));
    Add(zone, 1, controller, patch(243));
    Add(zone, 14, controller, patch(244));
    Add(zone, 4, controller, patch(245));
    Add(zone, 2, 7, patch(246), controller);
    Add(zone, 1, 7, patch(247), controller);
    AddWheelVibrato(zone, wheel);
    return 2;
}

int MapRolandZone(CVantrelStruct& zone, const ByteBuffer& image, const FileTable& table, const RolandZonePlace& place)
{
    const int64_t p = place.patch, q = place.partial, t = place.slot;
    const int s = image.GetInt16LE(place.slot);
    const int row = FindRolandSampleRow(table, s);
    if (row < 0)
        return 1;
    CWAVFileInfo& info = zone.sample;
    FileType code = -1;
    GetWAVInfo(0, table[static_cast<std::size_t>(row)][0], ByteBuffer(), info, code);
    zone.samplePath = table[static_cast<std::size_t>(row)][0];
    info.sampleIndex = row;
    info.name = table[static_cast<std::size_t>(row)][1];
    const int64_t r = int64_t(image.GetInt32LE(RolandImageSamples)) * 512 + 48 * int64_t(s);
    const int octave = S8(image, p + 24);
    info.lowKey = std::clamp(place.firstKey - 12 * octave + 21, 0, 127);
    info.highKey = std::clamp(place.lastKey - 12 * octave + 21, 0, 127);
    info.lowVelocity = U8(image, t + 7) == 1 ? 0 : U8(image, t + 7);
    info.highVelocity = U8(image, t + 9);
    if (U8(image, q + 47) != 0) {
        zone.fadeLowVelo = U8(image, t + 8);
        zone.fadeHighVelo = U8(image, t + 10);
    }
    const int tune = 100 * S8(image, q + 45) + S8(image, q + 46) + 100 * S8(image, t + 5) + S8(image, t + 6) + 1200 * octave;
    info.rootKey = U8(image, r + 45);
    info.coarseTune = tune / 100;
    info.fineTune = tune % 100;
    switch (U8(image, r + 36)) {
    case 2:
        info.loopOn = 0;
        info.loopMode = 1;
        break;
    case 5:
        zone.reverse = 1;
        info.loopMode = 7;
        info.loopOn = 0;
        break;
    default:
        info.loopOn = 1;
        info.loopMode = 2;
        break;
    }
    info.sampleEnd = info.dataLength / 2 / std::max(info.channels, 1);
    info.sampleStart = r + 20 <= image.Size() ? image.GetIntLE(static_cast<int32_t>(r + 17), 3) : 0;
    if (info.loopOn != 1) {
        info.loopStart = 0;
        info.loopEnd = info.sampleEnd;
    }
    info.loopTuning = static_cast<int>(std::abs(U8(image, r + 24) - U8(image, r + 20)) * 0.390625);
    if (U8(image, t + 2) == 0) {
        zone.keyTracking = 0;
    } else {
        zone.keyTracking = 1;
        zone.keyTrackingAmount = static_cast<int>(S8(image, t + 2) * 12.5);
    }
    int v = U8(image, t + 3);
    v = static_cast<int>(U8(image, q + 30) / 127.0 * v);
    v = static_cast<int>(U8(image, p + 19) / 127.0 * v);
    if (v > 64)
        v = std::clamp(v + static_cast<int>(0.75 * (v - 64)), 0, 127);
    else if (v > 32)
        v = std::clamp(v + static_cast<int>(0.5 * (v - 32)), 0, 127);
    zone.zoneVolume = TruncatedProduct(v, K96) - 96;
    if (info.channels == 2) {
        zone.zonePan = 0;
    } else {
        const int pan = U8(image, t + 4), partialPan = S8(image, q + 44);
        const int own = TruncatedProduct(partialPan, K32);
        const int value = pan > 32 && pan < 128 ? own : TruncatedProduct(static_cast<int8_t>(pan), K32) + own;
        zone.zonePan = std::clamp(value, -127, 127);
    }
    zone.pitchBendDown = static_cast<float>(U8(image, p + 224));
    zone.pitchBendUp = static_cast<float>(U8(image, p + 225));
    zone.ampEnvUseShape = 1;
    BuildEnvelope(zone.envelopes[CVantrelStruct::AmpEnvelope], 0,
                  {U8(image, q + 100), U8(image, q + 101), U8(image, q + 102), 0},
                  {std::clamp(S8(image, p + 248) + U8(image, q + 103), 0, 127), U8(image, q + 104), U8(image, q + 105),
                   std::clamp(S8(image, p + 249) + U8(image, q + 106), 0, 127)});
    const int depth = S8(image, q + 97);
    switch (U8(image, q + 96)) {
    case 1: zone.velocityToVolume = std::clamp(64 + TruncatedProduct(depth, K127), 0, 127); break;
    case 2: zone.velocityToVolume = std::clamp(127 + TruncatedProduct(depth, K127), 0, 127); break;
    case 3: zone.velocityToVolume = std::clamp(32 + TruncatedProduct(depth, K127), 0, 127); break;
    default: zone.velocityToVolume = 0; break;
    }
    const int cutoff = std::clamp(S8(image, p + 22) + U8(image, q + 76), 0, 127);
    zone.filterResonance = std::clamp(S8(image, p + 239) + U8(image, q + 77), 0, 127);
    const int kind = S8(image, q + 75);
    if (kind < 0 || cutoff == 127) {
        zone.filterOn = 0;
    } else {
        zone.filterOn = 1;
        zone.filterType = kind == 1 ? 2 : kind == 2 ? 1 : kind;
        zone.filterCutoff = ScaleByNonlinearCurve(cutoff, 127);
        zone.filterEnvIntensity = TruncatedProduct(S8(image, q + 90), K127);
        zone.filterEnvUseShape = 1;
        BuildEnvelope(zone.envelopes[CVantrelStruct::FilterEnvelope], U8(image, q + 82),
                      {U8(image, q + 83), U8(image, q + 84), U8(image, q + 85), U8(image, q + 82)},
                      {U8(image, q + 86), U8(image, q + 87), U8(image, q + 88), U8(image, q + 89)});
        const int curve = U8(image, q + 78);
        const float k = curve == 1 ? K42 : curve == 2 ? K31 : curve == 3 ? K50 : 0.0f;
        zone.velocityToCutoff = std::clamp(TruncatedProduct(S8(image, q + 79), k), -127, 127);
    }
    LfoSettings& lfo = zone.lfos[0];
    lfo.waveform = LfoWaveform(U8(image, q + 112));
    lfo.frequency = ConvertDeviceLfoRate(U8(image, q + 113), RolandDeviceCode);
    lfo.depth = TruncatedProduct(U8(image, q + 118), K127);
    lfo.on = 1;
    lfo.delay = static_cast<float>(U8(image, q + 115));
    lfo.retrigger = U8(image, q + 114);
    return MapRolandModulations(zone, image, place);
}
