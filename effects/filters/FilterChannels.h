#pragma once
// What the filters with their own kernels share: the loop over the channels
// of a block, the tail test that reads the last block's output, the control
// values held to 0..1, and a layer holding one memory record per channel.

#include "effects/filters/FilterDsp.h"

#include <cmath>

// Calls run (channel, in, out) with the channel's input and output from frame
// offset on, for every channel below inputChannels that has both buffers.
template <typename Run>
void ForEachChannel(const DspModule& module, int32_t offset, Run run)
{
    for (int32_t c = 0; c < module.inputChannels && c < DspModule::MaxChannels; ++c)
        if (module.input[c] != nullptr && module.output[c] != nullptr)
            run(c, module.input[c] + offset, module.output[c] + offset);
}

// Writes (replace) or adds a kernel's output sample.
inline void Emit(float* out, int32_t i, float y, bool replace)
{
    if (replace)
        out[i] = y;
    else
        out[i] += y;
}

// Whether keepActive is set or any of the last block's blockLength output
// samples of a channel below inputChannels exceeds 2^-20 in magnitude.
inline bool OutputAboveTail(const DspModule& module)
{
    if (module.keepActive)
        return true;
    for (int32_t c = 0; c < module.inputChannels && c < DspModule::MaxChannels; ++c) {
        if (module.output[c] == nullptr)
            continue;
        for (int32_t i = 0; i < module.blockLength; ++i)
            if (std::fabs(module.output[c][i]) > 0x1p-20f)
                return true;
    }
    return false;
}

// A control value held to 0..1; NaN counts as 0.
inline float UnitControl(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// One memory record per channel, zeroed by ClearState.
template <typename Memory>
class ChannelMemoryFilter : public FilterDsp {
public:
    void ClearState() override
    {
        FilterDsp::ClearState();
        for (Memory& m : memory)
            m = Memory{};
    }

    Memory memory[MaxChannels] = {};
};
