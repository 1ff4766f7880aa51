/*
 * Produces a straight ramp from 0 to the interval in octaves, then holds it. StartVoice clears the
 * interval, so StartGlide has to come after it. StartGlide fixes the length in samples, and
 * ProcessBlock uses it up through remaining, block by block.
 */
#include "modulation/GlideModulator.h"

#include "dsp/src/SaturatingCast.h"

#include <algorithm>
#include <cstdlib>

void GlideModulator::CopySettings(const DspObject& other)
{
    Modulator::CopySettings(other);
    if (const auto* glide = dynamic_cast<const GlideModulator*>(&other)) {
        glideTime = glide->glideTime;
        timeMode = glide->timeMode;
    }
}

void GlideModulator::StartVoice()
{
    Modulator::StartVoice();
    octaves = 0.0f;
}

void GlideModulator::StartGlide(int16_t& lastNote, int16_t key)
{
    // With no previous note the interval is 0, so the output stays 0 whatever the glide time.
    const int16_t last = lastNote < 0 ? key : lastNote;
    lastNote = key;
    interval = (key & 0xFF) - (last & 0xFF);
    // The float nearest 1/12: an octave's glide then spans exactly one octave.
    octaves = float(interval) * (1.0f / 12.0f);
    // Twelve semitones at 50 ms take 50 ms in mode 1, otherwise 600 ms.
    const double t = timeMode == 1 ? double(glideTime) : double(glideTime) * double(std::abs(interval));
    const int32_t samples = SaturatingTruncate(t * double(0.001f) * double(sampleRate));
    remaining = samples;
    total = samples;
    if (samples > 0) {
        step = 1.0f / float(samples);
        position = 0.0f;
    } else {
        // Without samples to glide over, the ramp starts at its end.
        step = 0.0f;
        position = 1.0f;
    }
}

void GlideModulator::ProcessBlock(float* out, int32_t n)
{
    const int32_t k = std::clamp(remaining, 0, std::max(n, 0));
    // The position from the samples done rather than a running sum, which
    // would drift by a rounding per sample over a long glide.
    const int32_t done = total - remaining;
    int32_t i = 0;
    for (; i < k; ++i) {
        position = float(done + i) * step;
        out[i] = position * octaves;
    }
    remaining -= k;
    // The loop stops one step short: a total of 4 gives 0, 0.25, 0.5, 0.75, and the hold needs 1.
    if (k > 0 && remaining == 0)
        position = 1.0f;
    for (; i < n; ++i)
        out[i] = position * octaves;
}

void GlideModulator::CopyRunningState(const Modulator& other)
{
    if (const auto* glide = dynamic_cast<const GlideModulator*>(&other)) {
        position = glide->position;
        remaining = glide->remaining;
        total = glide->total;
        octaves = glide->octaves;
        step = glide->step;
        interval = glide->interval;
    }
}
