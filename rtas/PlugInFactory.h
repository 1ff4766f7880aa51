#pragma once
// The module's application object: it holds the module's picture and font
// libraries and creates plug-in instances when the host's process asks for
// one (event 110001 with a pointer that receives the instance's synth).

#include "uia/src/windows/Application.h"
#include "vgx/src/Resources/ResourceContainer.h"

#include <cstdint>
#include <memory>

class PlugInFactory final : public OV::UIA::Application {
public:
    static constexpr int32_t CreateInstanceEvent = 110001;

    PlugInFactory();

    bool OnEvent(int32_t code, void* data) override;
    bool OnStart() override;
    void OnStop(bool openResult) override;
    bool IsStarted() const { return started_; }
    OV::VGX::ResourceContainer* GetResources() const { return resources_.get(); }

private:
    // Answers the new instance's synth, or null when it cannot be opened.
    bool CreateInstance(void* data);

    std::unique_ptr<OV::VGX::ResourceContainer> resources_;
    bool started_ = false;
};

// The window layer's option byte that the factory clears at its start.
extern uint8_t WindowLayerOption;
