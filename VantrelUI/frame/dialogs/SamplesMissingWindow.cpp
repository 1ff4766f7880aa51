/*
 * Joins the form to its dialog window and turns the two answer buttons into a result for the
 * loader. The constructor attaches the list, has the form loaded, then listens to the buttons. A
 * click stores the result in the form and ends the dialog, while close requests are refused.
 */
#include "VantrelUI/frame/dialogs/SamplesMissingWindow.h"

#include "uia/src/windows/DragDrop.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Framework/Control.h"
#include "vgx/src/Framework/WindowManager.h"

SamplesMissingWindow::SamplesMissingWindow(OV::VGX::ResourceContainer* resources, const Path& basePath,
                                           MissingSampleList* missingList, bool centre)
    : EditorDialog(resources), centre_(centre)
{
    form_.Attach(this, basePath, missingList);
    form_.SetResourceContainer(resources);
    if (OV::VGX::WindowManager* manager = GetManager())
        manager->LoadAndAddFormBelow(&form_, SamplesMissingForm::ResourceId, true);
    // The lookup has to follow the load, which creates the buttons; one that is not found is
    // passed over.
    for (int32_t id : {SamplesMissingForm::AbortButton, SamplesMissingForm::SkipButton})
        if (OV::VGX::Control* button = form_.FindControl(id))
            button->AddListener(this);
}

bool SamplesMissingWindow::HandleWindowEvent(int32_t code, void* data)
{
    if (code == OV::UIA::EventWindowCreated && OV::UIA::IsDragActive())
        OV::UIA::EndDrag();
    // The base class goes first, so the refusal written below has the last word on the query.
    const bool answer = EditorDialog::HandleWindowEvent(code, data);
    // Neither the close box nor Escape closes it: the loader needs an
    // answer from its buttons.
    if ((code == OV::UIA::EventCloseQuery || code == OV::UIA::EventCancelQuery) && data != nullptr)
        static_cast<OV::UIA::PermissionQuery*>(data)->allowed = 0;
    return answer;
}

bool SamplesMissingWindow::OnControlMessage(int32_t id, int32_t, void*)
{
    // The click is swallowed, not queued: the user has to press again once the search is over.
    if (form_.IsSearching())
        return true;
    if (id == SamplesMissingForm::SkipButton || id == SamplesMissingForm::AbortButton) {
        form_.result = id == SamplesMissingForm::SkipButton ? SkipMissing : AbortLoading;
        End();
    }
    return true;
}
