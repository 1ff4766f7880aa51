/*
 * Runs a form with two folder fields inside a dialog that ends on one of two buttons. The form
 * keeps no copy of the folders: ChooseFolder writes a chosen folder to the preferences and
 * ShowFolders reads both back from there, so the preferences are the state the methods share. The
 * dialog's constructor loads the form before it looks up the buttons, because they are controls of
 * that form.
 */
#include "VantrelUI/rack/BatchImportDialog.h"

#include "VantrelUI/base/Dialogs/FileDialogRequest.h"
#include "VantrelUI/base/Preferences.h"
#include "uia/src/windows/Window.h"
#include "vgx/src/Fields/TextEditControl.h"
#include "vgx/src/Framework/WindowManager.h"

#include <utility>

namespace {

constexpr const char* NotSetText = "< not set >";

} // namespace

void BatchImportForm::Realize()
{
    Form::Realize();
    // A repeated Realize stops here, so the form is not added to its controls as a listener a
    // second time.
    if (listening_)
        return;
    listening_ = true;
    for (int32_t id : {ProgramFolderField, SampleFolderField, ChooseProgramFolder, ChooseSampleFolder})
        if (OV::VGX::Control* control = FindControl(id))
            control->AddListener(this);
    ShowFolders();
}

void BatchImportForm::ShowFolders()
{
    const Preferences& preferences = GetPreferences();
    const std::pair<int32_t, const Path*> fields[] = {{ProgramFolderField, &preferences.vcDestProgramPath},
                                                      {SampleFolderField, &preferences.vcDestSamplePath}};
    for (auto [id, folder] : fields) {
        auto* field = dynamic_cast<OV::VGX::TextEditControl*>(FindControl(id));
        if (field == nullptr)
            continue;
        if (folder->IsEmpty())
            field->SetText(NotSetText);
        else
            field->SetText(folder->GetDisplayText().Text());
    }
}

void BatchImportForm::ChooseFolder(bool samples)
{
    FileDialogRequest request(FileDialogRequest::FolderBrowser);
    request.ApplySavePreferences();
    // Without a window manager as host, or without a host window, the chooser runs with owner 0.
    auto* manager = dynamic_cast<OV::VGX::WindowManager*>(GetHost());
    OV::UIA::WindowBase* window = manager != nullptr ? manager->GetHostWindow() : nullptr;
    request.owner = window != nullptr ? window->GetHandle() : 0;
    request.SetInitialFolder(Path());
    // If Run returns false, the stored folder and the fields stay as they are.
    if (!request.Run(Path()))
        return;
    Preferences& preferences = GetPreferences();
    (samples ? preferences.vcDestSamplePath : preferences.vcDestProgramPath) = request.result;
    ShowFolders();
}

bool BatchImportForm::OnControlMessage(int32_t id, int32_t, void*)
{
    switch (id) {
    case ProgramFolderField:
    case SampleFolderField:
        ShowFolders();
        break;
    case ChooseProgramFolder:
    case ChooseSampleFolder:
        ChooseFolder(id == ChooseSampleFolder);
        break;
    default:
        break;
    }
    return true;
}

BatchImportDialog::BatchImportDialog(OV::VGX::ResourceContainer* resources) : EditorDialog(resources)
{
    form_.SetResourceContainer(resources);
    if (OV::VGX::WindowManager* manager = GetManager())
        manager->LoadAndAddFormBelow(&form_, BatchImportFormId, true);
    // The dialog listens to these two buttons and the form to its own four controls, so each
    // OnControlMessage gets the ids it handles.
    for (int32_t id : {ConvertButton, CancelButton})
        if (OV::VGX::Control* button = form_.FindControl(id))
            button->AddListener(this);
}

bool BatchImportDialog::OnControlMessage(int32_t id, int32_t, void*)
{
    if (id == ConvertButton || id == CancelButton) {
        // Set before End, so the answer is in place once the dialog closes.
        result = id == ConvertButton ? ConvertResult : CancelResult;
        End();
    }
    return true;
}
