// A DC zone whose volume follows an AHDSR or DBD envelope sounds the
// envelope itself: every stage follows its closed form (x0·m^n mapped onto
// the stage's levels, or the DBD's straight lines) and ends on the frame the
// stage clock gives (⌈2^31 / increment⌉ values); the envelope's end ends and
// frees the voice.
#include "dsp/src/SimdFlag.h"
#include "modulation/AhdsrEnvelope.h"
#include "modulation/FlexEnvelope.h"
#include "effects/base/ModuleClassId.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/modules/EffectSlot.h"
#include "tests/engine/ModulatorRecordBuilders.h"
#include "tests/engine/SoundingEngine.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <iterator>

namespace {

constexpr uint32_t StageEnd = 0x80000000u;
constexpr int32_t NoteOnFrame = 100;
constexpr int32_t Total = 40000;

uint32_t Samples(double ms, int32_t rate) { return uint32_t(ms * 0.001 * rate); }
uint32_t Increment(uint32_t samples) { return samples == 0 ? StageEnd : StageEnd / samples; }

// A stage of the closed forms: its increment and its value n values in.
struct Stage {
    uint32_t increment;
    std::function<double(int64_t)> value;
};

// The envelope frame by frame from the note-on: the stages run on their
// clock; at frame `releaseAt` a note-off `releaseOffset` values later ends
// the running sustain with the value before it, so that the release's first
// value falls on the note-off's own frame.
std::vector<double> Expected(std::vector<Stage> stages, int64_t count, int64_t releaseAt = -1,
                             uint32_t releaseOffset = 0)
{
    std::vector<double> out;
    size_t s = 0;
    uint32_t phase = 0;
    int64_t n = 0;
    int64_t sustainEnd = -1;
    for (int64_t i = 0; i < count; ++i) {
        if (i == releaseAt && s == 3)
            sustainEnd = i + std::max(releaseOffset, 1u);
        out.push_back(stages[s].value(n));
        uint32_t p = phase + stages[s].increment;
        if (s == 3 && i + 1 == sustainEnd)
            p = StageEnd;
        if (p >= StageEnd && s + 1 < stages.size()) {
            ++s;
            phase = 0;
            n = 0;
        } else {
            phase = p;
            ++n;
        }
    }
    return out;
}

void ExpectCurve(const std::vector<float>& out, const std::vector<double>& expected, double tolerance)
{
    for (int32_t i = 0; i < NoteOnFrame; ++i)
        ASSERT_EQ(0.0f, out[size_t(i)]);
    double worst = 0.0;
    for (size_t i = 0; i < expected.size() && NoteOnFrame + i < out.size(); ++i) {
        double error = std::fabs(double(out[NoteOnFrame + i]) - expected[i]);
        ASSERT_LE(error, tolerance) << "value " << i << " of the envelope";
        worst = std::max(worst, error);
    }
    testing::Test::RecordProperty("worst", std::to_string(worst));
}

struct SseSwitch {
    explicit SseSwitch(bool on) : saved(SseAvailable) { SseAvailable = on; }
    ~SseSwitch() { SseAvailable = saved; }
    bool saved;
};

std::vector<double> AhdsrCurve(int32_t rate, int64_t releaseAt, uint32_t releaseOffset, float curve)
{
    const double attack = 35.0, hold = 10.0, decay = 120.0, release = 90.0, sustain = 0.4;
    const uint32_t t0 = Samples(attack, rate), t2 = Samples(decay, rate), t4 = Samples(release, rate);
    const double g = std::exp(std::log(5e-5) + (std::log(25.0) - std::log(5e-5)) * (1.0 - std::fabs(curve)));
    // The attack's x runs from g to 1 + g (slow start) or back (fast start).
    const bool slow = curve <= 0.0f;
    const double x0 = slow ? g : 1.0 + g, ratio = slow ? (1.0 + g) / g : g / (1.0 + g);
    const double m0 = std::pow(ratio, 1.0 / std::max(t0, 1u));
    const double q = 1.075 / 0.075;
    const double m2 = std::pow(q, -1.0 / std::max(t2, 1u)), m4 = std::pow(q, -1.0 / std::max(t4, 1u));
    const float s = float(sustain);
    return Expected({{Increment(t0), [=](int64_t n) { return slow ? x0 * std::pow(m0, n) - g
                                                                 : 1.0 + g - x0 * std::pow(m0, n); }},
                     {Increment(Samples(hold, rate)), [](int64_t) { return 1.0; }},
                     {Increment(t2), [=](int64_t n) { return s + (1.0 - s) * (1.075 * std::pow(m2, n) - 0.075); }},
                     {0, [=](int64_t) { return double(s); }},
                     {Increment(t4), [=](int64_t n) { return s * (1.075 * std::pow(m4, n) - 0.075); }},
                     {0, [](int64_t) { return 0.0; }}},
                    Total - NoteOnFrame, releaseAt, releaseOffset);
}

// The stages the AHDSR tests play: 35 ms attack, 10 ms hold, 120 ms decay to 0.4, 90 ms release.
template <typename Envelope>
void SetTestEnvelope(Envelope& envelope, float attackCurve)
{
    envelope.attack = 35.0f;
    envelope.hold = 10.0f;
    envelope.decay = 120.0f;
    envelope.sustain = 0.4f;
    envelope.release = 90.0f;
    envelope.atkCurving = attackCurve;
}

TEST(VoiceEnvelope, AhdsrStagesFollowTheirClosedFormsAndTheEndFreesTheVoice)
{
    for (int32_t rate : {44100, 48000}) {
        for (float curve : {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, attack curve " << curve);
            SoundingEngine s(rate);
            s.AddZone(s.LoadSample(1, Total, [](int32_t, int32_t) { return 1.0f; }), 0, 127, 60);
            IntMod& record = s.AddVolumeEnvelope(0, 0);
            SetTestEnvelope(record.envelope, curve);
            s.RebuildModulators();
            // The note-off falls inside the sustain, in the block of frames
            // 14336 … 15359, 100 frames in.
            const int32_t noteOff = 14436;
            const int64_t releaseAt = 14336 - NoteOnFrame;
            StereoOut out;
            {
                SseSwitch plain(false);
                out = s.Play({NoteOn(NoteOnFrame, 60), NoteOff(noteOff, 60)}, Total);
            }
            ExpectCurve(out.left, AhdsrCurve(rate, releaseAt, noteOff - 14336, curve), 1e-6);
            EXPECT_TRUE(s.engine->voicePool.IsEmpty()) << "the envelope's end ends the voice";
        }
    }
}

// A rate set after the group's envelope was built (a host that restores its
// session before it tells the plug-in the rate; a fresh engine has none)
// gives the stages their lengths at that rate.
TEST(VoiceEnvelope, AhdsrStagesFollowARateSetAfterTheGroupWasBuilt)
{
    SoundingEngine s(44100);
    s.AddZone(s.LoadSample(1, Total, [](int32_t, int32_t) { return 1.0f; }), 0, 127, 60);
    IntMod& record = s.AddVolumeEnvelope(0, 0);
    SetTestEnvelope(record.envelope, 0.0f);
    s.RebuildModulators();
    s.engine->SetSampleRate(48000);
    const int32_t noteOff = 14436;
    StereoOut out;
    {
        SseSwitch plain(false);
        out = s.Play({NoteOn(NoteOnFrame, 60), NoteOff(noteOff, 60)}, Total);
    }
    ExpectCurve(out.left, AhdsrCurve(48000, 14336 - NoteOnFrame, noteOff - 14336, 0.0f), 1e-6);
}

TEST(VoiceEnvelope, TheFourWidePathStaysWithinSinglePrecisionOfTheCurve)
{
    SoundingEngine s;
    s.AddZone(s.LoadSample(1, Total, [](int32_t, int32_t) { return 1.0f; }), 0, 127, 60);
    IntMod& record = s.AddVolumeEnvelope(0, 0);
    SetTestEnvelope(record.envelope, 0.0f);
    s.RebuildModulators();
    SseSwitch vector(true);
    StereoOut out = s.Play({NoteOn(NoteOnFrame, 60), NoteOff(14436, 60)}, Total);
    // Four lanes step by f⁴ in single precision through a 1024-frame block
    // and carry their state into the next: a relative error of a few 2^-24
    // per step, which stays below 1e-4 over these stages.
    ExpectCurve(out.left, AhdsrCurve(44100, 14336 - NoteOnFrame, 100, 0.0f), 1e-4);
}

TEST(VoiceEnvelope, DbdFallsInTwoStraightLinesToItsEnd)
{
    for (int32_t rate : {44100, 48000}) {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        SoundingEngine s(rate);
        s.AddZone(s.LoadSample(1, Total, [](int32_t, int32_t) { return 1.0f; }), 0, 127, 60);
        IntMod& record = s.AddVolumeEnvelope(0, 2);
        record.envelope.dbd_break = 0.2f;
        record.envelope.decay1 = 150.0f;
        record.envelope.decay2 = 300.0f;
        s.RebuildModulators();
        StereoOut out = s.Play({NoteOn(NoteOnFrame, 60)}, Total, {1024, 64, 333});
        const uint32_t n1 = Samples(150.0, rate), n2 = Samples(300.0, rate);
        const double breakValue = 3.0 * double(0.2f);
        std::vector<double> expected =
            Expected({{Increment(n1), [=](int64_t n) { return 1.0 + double(n) * (breakValue - 1.0) / n1; }},
                      {Increment(n2), [=](int64_t n) { return breakValue - double(n) * breakValue / n2; }},
                      {0, [](int64_t) { return 0.0; }}},
                     Total - NoteOnFrame);
        ExpectCurve(out.left, expected, 1e-6);
        EXPECT_TRUE(s.engine->voicePool.IsEmpty());
    }
}

// A point of a flexible envelope record: milliseconds, level, slope.
struct FlexPoint {
    float ms, level, slope;
};

// A flexible envelope's release into silence ends the voice once it has
// fallen 100 dB below full scale for good, not at its last point. The
// release falls to 0 along the curve 1e-10 (its time that of a full swing
// down from 1.05): from the level v it runs s(v) = 1 - ln(1 + (v - 1.05)
// (c - 1) / -1.05) / ln c of its time, crossing the floor after s(v) ln(1e-5
// / v) / ln c of it. A release that rises again ends only after its last
// fall; an envelope on the volume at less than full intensity leaves a share
// of the gain that the fall does not take, and ends at its last point; a
// loop through silence and a sustain held at 0 sound on.
TEST(VoiceEnvelope, AFlexibleReleaseEndsTheVoiceOnceFallenBelowTheFloorForGood)
{
    constexpr int32_t Rate = 44100, Frames = 3 * Rate, NoteOffFrame = Rate / 2 + NoteOnFrame;
    const float slope = 0.997764f;
    const double c = FlexEnvelope::SlopeToCurve(slope);
    auto scaled = [&](double v) { return 1.0 - std::log(1.0 + (v - 1.05) * (c - 1.0) / -1.05) / std::log(c); };
    auto fall = [&](double v) { return std::log(1e-5 / v) / std::log(c); };
    struct Case {
        const char* name;
        std::vector<FlexPoint> points;
        int32_t loopStart, loopEnd;
        float intensity;
        bool release;
        // The voice's last frame, in seconds after the note-off; negative:
        // it sounds to the end.
        double end;
    };
    const Case cases[] = {
        {"from full level", {{1.0f, 1.0f, 0.5f}, {10.0f, 1.0f, 0.5f}, {1000.0f, 0.0f, slope}}, 0, 1, 1.0f, true,
         scaled(1.0) * fall(1.0)},
        {"from 20 dB down", {{1.0f, 1.0f, 0.5f}, {10.0f, 0.1f, 0.5f}, {1000.0f, 0.0f, slope}}, 0, 1, 1.0f, true,
         scaled(0.1) * fall(0.1)},
        {"at half intensity", {{1.0f, 1.0f, 0.5f}, {10.0f, 1.0f, 0.5f}, {1000.0f, 0.0f, slope}}, 0, 1, 0.5f, true,
         scaled(1.0)},
        {"rising again",
         {{1.0f, 1.0f, 0.5f}, {10.0f, 1.0f, 0.5f}, {200.0f, 0.0f, slope}, {100.0f, 0.5f, 0.5f}, {400.0f, 0.0f, slope}},
         0, 1, 1.0f, true, 0.2 * scaled(1.0) + 0.1 + 0.4 * fall(0.5)},
        {"looping through silence",
         {{1.0f, 1.0f, 0.5f}, {100.0f, 0.0f, slope}, {50.0f, 1.0f, 0.5f}, {10.0f, 0.0f, 0.5f}}, 0, 2, 1.0f, false,
         -1.0},
        {"holding a sustain at 0", {{1.0f, 1.0f, 0.5f}, {100.0f, 0.0f, slope}, {100.0f, 0.0f, slope}}, 0, 1, 1.0f,
         false, -1.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SoundingEngine s(Rate);
        s.AddZone(s.LoadSample(1, Frames, [](int32_t, int32_t) { return 1.0f; }), 0, 127, 60);
        IntMod& record = s.AddVolumeEnvelope(0, 1);
        EnvelopeParams& e = record.envelope;
        for (size_t i = 0; i < k.points.size(); ++i) {
            e.time[i] = k.points[i].ms;
            e.level[i] = k.points[i].level;
            e.slope[i] = k.points[i].slope;
        }
        e.releaseEnd = int32_t(k.points.size()) - 1;
        e.loopStart = k.loopStart;
        e.loopEnd = k.loopEnd;
        record.targets[0].intensity = k.intensity;
        s.RebuildModulators();
        std::vector<MidiEvent> events = {NoteOn(NoteOnFrame, 60)};
        if (k.release)
            events.push_back(NoteOff(NoteOffFrame, 60));
        const StereoOut out = s.Play(events, Frames, {64});
        int64_t last = int64_t(out.left.size()) - 1;
        while (last >= 0 && out.left[size_t(last)] == 0.0f)
            --last;
        if (k.end < 0.0) {
            EXPECT_EQ(Frames - 1, last);
            EXPECT_FALSE(s.engine->voicePool.IsEmpty());
            continue;
        }
        // The release starts at a chunk of 32 frames; the end comes at the
        // end of the 64-frame block in which the output has fallen.
        EXPECT_NEAR(NoteOffFrame + k.end * Rate, double(last), 32.0 * 5) << "frames";
        EXPECT_TRUE(s.engine->voicePool.IsEmpty());
    }
}

// The points of a flexible envelope whose sustain loops from the first to
// the second point and whose release runs to the last.
void DrawHeldFlexEnvelope(EnvelopeParams& e, std::initializer_list<FlexPoint> points)
{
    int32_t i = 0;
    for (const FlexPoint& point : points) {
        e.time[i] = point.ms;
        e.level[i] = point.level;
        e.slope[i] = point.slope;
        ++i;
    }
    e.releaseEnd = i - 1;
    e.loopStart = 0;
    e.loopEnd = 1;
}

// A zone of a constant (0.5 by default) stored in bits (16, 24 or 32) whose
// volume follows a flexible envelope: up to full level in 1 ms, held in a
// loop, released to 0 in 1000 ms along the curve of the slope, as a sound
// bank's conversion writes it.
Zone& AddReleasedDcZone(SoundingEngine& s, int32_t frames, int32_t bits, float slope, int16_t stored = 16384)
{
    Zone& zone =
        *s.AddZone(s.LoadStoredSample(1, frames, bits, [stored](int32_t, int32_t) { return stored; }), 0, 127, 60);
    DrawHeldFlexEnvelope(s.AddVolumeEnvelope(0, 1).envelope,
                         {{1.0f, 1.0f, 0.5f}, {10.0f, 1.0f, 0.5f}, {1000.0f, 0.0f, slope}});
    return zone;
}

// A released voice ends once even the ceiling of the gain behind its
// envelope keeps it below the floor (1e-5) at the outputs: a voice through
// a resonant filter later than one at unity, and what it would still have
// given lies below the floor. A zone plays a constant 0.5 stored in 16 bits
// (or as floats) through a flexible envelope released from full level along
// the curve 1e-10, as a sound bank's conversion writes it; the four-point
// interpolation's weights add up to at most 1.25 in magnitude, so with the
// gains g behind the envelope the voice ends once the envelope has fallen
// below 1e-5 / (1.25 g), after s(1) ln(1e-5 / (1.25 g)) / ln c of its time.
// A volume may be turned up again while the voice sounds, so one below
// unity counts as unity. A resonant two-pole low-pass raises the ceiling by
// its own (8.88 at full resonance); the routing raises it by the widest sum
// of cells into one destination (two at +12 dB: 8); an LFO of one waveform
// on the volume leaves it, as its gain stays within 1. Where the path holds
// what has no ceiling (floating-point samples, the effects of the
// instrument's chain, a multi LFO on the volume, whose parts add up), the
// floor stays at full scale: the envelope itself falls below 1e-5.
TEST(VoiceEnvelope, AReleasedVoiceEndsOnceBelowTheFloorAtTheOutputsWithItsGains)
{
    constexpr int32_t Rate = 44100, Frames = 3 * Rate, NoteOffFrame = Rate / 2 + NoteOnFrame;
    const float slope = 0.997764f;
    const double c = FlexEnvelope::SlopeToCurve(slope);
    const double scaled = 1.0 - std::log(1.0 + (1.0 - 1.05) * (c - 1.0) / -1.05) / std::log(c);
    auto endAfter = [&](double ceiling) { return scaled * std::log(1e-5 / ceiling) / std::log(c); };
    struct Case {
        const char* name;
        std::function<void(SoundingEngine&, Zone&)> set;
        // The ceiling behind the envelope; 0: none known.
        double ceiling;
    };
    const Case cases[] = {
        {"at full level", [](SoundingEngine&, Zone&) {}, 1.25},
        {"at a group volume of -40 dB", [](SoundingEngine& s, Zone&) { s.group->volume = 0.01f; }, 1.25},
        {"at a zone volume of -60 dB", [](SoundingEngine&, Zone& z) { z.zoneVolume = 0.001f; }, 1.25},
        {"at an instrument volume of -40 dB", [](SoundingEngine& s, Zone&) { s.instrument->volume = 0.01f; },
         1.25},
        {"in a group set to stream from disk",
         [](SoundingEngine& s, Zone&) {
             s.group->volume = 0.01f;
             s.group->playbackMode.type = PlaybackStreaming;
         },
         1.25},
        {"through a filter at full resonance",
         [](SoundingEngine& s, Zone&) {
             s.group->volume = 0.01f;
             EffectSlot*& record = s.group->insertFx[0];
             ProvideEffectSlot(record);
             record->effectType = EffectFilter;
             record->filter.type = 6;
             record->filter.cutoff = 1.0f;
             record->filter.resonance = 1.0f;
         },
         1.25 * 8.88},
        {"routed from both sources into the left at +12 dB each",
         [](SoundingEngine& s, Zone&) {
             s.group->volume = 0.01f;
             s.engine->SetGroupOutputRouting(0, 0, 0, 0, 6);
             s.engine->SetGroupOutputRouting(0, 0, 1, 0, 6);
         },
         1.25 * 8.0},
        {"through a filter after the amplifier, which still rings with the notes before",
         [](SoundingEngine& s, Zone&) {
             s.group->volume = 0.01f;
             s.group->fxIdxAmpSplitPoint = 0;
             EffectSlot*& record = s.group->insertFx[0];
             ProvideEffectSlot(record);
             record->effectType = EffectFilter;
             record->filter.type = 6;
             record->filter.cutoff = 1.0f;
             record->filter.resonance = 1.0f;
         },
         0.0},
        {"beside a sine LFO on the volume",
         [](SoundingEngine& s, Zone&) {
             ModulatorRecordBuilders::AddIntMod(*s.group, 1, IntModLfo, 0, {{2, -1, 0.5f}});
         },
         1.25},
        {"beside a multi LFO on the volume",
         [](SoundingEngine& s, Zone&) {
             ModulatorRecordBuilders::AddIntMod(*s.group, 1, IntModLfo, 5, {{2, -1, 0.5f}});
         },
         0.0},
        {"through a gain stage in the instrument's chain",
         [](SoundingEngine& s, Zone&) {
             s.group->volume = 0.01f;
             EffectSlot*& record = s.instrument->insertEffects[0];
             ProvideEffectSlot(record);
             record->effectType = EffectGainer;
             s.instrument->RebuildInsertEffects(false);
         },
         0.0},
    };
    auto render = [&](const Case& k, int32_t bits, double& end) {
        SoundingEngine s(Rate);
        Zone& zone = AddReleasedDcZone(s, Frames, bits, slope);
        k.set(s, zone);
        s.RebuildModulators();
        s.group->RebuildDspObjects(true);
        const StereoOut out = s.Play({NoteOn(NoteOnFrame, 60), NoteOff(NoteOffFrame, 60)}, Frames, {64});
        EXPECT_TRUE(s.engine->voicePool.IsEmpty());
        int64_t last = int64_t(out.left.size()) - 1;
        while (last >= 0 && out.left[size_t(last)] == 0.0f)
            --last;
        end = double(last);
        return out.left;
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        double end = 0.0, floatEnd = 0.0;
        const std::vector<float> heard = render(k, 16, end);
        const std::vector<float> unbounded = render(k, 32, floatEnd);
        // The release starts at a chunk of 32 frames; the end comes at the
        // end of the 64-frame block in which the voice has fallen.
        EXPECT_NEAR(NoteOffFrame + endAfter(k.ceiling > 0.0 ? k.ceiling : 1.0) * Rate, end, 32.0 * 5) << "frames";
        EXPECT_NEAR(NoteOffFrame + endAfter(1.0) * Rate, floatEnd, 32.0 * 5) << "frames, floats";
        // The floats play the same values and end at the full-scale floor:
        // up to there the two renders differ by less than the floor.
        ASSERT_EQ(unbounded.size(), heard.size());
        float largest = 0.0f;
        for (size_t f = 0; f < heard.size(); ++f)
            largest = std::max(largest, std::fabs(heard[f] - unbounded[f]));
        EXPECT_LT(largest, 1e-5f);
    }
}

// A gain behind the envelope that stands low as the voice falls may be
// raised again while the voice would still sound: a fader, host automation,
// the master volume, a script's change_vol. The tail must then sound on.
// The voice of a constant 0.5 falls along the curve 1e-10 for 1000 ms; with
// one of its gains at -60 dB the ceiling as it stands would end it some
// 200 ms into the release, where the envelope passes 8e-3. At 300 ms the
// gain comes back to unity (ramping there in some 40 ms): the envelope
// stands near 1e-3 then, and the next 100 ms give above 1e-4, far above the
// floor.
TEST(VoiceEnvelope, AReleasedVoiceSoundsOnWhenAGainTurnedDownBehindItIsTurnedUpAgain)
{
    constexpr int32_t Rate = 44100, Start = 1024, Falling = Rate * 3 / 10, After = Rate / 10;
    struct Case {
        const char* name;
        std::function<void(SoundingEngine&, float)> set;
    };
    const Case cases[] = {
        {"the group's volume", [](SoundingEngine& s, float g) { s.group->volume = g; }},
        {"the instrument's volume", [](SoundingEngine& s, float g) { s.instrument->volume = g; }},
        {"the voice's volume, as a script's change_vol sets it",
         [](SoundingEngine& s, float g) {
             for (Voice* voice = s.engine->voicePool.GetHead(); voice != nullptr; voice = voice->next)
                 voice->volume = g;
         }},
        {"the output's level", [](SoundingEngine& s, float g) { s.engine->rack.outputs[0].volume = g; }},
        {"the master volume", [](SoundingEngine&, float g) { GetPreferences().masterGain = g; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SoundingEngine s(Rate);
        AddReleasedDcZone(s, 3 * Rate, 16, 0.997764f);
        s.RebuildModulators();
        s.Play({NoteOn(NoteOnFrame, 60)}, Start, {64});
        // Down, and settled there, before the release.
        k.set(s, 0.001f);
        s.Play({}, Rate / 2, {64});
        s.Play({NoteOff(0, 60)}, Falling, {64});
        k.set(s, 1.0f);
        const StereoOut out = s.Play({}, After, {64});
        GetPreferences().masterGain = 1.0f;
        const float loudest = std::fabs(*std::max_element(out.left.begin(), out.left.end(), [](float a, float b) {
            return std::fabs(a) < std::fabs(b);
        }));
        EXPECT_GT(loudest, 5e-5f);
    }
}

// The amount of another envelope on the volume may be set while the voice
// sounds, its sign turned among it: at a negative amount its gain a s + 1
// takes a signal below 0 above 1. The other envelope stands at −1, so at
// intensity 1 it passes the voice at unity (gain s) and at −1 at twice it.
// A voice whose amount turns from 1 to −1 once the envelope has fallen
// below the floor at unity (1e-5 / 1.25) plays on from there as one held
// at −1 throughout: the two paths differ only in the amount, which takes
// no ramp, so they give the same frames.
TEST(VoiceEnvelope, AReleasedVoiceSoundsOnWhenAnotherEnvelopesAmountOnTheVolumeTurnsNegative)
{
    constexpr int32_t Rate = 44100, Frames = 3 * Rate, NoteOffFrame = Rate / 2 + NoteOnFrame, Block = 64;
    const float slope = 0.997764f;
    const double c = FlexEnvelope::SlopeToCurve(slope);
    const double scaled = 1.0 - std::log(1.0 + (1.0 - 1.05) * (c - 1.0) / -1.05) / std::log(c);
    // Three blocks after the end at unity.
    const int32_t turn =
        (NoteOffFrame + int32_t(scaled * std::log(1e-5 / 1.25) / std::log(c) * Rate)) / Block * Block + 3 * Block;
    auto render = [&](bool turned) {
        SoundingEngine s(Rate);
        AddReleasedDcZone(s, Frames, 16, slope, 32767);
        IntMod& record = s.AddVolumeEnvelope(1, 1);
        DrawHeldFlexEnvelope(record.envelope, {{1.0f, -1.0f, 0.5f}, {10.0f, -1.0f, 0.5f}, {60000.0f, -0.99f, 0.5f}});
        record.targets[0].intensity = turned ? 1.0f : -1.0f;
        s.RebuildModulators();
        StereoOut out = s.Play({NoteOn(NoteOnFrame, 60), NoteOff(NoteOffFrame, 60)}, turn, {Block});
        if (turned) {
            int32_t set = 0;
            for (Voice* voice = s.engine->voicePool.GetHead(); voice != nullptr; voice = voice->next)
                for (int32_t m = 0; m < voice->modulatorCount; ++m)
                    if (Modulator* modulator = voice->modulators[m]; modulator != nullptr && modulator->slotIndex == 1) {
                        modulator->GetGroupObject().targets.entries[0].intensity = -1.0f;
                        modulator->targets.entries[0].intensity = -1.0f;
                        ++set;
                    }
            EXPECT_LE(set, 1);
        }
        const StereoOut rest = s.Play({}, Frames - turn, {Block});
        out.left.insert(out.left.end(), rest.left.begin(), rest.left.end());
        return out.left;
    };
    const std::vector<float> held = render(false);
    const std::vector<float> turned = render(true);
    ASSERT_EQ(held.size(), turned.size());
    float heard = 0.0f, apart = 0.0f;
    for (size_t f = size_t(turn); f < held.size(); ++f) {
        heard = std::max(heard, std::fabs(held[f]));
        apart = std::max(apart, std::fabs(held[f] - turned[f]));
    }
    // The voice held at −1 still sounds above the floor there.
    ASSERT_GT(heard, 1e-5f);
    EXPECT_LT(apart, 1e-5f);
}

// However the gains behind the envelope add up, an ended voice has given
// the host's outputs nothing above the floor in the last block it sounded.
// A constant just under full scale falls through the flexible envelope to
// the voice's end; each case doubles what reaches host channel 0 beyond the
// gains of one path: another envelope on the volume standing at −1 at
// intensity −1 (a negative amount scales the gain by a s + 1, which a
// signal below 0 takes above 1); the host routing sending both channels of
// the output, which the centred voice fills alike, to host channel 0.
TEST(VoiceEnvelope, AnEndedVoiceGaveTheHostNothingAboveTheFloorWhereItsGainsAddUp)
{
    constexpr int32_t Rate = 44100, Frames = 3 * Rate, NoteOffFrame = Rate / 2 + NoteOnFrame, Block = 64;
    struct Case {
        const char* name;
        std::function<void(SoundingEngine&)> set;
    };
    const Case cases[] = {
        {"beside an envelope on the volume below 0 at a negative intensity",
         [](SoundingEngine& s) {
             IntMod& record = s.AddVolumeEnvelope(1, 1);
             // Its release runs on for seconds after the other's (a release
             // to the level it starts from would end at once).
             DrawHeldFlexEnvelope(record.envelope,
                                  {{1.0f, -1.0f, 0.5f}, {10.0f, -1.0f, 0.5f}, {60000.0f, -0.99f, 0.5f}});
             record.targets[0].intensity = -1.0f;
         }},
        {"with both channels of its output sent to host channel 0",
         [](SoundingEngine& s) { s.engine->SetPhysOutMapping(1, 0); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SoundingEngine s(Rate);
        AddReleasedDcZone(s, Frames, 16, 0.997764f, 32767);
        k.set(s);
        s.RebuildModulators();
        const StereoOut out = s.Play({NoteOn(NoteOnFrame, 60), NoteOff(NoteOffFrame, 60)}, Frames, {Block});
        EXPECT_TRUE(s.engine->voicePool.IsEmpty());
        int64_t last = int64_t(out.left.size()) - 1;
        while (last >= 0 && out.left[size_t(last)] == 0.0f)
            --last;
        ASSERT_GT(last, NoteOffFrame + Block);
        float loudest = 0.0f;
        for (int64_t f = last - Block + 1; f <= last; ++f)
            loudest = std::max(loudest, std::fabs(out.left[size_t(f)]));
        EXPECT_LT(loudest, 1e-5f);
    }
}

} // namespace
