#pragma once
// Runs effect modules as a chain does: the scratch area of one engine,
// chain buffers per channel, the set-up the module management gives a new
// module, and blocks processed in place.

#include "effects/base/DspModule.h"
#include "effects/base/ModuleClassId.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <cstdint>
#include <vector>

using Signal = std::vector<std::vector<float>>;

class ModuleRig {
public:
    explicit ModuleRig(int32_t channels) : channels_(channels), buffers_(size_t(channels), std::vector<float>(1024)) {}

    // Rate, state clear, channel count and scratch as the management code
    // sets them, then the levels start at their targets.
    void SetUp(DspModule& module, int32_t classId, float rate)
    {
        module.classId = classId;
        module.SetSampleRate(rate);
        module.ClearState();
        module.SetChannelCount(channels_);
        module.SetScratchMemory(scratch_.data());
        if (module.UsesOwnBuffers())
            for (int32_t row = 0; row < DspModule::RowBuffers; ++row)
                module.ProcessPerChannel(row, channels_);
        module.currentOutLevel = module.outLevel;
        module.currentOutLevelDry = module.outLevelDry;
    }

    // One in-place block of frames from `from` of the signal, written back
    // into the signal's place in out.
    void Run(DspModule& module, const Signal& in, Signal& out, int32_t from, int32_t frames, int32_t row = 0)
    {
        for (int32_t c = 0; c < channels_; ++c) {
            std::copy(in[size_t(c)].begin() + from, in[size_t(c)].begin() + from + frames, buffers_[size_t(c)].begin());
            module.SetInput(buffers_[size_t(c)].data(), c);
            module.SetOutput(buffers_[size_t(c)].data(), c);
        }
        module.SetBlockLength(frames);
        module.Process(row, true);
        for (int32_t c = 0; c < channels_; ++c)
            std::copy(buffers_[size_t(c)].begin(), buffers_[size_t(c)].begin() + frames, out[size_t(c)].begin() + from);
    }

    float* Scratch() { return scratch_.data(); }

private:
    int32_t channels_;
    Signal buffers_;
    std::vector<float> scratch_ = std::vector<float>(DspModule::ScratchFloats);
};

inline Signal MakeSignal(int32_t channels, int32_t frames, float value = 0.0f)
{
    return Signal(size_t(channels), std::vector<float>(size_t(frames), value));
}

// Writes the floats to a file in the test folder, for an oracle to read;
// answers its name.
inline std::string FloatFile(const std::string& name, const std::vector<float>& v)
{
    const std::string file = ProcessScratchFile(name + ".f32");
    if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(v.data(), sizeof(float), v.size(), f);
        std::fclose(f);
    }
    return file;
}
