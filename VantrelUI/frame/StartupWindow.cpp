/*
 * Shows a borderless window with version, build date, status text and a progress meter. Open
 * builds the resources, window and form in that order, and Close takes them down, also after a
 * partial Open. The labels and the meter sit in a form nested inside the startup form, so the
 * setters reach them through GetContent and then call Repaint. Before Open or after Close the
 * setters find no controls and do nothing.
 */
#include "VantrelUI/frame/StartupWindow.h"

#include "uia/src/windows/Module.h"
#include "uia/src/windows/WindowClasses.h"
#include "uia/src/windows/WindowParams.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/LevelMonitorControl.h"
#include "vgx/src/Controls/SubFormControl.h"
#include "vgx/src/Framework/Form.h"

#include <new>
#include <string>

namespace {

// A floating window without title bar or system menu.
constexpr uint32_t StartupWindowFlags = OV::UIA::WindowNoTitleBarNoSystemMenu;

template <class Kind>
Kind* ControlOf(OV::VGX::Form* form, int32_t id)
{
    // A null form, an unknown id and a control of another type all give null, so callers need one
    // test.
    return form != nullptr ? dynamic_cast<Kind*>(form->FindControl(id)) : nullptr;
}

} // namespace

bool StartupWindow::Open(OV::UIA::WindowBase* owner)
{
    Close();
    if (!resources_.Open(StartupResourceMaps, StartupResourceMaps))
        return false;
    window_.reset(new (std::nothrow) OV::VGX::Window<OV::UIA::FloatingWindow>());
    OV::VGX::Form* form = new (std::nothrow) OV::VGX::Form();
    if (window_ == nullptr || form == nullptr) {
        // The manager has not been given the form yet, so it is deleted here; deleting a null form
        // is harmless.
        delete form;
        Close();
        return false;
    }
    window_->SetResourceContainer(&resources_);
    OV::VGX::WindowManager* manager = window_->GetManager();
    manager->SetOwnsForms(true);
    OV::UIA::WindowParams params;
    params.mask = OV::UIA::ParamBackground | OV::UIA::ParamPosition | OV::UIA::ParamSize |
                  OV::UIA::ParamClientSize | (owner != nullptr ? OV::UIA::ParamParent : 0);
    params.flags = StartupWindowFlags;
    params.parent = owner;
    // Sized to the forms as the manager places them.
    params.rect = {0, 0, 1, 1};
    window_->Create(params);
    // Creation is judged by the handle. The form still belongs to this method, and form_ is null,
    // so Close does not try to remove it.
    if (window_->GetHandle() == 0) {
        delete form;
        Close();
        return false;
    }
    manager->AddFormFromResource(form, StartupForm, true);
    form_ = form;
    // The extent is known only once the form has been added, which is why the window starts at 1
    // by 1.
    const OV::UIA::Size size = manager->GetExtent();
    OV::UIA::Rect work;
    OV::UIA::GetWorkArea(work);
    window_->SetPosition({(work.Width() - size.width) / 2, (work.Height() - size.height) / 2}, false);
    if (auto* version = ControlOf<OV::VGX::LabelControl>(GetContent(), StartupVersionControl)) {
        std::string text;
        if (const OV::UIA::Module* module = OV::UIA::GetModule())
            module->GetFileVersion(text);
        version->SetTextString(text);
    }
    window_->Show(true);
    manager->Paint(manager->GetBackBuffer(), false);
    window_->Invalidate();
    window_->Update();
    return true;
}

void StartupWindow::SetProgress(int32_t percent, const char* text)
{
    OV::VGX::Form* content = GetContent();
    if (auto* status = ControlOf<OV::VGX::LabelControl>(content, StartupStatusControl))
        status->SetText(text != nullptr ? text : "");
    if (auto* meter = ControlOf<OV::VGX::LevelMonitorControl>(content, StartupMeterControl))
        meter->SetLevel(uint32_t(int64_t(percent) * meter->GetMaximum() / 100));
    Repaint();
}

void StartupWindow::SetBuildDate(const char* text)
{
    if (auto* date = ControlOf<OV::VGX::LabelControl>(GetContent(), StartupBuildDateControl))
        date->SetText(text);
    Repaint();
}

void StartupWindow::Close()
{
    // The form is removed while the manager still exists, since the manager goes with the window.
    // The resources close last because the window was given a pointer to them.
    if (window_ != nullptr) {
        window_->Close();
        if (form_ != nullptr)
            window_->GetManager()->RemoveForm(form_);
    }
    form_ = nullptr;
    window_.reset();
    resources_.Close();
}

OV::VGX::Form* StartupWindow::GetContent() const
{
    auto* content = ControlOf<OV::VGX::SubFormControl>(form_, StartupContentControl);
    return content != nullptr ? content->GetForm() : nullptr;
}

void StartupWindow::Repaint()
{
    if (window_ == nullptr)
        return;
    OV::VGX::WindowManager* manager = window_->GetManager();
    manager->Paint(manager->GetBackBuffer(), true);
    window_->Update();
}
