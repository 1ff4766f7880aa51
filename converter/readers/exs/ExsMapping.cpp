/*
 * Fills one zone of the converter's model from an instrument's zone chunk, its group chunk and the
 * shared parameter block. MapEXSZone builds a ZoneMapper and runs its steps in a fixed order:
 * direct fields and envelopes first, then the fixed LFO routings, then the ten free modulation
 * slots, which add to or overwrite what earlier steps set, and last the two steps that depend on
 * the slots' outcome. The steps share the zone being filled and read through small accessors such
 * as P, Zone8 and Group8, which answer with a default or 0 for what the file lacks.
 */
#include "converter/readers/exs/ExsMapping.h"

#include "converter/model/DeviceEnvelopes.h"
#include "converter/model/DeviceValues.h"
#include "converter/files/FileUtil.h"
#include "converter/model/ModulationCodes.h"
#include "converter/model/Numbers.h"
#include "converter/files/PathUtil.h"
#include "converter/samples/SampleHeaders.h"
#include "converter/sources/SourceDetection.h"
#include "converter/text/TextUtil.h"
#include "converter/model/ValueCurves.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace {

// Converter codes this mapper names.
enum : int {
    SourceVelocity = 1, SourceModWheel = 2, SourcePitchBend = 4, SourceKeyPosition = 6, SourceLfo1 = 7,
    SourceLfo2 = 8, SourceFilterEnvelope = 10,
    DestinationCutoff = 1, DestinationVolume = 2, DestinationPan = 3, DestinationPitch = 4, DestinationAmpAttack = 5,
    DestinationFilterAttack = 8, DestinationResonance = 24, DestinationZoneSelection = 26,
};

// LFO rates in Hz of the values from 35 up.
constexpr float LfoRates[] = {
    0.135f, 0.15f, 0.16f, 0.17f, 0.18f, 0.19f, 0.21f, 0.225f, 0.24f, 0.25f, 0.27f, 0.3f,  0.34f,  0.36f, 0.4f,  0.45f,
    0.51f,  0.57f, 0.64f, 0.68f, 0.76f, 0.86f, 0.91f, 1.0f,   1.3f,  1.45f, 1.53f, 1.72f, 1.92f,  2.0f,  2.1f,  2.3f,
    2.6f,   2.43f, 2.73f, 3.0f,  3.2f,  3.43f, 3.86f, 4.3f,   4.8f,  5.15f, 5.45f, 5.78f, 6.12f,  6.8f,  7.3f,  7.7f,
    8.0f,   8.66f, 9.2f,  9.7f,  10.3f, 11.5f, 13.0f, 13.75f, 15.5f, 17.0f, 18.5f, 20.0f, 24.5f,  30.0f, 35.0f};
constexpr int LfoRateCount = static_cast<int>(std::size(LfoRates));

float Seconds(int value) { return ConvertDeviceValue(ExsFileType, value); }

// Takes a 64-bit value so that sums and scaled file values are cut to the range before they are
// narrowed to int.
int Clamp(long long value, int low, int high) { return static_cast<int>(std::clamp<long long>(value, low, high)); }

// The range counts both ends: a minimum of -1000 with a range of 2001 spans -1000 to 1000.
CMod Modulation(int destination, int source, int amountMin, int amountRange)
{
    CMod mod;
    mod.destination = destination;
    mod.source = source;
    mod.amountMin = amountMin;
    mod.amountRange = amountRange;
    return mod;
}

// A modulation whose depth is the second amount, on its own scale.
CMod ControlledModulation(int destination, int source, int control, int low, int range, int amount2)
{
    CMod mod = Modulation(destination, source, 0, 0);
    mod.controlSource = control;
    mod.controlAmountMin = low;
    mod.controlAmountRange = range;
    mod.controlAmount = amount2;
    return mod;
}

// A fixed LFO routing, both amounts on one scale. With a second source the
// depth is that source's amount; without one it is the routing's own, since
// the second amount of a routing without a second source is read by nothing
// and would leave the LFO at depth 0.
CMod ScaledModulation(int destination, int source, int control, int low, int range, int depth)
{
    CMod mod = Modulation(destination, source, low, range);
    if (control == 0) {
        mod.amount = depth;
        if (destination == DestinationPitch)
            LfoPitchInWriterUnits(mod);
        return mod;
    }
    mod.controlSource = control;
    mod.controlAmountMin = low;
    mod.controlAmountRange = range;
    mod.controlAmount = depth;
    return mod;
}

// Lives for one zone and holds references, so the zone, the file, the site and the parameters must
// outlive it. A site whose group is 0 has no group, which grouped_ settles once.
class ZoneMapper {
public:
    ZoneMapper(CVantrelStruct& zone, const ByteBuffer& file, const ExsZoneSite& site, const CEXSParams& params)
        : zone_(zone), bytes_(file), site_(site), params_(params), grouped_(site.group != 0)
    {
    }

    // Finds the sample's file in two passes: first the row whose fourth column is exactly the
    // stored path, then the first row whose file name matches regardless of case. Rows with an
    // empty first column are passed over, as that column becomes the path. Without a match the
    // stored path stays.
    void SampleFile(const FileTable& table)
    {
        std::u16string name;
        const std::u16string stored = ReadEXSSamplePath(bytes_.File(), site_.sample, name);
        zone_.samplePath = stored;
        const FileTableRow* match = nullptr;
        for (const FileTableRow& row : table)
            if (!row[0].empty() && row[3] == stored) {
                match = &row;
                break;
            }
        if (match == nullptr) {
            const std::u16string wanted = TextUtil::ToLower(PathUtil::GetFileName(stored));
            for (const FileTableRow& row : table)
                if (!row[0].empty() && TextUtil::ToLower(PathUtil::GetFileName(row[0])) == wanted) {
                    match = &row;
                    break;
                }
        }
        if (match != nullptr)
            zone_.samplePath = (*match)[0];
        sampleType_ = DetectFileType(zone_.samplePath);
        if (FileUtil::FileExists(zone_.samplePath))
            GetWAVInfoFromFile(zone_.samplePath, zone_.sample, sampleType_);
        zone_.sample.name = PathUtil::RemoveExtension(PathUtil::GetFileName(zone_.samplePath));
    }

    void LoopAndRanges()
    {
        // Runs after SampleFile, so the instrument's own loop and ranges replace what the sample's
        // header gave.
        CWAVFileInfo& s = zone_.sample;
        s.loopCount = s.loopOn = Zone8(ExsZone::LoopOn);
        s.sampleStart = Zone32(ExsZone::SampleStart);
        s.sampleEnd = Zone32(ExsZone::SampleEnd);
        s.loopStart = Zone32(ExsZone::LoopStart);
        s.loopEnd = Zone32(ExsZone::LoopEnd);
        // Without a loop the mode is left alone and the stored end is kept. With one, a stored end
        // of 1000 makes 999 the last looped frame; the value is widened first so that subtracting
        // 1 cannot overflow.
        if (s.loopCount >= 1) {
            s.loopMode = 2;
            // The stored end is the frame after the loop.
            s.loopEnd = zone_.LoopEndFromLastFrame(int64_t(s.loopEnd) - 1);
        }
        s.lowKey = Zone8(ExsZone::LowKey);
        s.highKey = Zone8(ExsZone::HighKey);
    }

    void Velocity()
    {
        // A slot aimed at zone selection can let something other than velocity pick the zone. When
        // none gives a positive amount, an extended block leaves range and fades untouched, and
        // any other block goes by velocity.
        const ExsModSlot slot = FindEXSModSlot(DestinationZoneSelection, params_);
        const int x = P(97);
        int source = slot.source;
        if (slot.amount <= 0) {
            if (params_.Extended())
                return;
            source = SourceVelocity;
        }
        const int zl = Zone8(ExsZone::LowVelocity), zh = Zone8(ExsZone::HighVelocity);
        const int gl = Group8(ExsGroup::LowVelocity), gh = Group8(ExsGroup::HighVelocity);
        const bool ownRange = (Zone8(ExsZone::Options) & 8) != 0;
        int lo = 0, hi = 127, clo = 0, chi = 127;
        // Both ranges apply, so the zone gets their overlap: zone 20 to 100 in group 40 to 90
        // plays 40 to 90. Ranges that do not meet shrink to one velocity at the group's edge: zone
        // 10 to 30 in group 60 to 100 gives 60 to 60.
        if (ownRange && grouped_) {
            clo = std::max(zl, gl);
            chi = std::max(zh, gh);
            lo = zl < gl ? gl : std::min(zl, 127);
            hi = zh < lo ? lo : std::min(zh, gh);
            if (lo > hi)
                lo = hi;
        } else if (grouped_) {
            lo = clo = gl;
            hi = chi = gh;
        } else if (ownRange) {
            lo = clo = zl;
            hi = chi = zh;
        }
        if (x != 0) {
            lo = std::clamp(lo - x, 0, 127);
            hi = std::clamp(hi + x, 0, 127);
        }
        if (lo < 3)
            lo = clo = 0;
        if (source == SourceVelocity) {
            zone_.fadeLowVelo = zone_.fadeHighVelo = x;
            zone_.sample.lowVelocity = lo;
            zone_.sample.highVelocity = hi;
            return;
        }
        // Any other source picks the zone by its value through a volume
        // curve over the zone's range.
        const int k = (1000 - slot.amount) / 1000;
        clo = std::clamp(clo + k * (127 - clo), 0, 127);
        chi = std::clamp(chi + k * (127 - chi), 0, 127);
        // The curve rises from x1 to clo, stays full up to chi and falls to x4. With 40 to 90 and
        // x at 10 the points are 0, 30, 40, 90, 100 and 127, with heights 0, 0, 127, 127, 0 and 0.
        const int x1 = std::clamp(clo - x, 0, 127), x4 = std::clamp(chi + x, 0, 127);
        // Neither division can meet a zero: with clo at least 0 and chi at most 127, both
        // conditions need x above 0.
        const int y1 = x - clo > 0 ? 127 * ((x - clo) / x) : 0;
        const int y4 = chi + x > 127 ? 127 * ((chi + x - 127) / x) : 0;
        CMod mod = Modulation(DestinationVolume, source, -1000, 2001);
        mod.amount = slot.amount;
        mod.SetPoints({0, x1, clo, chi, x4, 127}, {y1, y1, 127, 127, y4, y4}, {});
        mod.extra = {lo, hi, x, x};
        zone_.AddModulation(mod);
    }

    void TuningAndLevels()
    {
        CWAVFileInfo& s = zone_.sample;
        zone_.fadeLowKey = zone_.fadeHighKey = 0;
        s.rootKey = Zone8(ExsZone::RootKey);
        s.coarseTune = ZoneS8(ExsZone::CoarseTune);
        s.fineTune = ZoneS8(ExsZone::FineTune);
        // Bit 0 is one-shot, bit 1 turns key tracking off, bit 2 reverses, and bit 3, read in
        // Velocity, gives the zone its own velocity range.
        const int options = Zone8(ExsZone::Options);
        zone_.keyTracking = (options & 2) ? 0 : 1;
        zone_.keyTrackingAmount = 100 * zone_.keyTracking;
        zone_.oneShot = options & 1;
        zone_.reverse = (options >> 2) & 1;
        // Group and zone levels are added before the clamp: -6 and -3 give -9, while 10 and 8 stop
        // at 12.
        zone_.zoneVolume = std::clamp(GroupS8(ExsGroup::Volume) + ZoneS8(ExsZone::Volume), -96, 12);
        zone_.zonePan = std::clamp(GroupS8(ExsGroup::Pan) + ZoneS8(ExsZone::Pan), -100, 100);
        zone_.velocityToVolume = TruncatedProduct(100 - P(89) + P(90), 1.27f);
    }

    // The instrument's own volume, in decibels, plays in every zone above
    // the writer's instrument level, the one controller 7 sets at its top;
    // held to the range an instrument's level takes, as it was when it went
    // into the instrument, so that no file's word makes a zone's gain
    // overflow.
    void InstrumentVolume() { zone_.zoneVolume += std::clamp(P(7), -96, 12) - WriterInstrumentLevel; }

    void VoicesAndCriteria()
    {
        zone_.voiceMode = P(10);
        // A voice mode above 0 forces one voice. The group's limit can only lower the number, and
        // 0 means no limit: 64 voices with a limit of 8 become 8, with a limit of 100 they stay
        // 64.
        zone_.maxVoices = zone_.voiceMode > 0 ? 1 : P(5);
        zone_.voiceGroup = -1;
        if (grouped_) {
            const int limit = Group8(ExsGroup::VoiceLimit);
            if (limit != 0 && limit < zone_.maxVoices)
                zone_.maxVoices = limit;
            zone_.voiceGroup = site_.groupIndex;
        }
        zone_.keySwitchLow = zone_.keySwitchHigh = zone_.startController = 0;
        if (!grouped_ || !params_.Extended())
            return;
        zone_.releaseTrigger = Group8(ExsGroup::ReleaseTrigger) != 0 ? 1 : 0;
        // The slots are examined in order, and a later controller condition overwrites an earlier
        // one, while a key switch can stand beside it. A controller range of 0 to 0 counts as
        // unset, and a startController of -1 marks the plain-controller case.
        for (const int32_t slot : ExsGroup::Selections) {
            switch (Group8(slot)) {
            case ExsGroup::KeySwitch:
                zone_.keySwitchLow = zone_.keySwitchHigh = Group8(ExsGroup::SwitchKey);
                break;
            case ExsGroup::Controller:
                if (Group8(ExsGroup::ControllerLow) != 0 || Group8(ExsGroup::ControllerHigh) != 0) {
                    zone_.startController = Group8(ExsGroup::ControllerNumber);
                    zone_.startControllerLow = Group8(ExsGroup::ControllerLow);
                    zone_.startControllerHigh = Group8(ExsGroup::ControllerHigh);
                }
                break;
            case ExsGroup::PlainController:
                if (Group8(ExsGroup::PlainLow) != 0 || Group8(ExsGroup::PlainHigh) != 0) {
                    zone_.startController = -1;
                    zone_.startControllerLow = Group8(ExsGroup::PlainLow);
                    zone_.startControllerHigh = Group8(ExsGroup::PlainHigh);
                }
                break;
            default: break;
            }
        }
    }

    void AmplitudeEnvelope()
    {
        // The amount is the difference of the raw parameters, not of seconds. With both left out,
        // the defaults 55 and 0 still give a routing of 55.
        if (P(83) != P(82)) {
            CMod mod = Modulation(DestinationAmpAttack, SourceVelocity, -1000, 2001);
            mod.amount = P(83) - P(82);
            zone_.AddModulation(mod);
        }
        if (!grouped_) {
            zone_.ampAttack = Seconds(P(82));
            zone_.ampDecay = Seconds(P(84));
            zone_.ampSustain = P(81);
            zone_.ampRelease = Seconds(P(85));
            return;
        }
        // The group's offsets are divided by 1000 to match Seconds and added; an offset of -500 on
        // 0.2 seconds would fall below 0 and so gives 0.
        const auto offset = [&](int32_t field, int id) {
            return std::max(static_cast<float>(Group32(field)) / 1000.0f + Seconds(P(id)), 0.0f);
        };
        zone_.ampAttack = offset(ExsGroup::AttackOffset, 82);
        zone_.ampDecay = offset(ExsGroup::DecayOffset, 84);
        zone_.ampRelease = offset(ExsGroup::ReleaseOffset, 85);
        // The group's offset is scaled by 2.54 and cut to a whole number: a sustain of 100 with an
        // offset of 10 gives 125. The sum is 64-bit because the group field may hold any 32-bit
        // value.
        zone_.ampSustain = Clamp(P(81) + static_cast<long long>(static_cast<float>(Group32(ExsGroup::SustainOffset)) *
                                                                2.54f),
                                 0, 127);
    }

    void Filter()
    {
        int cutoff = P(30);
        long long resonance = static_cast<long long>(static_cast<float>(P(29)) * 0.127f);
        // The group's cutoff offset counts in tens: 500 with an offset of -20 gives 300.
        if (grouped_) {
            cutoff = std::clamp(P(30) + 10 * GroupS8(ExsGroup::CutoffOffset), 0, 1000);
            resonance = static_cast<long long>(static_cast<float>(GroupS8(ExsGroup::ResonanceOffset)) * 1.27f +
                                               static_cast<float>(P(29)) / 10.0f);
        }
        zone_.filterCutoff = ScaleByNonlinearCurve(cutoff, 1000);
        // A cutoff of 20000 is fully open, so the filter stays off even when parameter 44 is 1; a
        // modulation slot can still turn it on later.
        zone_.filterOn = zone_.filterCutoff < 20000 && P(44) == 1 ? 1 : 0;
        zone_.filterResonance = Clamp(resonance, 0, 127);
        zone_.filterType = 0;
        const int kind = P(28);
        // The kind is numbered differently in the two sorts of block: 0 means 4 poles in an
        // extended one and 2 poles otherwise. A kind outside the handled ones leaves the poles as
        // they were.
        if (params_.Extended()) {
            static constexpr int Poles[] = {4, 3, 2, 1, 2, 2};
            if (kind >= 0 && kind <= 5)
                zone_.filterPoles = Poles[kind];
            if (kind == 4)
                zone_.filterType = 2;
            else if (kind == 5)
                zone_.filterType = 1;
        } else if (kind >= 0 && kind <= 2) {
            zone_.filterPoles = kind + 2;
        }
        zone_.velocityToCutoff = static_cast<int>(0.127f * static_cast<float>(std::abs(P(86) - P(30))));
        zone_.pitchBendDown = static_cast<float>(P(3));
        // An upward range of -1, which is also the default, means the same range as downward.
        zone_.pitchBendUp = static_cast<float>(P(4) == -1 ? P(3) : P(4));
    }

    void FilterEnvelope()
    {
        // The envelope's depth runs from p(55) at the lowest velocity to
        // p(54) at the highest: the group's envelope keeps the resting
        // depth and a copy that the velocity scales adds the rest.
        zone_.filterEnvOn = 1;
        if (P(54) != P(55))
            zone_.AddModulation(ControlledModulation(DestinationCutoff, SourceFilterEnvelope, SourceVelocity, -1000,
                                                     2001, P(54) - P(55)));
        zone_.filterEnvIntensity = P(55);
        if (P(46) != P(55))
            zone_.AddModulation(
                ControlledModulation(DestinationCutoff, SourceKeyPosition, SourceVelocity, -1000, 2001, P(46) - P(55)));
        if (P(77) != P(76)) {
            CMod mod = Modulation(DestinationFilterAttack, SourceVelocity, -1000, 2001);
            mod.amount = P(77) - P(76);
            zone_.AddModulation(mod);
        }
        zone_.filterAttack = Seconds(P(76));
        zone_.filterDecay = Seconds(P(78));
        zone_.filterSustain = P(79);
        zone_.filterRelease = Seconds(P(80));
    }

    void GlideAndLfos()
    {
        zone_.glideOn = P(20) != 0 ? 1 : 0;
        // The parameter counts milliseconds.
        if (zone_.glideOn)
            zone_.glideTime = static_cast<float>(P(20)) / 1000.0f;
        Lfo(zone_.lfos[0], P(61), P(62));
        Lfo(zone_.lfos[1], P(63), P(64));
        zone_.voiceMode = P(10);
        zone_.pitchEnvOn = zone_.pitchEnvIntensity = 0;
        zone_.pitchAttack = zone_.pitchDecay = zone_.pitchRelease = 0.0f;
        zone_.pitchSustain = 127;
    }

    void LfoRoutings()
    {
        // Selector 0 is the first LFO and 1 the second; anything else gives source 0. A chunk
        // without parameter 47 reads 0 there and so uses the first.
        const auto lfo = [](int which) { return which == 0 ? SourceLfo1 : which == 1 ? SourceLfo2 : 0; };
        const int pitchLfo = lfo(P(47));
        // The vibrato's depth runs from p(70) with the wheel at its bottom to
        // p(71) at its top: the wheel's routing adds what the top lacks.
        const int wheelVibrato = P(71) - P(70);
        if (wheelVibrato != 0)
            zone_.AddModulation(
                ScaledModulation(DestinationPitch, pitchLfo, SourceModWheel, -1200, 2401, wheelVibrato));
        if (P(70) != 0)
            zone_.AddModulation(ScaledModulation(DestinationPitch, pitchLfo, 0, -1200, 2401, P(70)));
        if (P(48) >= 0) {
            const int source = lfo(P(48));
            if (P(52) != 0)
                zone_.AddModulation(ScaledModulation(DestinationCutoff, source, SourceModWheel, -127, 255, P(52)));
            if (P(53) != 0)
                zone_.AddModulation(ScaledModulation(DestinationCutoff, source, 0, -127, 255, P(53)));
        }
        if (P(49) >= 0) {
            const int source = lfo(P(49));
            if (P(58) != 0)
                zone_.AddModulation(ScaledModulation(DestinationVolume, source, 0, -127, 255, P(58)));
            if (P(59) != 0)
                zone_.AddModulation(ScaledModulation(DestinationPan, source, 0, -127, 255, P(59)));
        }
    }

    // Without a resting depth, the one p(55) gives and the slots add to
    // it, the velocity's copy is the whole filter envelope.
    void VelocityOnlyFilterEnvelope()
    {
        // Judged after the slots, because one of them may have folded its amount into the
        // intensity. With P(54) at 40, P(55) at 0 and no such slot, the intensity is still 0 and
        // the envelope is switched off, while its velocity routing stays.
        if (P(54) != P(55) && zone_.filterEnvIntensity == 0)
            zone_.filterEnvOn = 0;
    }

    void ModulationSlots()
    {
        if (!params_.Extended())
            return;
        for (int k = 0; k < 10; ++k)
            Slot(k);
    }

private:
    void Slot(int k)
    {
        // Each slot has six identifiers, of which five are read: destination, source, second
        // source, amount and second amount. Slot 2 starts at 185, with its invert flag under 235
        // and its bypass under 246.
        const int b = 173 + 6 * k;
        const int d = P(b), s = P(b + 1);
        int v = P(b + 2), a = P(b + 3), a2 = P(b + 4);
        if (s == 0 || d <= 0 || P(244 + k) != 0 || (a == 0 && (a2 == 0 || v == 0)))
            return;
        const int destination = MapModDestinationCode(d, ExsFileType);
        int second = MapModSourceCode(v, ExsFileType);
        int source = 0;
        if (s == -16 && second > 0) {
            // The slot's own source is fixed: the parameter opens fully and
            // the second source moves it back by its amount.
            if (destination == DestinationCutoff)
                zone_.filterCutoff = 20000;
            else if (destination == DestinationResonance)
                zone_.filterResonance = 127;
            else if (destination == DestinationVolume)
                zone_.zoneVolume = 0;
            source = second;
            second = 0;
            // From here the slot is an ordinary routing from the second source with the sign
            // turned: a second amount of 600 becomes -600. With second at 0 it can also take the
            // folding branches below.
            a = -a2;
            a2 = 0;
        } else {
            source = MapModSourceCode(s, ExsFileType);
        }
        // Zone selection is passed over because Velocity has already dealt with it.
        if (source <= 0 || destination <= 0 || destination == DestinationZoneSelection)
            return;
        const int sign = P(233 + k) == 1 ? -1 : 1;
        // Brings an amount from the scale of 1000 to that of 127, dropping the fraction: 600 gives
        // 76.
        const int folded = Clamp(static_cast<long long>(0.127f * static_cast<float>(a)), INT32_MIN, INT32_MAX);
        // These three pairs have fields of their own in the zone, so a slot without a second
        // source adds to the field instead of making a routing. The sum stops at the ends: 76 on
        // top of 100 gives 127.
        if (second <= 0) {
            if (destination == DestinationCutoff && source == SourceVelocity) {
                zone_.velocityToCutoff = Clamp(static_cast<long long>(zone_.velocityToCutoff) + folded, -127, 127);
                zone_.filterOn = 1;
                return;
            }
            if (destination == DestinationCutoff && source == SourceFilterEnvelope) {
                zone_.filterEnvIntensity = Clamp(static_cast<long long>(zone_.filterEnvIntensity) + folded, -127, 127);
                zone_.filterOn = 1;
                return;
            }
            if (destination == DestinationVolume && source == SourceVelocity) {
                zone_.velocityToVolume = Clamp(static_cast<long long>(zone_.velocityToVolume) + folded, -127, 127);
                return;
            }
        }
        // Replaces both bend ranges that Filter set, in semitones: 200 cents give 2.
        if (destination == DestinationPitch && source == SourcePitchBend) {
            zone_.pitchBendDown = zone_.pitchBendUp = static_cast<float>(ConvertModAmountToCents(a)) / 100.0f;
            return;
        }
        // A routing into a filter that is off would do nothing, so it turns the filter on whatever
        // Filter decided.
        if (destination == DestinationCutoff || destination == DestinationResonance)
            zone_.filterOn = 1;
        const bool pitch = destination == DestinationPitch;
        const int low = pitch ? -4800 : -1000, range = pitch ? 9601 : 2001;
        const auto depth = [&](int amount) { return (pitch ? ConvertModAmountToCents(amount) : amount) * sign; };
        CMod mod = Modulation(destination, source, low, range);
        if (second > 0) {
            mod.controlSource = second;
            mod.controlAmountMin = low;
            mod.controlAmountRange = range;
            mod.amount = mod.controlAmount = depth(a2);
        } else {
            mod.amount = depth(a);
            if (pitch && (source == SourceLfo1 || source == SourceLfo2))
                LfoPitchInWriterUnits(mod);
        }
        zone_.AddModulation(mod);
    }

    static void Lfo(LfoSettings& lfo, int rate, int waveform)
    {
        static constexpr int Waveforms[] = {1, 8, 4, 3, 3, 6, 7};
        if (waveform >= 0 && waveform <= 6)
            lfo.waveform = Waveforms[waveform];
        lfo.delay = 0.0f;
        // Spreads the rates from 35 to 127 over the 63 table entries: 98 gives 63 * 0.6847826,
        // about 43.1, and so entry 43, 5.78 Hz.
        if (rate >= 35) {
            // Values past the table's reach take its last rate.
            const int index = static_cast<int>(static_cast<float>(rate - 35) * 0.6847826f);
            lfo.frequency = LfoRates[std::min(index, LfoRateCount - 1)];
        } else if (rate == 34) {
            lfo.frequency = 0.1f;
        } else {
            // Stored values are signed: those below -1 would give a
            // negative frequency, so they stop at 0.
            lfo.waveform = 6;
            // Rates below 34 also force waveform 6, whatever the table gave. Rate 10 gives 11 / 34
            // * 10, about 3.2 Hz, and rate 33 gives 10 Hz.
            lfo.frequency = std::max(static_cast<float>(rate + 1) / 34.0f * 10.0f, 0.0f);
        }
    }

    int P(int id) const { return params_.GetParam(id); }
    int Zone8(int32_t field) const { return bytes_.U8(site_.zone + field); }
    int ZoneS8(int32_t field) const { return bytes_.S8(site_.zone + field); }
    int Zone32(int32_t field) const { return bytes_.Int32(site_.zone + field); }
    // Group fields count 0 for a zone without a group.
    int Group8(int32_t field) const { return grouped_ ? bytes_.U8(site_.group + field) : 0; }
    int GroupS8(int32_t field) const { return grouped_ ? bytes_.S8(site_.group + field) : 0; }
    int Group32(int32_t field) const { return grouped_ ? bytes_.Int32(site_.group + field) : 0; }

    CVantrelStruct& zone_;
    const ExsBytes bytes_;
    const ExsZoneSite& site_;
    const CEXSParams& params_;
    const bool grouped_;
    FileType sampleType_ = 0;
};

} // namespace

int MapEXSZone(CVantrelStruct& zone, const ByteBuffer& file, const FileTable& table, const ExsZoneSite& site,
               const CEXSParams& params)
{
    ZoneMapper mapper(zone, file, site, params);
    mapper.SampleFile(table);
    mapper.LoopAndRanges();
    mapper.Velocity();
    mapper.TuningAndLevels();
    mapper.VoicesAndCriteria();
    mapper.AmplitudeEnvelope();
    mapper.Filter();
    mapper.FilterEnvelope();
    mapper.GlideAndLfos();
    mapper.LfoRoutings();
    // Must follow TuningAndLevels, Filter and FilterEnvelope: the slots add to or replace fields
    // those steps assign, and run earlier their work would be overwritten.
    mapper.ModulationSlots();
    mapper.VelocityOnlyFilterEnvelope();
    // Comes after the slots, since one with a fixed source sets the zone volume to 0 outright and
    // would wipe out the instrument's level.
    mapper.InstrumentVolume();
    zone.Normalize();
    return 2;
}
