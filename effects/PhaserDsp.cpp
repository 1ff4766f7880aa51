/*
 * Sweeps a chain of first-order all-pass stages with a sine LFO and feeds the last stage back to
 * the input. Process writes the dry signal, runs each channel through the stages into scratch and
 * passes that to WriteOutput. Coefficient maps each LFO value to the one coefficient shared by all
 * stages. The stage memories persist between blocks and also decide in IsActive whether the tail
 * still sounds.
 */
#include "effects/PhaserDsp.h"

#include <algorithm>
#include <iterator>
#include <cmath>

namespace {

constexpr float Audible = 1.52587890625e-05f;
constexpr float Denormal = 1e-28f;

}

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
    lfo[0].rotation = phaser->lfo[0].rotation;
    lfo[1].rotation = phaser->lfo[1].rotation;
    // Only the speeds are copied: the first LFO keeps its own phase and the second is placed
    // phaseOffset ahead of it, wrapped below 1.
    double p = lfo[0].GetPhase() + double(phaseOffset);
    if (p >= 1.0)
        p = std::fmod(p, 1.0);
    lfo[1].SetPhase(p);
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

void PhaserDsp::Process(int32_t row, bool replace)
{
    const int32_t n = blockLength;
    WriteDry(row, n, replace, false);
    // Channels of equal parity share an LFO. Each one restarts from the saved state, so channel 2
    // follows the same sweep as channel 0 instead of starting n frames later, and the LFO ends the
    // block n steps on.
    const SineLfo::State saved[2] = {lfo[0].Save(), lfo[1].Save()};
    const float fb = feedback;
    const float dp = depth;
    for (int32_t ch = 0; ch < inputChannels; ++ch) {
        SineLfo& l = lfo[ch & 1];
        l.Restore(saved[ch & 1]);
        const float* in = input[ch];
        float* out = scratch[row][ch];
        float* x1 = stageIn[ch];
        float* y1 = stageOut[ch];
        for (int32_t i = 0; i < n; ++i) {
            const float a = Coefficient(l.Step(), dp);
            // y1 still holds the previous frame here, so the feedback is one sample late.
            float u = in[i] + fb * y1[Stages - 1];
            for (int32_t j = 0; j < Stages; ++j) {
                // All-pass step: y is computed from the old x1 and y1 before they are overwritten,
                // and becomes the next stage's input.
                const float y = a * (u + y1[j]) - x1[j] + Denormal;
                x1[j] = u + Denormal;
                y1[j] = y;
                u = y;
            }
            out[i] = u;
        }
    }
    // An LFO no channel drove moves on all the same.
    for (int32_t k = inputChannels; k < 2; ++k)
        for (int32_t i = 0; i < n; ++i)
            lfo[k].Step();
    WriteOutput(row, n, replace, false);
}
