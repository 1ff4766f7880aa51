#pragma once
// The base of the script panels: the script slot panel, its controls areas
// and the performance view. A panel edits the script slots of one
// instrument address, or the multi's own slots for address -1, and shows
// the slot the model marks as selected; every engine call it makes names
// that address and slot. The sub-form controls that host the script panels
// share one base whose hosted controller is null until the form exists.

#include "VantrelUI/controls/SubFormCtrl.h"
#include "VantrelUI/rack/ModulePanel.h"

#include <cstdint>

class ScriptSlot;

class ScriptPanel : public ModulePanel {
public:
    // Tabs 0..4 of an instrument's or the multi's script slots.
    static constexpr int32_t TabCount = 5;

    // The shown slot taken from the model; nothing else.
    void Refresh() override;
    // The form controller's realization alone: a script panel hears what
    // its owner tells it.
    void Realize() override;
    int32_t GetEditAddress() override { return editAddress; }
    // The preset menu and the engine calls take the shown slot as the
    // module's slot.
    int32_t GetModuleSlot() override { return shownSlot; }
    int32_t GetModuleIndex() override { return ReadModuleIndex(false); }
    void OnNotify(const int16_t*, int32_t) override {}

    // The selected slot of the model: the multi's selected script slot for
    // a negative address, else the instrument's; a stored selection outside
    // the tabs shows tab 0.
    virtual int32_t GetModelScriptSlot();
    virtual void SetEditAddress(int32_t address) { editAddress = address; }
    int32_t GetScriptSlot() const { return shownSlot; }

    // The slot data of script slot n at the edit address; null without
    // engine, instrument or for n outside the slots.
    ScriptSlot* GetSlotData(int32_t n);
    // Writes the selected slot into the model (multi or instrument).
    void WriteModelScriptSlot(int32_t slot);
    // May the shown slot's source editor open? Multi scripts, slots
    // without password and slots unlocked in this run may; for a locked
    // slot the user is asked for the password: the right one unlocks the
    // slot, a wrong one is refused with a message, Cancel silently.
    bool RequestUnlock();
    // The password dialog, asking once (enter) or twice (set): the text
    // typed when the user pressed Ok, else false.
    bool AskPassword(bool enter, String& entered);

    int32_t editAddress = -1;
    int32_t shownSlot = 0;
    // The control that hosts the panel, set when it makes the form.
    OV::VGX::Control* hostControl = nullptr;
};

class ScriptPanelSubFormCtrl : public SubFormCtrl<ScriptPanel> {
public:
    // The hosted panel learns its host.
    OV::VGX::Form* CreateForm() override;
};

class ScriptSubFormCtrl final : public ScriptPanelSubFormCtrl {
public:
    static OV::VGX::Control* Create() { return new ScriptSubFormCtrl; }
};

class ScriptUISubFormCtrl final : public ScriptPanelSubFormCtrl {
public:
    static OV::VGX::Control* Create() { return new ScriptUISubFormCtrl; }
};

class ScriptEditSubFormCtrl final : public ScriptPanelSubFormCtrl {
public:
    static OV::VGX::Control* Create() { return new ScriptEditSubFormCtrl; }
};
