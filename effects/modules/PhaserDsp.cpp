/*
 * Sweeps four all-pass stages per channel with a sine LFO and feeds the last stage's output back
 * to the first. Process saves both LFOs and runs the channels in pairs through RunChannels, which
 * writes the wet signal to scratch for WriteOutput to use afterwards. Even channels share LFO 0
 * and odd channels LFO 1, so each pair has to start from the same saved LFO state to hear the same
 * sweep.
 */
#include "effects/modules/PhaserDsp.h"

#include <algorithm>
#include <iterator>
#include <cmath>

namespace {

constexpr float Audible = 1.52587890625e-05f;
constexpr float Denormal = 1e-28f;

}

// Maps the LFO value through a sixth-order series of e^x with x = 3 · m · depth. With m · depth =
// 1 the series gives 19.4125, so w is 1/3 and the coefficient 0.5; with m · depth = 0, w is about
// 0.0192 and the coefficient about 0.962.
float PhaserDsp::Coefficient(float m, float depth)
{
    const float x = m * depth * 3.0f;
    float e = 1.0f;
    if (!(x > -1e-5f && x < 1e-5f)) {
        const float x2 = x * x, x3 = x2 * x;
        e = 1.0f + x + x2 * 0.5f + x3 * (1.0f / 6.0f) + x2 * x2 * (1.0f / 24.0f) + x3 * x2 * (1.0f / 120.0f) +
            x3 * x3 * (1.0f / 720.0f);
    }
    // 1/18.4125: the series at x = 3, less 1.
    const double w = 0.0191666596f + 0.3141666055f * ((double(e) - 1.0) * 0.05431093007467753);
    return float((1.0 - w) / (1.0 + w));
}

void PhaserDsp::SetSampleRate(float rate)
{
    DspModule::SetSampleRate(rate);
    for (SineLfo& l : lfo)
        l.SetSampleRate(rate);
}

void PhaserDsp::ClearState()
{
    DspModule::ClearState();
    // The owner clears the state to silence the effect (the engine does when
    // it suspends): stages left holding signal would ring it out afterwards.
    for (auto& s : stageIn)
        std::fill(std::begin(s), std::end(s), 0.0f);
    for (auto& s : stageOut)
        std::fill(std::begin(s), std::end(s), 0.0f);
}

void PhaserDsp::CopySettings(const DspObject& other)
{
    DspModule::CopySettings(other);
    const auto* phaser = dynamic_cast<const PhaserDsp*>(&other);
    if (phaser == nullptr)
        return;
    depth = phaser->depth;
    phaseOffset = phaser->phaseOffset;
    feedback = phaser->feedback;
    lfo[0].CopySpeed(phaser->lfo[0]);
    lfo[1].CopySpeed(phaser->lfo[1]);
    // Only the speeds are copied, so LFO 0 runs on from its own phase and LFO 1 has to be placed
    // again for the new offset.
    lfo[1].SetPhase(WrapPhase(lfo[0].GetPhase() + double(phaseOffset)));
}

void PhaserDsp::SetParameters(float depthValue, float speed, float phase, float feedbackValue)
{
    depth = depthValue;
    SetSpeed(lfo[0], speed);
    SetSpeed(lfo[1], speed);
    // A feedback value of 1 becomes 0.85, which keeps the loop gain below 1, since the all-pass
    // stages themselves have unit gain.
    feedback = float(0.85 * double(feedbackValue));
    phaseOffset = 0.25f * phase;
    lfo[1].SetPhase(WrapPhase(lfo[0].GetPhase() + double(phaseOffset)));
}

bool PhaserDsp::IsActive() const
{
    if (keepActive)
        return true;
    for (int32_t ch = 0; ch < inputChannels; ++ch)
        for (int32_t j = 0; j < Stages; ++j)
            if (std::fabs(stageIn[ch][j]) > Audible || std::fabs(stageOut[ch][j]) > Audible)
                return true;
    return false;
}

template <int32_t N>
void PhaserDsp::RunChannels(int32_t row, int32_t ch0, int32_t n)
{
    const float fb = feedback;
    const float dp = depth;
    const float* in[N];
    float* out[N];
    // LFOs and stages in locals: the output writes cannot touch them.
    SineLfo l[N];
    float x1[N][Stages], y1[N][Stages];
    for (int32_t k = 0; k < N; ++k) {
        in[k] = input[ch0 + k];
        out[k] = scratch[row][ch0 + k];
        // Process passes an even ch0, so k is also the LFO's index: channels 2 and 3 use LFOs 0
        // and 1.
        l[k] = lfo[(ch0 + k) & 1];
        std::copy_n(stageIn[ch0 + k], Stages, x1[k]);
        std::copy_n(stageOut[ch0 + k], Stages, y1[k]);
    }
    for (int32_t i = 0; i < n; ++i)
        for (int32_t k = 0; k < N; ++k) {
            const float a = Coefficient(l[k].Step(), dp);
            // y1 still holds the previous sample's output here, so the feedback arrives one sample
            // late.
            float u = in[k][i] + fb * y1[k][Stages - 1];
            for (int32_t j = 0; j < Stages; ++j) {
                // The tiny offset keeps decaying stages out of the denormal range, where
                // arithmetic can be very slow.
                const float y = a * (u + y1[k][j]) - x1[k][j] + Denormal;
                x1[k][j] = u + Denormal;
                y1[k][j] = y;
                u = y;
            }
            out[k][i] = u;
        }
    for (int32_t k = 0; k < N; ++k) {
        lfo[(ch0 + k) & 1] = l[k];
        std::copy_n(x1[k], Stages, stageIn[ch0 + k]);
        std::copy_n(y1[k], Stages, stageOut[ch0 + k]);
    }
}

void PhaserDsp::Process(int32_t row, bool replace)
{
    const int32_t n = blockLength;
    WriteDry(row, n, replace, false);
    const SineLfo::State saved[2] = {lfo[0].Save(), lfo[1].Save()};
    // Channels in pairs, each pair from the LFOs' block start.
    for (int32_t ch = 0; ch < inputChannels; ch += 2) {
        // Only the pair's own LFOs: a last lone channel leaves lfo 1 where
        // the pair before it left it.
        lfo[0].Restore(saved[0]);
        if (ch + 1 < inputChannels)
            lfo[1].Restore(saved[1]);
        if (ch + 1 < inputChannels)
            RunChannels<2>(row, ch, n);
        else
            RunChannels<1>(row, ch, n);
    }
    // An LFO no channel drove moves on all the same.
    for (int32_t k = inputChannels; k < 2; ++k)
        for (int32_t i = 0; i < n; ++i)
            lfo[k].Step();
    WriteOutput(row, n, replace, false);
}
