/*
 * Loads a LADSPA library, finds one plugin by its label and drives it through the function
 * pointers of its descriptor. Construction stops at the first step that fails and leaves handle_
 * null, which Loaded() reports. Callers check that first, then set controls, connect audio and run
 * blocks; the plugin reads its controls through pointers into controls_.
 */
#include "bench/effects/LadspaHost.h"

#include <dlfcn.h>

LadspaPlugin::LadspaPlugin(const std::string& library, const std::string& label, unsigned long rate)
{
    library_ = dlopen(("/usr/lib/ladspa/" + library).c_str(), RTLD_NOW);
    if (library_ == nullptr)
        return;
    auto find = reinterpret_cast<LADSPA_Descriptor_Function>(dlsym(library_, "ladspa_descriptor"));
    // The library returns null past its last plugin, so descriptor_ ends as the match or as null.
    for (unsigned long i = 0; find != nullptr && (descriptor_ = find(i)) != nullptr; ++i)
        if (label == descriptor_->Label)
            break;
    if (descriptor_ == nullptr)
        return;
    // Sized once, before the ports get pointers into it; a later resize would leave them dangling.
    controls_.assign(descriptor_->PortCount, 0.0f);
    handle_ = descriptor_->instantiate(descriptor_, rate);
    if (handle_ == nullptr)
        return;
    for (unsigned long p = 0; p < descriptor_->PortCount; ++p)
        if (LADSPA_IS_PORT_CONTROL(descriptor_->PortDescriptors[p]))
            descriptor_->connect_port(handle_, p, &controls_[p]);
    if (descriptor_->activate != nullptr)
        descriptor_->activate(handle_);
}

LadspaPlugin::~LadspaPlugin()
{
    // The plugin's own code runs here, so this comes before dlclose unmaps it.
    if (handle_ != nullptr) {
        if (descriptor_->deactivate != nullptr)
            descriptor_->deactivate(handle_);
        descriptor_->cleanup(handle_);
    }
    if (library_ != nullptr)
        dlclose(library_);
}

void LadspaPlugin::SetControl(const std::string& name, float value)
{
    for (unsigned long p = 0; p < descriptor_->PortCount; ++p)
        if (LADSPA_IS_PORT_CONTROL(descriptor_->PortDescriptors[p]) && name == descriptor_->PortNames[p])
            controls_[p] = value;
}

void LadspaPlugin::ConnectAudio(const std::vector<float*>& inputs, const std::vector<float*>& outputs)
{
    size_t in = 0, out = 0;
    for (unsigned long p = 0; p < descriptor_->PortCount; ++p) {
        LADSPA_PortDescriptor d = descriptor_->PortDescriptors[p];
        if (!LADSPA_IS_PORT_AUDIO(d))
            continue;
        if (LADSPA_IS_PORT_INPUT(d) && in < inputs.size())
            descriptor_->connect_port(handle_, p, inputs[in++]);
        else if (LADSPA_IS_PORT_OUTPUT(d) && out < outputs.size())
            descriptor_->connect_port(handle_, p, outputs[out++]);
    }
}
