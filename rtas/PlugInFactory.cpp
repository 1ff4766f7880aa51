/*
 * Runs the module's lifetime and creates plug-in instances on request. Starting opens the resource
 * container that new instances are opened with, so it has to come before the create event;
 * stopping closes it again. Events other than the create event go to the base class.
 */
#include "rtas/PlugInFactory.h"

#include "rtas/PlugInInstance.h"
#include "rtas/SamplerSynth.h"

#include <memory>

uint8_t WindowLayerOption = 0;

PlugInFactory::PlugInFactory() : resources_(std::make_unique<OV::VGX::ResourceContainer>()) {}

bool PlugInFactory::OnStart()
{
    // A repeated start answers false and leaves the open resources alone.
    if (started_)
        return false;
    started_ = true;
    WindowLayerOption = 0;
    resources_->Open(1, 1);
    SetName("Orvale Vantrel2");
    return true;
}

void PlugInFactory::OnStop(bool openResult)
{
    // A stop without a start, or a second stop, does nothing, so the resources are closed once per
    // start.
    if (!started_)
        return;
    resources_->Close();
    Application::OnStop(openResult);
    started_ = false;
}

bool PlugInFactory::OnEvent(int32_t code, void* data)
{
    if (code == CreateInstanceEvent)
        return CreateInstance(data);
    return Application::OnEvent(code, data);
}

bool PlugInFactory::CreateInstance(void* data)
{
    auto* instance = new PlugInInstance;
    SamplerSynth* synth = instance->GetSynth();
    if (synth != nullptr && instance->Open(resources_.get())) {
        if (data != nullptr)
            *static_cast<SamplerSynth**>(data) = synth;
        return true;
    }
    // The synth owns the instance: deleting it takes the instance and its
    // engine along, so a refused instance leaves nothing behind.
    delete synth;
    return false;
}
