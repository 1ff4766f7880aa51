#include "converter/hardware/emu/EmuE4Mapping.h"

#include "converter/hardware/emu/EmuBank.h"

#include "converter/files/SessionLog.h"
#include "converter/model/DeviceEnvelopes.h"
#include "converter/model/DeviceValues.h"
#include "converter/samples/EmuSamplePoints.h"
#include "converter/model/ModulationCodes.h"
#include "converter/model/ValueCurves.h"
#include "converter/text/TextUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

constexpr int32_t E4Times = 210;

int32_t U8(const ByteBuffer& image, int32_t at) { return image.GetIntLE(at, 1); }
int32_t S8(const ByteBuffer& image, int32_t at) { return static_cast<int8_t>(image.GetIntLE(at, 1)); }

const IntArray& CutoffTable()
{
    static const IntArray table = [] {
        IntArray t;
        BuildEmuE4CutoffTable(t);
        return t;
    }();
    return table;
}

// The stages before the release: the fourth level is held.
constexpr int HeldStages = 4;

// Both release stages.
constexpr int ReleaseSegments = 2;

} // namespace

void BuildE4Envelope(CEnv& envelope, const ByteBuffer& image, int32_t offset)
{
    // From silence: stage k's time leads to the level after it, so the
    // fourth level is the one held until the release.
    envelope = CEnv{};
    envelope.pointCount = 6;
    envelope.lastPoint = HeldStages;
    int32_t previous = 0;
    for (int k = 0; k < 6; ++k) {
        const int32_t level = U8(image, offset + 2 * k + 1);
        const float full = ConvertDeviceValue(E4Times, U8(image, offset + 2 * k));
        envelope.levels[static_cast<std::size_t>(k) + 1] = level;
        envelope.times[static_cast<std::size_t>(k)] = static_cast<float>(std::abs(level - previous)) / 127.0f * full;
        previous = level;
    }
    MarkPeakStages(envelope, ReleaseSegments);
}

namespace {

// The simple stage times a copy of an envelope built by BuildE4Envelope
// plays by: each stage's segments added up; the fourth level is held.
EnvelopeTimes E4EnvelopeTimes(const CEnv& envelope)
{
    EnvelopeTimes result;
    for (int k = 0; k < envelope.pointCount; ++k) {
        const float time = envelope.times[static_cast<std::size_t>(k)];
        switch (envelope.stages[static_cast<std::size_t>(k)]) {
        case CEnv::AttackStage: result.attack += time; break;
        case CEnv::DecayStage: result.decay += time; break;
        case CEnv::ReleaseStage: result.release += time; break;
        default: break;
        }
    }
    result.sustain = std::clamp(envelope.levels[HeldStages], 0, 127);
    return result;
}

} // namespace

int MapEmuE4Zone(CVantrelStruct& zone, const ByteBuffer& image, const FileTable& table, int32_t voice, int32_t zoneAt,
                 const E4ZoneRange& range)
{
    const int32_t number = image.GetInt16BE(zoneAt + 8);
    const int32_t sampleAt = FindE4TocEntry(image, number, "E3S1");
    if (number < 0 || number >= static_cast<int32_t>(table.size()) || table[static_cast<std::size_t>(number)][0].empty())
        return 1;
    const FileTableRow& row = table[static_cast<std::size_t>(number)];
    CWAVFileInfo& s = zone.sample;
    zone.samplePath = row[0];
    s.name = row[1];
    s.sampleIndex = static_cast<int>(TextUtil::ToFloat(row[2]));
    const int32_t flags = U8(image, sampleAt + 68);
    if ((flags & 0xF0) >= 0x60)
        s.channels = 2;
    s.lowKey = range.lowKey;
    s.highKey = range.highKey;
    s.lowVelocity = range.lowVelocity;
    s.highVelocity = range.highVelocity;
    if (U8(image, voice + 36) == 1)
        zone.keyTracking = 0;
    s.rootKey = U8(image, zoneAt + 12);
    const int32_t tuning = GetE4VoiceTuning(image, voice, zoneAt);
    s.coarseTune = tuning / 100;
    s.fineTune = tuning % 100;
    const bool zoned = U8(image, voice + 2) > 1;
    zone.zoneVolume = std::clamp(zoned ? S8(image, zoneAt + 13) : S8(image, voice + 52), -96, 12);
    s.loopCount = flags & 1;
    s.loopOn = flags & 1;
    if (flags & 1)
        s.loopMode = 2;
    zone.zonePan = std::clamp((S8(image, voice + 53) + S8(image, zoneAt + 14)) * 2, -127, 127);
    const EmuSamplePoints points = GetE3SamplePoints(image, sampleAt);
    s.sampleStart = points.sampleStart + static_cast<int>(points.sampleEnd / 127.0 * U8(image, voice + 31));
    s.sampleEnd = points.sampleEnd;
    s.loopStart = points.loopStart;
    // The points name the frame after the loop, as the extracted file's loop
    // (and an Emulator III voice's) takes them.
    s.loopEnd = zone.LoopEndFromLastFrame(int64_t(points.loopEnd) - 1);
    const int32_t mode = U8(image, voice + 37);
    if (mode == 8)
        zone.voiceMode = 2;
    else if (mode != 0)
        zone.voiceMode = 1;

    zone.ampEnvUseShape = 1;
    BuildE4Envelope(zone.envelopes[CVantrelStruct::AmpEnvelope], image, voice + 108);
    zone.pitchEnvUseShape = 1;
    BuildE4Envelope(zone.envelopes[CVantrelStruct::PitchEnvelope], image, voice + 136);
    // A cord from an envelope plays a copy of it by these; the record's
    // own (the auxiliary envelope's all 0) would leave the copy no time to
    // move in, or the times of no envelope of the voice.
    const EnvelopeTimes amplitude = E4EnvelopeTimes(zone.envelopes[CVantrelStruct::AmpEnvelope]);
    zone.ampAttack = amplitude.attack;
    zone.ampDecay = amplitude.decay;
    zone.ampSustain = amplitude.sustain;
    zone.ampRelease = amplitude.release;
    const EnvelopeTimes auxiliary = E4EnvelopeTimes(zone.envelopes[CVantrelStruct::PitchEnvelope]);
    zone.pitchAttack = auxiliary.attack;
    zone.pitchDecay = auxiliary.decay;
    zone.pitchSustain = auxiliary.sustain;
    zone.pitchRelease = auxiliary.release;
    zone.filterEnvOn = 0;
    const int32_t type = U8(image, voice + 56);
    if (type > 31) {
        zone.filterOn = 0;
    } else {
        zone.filterOn = 1;
        zone.filterType = type / 8;
        switch (type) {
        case 0: zone.filterPoles = 4; break;
        case 1: zone.filterPoles = 2; break;
        case 2: zone.filterPoles = 6; break;
        case 8: zone.filterPoles = 2; break;
        case 9: zone.filterPoles = 4; break;
        case 16: zone.filterPoles = 2; break;
        case 17: zone.filterPoles = 4; break;
        default: break;
        }
        const IntArray& cutoffs = CutoffTable();
        const std::size_t index = static_cast<std::size_t>(U8(image, voice + 58));
        if (index < cutoffs.size())
            zone.filterCutoff = cutoffs[index];
        zone.filterResonance = U8(image, voice + 59);
        zone.filterEnvUseShape = 1;
    }
    // The writer leaves out a filter envelope whose simple values are at
    // the top at once and held: the record's own are, so without these no
    // E4 filter envelope would play. Without a filter the envelope still
    // runs for its cords, whose copies play by these as well.
    CEnv filterShape;
    BuildE4Envelope(filterShape, image, voice + 122);
    if (type <= 31)
        zone.envelopes[CVantrelStruct::FilterEnvelope] = filterShape;
    const EnvelopeTimes filterTimes = E4EnvelopeTimes(filterShape);
    zone.filterAttack = filterTimes.attack;
    zone.filterDecay = filterTimes.decay;
    zone.filterSustain = filterTimes.sustain;
    zone.filterRelease = filterTimes.release;
    MapEmuE4Cords(zone, image, voice);
    zone.Normalize();
    return 2;
}

namespace {

// A cord's amount as it plays: a source that stores half of it doubled.
int32_t CordAmount(const ByteBuffer& image, int32_t at)
{
    const int32_t source = U8(image, at);
    const int32_t amount = S8(image, at + 2);
    return source == 11 || source == 73 || source == 81 || source == 89 ? 2 * amount : amount;
}

// Whether the module's source (a converted code) can take an LFO's depth
// as a cord from it does: the player's controls. The module's key position
// counts octaves from middle C, not a share of the keyboard; the LFOs and
// envelopes drive no depth the writer writes; 18 to 21 are sources the
// module has none of.
bool DrivesLfoDepth(int source)
{
    return source == 1 || source == 2 || source == 3 || source == ModSourcePitchBend || source == 17 ||
        source >= 256;
}

// An LFO's pitch cords (destination 48, the one whose amount cords name)
// with the cords onto their amounts: one controller brings in its cords'
// amounts at its top, in the cords' units. Of several controllers the
// wheel's cords are kept where it has any, else the first other one's in
// cord order: the module adds no two controllers' shares of one depth.
struct CordVibrato {
    int own = 0;
    int controller = 0;
    int control = 0;
};

CordVibrato ReadCordVibrato(const ByteBuffer& image, int32_t voice, int lfoSource)
{
    CordVibrato vibrato;
    std::vector<std::pair<int, int>> controls;
    for (int32_t c = 0; c < 24; ++c) {
        const int32_t at = voice + 188 + 4 * c;
        const int32_t destination = U8(image, at + 1);
        if (U8(image, at) == 0 || destination < 168 || destination >= 192 || S8(image, at + 2) == 0)
            continue;
        const int32_t target = voice + 188 + 4 * (destination - 168);
        if (U8(image, target + 1) != 48 || MapModSourceCode(U8(image, target), E4Times) != lfoSource)
            continue;
        const int source = MapModSourceCode(U8(image, at), E4Times);
        if (!DrivesLfoDepth(source)) {
            WriteLogLine(u"Cord onto an LFO's pitch amount dropped: the module has no such source");
            continue;
        }
        const auto known = std::find_if(controls.begin(), controls.end(),
                                        [source](const std::pair<int, int>& p) { return p.first == source; });
        if (known == controls.end())
            controls.emplace_back(source, CordAmount(image, at));
        else
            known->second += CordAmount(image, at);
    }
    const auto wheel = std::find_if(controls.begin(), controls.end(),
                                    [](const std::pair<int, int>& p) { return p.first == 2 && p.second != 0; });
    const auto first = wheel != controls.end()
        ? wheel
        : std::find_if(controls.begin(), controls.end(), [](const std::pair<int, int>& p) { return p.second != 0; });
    if (first == controls.end())
        return vibrato;
    if (controls.size() > 1)
        WriteLogLine(u"Cords of more than one source onto an LFO's pitch amount: one source's kept");
    vibrato.controller = first->first;
    vibrato.control = first->second;
    for (int32_t c = 0; c < 24; ++c) {
        const int32_t at = voice + 188 + 4 * c;
        const int32_t destination = U8(image, at + 1);
        if (destination != 0 && destination < 168 && destination != 66 && S8(image, at + 2) != 0 &&
            MapModSourceCode(U8(image, at), E4Times) == lfoSource &&
            MapModDestinationCode(destination, E4Times) == ModDestinationPitch)
            vibrato.own += CordAmount(image, at);
    }
    // The bend rests at its middle, where the pitch swings by the cord's own
    // amount; the module's bend runs from its bottom to its top through it.
    // A depth that changes sign on the way shrinks to nothing and grows
    // again, which no straight line of the module's follows: such a bend is
    // left out, so that at rest the vibrato is the cord's own.
    if (vibrato.controller == ModSourcePitchBend) {
        vibrato.own -= vibrato.control;
        vibrato.control *= 2;
        if (double(vibrato.own) * (vibrato.own + vibrato.control) < 0.0) {
            WriteLogLine(u"Bend cord onto an LFO's pitch amount dropped: its depth changes sign on the way");
            return CordVibrato{};
        }
    }
    return vibrato;
}

// The vibrato in the writer's tenths of a cent.
void AddCordVibrato(CVantrelStruct& zone, int lfoSource, const CordVibrato& vibrato)
{
    constexpr double PerCent = WriterLfoPitchAmountPerCent;
    AddControlledVibrato(zone, lfoSource, vibrato.own / PerCent, vibrato.controller, vibrato.control / PerCent);
}

} // namespace

void MapEmuE4Cords(CVantrelStruct& zone, const ByteBuffer& image, int32_t voice)
{
    // An LFO's pitch cord with cords onto its amount plays as a vibrato that
    // their controller deepens from the cord's own amount to the sum; added
    // to the written LFO's depth instead, the controller's share would be
    // taken as a share of the whole depth. The second LFO's comes first, as
    // its share binds to its first modulation.
    const CordVibrato first = ReadCordVibrato(image, voice, 7), second = ReadCordVibrato(image, voice, 8);
    if (second.controller != 0)
        AddCordVibrato(zone, 8, second);
    for (int32_t c = 0; c < 24; ++c) {
        const int32_t at = voice + 188 + 4 * c;
        const int32_t source = U8(image, at), destination = U8(image, at + 1);
        if (source == 0 || destination == 0 || S8(image, at + 2) == 0)
            continue;
        const int32_t amount = CordAmount(image, at);
        if (source != 5) {
            const bool velocity = source >= 10 && source <= 12;
            if (velocity && destination == 56) {
                zone.velocityToCutoff = amount;
                continue;
            }
            if (velocity && destination == 64) {
                zone.velocityToVolume = amount;
                continue;
            }
            if (source >= 80 && source <= 82 && destination == 56) {
                zone.filterEnvIntensity = amount;
                zone.filterEnvOn = 1;
                zone.filterOn = 1;
                continue;
            }
        }
        if (destination == 66) {
            CMod modulation;
            modulation.destination = 2;
            modulation.source = MapModSourceCode(source, E4Times);
            modulation.amountMin = -127;
            modulation.amountRange = 255;
            modulation.amount = amount;
            const int32_t start = std::min(127, U8(image, voice + 20) + U8(image, voice + 21));
            const int32_t end = U8(image, voice + 23) - U8(image, voice + 22);
            modulation.extraFlag = 1;
            modulation.extra = {start, end >= start ? end : start, U8(image, voice + 21), U8(image, voice + 22)};
            zone.AddModulation(modulation);
        } else if (destination < 168) {
            const int s = MapModSourceCode(source, E4Times), d = MapModDestinationCode(destination, E4Times);
            const bool inVibrato = d == ModDestinationPitch &&
                ((s == 7 && first.controller != 0) || (s == 8 && second.controller != 0));
            if (!inVibrato && s > 0 && d > 0)
                AddPlainModulation(s, d, amount, zone);
        }
    }
    // Last of the LFO slots, as the first LFO's share drives the zone's last.
    if (first.controller != 0)
        AddCordVibrato(zone, 7, first);
}
