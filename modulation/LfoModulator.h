#pragma once
// The base of the six LFO waveforms (sine, rectangle, triangle, sawtooth,
// random, multi): the fade-in ("delay" in the patch, "Fade in" in the
// editor), the frequency with its rate law, the pulse width and the output
// smoothing.
//
// The fade-in: fadeLevel rises from 0.3 by fadeFactor[0] per sample while
// fadeCounter, a 31-bit fixed-point progress, stays non-negative, then holds
// at exactly 1.3 (fadeFactor[1] = 1, fadeStep[1] = 0); the output is scaled
// by fadeLevel − 0.3, so the gain rises from 0 to 1 along an exponential
// curve over the fade time and stays at 1. Only StartVoice starts it again.
//
// The rate law: the normalised speed x (the rate parameter plus the speed
// modulation, held to 0..1) runs at f = 0.125·E(10.695·x − 2.74) Hz, E the
// exponential series to the eighth power, recomputed on the 32-sample grid
// while a speed signal is attached and in the first block after new
// settings.

#include "modulation/Modulator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

class LfoModulator : public Modulator {
public:
    // 0.3·R, R = 1.3 × 3.3333333 in single precision: where the fade ends.
    static constexpr float FadeRange = 1.3f * 3.3333333f;
    // The level the fade ends and holds at: a gain of exactly 1.
    static constexpr double FadeEndLevel = 1.3;

    LfoModulator()
    {
        smoothing = 0.05f;
        signalKind = SignalLfo;
        hasSpeed = true;
        mayRunFree = true;
        classWord = 2;
    }

    // Restart level 1.0, control counter 0, then a fresh fade-in.
    void StartVoice() override;
    float GetCurrentValue() const override { return 1.0f; }
    // Each waveform stays within −1 … 1, and the fade only scales it down.
    double SignalCeiling() const override { return 1.0; }
    float GetFrequencyValue() const override { return frequency; }
    void SetSmoothing(float coefficient) override
    {
        Settle();
        smoothing = coefficient;
    }

    // The fade time in milliseconds; a fade shorter than one sample is over
    // after the first.
    void SetFadeIn(float milliseconds);
    // The waveforms with a pulse width (0..1) override it.
    virtual void SetPulseWidth(float) {}

    // Carries out the advance still waiting (below): every reader and every
    // writer of the running state or of what the steps depend on calls it
    // first.
    void Settle()
    {
        if (pending_.used > 0)
            SettleRuns();
    }

    // In double precision: a fade of 5 s at 48 kHz multiplies 240000 times,
    // which in single precision would end 1 % off the curve.
    double fadeLevel = 0.3;
    // [0] while the fade runs, [1] once it is over.
    double fadeFactor[2] = {1.0, 1.0};
    int32_t fadeCounter = 0;
    int32_t fadeStep[2] = {0, 0};
    // The frequency the oscillator runs at, in hertz (after the waveform
    // quantised it).
    float frequency = 0.0f;

    // An advance without the signal waits as the lengths of its blocks, in
    // order, until the state is next read or changed: the LFO of a vibrato
    // whose wheel stays at rest is mostly never read before its voice ends,
    // which is mostly seconds after its start. The waveforms that wait
    // carry a long wait out by moving their counter on at once and running
    // only its last stretch (LfoWaveform::SettleWait), so a read costs about
    // as much however long the LFO waited. At most FrameLimit frames (about
    // 1.5 s at 44.1 kHz) or Runs distinct runs wait before they are carried
    // out; that bounds the exact replay of the whole wait, which a read
    // falls back to where the last stretch does not decide the state.
    struct PendingAdvance {
        static constexpr int32_t Runs = 8;
        static constexpr int32_t FrameLimit = 64 * BlockFrames;
        // times blocks of count frames each. Blocks of whole groups of four
        // run on as one block: nothing in their steps marks where one ended.
        struct Run {
            int32_t count;
            int32_t times;
        };
        Run runs[Runs];
        int32_t used = 0;
        int32_t frames = 0;
    };

protected:
    LfoModulator(const LfoModulator&) = default;

    bool Waiting() const { return pending_.used > 0; }
    // The frames waiting since the last waiting block that ended in single
    // steps (blocks of whole groups of four run on as one), FrameLimit when
    // none did.
    int32_t FramesSinceSingleSteps() const
    {
        const PendingAdvance& p = pending_;
        if (p.used == 0)
            return PendingAdvance::FrameLimit;
        const PendingAdvance::Run& last = p.runs[p.used - 1];
        if (last.count % 4 != 0)
            return 0;
        return p.used == 1 ? PendingAdvance::FrameLimit : last.count;
    }
    // For the readers that are const: the waiting advance is part of the
    // state they read, not a change to it.
    void Settled() const { const_cast<LfoModulator&>(*this).Settle(); }
    // Keeps an advance of n frames waiting, in the steps of one block,
    // whose settings stay as they are until the next Settle.
    void DeferAdvance(int32_t n);
    // One block's advance of count frames with the settings in force.
    virtual void AdvanceBlock(int32_t) {}
    // Carries out the waiting advance: by default block by block.
    virtual void SettleWait(const PendingAdvance& wait) { ReplayWait(wait); }
    // The waiting advance block by block, as it would have run at once.
    void ReplayWait(const PendingAdvance& wait);

    // One fade step: the gain for this sample.
    float FadeStep()
    {
        const int32_t i = fadeCounter < 0 ? 1 : 0;
        fadeLevel *= fadeFactor[i];
        // The counter wraps as a 32-bit unsigned sum: its sign bit is the end
        // of the fade.
        fadeCounter = int32_t(uint32_t(fadeCounter) + uint32_t(fadeStep[i]));
        // The product of the factors lands near the end, not on it: the end
        // is set, so the held gain is 1 as it is once the fade loop is left.
        if (fadeCounter < 0)
            fadeLevel = FadeEndLevel;
        return float(fadeLevel - 0.3);
    }
    // Of the next count fade steps, how many only multiply the level by
    // fadeFactor[0], the counter staying short of the sign bit; the counter
    // is moved over them at once and the caller multiplies the level, in
    // order. 0 where the next step ends the fade, is over or is not one of
    // the steps SetFadeIn makes: FadeStep takes it.
    int32_t TakeFadeRun(int32_t count);
    // The fade is over for good: each step sets the end level, gain 1.
    bool FadeHeld() const { return fadeCounter < 0 && fadeStep[1] == 0; }
    static constexpr float HeldFadeGain = float(FadeEndLevel - 0.3);
    void CopyFade(const LfoModulator& other)
    {
        other.Settled();
        fadeLevel = other.fadeLevel;
        fadeCounter = other.fadeCounter;
    }

private:
    void SettleRuns();

    PendingAdvance pending_;
};

// The output smoothing y ← y + (x − y)·α, four samples at a time: with
// β = 1 − α, y_j = β^j·y + α·u_j and u_j = β·u_(j−1) + x_j (u_0 = 0), so
// the values of a group depend on the group before only through β^j·y, and
// the chain from group to group is one multiply and one add.
template <typename T>
struct SmoothingLanes {
    explicit SmoothingLanes(T alpha) : alpha(alpha)
    {
        const T beta = T(1) - alpha;
        betas[0] = beta;
        for (int32_t j = 1; j < 4; ++j)
            betas[j] = betas[j - 1] * beta;
    }
    // Smooths the four raw values x into out, y running on.
    void Run(T& y, const T (&x)[4], float* out) const
    {
        T u = x[0];
        T lanes[4];
        lanes[0] = betas[0] * y + alpha * u;
        for (int32_t j = 1; j < 4; ++j) {
            u = betas[0] * u + x[j];
            lanes[j] = betas[j] * y + alpha * u;
        }
        for (int32_t j = 0; j < 4; ++j)
            out[j] = float(lanes[j]);
        y = lanes[3];
    }
    // The smoothed value after the four raw values x, as Run leaves it.
    T Last(T y, const T (&x)[4]) const
    {
        T u = x[0];
        for (int32_t j = 1; j < 4; ++j)
            u = betas[0] * u + x[j];
        return betas[3] * y + alpha * u;
    }

    T alpha;
    // β, β², β³, β⁴.
    T betas[4];
};

// The block loop every waveform shares: the rate law on the control grid,
// the fade-in and the waveform's smoothed steps. Leaf supplies float Raw()
// (one oscillator step, unsmoothed; RawFour for four at once where that is
// quicker) and its smoothed output y, SetFrequency, TakesShape and Waits
// (whether an advance without its signal may wait, see MayWait); a
// waveform with a pulse width hides RecomputeShape (shape value); one that
// steps its oscillator four samples at a time hides RunUnfaded.
template <typename Leaf>
class LfoWaveform : public ModuleClass<Leaf, LfoModulator> {
public:
    void ProcessBlock(float* out, int32_t n) override
    {
        this->Settle();
        Leaf& leaf = static_cast<Leaf&>(*this);
        this->ForEachRateChunk(
            n, Leaf::TakesShape,
            [&](float speed, float shape) {
                leaf.Leaf::SetFrequency(this->RateLawHertz(speed));
                leaf.RecomputeShape(shape);
            },
            [&](int32_t at, int32_t count) {
                float* o = out + at;
                if (this->fadeCounter < 0)
                    leaf.RunUnfaded(o, count);
                else
                    RunFaded(o, count);
            });
    }

    // Where the waveform steps by Raw and no step leaves −1 … 1, so that a
    // smoothing within 0 … 1 keeps the signal finite: the same steps and
    // the same smoothing, the outputs left out.
    bool AdvanceWithoutSignal(int32_t n) override
    {
        Leaf& leaf = static_cast<Leaf&>(*this);
        if constexpr (requires { leaf.Raw(); }) {
            if (!(leaf.SignalCeiling() <= 1.0 && this->smoothing >= 0.0f && this->smoothing <= 1.0f &&
                  std::isfinite(leaf.y)))
                return false;
            // With no signal driving the rate and no new settings, once the
            // fade is over, the block is one stretch of steps on settings
            // that stand until the next Settle.
            if (MayWait(n)) {
                this->DeferAdvance(n);
                return true;
            }
            this->Settle();
            this->ForEachRateChunk(
                n, Leaf::TakesShape,
                [&](float speed, float shape) {
                    leaf.Leaf::SetFrequency(this->RateLawHertz(speed));
                    leaf.RecomputeShape(shape);
                },
                [&](int32_t, int32_t count) { LfoWaveform::AdvanceBlock(count); });
            return true;
        }
        return false;
    }

    // A waveform whose phase is its counter's alone moves the counter on.
    void AdvanceBy(int32_t samples) override
    {
        Leaf& leaf = static_cast<Leaf&>(*this);
        if constexpr (requires { leaf.counter.Advance(samples); }) {
            this->Settle();
            leaf.counter.Advance(samples);
        }
    }

    void RecomputeShape(float) {}

    // One step, smoothed.
    float Next() { return Next(static_cast<Leaf&>(*this).y, this->smoothing); }

    // count smoothed steps, each scaled by its fade step.
    void RunFaded(float* out, int32_t count) { FadedSteps<true>(out, count); }

    // count smoothed steps once the fade is over: whole groups of four
    // through the smoothing lanes, the rest one by one (the smoothed value
    // in a local, as in RunFaded).
    void RunUnfaded(float* out, int32_t count)
    {
        UnfadedSteps(
            count,
            [&](const SmoothingLanes<float>& lanes, float& y, const float (&x)[4], int32_t i) {
                lanes.Run(y, x, out + i);
            },
            [&](float y, int32_t i) { out[i] = y; });
    }

protected:
    LfoWaveform() = default;
    LfoWaveform(const LfoWaveform&) = default;

    // The smoothing lanes contract the distance between two smoothed values
    // by (1 − α)⁴ a group, so the steps of the last WaitWindow / α frames
    // mostly decide the smoothed value whatever it was before them (see
    // SettleWait): from 0.5 Hz up they did within 19 / α frames in half of
    // the cases, 25 / α in 99 % and 60 / α in all, of some thousands of
    // rates and phases. Below the least smoothing and the least frequency
    // the raw values move too little for that: the stretch grows long and
    // the bounds now and then never meet, so those LFOs advance at once.
    static constexpr double WaitWindow = 24.0;
    static constexpr float LeastWaitingSmoothing = 0.015f;
    static constexpr float LeastWaitingHertz = 0.5f;
    // The smoothed value of a waveform that waits stays within ±YBound.
    static constexpr float YBound = 2.0f;

    // Only a waveform whose state is its counter and its smoothed value and
    // whose raw value moves every step (Leaf::Waits) leaves its advance
    // waiting, once its fade is over (so the fade stands still), with no
    // signal on its rate and no new settings due, its smoothing within
    // LeastWaitingSmoothing … 1, at LeastWaitingHertz or faster, and its
    // smoothed value and every group of four steps within ±YBound. The
    // settings cannot change while steps wait, every setter settles first;
    // the plain fields are checked every block.
    //
    // A block of n frames that ends in single steps waits only if it ends
    // at least a quarter of the stretch after the last waiting block that
    // did: each single step widens the bounds again (BracketBlock), and the
    // groups after it must close them before the next, or the bounds never
    // meet and every settle replays the whole wait. Such blocks closer
    // together (a host's small odd buffers, a block split at events again
    // and again) advance at once.
    bool MayWait(int32_t n) const
    {
        if constexpr (requires { requires Leaf::Waits; }) {
            const Leaf& leaf = static_cast<const Leaf&>(*this);
            if (this->changed || this->speedSignal != nullptr || this->fadeCounter >= 0)
                return false;
            if (n % 4 != 0 &&
                double(this->FramesSinceSingleSteps() + n) < WaitWindow / 4.0 / double(this->smoothing))
                return false;
            if (this->Waiting())
                return true;
            const float a = this->smoothing;
            if (!(a >= LeastWaitingSmoothing && a <= 1.0f && std::fabs(leaf.y) <= YBound && leaf.counter.span > 0 &&
                  double(leaf.counter.period) * double(LeastWaitingHertz) <= double(this->sampleRate)))
                return false;
            // Each group's last value rises with its start and with each
            // raw value (every coefficient is at least 0, and rounding
            // keeps the order), so the extremes bound every group.
            const SmoothingLanes<float> lanes(a);
            return lanes.Last(YBound, {1.0f, 1.0f, 1.0f, 1.0f}) <= YBound &&
                   lanes.Last(-YBound, {-1.0f, -1.0f, -1.0f, -1.0f}) >= -YBound;
        } else {
            return false;
        }
    }

    // Moves the counter over all but the last stretch of the wait at once
    // and runs that stretch twice, from −YBound and from +YBound: the steps
    // keep the order of two smoothed values (the groups exactly; the single
    // steps at a block's end keep it within an error they are widened by),
    // so the true value stays between the two, and once they meet it is
    // that value, and every step after is the true one. Where they have not
    // met by the end of the wait (a few in a hundred), a stretch four times
    // as long is tried, and a wait not much longer than the stretch is
    // replayed from its start.
    void SettleWait(const LfoModulator::PendingAdvance& wait) override
    {
        if constexpr (requires { requires Leaf::Waits; }) {
            Leaf& leaf = static_cast<Leaf&>(*this);
            const uint32_t start = leaf.counter.position;
            for (double window = WaitWindow / double(this->smoothing); double(wait.frames) > 2.0 * window;
                 window *= 4.0) {
                if (RunLastStretch(wait, int32_t(std::ceil(window))))
                    return;
                leaf.counter.position = start;
            }
            this->ReplayWait(wait);
        }
    }

    // The counter moved over all but the last `window` frames of the wait
    // (or a few more, to a block's start or a group of four within a run
    // of whole groups), that stretch run from both bounds: whether they
    // met, the state then the true one.
    bool RunLastStretch(const LfoModulator::PendingAdvance& wait, int32_t window)
    {
        Leaf& leaf = static_cast<Leaf&>(*this);
        // The run the stretch starts in, and where within it.
        int32_t r = wait.used - 1;
        int32_t need = window;
        int32_t skipped = 0;
        int32_t firstTimes = 0;
        for (;; --r) {
            const LfoModulator::PendingAdvance::Run& run = wait.runs[r];
            if (run.count * run.times >= need) {
                if (run.count % 4 == 0) {
                    skipped = run.count - (need + 3) / 4 * 4;
                } else {
                    firstTimes = (need + run.count - 1) / run.count;
                    skipped = (run.times - firstTimes) * run.count;
                }
                break;
            }
            need -= run.count * run.times;
        }
        int32_t before = skipped;
        for (int32_t k = 0; k < r; ++k)
            before += wait.runs[k].count * wait.runs[k].times;
        leaf.counter.Advance(before);

        Bracket bracket{-YBound, YBound};
        for (int32_t k = r; k < wait.used; ++k) {
            const LfoModulator::PendingAdvance::Run& run = wait.runs[k];
            if (run.count % 4 == 0) {
                BracketBlock(bracket, k == r ? run.count - skipped : run.count);
            } else {
                for (int32_t t = k == r ? firstTimes : run.times; t > 0; --t)
                    BracketBlock(bracket, run.count);
            }
        }
        if (bracket.met)
            leaf.y = bracket.lo;
        return bracket.met;
    }

    void AdvanceBlock(int32_t count) override
    {
        if constexpr (requires { static_cast<Leaf&>(*this).Raw(); }) {
            if (this->fadeCounter < 0)
                AdvanceUnfaded(count);
            else
                AdvanceFaded(count);
        }
    }

    // RunFaded's steps without their outputs.
    void AdvanceFaded(int32_t count) { FadedSteps<false>(nullptr, count); }

    // RunUnfaded's steps without their outputs: of each group of four only
    // the last smoothed value, on which the next group builds.
    void AdvanceUnfaded(int32_t count)
    {
        UnfadedSteps(
            count,
            [](const SmoothingLanes<float>& lanes, float& y, const float (&x)[4], int32_t) { y = lanes.Last(y, x); },
            [](float, int32_t) {});
    }

    // count smoothed steps once the fade is over: group (lanes, y, the
    // four raw values, index) smooths whole groups of four, y running on;
    // single (y, index) takes each of the rest, smoothed one by one.
    template <typename Group, typename Single>
    void UnfadedSteps(int32_t count, Group group, Single single)
    {
        Leaf& leaf = static_cast<Leaf&>(*this);
        const SmoothingLanes<float> lanes(this->smoothing);
        float y = leaf.y;
        int32_t i = 0;
        for (; i + 4 <= count; i += 4) {
            float x[4];
            RawSteps(x);
            group(lanes, y, x, i);
        }
        for (; i < count; ++i)
            single(Next(y, lanes.alpha), i);
        leaf.y = y;
    }

private:
    // The lowest and the highest smoothed value the steps may have reached
    // (both the true one once they met).
    struct Bracket {
        float lo;
        float hi;
        bool met = false;
    };

    // One block of count steps as UnfadedSteps takes them, on both values.
    void BracketBlock(Bracket& b, int32_t count)
    {
        Leaf& leaf = static_cast<Leaf&>(*this);
        const SmoothingLanes<float> lanes(this->smoothing);
        int32_t i = 0;
        for (; i + 4 <= count; i += 4) {
            float x[4];
            RawSteps(x);
            b.lo = lanes.Last(b.lo, x);
            b.hi = b.met ? b.lo : lanes.Last(b.hi, x);
            // Equal zeros may differ in sign, which the order leaves open.
            b.met = b.met || (std::bit_cast<uint32_t>(b.lo) == std::bit_cast<uint32_t>(b.hi) && b.lo != 0.0f);
        }
        for (; i < count; ++i) {
            if (b.met) {
                Next(b.lo, lanes.alpha);
                continue;
            }
            const float x = leaf.Raw();
            b.lo += (x - b.lo) * lanes.alpha;
            b.hi += (x - b.hi) * lanes.alpha;
            // A single step of y within ±2 and x within ±1 lands within
            // 2^-21 of (1 − α)·y + α·x, which keeps the order: widened by
            // twice that, the two values hold every value between them.
            b.lo = std::max(RoundedDown(double(b.lo) - 0x1p-20), -YBound);
            b.hi = std::min(RoundedUp(double(b.hi) + 0x1p-20), YBound);
        }
    }

    static float RoundedDown(double v)
    {
        const float f = float(v);
        return double(f) > v ? std::nextafter(f, -std::numeric_limits<float>::infinity()) : f;
    }
    static float RoundedUp(double v)
    {
        const float f = float(v);
        return double(f) < v ? std::nextafter(f, std::numeric_limits<float>::infinity()) : f;
    }

    // count steps of the fade, written to out when Write: a stretch of
    // steps that only multiply the level runs in one loop with the
    // smoothing, the level multiplied sample by sample (each product
    // rounds); the step that ends the fade, and any step no stretch takes,
    // goes through FadeStep; once the fade is over every step has gain 1.
    template <bool Write>
    void FadedSteps(float* out, int32_t count)
    {
        int32_t i = 0;
        while (i < count) {
            float* o = Write ? out + i : nullptr;
            if (this->FadeHeld()) {
                this->fadeLevel = LfoModulator::FadeEndLevel;
                FadeStretch<Write, false>(o, count - i, 1.0, LfoModulator::HeldFadeGain);
                return;
            }
            const int32_t run = this->TakeFadeRun(count - i);
            if (run > 0) {
                FadeStretch<Write, true>(o, run, this->fadeFactor[0], 0.0f);
                i += run;
            } else {
                const float gain = this->FadeStep();
                FadeStretch<Write, false>(o, 1, 1.0, gain);
                ++i;
            }
        }
    }

    // n smoothed steps, written to out times their gain when Write: the
    // level multiplied by factor before each (Multiplying) or the gain
    // given. The raw values come four at a time where the waveform can;
    // the smoothed value, its coefficient and the level stay in locals, as
    // out might alias the members.
    template <bool Write, bool Multiplying>
    void FadeStretch(float* out, int32_t n, double factor, float gain)
    {
        Leaf& leaf = static_cast<Leaf&>(*this);
        double level = this->fadeLevel;
        const auto gainOf = [&] {
            if constexpr (Multiplying) {
                level *= factor;
                return float(level - 0.3);
            } else {
                return gain;
            }
        };
        if constexpr (requires { leaf.Raw(); }) {
            float y = leaf.y;
            const float smoothing = this->smoothing;
            int32_t k = 0;
            for (; k + 4 <= n; k += 4) {
                float x[4];
                RawSteps(x);
                for (int32_t j = 0; j < 4; ++j) {
                    const float g = gainOf();
                    y += (x[j] - y) * smoothing;
                    if constexpr (Write)
                        out[k + j] = y * g;
                }
            }
            for (; k < n; ++k) {
                const float g = gainOf();
                const float x = leaf.Raw();
                y += (x - y) * smoothing;
                if constexpr (Write)
                    out[k] = y * g;
            }
            leaf.y = y;
        } else {
            for (int32_t k = 0; k < n; ++k) {
                const float g = gainOf();
                const float v = leaf.Next();
                if constexpr (Write)
                    out[k] = v * g;
            }
        }
        this->fadeLevel = level;
    }

    // Four oscillator steps, unsmoothed: at once where the waveform can.
    void RawSteps(float (&x)[4])
    {
        Leaf& leaf = static_cast<Leaf&>(*this);
        if constexpr (requires { leaf.RawFour(x); }) {
            leaf.RawFour(x);
        } else {
            for (float& v : x)
                v = leaf.Raw();
        }
    }

    // One oscillator step smoothed into y.
    float Next(float& y, float smoothing)
    {
        const float x = static_cast<Leaf&>(*this).Raw();
        y += (x - y) * smoothing;
        return y;
    }
};
