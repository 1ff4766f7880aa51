// The AHDSR and DBD envelopes against a double-precision model of their
// stages: each stage of T = ms × 0.001 × rate samples (single precision)
// advances a 31-bit clock by 2^31 / T per sample and so lasts
// ceil(2^31 / increment) samples; AHDSR stages run x0 · m^n mapped by
// (x − 0.075) × a + b, DBD stages are straight lines.
#include "dsp/src/SimdFlag.h"
#include "modulation/AhdsrEnvelope.h"
#include "modulation/DbdEnvelope.h"
#include "tests/modulation/TestModulators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr double Two31 = 2147483648.0;

// The model's stage clock.
struct ModelStage {
    uint32_t increment;
    int64_t length; // samples
    double samples; // T, for the factor
};

ModelStage AhdsrStage(float ms, float rate)
{
    float t = ms * 0.001f * rate;
    uint32_t whole = t >= 1.0f ? uint32_t(t) : 0u;
    uint32_t increment = whole == 0 ? 0x80000000u : uint32_t(Two31 / whole);
    return {increment, int64_t(std::ceil(Two31 / increment)), whole == 0 ? 1.0 : double(whole)};
}

struct AhdsrSettings {
    float attack, hold, decay, sustain, release, curve;
};

// The values of an AHDSR envelope played from the start: stages 0..3 (the
// sustain for sustainSamples), then the release to its end.
std::vector<double> AhdsrModel(const AhdsrSettings& s, float rate, int64_t sustainSamples)
{
    double c = std::fabs(double(s.curve));
    double g = std::exp(std::log(5e-5) + (std::log(25.0) - std::log(5e-5)) * (1.0 - c));
    bool fast = s.curve > 0.0f;
    double x0 = fast ? 1.0 + g : g;
    double ratio = fast ? g / (1.0 + g) : (1.0 + g) / g;
    float attackScale = fast ? -1.0f : 1.0f;
    float attackOffset = float(fast ? 1.0 + g - 0.075 : 0.075 - g);
    float sustain = s.sustain;
    std::vector<double> out;
    auto run = [&](ModelStage stage, double x, double m, float a, float b) {
        for (int64_t n = 0; n < stage.length; ++n)
            out.push_back((x * std::pow(m, double(n)) - 0.075) * a + b);
    };
    ModelStage attack = AhdsrStage(s.attack, rate), hold = AhdsrStage(s.hold, rate),
               decay = AhdsrStage(s.decay, rate), release = AhdsrStage(s.release, rate);
    double q = 1.075 / 0.075;
    bool skip = attack.increment == 0x80000000u;
    if (!skip)
        run(attack, x0, std::pow(ratio, 1.0 / attack.samples), attackScale, attackOffset);
    skip = skip && hold.increment == 0x80000000u;
    if (!skip)
        run(hold, 1.075, 1.0, 1.0f, 0.0f);
    skip = skip && decay.increment == 0x80000000u;
    if (!skip)
        run(decay, 1.075, std::pow(q, -1.0 / decay.samples), 1.0f - sustain, sustain);
    for (int64_t n = 0; n < sustainSamples; ++n)
        out.push_back(sustain);
    run(release, 1.075, std::pow(q, -1.0 / release.samples), sustain, 0.0f);
    return out;
}

struct SignalArea {
    std::unique_ptr<float[]> data{new float[AreaFloats]};
};

void Prepare(AhdsrEnvelope& e, const AhdsrSettings& s, float rate, SignalArea& area)
{
    e.SetSignalBuffers(area.data.get());
    e.slotIndex = 3;
    e.SetSampleRate(rate);
    e.SetSustainLevel(s.sustain);
    e.SetAttackCurve(s.curve);
    e.SetAttackTime(s.attack);
    e.SetHoldTime(s.hold);
    e.SetDecayTime(s.decay);
    e.SetReleaseTime(s.release);
    e.StartVoice();
}

// count samples through GetSignalBlock in blocks of the given size; the
// stamp is the running sample position.
void Render(Modulator& m, int64_t& position, int64_t count, int32_t block, std::vector<float>& out)
{
    while (count > 0) {
        int32_t n = int32_t(std::min<int64_t>(block, count));
        const float* signal = m.GetSignalBlock(0, int32_t(position), n);
        out.insert(out.end(), signal, signal + n);
        position += n;
        count -= n;
    }
}

void ExpectModel(const std::vector<double>& model, const std::vector<float>& rendered, size_t from = 0)
{
    ASSERT_GE(rendered.size(), from + model.size());
    for (size_t i = 0; i < model.size(); ++i)
        ASSERT_NEAR(model[i], rendered[from + i], 1e-6) << "sample " << i;
}

TEST(AhdsrEnvelope, StagesFollowTheClosedFormAtEveryRateBlockAndCurve)
{
    const AhdsrSettings base{7.0f, 2.5f, 11.0f, 0.6f, 9.0f, 0.0f};
    const float rates[] = {44100.0f, 48000.0f, 96000.0f};
    const int32_t blocks[] = {1, 64, 1024};
    const float curves[] = {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f};
    bool saved = SseAvailable;
    for (int32_t combination = 0; combination < 3 * 3 * 5 * 2; ++combination) {
        float rate = rates[combination % 3];
        int32_t block = blocks[combination / 3 % 3];
        AhdsrSettings s = base;
        s.curve = curves[combination / 9 % 5];
        SseAvailable = combination / 45 == 1;
        SCOPED_TRACE(testing::Message() << rate << " Hz, blocks of " << block << ", curve " << s.curve
                                        << (SseAvailable ? ", SSE" : ""));
        SignalArea area;
        AhdsrEnvelope e;
        Prepare(e, s, rate, area);
        const int64_t sustainSamples = 333;
        std::vector<double> model = AhdsrModel(s, rate, sustainSamples);
        int64_t untilRelease = int64_t(model.size()) - AhdsrStage(s.release, rate).length;
        std::vector<float> out;
        int64_t position = 0;
        Render(e, position, untilRelease - 1, block, out);
        EXPECT_FALSE(e.IsFinished());
        // The note-off one sample into the next block ends the sustain on
        // that sample.
        e.Release(1);
        EXPECT_TRUE(e.IsReleased());
        Render(e, position, int64_t(model.size()) + 10 - position, block, out);
        ExpectModel(model, out);
        for (size_t i = model.size(); i < out.size(); ++i)
            EXPECT_EQ(0.0f, out[i]);
        EXPECT_TRUE(e.IsFinished());
    }
    SseAvailable = saved;
}

TEST(AhdsrEnvelope, AttackOfAHundredMillisecondsRisesAlmostStraight)
{
    SignalArea area;
    AhdsrEnvelope e;
    Prepare(e, {100.0f, 0.0f, 0.0f, 1.0f, 10.0f, 0.0f}, 48000.0f, area);
    std::vector<float> out;
    int64_t position = 0;
    Render(e, position, 4802, 1024, out);
    // 4800 samples: the stage clock runs 4801 values, the last at the top.
    EXPECT_NEAR(1.0f, out[4800], 1e-6);
    EXPECT_LT(out[4799], 1.0f);
    EXPECT_NEAR(0.5f, out[2400], 0.01f);
    EXPECT_EQ(1.0f, out[4801]);
}

TEST(AhdsrEnvelope, ZeroTimesAreSkippedAtNoteOn)
{
    SignalArea area;
    AhdsrEnvelope e;
    Prepare(e, {0.0f, 0.0f, 0.0f, 0.5f, 5.0f, 0.0f}, 48000.0f, area);
    EXPECT_EQ(AhdsrEnvelope::StageSustain, e.segment);
    float none = -1.0f;
    e.ProcessBlock(&none, 0);
    e.ProcessBlock(&none, -3);
    EXPECT_EQ(-1.0f, none);
    std::vector<float> out;
    int64_t position = 0;
    Render(e, position, 10, 64, out);
    for (float v : out)
        EXPECT_EQ(0.5f, v);
    e.Release(1);
    out.clear();
    Render(e, position, 242, 64, out);
    EXPECT_EQ(0.5f, out[0]) << "the sustain's last sample";
    ExpectModel(AhdsrModel({0.0f, 0.0f, 0.0f, 0.5f, 5.0f, 0.0f}, 48000.0f, 0), out, 1);
    EXPECT_TRUE(e.IsFinished());
    // Only a zero hold: attack, then decay.
    Prepare(e, {1.0f, 0.0f, 1.0f, 0.5f, 5.0f, 0.0f}, 48000.0f, area);
    EXPECT_EQ(AhdsrEnvelope::StageAttack, e.segment);
}

// Releases at every stage: the stage the note-off falls in ends on that
// sample, the stages up to the sustain give the level reached there for one
// sample each, and the release falls from that level.
TEST(AhdsrEnvelope, ReleaseFallsFromTheLevelReachedInAnyStage)
{
    const AhdsrSettings s{10.0f, 5.0f, 10.0f, 0.8f, 4.0f, 0.0f};
    const float rate = 44100.0f;
    struct Case {
        int64_t at;     // samples rendered before the release
        int32_t offset; // the note-off's offset into the next block
        int32_t stage;  // where it falls
    };
    // Attack 441, hold 220 (221 values), decay 441 samples.
    const Case cases[] = {
        {170, 1, AhdsrEnvelope::StageAttack}, {100, 80, AhdsrEnvelope::StageAttack},
        {300, 200, AhdsrEnvelope::StageHold}, {500, 1, AhdsrEnvelope::StageHold},
        {800, 3, AhdsrEnvelope::StageDecay},  {1500, 40, AhdsrEnvelope::StageSustain},
        // On the first sample of the hold: the attack ends on its own.
        {441, 1, AhdsrEnvelope::StageHold},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "release after " << c.at << " + " << c.offset);
        SignalArea area;
        AhdsrEnvelope e;
        Prepare(e, s, rate, area);
        std::vector<double> model = AhdsrModel(s, rate, 100000);
        std::vector<float> out;
        int64_t position = 0;
        Render(e, position, c.at, 64, out);
        e.Release(c.offset);
        Render(e, position, 2000, 64, out);
        // Unchanged up to the note-off.
        int64_t noteOff = c.at + c.offset;
        for (int64_t i = 0; i < noteOff; ++i)
            ASSERT_NEAR(model[i], out[i], 1e-6) << i;
        // The level where the note-off falls, held for the stages up to the
        // sustain, then the release from it.
        double level = c.stage == AhdsrEnvelope::StageSustain ? 0.8 : model[noteOff];
        int64_t held = AhdsrEnvelope::StageSustain - c.stage;
        for (int64_t i = noteOff; i < noteOff + held; ++i)
            ASSERT_NEAR(level, out[i], 1e-6) << i;
        ModelStage release = AhdsrStage(s.release, rate);
        double m = std::pow(1.075 / 0.075, -1.0 / release.samples);
        for (int64_t k = 0; k < release.length; ++k)
            ASSERT_NEAR((1.075 * std::pow(m, double(k)) - 0.075) * float(level), out[noteOff + held + k], 1e-6) << k;
        EXPECT_EQ(0.0f, out[noteOff + held + release.length]);
        EXPECT_TRUE(e.IsFinished());
        // A second note-off changes nothing.
        e.Release(5);
        EXPECT_TRUE(e.IsFinished());
    }
    // Released at 0.4 during the attack: from 0.4, not from the sustain.
    SignalArea area;
    AhdsrEnvelope e;
    Prepare(e, s, rate, area);
    std::vector<float> out;
    int64_t position = 0;
    while (out.empty() || out.back() < 0.4f)
        Render(e, position, 1, 1, out);
    size_t noteOff = out.size() + 1;
    e.Release(1);
    Render(e, position, 200, 64, out);
    EXPECT_NEAR(0.4f, out[noteOff], 0.01f);
    for (size_t i = noteOff + 1; i < out.size(); ++i)
        ASSERT_LE(out[i], out[i - 1]) << i;
    EXPECT_EQ(0.0f, out.back());
}

// A note-off on a given sample gives the same values to the last bit however
// far into its block it falls: at the block's first sample (offset 0) as well
// as later, in every stage and on the stage borders.
TEST(AhdsrEnvelope, NoteOffGivesTheSameValuesAtAnyOffsetIntoItsBlock)
{
    const AhdsrSettings s{10.0f, 5.0f, 10.0f, 0.8f, 4.0f, 0.3f};
    // Attack 441 (442 values), hold 220 (221 values), decay 441 (442
    // values): the note-offs fall in every stage and around their borders.
    std::vector<int64_t> noteOffs = {0, 1, 441, 442, 443, 662, 663, 664, 1104, 1105, 1106};
    for (int64_t n = 5; n < 1500; n += 23)
        noteOffs.push_back(n);
    for (int64_t noteOff : noteOffs) {
        std::vector<float> reference;
        for (int32_t offset : {0, 1, 2, 63, 441, 1103}) {
            if (offset > noteOff)
                continue;
            SCOPED_TRACE(testing::Message() << "note-off at " << noteOff << ", offset " << offset);
            SignalArea area;
            AhdsrEnvelope e;
            Prepare(e, s, 44100.0f, area);
            std::vector<float> out;
            int64_t position = 0;
            Render(e, position, noteOff - offset, 64, out);
            e.Release(offset);
            Render(e, position, 1000 + offset, 64, out);
            EXPECT_TRUE(e.IsFinished());
            if (reference.empty())
                reference = out;
            else
                ASSERT_EQ(0, std::memcmp(reference.data(), out.data(), out.size() * sizeof(float)));
        }
    }
}

TEST(AhdsrEnvelope, OneShotRunsToItsEndAndIgnoresTheRelease)
{
    const AhdsrSettings s{1.0f, 1.0f, 1.0f, 0.5f, 2.0f, 0.0f};
    SignalArea area;
    AhdsrEnvelope e;
    Prepare(e, s, 48000.0f, area);
    e.SetOneShot(true);
    std::vector<float> out;
    int64_t position = 0;
    Render(e, position, 20, 64, out);
    e.Release(1);
    EXPECT_FALSE(e.IsReleased());
    Render(e, position, 400, 64, out);
    ExpectModel(AhdsrModel(s, 48000.0f, 1), out);
    EXPECT_TRUE(e.IsFinished());
    e.SetOneShot(false);
    EXPECT_EQ(0u, e.templateStep[AhdsrEnvelope::StageSustain]);
}

TEST(AhdsrEnvelope, ReleaseMarksTheGroupObjectWhichItsLastVoiceClears)
{
    SignalArea area;
    AhdsrEnvelope group;
    Prepare(group, {1.0f, 1.0f, 1.0f, 0.5f, 2.0f, 0.0f}, 48000.0f, area);
    alignas(16) unsigned char memory[sizeof(AhdsrEnvelope)];
    Modulator* copy = group.CloneInto(memory);
    EXPECT_EQ(int32_t(sizeof(AhdsrEnvelope)), group.GetObjectSize());
    copy->StartVoice();
    copy->Release(10);
    EXPECT_TRUE(copy->IsReleased());
    EXPECT_TRUE(group.IsReleased());
    EXPECT_TRUE(group.clearsReleasedFlag);
    copy->~Modulator();
}

// The four-wide path keeps the plain path's values to the last bit, and
// renders only whole groups of four that lie inside one stage.
TEST(AhdsrEnvelope, FourWidePathEqualsThePlainPath)
{
    const AhdsrSettings s{9.0f, 3.0f, 13.0f, 0.3f, 17.0f, -0.5f};
    bool saved = SseAvailable;
    std::vector<float> rendered[2];
    AhdsrEnvelope last[2];
    for (int simd = 0; simd < 2; ++simd) {
        SseAvailable = simd == 1;
        SignalArea area;
        AhdsrEnvelope& e = last[simd];
        Prepare(e, s, 96000.0f, area);
        int64_t position = 0;
        Render(e, position, 3000, 1024, rendered[simd]);
        e.Release(17);
        Render(e, position, 3000, 1024, rendered[simd]);
    }
    SseAvailable = saved;
    ASSERT_EQ(rendered[0].size(), rendered[1].size());
    EXPECT_EQ(0, std::memcmp(rendered[0].data(), rendered[1].data(), rendered[0].size() * sizeof(float)));
    EXPECT_EQ(0, std::memcmp(last[0].state, last[1].state, sizeof last[0].state));

    SignalArea area;
    AhdsrEnvelope e;
    Prepare(e, {100.0f, 0.0f, 0.0f, 1.0f, 10.0f, 0.0f}, 48000.0f, area);
    alignas(16) float out[1028];
    e.value = -3.0f;
    EXPECT_EQ(16, e.RenderValuesSse(out, 16));
    EXPECT_EQ(-3.0f, e.value) << "the value member is the plain path's";
    // A request of fewer than 16 values goes to the plain path alone.
    SseAvailable = true;
    e.ProcessBlock(out, 12);
    SseAvailable = saved;
    EXPECT_EQ(out[11], e.value) << "twelve values, all plain";
    EXPECT_EQ(0, e.RenderValuesSse(out + 1, 16)) << "unaligned";
    EXPECT_EQ(0, e.RenderValuesSse(out, 7)) << "too short";
    // A stage that ends inside the request: groups stop before its last value.
    int32_t done = 0;
    while (done < 4800 - 1100)
        done += e.RenderValuesSse(out, 1024);
    uint32_t q = e.step[0];
    uint32_t start = e.phase;
    int32_t expected = int32_t(std::min<int64_t>(256, (0x7fffffffLL - start) / (4LL * q))) * 4;
    EXPECT_EQ(expected, e.RenderValuesSse(out, 1024));
    EXPECT_LT(expected, 1024);
    EXPECT_EQ(AhdsrEnvelope::StageAttack, e.segment);
}

TEST(AhdsrEnvelope, PhaseStateAndExport)
{
    SignalArea area;
    AhdsrEnvelope e;
    Prepare(e, {10.0f, 10.0f, 10.0f, 0.5f, 10.0f, 0.3f}, 48000.0f, area);
    std::vector<float> out;
    int64_t position = 0;
    Render(e, position, 700, 64, out);
    ModulatorPhase phase;
    e.GetPhase(phase);
    EXPECT_EQ(AhdsrEnvelope::StageHold, phase.word);
    EXPECT_NEAR(double(700 - 481) / 480.0, phase.phase, 0.01);
    AhdsrEnvelope other;
    Prepare(other, {10.0f, 10.0f, 10.0f, 0.5f, 10.0f, 0.3f}, 48000.0f, area);
    other.CopyRunningState(e);
    EXPECT_EQ(e.phase, other.phase);
    EXPECT_EQ(e.segment, other.segment);
    // Half way through the decay.
    phase = {0.5, AhdsrEnvelope::StageDecay};
    other.SetPhase(phase);
    EXPECT_EQ(0x40000000u, other.phase);
    EXPECT_NEAR(1.075 * std::pow(0.075 / 1.075, 0.5), other.state[AhdsrEnvelope::StageDecay], 1e-3);
    EnvelopeStateRecord record;
    e.ExportState(record, 4);
    EXPECT_TRUE(record.ahdsr[4].valid);
    EXPECT_EQ(0.5f, record.ahdsr[4].sustain);
    EXPECT_FALSE(record.ahdsr[3].valid);
    e.ExportState(record, 16);
    EXPECT_EQ(1.0f, e.GetCurrentValue());
}

// Times from records can be negative, NaN or huge: each still gives a stage
// clock, never an undefined conversion.
TEST(AhdsrEnvelope, OddTimesGiveOneSampleOrLongestStages)
{
    AhdsrEnvelope e;
    e.SetSampleRate(48000.0f);
    e.SetAttackCurve(0.0f);
    for (float ms : {-5.0f, std::nanf(""), 0.0f, 0.001f}) {
        e.SetAttackTime(ms);
        EXPECT_EQ(0x80000000u, e.templateStep[0]) << ms;
        EXPECT_TRUE(std::isfinite(e.factor[0]));
    }
    e.SetDecayTime(1e30f);
    EXPECT_EQ(1u, e.templateStep[2]);
    e.SetAttackCurve(std::nanf(""));
    EXPECT_TRUE(std::isfinite(e.factor[0]));
    e.SetAttackCurve(40.0f);
    EXPECT_GT(e.attackRatio, 0.0);
}

struct DbdSettings {
    float decay1, breakLevel, decay2;
};

std::vector<double> DbdModel(const DbdSettings& s, float rate)
{
    std::vector<double> out;
    double breakValue = double(3.0f * s.breakLevel);
    auto stage = [&](float ms, double from, double to) {
        float t = ms * 0.001f * rate;
        uint32_t whole = t >= 1.0f ? uint32_t(t) : 0u;
        uint32_t increment = t <= 1.0f ? 0x80000000u : uint32_t(Two31 / double(t));
        double slope = (to - from) / double(whole == 0 ? 1 : whole);
        int64_t length = int64_t(std::ceil(Two31 / increment));
        for (int64_t n = 0; n < length; ++n)
            out.push_back(from + double(n) * slope);
    };
    stage(s.decay1, 1.0, breakValue);
    stage(s.decay2, breakValue, 0.0);
    return out;
}

TEST(DbdEnvelope, StraightLinesThroughTheBreakAtEveryRateAndBlock)
{
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        for (int32_t block : {1, 64, 1024}) {
            for (DbdSettings s : {DbdSettings{10.0f, 0.2f, 15.0f}, DbdSettings{3.3f, 0.5f, 0.0f},
                                  DbdSettings{0.0f, -0.2f, 7.0f}}) {
                SCOPED_TRACE(testing::Message() << rate << " Hz, blocks of " << block << ", " << s.decay1);
                SignalArea area;
                DbdEnvelope e;
                e.SetSignalBuffers(area.data.get());
                e.slotIndex = 0;
                e.SetSampleRate(rate);
                e.SetBreakLevel(s.breakLevel);
                e.SetFirstDecayTime(s.decay1);
                e.SetSecondDecayTime(s.decay2);
                e.StartVoice();
                std::vector<double> model = DbdModel(s, rate);
                std::vector<float> out;
                int64_t position = 0;
                Render(e, position, int64_t(model.size()) / 2, block, out);
                e.Release(1);
                Render(e, position, int64_t(model.size()) + 20 - position, block, out);
                ExpectModel(model, out);
                for (size_t i = model.size(); i < out.size(); ++i)
                    EXPECT_EQ(0.0f, out[i]);
                EXPECT_TRUE(e.IsFinished());
            }
        }
    }
}

TEST(DbdEnvelope, LongDecaysStopAtTheBreakAndAtZero)
{
    struct Case {
        float rate;
        DbdSettings settings;
    };
    // Decays of more than 46341 samples, whose stage clocks run hundreds of
    // samples beyond their slopes' lengths.
    for (const Case c : {Case{48000.0f, {25000.0f, 0.2f, 25000.0f}}, Case{96000.0f, {10000.0f, 0.5f, 20000.0f}},
                         Case{44100.0f, {3000.0f, 0.0f, 1500.0f}}, Case{48000.0f, {2000.0f, 0.4f, 5000.0f}}}) {
        const DbdSettings& s = c.settings;
        DbdEnvelope e;
        e.SetSampleRate(c.rate);
        e.SetBreakLevel(s.breakLevel);
        e.SetFirstDecayTime(s.decay1);
        e.SetSecondDecayTime(s.decay2);
        e.StartVoice();
        const double breakValue = double(3.0f * s.breakLevel);
        std::vector<float> out(1024);
        while (!e.IsFinished()) {
            const int32_t stage = e.segment;
            e.ProcessBlock(out.data(), 1);
            const double v = double(out[0]);
            const double low = stage == 0 ? std::min(1.0, breakValue) : std::min(breakValue, 0.0);
            const double high = stage == 0 ? std::max(1.0, breakValue) : std::max(breakValue, 0.0);
            ASSERT_GE(v, low - 1e-7) << c.rate << " " << s.decay1 << " stage " << stage;
            ASSERT_LE(v, high + 1e-7) << c.rate << " " << s.decay1 << " stage " << stage;
        }
        e.ProcessBlock(out.data(), 1024);
        for (float v : out)
            ASSERT_EQ(0.0f, v);
    }
}

TEST(DbdEnvelope, BreakAtAFifthFallsToThreeFifthsThenToZero)
{
    DbdEnvelope e;
    e.SetSampleRate(1000.0f);
    e.SetBreakLevel(0.2f);
    e.SetFirstDecayTime(3.0f);
    e.SetSecondDecayTime(3.0f);
    e.StartVoice();
    float out[10];
    out[0] = -1.0f;
    e.ProcessBlock(out, 0);
    e.ProcessBlock(out, -4);
    EXPECT_EQ(-1.0f, out[0]);
    EXPECT_EQ(0u, e.phase);
    e.ProcessBlock(out, 10);
    EXPECT_EQ(715827882u, e.step[0]);
    EXPECT_FLOAT_EQ(1.0f, out[0]);
    EXPECT_NEAR(0.6f, out[3], 1e-6) << "four values, the last the break";
    EXPECT_NEAR(0.6f, out[4], 1e-6);
    EXPECT_NEAR(0.0f, out[7], 1e-6);
    EXPECT_EQ(0.0f, out[8]);
    EXPECT_EQ(0.0f, e.GetCurrentValue());
    ModulatorPhase phase{0.5, DbdEnvelope::StageSecondDecay};
    e.SetPhase(phase);
    EXPECT_NEAR(0.6 - 0.5 * 3.0 * 0.2, e.level[1], 1e-5);
    EnvelopeStateRecord record;
    e.ExportState(record, 2);
    EXPECT_FLOAT_EQ(0.6f, record.dbd[2].breakValue);
}

} // namespace
