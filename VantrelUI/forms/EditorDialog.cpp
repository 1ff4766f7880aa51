/*
 * Run gathers the window parameters and passes them to OpenDialogForm, which lets one dialog
 * through at a time. The centring rectangle is stored before the dialog opens and read again when
 * the window-created event arrives. The destructor empties the form manager.
 */
#include "VantrelUI/forms/EditorDialog.h"

#include "VantrelUI/forms/GuiContextOwner.h"
#include "uia/src/dialogs/CenterWindow.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Framework/WindowManager.h"

namespace {

// Dialogs started by OpenDialogForm still running; only the GUI thread
// opens dialogs.
int32_t runningDialogs = 0;

} // namespace

int32_t OpenDialogForm(OV::VGX::Dialog& dialog, const OV::UIA::WindowParams& params)
{
    // A nested call leaves before the increment, so the count stays 0 or 1.
    if (runningDialogs > 0)
        return 0;
    ++runningDialogs;
    const int32_t ran = dialog.OpenForm(params, 0);
    --runningDialogs;
    return ran;
}

EditorDialog::EditorDialog(OV::VGX::ResourceContainer* resources) : OV::VGX::Dialog(nullptr, nullptr, true)
{
    SetResourceContainer(resources);
    if (OV::VGX::WindowManager* manager = GetManager())
        manager->autoSizeWindow = true;
}

EditorDialog::~EditorDialog()
{
    if (OV::VGX::WindowManager* manager = GetManager())
        manager->RemoveAllForms();
}

bool EditorDialog::HandleWindowEvent(int32_t code, void* data)
{
    const bool answer = OV::VGX::Dialog::HandleWindowEvent(code, data);
    // The base class handles the event first; an empty rectangle skips the centring.
    if (code == OV::UIA::EventWindowCreated && !editorRect_.IsEmpty())
        OV::UIA::CenterWindowInRect(*this, editorRect_);
    return answer;
}

int32_t EditorDialog::Run(GuiContextOwner* owner, const char* title, uint32_t style, bool centre)
{
    OV::UIA::WindowParams params;
    params.mask = OV::UIA::ParamBackground;
    params.flags = style;
    // Without an owner or editor window, the parent bit stays out of the mask.
    if (OV::UIA::WindowBase* parent = owner != nullptr ? owner->GetEditorWindow() : nullptr) {
        params.parent = parent;
        params.mask |= OV::UIA::ParamParent;
    }
    // Otherwise a rectangle set earlier stays and still centres the window.
    if (owner != nullptr && centre)
        editorRect_ = owner->GetEditorWindowRect();
    params.SetTitle(title);
    return OpenDialogForm(*this, params);
}
