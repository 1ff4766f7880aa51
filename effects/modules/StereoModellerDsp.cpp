/*
 * Renders the stereo image and pan of a block into scratch and hands the result to WriteOutput. An
 * unmodulated block is rendered in one stretch, or not at all when the settings are neutral; a
 * modulated one is cut at the control grid, where the spread is set anew. Render carries the pan
 * position and the delay ring from one stretch to the next, so the stretches have to come in
 * playing order.
 */
#include "effects/modules/StereoModellerDsp.h"

#include "dsp/src/SaturatingCast.h"

#include <algorithm>
#include <cstring>

namespace {

// 1/1800 as a 32-bit float.
constexpr float PanGlide = 1.0f / 1800.0f;
constexpr int32_t RingMask = StereoModellerDsp::RingFrames - 1;

}

void StereoModellerDsp::CopySettings(const DspObject& other)
{
    DspModule::CopySettings(other);
    const auto* modeller = dynamic_cast<const StereoModellerDsp*>(&other);
    if (modeller == nullptr)
        return;
    spreadTarget = modeller->spreadTarget;
    panTarget = modeller->panTarget;
    pseudo = modeller->pseudo;
    // While modulated, the spread belongs to the control steps, which rebuild it from
    // spreadTarget; a copy here would replace the modulated value until the next step.
    if (!IsModulated())
        spread = modeller->spread;
}

void StereoModellerDsp::Reset()
{
    changed = false;
    modulationOffset = 0.0f;
}

void StereoModellerDsp::ClearState()
{
    DspModule::ClearState();
    ringPosition = 0;
    std::memset(delayRing, 0, sizeof delayRing);
}

void StereoModellerDsp::Render(int32_t row, int32_t offset, int32_t count)
{
    if (outputChannels != 2 || inputChannels < 1) {
        for (int32_t c = 0; c < outputChannels; ++c) {
            float* out = scratch[row][c] + offset;
            if (c < inputChannels)
                std::memcpy(out, input[c] + offset, size_t(count) * sizeof(float));
            else
                std::memset(out, 0, size_t(count) * sizeof(float));
        }
        return;
    }
    const float* left = input[0] + offset;
    const float* right = (inputChannels >= 2 ? input[1] : input[0]) + offset;
    float* outLeft = scratch[row][0] + offset;
    float* outRight = scratch[row][1] + offset;
    const float w = spread;
    if (pseudo) {
        // At 48000 Hz a spread of 1 gives about 480 frames, and 0.5 gives 0.125 of that, about 60.
        // The clamp keeps the write less than one ring ahead of the read.
        int32_t delay = std::clamp(SaturatingTruncate(w * w * w * 0.01f * sampleRate), 0, RingFrames - 1);
        for (int32_t i = 0; i < count; ++i) {
            float r = right[i];
            outLeft[i] = left[i];
            // Writing ahead first and reading afterwards lets a delay of 0 work: the sample lands
            // in the very slot read next.
            delayRing[(ringPosition + delay) & RingMask] = r;
            outRight[i] = delayRing[ringPosition];
            ringPosition = (ringPosition + 1) & RingMask;
        }
    } else if (w < 0.5f) {
        const float c = 0.5f - w;
        for (int32_t i = 0; i < count; ++i) {
            float l = left[i], r = right[i];
            outLeft[i] = l * (1.0f - c) + r * c;
            outRight[i] = r * (1.0f - c) + l * c;
        }
    } else {
        // At spread 0.75 e is 0.5 and left becomes 1.5·l − 0.5·r; where both channels are equal
        // they come out unchanged.
        const float e = (w - 0.5f) * 2.0f;
        for (int32_t i = 0; i < count; ++i) {
            float l = left[i], r = right[i];
            outLeft[i] = (l + l * e) + r * -e;
            outRight[i] = (r + r * e) + l * -e;
        }
    }
    auto gainLeft = [](float p) { return 1.0f - std::min(std::max(p, 0.0f), 1.0f); };
    auto gainRight = [](float p) { return std::min(std::max(1.0f + p, 0.0f), 1.0f); };
    // The tiny constant keeps a pan near 0 out of the denormal range. With a target of 0 the pan
    // settles near 1800 · 1e-28, far too small to move either gain from 1.
    auto glide = [&](float p) { return (p + 1e-28f) + (panTarget - p) * PanGlide; };
    float p = pan;
    if (glide(p) == p) {
        // A pan that one step leaves where it is stays there for the whole
        // run: constant gains.
        const float left = gainLeft(p), right = gainRight(p);
        for (int32_t i = 0; i < count; ++i) {
            outLeft[i] = outLeft[i] * left;
            outRight[i] = outRight[i] * right;
        }
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        outLeft[i] = outLeft[i] * gainLeft(p);
        outRight[i] = outRight[i] * gainRight(p);
        p = glide(p);
    }
    pan = p;
}

void StereoModellerDsp::Process(int32_t row, bool replace)
{
    const int32_t n = blockLength;
    if (!IsModulated()) {
        bool passThrough =
            !pseudo && spread > 0.499f && spread < 0.5001f && panTarget > -0.001f && panTarget < 0.001f;
        if (!passThrough)
            Render(row, 0, n);
        // This path makes no grid run, so the counter is moved by hand to keep the grid's phase.
        AdvanceControlCounter(n);
        WriteOutput(row, n, replace, passThrough);
        return;
    }
    RunOnControlGrid(
        modulationInput, n,
        [&](float m) { spread = std::min(std::max(spreadTarget + modulationOffset + m, 0.0f), 1.0f); },
        [&](int32_t offset, int32_t count) { Render(row, offset, count); });
    WriteOutput(row, n, replace, false);
}
