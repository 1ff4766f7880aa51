// A DC zone whose volume follows an AHDSR or DBD envelope sounds the
// envelope itself: every stage follows its closed form (x0·m^n mapped onto
// the stage's levels, or the DBD's straight lines) and ends on the frame the
// stage clock gives (⌈2^31 / increment⌉ values); the envelope's end ends and
// frees the voice.
#include "dsp/src/SimdFlag.h"
#include "modulation/AhdsrEnvelope.h"
#include "tests/engine/SoundingEngine.h"

#include <cmath>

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

} // namespace
