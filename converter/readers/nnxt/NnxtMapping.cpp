/*
 * Turns one zone record into a converter zone, reading fields by byte offset through Record and
 * rescaling them to the converter's units. MapNNXTZone drives the work: the sample's header first,
 * then the record's ranges and loop, round robin, the zone's own group, tuning, filter, envelopes,
 * LFOs, the first group and the routings. The order matters, since MapRoundRobin reads ranges
 * already in the zone and MapFirstGroup overwrites voice and glide values taken from the zone's
 * group. Levels, LFO rates and LFO delays beyond the module's reach are held to a limit and
 * logged.
 */
#include "converter/readers/nnxt/NnxtMapping.h"

#include "converter/model/DeviceValues.h"
#include "converter/model/ValueCurves.h"
#include "converter/files/FileUtil.h"
#include "converter/samples/SampleHeaders.h"
#include "converter/files/SessionLog.h"
#include "converter/sources/SourceDetection.h"
#include "converter/text/TextUtil.h"
#include "converter/writer/WriterValues.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Decay and release times are converted with this flag added; attack and hold use the plain file
// type.
constexpr int32_t NnxtDecayCurve = NnxtFileType | DeviceDecayCurveFlag;
// Key modes of a group record.
constexpr int KeyModeHeld = 46;
constexpr int KeyModeRetrigger = 47;
// The value of a zone's byte 116 that makes LFO 1 take its rate from the group record.
constexpr int RateFromGroup = 87;

// A group's portamento counts steps of 20 ms.
float PortamentoSeconds(int value) { return static_cast<float>(value) * 0.02f; }

// Converter source and destination codes of the routings.
enum : int {
    SourceVelocity = 1,
    SourceModulationWheel = 2,
    SourceKeyPosition = 6,
    SourceLfo1 = 7,
    SourceLfo2 = 8,
    DestinationCutoff = 1,
    DestinationVolume = 2,
    DestinationPan = 3,
    DestinationPitch = 4,
    DestinationAmpAttack = 5,
    DestinationAmpDecay = 6,
    DestinationFilterDecay = 9,
    DestinationModDecay = 12,
    DestinationLfoFrequency = 14,
    DestinationPlayPosition = 23,
};

// The fields of one record; bytes outside the buffer read as 0 (the tables
// are laid out inside it, so none are).
class Record {
public:
    Record(const ByteBuffer& file, int32_t position) : file_(file), position_(position) {}
    int U8(int offset) const
    {
        // Added in 64 bits, so that a position near the 32-bit limit cannot wrap before the range
        // test.
        const int64_t at = int64_t(position_) + offset;
        return at >= 0 && at < file_.Size() ? file_.Data()[at] : 0;
    }
    int S8(int offset) const { return static_cast<int8_t>(U8(offset)); }
    int S16(int offset) const { return file_.GetInt16BE(position_ + offset); }
    int32_t S32(int offset) const { return static_cast<int32_t>(file_.GetUInt32BE(position_ + offset)); }
    // Exactly 1 counts as set; another nonzero byte is off.
    bool Flag(int offset) const { return U8(offset) == 1; }

private:
    const ByteBuffer& file_;
    int32_t position_;
};

// A value times a factor in single precision, truncated toward zero.
int Scaled(int32_t value, float factor) { return static_cast<int>(static_cast<float>(value) * factor); }

// P x Q / 1000: the exact product in single precision, divided and
// truncated, held to the 32-bit range.
int Permille(int32_t p, int32_t q)
{
    // Multiplied in 64 bits, as the product of two 32-bit fields can overflow 32: 400 by 500 gives
    // 200000 and then 200.
    const float value = static_cast<float>(int64_t(p) * q) / 1000.0f;
    return static_cast<int>(std::clamp<double>(std::trunc(value), std::numeric_limits<int32_t>::min(),
                                               std::numeric_limits<int32_t>::max()));
}

// 440 Hz at 6900, one octave per 1200.
double Frequency(int32_t value) { return 440.0 * std::pow(2.0, (double(value) - 6900.0) / 1200.0); }

// Turns a signed depth into a switch: above zero gives 1, zero and below give 0.
int Clamp01(int32_t value) { return std::clamp(value, 0, 1); }

// What the module plays: LFO rates from its slowest to its fastest run,
// LFO delays up to 5 s, zone levels up to +36 dB. The format's exponential
// fields reach far beyond (an infinity for a damaged one), which no patch
// may carry.
constexpr double LongestLfoDelay = 5.0;
constexpr double HighestLevel = 36.0;

// The value held to low..high; a value held is logged with its field.
double Held(double value, double low, double high, std::u16string_view field, int32_t stored)
{
    // An infinity fails this test and compares above high, so it comes out as high. A value on
    // either limit passes unlogged.
    if (value >= low && value <= high)
        return value;
    WriteLogLine(u"NN-XT " + std::u16string(field) + u" " + TextUtil::IntToString(stored) +
                 u" lies outside what the module plays: held to " +
                 TextUtil::FloatToString(value > high ? high : low));
    return value > high ? high : low;
}

float LfoRate(int32_t value)
{
    // Each 1200 below 6900 halves 440 Hz, so before the limits apply -1500 gives 440 / 128, about
    // 3.44 Hz.
    return static_cast<float>(Held(Frequency(value), SlowestLfoHertz(), FastestLfoHertz(), u"LFO rate", value));
}

// The format's delay is seconds, 2 ^ (value / 1200); the module's
// milliseconds.
float LfoDelay(int32_t value)
{
    // 0 is 1 s, 1200 is 2 s and -1200 half a second. The limit applies in seconds, before the
    // factor 1000, so 2787 and above give 5000 ms.
    return static_cast<float>(Held(std::pow(2.0, value / 1200.0), 0.0, LongestLfoDelay, u"LFO delay", value) * 1000.0);
}

// The level in decibels: -1440 and below is silence (-96 dB), 0 unity,
// 1440 gives 20 dB.
double Decibels(int32_t value)
{
    // The positive side is linear and truncated: 720 gives 10.2 and so 10 dB.
    if (value >= 0)
        return Held(std::trunc(static_cast<float>(value) * 0.014184397f), 0.0, HighestLevel, u"level", value);
    // The negative side follows a power curve: -720 is a share of 0.5, 0.5 ^ 0.33 is about 0.7955,
    // times -96 truncates to -76, and the level is -20 dB.
    const double share = (std::max(value, -1440) + 1440) / 1440.0;
    return -96.0 - std::trunc(std::pow(share, 0.33) * -96.0);
}

int LfoWaveform(int code)
{
    // Indexed by the code less 100, so 103 gives 3; a code outside 100 to 105 falls back to
    // waveform 1.
    static constexpr int Waveforms[] = {1, 8, 9, 3, 11, 10};
    return code >= 100 && code <= 105 ? Waveforms[code - 100] : 1;
}

struct Envelope {
    float attack, hold, decay;
    int sustain;
    float release;
};

// The modulation envelope's times and sustain.
Envelope ModulationEnvelope(const Record& z)
{
    // A set flag makes attack or hold zero whatever time is stored beside it. Sustain counts
    // thousandths: 1000 becomes 127 and 500 becomes 63.
    return {z.Flag(143) ? 0.0f : ConvertDeviceValue(NnxtFileType, z.S32(139)),
            z.Flag(148) ? 0.0f : ConvertDeviceValue(NnxtFileType, z.S32(144)),
            ConvertDeviceValue(NnxtDecayCurve, z.S32(149)), Scaled(z.S32(153), 0.127f),
            ConvertDeviceValue(NnxtDecayCurve, z.S32(157))};
}

// A routing on the format's scale; a pitch routing's amounts are cents.
CMod Routing(int destination, int source, int amount, int control = 0)
{
    CMod modulation;
    modulation.destination = destination;
    modulation.source = source;
    const bool pitch = destination == DestinationPitch;
    // The range counts both ends: 4801 steps from -2400 reach 2400, and 2001 from -1000 reach
    // 1000.
    modulation.amountMin = pitch ? -2400 : -1000;
    modulation.amountRange = pitch ? 4801 : 2001;
    modulation.amount = amount;
    modulation.controlSource = control;
    return modulation;
}

void AddRouting(CVantrelStruct& zone, int destination, int source, int amount, int control = 0)
{
    zone.AddModulation(Routing(destination, source, amount, control));
}

// Whether another zone of the table alternates with this one: same group,
// alternate flag set, overlapping keys and velocities.
bool IsPartner(const Record& other, const Record& z, const CWAVFileInfo& s)
{
    // Two ranges overlap when the top of each reaches the bottom of the other: velocities 0 to 63
    // miss 64 to 127, since 63 is below 64. This zone's ranges come from the zone being filled, so
    // they must be set before the call.
    return other.S32(0) == z.S32(0) && other.Flag(35) && other.U8(5) >= s.lowKey && other.U8(4) <= s.highKey &&
           other.U8(7) >= s.lowVelocity && other.U8(6) <= s.highVelocity;
}

void MapRoundRobin(CVantrelStruct& zone, const ByteBuffer& file, const NnxtBody& body, int32_t zoneIndex,
                   const Record& z)
{
    int partners = 0, before = 0;
    for (int32_t other = 0; other < body.zoneCount; ++other) {
        if (other == zoneIndex || !IsPartner(Record(file, body.ZonePosition(other)), z, zone.sample))
            continue;
        ++partners;
        before += other < zoneIndex ? 1 : 0;
    }
    if (partners == 0)
        return;
    // The place in the cycle is one more than the number of partners earlier in the table: three
    // zones that all alternate with each other get 1, 2 and 3.
    zone.cycleMode = 1 + before;
    zone.startControllerLow = 0;
    zone.startControllerHigh = 64;
}

void MapFilter(CVantrelStruct& zone, const Record& z, const Record* first)
{
    zone.filterOn = z.U8(183);
    if (zone.filterOn != 1)
        return;
    const double cutoff = std::trunc(Frequency(z.S32(184)));
    // Limited before the cast, because a damaged field can give a frequency no int can hold.
    zone.filterCutoff = static_cast<int>(std::min<double>(cutoff, std::numeric_limits<int32_t>::max()));
    // Above 20 kHz the filter is switched off, as for 14100, which is 28160 Hz; the settings below
    // are filled all the same.
    if (cutoff > 20000.0)
        zone.filterOn = 0;
    zone.filterResonance = Scaled(z.S32(188), 0.127f);
    // Codes 60, 61 and 65 share type 0 and differ in their poles, 4, 2 and 1. An unknown code
    // keeps the zone's current type and gets 2 poles.
    switch (z.U8(192)) {
    case 65:
    case 61:
    case 60: zone.filterType = 0; break;
    case 63: zone.filterType = 1; break;
    case 62: zone.filterType = 2; break;
    case 64: zone.filterType = 3; break;
    default: break;
    }
    zone.filterPoles = z.U8(192) == 60 ? 4 : z.U8(192) == 65 ? 1 : 2;
    zone.filterEnvOn = Clamp01(z.S32(165));
    if (zone.filterEnvOn == 1) {
        zone.filterEnvIntensity = Scaled(z.S32(165), 0.127f);
        const Envelope e = ModulationEnvelope(z);
        zone.filterAttack = e.attack;
        zone.filterHold = e.hold;
        zone.filterDecay = e.decay;
        zone.filterSustain = e.sustain;
        zone.filterRelease = e.release;
    }
    // KeyModeHeld gives 0 and KeyModeRetrigger 1. The mode is that of the patch's first group, not
    // of the zone's own.
    if (first)
        zone.filterEnvRetrigger = std::abs(KeyModeHeld - first->U8(1));
    // Truncated twice: 300 becomes 38, then 79.8, then 79. A full 1000 reaches 266 and is held to
    // 127.
    const float velocityDepth = static_cast<float>(Scaled(z.S32(60), 0.127f)) * 2.1f;
    zone.velocityToCutoff = std::clamp(static_cast<int>(velocityDepth), -127, 127);
}

void MapPitchEnvelope(CVantrelStruct& zone, const Record& z)
{
    zone.pitchEnvOn = Clamp01(z.S32(169));
    if (zone.pitchEnvOn != 1)
        return;
    // Kept as stored, without the factor 0.127 that the filter's depth gets.
    zone.pitchEnvIntensity = z.S32(169);
    // Filter and pitch share the record's one modulation envelope: it is copied where the filter
    // already holds it and converted from the same fields otherwise, so both ways give the same
    // times.
    const Envelope e = zone.filterEnvOn == 1 ? Envelope{zone.filterAttack, zone.filterHold, zone.filterDecay,
                                                         zone.filterSustain, zone.filterRelease}
                                             : ModulationEnvelope(z);
    zone.pitchAttack = e.attack;
    zone.pitchHold = e.hold;
    zone.pitchDecay = e.decay;
    zone.pitchSustain = e.sustain;
    zone.pitchRelease = e.release;
}

void MapAmplitude(CVantrelStruct& zone, const Record& z, const Record* first)
{
    zone.zoneVolume = Decibels(z.S32(228));
    zone.zonePan = Scaled(z.S32(232), 0.127f);
    zone.velocityToVolume = Scaled(z.S32(68), 0.127f);
    zone.ampEnvOn = 1;
    zone.ampAttack = z.Flag(206) ? 0.0f : ConvertDeviceValue(NnxtFileType, z.S32(202));
    zone.ampHold = z.Flag(211) ? 0.0f : ConvertDeviceValue(NnxtFileType, z.S32(207));
    zone.ampDecay = ConvertDeviceValue(NnxtDecayCurve, z.S32(212));
    // 0 keeps the full 127, -720 takes off 63 and leaves 64, and -1440 leaves 0.
    zone.ampSustain = 127 - Scaled(z.S32(216), -0.088194445f);
    zone.ampRelease = ConvertDeviceValue(NnxtDecayCurve, z.S32(220));
    if (first)
        zone.ampEnvRetrigger = std::abs(KeyModeHeld - first->U8(1));
}

void MapLfos(CVantrelStruct& zone, const Record& z, const Record* group)
{
    LfoSettings& lfo1 = zone.lfos[0];
    // The group meant here is the zone's own; without one the zone's own rate is used even if byte
    // 116 asks for the group's.
    const int32_t rate = z.U8(116) == RateFromGroup && group ? group->S32(3) : z.S32(93);
    lfo1.frequency = LfoRate(rate);
    if (z.U8(102) == 0)
        lfo1.delay = LfoDelay(z.S32(98));
    lfo1.waveform = LfoWaveform(z.U8(103));
    LfoSettings& lfo2 = zone.lfos[1];
    lfo2.frequency = LfoRate(z.S32(117));
    if (z.U8(125) == 0)
        lfo2.delay = LfoDelay(z.S32(121));
    lfo2.waveform = 1;
}

// Voices and glide of the first group record, which win over the zone's
// own group where they are set.
void MapFirstGroup(CVantrelStruct& zone, const Record& first)
{
    // The coding matches the one used for the zone's own group: KeyModeRetrigger gives 1 and
    // KeyModeHeld 2. With another voice count the mode already set stays.
    if (first.U8(0) == 1)
        zone.voiceMode = std::abs(first.U8(1) - KeyModeRetrigger) + 1;
    if (first.U8(2) > 0) {
        zone.glideOn = 1;
        // With glide, KeyModeRetrigger turns voice mode 1 into 2. The test reads the mode as it
        // stands, so it has to follow the assignment above.
        if (std::abs(first.U8(1) - KeyModeHeld) == 1 && zone.voiceMode == 1)
            zone.voiceMode = 2;
        zone.glideTime = PortamentoSeconds(first.U8(2));
    }
}

} // namespace

int MapNNXTZone(CVantrelStruct& zone, std::u16string_view samplePath, std::u16string_view sampleName,
                const ByteBuffer& file, const NnxtBody& body, int32_t zoneIndex)
{
    const int32_t position = body.ZonePosition(zoneIndex);
    const Record z(file, position);
    CWAVFileInfo& s = zone.sample;

    zone.samplePath = samplePath;
    const FileType sampleType = samplePath.empty() ? 0 : DetectFileType(samplePath);
    // The file's header goes in first, so that the name, ranges, tuning and loop written below win
    // over it.
    if (!samplePath.empty() && FileUtil::FileExists(samplePath))
        GetWAVInfoFromFile(samplePath, s, sampleType);
    s.name = sampleName;

    s.lowKey = z.U8(4);
    s.highKey = z.U8(5);
    // Velocities 0 and 1 both become 0, and a byte above 127 is held to 127.
    s.lowVelocity = z.U8(6) < 2 ? 0 : std::min(z.U8(6), 127);
    s.highVelocity = z.U8(7);
    s.rootKey = z.U8(8);
    s.fineTune = z.S16(9);

    s.sampleStart = z.S32(11);
    s.sampleEnd = z.S32(15);
    s.loopStart = z.S32(19);
    s.loopEnd = z.S32(23);
    static constexpr int LoopCounts[] = {0, 1, 1, 1, 0};
    static constexpr int LoopModes[] = {0, 2, 6, 3, 7};
    // Kinds 1 to 3 loop; 0 and 4 get a count of 0. A kind above 4 would index past the tables, so
    // it leaves the loop settings as they were.
    if (z.U8(31) <= 4) {
        s.loopCount = LoopCounts[z.U8(31)];
        s.loopMode = LoopModes[z.U8(31)];
    }
    // The record's loop end is the frame after the loop.
    if (s.loopCount == 1)
        s.loopEnd = zone.LoopEndFromLastFrame(int64_t(z.S32(23)) - 1);

    if (z.Flag(35))
        MapRoundRobin(zone, file, body, zoneIndex, z);

    const int32_t groupNumber = z.S32(0);
    const int32_t groupPosition = body.GroupPosition(groupNumber);
    const Record group(file, groupPosition);
    const Record first(file, body.firstGroup);
    // A null pointer stands for a group that does not exist. The Record itself can be built on any
    // position, as it reads nothing until asked.
    const Record* const zoneGroup = groupPosition >= 0 ? &group : nullptr;
    const Record* const firstGroup = body.groupCount > 0 ? &first : nullptr;
    if (zoneGroup) {
        zone.voiceGroup = groupNumber;
        zone.maxVoices = group.U8(0);
        // Only a group with a single voice sets the mode: 2 for KeyModeHeld, 1 for another key
        // mode.
        if (group.U8(0) == 1)
            zone.voiceMode = group.U8(1) == KeyModeHeld ? 2 : 1;
        zone.glideTime = PortamentoSeconds(group.U8(2));
        if (group.U8(2) > 0)
            zone.glideOn = 1;
    } else {
        WriteLogLine(u"NN-XT zone " + TextUtil::IntToString(zoneIndex) + u" names the group " +
                     TextUtil::IntToString(groupNumber) + u", outside the group table: it plays in no group");
    }

    // The fade is a width in keys: a low key of 36 with a stored 40 gives 4. A stored key at or
    // below the low key sets no fade.
    if (const int k = z.S8(33); k > s.lowKey)
        zone.fadeLowKey = k - s.lowKey;
    if (const int k = z.S8(34); k > 0 && k < s.highKey)
        zone.fadeHighKey = s.highKey - k;

    zone.pitchBendUp = zone.pitchBendDown = static_cast<float>(z.U8(173));
    // Octaves and semitones are summed: -1 octave and 7 semitones make -5.
    s.coarseTune = 12 * z.S8(174) + z.S16(175);
    // Added to the fine tune read from offset 9, so that assignment has to come first.
    s.fineTune += z.S16(177);
    zone.keyTrackingAmount = z.S16(181);
    zone.keyTracking = Clamp01(zone.keyTrackingAmount);

    MapFilter(zone, z, firstGroup);
    MapPitchEnvelope(zone, z);
    MapAmplitude(zone, z, firstGroup);
    MapLfos(zone, z, zoneGroup);
    if (firstGroup)
        MapFirstGroup(zone, first);

    MapNNXTModulations(zone, file, position);
    zone.Normalize();
    return 2;
}

int MapNNXTModulations(CVantrelStruct& zone, const ByteBuffer& file, int32_t position)
{
    const Record z(file, position);
    // The two buttons of each routing amount, each a routing of its own.
    for (const int i : {0, 1, 2, 4, 5}) {
        // Amount i lies at 36 + 4 i and its button flags at 80 + i and 86 + i: for i = 2 that is
        // 44, 82 and 88. Index 3 is passed over.
        const int32_t amount = z.S32(36 + 4 * i);
        for (const int button : {0, 1}) {
            if (!z.Flag((button == 0 ? 80 : 86) + i) || amount == 0)
                continue;
            switch (i) {
            case 0: AddRouting(zone, DestinationCutoff, SourceModulationWheel, amount); break;
            case 1: AddRouting(zone, DestinationModDecay, SourceModulationWheel, amount); break;
            case 2:
                // LFO 1's pitch depth at 104 is scaled in thousandths: 400 with an amount of 500
                // gives 200. The control source, 2 or 3, tells the two buttons apart.
                AddRouting(zone, DestinationPitch, SourceLfo1, Permille(z.S32(104), z.S32(button == 0 ? 44 : 68)),
                           button == 0 ? 2 : 3);
                break;
            case 4: AddRouting(zone, DestinationVolume, SourceModulationWheel, amount); break;
            default: AddRouting(zone, DestinationLfoFrequency, SourceModulationWheel, amount); break;
            }
        }
    }
    if (z.S32(64) != 0)
        AddRouting(zone, DestinationModDecay, SourceVelocity, z.S32(64));
    if (z.S32(72) != 0)
        AddRouting(zone, DestinationAmpAttack, SourceVelocity, z.S32(72));
    if (z.S32(76) != 0)
        AddRouting(zone, DestinationPlayPosition, SourceVelocity, z.S32(60));
    // Built by hand because it has a scale of its own, 255 steps from -127 to 127: 1200 gives 127
    // and 600 gives 63. Stored values of 0 and 100 add no routing.
    if (const int32_t keyToCutoff = z.S32(193); keyToCutoff != 100 && keyToCutoff != 0) {
        CMod modulation;
        modulation.destination = DestinationCutoff;
        modulation.source = SourceKeyPosition;
        modulation.amountMin = -127;
        modulation.amountRange = 255;
        modulation.amount = Scaled(keyToCutoff, 0.10583334f);
        zone.AddModulation(modulation);
    }
    if (z.S32(161) != 0)
        AddRouting(zone, DestinationFilterDecay, SourceKeyPosition, z.S32(161));
    if (z.S32(224) != 0)
        AddRouting(zone, DestinationAmpDecay, SourceKeyPosition, z.S32(224));
    if (z.S32(108) != 0 && z.S32(44) != 0)
        AddRouting(zone, DestinationCutoff, SourceLfo1, z.S32(44), 2);
    // The wheel amount at 44 scales the volume depth at 112, so a zero in either adds nothing.
    if (z.S32(112) != 0 && z.S32(44) != 0)
        AddRouting(zone, DestinationVolume, SourceLfo1, Permille(z.S32(44), z.S32(112)), 2);
    if (z.S32(126) != 0) {
        // The second LFO's pitch routing is cents, as the first LFO's is;
        // no controller scales it.
        CMod vibrato = Routing(DestinationPitch, SourceLfo2, z.S32(126));
        // The conversion changes the local routing and so has to come before AddModulation.
        LfoPitchInWriterUnits(vibrato);
        zone.AddModulation(vibrato);
    }
    if (z.S32(130) != 0)
        AddRouting(zone, DestinationPan, SourceLfo2, z.S32(130));
    return 2;
}
