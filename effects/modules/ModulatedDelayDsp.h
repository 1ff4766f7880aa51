#pragma once
// The base of the chorus and the flanger: a 4096-sample ring per channel,
// four sine LFOs (0 and 1 drive even and odd channels; the chorus's second
// voice uses 2 and 3) and the ring's tail.
//
// The modulated read: for a base delay d and a depth D (samples), sample i
// of a block whose write position started at w0 reads the ring at
// q = X + D·m, X = 4096 + ((4096 − d + w0 + i) mod 4096), m the LFO's new
// sine, q rounded to a 32-bit float; the value is the four-point Lagrange
// interpolation over r − 2 .. r + 1 (r = floor q) at r − 1 + (q − r). The
// delay from the write position is thus d + 1 − D·m. X stays within one
// turn above the ring's length, so a sample's read point rounds alike
// however the signal is cut into blocks.
//
// Channels run one after another from the block's start: before each, the
// positions and its LFOs go back to where the block started, so channels 2,
// 3, … repeat the modulation of 0 and 1. After the block every LFO stands a
// block further. Both ring positions advance together; the tail watches the
// sample just written.

#include "effects/modules/DelayLine.h"
#include "effects/base/DspModule.h"
#include "effects/modules/RingTail.h"
#include "effects/base/SineLfo.h"

#include <algorithm>
#include <type_traits>

class ModulatedDelayDsp : public DspModule {
public:
    static constexpr int32_t RingLength = 4096;
    static constexpr int32_t Lfos = 4;

    // Stores the rate and clears the state, restarts the LFOs at phase 0
    // (their speed is kept), then allocates the rings.
    void SetSampleRate(float rate) override;
    // The rate of the module and its LFOs only.
    void SetRate(float rate) override;
    void SetKeepActive(bool active) override;
    bool IsActive() const override { return tail.IsActive(); }
    // n rings of 4096 samples (kept while the count stays).
    void SetChannelCount(int32_t n) override;
    // The control counter, the rings zeroed and no channel counting.
    void ClearState() override;

    // The interpolated ring value at read point q.
    static float ReadAt(const float* ring, float q);

    DelayLine line;
    SineLfo lfo[Lfos];
    // The read point of the current sample.
    float readPoint = 0.0f;
    RingTail tail;

protected:
    // The unmodulated read point of a block's first sample for a delay
    // (a whole number, exact in a double).
    double BlockReadBase(int32_t delay) const;
    // The next sample's, X + 1 kept below twice the ring's length.
    static double NextReadBase(double x)
    {
        x += 1.0;
        return x >= 2.0 * RingLength ? x - RingLength : x;
    }
    // Runs the channels of the block in pairs, (0, 1), (2, 3), … and a last
    // one alone: pair (count, first, w0) with count an integral constant of
    // 1 or 2, the pair's LFOs set back to the block's start. An LFO that no
    // channel drives is stepped through the block all the same; the
    // positions then move on by the block. Answers false (wet silent, no
    // tail) when there is no ring.
    template <typename Pair>
    bool ForEachPair(int32_t row, int32_t n, Pair pair);
    // The base delay from a time in ms (trunc(rate · ms · 0.001) in floats,
    // at most 4096 samples), and the depth D = scaled (samples) unless it
    // reaches the delay, which holds it at delay − 1.
    void SetDelayAndDepth(float ms, double scaledDepth, int32_t& delay, double& depth) const;
    // Sets the LFOs' phases apart: lfo `to` = wrap(phase of `from` + offset).
    void SetPhaseFrom(int32_t to, int32_t from, double offset);
    // The speeds of the other's LFOs (rotation, frequency and rate control).
    void CopyLfoSpeeds(const ModulatedDelayDsp& other);

    ModulatedDelayDsp() = default;
    ModulatedDelayDsp(const ModulatedDelayDsp&) = default;
};

template <typename Pair>
bool ModulatedDelayDsp::ForEachPair(int32_t row, int32_t n, Pair pair)
{
    const int32_t channels = std::min(inputChannels, line.channelCount);
    if (!line.HasRing()) {
        for (int32_t ch = 0; ch < inputChannels; ++ch)
            std::fill(scratch[row][ch], scratch[row][ch] + n, 0.0f);
        tail.Clear();
        return false;
    }
    SineLfo::State saved[Lfos];
    for (int32_t k = 0; k < Lfos; ++k)
        saved[k] = lfo[k].Save();
    const int32_t w0 = line.writePosition;
    for (int32_t ch = 0; ch < channels; ch += 2) {
        // Only the pair's own LFOs: a last lone channel leaves the odd ones
        // where the pair before it left them.
        const int32_t count = std::min(channels - ch, 2);
        for (int32_t k = 0; k < Lfos; ++k)
            if ((k & 1) < count)
                lfo[k].Restore(saved[k]);
        if (count == 2)
            pair(std::integral_constant<int32_t, 2>{}, ch, w0);
        else
            pair(std::integral_constant<int32_t, 1>{}, ch, w0);
    }
    // An LFO no channel drove moves on all the same.
    for (int32_t k = 0; k < Lfos; ++k)
        if ((k & 1) >= channels)
            for (int32_t i = 0; i < n; ++i)
                lfo[k].Step();
    line.writePosition = line.readPosition = (w0 + n) & (RingLength - 1);
    return true;
}
