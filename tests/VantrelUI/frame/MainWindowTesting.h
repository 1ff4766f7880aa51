#pragma once
// The editor's main controller as the host adapter makes it: the content
// of a window of the headless window system over the module's own forms,
// pictures and fonts, with an engine attached. The view preferences it
// reads are set per test and put back afterwards; message boxes are
// recorded and answer their preset button.

#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/frame/GuiClassTable.h"
#include "VantrelUI/frame/MainController.h"
#include "VantrelUI/frame/dialogs/DialogThread.h"
#include "engine/core/Engine.h"
#include "gp/src/Common/MessageBox.h"
#include "resources/ModuleResources.h"
#include "tests/engine/EngineFixture.h"
#include "tests/vgx/Framework/HeadlessLayer.h"
#include "tests/vgx/ModuleResources.h"
#include "uia/src/windows/Window.h"
#include "vgx/src/BuiltinControls.h"
#include "vgx/src/Framework/Window.h"
#include "vgx/src/Resources/ResourceContainer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace MainWindowTesting {

// The view and engine preferences the controller reads.
struct ViewPreferences {
    bool mini = false;
    bool browser = true;
    int32_t viewSize = 0;
    int32_t sizes[6] = {908, 640, 908, 640, 908, 640};
    bool multiProcessor = false;

    static ViewPreferences Take()
    {
        const Preferences& p = GetPreferences();
        return {p.v2PMiniView,   p.showBrowser, p.lastViewSize, {p.width_A, p.height_A, p.width_B, p.height_B, p.width_C, p.height_C},
                p.multiProcessorInEffect};
    }
    void Apply() const
    {
        Preferences& p = GetPreferences();
        p.v2PMiniView = mini;
        p.showBrowser = browser;
        p.lastViewSize = viewSize;
        Preferences::Int* stored[6] = {&p.width_A, &p.height_A, &p.width_B, &p.height_B, &p.width_C, &p.height_C};
        for (int i = 0; i < 6; ++i)
            *stored[i] = sizes[i];
        p.multiProcessorInEffect = multiProcessor;
    }
};

struct Box {
    std::string text;
    int icon;
};

class MainWindow : public WidgetTesting::HeadlessLayer {
protected:
    void SetUp() override
    {
        HeadlessLayer::SetUp();
        // As the module's start-up registers them.
        RegisterFormsAndControls();
        OV::VGX::RegisterBuiltinControlTypes();
        for (const os::Resource& resource : ModuleResourceTable())
            SetModuleResource(resource.type, resource.id,
                              std::string(reinterpret_cast<const char*>(resource.data), resource.size));
        ASSERT_TRUE(resources.Open(1, 1));
        saved = ViewPreferences::Take();
        ViewPreferences{}.Apply();
        boxes = &shown;
        OV::GP::SetMessagePresenter(&RecordBox);
        // The test's thread puts the dialogs in place, as the module's
        // start-up does on the host's.
        SetDialogThread();
    }
    void TearDown() override
    {
        if (engine != nullptr)
            engine->DetachGui(true);
        window.reset();
        engine.reset();
        boxes = nullptr;
        duringBox = nullptr;
        ClearDialogThread();
        resources.Close();
        saved.Apply();
        HeadlessLayer::TearDown();
    }

    // The controller in its window; attached to a new engine unless asked
    // not to, which builds its content.
    void Open(bool attach = true)
    {
        controller = CreateMainController();
        ASSERT_NE(controller, nullptr);
        window = std::make_unique<OV::VGX::Window<OV::UIA::Window>>(nullptr, controller, true);
        window->SetResourceContainer(&resources);
        OV::UIA::WindowParams params;
        params.mask = OV::UIA::ParamSize | OV::UIA::ParamPosition | OV::UIA::ParamClientSize;
        params.rect = {0, 0, 10, 10};
        window->Create(params);
        window->Show(true);
        ASSERT_NE(window->GetHandle(), 0u);
        if (attach) {
            engine = MakeEngine();
            engine->AttachGui(controller);
        }
        // What the engine's start-up may have said is not the editor's.
        shown.clear();
    }
    // The window's client size as the window system has it.
    OV::UIA::Size ClientSize() const
    {
        window::Rect geometry = screen->GetGeometry(window->GetHandle());
        return {geometry.Width(), geometry.Height()};
    }
    // Where the window manager placed a panel: left, top, right, bottom.
    OV::UIA::Rect Placement(const OV::VGX::Form* form) const
    {
        const OV::VGX::FormEntry* entry = controller->GetEntry(form);
        return entry != nullptr ? OV::UIA::Rect{entry->left, entry->top, entry->right, entry->bottom} : OV::UIA::Rect{};
    }

    static int RecordBox(const char*, const char* text, const int* buttons, int, int preset, int icon)
    {
        if (boxes != nullptr)
            boxes->push_back({text != nullptr ? text : "", icon});
        if (duringBox) {
            // As the box's own loop would, while the box is open.
            std::function<void()> act = std::move(duringBox);
            act();
        }
        return buttons[preset];
    }

    static inline std::vector<Box>* boxes = nullptr;
    // Runs once while the next box is open.
    static inline std::function<void()> duringBox;
    std::vector<Box> shown;
    ViewPreferences saved;
    OV::VGX::ResourceContainer resources;
    std::unique_ptr<Engine> engine;
    MainController* controller = nullptr;
    std::unique_ptr<OV::VGX::Window<OV::UIA::Window>> window;
};

} // namespace MainWindowTesting
