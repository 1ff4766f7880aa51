#pragma once
// A dialog of the window layer that shows forms: it carries a window
// manager and a child window, the surface, on which the manager draws. The
// dialog sizes itself to the forms' extent when it opens, the surface
// follows the dialog's client area, and the window events of both reach
// the manager. The GUI's dialogs derive from it.
//
// The dialog is the manager's first container (its window is the dialog);
// the surface is a second container sharing the manager without owning it,
// and is the manager's host, so that the manager paints into the surface
// and the surface's timer ticks the forms.

#include "uia/src/dialogs/Dialog.h"
#include "uia/src/windows/WindowParams.h"
#include "vgx/src/Framework/ManagerContainer.h"
#include "vgx/src/Framework/Window.h"

#include <cstdint>

namespace OV::VGX {

// The child window of a dialog that its manager draws on: paints the back
// buffer whole when it appears, presents it on every paint, ticks the
// manager with the application's timer while it lives, and passes every
// other event to the manager. A paint ends with the presenting: the forms
// have drawn into the back buffer already.
class DialogSurface : public Window<OV::UIA::ChildWindow> {
public:
    using Window::Window;

    bool OnEvent(int32_t code, void* data) override
    {
        if (code == OV::UIA::EventWindowPaint && GetManager() != nullptr)
            return Present(*static_cast<OV::UIA::PaintEvent*>(data));
        return Window::OnEvent(code, data);
    }
};

class Dialog : public OV::UIA::Dialog, public ManagerContainer {
public:
    // Without a manager a new one is made and owned. The surface shares
    // the manager and becomes its host.
    explicit Dialog(ManagerContainer* parent = nullptr, WindowManager* manager = nullptr, bool owns = true);
    // The surface goes first, then the containers (an owned manager with
    // them), then the dialog of the window layer.
    ~Dialog() override;

    OV::UIA::WindowBase* GetWindow() override { return this; }
    // The surface shares the new manager, and the resource container.
    void SetManager(WindowManager* manager, bool owns) override;
    void SetResourceContainer(ResourceContainer* container) override;

    bool OnEvent(int32_t code, void* data) override { return HandleWindowEvent(code, data); }
    // The window layer's dialog answers first; then the dialog makes and
    // fits its surface, and the manager hears what concerns the forms
    // (see Dialog.cpp).
    virtual bool HandleWindowEvent(int32_t code, void* data);

    // Creates the native dialog; a modal one (mode 0 or DialogModal)
    // returns when it has ended. Without a parent the parent container's
    // window is the parent; without a size the dialog's client area is the
    // manager's extent; unless the flags fix the frame, a manager that
    // sizes its window and holds one resizable form makes the dialog
    // resizable. The answer of the window layer's creation.
    bool Open(const OV::UIA::WindowParams& params, uint32_t mode);
    // The dialog's form and the FRM resource it is read from, placed by
    // OpenForm. The form stays the caller's.
    void SetForm(Form* form, int32_t resourceId)
    {
        form_ = form;
        formId_ = resourceId;
    }
    // What the dialog openers call: places the dialog's form, read from its
    // resource and shown, when the manager holds no form yet (a dialog that
    // placed its form while it was built keeps it), then opens the dialog.
    // 1 when the dialog ran, 0 when it could not be made.
    int32_t OpenForm(const OV::UIA::WindowParams& params, uint32_t mode);
    // The surface as a child window filling the dialog's client area,
    // parent and size completed as Open completes them.
    void CreateSurface(const OV::UIA::WindowParams& params);

    DialogSurface& GetSurface() { return surface_; }

private:
    // The parent and the size Open and CreateSurface fill in when the
    // params leave them out.
    void CompleteParams(OV::UIA::WindowParams& params) const;

    DialogSurface surface_;
    Form* form_ = nullptr;
    int32_t formId_ = 0;
};

// Window flag of Open: the caller fixes the frame, which the dialog then
// never makes resizable.
constexpr uint32_t DialogFixedFrame = 0x1;

} // namespace OV::VGX
