/*
 * Loads the password form, listens to its two buttons and decides when it may close. The
 * constructor adds the dialog as their listener; button messages then arrive in OnControlMessage,
 * which cancels at once or leaves the decision to Accept. The form carries the outcome: result
 * code and text are written into it before End, so both are in place when the opener reads them.
 */
#include "VantrelUI/rack/PasswordDialog.h"

#include "VantrelUI/base/Dialogs/MessageBoxes.h"
#include "vgx/src/Fields/TextEditControl.h"
#include "vgx/src/Framework/WindowManager.h"

#include <string>

namespace {

constexpr const char* MismatchText = "The two passwords do not match!";
constexpr const char* RemoveQuestion = "Leaving this empty will remove your password.\nReally remove the password?";

std::string FieldText(const OV::VGX::TextEditControl* field)
{
    // A control missing from the form reads as an empty text, so callers need no null check.
    return field != nullptr ? field->GetText() : std::string();
}

} // namespace

void PasswordForm::Realize()
{
    Form::Realize();
    passwordField = dynamic_cast<OV::VGX::TextEditControl*>(FindControl(PasswordField));
    retypeField = dynamic_cast<OV::VGX::TextEditControl*>(FindControl(RetypeField));
    for (int32_t id : {RetypeField, RetypeCaption1, RetypeCaption2, RetypeFrame})
        if (OV::VGX::Control* control = FindControl(id)) {
            control->SetVisible(!singleField);
            control->SetEnabled(!singleField);
        }
}

PasswordDialog::PasswordDialog(OV::VGX::ResourceContainer* resources, bool singleField)
    : EditorDialog(resources), form_(singleField)
{
    form_.SetResourceContainer(resources);
    if (OV::VGX::WindowManager* manager = GetManager())
        manager->LoadAndAddFormBelow(&form_, PasswordForm::ResourceId, true);
    // The buttons can be found only once the form has been loaded above.
    for (int32_t id : {PasswordForm::OkButton, PasswordForm::CancelButton})
        if (OV::VGX::Control* button = form_.FindControl(id))
            button->AddListener(this);
}

bool PasswordDialog::OnControlMessage(int32_t id, int32_t, void*)
{
    if (id == PasswordForm::CancelButton) {
        form_.resultCode = PasswordForm::Cancelled;
        End();
    } else if (id == PasswordForm::OkButton) {
        Accept();
    }
    return true;
}

void PasswordDialog::Accept()
{
    const std::string password = FieldText(form_.passwordField);
    if (!form_.singleField) {
        // Compared byte for byte: letter case counts.
        if (password != FieldText(form_.retypeField)) {
            ShowMessageBox(MismatchText, MessageButtonsOk | MessageIconStop, 0);
            return;
        }
        // Two empty fields match, so they pass the comparison above and need this question; any
        // answer but yes leaves the dialog open.
        if (password.empty() &&
            ShowMessageBox(RemoveQuestion, MessageButtonsYesNo | MessageIconQuestion, 0) != MessageAnswerYes)
            return;
    }
    form_.enteredText = String(password.c_str());
    form_.resultCode = PasswordForm::Accepted;
    End();
}
