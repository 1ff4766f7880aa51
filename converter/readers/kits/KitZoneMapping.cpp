#include "converter/readers/kits/KitZoneMapping.h"

#include "converter/model/DeviceValues.h"
#include "converter/samples/SampleHeaders.h"
#include "converter/sources/SourceDetection.h"
#include "converter/text/TextUtil.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int32_t KitDeviceCode = 263;

// Status bits of a cell.
constexpr int StatusAmpEnvelope = 0x2;
constexpr int StatusKeyTracking = 0x8;
constexpr int StatusReverse = 0x10;
constexpr int StatusPitchEnvelope = 0x100;

// A cell that leaves a setting out plays as the drum sampler's fresh cell
// does: keys and root at middle C, unity level and pitch, centred, the
// pitch envelope at its full three octaves.
constexpr double DefaultKey = 60.0;
constexpr double DefaultVolume = 1.0;
constexpr double DefaultPan = 0.5;
constexpr double DefaultPitch = 1.0;
constexpr double DefaultPitchAmount = 8.0;
// The kit's ratios span three octaves each way.
constexpr double LowestRatio = 0.125;
constexpr double HighestRatio = 8.0;

int Truncated(double value)
{
    if (!(value > -2147483648.0 && value < 2147483648.0))
        return value > 0 ? 2147483647 : (value < 0 ? -2147483647 - 1 : 0);
    return static_cast<int>(value);
}

int Integer(const KitElement& element, std::u16string_view name, double fallback)
{
    return Truncated(element.Number(name, fallback));
}

// Keys and velocities outside the keyboard are held to its ends.
int MidiValue(const KitElement& element, std::u16string_view name, double fallback)
{
    return std::clamp(Integer(element, name, fallback), 0, 127);
}

// A kit's pitch and pitch-envelope amounts are frequency ratios, three
// octaves each way (1/8..8), as the drum sampler plays them: the octaves a
// ratio spans, -3..3. Ratios outside are held to the ends, a ratio that is
// no positive number to the lowest. The ratio is taken in single precision.
double Octaves(double ratio)
{
    const double r = static_cast<float>(ratio);
    if (!(r > 0.0))
        return -3.0;
    return std::log2(std::clamp(r, LowestRatio, HighestRatio));
}

// Kit routing codes: source 1..5 and destination 1..12, each to the
// converter's code.
constexpr std::array<int, 6> KitSources = {0, 1, 2, 4, 3, 6};
constexpr std::array<int, 13> KitDestinations = {0, 2, 3, 5, 36, 6, 37, 7, 4, 22, 12, 41, 13};

} // namespace

void MapPercivoKitModulations(CVantrelStruct& zone, const KitElement& cell)
{
    for (int i = 0; i < 8; ++i) {
        const std::u16string digit = TextUtil::IntToString(i);
        const int s = Integer(cell, u"modSrc" + digit, 0);
        const int d = Integer(cell, u"modDest" + digit, 0);
        const int a = Integer(cell, u"modAmt" + digit, 0);
        if (s < 1 || s > 5 || d < 1 || d > 12 || a == 0)
            continue;
        const int source = KitSources[static_cast<std::size_t>(s)];
        const int destination = KitDestinations[static_cast<std::size_t>(d)];
        // Both held to what the zone's fields span, as any other format's
        // amounts are.
        if (source == ModSourceVelocity && destination == ModDestinationVolume) {
            zone.velocityToVolume = std::clamp(Truncated(a * 1.27), -127, 127);
        } else if (source == ModSourcePitchBend && destination == ModDestinationPitch) {
            zone.pitchBendDown = zone.pitchBendUp = static_cast<float>(std::clamp(a * 0.5, -24.0, 24.0));
        } else {
            CMod modulation;
            modulation.destination = destination;
            modulation.source = source;
            modulation.amountMin = -100;
            modulation.amountRange = 201;
            modulation.amount = a;
            zone.AddModulation(modulation);
        }
    }
}

int MapPercivoKitZone(CVantrelStruct& zone, const KitElement& cell, const KitElement& layer, const FileTable& table,
                      int row)
{
    CWAVFileInfo& s = zone.sample;
    const FileTableRow& entry = table[static_cast<std::size_t>(row)];
    zone.samplePath = entry[0];
    GetWAVInfoFromFile(zone.samplePath, s, DetectFileType(zone.samplePath));
    s.name = entry[1];
    s.sampleIndex = row;
    if (s.loopCount > 0)
        s.loopMode = 2;

    const int status = Integer(cell, u"status", 0);
    s.lowKey = MidiValue(cell, u"lowKey", DefaultKey);
    s.highKey = MidiValue(cell, u"highKey", DefaultKey);
    s.lowVelocity = MidiValue(layer, u"lowVelo", 0);
    s.highVelocity = MidiValue(layer, u"highVelo", 127);
    zone.fadeLowKey = zone.fadeHighKey = zone.fadeLowVelo = zone.fadeHighVelo = 0;
    s.rootKey = MidiValue(cell, u"rootKey", DefaultKey);

    const int cents = Truncated(Octaves(cell.Number(u"pitch", DefaultPitch)) * 1200.0);
    s.coarseTune = cents / 100;
    s.fineTune = cents % 100;

    zone.keyTracking = (status & StatusKeyTracking) ? 1 : 0;
    zone.keyTrackingAmount = zone.keyTracking ? 100 : 0;
    zone.reverse = (status & StatusReverse) ? 1 : 0;

    // A level below 0 is held at 0, as the drum sampler holds it: carried
    // on downwards it would turn every negative level into +96 dB or more.
    const double volume = std::max(cell.Number(u"volume", DefaultVolume), 0.0);
    zone.zoneVolume = Truncated((volume - 1) * 3);
    // The pan spans the zone's whole width, as other formats' pans do.
    zone.zonePan = std::clamp(Truncated((cell.Number(u"pan", DefaultPan) - 0.5) * 254), -127, 127);

    if (status & StatusAmpEnvelope) {
        zone.ampEnvIntensity = 127;
        zone.ampAttack = ConvertDeviceValue(KitDeviceCode, Integer(cell, u"vattack", 0));
        zone.ampHold = ConvertDeviceValue(KitDeviceCode, Integer(cell, u"vhold", 0));
        zone.ampDecay = ConvertDeviceValue(KitDeviceCode, Integer(cell, u"vdecay", 0));
        zone.ampRelease = ConvertDeviceValue(KitDeviceCode, Integer(cell, u"vrelease", 0));
        zone.ampSustain = Integer(cell, u"vsustain", 0);
        zone.oneShot = 0;
    } else {
        zone.oneShot = 1;
        s.loopMode = 1;
    }

    for (LfoSettings* lfo : {&zone.lfos[0], &zone.lfos[1]}) {
        lfo->frequency = 3.0f;
        lfo->waveform = 0;
        lfo->delay = 0.0f;
    }
    zone.filterOn = 0;
    zone.filterCutoff = 20000;
    zone.filterResonance = 0;
    zone.filterPoles = 2;
    zone.filterEnvOn = 0;
    zone.filterEnvIntensity = 0;
    zone.filterAttack = zone.filterDecay = zone.filterRelease = 0.0f;
    zone.filterSustain = 127;
    zone.glideOn = 0;
    zone.glideTime = 0.0f;
    zone.voiceMode = 0;

    if (status & StatusPitchEnvelope) {
        zone.pitchEnvOn = 1;
        zone.pitchEnvIntensity = Truncated(Octaves(cell.Number(u"pamount", DefaultPitchAmount)) * 127.0 / 3.0);
        zone.pitchAttack = zone.pitchDecay = zone.pitchRelease = 0.0f;
        zone.pitchSustain = 127;
    }

    MapPercivoKitModulations(zone, cell);
    zone.Normalize();
    return 2;
}
