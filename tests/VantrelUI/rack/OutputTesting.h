#pragma once
// Channel strips of the output section on the headless window system: each
// strip loaded from the module's own forms and realized inside the hub's
// lock, as the strip row makes them, over an engine with the default
// outputs routed to the first host outputs, all of which the host uses.

#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/forms/GuiContext.h"
#include "VantrelUI/rack/OutputChannel.h"
#include "engine/core/Engine.h"
#include "engine/model/InstrumentRack.h"
#include "tests/VantrelUI/controls/ControlsWindow.h"
#include "tests/VantrelUI/frame/FrameTesting.h"
#include "tests/engine/EngineFixture.h"
#include "uia/src/windows/EventCodes.h"

#include <memory>
#include <string>
#include <vector>

namespace OutputTesting {

// The default outputs: "st. 1", "st. 2", "surr. 5.1", then "aux 1" to "aux 4".
constexpr int32_t Surround = 2;
constexpr int32_t LastAux = 6;

class Strips : public ControlsTesting::ControlsWindow {
protected:
    void SetUp() override
    {
        ControlsWindow::SetUp();
        if (HasFatalFailure())
            return;
        keptInserts_ = GetPreferences().insertsVisible;
        GetPreferences().insertsVisible = true;
        engine = MakeEngine();
        context->SetEngine(engine.get());
        engine->rack.SetDefaultOutputs();
        engine->ResetHostOutputMap();
        for (uint8_t& active : engine->outputActive)
            active = 1;
        window = std::make_unique<OV::VGX::Window<OV::UIA::Window>>();
        window->SetResourceContainer(&resources);
        OV::UIA::WindowParams params;
        params.mask = OV::UIA::ParamSize | OV::UIA::ParamPosition | OV::UIA::ParamClientSize;
        params.rect = {0, 0, 200, 300};
        window->Create(params);
        window->Show(true);
        ASSERT_NE(window->GetHandle(), 0u);
    }
    void TearDown() override
    {
        if (window != nullptr) {
            window->Close();
            window->GetManager()->RemoveAllForms();
        }
        strips.clear();
        ControlsWindow::TearDown();
        context->SetEngine(nullptr);
        engine.reset();
        GetPreferences().insertsVisible = keptInserts_;
    }

    // A new strip of the output on the form, shown at the window's corner;
    // the strips made before are taken out of the window first.
    OutputChannel* MakeStrip(int32_t channel, int32_t formId)
    {
        window->GetManager()->RemoveAllForms();
        auto strip = std::make_unique<OutputChannel>();
        strip->channel = channel;
        context->Lock();
        const uint32_t added = window->GetManager()->AddFormFromResource(strip.get(), formId, true);
        context->Unlock();
        EXPECT_EQ(added, 1u) << formId;
        strips.push_back(std::move(strip));
        return strips.back().get();
    }
    // The strip laid out and refreshed, as the row does after creating it.
    OutputChannel* ShowStrip(int32_t channel, int32_t formId)
    {
        OutputChannel* strip = MakeStrip(channel, formId);
        strip->Layout();
        strip->Refresh();
        return strip;
    }
    EngineOutputChannel& Output(int32_t channel) { return engine->rack.outputs[channel]; }
    void Move(int32_t x, int32_t y)
    {
        screen->InjectMotion(window->GetHandle(), x, y, 0);
        screen->Dispatch();
    }
    // A left double click as the window system reports it.
    void DoubleClick(OutputChannel* strip, const OV::UIA::Rect& rect)
    {
        OV::UIA::MouseButtonEvent mouse{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2, 0, 1, 3};
        strip->OnEvent(OV::UIA::EventMouseButton, &mouse);
    }

    FrameTesting::RecordingOwner owner;
    std::unique_ptr<GuiContext> context = std::make_unique<GuiContext>(&owner);
    std::unique_ptr<Engine> engine;
    std::vector<std::unique_ptr<OutputChannel>> strips;

private:
    bool keptInserts_ = true;
};

} // namespace OutputTesting
