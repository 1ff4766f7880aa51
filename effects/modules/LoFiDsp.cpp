#include "effects/modules/LoFiDsp.h"

#include "dsp/src/SaturatingCast.h"
#include "platform/os/Counter.h"

#include <algorithm>
#include <iterator>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// The noise stage: a linear congruential generator shared by the channels,
// each word read as a float in [2, 4) and moved to [−1, 1).
float NextNoise(uint32_t& state)
{
    state = state * 0x0bb38435u + 0x3619636bu;
    return std::bit_cast<float>((state & 0x7fffffu) | 0x40000000u) - 3.0f;
}

// Rounds towards zero as trunc does (sign of zero included), through a
// 64-bit conversion; magnitudes from 2^52 on are whole already.
double Truncate(double v) { return std::fabs(v) < 0x1p52 ? std::copysign(double(int64_t(v)), v) : v; }

uint32_t MillisecondTicks() { return uint32_t(os::CounterNow() / (os::CounterFrequency / 1000)); }

}

void LoFiDsp::SetParameters(float bits, float downSample, float noise, float noiseColor, bool shIsInteger)
{
    integerHold = shIsInteger;
    bitsBase = bits;
    rateBase = downSample;
    noiseBase = noise;
    UpdateDerivedValues(bits, downSample, noise, noiseColor);
}

void LoFiDsp::UpdateDerivedValues(float bits, float rateReduction, float noise, float noiseColor)
{
    currentBits = bits;
    currentRate = rateReduction;
    currentNoise = noise;
    crushActive = bits < ActiveBelow;
    holdActive = rateReduction < ActiveBelow;
    const float depth = std::max(1.0f, 16.0f * bits);
    const float steps = std::max(50.0f, rateReduction * sampleRate);
    if (crushActive) {
        quantScale = float(std::pow(2.0, double(depth)));
        quantReciprocal = 1.0f / quantScale;
    }
    if (holdActive) {
        float h = std::max(1.0f, sampleRate / steps);
        if (integerHold)
            h = float(SaturatingTruncate(h));
        holdLength = holdCounter = h;
    }
    if (noiseColor >= 0.0f)
        noiseColour = 1.0f - 0.9f * noiseColor;
    noiseLevel = noise;
}

void LoFiDsp::CopySettings(const DspObject& other)
{
    DspModule::CopySettings(other);
    const auto* lofi = dynamic_cast<const LoFiDsp*>(&other);
    if (lofi == nullptr)
        return;
    bitsBase = lofi->bitsBase;
    rateBase = lofi->rateBase;
    noiseBase = lofi->noiseBase;
    crushActive = lofi->crushActive;
    holdActive = lofi->holdActive;
    // The modulated path derives the hold length from this switch itself.
    integerHold = lofi->integerHold;
    if (!IsModulated()) {
        quantScale = lofi->quantScale;
        quantReciprocal = lofi->quantReciprocal;
        holdLength = lofi->holdLength;
        noiseLevel = lofi->noiseLevel;
    }
    noiseColour = lofi->noiseColour;
}

void LoFiDsp::Reset()
{
    changed = false;
    bitsOffset = rateOffset = noiseOffset = 0.0f;
}

bool LoFiDsp::IsActive() const
{
    if (keepActive || noiseLevel > 1e-7f)
        return true;
    if (holdActive)
        for (int32_t c = 0; c < inputChannels; ++c)
            if (std::fabs(heldSample[c]) > 0x1p-20f)
                return true;
    return false;
}

void LoFiDsp::ClearState()
{
    controlCounter = 0;
    holdCounter = 0.0f;
    std::fill(std::begin(heldSample), std::end(heldSample), 0.0f);
    std::fill(std::begin(noiseState), std::end(noiseState), 0.0f);
    noiseSeed = MillisecondTicks();
}

bool LoFiDsp::RenderStretch(int32_t row, int32_t offset, int32_t count)
{
    const bool noiseActive = noiseLevel >= 0.001f;
    if (!holdActive && !crushActive && !noiseActive)
        return false;
    // Every channel holds from the stretch's starting count, so the
    // channels' hold patterns stay aligned whatever the block split: the
    // frames that take a new sample are found once for all channels.
    bool take[MaxBlockFrames];
    if (holdActive) {
        const float length = holdLength;
        float counter = holdCounter;
        for (int32_t i = 0; i < count; ++i) {
            take[i] = counter >= length;
            counter = take[i] ? counter - length : counter + 1.0f;
        }
        holdCounter = counter;
    }
    // Locals: the output stores could otherwise alias them.
    const double scale = quantScale;
    const float reciprocal = quantReciprocal;
    for (int32_t c = 0; c < inputChannels; ++c) {
        const float* src = input[c] + offset;
        float* out = scratch[row][c] + offset;
        auto crush = [&](float x) { return float(Truncate(double(x) * scale)) * reciprocal; };
        if (holdActive) {
            // A held sample is quantised once, when it is taken.
            float held = heldSample[c];
            float shown = crushActive ? crush(held) : held;
            for (int32_t i = 0; i < count; ++i) {
                if (take[i]) {
                    held = src[i];
                    shown = crushActive ? crush(held) : held;
                }
                out[i] = shown;
            }
            heldSample[c] = held;
            src = out;
        } else if (crushActive) {
            for (int32_t i = 0; i < count; ++i)
                out[i] = crush(src[i]);
            src = out;
        }
        if (noiseActive) {
            const float gain = noiseLevel * 0.075f;
            const float colour = noiseColour;
            uint32_t seed = noiseSeed;
            float z = noiseState[c];
            for (int32_t i = 0; i < count; ++i) {
                z = z + colour * (NextNoise(seed) - z);
                out[i] = src[i] + gain * z;
            }
            noiseState[c] = z;
            noiseSeed = seed;
        }
    }
    return true;
}

void LoFiDsp::Process(int32_t row, bool replace)
{
    const int32_t n = blockLength;
    if (!IsModulated()) {
        passThrough = !RenderStretch(row, 0, n);
        AdvanceControlCounter(n);
        WriteOutput(row, n, replace, passThrough);
        return;
    }
    // The modulated path: values recomputed at every grid point (and at
    // once while `changed` is set), each array read at the grid point's
    // index within the block.
    const bool arrays = bitsModulation != nullptr || rateModulation != nullptr || noiseModulation != nullptr;
    int32_t k = 0;
    bool anyWritten = false, anyPassed = false;
    for (int32_t done = 0; done < n;) {
        const bool onGrid = (controlCounter & 31) == 0;
        if (onGrid || changed) {
            auto value = [k](const float* array) { return array != nullptr ? array[k] : 0.0f; };
            float bits = crushActive ? std::min(bitsOffset + value(bitsModulation) + bitsBase, ModulatedLimit) : bitsBase;
            float rate = holdActive ? std::min(rateOffset + value(rateModulation) + rateBase, ModulatedLimit) : rateBase;
            float noise = std::min(std::max(noiseOffset + value(noiseModulation) + noiseBase, 0.0f), 1.0f);
            UpdateDerivedValues(bits, rate, noise);
            if (onGrid && arrays)
                ++k;
            changed = false;
        }
        int32_t run = n - done;
        if (arrays)
            run = std::min(run, 32 - (controlCounter & 31));
        if (RenderStretch(row, done, run)) {
            anyWritten = true;
        } else {
            // A stretch without a stage next to one with a stage: the scratch
            // row carries the input there.
            for (int32_t c = 0; c < inputChannels; ++c)
                std::memcpy(scratch[row][c] + done, input[c] + done, size_t(run) * sizeof(float));
            anyPassed = true;
        }
        AdvanceControlCounter(run);
        done += run;
    }
    passThrough = anyPassed && !anyWritten;
    WriteOutput(row, n, replace, passThrough);
}
