#pragma once
// The "QuickSearch Database" dialog (FRM 178), shown before the browser's
// quick-search database is rebuilt: which kinds of files go into it (four
// switches, stored in the preferences at once, so that a cancelled dialog
// keeps them too) and the active search folders that will be scanned.
// "Rebuild" ends it with 1, "Cancel" with 3, the close box with 0; the
// Spotlight button (2) stays hidden.

#include "VantrelUI/forms/EditorDialog.h"
#include "vgx/src/Framework/Form.h"

#include <cstdint>

class GuiContextOwner;

class QuickSearchRebuildForm final : public OV::VGX::Form, public OV::VGX::ControlListener {
public:
    static constexpr int32_t ResourceId = 178;
    static constexpr int32_t Multis = 28, Banks = 29, Instruments = 25, Samples = 26;
    static constexpr int32_t Locations = 36;
    static constexpr int32_t RebuildButton = 22, SpotlightButton = 30, SpotlightNote = 35, CancelButton = 32;
    static constexpr int32_t Rebuild = 1, RebuildWithSpotlight = 2, Cancelled = 3;

    // The first time: the Spotlight button and its note hidden, the
    // switches from the preferences, one row per active search folder.
    void Realize() override;
    // A button: the result; a switch: its preference.
    bool OnControlMessage(int32_t id, int32_t message, void* data) override;

    // 0 while nothing was chosen.
    int32_t result = 0;

private:
    bool realizedOnce_ = false;
};

class QuickSearchRebuildDialog final : public EditorDialog {
public:
    // The form is read and filled at once.
    explicit QuickSearchRebuildDialog(OV::VGX::ResourceContainer* resources);

    // After the form's listener: the three buttons end the dialog.
    bool OnControlMessage(int32_t id, int32_t message, void* data) override;
    // The kinds chosen: each switch that is on.
    void GetScanFlags(bool& samples, bool& instruments, bool& banks, bool& multis);

    QuickSearchRebuildForm& GetForm() { return form_; }
    int32_t GetResult() const { return form_.result; }

private:
    QuickSearchRebuildForm form_;
};

// The main controller's opener: runs the dialog over the editor and copies
// the chosen kinds into the four flags. 1 to rebuild, 2 to rebuild with
// Spotlight, 0 for no rebuild (Cancel, the close box, or no dialog shown:
// the flags are then left as they were).
int32_t RunQuickSearchRebuildDialog(GuiContextOwner* owner, bool& samples, bool& instruments, bool& banks,
                                    bool& multis);
