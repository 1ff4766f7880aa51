#pragma once
// The shared base of the parameter knob and fader: a sub-form control bound
// to one engine-parameter tag and to the form controller that owns the
// binding. It never writes its own parameter (it tells its listeners, and
// the controller writes); it does act on the engine for what it adds to the
// parameter: a right click opens a menu of modulation sources, and a
// module or automation source dropped from the browser is assigned to it.

#include "VantrelUI/forms/ModulationMenus.h"
#include "vgx/src/Controls/SubFormControl.h"
#include "vgx/src/Framework/ControlListener.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <cstdint>

class FormController;
class GuiContextOwner;

namespace OV::UIA {
struct DragEvent;
struct MouseButtonEvent;
}

// The context menu's command id once the control is attached.
constexpr int32_t ComboMenuId = 1000;

// Modulation-source codes: category << 16 | a << 8 | b.
constexpr int32_t NewInternalModulatorCategory = 1;
constexpr int32_t NewExternalSourceCategory = 2;
// ExistingModulatorCategory (5) comes with the source menus' ids.
// Targets from here on are reached by external sources only.
constexpr int32_t FirstExternalOnlyTarget = 70;
// The undo actions of an assignment.
constexpr int32_t UndoModulatorAdded = 22;
constexpr int32_t UndoModulatorTargetAdded = 23;

class ComboControl : public OV::VGX::SubFormControl {
public:
    ComboControl();
    ~ComboControl() override;

    // Drops (1300, 1301) and the right-button press; everything else, and
    // the drops too, go on to the sub-form control.
    bool OnEvent(int32_t code, void* data) override;
    // The first time only, the context menu takes its id and listener.
    void Attach(OV::VGX::Form* form) override;
    void Detach() override;

    virtual void SetParameterId(int32_t tag) { parameter_ = tag; }
    // A position 0..1, shown without notifying.
    virtual void SetValue(float value) = 0;
    virtual void SetValueText(const char*) {}

    // Whether the code (category << 16 | a << 8 | b) can reach the bound
    // parameter; unless query, adds it through the controller's address
    // and opens the routers that show it. Existing-modulator codes are
    // added but never answered as applying.
    bool AssignModulationSource(int32_t code, bool query);
    // The owner of the controller's hub; null without controller or hub.
    GuiContextOwner* GetMainController() const;

    int32_t GetParameterId() const { return parameter_; }
    OV::VGX::PopupMenu& GetContextMenu() { return menu_; }
    bool IsMenuBuilt() const { return menuBuilt_; }

    // Set by the panel that holds the control; never owned.
    FormController* controller = nullptr;

protected:
    int32_t parameter_ = 0;

private:
    class MenuListener final : public OV::VGX::ControlListener {
    public:
        explicit MenuListener(ComboControl& control) : control_(control) {}
        bool OnControlMessage(int32_t controlId, int32_t message, void* record) override;

    private:
        ComboControl& control_;
    };

    // Answers whether the press was taken.
    bool OnRightPress(const OV::UIA::MouseButtonEvent& mouse);
    void OnDrag(int32_t code, OV::UIA::DragEvent& drag);
    void OnMenuChoice();
    void OpenRouters(int32_t target);

    OV::VGX::PopupMenu menu_;
    MenuListener menuListener_{*this};
    bool menuBuilt_ = false;
    bool menuListening_ = false;
};
