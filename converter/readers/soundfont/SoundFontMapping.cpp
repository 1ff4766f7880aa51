#include "converter/readers/soundfont/SoundFontMapping.h"

#include "converter/model/DeviceValues.h"
#include "converter/files/FileUtil.h"
#include "converter/samples/SampleHeaders.h"
#include "converter/sources/SourceDetection.h"
#include "converter/text/BoundedCache.h"
#include "converter/text/TextUtil.h"
#include "converter/model/ValueCurves.h"
#include "converter/writer/CutoffCurve.h"
#include "converter/writer/WriterParts.h"
#include "converter/writer/WriterValues.h"
#include "converter/writer/WrittenDialect.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>

namespace {

// Products are taken in single precision and truncated toward zero.
int Scaled(int32_t value, float factor) { return static_cast<int>(static_cast<float>(value) * factor); }

// Timecents to seconds.
float Seconds(int32_t timecents) { return ConvertDeviceValue(206, timecents); }

int32_t Offset(const SoundFontValues& g, int fine, int coarse) { return g[fine] + 32768 * g[coarse]; }

int Frame(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// Converter source codes; MIDI controller n is SourceMidiController + n.
enum : int {
    SourceMidiController = 256,
    SourceModulationWheel = 2,
    SourceLfo1 = 7,
    SourceLfo2 = 8,
    SourcePitchEnvelope = 11,
};

// The highest initial cutoff (19.9 kHz). The bank's filter leaves the
// sound alone only above 20 kHz without resonance, so a zone there plays
// unfiltered unless something moves the cutoff down: its modulation
// envelope, its modulation LFO, or its velocity modulators (the standard's
// default among them, which every zone has unless it cancels it) at some
// velocity.
constexpr int32_t NoFilterCents = 13500;

bool VelocityLowersCutoff(const SoundFontModulators& modulators)
{
    for (int v = 0; v < 128; ++v)
        if (modulators.VelocityCents(v) < 0.0)
            return true;
    return false;
}

bool FilterOn(const SoundFontValues& g, const SoundFontModulators& modulators)
{
    return g[GenInitialFilterFc] != NoFilterCents || g[GenModEnvToFilterFc] < 0 || g[GenModLfoToFilterFc] != 0 ||
           VelocityLowersCutoff(modulators);
}

// Players take initialAttenuation at 0.4 of its centibels, and banks are
// voiced for it; the default modulators' attenuation is taken whole.
constexpr double AttenuationWeight = 0.4;

// The writer turns a zone's decibels into a gain as 2 ^ (dB / 6): a level
// is handed to it on that scale.
double WriterDecibels(double decibels) { return decibels * 6.0 / (20.0 * std::log10(2.0)); }

// The writer sets every instrument 6 dB below its own level, and the current
// dialect gives every group half volume (2 ^ (-6 / 6)) where the first
// generation gives it full volume; the zone's level makes up for both, so
// that a zone sounds at the bank's level in either dialect. The instrument
// keeps the writer's level: it is what controller 7 at 127 sets through the
// standard volume script (the instrument's default upper end of -6 dB), so
// a song that sets it plays as loud as one that does not.
double WriterHeadroomMakeUp() { return -WriterInstrumentLevel - WrittenGroupLevel(WrittenDialect()); }

// The amplitude envelope is written as the module's flexible envelope, one
// segment per stage of the bank's: silent over the delay, straight in
// amplitude over the attack, flat over the hold, and straight in decibels
// over the decay and the release, 100 dB per generator time, as a SoundFont
// envelope runs. A segment that falls from v to v c along the curve c has
// its asymptote at 0: it falls straight in decibels.

// The module's shortest segment, and its lead-in: a first segment longer
// than 100 ms runs after the start value has been held for 5 ms.
constexpr float ShortestSegment = 0.001f;
constexpr float LeadInAbove = 0.1f;
constexpr float LeadIn = 0.005f;

// The release falls along this curve, 200 dB deep: straight in decibels
// to far below the bank's silence (100 dB down), and ends there.
constexpr double ReleaseCurve = 1e-10;
constexpr double ReleaseDecibels = 200.0;
// The release segment's time is that of a full swing down from this level
// to its target (0); from the value v that a note-off finds it runs what
// remains of that swing, the share 1 - ln(1 + (v - A)(c - 1) / (0 - A)) / ln c
// of the time, falling by the curve's factor c over it.
constexpr double SwingStart = 1.05;

// The release's time for a SoundFont release of the seconds given: from full
// level it falls 100 dB per bank time, as the bank's does, and ends after
// twice the bank's time. From a level L dB lower the remainder of the swing
// is shorter, (1 - L / 200) of it, and falls its full depth all the same: it
// passes the bank's levels after (1 - L / 200) of the bank's times. (A curve
// of the bank's depth would end with the bank's release, but from a level L
// dB down pass its levels after (1 - L / 100) of its times: a release from
// 30 dB down in a piano's decay would run 0.7 times as long.)
float ReleaseSeconds(float seconds)
{
    const double run = 1.0 - std::log(1.0 + (1.0 - SwingStart) * (ReleaseCurve - 1.0) / (0.0 - SwingStart)) /
                                 std::log(ReleaseCurve);
    return static_cast<float>(seconds * (ReleaseDecibels / 100.0) / run);
}

// A first segment that holds the start level (a delay, or a hold at the
// peak an envelope starts at) and is longer than the lead-in's threshold
// waits the lead-in out first.
float DelaySeconds(float seconds)
{
    return seconds > LeadInAbove + LeadIn ? seconds - LeadIn : std::min(seconds, LeadInAbove);
}

void AddSegment(CEnv& envelope, float seconds, double target, double curve)
{
    const std::size_t k = static_cast<std::size_t>(envelope.pointCount++);
    envelope.times[k] = seconds;
    envelope.targets[k] = target;
    envelope.curves[k] = curve;
    envelope.levels[k + 1] = static_cast<int>(std::lround(127.0 * target));
}

// Empties the envelope for segments of its own and starts it silent over
// the bank's delay. A delay shorter than the module's shortest segment (the
// bank's default of 2^-10 s among them) is left out, lest it hold the
// attack back by a step of the envelope; an attack longer than the
// lead-in's threshold gets a delay all the same, which keeps the lead-in
// away.
void StartEnvelope(CEnv& envelope, float delay, float attack)
{
    envelope = CEnv{};
    envelope.ownSegments = true;
    if (delay > ShortestSegment || attack > LeadInAbove)
        AddSegment(envelope, DelaySeconds(delay), 0.0, 1.0);
}

// sustainDecibels: below the peak, 0..100 (100 dB is the bank's silence).
void SetAmpEnvelope(CVantrelStruct& zone, const SoundFontValues& g, double sustainDecibels)
{
    CEnv& envelope = zone.envelopes[CVantrelStruct::AmpEnvelope];
    const float attack = Seconds(g[GenAttackVolEnv]);
    StartEnvelope(envelope, Seconds(g[GenDelayVolEnv]), attack);
    AddSegment(envelope, attack, 1.0, 1.0);
    AddSegment(envelope, Seconds(g[GenHoldVolEnv]), 1.0, 1.0);
    const double sustain = std::pow(10.0, -sustainDecibels / 20.0);
    AddSegment(envelope, static_cast<float>(Seconds(g[GenDecayVolEnv]) * sustainDecibels / 100.0), sustain,
               sustain);
    envelope.lastPoint = envelope.pointCount;
    AddSegment(envelope, ReleaseSeconds(Seconds(g[GenReleaseVolEnv])), 0.0, ReleaseCurve);
    zone.ampEnvUseShape = 1;
}

// A mono zone's pan (-500 left .. 500 right) spreads its power between the
// outputs as cos and sin of 0..90 degrees; the module balances instead (the
// far side falls, the near side stays). The balance and the gain that give
// the same two levels.
void EqualPowerPan(int32_t pan, int& balance, double& decibels)
{
    const double angle = (std::clamp(pan, -500, 500) + 500) / 1000.0 * (std::acos(-1.0) / 2.0);
    const double left = std::cos(angle), right = std::sin(angle);
    const double louder = std::max(left, right);
    balance = static_cast<int>(std::lround((right >= left ? 1.0 - left / louder : right / louder - 1.0) * 127.0));
    decibels = 20.0 * std::log10(louder);
}

// The velocity's fall in a SoundFont zone's level: its velocity modulators
// onto initialAttenuation (by default 960 centibels on the falling concave
// curve, an amplitude of (velocity / 127) squared) add their centibels to
// the zone's own, and a player holds the sum at 0 and above. The loudest
// velocity's level is the zone's; the module's velocity table t with
// intensity -1 scales the volume by (1 - t) cubed, so t holds, for each
// velocity, the cube root of the amplitude the fall below that level
// leaves. Velocity 0 starts no note: its entry stays silent.
struct VelocityToVolume {
    // Centibels of the zone's own attenuation that the loudest velocity
    // takes away (0 or below).
    double loudest = 0.0;
    bool flat = true;
    std::array<double, 128> curve{};
};

VelocityToVolume ComputeVelocityToVolume(const SoundFontModulators& modulators, double ownCentibels)
{
    std::array<double, 128> centibels{};
    VelocityToVolume result;
    for (int v = 1; v < 128; ++v) {
        centibels[static_cast<std::size_t>(v)] = std::max(modulators.VelocityCentibels(v), -ownCentibels);
        result.loudest = std::min(result.loudest, centibels[static_cast<std::size_t>(v)]);
    }
    result.curve[0] = 1.0;
    for (std::size_t v = 1; v < 128; ++v) {
        const double fall = centibels[v] - result.loudest;
        result.curve[v] = 1.0 - std::pow(10.0, -fall / 600.0);
        result.flat = result.flat && fall == 0.0;
    }
    return result;
}

// What the velocity's fall in the level depends on.
struct VolumeQuestion {
    double ownCentibels;
    SoundFontModulators modulators;
    bool operator==(const VolumeQuestion&) const = default;
};

struct VolumeQuestionHash {
    std::size_t operator()(const VolumeQuestion& q) const
    {
        uint64_t key = std::bit_cast<uint64_t>(q.ownCentibels);
        for (int k = 0; k < q.modulators.count; ++k) {
            const SoundFontModulator& m = q.modulators.modulators[static_cast<std::size_t>(k)];
            key = key * 0x100000001B3ULL ^ (uint64_t(m.source) | uint64_t(m.amountSource) << 16 |
                                            uint64_t(m.transform) << 32 | uint64_t(uint32_t(m.amount)) << 40);
        }
        return std::hash<uint64_t>()(key);
    }
};

// A bank's zones share a few attenuations and modulators: each table is
// worked out once (about 1 MB of answers at the most).
constexpr std::size_t RememberedVolumes = 1024;

// Sets the velocity modulation of the level, none where the velocity
// moves no level, and answers the centibels of the zone's own attenuation
// the loudest velocity takes away.
double SetVelocityToVolume(CVantrelStruct& zone, const SoundFontModulators& modulators, double ownCentibels)
{
    static BoundedCache<VolumeQuestion, VelocityToVolume, VolumeQuestionHash> answers(RememberedVolumes);
    const SoundFontModulators volumeModulators = modulators.On(ModulatedAttenuation);
    const VelocityToVolume answer = answers.Find(
        {ownCentibels, volumeModulators}, [&] { return ComputeVelocityToVolume(volumeModulators, ownCentibels); });
    zone.velocityToVolume = answer.flat ? 0 : -127;
    zone.velocityToVolumeUseCurve = answer.flat ? 0 : 1;
    if (!answer.flat)
        zone.velocityVolumeCurve = answer.curve;
    return answer.loudest;
}

// The velocity modulation of a zone's cutoff: its depth and its table.
struct VelocityToCutoff {
    int depth;
    std::array<double, 128> curve;
};

// The velocity modulation of a SoundFont's filter: the cutoff moves by the
// cents its velocity modulators give at each velocity (by default a fall
// of 2400 cents times (1 - velocity / 128), so that a note at full velocity
// plays at the bank's cutoff and softer notes darker). The module moves the
// written normalised cutoff c by a velocity modulation of negative
// intensity k with a table t (the behaviour the writer asks for) to
// c * (1 + k * (1 - t[v])): the table holds, for each velocity, how much of
// the largest fall is left out, along the cutoff's curve, and the intensity
// is the share of c that the largest fall takes. The module's modulation
// only lowers the written cutoff: where the modulators would raise it, the
// cutoff stays where it is written.
VelocityToCutoff ComputeVelocityToCutoff(const CVantrelStruct& zone, const SoundFontModulators& modulators)
{
    const double written = WrittenCutoff(zone);
    std::array<double, 128> fall{};
    for (std::size_t v = 0; v < 128; ++v) {
        // The share of the cutoff the velocity's fall leaves.
        const double cents = std::min(modulators.VelocityCents(static_cast<int>(v)), 0.0);
        fall[v] = std::max(written - CutoffPosition(zone, zone.filterCutoff * std::exp2(cents / 1200.0)), 0.0);
    }
    const double largest = *std::max_element(fall.begin(), fall.end());
    // A cutoff written at the bottom of the curve can fall no further.
    VelocityToCutoff result{};
    result.depth = written > 0.0 ? std::min(127, static_cast<int>(std::ceil(largest / written * 127.0))) : 0;
    for (std::size_t v = 0; v < 128; ++v)
        result.curve[v] =
            result.depth > 0 ? std::clamp(1.0 - fall[v] / written * 127.0 / result.depth, 0.0, 1.0) : 1.0;
    return result;
}

// What the velocity modulation of the cutoff depends on.
struct CutoffQuestion {
    int cutoff, type, poles, sampleRate;
    SoundFontModulators modulators;
    bool operator==(const CutoffQuestion&) const = default;
};

struct CutoffQuestionHash {
    std::size_t operator()(const CutoffQuestion& q) const
    {
        uint64_t key = uint64_t(uint32_t(q.cutoff)) | uint64_t(uint32_t(q.sampleRate)) << 32;
        key ^= (uint64_t(uint32_t(q.type)) << 20) ^ (uint64_t(uint32_t(q.poles)) << 26);
        for (int k = 0; k < q.modulators.count; ++k) {
            const SoundFontModulator& m = q.modulators.modulators[static_cast<std::size_t>(k)];
            key = key * 0x100000001B3ULL ^ (uint64_t(m.source) | uint64_t(m.amountSource) << 16 |
                                            uint64_t(m.transform) << 32 | uint64_t(uint32_t(m.amount)) << 40);
            key ^= uint64_t(m.destination) << 48;
        }
        return std::hash<uint64_t>()(key);
    }
};

// About 1 MB of answers at the most.
constexpr std::size_t RememberedCutoffs = 1024;

// No modulation where the modulators lower the cutoff at no velocity.
void SetVelocityToCutoff(CVantrelStruct& zone, const SoundFontModulators& modulators)
{
    if (!VelocityLowersCutoff(modulators))
        return;
    // A bank's zones share a few cutoffs, rates and modulators: each table
    // is worked out once.
    static BoundedCache<CutoffQuestion, VelocityToCutoff, CutoffQuestionHash> answers(RememberedCutoffs);
    const SoundFontModulators cutoffModulators = modulators.On(ModulatedCutoff);
    const VelocityToCutoff answer = answers.Find(
        {zone.filterCutoff, zone.filterType, zone.filterPoles, zone.sample.sampleRate, cutoffModulators},
        [&] { return ComputeVelocityToCutoff(zone, cutoffModulators); });
    zone.velocityToCutoff = -answer.depth;
    zone.velocityToCutoffUseCurve = 1;
    zone.velocityCutoffCurve = answer.curve;
}

// The bank's filter is a two-pole low-pass whose response at its cutoff
// stands initialFilterQ centibels above its gain at DC: with q = 10 ^ (Q /
// 200) its peak is q / sqrt(1 - 1 / (4 q^2)) high at sqrt(1 - 1 / (2 q^2))
// of the cutoff. The module's low-pass gets the resonance whose peak is
// that high, and a cutoff that puts the peak there: on the half-angle
// tangents of the rate the module's cutoffs are made for, below the
// bank's by the peak's place. A Q of 0 or less is no resonance, the
// cutoff the bank's.
BankResonance ResonanceOfQ(int32_t centibels)
{
    BankResonance resonance;
    if (centibels <= 0)
        return resonance;
    const double q = std::pow(10.0, centibels / 200.0);
    const double peak = 20.0 * std::log10(q / std::sqrt(1.0 - 1.0 / (4.0 * q * q)));
    for (int step = 1; step <= 127; ++step)
        if (std::fabs(EngineLowpassPeak(step).decibels - peak) <
            std::fabs(EngineLowpassPeak(resonance.step).decibels - peak))
            resonance.step = step;
    const ResonancePeak chosen = EngineLowpassPeak(resonance.step);
    if (chosen.place > 0.0) {
        resonance.share = std::sqrt(1.0 - 1.0 / (2.0 * q * q));
        resonance.place = chosen.place;
    }
    return resonance;
}

// The modulation envelope is written as a flexible envelope for each of
// the module's envelopes it drives, one stage of the bank's after the other:
// a delay, an attack, a hold, a decay and a release, each straight in the
// bank's envelope level, which the bank scales by its generators into cents
// of cutoff or of pitch. The decay falls at the generator's rate (the whole
// way from the peak to 0 in decayModEnv) and stops at the sustain
// (thousandths below the peak); the release falls at its rate from where a
// note-off finds it. Each module envelope has its own law from the bank's
// level to its own: the attack and the decay run in straight pieces between
// points of that law, one per millisecond up to eight.
constexpr int MostPieces = 8;

// The module starts a flexible envelope at its last point's level, and its
// filter takes one value per control step of 32 frames, the one at the
// step's start. An attack that rises from 0 lasts at least the module's
// shortest segment (1 ms: 1.4 steps at 44.1 kHz, 1.5 at 48 kHz), so the
// envelope would stand at the bank's base over the first step or two. A
// player that advances its envelope before it renders each block of 64
// frames (1.45 ms at 44.1 kHz, 1.33 ms at 48 kHz) has an attack that short
// over before its first block and plays it at the peak from the first frame.
// An envelope with no delay and an attack no longer than the shortest
// segment (the bank's default of 2^-10 s among them) therefore starts at its
// peak: its hold comes first, and after the release a last point climbs back
// to the peak over 40 s (the longest time the module's synced segments take)
// along a curve so slow to start that it stays within 0.02 % of the peak's
// level of the bank's rest for the first 25 s (the longest releases of the
// General MIDI banks) and within 0.3 % for 30 s: a note still sounding after
// its release keeps the bank's rest.
constexpr float LongestSegment = 40.0f;
constexpr double ReturnCurve = 1e10;

// The bank's modulation envelope as the flexible envelope given, where
// level(l) is the module envelope's level at the bank's level l (0..1).
template <typename Level>
void ShapeModulationEnvelope(CEnv& envelope, const SoundFontValues& g, const Level& level)
{
    // The bank's stage from level from to level to, in seconds.
    const auto addStage = [&](float seconds, double from, double to) {
        const int pieces = std::clamp(static_cast<int>(seconds / ShortestSegment), 1, MostPieces);
        for (int k = 1; k <= pieces; ++k)
            AddSegment(envelope, seconds / static_cast<float>(pieces), level(from + (to - from) * k / pieces), 1.0);
    };
    const double sustain = 1.0 - std::clamp(g[GenSustainModEnv], 0, 1000) / 1000.0;
    const float attack = Seconds(g[GenAttackModEnv]), hold = Seconds(g[GenHoldModEnv]);
    StartEnvelope(envelope, Seconds(g[GenDelayModEnv]), attack);
    const bool startsAtPeak = envelope.pointCount == 0 && attack <= ShortestSegment;
    if (startsAtPeak) {
        AddSegment(envelope, DelaySeconds(hold), level(1.0), 1.0);
    } else {
        addStage(attack, 0.0, 1.0);
        AddSegment(envelope, hold, level(1.0), 1.0);
    }
    addStage(Seconds(g[GenDecayModEnv]) * static_cast<float>(1.0 - sustain), 1.0, sustain);
    envelope.lastPoint = envelope.pointCount;
    // A straight release segment's time is that of a full swing from the
    // level SwingStart: from the level v it runs v / SwingStart of it.
    AddSegment(envelope, Seconds(g[GenReleaseModEnv]) * static_cast<float>(SwingStart), 0.0, 1.0);
    if (startsAtPeak)
        AddSegment(envelope, LongestSegment, level(1.0), ReturnCurve);
}

// The filter envelope's law: the module adds its envelope's level times the
// intensity to the written normalised cutoff, along a curve that is not
// exponential in cents. Each level is the share of the intensity that
// reaches the bank's cutoff at that level of the bank's envelope, the
// intensity the first step of the writer's at or beyond the distance to the
// peak.
void SetFilterEnvelope(CVantrelStruct& zone, const SoundFontValues& g)
{
    const int32_t base = g[GenInitialFilterFc], peak = g[GenModEnvToFilterFc];
    const BankResonance resonance = ResonanceOfQ(g[GenInitialFilterQ]);
    const double written = WrittenCutoff(zone);
    const double distance = CurvePosition(zone, resonance, base, base + peak) - written;
    const double steps = std::min(std::ceil(std::fabs(distance) * 127.0 - 1e-9), 127.0);
    zone.filterEnvIntensity = static_cast<int>(distance < 0.0 ? -steps : steps);
    if (zone.filterEnvIntensity == 0)
        return;
    const double intensity = zone.filterEnvIntensity / 127.0;
    ShapeModulationEnvelope(zone.envelopes[CVantrelStruct::FilterEnvelope], g, [&](double l) {
        return std::clamp((CurvePosition(zone, resonance, base, base + peak * l) - written) / intensity, 0.0, 1.0);
    });
    zone.filterEnvUseShape = 1;
}

// The pitch envelope's law is the bank's: the module moves the pitch by its
// envelope's level times the modulation's depth in cents (modEnvToPitch), so
// the pitch runs straight in cents wherever the bank's level does, and sits
// at the whole depth at the peak and at the sustain's share of it held.
void SetPitchEnvelope(CVantrelStruct& zone, const SoundFontValues& g)
{
    ShapeModulationEnvelope(zone.envelopes[CVantrelStruct::PitchEnvelope], g, [](double l) { return l; });
    zone.pitchEnvUseShape = 1;
}

// The vibrato LFO is the zone's first LFO, the modulation LFO its second,
// each a triangle running at the bank's frequency (absolute cents of 8.176
// Hz). The module fades an LFO in over its delay (in milliseconds) where
// the bank's waits silent for it; the fade's gain stays low for most of it.
void SetLfos(CVantrelStruct& zone, const SoundFontValues& g)
{
    constexpr double LfoHertzAtZero = 8.176;
    constexpr int Triangle = 1;
    const auto set = [&](LfoSettings& lfo, int delay, int frequency) {
        lfo.frequency = static_cast<float>(LfoHertzAtZero * std::exp2(g[frequency] / 1200.0));
        lfo.delay = Seconds(g[delay]) * 1000.0f;
        lfo.waveform = Triangle;
    };
    set(zone.lfos[0], GenDelayVibLfo, GenFreqVibLfo);
    set(zone.lfos[1], GenDelayModLfo, GenFreqModLfo);
}

// Whether the modulation envelope moves anything: the pitch, or the
// cutoff of a filter that is on.
bool ModulationEnvelopeUsed(const SoundFontValues& g, const SoundFontModulators& modulators)
{
    return g[GenModEnvToPitch] != 0 || (FilterOn(g, modulators) && g[GenModEnvToFilterFc] != 0);
}

// The modulation envelope's stages in the stage fields of a module
// envelope it drives (the filter's or the pitch's). The hold is the bank's,
// its default of 2^-10 s too, as the flexible envelope holds it: the bank's
// decay starts after it. The bank's decay time is that of a fall from the
// peak to 0, the module's that of the fall to the sustain: the share of the
// way the sustain lies down.
void SetModulationEnvelopeStages(const SoundFontValues& g, float& attack, float& hold, float& decay, int& sustain,
                                 float& release)
{
    attack = Seconds(g[GenAttackModEnv]);
    hold = Seconds(g[GenHoldModEnv]);
    const float fall = static_cast<float>(std::clamp(g[GenSustainModEnv], 0, 1000)) / 1000.0f;
    decay = Seconds(g[GenDecayModEnv]) * fall;
    sustain = 127 - Scaled(g[GenSustainModEnv], 0.127f);
    release = Seconds(g[GenReleaseModEnv]);
}

// The hold and decay times that follow the key: a keynumTo generator of v
// multiplies its time by 2 ^ ((60 - key) v / 1200), that is adds (60 - key) v
// timecents, for the key the zone plays (or the bank's fixed key).
void FollowKey(SoundFontValues& g, int key)
{
    const int played = g[GenKeynum] >= 0 ? g[GenKeynum] : key;
    constexpr std::array<std::array<int, 2>, 4> Followers = {{{GenHoldVolEnv, GenKeynumToVolEnvHold},
                                                              {GenDecayVolEnv, GenKeynumToVolEnvDecay},
                                                              {GenHoldModEnv, GenKeynumToModEnvHold},
                                                              {GenDecayModEnv, GenKeynumToModEnvDecay}}};
    for (const auto& [time, perKey] : Followers)
        g[time] = HeldToSoundFontLimits(time, g[time] + (60 - played) * g[perKey]);
}

// The modulation LFO's tremolo. The bank gives the attenuation in
// centibels at the LFO's full excursion; the module's LFO takes the gain
// from 1 down to 1 - depth, so 1 - depth = 10 ^ (-cB / 200). A deep
// tremolo's depth lies close to 1, where 127ths would lose tens of dB.
void AddTremolo(CVantrelStruct& zone, int centibels)
{
    if (centibels == 0)
        return;
    const double depth = 1.0 - std::pow(10.0, -std::abs(centibels) / 200.0);
    CMod tremolo;
    tremolo.destination = ModDestinationVolume;
    tremolo.source = SourceLfo2;
    tremolo.amountMin = -LfoVolumeSteps;
    tremolo.amountRange = 2 * LfoVolumeSteps + 1;
    tremolo.amount = (centibels < 0 ? -1 : 1) * static_cast<int>(std::lround(depth * LfoVolumeSteps));
    zone.AddModulation(tremolo);
}

// The module's external modulation of the volume scales a voice's gain by
// 1 - a + a s for an intensity a above 0 and by 1 + a s below, s the
// table's entry at the controller's value, in millionths of the intensity.
constexpr int ControllerVolumeSteps = 1000000;

// A controller's attenuation of the zone: its centibels c at each value
// (0 or above) are the gain g = 10 ^ (-c / 200) that the zone's level and
// the module's volume modulation give together. Until the song moves the
// controller, the modulation stands at its table's entry 0 for a MIDI
// controller in the current dialect (the module starts such a controller
// at its record's initial value, 0), and at s = 0 for channel pressure and
// in the first generation. A gain that rises from its value at 0 takes the
// intensity above 0, its bottom 1 - a at g(0) (or, a being whole
// millionths, just below). Any other takes the intensity below 0, s the
// share of the fall from the gain's top, and where that top lies below 1
// the zone's level takes it, so that s = 0 plays at the top: at g(0) where
// the gain falls from there. The zone's level takes no more than the
// writer's quietest zone level leaves; the rest stays in the modulation.
// So before the controller moves a zone plays at its 0 but where g(0) lies
// between the gain's top and its bottom (there it plays at the top, or at
// g(0) for a MIDI controller in the current dialect) or the level is too
// near the quietest: one modulation of a source and destination holds one
// table, and a second of the same would add to its amount, so a rising
// and a falling part cannot each start at their 0.
void AddControllerAttenuation(CVantrelStruct& zone, int source, const ControllerSum& centibels)
{
    // Each sum of modulators mapped here attenuates at every value.
    ControllerSum gain{};
    for (std::size_t v = 0; v < gain.size(); ++v)
        gain[v] = std::pow(10.0, -centibels[v] / 200.0);
    const auto [least, most] = std::minmax_element(gain.begin(), gain.end());
    if (*least == 1.0)
        return;
    const bool rises = gain[0] == *least;
    if (!rises && *most < 1.0) {
        // On the writer's scale a level L is the gain 2 ^ (L / 6).
        const double room = std::max(zone.zoneVolume - WriterQuietestZoneVolume, 0.0);
        const double top = std::max(*most, std::exp2(-room / 6.0));
        zone.zoneVolume += 6.0 * std::log2(top);
        for (double& g : gain)
            g /= top;
    }
    const double lowest = *std::min_element(gain.begin(), gain.end());
    const double reach = rises ? 1.0 - gain[0] : 1.0 - lowest;
    // At least the reach, so that the table stays within 0..1.
    const int amount = static_cast<int>(std::ceil(reach * ControllerVolumeSteps));
    const double written = double(amount) / ControllerVolumeSteps;
    std::array<double, CMod::TableSize> response{};
    for (std::size_t v = 0; v < gain.size(); ++v)
        response[v] = std::clamp(rises ? (gain[v] - 1.0 + written) / written : (1.0 - gain[v]) / written, 0.0, 1.0);
    CMod attenuation;
    attenuation.SetResponse(response);
    attenuation.source = source;
    attenuation.destination = ModDestinationVolume;
    attenuation.amountMin = -ControllerVolumeSteps;
    attenuation.amountRange = 2 * ControllerVolumeSteps + 1;
    attenuation.amount = rises ? amount : -amount;
    zone.AddModulation(attenuation);
}

// The source code of a controller of the bank (the low byte of a
// modulator's source).
int ControllerSource(uint16_t controller)
{
    if (controller == WheelController)
        return SourceModulationWheel;
    if (controller == PressureController)
        return ModSourceChannelAftertouch;
    return SourceMidiController + (controller & 0x7F);
}

// Where the cutoff sits while a note is held: its position on the written
// filter's curve and the bank's cutoff there (absolute cents). That is the
// written cutoff, moved by the filter envelope at its sustain as far as the
// envelope's intensity reaches and the curve holds.
struct HeldCutoff {
    double position, cents;
};

HeldCutoff HeldCutoffOf(const CVantrelStruct& zone, const SoundFontValues& g, const BankResonance& resonance)
{
    const double written = WrittenCutoff(zone);
    const int32_t base = g[GenInitialFilterFc];
    if (zone.filterEnvOn == 0 || zone.filterEnvIntensity == 0)
        return {written, double(base)};
    const double held = 1.0 - std::clamp(g[GenSustainModEnv], 0, 1000) / 1000.0;
    const double cents = base + g[GenModEnvToFilterFc] * held;
    const double reach = zone.filterEnvIntensity / 127.0;
    const double moved = std::clamp(CurvePosition(zone, resonance, base, cents) - written, std::min(reach, 0.0),
                                    std::max(reach, 0.0));
    return {std::clamp(written + moved, 0.0, 1.0), cents};
}

// The modulation LFO's swing of the cutoff: modLfoToFilterFc cents either
// way at the LFO's full excursion, after the filter envelope. One depth
// serves the whole note: it is placed on the written filter's curve where
// the cutoff sits while the note is held. A zone without a filter has no
// cutoff to swing.
void AddCutoffLfo(CVantrelStruct& zone, const SoundFontValues& g)
{
    const int32_t cents = g[GenModLfoToFilterFc];
    if (cents == 0 || zone.filterOn == 0)
        return;
    const BankResonance resonance = ResonanceOfQ(g[GenInitialFilterQ]);
    const HeldCutoff held = HeldCutoffOf(zone, g, resonance);
    const double depth = CutoffLfoDepth(zone, resonance, held.position, held.cents, cents);
    CMod lfo;
    lfo.destination = ModDestinationCutoff;
    lfo.source = SourceLfo2;
    lfo.amountMin = -LfoCutoffSteps;
    lfo.amountRange = 2 * LfoCutoffSteps + 1;
    lfo.amount = (cents < 0 ? -1 : 1) * static_cast<int>(std::lround(depth * 10.0 * LfoCutoffSteps));
    zone.AddModulation(lfo);
}

} // namespace

void AddSoundFontModulations(CVantrelStruct& zone, const SoundFontValues& g, const SoundFontModulators& modulators)
{
    // The modulation wheel and channel pressure deepen either LFO's swing of
    // the pitch by the bank's modulators (the vibrato's by the standard's
    // defaults of up to 50 cents each, unless the bank cancels or changes
    // them); what a controller's move gives at its bottom adds to the LFO's
    // own depth, and each other move is an LFO modulation of its own but for
    // the wheel's on the vibrato, which takes a share of the vibrato the
    // zone's last LFO modulation is. Each runs along its curves' table.
    const ControllerMoves moves = ControllerMovesOf(modulators);
    const auto& [modWheel, modPressure, wheel, pressure, others, otherCount] = moves;
    double modLfoCents = g[GenModLfoToPitch] + modWheel.bottom + modPressure.bottom;
    double vibratoCents = g[GenVibLfoToPitch] + wheel.bottom + pressure.bottom;
    for (int k = 0; k < otherCount; ++k) {
        modLfoCents += others[static_cast<std::size_t>(k)].modLfo.bottom;
        vibratoCents += others[static_cast<std::size_t>(k)].vibrato.bottom;
    }
    AddPlainModulation(SourceLfo2, ModDestinationPitch,
                       static_cast<int>(std::lround(modLfoCents * WriterLfoPitchAmountPerCent)), zone);
    AddPlainModulation(SourcePitchEnvelope, ModDestinationPitch, g[GenModEnvToPitch], zone);
    AddCutoffLfo(zone, g);
    AddTremolo(zone, g[GenModLfoToVolume]);
    AddControllerVibrato(zone, SourceLfo2, SourceModulationWheel, modWheel.top - modWheel.bottom,
                         modWheel.Table());
    // Channel pressure's move and then each other controller's, for one LFO.
    const auto addPressureAndOthers = [&](int lfo, const ControllerMove& pressureMove,
                                          ControllerMove OtherControllerMoves::*move) {
        AddControllerVibrato(zone, lfo, ModSourceChannelAftertouch, pressureMove.top - pressureMove.bottom,
                             pressureMove.Table());
        for (int k = 0; k < otherCount; ++k) {
            const OtherControllerMoves& other = others[static_cast<std::size_t>(k)];
            const ControllerMove& its = other.*move;
            AddControllerVibrato(zone, lfo, SourceMidiController + other.controller, its.top - its.bottom,
                                 its.Table());
        }
    };
    addPressureAndOthers(SourceLfo2, modPressure, &OtherControllerMoves::modLfo);
    addPressureAndOthers(SourceLfo1, pressure, &OtherControllerMoves::vibrato);
    AddControlledVibrato(zone, SourceLfo1, vibratoCents, SourceModulationWheel, wheel.top - wheel.bottom,
                         wheel.Table());
    const AttenuatingControllers attenuating = AttenuatingControllersOf(modulators);
    for (int k = 0; k < attenuating.count; ++k) {
        const uint16_t controller = attenuating.controllers[static_cast<std::size_t>(k)];
        AddControllerAttenuation(zone, ControllerSource(controller),
                                 ControllerSumOf(modulators, controller, ModulatedAttenuation));
    }
}

bool SoundFontTimesFollowKey(const ByteBuffer& structure, const ZoneLayerGrid& grid, int layer, int key,
                             int velocity)
{
    const SoundFontValues g = ReadSoundFont(structure, grid, layer, key, velocity);
    return g[GenKeynumToVolEnvHold] != 0 || g[GenKeynumToVolEnvDecay] != 0 ||
           (ModulationEnvelopeUsed(g, grid.At(layer, key, velocity).modulators) &&
            (g[GenKeynumToModEnvHold] != 0 || g[GenKeynumToModEnvDecay] != 0));
}

int SoundFontScaleTuning(const ByteBuffer& structure, const ZoneLayerGrid& grid, int layer, int key, int velocity)
{
    return ReadSoundFont(structure, grid, layer, key, velocity)[GenScaleTuning];
}

bool ScaleTunedByKey(int scaleTuning) { return scaleTuning != 0 && scaleTuning != 100; }

void TuneToScale(CVantrelStruct& zone, int scaleTuning)
{
    CWAVFileInfo& s = zone.sample;
    const int key = s.lowKey;
    const int cents = (key - s.rootKey) * scaleTuning;
    const int root = std::clamp(key - static_cast<int>(std::lround(cents / 100.0)), 0, 127);
    s.fineTune += cents - (key - root) * 100;
    s.rootKey = root;
}

const CWAVFileInfo* WrittenSampleHeaders::Find(const FileTable& table, int row)
{
    if (row < 0 || row >= static_cast<int>(table.size()))
        return nullptr;
    if (states_.size() != table.size()) {
        states_.assign(table.size(), State::Unread);
        headers_.assign(table.size(), CWAVFileInfo{});
    }
    const std::size_t at = static_cast<std::size_t>(row);
    if (states_[at] == State::Unread) {
        const std::u16string& file = table[at][0];
        states_[at] = !file.empty() && FileUtil::FileExists(file) ? State::Read : State::Missing;
        if (states_[at] == State::Read)
            GetWAVInfoFromFile(file, headers_[at], DetectFileType(file));
    }
    return states_[at] == State::Read ? &headers_[at] : nullptr;
}

int MapSoundFontZone(CVantrelStruct& zone, const ByteBuffer& structure, const SoundFontLayout& layout,
                     const ZoneLayerGrid& grid, const FileTable& table, int layer, int lowKey, int highKey,
                     int lowVelocity, int highVelocity)
{
    WrittenSampleHeaders headers;
    return MapSoundFontZone(zone, structure, layout, grid, table, headers, layer, lowKey, highKey, lowVelocity,
                            highVelocity);
}

int MapSoundFontZone(CVantrelStruct& zone, const ByteBuffer& structure, const SoundFontLayout& layout,
                     const ZoneLayerGrid& grid, const FileTable& table, WrittenSampleHeaders& headers, int layer,
                     int lowKey, int highKey, int lowVelocity, int highVelocity)
{
    SoundFontValues g = ReadSoundFont(structure, grid, layer, lowKey, lowVelocity);
    FollowKey(g, lowKey);
    CWAVFileInfo& s = zone.sample;

    const int sampleIndex = g[GenSampleID];
    bool fileRead = false;
    if (sampleIndex >= 0 && sampleIndex < static_cast<int>(table.size())) {
        const FileTableRow& row = table[sampleIndex];
        if (const CWAVFileInfo* written = headers.Find(table, sampleIndex)) {
            s = *written;
            fileRead = true;
        }
        zone.samplePath = row[0];
        s.name = row[1];
        s.sampleIndex = static_cast<int>(static_cast<float>(TextUtil::ToFloat(row[2])));
    }
    s.containerIndex = s.sampleIndex;
    s.containerIndexRight = -1;

    s.lowKey = lowKey;
    s.highKey = highKey;
    s.lowVelocity = lowVelocity == 1 ? 0 : lowVelocity;
    s.highVelocity = highVelocity;

    const bool looped = g[GenSampleModes] == 1 || g[GenSampleModes] == 3;
    s.loopOn = looped ? 1 : 0;
    s.loopCount = looped ? 1 : 0;
    s.loopMode = looped ? 2 : 0;

    CWAVFileInfo header;
    header.sampleStart = 0;
    ReadSoundFontSampleHeader(header, structure, layout, sampleIndex);
    const int64_t frames = header.sampleEnd;
    s.sampleStart = Frame(std::clamp<int64_t>(
        int64_t(Offset(g, GenStartAddrsOffset, GenStartAddrsCoarseOffset)) + header.sampleStart, 0, frames));
    s.sampleEnd = Frame(
        std::clamp<int64_t>(int64_t(Offset(g, GenEndAddrsOffset, GenEndAddrsCoarseOffset)) + frames, 0, frames));
    s.loopStart = Frame(std::clamp<int64_t>(
        int64_t(Offset(g, GenStartloopAddrsOffset, GenStartloopAddrsCoarseOffset)) + header.loopStart, 0, frames));
    const int64_t loopEnd = int64_t(Offset(g, GenEndloopAddrsOffset, GenEndloopAddrsCoarseOffset)) + header.loopEnd;
    // Held to the zone's own loop start: the sample's may lie after a loop
    // that the zone moved forward. The header names the loop's last frame.
    s.loopEnd = zone.LoopEndFromLastFrame(Frame(loopEnd < s.loopStart ? s.loopStart : std::min(loopEnd, frames)));

    // An original pitch above the keys (255: unpitched) plays at middle C,
    // as the extracted file says.
    const int originalPitch = header.rootKey > 127 ? 60 : header.rootKey;
    s.rootKey = g[GenOverridingRootKey] >= 0 ? g[GenOverridingRootKey] : originalPitch;
    s.sampleRate = header.sampleRate;
    s.coarseTune = g[GenCoarseTune];
    s.fineTune = g[GenFineTune] + header.fineTune;
    if (g[GenScaleTuning] == 0)
        zone.keyTracking = 0;

    // A stereo file plays both halves where they were recorded; the file
    // written says whether the pair was joined.
    const bool stereo = fileRead ? s.channels == 2 : header.channels == 2;
    const SoundFontModulators& modulators = grid.At(layer, lowKey, lowVelocity).modulators;
    const double ownCentibels = AttenuationWeight * g[GenInitialAttenuation];
    const double loudest = SetVelocityToVolume(zone, modulators, ownCentibels);
    double decibels = -(ownCentibels + loudest) / 10.0;
    zone.zonePan = 0;
    if (!stereo) {
        double panDecibels = 0.0;
        EqualPowerPan(g[GenPan], zone.zonePan, panDecibels);
        decibels += panDecibels;
    }
    zone.zoneVolume = WriterDecibels(decibels) + WriterHeadroomMakeUp();

    if (!FilterOn(g, modulators)) {
        zone.filterOn = 0;
    } else {
        zone.filterOn = 1;
        const BankResonance resonance = ResonanceOfQ(g[GenInitialFilterQ]);
        zone.filterCutoff = static_cast<int>(ModuleCutoff(resonance, CentsToHertz(g[GenInitialFilterFc])));
        SetVelocityToCutoff(zone, modulators);
        zone.filterResonance = resonance.step;
        if (g[GenModEnvToFilterFc] != 0) {
            zone.filterEnvOn = 1;
            SetFilterEnvelope(zone, g);
        }
    }
    if (zone.filterOn == 1)
        SetModulationEnvelopeStages(g, zone.filterAttack, zone.filterHold, zone.filterDecay, zone.filterSustain,
                                    zone.filterRelease);
    if (g[GenModEnvToPitch] != 0) {
        SetModulationEnvelopeStages(g, zone.pitchAttack, zone.pitchHold, zone.pitchDecay, zone.pitchSustain,
                                    zone.pitchRelease);
        SetPitchEnvelope(zone, g);
    }

    // sustainVolEnv is centibels below the peak; the zone's sustain a
    // linear level in 127ths, the envelope's an exact one.
    zone.ampAttack = Seconds(g[GenAttackVolEnv]);
    zone.ampHold = Seconds(g[GenHoldVolEnv]);
    const int sustainCentibels = std::clamp(g[GenSustainVolEnv], 0, 1000);
    zone.ampSustain = static_cast<int>(std::lround(127.0 * std::pow(10.0, -sustainCentibels / 200.0)));
    zone.ampDecay = Seconds(g[GenDecayVolEnv]);
    zone.ampRelease = Seconds(g[GenReleaseVolEnv]);
    SetAmpEnvelope(zone, g, sustainCentibels / 10.0);

    SetLfos(zone, g);
    AddSoundFontModulations(zone, g, modulators);
    zone.Normalize();
    return 2;
}
