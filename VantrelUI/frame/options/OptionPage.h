#pragma once
// What the six pages of the options dialog share: the context and the
// close callback the dialog hands them, the result a page asks the opener
// for, the listener that takes each user change of a control straight
// into its preference, and the small steps every page repeats (switches
// shown and read, radio pairs, numeric fields with their range, menus by
// item id, the restart notice). A page reads the preferences when it is
// realized and keeps no copy of them.

#include "VantrelUI/controls/LitSwitch.h"
#include "gp/src/Paths/Path.h"
#include "vgx/src/Framework/ControlListener.h"
#include "vgx/src/Framework/Form.h"

#include <atomic>
#include <cstdint>
#include <initializer_list>

class GuiContext;
class OptionsDialog;

namespace OV::VGX {
class ButtonMenu;
}

using OptionsCloseCallback = void (*)(int32_t code, OptionsDialog* dialog);

// "please close and restart ..." in an information box with OK.
void RestartNotice();

class OptionPage : public OV::VGX::Form, public OV::VGX::ControlListener {
public:
    static constexpr int32_t NoRequest = -1;

    // Once per page object: the form's controls, then the page's own
    // lookups, listeners, ranges, menus and values.
    void Realize() override;
    // Only the user-change message reaches the page's own handling;
    // every other message is not handled.
    bool OnControlMessage(int32_t id, int32_t message, void* data) override;

    GuiContext* context = nullptr;
    OptionsCloseCallback closeCallback = nullptr;
    OptionsDialog* closeDialog = nullptr;
    int32_t requestedResult = NoRequest;

protected:
    virtual void RealizePage() = 0;
    // A change of control id: its message and record.
    virtual void OnUserChange(int32_t id, int32_t message, void* data) = 0;

    void Listen(std::initializer_list<int32_t> ids);
    template <class ControlType>
    ControlType* Find(int32_t id) const
    {
        return dynamic_cast<ControlType*>(FindControl(id));
    }

    void ShowSwitch(int32_t id, bool on);
    bool IsSwitchOn(int32_t id) const;
    // The chosen switch lit (value 1, bold), the other one not.
    void LightOneOf(int32_t chosen, int32_t other);
    void SetSwitchLit(int32_t id, bool lit);
    // Invisible and disabled.
    void HideControls(std::initializer_list<int32_t> ids);

    // A numeric field's range (divisor 1) and its value.
    void SetFieldRange(int32_t id, int32_t minimum, int32_t maximum);
    void ShowFieldValue(int32_t id, int32_t value);
    // Field value times divisor, truncated toward zero.
    int32_t FieldValue(int32_t id) const;

    // The item of that id selected and shown as the caption.
    void SelectMenuItem(int32_t id, int32_t itemId);
    // The id of the item at the popup's selected index; -1 without one.
    int32_t ChosenItemId(int32_t id) const;
    OV::VGX::ButtonMenu* Menu(int32_t id) const;

    // The native window of the dialog the page is shown in, as the owner
    // of its choosers; 0 outside a window.
    uint64_t ChooserOwner() const;
    // A text field shows the path, or "< not set >" for the empty path.
    void ShowPath(int32_t id, const Path& path);

    // Stores a value read only at start-up, and shows the restart notice
    // when it differs from the value before.
    template <class Value, class Stored>
    static void StoreStartupValue(std::atomic<Stored>& preference, Value value)
    {
        const Stored before = preference.load();
        preference = Stored(value);
        if (before != Stored(value))
            RestartNotice();
    }

private:
    bool pageRealized_ = false;
};
