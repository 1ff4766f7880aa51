/*
 * Gives tests a live panel whose controls drive the form controller's binding handlers. The
 * fixture compiles a form source into module resources, loads it into a window and makes the panel
 * listen to its controls; the panel then picks a handler by the class of the control that sent the
 * message. Hub calls and the panel's change hook go into one shared list, so a test can check
 * their order. ShowPanel has to run before a test touches the panel.
 */
#pragma once
// A form controller shown as the window's form, whose knobs, faders, value
// fields, menu buttons and switches report to it as a module panel's do,
// with the hub's parameter calls recorded on their way to a real engine.

#include "VantrelUI/controls/ComboFader.h"
#include "VantrelUI/controls/ComboKnob.h"
#include "VantrelUI/controls/ValueEditEx.h"
#include "tests/VantrelUI/controls/ParameterControlsWindow.h"
#include "tests/VantrelUI/controls/RecordedCalls.h"
#include "tests/vgx/Controls/WidgetForms.h"
#include "tests/vgx/ModuleResources.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Menus/ButtonMenu.h"

#include <memory>
#include <string>

namespace BindingTesting {

using namespace ParameterCallsTesting;
using namespace ParameterControlsTesting;

// Each change hook is recorded among the calls as "changed".
class BindingPanel : public Panel {
public:
    explicit BindingPanel(RecordedCalls& calls) : calls_(calls) {}

    bool OnControlMessage(int32_t id, int32_t message, void* record) override
    {
        // The casts below read the record, so a message without one is turned away here. Which
        // record type is read depends only on the class of the control found under the id; menu
        // buttons and switches pass their own object and leave the record unread.
        if (message != 100001 || record == nullptr)
            return false;
        OV::VGX::Control* control = FindControl(id);
        if (dynamic_cast<ComboKnob*>(control) != nullptr)
            OnComboKnobEvent(*static_cast<ComboEvent*>(record));
        else if (dynamic_cast<ComboFader*>(control) != nullptr)
            OnComboFaderEvent(*static_cast<ComboFaderEvent*>(record));
        else if (dynamic_cast<ValueEditEx*>(control) != nullptr)
            OnValueEditEvent(*static_cast<ValueEditExEvent*>(record));
        else if (auto* button = dynamic_cast<OV::VGX::ButtonMenu*>(control))
            OnButtonMenuEvent(&button->GetMenu());
        else if (auto* switchControl = dynamic_cast<OV::VGX::SwitchControl*>(control))
            OnSwitchEvent(switchControl);
        return true;
    }
    void OnParameterChanged() override { calls_.calls.push_back({"changed"}); }

private:
    RecordedCalls& calls_;
};

class BindingWindow : public ParameterControlsWindow {
protected:
    void SetUp() override
    {
        ParameterControlsWindow::SetUp();
        context->SetParameterCalls(&calls);
    }
    void TearDown() override
    {
        // Still null when a test never called ShowPanel. The manager was given a bare pointer to
        // the panel, so the forms are removed and the window freed before the panel goes.
        if (window != nullptr) {
            window->Close();
            window->GetManager()->RemoveAllForms();
            window.reset();
        }
        bound.reset();
        // The list is a member of this fixture, so the context must let go of it first.
        context->SetParameterCalls(nullptr);
        ParameterControlsWindow::TearDown();
    }

    // Shows the form source as the panel (made and realized inside the
    // GUI lock), every control reporting to it.
    void ShowPanel(int32_t formId, const std::string& source)
    {
        for (const auto& [id, bytes] : WidgetTesting::CompileWithModuleSchemas({{"shown.form", source}}, "", ""))
            SetModuleResource("FRM", id, bytes);
        window = std::make_unique<OV::VGX::Window<OV::UIA::Window>>();
        window->SetResourceContainer(&resources);
        bound = std::make_unique<BindingPanel>(calls);
        bound->address = Address;
        context->Lock();
        const uint32_t added = window->GetManager()->AddFormFromResource(bound.get(), formId, true);
        context->Unlock();
        // Checked after the unlock because a failed assertion returns at once and would leave the
        // lock held. It ends only this method, so the caller has to check for the failure itself.
        ASSERT_EQ(added, 1u);
        OV::UIA::WindowParams params;
        params.mask = OV::UIA::ParamSize | OV::UIA::ParamPosition | OV::UIA::ParamClientSize;
        params.rect = {0, 0, 10, 10};
        window->Create(params);
        window->Show(true);
        window->GetManager()->Update(nullptr);
        for (OV::VGX::Control* control : bound->GetControls()) {
            control->AddListener(bound.get());
            if (auto* combo = dynamic_cast<ComboControl*>(control))
                combo->controller = bound.get();
        }
    }
    template <class ControlType>
    ControlType* FindBound(int32_t id) const
    {
        // Null for an unknown id and also for a control of another class.
        return dynamic_cast<ControlType*>(bound->FindControl(id));
    }

    RecordedCalls calls;
    std::unique_ptr<BindingPanel> bound;
};

} // namespace BindingTesting
