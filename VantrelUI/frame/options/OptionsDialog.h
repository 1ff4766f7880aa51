#pragma once
// The "Main Options" dialog: a row of six page buttons over a page area
// that shows one option page at a time, and a Close button. There is no OK
// or Cancel: the pages apply their settings as they change. The page last
// chosen is remembered in the preference "idxCurOptionPane", so the next
// opening, in this run or the next, shows it again. The dialog ends with
// 0, or with what the page shown at closing asked for (2: the browser
// re-reads its views), or with the code a page closed it with.

#include "VantrelUI/frame/DialogPageEntry.h"
#include "VantrelUI/frame/options/OptionPage.h"
#include "VantrelUI/forms/EditorDialog.h"
#include "vgx/src/Controls/SubFormControl.h"

#include <array>
#include <cstdint>

class GuiContext;

namespace OV::VGX {
class SwitchControl;
}

constexpr int32_t OptionsFormId = 183;
constexpr int32_t OptionPageCount = 6;

// The pages by index. The buttons' order on screen follows neither the ids
// nor the indices.
extern const std::array<DialogPageEntry, OptionPageCount> OptionPageTable;

// The page area: the page form it made last is its current page, and the
// page gets the dialog's context.
class OptSubFormControl final : public OV::VGX::SubFormControl {
public:
    static OV::VGX::Control* Create() { return new OptSubFormControl; }

    OV::VGX::Form* CreateForm() override;
    // The page of the index (1 for one outside 0..5); the page shown is
    // made anew only when the index names another one.
    void ShowPage(int32_t index);
    OptionPage* GetCurrentPage() const { return dynamic_cast<OptionPage*>(GetForm()); }

    GuiContext* context = nullptr;
};

class OptionsForm final : public OV::VGX::Form, public OV::VGX::ControlListener {
public:
    void Realize() override;
    bool OnControlMessage(int32_t id, int32_t message, void* data) override;
    // Remembers the index (whatever it is), shows its page, lights its
    // button (none for an index outside 0..5) and hands the page the
    // close callback.
    void SelectPage(int32_t index);

    OptSubFormControl* GetPageArea() const { return pageArea_; }

    GuiContext* context = nullptr;
    OptionsDialog* dialog = nullptr;

private:
    std::array<OV::VGX::SwitchControl*, OptionPageCount> buttons_{};
    OptSubFormControl* pageArea_ = nullptr;
    bool listening_ = false;
};

class OptionsDialog final : public EditorDialog {
public:
    static constexpr int32_t CloseButton = 30;

    OptionsDialog(OV::VGX::ResourceContainer* resources, GuiContext* context);

    // Close: the page shown decides the result.
    bool OnControlMessage(int32_t id, int32_t message, void* data) override;
    OptionsForm& GetForm() { return form_; }

    int32_t result = 0;

private:
    OptionsForm form_;
};

// A page's way to end the dialog at once with its code.
void CloseOptionsDialog(int32_t code, OptionsDialog* dialog);
