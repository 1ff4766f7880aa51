/*
 * Multiplies every channel by one gain that glides towards its target, with two shortcuts that
 * leave the scratch row unused: a gain that has stopped moving, and a gain and target both near
 * unity.
 */
#include "effects/modules/GainerDsp.h"

namespace {

// 1/1800 as a 32-bit float.
constexpr float GlideCoefficient = 1.0f / 1800.0f;

bool NearUnity(float g) { return g >= 0.999f && g <= 1.001f; }

// From 0 to 1 the first step is 1/1800, about 0.00056; the added 1e-28 keeps a glide to 0 out of
// denormal floats.
float Glide(float g, float target) { return (g + 1e-28f) + (target - g) * GlideCoefficient; }

}

void GainerDsp::CopySettings(const DspObject& other)
{
    DspModule::CopySettings(other);
    if (const auto* gainer = dynamic_cast<const GainerDsp*>(&other))
        gainTarget = gainer->gainTarget;
}

void GainerDsp::Process(int32_t row, bool replace)
{
    const int32_t n = blockLength;
    WriteDry(row, n, replace, false);
    const float start = gain;
    const float target = gainTarget;
    // A gain that one step leaves where it is stays there for the whole
    // block: the output stage applies it on the way.
    if (inputChannels > 0 && outputChannels == inputChannels && !(NearUnity(start) && NearUnity(target)) &&
        Glide(start, target) == start) {
        WriteOutput(row, n, replace, true, {LevelSource::Scaled, start});
        return;
    }
    bool passThrough = false;
    for (int32_t ch = 0; ch < inputChannels; ++ch) {
        // Each channel replays the same ramp from start, so all of them end on the same g and the
        // gain kept for the next block does not depend on the channel count.
        float g = start;
        if (NearUnity(g) && NearUnity(target)) {
            passThrough = true;
            continue;
        }
        const float* in = input[ch];
        float* out = scratch[row][ch];
        for (int32_t i = 0; i < n; ++i) {
            out[i] = g * in[i];
            g = Glide(g, target);
        }
        gain = g;
    }
    WriteOutput(row, n, replace, passThrough);
}
