#pragma once
// A small LADSPA host for the benchmarks: loads a plugin library of the
// system's LADSPA folder, instantiates the plugin of a label, connects one
// control value per control port and runs blocks on float buffers.

#include <ladspa.h>

#include <string>
#include <vector>

class LadspaPlugin {
public:
    // Empty (Loaded() false) when the library or label is missing.
    LadspaPlugin(const std::string& library, const std::string& label, unsigned long rate);
    ~LadspaPlugin();
    LadspaPlugin(const LadspaPlugin&) = delete;
    LadspaPlugin& operator=(const LadspaPlugin&) = delete;

    bool Loaded() const { return handle_ != nullptr; }
    // Sets the value of the control port of that name.
    void SetControl(const std::string& name, float value);
    // Connects the audio ports in port order: inputs first from `inputs`,
    // outputs from `outputs`.
    void ConnectAudio(const std::vector<float*>& inputs, const std::vector<float*>& outputs);
    void Run(unsigned long frames) { descriptor_->run(handle_, frames); }

private:
    void* library_ = nullptr;
    const LADSPA_Descriptor* descriptor_ = nullptr;
    LADSPA_Handle handle_ = nullptr;
    std::vector<float> controls_;
};
