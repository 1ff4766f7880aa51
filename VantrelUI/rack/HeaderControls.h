#pragma once
// The full header bar of the editor window: the file menu ("Load/Save":
// new instruments and banks, loading, saving, resetting the multi, the
// batch re-save), the view-size menu, the purge menu for every slot, the
// options dialog, the switches that show the browser, the output section,
// the keyboard and the master panel, and the read-outs of voices, memory
// and the CPU and disk loads. The header strip makes it inactive while the
// mini view shows: it then does nothing but a form controller's handling.

#include "VantrelUI/controls/SubFormCtrl.h"
#include "VantrelUI/forms/FormController.h"
#include "VantrelUI/rack/HeaderReadouts.h"
#include "VantrelUI/rack/PurgeMenu.h"

#include <cstdint>

namespace OV::VGX {
class ButtonMenu;
class PopupMenu;
class SwitchControl;
}

// Form resource of the full header bar.
constexpr int32_t HeaderControlsForm = 54;

class HeaderControls final : public FormController {
public:
    static OV::VGX::Form* Create() { return new HeaderControls; }

    // Controls of form 54.
    static constexpr int32_t FileMenuButton = 1;
    static constexpr int32_t ViewMenuButton = 2;
    static constexpr int32_t OptionsSwitch = 3;
    static constexpr int32_t KeyboardSwitch = 4;
    static constexpr int32_t BrowserSwitch = 5;
    static constexpr int32_t OutputsSwitch = 7;
    static constexpr int32_t MasterSwitch = 8;
    static constexpr int32_t PurgeMenuButton = 22;

    // File menu ids: fixed items, then 100 + slot to save a slot and 1000 +
    // address to save the edited instrument.
    enum FileMenuId : int32_t {
        NewInstrumentItem = 0,
        InstrumentFromListItem = 1,
        NewBankItem = 2,
        LoadItem = 3,
        BankFromListItem = 4,
        SaveMultiItem = 5,
        ResetMultiItem = 6,
        BatchResaveItem = 7,
        SaveSlotItems = 100,
        SaveEditedItems = 1000,
    };
    // The item that only carries the save sub-menu.
    static constexpr int32_t SaveSubMenuItem = -1;

    // Once: listeners, the view and purge menus, kind 4 notifications.
    void Realize() override;
    // The timer tick updates the switches and read-outs unless inactive.
    bool OnEvent(int32_t code, void* data) override;
    void Refresh() override { DeferRefreshWhileHidden(); }
    void OnNotify(const int16_t* address, int32_t kind) override;
    bool OnControlMessage(int32_t id, int32_t message, void* data) override;

    // The file menu anew, for the editor's state as it opens.
    void BuildFileMenu();
    // Performs the item chosen in the file menu.
    void OnFileMenu();
    // Checks the view menu's item of the stored view size.
    void ApplyViewSizeChecks();
    void NewInstrument();
    // Asks for a patch file and loads it: a multi file as the multi, any
    // other into the first empty slot of the rack page.
    void LoadPatch();
    // Warns, asks for a folder and re-saves every patch under it.
    void BatchResave();

    OV::VGX::PopupMenu* GetFileMenu() const;
    const HeaderReadouts& GetReadouts() const { return readouts_; }

    // Set by the header strip while the mini view shows.
    bool inactive = false;

private:
    void OnPurgeMenu();

    bool realized_ = false;
    HeaderReadouts readouts_;
    // The copies of the library menus in the file menu at its last
    // opening; owned by the file menu.
    OV::VGX::PopupMenu* instrumentLibraryMenu_ = nullptr;
    OV::VGX::PopupMenu* bankLibraryMenu_ = nullptr;
};

// The sub-form control of the header strip that embeds the full header bar.
class HeaderControlsSubFormCtrl final : public SubFormCtrl<HeaderControls> {
public:
    static OV::VGX::Control* Create() { return new HeaderControlsSubFormCtrl; }
};
