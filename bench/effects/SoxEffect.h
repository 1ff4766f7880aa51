#pragma once
// One libsox effect on interleaved 32-bit samples, driven through its
// handler as a chain would.

#include <sox.h>

#include <string>
#include <vector>

class SoxEffect {
public:
    // Empty (Loaded() false) when the effect is missing or refuses the
    // options.
    SoxEffect(const char* name, std::vector<std::string> options, int32_t channels, double rate = 48000.0)
    {
        static const bool started = sox_init() == SOX_SUCCESS;
        if (!started)
            return;
        effect_ = sox_create_effect(sox_find_effect(name));
        std::vector<char*> args;
        for (std::string& o : options)
            args.push_back(o.data());
        if (effect_ == nullptr || sox_effect_options(effect_, int(args.size()), args.data()) != SOX_SUCCESS) {
            Delete();
            return;
        }
        effect_->in_signal.rate = rate;
        effect_->in_signal.channels = unsigned(channels);
        effect_->in_signal.precision = 32;
        effect_->out_signal = effect_->in_signal;
        effect_->flows = 1;
        if (effect_->handler.start(effect_) != SOX_SUCCESS)
            Delete();
    }
    ~SoxEffect() { Delete(); }
    SoxEffect(const SoxEffect&) = delete;
    SoxEffect& operator=(const SoxEffect&) = delete;

    bool Loaded() const { return effect_ != nullptr; }
    // frames interleaved frames of the effect's channels.
    void Flow(const sox_sample_t* in, sox_sample_t* out, size_t frames)
    {
        size_t consumed = frames * effect_->in_signal.channels, written = consumed;
        effect_->handler.flow(effect_, in, out, &consumed, &written);
    }

private:
    void Delete()
    {
        if (effect_ != nullptr)
            sox_delete_effect(effect_);
        effect_ = nullptr;
    }

    sox_effect_t* effect_ = nullptr;
};
