// The time-based effects together: block splits, long silent tails.
#include "dsp/src/SimdFlag.h"
#include "tests/effects/ModuleRig.h"
#include "tests/effects/TimeEffects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

namespace {

// The same seed gives the same noise, so separate runs of an effect can be compared sample by
// sample.
Signal TimeEffectNoise(int32_t channels, int32_t frames, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> full(-1.0f, 1.0f);
    Signal s = MakeSignal(channels, frames);
    for (auto& c : s)
        for (float& v : c)
            v = full(random);
    return s;
}

// Runs the whole input through a new module and returns the output. The block lengths are used in
// turn and start over when the list ends, and the last block is cut to what is left. The list
// needs at least one length above 0, or the position would never reach the end.
Signal RunTimeEffectSplit(const TimeEffect& kind, int32_t channels, const Signal& in, std::vector<int32_t> blocks)
{
    std::unique_ptr<DspModule> m = kind.make();
    ModuleRig rig(channels);
    rig.SetUp(*m, EffectClassId(kind.effect), 48000.0f);
    // After SetUp, because the lively delays are worked out from the sample rate that SetUp gives
    // the module.
    SetLively(*m);
    Signal out = MakeSignal(channels, int32_t(in[0].size()));
    int32_t at = 0;
    for (size_t k = 0; at < int32_t(in[0].size()); ++k) {
        const int32_t n = std::min(blocks[k % blocks.size()], int32_t(in[0].size()) - at);
        // Renewed before each block, so that the module counts as having input for the whole run.
        m->SetKeepActive(true);
        rig.Run(*m, in, out, at, n);
        at += n;
    }
    return out;
}

TEST(TimeEffects, AnyBlockSplitGivesTheOneBlockOutput)
{
    std::mt19937 random(11);
    std::vector<int32_t> split;
    // Lengths from 1 to 1024, the latter being the block size of the undivided run.
    for (int32_t k = 0; k < 40; ++k)
        split.push_back(1 + int32_t(random() % 1024));
    // Fixed awkward lengths come first: a single frame, one either side of 32, and an empty block,
    // which must leave the state as it was. After 1 and 31 frames the position is 32; the 33 then
    // move it to 65, off any multiple of 4.
    split.insert(split.begin(), {1, 31, 33, 0, 64});
    for (const TimeEffect& kind : TimeEffects())
        for (int32_t channels : {1, 2, 3}) {
            const Signal in = TimeEffectNoise(channels, 9000, 5);
            const Signal whole = RunTimeEffectSplit(kind, channels, in, {1024});
            const Signal parts = RunTimeEffectSplit(kind, channels, in, split);
            for (int32_t c = 0; c < channels; ++c)
                for (size_t i = 0; i < whole[0].size(); ++i)
                    ASSERT_EQ(whole[size_t(c)][i], parts[size_t(c)][i]) << kind.effect << " " << c << " " << i;
        }
}

// The constant is the smallest normal float. Zero is excluded because it is what a state should
// decay to; values between the two can make arithmetic much slower on many processors.
bool SubnormalState(float v) { return v != 0.0f && std::fabs(v) < 1.17549435e-38f; }

// Every float of the module's running state and rings.
std::vector<float> StateOf(const DspModule& m)
{
    std::vector<float> s;
    auto add = [&](const DelayLine& line) {
        // A line without memory has nothing to read and is left out.
        if (line.memory.IsAllocated()) {
            const auto* f = static_cast<const float*>(line.memory.GetData());
            // The size is in bytes, so a quarter of it is the number of floats.
            s.insert(s.end(), f, f + line.memory.GetSize() / 4);
        }
    };
    if (auto* d = dynamic_cast<const DelayDsp*>(&m)) {
        add(d->line);
        s.insert(s.end(), std::begin(d->dampingState), std::end(d->dampingState));
    }
    if (auto* r = dynamic_cast<const ReverbDsp*>(&m)) {
        for (const DelayLine& l : r->allpassLine)
            add(l);
        for (const DelayLine& l : r->combLine)
            add(l);
        add(r->preDelayLine);
        for (const auto& c : r->combState)
            s.insert(s.end(), std::begin(c), std::end(c));
    }
    if (auto* md = dynamic_cast<const ModulatedDelayDsp*>(&m))
        add(md->line);
    if (auto* c = dynamic_cast<const ChorusDsp*>(&m))
        s.insert(s.end(), std::begin(c->smoothing), std::end(c->smoothing));
    if (auto* p = dynamic_cast<const PhaserDsp*>(&m))
        for (int32_t ch = 0; ch < DspModule::MaxChannels; ++ch) {
            s.insert(s.end(), std::begin(p->stageIn[ch]), std::end(p->stageIn[ch]));
            s.insert(s.end(), std::begin(p->stageOut[ch]), std::end(p->stageOut[ch]));
        }
    return s;
}

TEST(TimeEffects, SixtySecondsOfSilenceLeaveNoSubnormalStateAndEndTheTail)
{
    for (const TimeEffect& kind : TimeEffects()) {
        std::unique_ptr<DspModule> m = kind.make();
        ModuleRig rig(2);
        rig.SetUp(*m, EffectClassId(kind.effect), 44100.0f);
        SetLively(*m);
        const Signal noise = TimeEffectNoise(2, 1024, 3);
        Signal out = MakeSignal(2, 1024);
        // 44 blocks of 1024 frames are 45056 samples, about one second of noise to fill rings and
        // filters before the silence.
        for (int32_t k = 0; k < 44; ++k) {
            m->SetKeepActive(true);
            rig.Run(*m, noise, out, 0, 1024);
        }
        const Signal silence = MakeSignal(2, 1024);
        // 2583 blocks, a little under the full 60 seconds because the division drops the
        // remainder.
        for (int32_t k = 0; k < 60 * 44100 / 1024; ++k) {
            m->SetKeepActive(false);
            rig.Run(*m, silence, out, 0, 1024);
            for (const auto& c : out)
                for (float v : c)
                    ASSERT_TRUE(std::isfinite(v)) << kind.effect;
        }
        // Read after the silence, when feedback has had time to shrink what it carries. A state
        // that fades without being cut to zero would be caught here.
        for (float v : StateOf(*m))
            ASSERT_FALSE(SubnormalState(v)) << kind.effect << " " << v;
        EXPECT_FALSE(m->IsActive()) << kind.effect;
    }
}

// The engine clears every effect's state when it suspends, so that no tail
// of before sounds after it resumes: nothing the effect heard before the
// clear may come out after it, and it has nothing left to ring out.
TEST(TimeEffects, AStateClearLeavesNothingToHear)
{
    for (const TimeEffect& kind : TimeEffects())
        for (int32_t channels : {1, 2}) {
            std::unique_ptr<DspModule> m = kind.make();
            ModuleRig rig(channels);
            rig.SetUp(*m, EffectClassId(kind.effect), 44100.0f);
            SetLively(*m);
            const Signal noise = TimeEffectNoise(channels, 1024, 13);
            Signal out = MakeSignal(channels, 1024);
            for (int32_t k = 0; k < 20; ++k) {
                m->SetKeepActive(true);
                rig.Run(*m, noise, out, 0, 1024);
            }
            m->ClearState();
            // Keep-active goes off after the clear, so that IsActive answers only for what the
            // state still holds.
            m->SetKeepActive(false);
            EXPECT_FALSE(m->IsActive()) << kind.effect << " " << channels;
            // Longer than the longest delay the lively settings use.
            const Signal silence = MakeSignal(channels, 1024);
            for (int32_t k = 0; k < 16; ++k) {
                rig.Run(*m, silence, out, 0, 1024);
                for (const auto& c : out)
                    for (float v : c)
                        ASSERT_LT(std::fabs(v), 1e-20f) << kind.effect << " " << channels << " block " << k;
            }
        }
}

// What keeps an effect sounding: a ring sample above 2^-16 (the delay, the
// chorus and the flanger), a block's running sum above 13/65536 (the reverb),
// a stage value above 2^-16 (the phaser); a value of exactly the threshold
// does not.
TEST(TimeEffects, OnlyAValueAboveTheThresholdKeepsAnEffectSounding)
{
    for (const TimeEffect& kind : TimeEffects()) {
        const float threshold = kind.effect == EffectReverb ? 13.0f / 65536.0f : 0x1p-16f;
        // The second value is the very next float above the threshold, so the pair tells "above"
        // from "at or above" with nothing in between.
        for (float v : {threshold, std::nextafter(threshold, 1.0f)}) {
            SCOPED_TRACE(std::to_string(kind.effect) + (v > threshold ? " above" : " at"));
            std::unique_ptr<DspModule> m = kind.make();
            ModuleRig rig(1);
            rig.SetUp(*m, EffectClassId(kind.effect), 44100.0f);
            ASSERT_FALSE(m->IsActive());
            // One sample of v reaches the watched place within the block.
            Signal in = MakeSignal(1, 8);
            in[0][0] = v;
            int32_t frames = 8;
            if (auto* d = dynamic_cast<DelayDsp*>(m.get())) {
                // The sample is written 5 places ahead of the reading point and so is read again
                // at frame 5 of the 8. Feedback and damping of 1 keep it from being scaled down on
                // the way.
                d->line.writePosition = (d->line.readPosition + 5) & (DelayDsp::RingLength - 1);
                d->feedback = 1.0f;
                d->dampingCoefficient = 1.0f;
            }
            if (auto* r = dynamic_cast<ReverbDsp*>(m.get())) {
                // The running sum of one sample: a comb ring value at the
                // ring position, nothing else.
                r->combLine[0].channel[0][r->ringPosition] = v;
                in[0][0] = 0.0f;
                frames = 1;
            }
            if (auto* p = dynamic_cast<PhaserDsp*>(m.get())) {
                // The last stage's output is set directly and no block runs, since processing
                // would change it before IsActive could look at it.
                p->stageOut[0][PhaserDsp::Stages - 1] = v;
                frames = 0;
            }
            Signal out = MakeSignal(1, 8);
            if (frames > 0)
                rig.Run(*m, in, out, 0, frames);
            // Holds for both values of each effect: exactly the threshold is inactive, the next
            // float above it is active.
            EXPECT_EQ(v > threshold, m->IsActive());
        }
    }
}

// The ring length of an effect with a ring, else 0.
int32_t RingOf(const DspModule& m)
{
    // The phaser has no ring and falls through to 0, which makes the test below skip it.
    if (dynamic_cast<const DelayDsp*>(&m) != nullptr)
        return DelayDsp::RingLength;
    if (dynamic_cast<const ReverbDsp*>(&m) != nullptr)
        return ReverbDsp::RingLength;
    if (dynamic_cast<const ModulatedDelayDsp*>(&m) != nullptr)
        return ModulatedDelayDsp::RingLength;
    return 0;
}

// Kept active once, a ring effect that hears nothing counts for exactly one
// more turn of its ring.
TEST(TimeEffects, KeepingActiveArmsOneWholeTurnOfTheRing)
{
    for (const TimeEffect& kind : TimeEffects()) {
        std::unique_ptr<DspModule> m = kind.make();
        const int32_t ring = RingOf(*m);
        if (ring == 0)
            continue;
        ModuleRig rig(2);
        rig.SetUp(*m, EffectClassId(kind.effect), 44100.0f);
        const Signal silence = MakeSignal(2, 1024);
        Signal out = MakeSignal(2, 1024);
        // Somewhere other than the ring's start.
        rig.Run(*m, silence, out, 0, 777);
        // Called once and not renewed, so the frames that follow use up the count.
        m->SetKeepActive(true);
        // One frame short of a full turn, at which point the effect must still be active; the
        // single frame after the loop ends it.
        int32_t left = ring - 1;
        while (left > 0) {
            const int32_t n = std::min(left, 1024);
            rig.Run(*m, silence, out, 0, n);
            left -= n;
        }
        EXPECT_TRUE(m->IsActive()) << kind.effect;
        rig.Run(*m, silence, out, 0, 1);
        EXPECT_FALSE(m->IsActive()) << kind.effect;
    }
}

// A new sample rate starts an effect afresh: nothing of before is heard or
// counted, and its LFOs start again at phase 0 at the speed they had.
TEST(TimeEffects, ASampleRateChangeStartsAfresh)
{
    for (const TimeEffect& kind : TimeEffects()) {
        std::unique_ptr<DspModule> m = kind.make();
        ModuleRig rig(2);
        rig.SetUp(*m, EffectClassId(kind.effect), 44100.0f);
        SetLively(*m);
        const Signal noise = TimeEffectNoise(2, 1024, 17);
        Signal out = MakeSignal(2, 1024);
        for (int32_t k = 0; k < 10; ++k) {
            m->SetKeepActive(true);
            rig.Run(*m, noise, out, 0, 1024);
        }
        // These point into the module itself, so they show the same LFOs after the rate change, as
        // long as the module lives.
        std::vector<SineLfo*> lfos;
        if (auto* md = dynamic_cast<ModulatedDelayDsp*>(m.get()))
            for (SineLfo& l : md->lfo)
                lfos.push_back(&l);
        if (auto* p = dynamic_cast<PhaserDsp*>(m.get()))
            for (SineLfo& l : p->lfo)
                lfos.push_back(&l);
        std::vector<float> rotations;
        // Kept from before the change, because the rotation per step must come through exactly as
        // it was.
        for (const SineLfo* l : lfos)
            rotations.push_back(l->rotation);
        // Dropped first, so that an effect still active afterwards could only be holding on to old
        // state.
        m->SetKeepActive(false);
        m->SetSampleRate(48000.0f);
        EXPECT_FALSE(m->IsActive()) << kind.effect;
        for (size_t k = 0; k < lfos.size(); ++k) {
            // Sine 0 and cosine 1 are phase 0. SetLively gave some LFOs other starting phases and
            // the noise blocks moved them on, so an LFO that was left alone would not pass.
            EXPECT_EQ(0.0f, lfos[k]->sine) << kind.effect << " lfo " << k;
            EXPECT_EQ(1.0f, lfos[k]->cosine) << kind.effect << " lfo " << k;
            EXPECT_EQ(0.0f, lfos[k]->output) << kind.effect << " lfo " << k;
            EXPECT_EQ(rotations[k], lfos[k]->rotation) << kind.effect << " lfo " << k;
        }
        const Signal silence = MakeSignal(2, 1024);
        for (int32_t k = 0; k < 4; ++k) {
            rig.Run(*m, silence, out, 0, 1024);
            for (const auto& c : out)
                for (float v : c)
                    ASSERT_LT(std::fabs(v), 1e-20f) << kind.effect << " block " << k;
        }
    }
}

// Every line of the module.
std::vector<DelayLine*> LinesOf(DspModule& m)
{
    // The order matters to the test below, which takes the last entry: for the reverb that is the
    // pre-delay line, after the allpass and comb lines. The phaser yields an empty list.
    std::vector<DelayLine*> lines;
    if (auto* d = dynamic_cast<DelayDsp*>(&m))
        lines.push_back(&d->line);
    if (auto* md = dynamic_cast<ModulatedDelayDsp*>(&m))
        lines.push_back(&md->line);
    if (auto* r = dynamic_cast<ReverbDsp*>(&m)) {
        for (DelayLine& l : r->allpassLine)
            lines.push_back(&l);
        for (DelayLine& l : r->combLine)
            lines.push_back(&l);
        lines.push_back(&r->preDelayLine);
    }
    return lines;
}

TEST(TimeEffects, WithoutRingMemoryTheWetPathIsSilentAndInactive)
{
    for (const TimeEffect& kind : TimeEffects()) {
        std::unique_ptr<DspModule> m = kind.make();
        std::vector<DelayLine*> lines = LinesOf(*m);
        if (lines.empty())
            continue;
        // One line short is enough: the reverb's last, or the only one.
        lines.back()->memoryless = true;
        ModuleRig rig(2);
        rig.SetUp(*m, EffectClassId(kind.effect), 44100.0f);
        SetLively(*m);
        EXPECT_FALSE(lines.back()->HasRing());
        const Signal noise = TimeEffectNoise(2, 1024, 9);
        Signal out = MakeSignal(2, 1024);
        for (int32_t k = 0; k < 4; ++k) {
            // Even when told to stay active before each block, the effect must report inactive
            // after it, since without its ring it has no tail to play.
            m->SetKeepActive(true);
            rig.Run(*m, noise, out, 0, 1024);
            for (const auto& c : out)
                for (float v : c)
                    ASSERT_EQ(0.0f, v) << kind.effect;
            EXPECT_FALSE(m->IsActive()) << kind.effect;
        }
    }
}

TEST(TimeEffects, VectorFormsEqualThePlainForms)
{
    // The flag is global and other tests in the same program read it, so its value is put back at
    // the end.
    const bool saved = SseAvailable;
    for (const TimeEffect& kind : TimeEffects())
        for (int32_t channels : {1, 2, 3, 4}) {
            const Signal in = TimeEffectNoise(channels, 10000, 21);
            Signal out[2];
            for (int32_t sse = 0; sse < 2; ++sse) {
                // Set before the module is created, so that its set-up and its processing both see
                // the same choice.
                SseAvailable = sse != 0;
                // 333 is 83 · 4 + 1, so blocks of that length leave a frame over after groups of
                // four.
                out[sse] = RunTimeEffectSplit(kind, channels, in, {1024, 333});
            }
            // Compares all channels for exact equality. EXPECT lets the test go on after a
            // mismatch, so the flag is still restored; ASSERT would return before that.
            EXPECT_EQ(out[0], out[1]) << kind.effect << " " << channels;
        }
    SseAvailable = saved;
}

}
