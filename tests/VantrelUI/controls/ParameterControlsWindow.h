#pragma once
// The parameter knob, fader and value field on a form shown in a headless
// window over the module's own built forms, pictures and fonts, with an
// editor hub and an engine beside them: a panel of the hub (a form
// controller whose address, group, slot and mode the test sets) takes the
// controller's place, and a recording listener takes the place of the form
// controller's handler.

#include "VantrelUI/controls/ComboFader.h"
#include "VantrelUI/controls/ComboKnob.h"
#include "VantrelUI/controls/ValueEditEx.h"
#include "VantrelUI/forms/EditorDragFormats.h"
#include "VantrelUI/forms/FormController.h"
#include "VantrelUI/forms/GuiContext.h"
#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "tests/VantrelUI/controls/ControlsWindow.h"
#include "tests/VantrelUI/frame/FrameTesting.h"
#include "tests/engine/EngineFixture.h"
#include "vgx/src/Framework/ControlListener.h"

#include <memory>
#include <vector>

namespace ParameterControlsTesting {

// The window system's buttons and the state word of a held left button.
constexpr uint32_t Left = 1, Right = 3;
constexpr uint32_t LeftHeld = 0x100;

class Panel : public FormController {
public:
    void Refresh() override {}
    bool OnControlMessage(int32_t, int32_t, void*) override { return false; }
    int32_t GetEditAddress() override { return address; }
    int32_t GetModuleIndex() override { return group; }
    int32_t GetModuleSlot() override { return slot; }
    int32_t GetPanelMode() override { return mode; }
    int32_t GetModuleClassId() const override { return classId; }

    int32_t address = -1, group = 0, slot = -1, mode = 0, classId = 0;
};

// Every record of message 100001, copied.
template <class Record>
class Heard : public OV::VGX::ControlListener {
public:
    bool OnControlMessage(int32_t, int32_t message, void* record) override
    {
        if (message == 100001)
            records.push_back(*static_cast<const Record*>(record));
        return true;
    }
    std::vector<Record> records;
};

class ParameterControlsWindow : public ControlsTesting::ControlsWindow {
protected:
    void SetUp() override
    {
        ControlsWindow::SetUp();
        if (HasFatalFailure())
            return;
        engine = MakeEngine();
        context->SetEngine(engine.get());
        instrument = AddInstrument(*engine, Address);
        instrument->EnsureGroup();
        SetEditorDragFormats(1, 2, 4);
        panel.address = Address;
        context->Lock();
        panel.Realize();
        context->Unlock();
    }
    void TearDown() override
    {
        SetEditorDragFormats(0, 0, 0);
        ControlsWindow::TearDown();
        context->SetEngine(nullptr);
        engine.reset();
    }

    void Press(uint32_t button, int32_t x, int32_t y, uint32_t state = 0)
    {
        screen->AdvanceClock(1000);
        screen->InjectButton(window->GetHandle(), button, true, x, y, state);
        Ticks(1);
    }
    void Release(uint32_t button, int32_t x, int32_t y, uint32_t state = 0)
    {
        screen->InjectButton(window->GetHandle(), button, false, x, y, state);
        Ticks(1);
    }
    void Move(int32_t x, int32_t y, uint32_t state = 0)
    {
        screen->InjectMotion(window->GetHandle(), x, y, state);
        Ticks(1);
    }

    static constexpr int32_t Address = 3 * 128 + 5;
    FrameTesting::RecordingOwner owner;
    std::unique_ptr<GuiContext> context = std::make_unique<GuiContext>(&owner);
    std::unique_ptr<Engine> engine;
    Instrument* instrument = nullptr;
    Panel panel;
};

} // namespace ParameterControlsTesting
