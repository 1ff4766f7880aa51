#pragma once
// What the filter benchmarks share: stereo buffers a cache line apart, the
// per-frame and per-section counters, and a libsox effect driven through its
// handler.

#include <benchmark/benchmark.h>
#include <sox.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace filter_bench {

constexpr int32_t MaxFrames = 1024;
constexpr float Rate = 48000.0f;

struct alignas(16) Channel {
    float data[MaxFrames];
};

// Inputs and outputs a cache line apart (see EffectModulesBench.cpp).
struct Channels {
    Channel in[2];
    float gap[16];
    Channel out[2];
};

inline void Fill(Channels& io)
{
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t i = 0; i < MaxFrames; ++i)
            io.in[c].data[i] = 0.8f * std::sin(0.01f * float(i * (c + 3)));
}

inline void Report(benchmark::State& state, int32_t frames, int32_t sections)
{
    double total = double(frames) * double(state.iterations());
    state.counters["ns/frame"] = benchmark::Counter(total, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns/section"] =
        benchmark::Counter(total * sections, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One libsox effect on one channel of 32-bit samples, driven through its
// handler as a chain would.
class SoxEffect {
public:
    SoxEffect(const char* name, std::vector<const char*> options)
    {
        static const bool started = sox_init() == SOX_SUCCESS;
        if (!started)
            return;
        effect_ = sox_create_effect(sox_find_effect(name));
        std::vector<char*> args;
        for (const char* o : options)
            args.push_back(const_cast<char*>(o));
        if (effect_ == nullptr || sox_effect_options(effect_, int(args.size()), args.data()) != SOX_SUCCESS) {
            effect_ = nullptr;
            return;
        }
        effect_->in_signal.rate = Rate;
        effect_->in_signal.channels = 1;
        effect_->in_signal.precision = 32;
        effect_->out_signal = effect_->in_signal;
        effect_->flows = 1;
        if (effect_->handler.start(effect_) != SOX_SUCCESS)
            effect_ = nullptr;
    }
    ~SoxEffect()
    {
        if (effect_ != nullptr)
            sox_delete_effect(effect_);
    }
    SoxEffect(const SoxEffect&) = delete;
    SoxEffect& operator=(const SoxEffect&) = delete;

    bool Loaded() const { return effect_ != nullptr; }
    void Flow(const sox_sample_t* in, sox_sample_t* out, size_t frames)
    {
        size_t consumed = frames, written = frames;
        effect_->handler.flow(effect_, in, out, &consumed, &written);
    }

private:
    sox_effect_t* effect_ = nullptr;
};

}
