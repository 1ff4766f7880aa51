/*
 * Runs a window-layer dialog whose content a window manager draws on a child surface. Opening
 * fills in a missing parent and size; the created event then builds the surface, paints the back
 * buffer and moves the focus to the surface. Later events keep the surface as large as the client
 * area and pass sizing, focus, capture and closing matters to the manager. Forms belong in the
 * manager before Open, which takes a missing size from their extent.
 */
#include "vgx/src/Framework/Dialog.h"

#include "uia/src/dialogs/DialogTemplate.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Framework/WindowManager.h"

namespace OV::VGX {

// Bases are built before members, so GetManager() already answers the manager in use; false leaves
// its ownership with the container alone.
Dialog::Dialog(ManagerContainer* parent, WindowManager* manager, bool owns)
    : ManagerContainer(parent, manager, owns), surface_(this, GetManager(), false)
{
}

Dialog::~Dialog() = default;

void Dialog::SetManager(WindowManager* manager, bool owns)
{
    // The surface lets go of the old manager while it still exists.
    surface_.SetManager(manager, false);
    ManagerContainer::SetManager(manager, owns);
}

void Dialog::SetResourceContainer(ResourceContainer* container)
{
    ManagerContainer::SetResourceContainer(container);
    surface_.SetResourceContainer(container);
}

void Dialog::CompleteParams(OV::UIA::WindowParams& params) const
{
    if (!(params.mask & OV::UIA::ParamSize)) {
        OV::UIA::Size extent = GetManager() != nullptr ? GetManager()->GetExtent() : OV::UIA::Size{};
        // With left 50 and an extent 400 wide, right becomes 450. ParamClientSize marks this as
        // the client area, so the frame comes on top.
        params.rect.right = params.rect.left + extent.width;
        params.rect.bottom = params.rect.top + extent.height;
        params.mask |= OV::UIA::ParamSize | OV::UIA::ParamClientSize;
    }
}

bool Dialog::Open(const OV::UIA::WindowParams& params, uint32_t mode)
{
    OV::UIA::WindowParams copy = params;
    if (!(copy.mask & OV::UIA::ParamParent)) {
        ManagerContainer* parent = GetParentContainer();
        if (OV::UIA::WindowBase* window = parent != nullptr ? parent->GetWindow() : nullptr) {
            copy.parent = window;
            copy.mask |= OV::UIA::ParamParent;
        }
    }
    CompleteParams(copy);
    WindowManager* manager = GetManager();
    if (!(copy.flags & DialogFixedFrame) && manager != nullptr && manager->autoSizeWindow &&
        manager->GetCount() == 1 && manager->GetForm(0)->IsResizable())
        copy.flags |= OV::UIA::DialogResizable;
    return Create(copy, mode);
}

int32_t Dialog::OpenForm(const OV::UIA::WindowParams& params, uint32_t mode)
{
    WindowManager* manager = GetManager();
    if (form_ != nullptr && manager != nullptr && manager->GetCount() == 0)
        manager->LoadAndAddFormBelow(form_, formId_, true);
    return Open(params, mode) ? 1 : 0;
}

void Dialog::CreateSurface(const OV::UIA::WindowParams& params)
{
    OV::UIA::WindowParams copy = params;
    if (!(copy.mask & OV::UIA::ParamParent)) {
        // Unlike in Open, the default parent is this dialog itself.
        copy.parent = this;
        copy.mask |= OV::UIA::ParamParent;
    }
    CompleteParams(copy);
    surface_.Create(copy);
}

bool Dialog::HandleWindowEvent(int32_t code, void* data)
{
    // The window layer handles the event first, and its answer stands except for the two size
    // events, where the manager's answer replaces it.
    bool answer = OV::UIA::Dialog::OnEvent(code, data);
    WindowManager* manager = GetManager();
    if (manager == nullptr)
        return answer;
    switch (code) {
    case OV::UIA::EventWindowCreated: {
        OV::UIA::WindowParams params;
        params.mask = OV::UIA::ParamBackground | OV::UIA::ParamParent | OV::UIA::ParamSize;
        params.parent = this;
        OV::UIA::Size extent = manager->GetExtent();
        params.rect = {0, 0, extent.width, extent.height};
        CreateSurface(params);
        // The forms are drawn into the back buffer here because the surface's own paint only
        // presents that buffer.
        manager->Paint(manager->GetBackBuffer(), false);
        surface_.SetFocus();
        break;
    }
    case OV::UIA::EventWindowResized: {
        OV::UIA::Size client, shown;
        GetSize(client, true);
        surface_.GetSize(shown, true);
        // Resizing only on a difference spares the surface a needless size change.
        if (client != shown)
            surface_.SetSize(client, true);
        break;
    }
    case OV::UIA::EventSizeLimits:
    case OV::UIA::EventZoomSize:
        return manager->HandleEvent(code, data);
    case OV::UIA::EventCaptureLost:
    case OV::UIA::EventFocusLost:
    case OV::UIA::EventCloseQuery:
    case OV::UIA::EventCancelQuery:
        // The forms may refuse what the dialog would allow.
        manager->HandleEvent(code, data);
        break;
    default:
        break;
    }
    return answer;
}

} // namespace OV::VGX
