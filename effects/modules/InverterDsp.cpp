/*
 * Swaps the two channels of a stereo signal, flips polarity, or does both, using the scratch row
 * only where the output stage cannot do the work on the way.
 */
#include "effects/modules/InverterDsp.h"

#include <cstring>

void InverterDsp::CopySettings(const DspObject& other)
{
    DspModule::CopySettings(other);
    if (const auto* inverter = dynamic_cast<const InverterDsp*>(&other)) {
        phase = inverter->phase;
        panorama = inverter->panorama;
    }
}

void InverterDsp::Process(int32_t row, bool replace)
{
    const int32_t n = blockLength;
    const int32_t channels = inputChannels;
    passThrough = false;
    // Polarity alone: the output stage negates on the way.
    if (phase && !(panorama && channels == 2) && outputChannels == channels) {
        WriteOutput(row, n, replace, true, {LevelSource::Negated});
        return;
    }
    for (int32_t c = 0; c < channels; ++c) {
        float* out = scratch[row][c];
        const float* source = input[c];
        bool written = false;
        if (panorama && channels == 2) {
            // The swap goes to scratch, leaving both inputs intact for the other channel; a
            // polarity flip then works on the swapped copy in place.
            std::memcpy(out, input[1 - c], size_t(n) * sizeof(float));
            source = out;
            written = true;
        }
        if (phase) {
            // Subtracting from 0 keeps a zero sample at +0, where a unary minus would give -0.
            for (int32_t i = 0; i < n; ++i)
                out[i] = 0.0f - source[i];
            written = true;
        }
        if (!written)
            passThrough = true;
    }
    WriteOutput(row, n, replace, passThrough);
}
