#include "VantrelUI/panels/ScriptPanel.h"

#include "VantrelUI/base/Dialogs/MessageBoxes.h"
#include "VantrelUI/forms/GuiContext.h"
#include "VantrelUI/rack/PasswordDialog.h"
#include "engine/core/EditorBusy.h"
#include "engine/core/Engine.h"
#include "engine/core/LoadLock.h"
#include "engine/model/Instrument.h"
#include "gp/src/Files/ScriptSlot.h"
#include "vgx/src/Resources/ResourceContainer.h"

#include <cstring>
#include <optional>

namespace {

constexpr const char* PasswordTitle = "Enter Password";
constexpr const char* InvalidPasswordText = "invalid password";

} // namespace

void ScriptPanel::Refresh() { shownSlot = GetModelScriptSlot(); }

void ScriptPanel::Realize() { FormController::Realize(); }

int32_t ScriptPanel::GetModelScriptSlot()
{
    Engine* engine = GetEngine();
    if (engine == nullptr)
        return 0;
    int32_t slot = 0;
    if (editAddress < 0) {
        slot = engine->rack.selectedMultiScriptSlot;
    } else if (Instrument* instrument = engine->rack.GetInstrument(editAddress)) {
        slot = instrument->scriptIdxEdited;
    }
    return slot >= 0 && slot < TabCount ? slot : 0;
}

void ScriptPanel::WriteModelScriptSlot(int32_t slot)
{
    Engine* engine = GetEngine();
    if (engine == nullptr || slot < 0 || slot >= TabCount)
        return;
    if (editAddress < 0)
        engine->rack.selectedMultiScriptSlot = slot;
    else if (Instrument* instrument = engine->rack.GetInstrument(editAddress))
        instrument->scriptIdxEdited = slot;
}

ScriptSlot* ScriptPanel::GetSlotData(int32_t n)
{
    Engine* engine = GetEngine();
    if (engine == nullptr || n < 0 || n >= TabCount)
        return nullptr;
    if (editAddress < 0)
        return &engine->rack.multiScriptSlots[n];
    Instrument* instrument = engine->rack.GetInstrument(editAddress);
    return instrument != nullptr ? &instrument->scriptSlots[n] : nullptr;
}

bool ScriptPanel::RequestUnlock()
{
    if (editAddress < 0)
        return true;
    // The password is asked for without the load lock (a load on another
    // thread may ask the editor a question meanwhile), so the slot is
    // looked up again under it, and unlocked only while it still has the
    // password typed.
    String password;
    {
        std::unique_lock<std::recursive_mutex> loading = LockLoadsOf(GetEngine());
        const ScriptSlot* slot = GetSlotData(shownSlot);
        if (slot == nullptr || slot->password.Length() == 0 || slot->unlocked)
            return true;
        password = slot->password;
    }
    String entered;
    {
        // The editor stays busy meanwhile, so that no notice of a load
        // rebuilds the views and deletes this panel under the dialog.
        std::optional<EditorBusy> busy;
        if (Engine* engine = GetEngine())
            busy.emplace(*engine);
        if (!AskPassword(true, entered))
            return false;
        // Byte for byte, letter case counts.
        if (std::strcmp(entered.Text() != nullptr ? entered.Text() : "", password.Text()) != 0) {
            ShowMessageBox(InvalidPasswordText, MessageIconStop | MessageButtonsOk, 0);
            return false;
        }
    }
    const char* typed = entered.Text() != nullptr ? entered.Text() : "";
    std::unique_lock<std::recursive_mutex> loading = LockLoadsOf(GetEngine());
    ScriptSlot* slot = GetSlotData(shownSlot);
    if (slot == nullptr || slot->password.Text() == nullptr || std::strcmp(typed, slot->password.Text()) != 0)
        return false;
    slot->unlocked = true;
    return true;
}

bool ScriptPanel::AskPassword(bool enter, String& entered)
{
    OV::VGX::ResourceContainer resources;
    if (!resources.Open(1, 1))
        return false;
    bool accepted = false;
    {
        PasswordDialog dialog(&resources, enter);
        GuiContext* context = GetContext();
        const bool ran = dialog.Run(context != nullptr ? context->GetOwner() : nullptr, PasswordTitle) != 0;
        // Only Ok gives a text: a dialog closed by its window's close box
        // neither removes a password nor counts as a wrong one.
        accepted = ran && dialog.GetResultCode() == PasswordForm::Accepted;
        if (accepted)
            entered = dialog.GetEnteredText();
    }
    resources.Close();
    return accepted;
}

OV::VGX::Form* ScriptPanelSubFormCtrl::CreateForm()
{
    OV::VGX::Form* form = SubFormControl::CreateForm();
    if (auto* panel = dynamic_cast<ScriptPanel*>(form))
        panel->hostControl = this;
    return form;
}
