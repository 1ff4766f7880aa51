/*
 * Hosts one form, with an optional second one beneath it, in a dialog and reports whether it was
 * answered. Run sizes and creates the dialog; its created event then makes the surface, a child
 * window that draws the forms and takes the keys. Finish ends the dialog as answered, while End
 * alone leaves Run's result false. Derived classes decide through OnReturn and OnCancel what the
 * keys and the close box do.
 */
#include "VantrelUI/frame/dialogs/FormDialog.h"

#include "uia/src/dialogs/DialogTemplate.h"
#include "uia/src/windows/EventCodes.h"
#include "uia/src/windows/KeyCodes.h"
#include "uia/src/windows/WindowParams.h"
#include "vgx/src/Framework/WindowManager.h"

#include <algorithm>

FormDialog::FormDialog(OV::VGX::ResourceContainer* resources) : surface_(*this)
{
    surface_.SetResourceContainer(resources);
    form_.SetResourceContainer(resources);
    // The form's own size is the dialog's: nothing closes it but its
    // buttons, Return and Escape.
    SetClosePermissions(OV::UIA::DialogCloseBoxCloses | OV::UIA::DialogCancelCloses);
}

FormDialog::~FormDialog()
{
    surface_.Close();
    if (OV::VGX::WindowManager* manager = surface_.GetManager())
        manager->RemoveAllForms();
}

bool FormDialog::Run(const char* title, OV::UIA::WindowBase* owner)
{
    // Cleared on each run, so an earlier answer cannot count for this one.
    answered_ = false;
    // Controls added in code are attached here, with their pictures and
    // fonts.
    if (!form_.IsRealized())
        form_.Realize();
    OV::UIA::Size size = Extent();
    OV::UIA::WindowParams params;
    params.mask = OV::UIA::ParamSize | OV::UIA::ParamTitle;
    params.flags = 0;
    params.rect = {0, 0, size.width, size.height};
    params.SetTitle(title);
    if (owner != nullptr) {
        params.mask |= OV::UIA::ParamParent;
        params.parent = owner;
    }
    bool shown = Create(params, 0);
    // Create returns once the dialog has ended, so answered_ is final here.
    return shown && answered_;
}

OV::UIA::Size FormDialog::Extent() const
{
    OV::UIA::Size size = form_.GetSize();
    if (panel_ != nullptr) {
        OV::UIA::Size second = panel_->GetSize();
        // The forms are stacked: 546 by 376 with a panel of 500 by 100 needs 546 by 476.
        size.width = std::max(size.width, second.width);
        size.height += second.height;
    }
    return size;
}

void FormDialog::Finish()
{
    answered_ = true;
    End();
}

bool FormDialog::OnEvent(int32_t code, void* data)
{
    switch (code) {
    case OV::UIA::EventWindowCreated: {
        OV::UIA::Size size = Extent();
        OV::UIA::WindowParams params;
        params.mask = OV::UIA::ParamParent | OV::UIA::ParamPosition | OV::UIA::ParamSize;
        params.parent = this;
        params.rect = {0, 0, size.width, size.height};
        surface_.Create(params);
        OV::VGX::WindowManager* manager = surface_.GetManager();
        OV::UIA::Size first = form_.GetSize();
        manager->AddForm(&form_, 0, 0, first.width, first.height, true);
        if (panel_ != nullptr) {
            OV::UIA::Size second = panel_->GetSize();
            // The last four numbers are edges, not a size, so the bottom is the first form's
            // height plus the panel's.
            manager->AddForm(panel_, 0, first.height, second.width, first.height + second.height, true);
        }
        manager->Update(nullptr);
        surface_.Show(true);
        // Return is caught in Surface::OnEvent, so the surface needs the focus rather than the
        // dialog around it.
        surface_.SetFocus();
        break;
    }
    case OV::UIA::EventCloseQuery:
    case OV::UIA::EventCancelQuery: {
        auto* query = static_cast<OV::UIA::PermissionQuery*>(data);
        bool ends = OnCancel();
        // Closing this way makes Run return true; a derived class has to tell it from a choice by
        // its own result.
        if (ends)
            answered_ = true;
        query->allowed = ends ? 1 : 0;
        return true;
    }
    case OV::UIA::EventWindowDestroying:
        surface_.Close();
        break;
    default:
        break;
    }
    return Dialog::OnEvent(code, data);
}

bool FormDialog::Surface::OnEvent(int32_t code, void* data)
{
    if (code == OV::UIA::EventKeyDown) {
        const auto* key = static_cast<const OV::UIA::KeyEvent*>(data);
        // Only the low 16 bits are compared, so whatever the upper ones carry does not matter.
        // When OnReturn declines, the key goes on to the window's usual handling.
        if ((key->keyCode & 0xFFFF) == uint32_t(OV::UIA::KeyEnter) && dialog_.OnReturn())
            return true;
    }
    return Window::OnEvent(code, data);
}
