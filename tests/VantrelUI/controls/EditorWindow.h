#pragma once
// One custom control on a form in a window of the headless window system,
// with the program's control types registered, pictures and fonts made in
// memory, mouse gestures injected as X would send them, the records the
// control sends to its listeners kept, and the presented pixels to probe.

#include "VantrelUI/frame/GuiClassTable.h"
#include "platform/window/WindowEvent.h"
#include "tests/vgx/Controls/WidgetForms.h"
#include "tests/vgx/Framework/HeadlessLayer.h"
#include "tests/vgx/LookLibraries.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/ControlListener.h"
#include "vgx/src/Framework/Form.h"
#include "vgx/src/Framework/Window.h"
#include "vgx/src/Framework/WindowManager.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace EditorTesting {

constexpr uint32_t Background = 0xFF000080;
// A font whose glyph c is 5 pixels wide, 9 high, and of the colour
// 0xFF000000 | c, so that a drawn text shows which glyph lies where.
constexpr int32_t GlyphFont = 2, GlyphStrip = 901;
constexpr int32_t GlyphWidth = 5, GlyphHeight = 9;

// X's raw buttons and modifier state.
constexpr uint32_t LeftButton = 1, RightButton = 3;
constexpr uint32_t Shift = window::StateShift, Ctrl = window::StateControl;

// Every record of message 100001, copied.
template <class Record>
class Heard : public OV::VGX::ControlListener {
public:
    bool OnControlMessage(int32_t, int32_t message, void* record) override
    {
        if (message == OV::VGX::MessageCommitted)
            records.push_back(*static_cast<const Record*>(record));
        return false;
    }
    std::vector<Record> records;
};

struct EditorWindow : public WidgetTesting::HeadlessLayer {
    void SetUp() override
    {
        HeadlessLayer::SetUp();
        if (HasFatalFailure())
            return;
        RegisterFormsAndControls();
        resources.Pictures().Define(GlyphStrip, LookTesting::GlyphStrip(GlyphHeight, [](int) { return GlyphWidth; }));
        resources.Fonts().Define(GlyphFont, GlyphStrip);
    }
    void TearDown() override
    {
        if (window != nullptr)
            window->Close();
        if (manager != nullptr)
            manager->RemoveAllForms();
        form.reset();
        window.reset();
        HeadlessLayer::TearDown();
    }
    // The form of the size holds the control and fills the window.
    void Open(OV::VGX::Control* control, OV::UIA::Size size)
    {
        form = std::make_unique<OV::VGX::Form>();
        form->SetResourceContainer(&resources);
        form->SetSize(size);
        form->SetBackgroundColor(Background);
        form->Realize();
        form->AddControl(control);
        MakeWindow();
        manager->AddFormBelow(form.get(), true);
        ShowWindow(size);
    }
    // The form compiled from the source, with the module's control
    // schemas, and shown; false when the window layer could not load it.
    bool OpenCompiled(const char* source, int32_t formId, OV::UIA::Size size)
    {
        std::map<int, std::string> compiled =
            WidgetTesting::CompileWithModuleSchemas({{"editor.form", source}}, "", "");
        if (compiled.count(formId) == 0)
            return false;
        SetModuleResource("FRM", formId, compiled.at(formId));
        form = std::make_unique<OV::VGX::Form>();
        MakeWindow();
        if (manager->AddFormFromResource(form.get(), formId, true) != 1u)
            return false;
        ShowWindow(size);
        return true;
    }
    void MakeWindow()
    {
        window = std::make_unique<OV::VGX::Window<OV::UIA::Window>>();
        window->SetResourceContainer(&resources);
        manager = window->GetManager();
    }
    void ShowWindow(OV::UIA::Size size)
    {
        OV::UIA::WindowParams params;
        params.mask = OV::UIA::ParamSize | OV::UIA::ParamPosition | OV::UIA::ParamClientSize;
        params.rect = {0, 0, size.width, size.height};
        window->Create(params);
        window->Show(true);
        id = window->GetHandle();
        manager->Update(nullptr);
        Ticks(1);
    }
    // A press comes a second after the last one, so that it is never
    // taken for the second click of a double click.
    void Press(uint32_t button, int32_t x, int32_t y, uint32_t state = 0)
    {
        screen->AdvanceClock(1000);
        screen->InjectButton(id, button, true, x, y, state);
        screen->Dispatch();
    }
    void Release(uint32_t button, int32_t x, int32_t y, uint32_t state = 0)
    {
        screen->InjectButton(id, button, false, x, y, state);
        screen->Dispatch();
    }
    void Move(int32_t x, int32_t y, uint32_t state = 0)
    {
        screen->InjectMotion(id, x, y, state);
        screen->Dispatch();
    }
    // The window's pixel after the next paint.
    uint32_t Pixel(int32_t x, int32_t y)
    {
        window::Rect geometry = screen->GetGeometry(id);
        return screen->GetPixels(id)[size_t(y) * size_t(geometry.Width()) + size_t(x)];
    }
    // Repaints all of the form now.
    void Repaint()
    {
        form->SetDirtyFlag();
        Ticks(1);
    }

    LookTesting::MemoryResources resources;
    std::unique_ptr<OV::VGX::Window<OV::UIA::Window>> window;
    OV::VGX::WindowManager* manager = nullptr;
    std::unique_ptr<OV::VGX::Form> form;
    window::WindowId id = 0;
};

} // namespace EditorTesting
