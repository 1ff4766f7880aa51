#pragma once
// Conversion of blocks of samples between two rates in a small integer
// ratio m:n (m input samples give n output samples): host rate × 1/2, 1/3,
// 1/4, 2/3, 3/4 and their inverses. Each ratio is one short filter over the
// current group of m inputs and up to six earlier inputs of the channel,
// which a per-channel state carries from block to block. Each ratio exists
// in a replacing form (writes the output buffer) and an adding form (adds to
// what it holds).

#include <cstdint>
#include <vector>

namespace OV::DSP {

// The earlier inputs a channel's next block needs, newest first.
struct ResamplerChannelState {
    float words[6];
};

// Converts one block of one channel. Inputs are taken in groups of m from
// the first sample of the block; every output is written as soon as the
// inputs its formula uses have been read, so a block whose count is a
// multiple of m gives count / m × n outputs, and consecutive such blocks
// give what one long block gives. A count of 0 or less does nothing.
using ResamplerKernel = void (*)(const float* input, float* output, int32_t inputCount,
                                 ResamplerChannelState& state);

class FixedRatioResampler {
public:
    // Makes one state per channel (contents left as they are) and selects
    // 1:1 in adding form.
    void Init(int32_t channelCount);
    void Destroy();
    // Reduces (in, out) to (in / out, 1) when out divides in, then selects
    // that ratio's kernel; a ratio without a kernel, or a factor of 0 or
    // below, keeps the previous one. The states are not touched.
    void SetRatio(int32_t inFactor, int32_t outFactor, bool replace);
    // Clears every channel's earlier inputs.
    void Reset();

    ResamplerKernel kernel = nullptr;
    std::vector<ResamplerChannelState> channelStates;
    int32_t channelCount = 0;
};

} // namespace OV::DSP
