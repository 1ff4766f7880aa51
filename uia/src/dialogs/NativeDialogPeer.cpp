#include "uia/src/dialogs/NativeDialogPeer.h"

#include "platform/window/Connection.h"
#include "uia/src/dialogs/CenterWindow.h"
#include "uia/src/dialogs/DialogResource.h"
#include "uia/src/dialogs/DialogTemplate.h"
#include "uia/src/windows/ModalInputBlock.h"
#include "uia/src/windows/NativeDisplay.h"
#include "uia/src/windows/NestingScope.h"
#include "uia/src/windows/Window.h"
#include "uia/src/windows/WindowClasses.h"

namespace OV::UIA {

namespace {

constexpr uint32_t KeysymEscape = 0xFF1B;

// The window that owns a dialog is a top-level one: a child window of the
// layer hands the dialog on to its parent, up to the first window that is
// not a child of ours (a top-level window, or one another program made).
window::WindowId OwnerHandle(WindowBase* parent)
{
    for (WindowBase* window = parent; window != nullptr; window = window->GetParent()) {
        auto* peer = dynamic_cast<NativeWindowPeer*>(window->GetPeer());
        if (peer == nullptr || (peer->GetStyle() & StyleChild) == 0 || window->GetParent() == nullptr)
            return window->GetHandle();
    }
    return 0;
}

} // namespace

bool NativeDialogPeer::Run(NativeDialogPeer* peer, const WindowParams& params)
{
    if (!peer->Open(params)) {
        WindowBase* front = peer->GetFront();
        if (front != nullptr && front->GetPeer() == peer)
            front->SetPeer(nullptr);
        delete peer;
        return false;
    }
    if (peer->IsModal())
        peer->RunModal();
    else
        // A handler of the created event may have ended it already.
        peer->DeleteIfFinished();
    return true;
}

bool NativeDialogPeer::Open(const WindowParams& params)
{
    WindowBase* parent = (params.mask & ParamParent) ? params.parent : nullptr;
    if (front_ != nullptr && front_->GetDeleteWithNativeWindow())
        deleteFront_ = true;
    if (front_ != nullptr)
        front_->SetParent(parent);
    window::Connection* connection = GetNativeConnection();
    if (connection == nullptr)
        return false;
    window::WindowId owner = OwnerHandle(parent);

    // A template's position counts from the parent's client area.
    Point origin;
    if (parent != nullptr && parent->GetHandle() != 0)
        parent->ClientToScreen(origin);
    DialogTemplate layout = BuildDialogTemplate(params);
    Size client;
    Point at;
    bool centred = false;
    if (!IsModal() || (params.mask & ParamDialogResource)) {
        if (!ReadDialogResourceSize(params.dialogResource, client))
            return false;
        centred = (params.mask & ParamPosition) == 0;
        at = {params.rect.left, params.rect.top};
    } else {
        client = {HorizontalDialogPixels(layout.width), VerticalDialogPixels(layout.height)};
        centred = (layout.style & DialogStyleCentred) != 0;
        at = {origin.x + HorizontalDialogPixels(layout.x), origin.y + VerticalDialogPixels(layout.y)};
    }

    window::WindowRequest request;
    request.kind = owner != 0 ? window::WindowKind::Transient : window::WindowKind::TopLevel;
    request.parent = owner;
    request.rect = {at.x, at.y, at.x + client.width, at.y + client.height};
    request.className = GetWindowClassName(WindowClassKind::Normal);
    request.hints.resizable = (layout.style & StyleThickFrame) != 0;
    request.hints.decorated = (layout.style & StyleCaption) == StyleCaption;
    window::WindowId handle = connection->Create(request);
    if (handle == 0 && owner != 0) {
        // A window of another connection (the host's window around the
        // editor, in the host's own connection) cannot own one of ours: the
        // dialog goes without an owner rather than not at all.
        owner = 0;
        request.kind = window::WindowKind::TopLevel;
        request.parent = 0;
        handle = connection->Create(request);
    }
    if (handle == 0)
        return false;
    AttachHandle(handle);
    parentHandle_ = owner;
    BindPeer(handle, this);
    if (params.mask & ParamTitle)
        SetTitle(layout.title.c_str());

    // The frame is known once the window exists: the position is the
    // frame's, and a centred dialog has the middle of its frame on the
    // middle of the work area.
    Rect frame = Frame();
    if (centred) {
        window::Rect work = connection->GetWorkArea();
        at = CentredPosition({client.width + frame.left + frame.right, client.height + frame.top + frame.bottom},
                             {work.left, work.top, work.right, work.bottom});
    }
    window::Rect inner{at.x + frame.left, at.y + frame.top, at.x + frame.left + client.width,
                       at.y + frame.top + client.height};
    if (!(inner == request.rect))
        connection->SetGeometry(handle, inner);
    reportedSize_ = client;

    ++nesting_;
    int32_t created = -1;
    DispatchEvent(EventWindowCreated, &created, false);
    --nesting_;
    if (handle_ != 0 && !ended_)
        Show(true);
    return true;
}

void NativeDialogPeer::RunModal()
{
    // The peer outlives everything that happens inside its loop.
    ++nesting_;
    CancelPointerHold();
    window::WindowId owner = parentHandle_;
    if (owner != 0)
        BlockInput(owner);
    if (window::Connection* connection = Connection())
        connection->RunModalLoop([this] { return ended_ || handle_ == 0; });
    if (owner != 0)
        UnblockInput(owner);
    if (handle_ != 0)
        NativeWindowPeerBase::Destroy();
    --nesting_;
    DeleteIfFinished();
}

void NativeDialogPeer::End()
{
    if (IsModal())
        ended_ = true;
    else
        NativeWindowPeerBase::Destroy();
}

bool NativeDialogPeer::Destroy()
{
    if (handle_ == 0)
        return false;
    if (!IsModal())
        return NativeWindowPeerBase::Destroy();
    ended_ = true;
    return true;
}

void NativeDialogPeer::BringToTop()
{
    if (!IsModal())
        NativeWindowPeerBase::BringToTop();
}

void NativeDialogPeer::GetRestoredRect(Rect& rect, bool) { rect = Rect{}; }

void NativeDialogPeer::Ask(int32_t code)
{
    PermissionQuery query{1};
    if (DispatchEvent(code, &query, false) && query.allowed != 0 && handle_ != 0)
        End();
}

void NativeDialogPeer::Cancel()
{
    {
        NestingScope scope(nesting_);
        Ask(EventCancelQuery);
    }
    // A modeless dialog that ended is gone.
    DeleteIfFinished();
}

void NativeDialogPeer::WindowProc(const window::Event& event)
{
    switch (event.kind) {
    case window::EventKind::Destroyed:
        // Another program destroyed it.
        DispatchEvent(EventWindowDestroying, nullptr, false);
        NativeWindowGone();
        return;
    case window::EventKind::CloseRequest:
        Ask(EventCloseQuery);
        return;
    case window::EventKind::KeyDown:
        if (event.keysym == KeysymEscape)
            Ask(EventCancelQuery);
        return;
    case window::EventKind::Configure: {
        Size size{event.area.Width(), event.area.Height()};
        if (size == reportedSize_)
            return;
        reportedSize_ = size;
        ResizedEvent resized{0};
        DispatchEvent(EventWindowResized, &resized, false);
        return;
    }
    case window::EventKind::FocusGained:
        NoteActiveWindow(handle_);
        return;
    case window::EventKind::FocusLost:
        ForgetActiveWindow(handle_);
        if (handle_ != 0)
            DispatchEvent(EventFocusLost, nullptr, false);
        return;
    default:
        return;
    }
}

} // namespace OV::UIA
