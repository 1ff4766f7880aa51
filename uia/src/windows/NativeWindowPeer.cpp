/*
 * Carries out a peer's window operations on the native connection and manages the peer's life from
 * creation to deletion. CreateNative requests a window, binds the peer to its id, corrects the
 * geometry for the frame and then announces it; events come back through CommonEntry to
 * WindowProc. Destroy and the Destroyed event both end in NativeWindowGone, which unbinds the
 * peer, while DeleteIfFinished frees it once no call is nested in it. The connection works in
 * client rectangles, so Expand and Shrink convert to and from outer ones.
 */
#include "uia/src/windows/NativeWindowPeer.h"

#include "gp/src/Text/Utf16String.h"
#include "platform/os/Utf8.h"
#include "platform/window/Connection.h"
#include "uia/src/windows/DragDrop.h"
#include "uia/src/windows/GuiEventEntry.h"
#include "uia/src/graphics/Image.h"
#include "uia/src/windows/Menu.h"
#include "uia/src/windows/Module.h"
#include "uia/src/windows/NativeDisplay.h"
#include "uia/src/windows/NestingScope.h"
#include "uia/src/windows/StandardCursors.h"
#include "uia/src/windows/Window.h"
#include "uia/src/windows/WindowClasses.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace OV::UIA {

namespace {

// Set just while Connection::Create runs, when the new window has no bound peer yet;
// GetCreatingPeer is then the way to reach it.
NativeWindowPeer* creatingPeer = nullptr;

// The size a window gets when its params give none.
constexpr int32_t DefaultWidth = 640;
constexpr int32_t DefaultHeight = 480;
// The system's window colour, for a background given as 0.
constexpr uint32_t SystemWindowColour = 0xFFFFFF;

// Params give colours as 0x00BBGGRR; the layer paints 0x00RRGGBB words.
uint32_t PixelColour(uint32_t colour)
{
    // Red and blue swap ends and green stays: 0x00112233 becomes 0x00332211, and the top byte is
    // dropped.
    return (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}
// How far a moved window stays inside the work area's right and bottom.
constexpr int32_t WorkAreaMargin = 4;

window::Rect ToNative(const Rect& r) { return {r.left, r.top, r.right, r.bottom}; }
Rect FromNative(const window::Rect& r) { return {r.left, r.top, r.right, r.bottom}; }

Rect Moved(const Rect& r, int32_t x, int32_t y) { return {x, y, x + r.Width(), y + r.Height()}; }

std::string ToUtf8(const std::string& narrow)
{
    std::u16string wide;
    Utf16String::AssignFromAnsi(wide, narrow.c_str());
    return os::Utf16ToUtf8(wide);
}

} // namespace

NativeWindowPeer* GetCreatingPeer() { return creatingPeer; }

// --- Life of the peer ---

void NativeWindowPeerBase::CommonEntry(NativeWindowPeerBase* peer, const window::Event& event)
{
    HandleGuiEvent([&] {
        // The scope keeps the peer from being deleted under WindowProc when a handler closes the
        // window.
        CallScope call(*peer);
        peer->WindowProc(event);
        return true;
    });
}

void NativeWindowPeerBase::WindowProc(const window::Event& event)
{
    if (event.kind != window::EventKind::Destroyed)
        return;
    // Another program destroyed it, or its parent went. A handler closing
    // the window again finds it already going.
    destroying_ = true;
    DispatchEvent(EventWindowDestroying, nullptr, false);
    NativeWindowGone();
    destroying_ = false;
}

void NativeWindowPeerBase::NativeWindowGone()
{
    // The binding, the active window and the capture are all keyed by the id, so they are cleared
    // before AttachHandle drops it.
    if (handle_ != 0) {
        UnbindPeer(handle_);
        ForgetActiveWindow(handle_);
        // The window system lets go of a window that goes.
        if (GetInputOwners().capture == handle_)
            GetInputOwners().capture = 0;
    }
    AttachHandle(0);
    // A front that has since been given another peer keeps it.
    if (front_ != nullptr && front_->GetPeer() == this)
        front_->SetPeer(nullptr);
    destroyed_ = true;
}

void NativeWindowPeerBase::DeleteIfFinished()
{
    // Deletion needs the window gone and no call still nested in the peer; whoever ends the last
    // call has to come back here. After this method the peer may no longer exist, so a caller must
    // not touch its members.
    if (!destroyed_ || handle_ != 0 || nesting_ > 0)
        return;
    // With the flag cleared first, a call that comes back here while the front is being deleted
    // stops at the test above instead of deleting the peer twice.
    destroyed_ = false;
    if (deleteFront_ && front_ != nullptr)
        delete std::exchange(front_, nullptr);
    delete this;
}

bool NativeWindowPeerBase::Destroy()
{
    // A window somebody else made is theirs to destroy.
    if (handle_ == 0 || !OwnsNativeWindow())
        return false;
    // A destroying handler that closes the window, or deletes its front,
    // asks for the destruction already under way.
    if (destroying_)
        return true;
    destroying_ = true;
    // Whatever the handlers do, the children are those of this window.
    window::WindowId handle = handle_;
    {
        // While the count is raised, a nested DeleteIfFinished returns early, so the peer survives
        // its own handlers and those of its children.
        NestingScope scope(nesting_);
        DispatchEvent(EventWindowDestroying, nullptr, false);
        // Children go first, each with its own steps. A child's handler may
        // close a sibling, so each is looked up again before it is called.
        std::vector<window::WindowId> children;
        // Ids are collected rather than pointers, because a child's peer may be deleted before its
        // turn comes.
        for (NativeWindowPeerBase* child : BoundChildren(handle))
            children.push_back(child->GetHandle());
        for (window::WindowId id : children) {
            NativeWindowPeerBase* child = FindBoundPeer(id);
            if (child != nullptr && child->GetParentHandle() == handle)
                child->Destroy();
        }
        // A handler or a child's destruction may already have taken the window, and then
        // NativeWindowGone has run.
        if (handle_ != 0) {
            if (window::Connection* connection = Connection())
                connection->Destroy(handle_);
            NativeWindowGone();
        }
    }
    destroying_ = false;
    DeleteIfFinished();
    return true;
}

// --- Operations ---

window::Connection* NativeWindowPeerBase::Connection() const
{
    // Looks up the open connection and never opens one. A peer without a window gets null, which
    // the operations below treat as nothing to do.
    return handle_ != 0 ? FindNativeConnection() : nullptr;
}

Rect NativeWindowPeerBase::Frame() const
{
    window::Connection* connection = Connection();
    return connection != nullptr ? FromNative(connection->GetFrameExtents(handle_)) : Rect{};
}

Rect NativeWindowPeerBase::Expand(const Rect& client) const
{
    Rect frame = Frame();
    // With frame widths of 4, 24, 4 and 4 for left, top, right and bottom, a client area of (10,
    // 30, 110, 130) becomes (6, 6, 114, 134); Shrink turns that back.
    return {client.left - frame.left, client.top - frame.top, client.right + frame.right, client.bottom + frame.bottom};
}

Rect NativeWindowPeerBase::Shrink(const Rect& outer) const
{
    Rect frame = Frame();
    return {outer.left + frame.left, outer.top + frame.top, outer.right - frame.right, outer.bottom - frame.bottom};
}

bool NativeWindowPeerBase::IsVisible() const
{
    window::Connection* connection = Connection();
    return connection != nullptr && connection->IsShown(handle_);
}

void NativeWindowPeerBase::SetTitle(const char* text)
{
    title_ = text != nullptr ? text : "";
    titled_ = true;
    ShowTitle();
}

void NativeWindowPeerBase::ShowTitle()
{
    // title_ stays bare and text_ is what the window shows, so a modified Song reads Song* and
    // loses the star again when the flag goes.
    text_ = modified_ ? title_ + "*" : title_;
    if (window::Connection* connection = Connection())
        connection->SetTitle(handle_, ToUtf8(text_));
}

// The module argument is ignored: the picture comes from the layer's module. If the resource is
// absent or unreadable, the present icon stays.
void NativeWindowPeerBase::SetIcon(const Module*, int32_t iconId)
{
    window::Connection* connection = Connection();
    Module* module = GetModule();
    if (connection == nullptr || module == nullptr)
        return;
    std::unique_ptr<OV::GP::ResourceBinaryReader> reader =
        module->OpenResource(iconId, "PICTURE", OV::GP::LeastSignificantFirst);
    Image picture;
    if (!reader || !picture.ReadTGA(*reader, true) || picture.GetPixels() == nullptr)
        return;
    std::vector<uint32_t> argb(picture.GetPixels(),
                               picture.GetPixels() + size_t(picture.GetWidth()) * size_t(picture.GetHeight()));
    // A picture without transparency may leave its alpha bits clear.
    if (!picture.HasAlpha())
        for (uint32_t& pixel : argb)
            pixel |= 0xFF000000;
    connection->SetIcon(handle_, argb.data(), picture.GetWidth(), picture.GetHeight());
}

void NativeWindowPeerBase::SetMenu(const Menu& menu)
{
    MenuModel* bar = menu.GetHandle();
    // Setting the same bar again would free the bar in use, and a bar held inside the present one
    // would die with it when replaced.
    if (IsChild() || bar == menuBar_.get() || (menuBar_ != nullptr && menuBar_->Holds(bar)))
        return;
    // The peer owns the new bar from here on. The old one is freed at the end of this method
    // unless a menu is being opened, when it is parked in replacedMenuBars_.
    std::unique_ptr<MenuModel> replaced = std::exchange(menuBar_, std::unique_ptr<MenuModel>(bar));
    // The opening walks the bar it was given.
    if (menusOpening_ > 0 && replaced != nullptr)
        replacedMenuBars_.push_back(std::move(replaced));
}

void NativeWindowPeerBase::SetModified(bool modified)
{
    if (modified == modified_)
        return;
    modified_ = modified;
    // A window that never got a title takes the text it shows as its bare title, once, before a
    // star is added. Later changes start from title_, so stars do not pile up.
    if (!titled_) {
        title_ = text_;
        titled_ = true;
    }
    ShowTitle();
}

void NativeWindowPeerBase::SetCursor(CursorHandle cursor)
{
    cursor_ = cursor;
    if (window::Connection* connection = Connection())
        connection->SetCursor(handle_, NativeCursor(*connection, cursor));
}

void NativeWindowPeerBase::ResetCursor()
{
    // Zero means the window has no cursor of its own, so there is nothing to undo.
    if (cursor_ == 0)
        return;
    cursor_ = 0;
    if (window::Connection* connection = Connection())
        connection->SetCursor(handle_, NativeCursor(*connection, GetStandardCursor(window::PointerShape::Arrow)));
}

void NativeWindowPeerBase::AcceptDrops(DragFormat format)
{
    window::Connection* connection = Connection();
    if (format == ShellFileFormat && connection != nullptr)
        connection->AcceptDrops(handle_, true);
}

void NativeWindowPeerBase::Show(bool shown)
{
    if (window::Connection* connection = Connection())
        connection->Show(handle_, shown);
}

void NativeWindowPeerBase::BringToTop()
{
    if (window::Connection* connection = Connection())
        connection->Raise(handle_);
}

void NativeWindowPeerBase::Zoom()
{
    if (handle_ == 0)
        return;
    CallScope call(*this);
    WindowPeer::Zoom();
}

bool NativeWindowPeerBase::IsAtZoomSize()
{
    if (handle_ == 0)
        return false;
    CallScope call(*this);
    return WindowPeer::IsAtZoomSize();
}

void NativeWindowPeerBase::Maximize()
{
    if (window::Connection* connection = Connection()) {
        connection->SetState(handle_, window::WindowState::Maximized);
        connection->Show(handle_, true);
    }
}

void NativeWindowPeerBase::Minimize()
{
    if (window::Connection* connection = Connection())
        connection->SetState(handle_, window::WindowState::Minimized);
}

void NativeWindowPeerBase::Restore()
{
    if (window::Connection* connection = Connection()) {
        connection->SetState(handle_, window::WindowState::Normal);
        connection->Show(handle_, true);
    }
}

bool NativeWindowPeerBase::IsMaximized() const
{
    window::Connection* connection = Connection();
    return connection != nullptr && connection->GetState(handle_) == window::WindowState::Maximized;
}

bool NativeWindowPeerBase::IsMinimized() const
{
    window::Connection* connection = Connection();
    return connection != nullptr && connection->GetState(handle_) == window::WindowState::Minimized;
}

void NativeWindowPeerBase::InvalidateAll()
{
    if (window::Connection* connection = Connection()) {
        window::Rect geometry = connection->GetGeometry(handle_);
        // Geometry is placed relative to the parent or the screen, whereas the area to repaint
        // counts from the window's own corner.
        connection->Invalidate(handle_, {0, 0, geometry.Width(), geometry.Height()});
    }
}

void NativeWindowPeerBase::InvalidateRect(const Rect& rect)
{
    if (window::Connection* connection = Connection())
        connection->Invalidate(handle_, ToNative(rect));
}

void NativeWindowPeerBase::Update()
{
    if (window::Connection* connection = Connection())
        connection->PaintNow(handle_);
}

bool NativeWindowPeerBase::GetUpdateRect(Rect& rect)
{
    window::Connection* connection = Connection();
    rect = connection != nullptr ? FromNative(connection->GetInvalid(handle_)) : Rect{};
    // An empty rectangle, even one with nonzero corners, is handed out as all zeros.
    if (rect.IsEmpty())
        rect = Rect{};
    return !rect.IsEmpty();
}

void NativeWindowPeerBase::GetRect(Rect& rect, bool client)
{
    window::Connection* connection = Connection();
    if (connection == nullptr) {
        rect = Rect{};
        return;
    }
    window::WindowState state = connection->GetState(handle_);
    Rect inner = FromNative(state == window::WindowState::Minimized ? connection->GetNormalGeometry(handle_)
                                                                     : connection->GetGeometry(handle_));
    Rect outer = Expand(inner);
    if (state == window::WindowState::Maximized) {
        // A maximized frame may reach past the screen's edge.
        outer = Moved(outer, std::max(outer.left, 0), std::max(outer.top, 0));
        // The frame was shifted, not clipped: an outer rectangle of (-4, -4, 1924, 1084) becomes
        // (0, 0, 1928, 1088), and the client area follows it.
        inner = Shrink(outer);
    }
    rect = client ? inner : outer;
}

void NativeWindowPeerBase::SetRect(const Rect& rect, bool client)
{
    window::Connection* connection = Connection();
    if (connection == nullptr)
        return;
    Rect outer = client ? Expand(rect) : rect;
    if (!IsNormal()) {
        // A window that is not in its normal state keeps its present size; the rectangle is saved
        // for its restoration, and the handlers are told of a resize all the same.
        SetRestoredRect(outer, false);
        ResizedEvent resized{0};
        DispatchEvent(EventWindowResized, &resized, false);
        return;
    }
    connection->SetGeometry(handle_, ToNative(Shrink(outer)));
}

void NativeWindowPeerBase::SetPosition(const Point& point, bool client)
{
    window::Connection* connection = Connection();
    if (connection == nullptr)
        return;
    Rect frame = Frame();
    Point at = client ? Point{point.x - frame.left, point.y - frame.top} : point;
    Rect work = FromNative(connection->GetWorkArea());
    // Only the right and bottom are limited: with a work area ending at 1920, an x of 3000 becomes
    // 1916, while a negative x passes unchanged.
    at.x = std::min(at.x, work.right - WorkAreaMargin);
    at.y = std::min(at.y, work.bottom - WorkAreaMargin);
    if (IsNormal()) {
        Rect outer = Expand(FromNative(connection->GetGeometry(handle_)));
        connection->SetGeometry(handle_, ToNative(Shrink(Moved(outer, at.x, at.y))));
        return;
    }
    Rect restored;
    GetRestoredRect(restored, false);
    SetRestoredRect(Moved(restored, at.x, at.y), false);
}

void NativeWindowPeerBase::SetSize(const Size& size, bool client)
{
    window::Connection* connection = Connection();
    if (connection == nullptr)
        return;
    Rect frame = Frame();
    Size outer = size;
    if (client) {
        outer.width += frame.left + frame.right;
        outer.height += frame.top + frame.bottom;
    }
    if (IsNormal()) {
        Rect inner = FromNative(connection->GetGeometry(handle_));
        // The corner stays and the frame added above comes off again. A client size of 400 by 300
        // in a frame of 4, 24, 4 and 4 is 408 by 328 outside and goes to the connection as 400 by
        // 300.
        connection->SetGeometry(handle_, {inner.left, inner.top, inner.left + outer.width - frame.left - frame.right,
                                          inner.top + outer.height - frame.top - frame.bottom});
        return;
    }
    Rect restored;
    GetRestoredRect(restored, false);
    restored.right = restored.left + outer.width;
    restored.bottom = restored.top + outer.height;
    SetRestoredRect(restored, false);
    ResizedEvent resized{0};
    DispatchEvent(EventWindowResized, &resized, false);
}

void NativeWindowPeerBase::GetRestoredRect(Rect& rect, bool client)
{
    window::Connection* connection = Connection();
    if (connection == nullptr) {
        rect = Rect{};
        return;
    }
    // The connection keeps the restored geometry as a client rectangle, so SetRestoredRect has to
    // shrink an outer one before storing it.
    Rect inner = FromNative(connection->GetNormalGeometry(handle_));
    rect = client ? inner : Expand(inner);
}

void NativeWindowPeerBase::SetRestoredRect(const Rect& rect, bool client)
{
    if (window::Connection* connection = Connection())
        connection->SetNormalGeometry(handle_, ToNative(client ? rect : Shrink(rect)));
}

void NativeWindowPeerBase::GetPlacement(WindowPlacement& placement)
{
    // Hidden wins over the other states, so a hidden maximized window answers 0. SetPlacement
    // reads the same numbers.
    placement.state = !IsVisible() ? 0 : IsMaximized() ? 3 : IsMinimized() ? 2 : 1;
    Rect inner;
    GetRestoredRect(inner, true);
    Rect outer = Expand(inner);
    // The position is that of the frame but the size is the client area's; SetPlacement expects
    // the same mix.
    placement.normalLeft = outer.left;
    placement.normalTop = outer.top;
    placement.normalClientWidth = inner.Width();
    placement.normalClientHeight = inner.Height();
    // The window system keeps no positions of minimized windows: the
    // caller's minimized position stays as it was.
    placement.layerKind = 0;
    placement.layerIndex = 0;
}

void NativeWindowPeerBase::SetPlacement(const WindowPlacement& placement)
{
    window::Connection* connection = Connection();
    if (connection == nullptr)
        return;
    Rect inner;
    GetRestoredRect(inner, true);
    // The position counts only when both coordinates are given; one alone leaves the restored
    // corner where it was.
    if (placement.normalLeft > PlacementNotGiven && placement.normalTop > PlacementNotGiven) {
        Rect outer = Expand(inner);
        inner = Shrink(Moved(outer, placement.normalLeft, placement.normalTop));
    }
    if (placement.normalClientWidth > 0)
        inner.right = inner.left + placement.normalClientWidth;
    if (placement.normalClientHeight > 0)
        inner.bottom = inner.top + placement.normalClientHeight;
    // Stored before the state changes, so that Restore goes back to the new rectangle. An unknown
    // state changes just this rectangle.
    connection->SetNormalGeometry(handle_, ToNative(inner));
    switch (placement.state) {
    case 0:
        Show(false);
        break;
    case 1:
        Restore();
        break;
    case 2:
        Minimize();
        break;
    case 3:
        Maximize();
        break;
    default:
        break;
    }
}

void NativeWindowPeerBase::ClientToScreen(Point& point)
{
    window::Connection* connection = Connection();
    if (connection == nullptr)
        return;
    window::Point origin = connection->GetScreenOrigin(handle_);
    point.x += origin.x;
    point.y += origin.y;
}

void NativeWindowPeerBase::ClientToScreenRect(Rect& rect)
{
    Point topLeft{rect.left, rect.top}, bottomRight{rect.right, rect.bottom};
    ClientToScreen(topLeft);
    ClientToScreen(bottomRight);
    rect = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

void NativeWindowPeerBase::CaptureMouse()
{
    window::Connection* connection = Connection();
    if (connection == nullptr || !connection->GrabPointer(handle_))
        return;
    // The new holder is recorded before the loser hears of it, so a handler that asks for the
    // holder sees this window. Capturing again by the same window tells nobody.
    window::WindowId previous = std::exchange(GetInputOwners().capture, handle_);
    NativeWindowPeerBase* loser = previous != handle_ ? FindBoundPeer(previous) : nullptr;
    if (loser == nullptr)
        return;
    // The loser, not this peer, needs holding here, as its handler may close its own window.
    CallScope call(*loser);
    loser->DispatchEvent(EventCaptureLost, nullptr, false);
}

bool NativeWindowPeerBase::ReleaseMouse()
{
    window::Connection* connection = Connection();
    if (connection == nullptr || !connection->UngrabPointer())
        return false;
    // Let go, not taken: nobody is told.
    GetInputOwners().capture = 0;
    return true;
}

void NativeWindowPeerBase::CancelMode()
{
    CallScope call(*this);
    DispatchEvent(EventCaptureLost, nullptr, false);
    // The first handler may have closed the window, and then there is no focus to lose.
    if (handle_ != 0)
        DispatchEvent(EventFocusLost, nullptr, false);
}

void CancelPointerHold()
{
    // Clearing the holder first makes a nested call from one of its handlers return at once.
    window::WindowId holder = std::exchange(GetInputOwners().capture, 0);
    if (holder == 0)
        return;
    // With the grab kept, every click would go to the holder, whose input
    // the modal loop holds back.
    if (window::Connection* connection = FindNativeConnection())
        connection->UngrabPointer();
    if (NativeWindowPeerBase* peer = FindBoundPeer(holder))
        peer->CancelMode();
}

void NativeWindowPeerBase::SetFocus()
{
    if (window::Connection* connection = Connection())
        connection->SetFocus(handle_);
}

// --- Windows of the layer's classes ---

void NativeWindowPeer::CreateNative(const WindowParams& params, WindowClassKind kind, uint32_t style, uint32_t exStyle,
                                    bool resizable)
{
    // There is one slot for a peer under creation, so a request made while another window is being
    // created is refused and this peer gets no handle.
    if (creatingPeer != nullptr)
        return;
    kind_ = kind;
    style_ = style;
    exStyle_ = exStyle;
    if (front_ != nullptr && front_->GetDeleteWithNativeWindow())
        deleteFront_ = true;
    if (params.mask & ParamBackground)
        background_ = params.background != 0 ? PixelColour(params.background) : SystemWindowColour;
    WindowBase* parent = (params.mask & ParamParent) ? params.parent : nullptr;
    if (front_ != nullptr)
        front_->SetParent(parent);
    window::WindowId parentHandle = parent != nullptr ? parent->GetHandle() : 0;
    bool child = (style & StyleChild) != 0;

    window::Connection* connection = GetNativeConnection();
    std::string className = GetWindowClassName(kind);
    if (connection == nullptr || className.empty())
        return;
    Rect work = FromNative(connection->GetWorkArea());

    window::WindowRequest request;
    request.kind = child ? window::WindowKind::Child
                         : parentHandle != 0 ? window::WindowKind::Transient : window::WindowKind::TopLevel;
    request.parent = parentHandle;
    request.className = className;
    request.hints.resizable = resizable;
    // The caption style may consist of several bits, so all of them must be set, not just one.
    request.hints.decorated = (style & StyleCaption) == StyleCaption;
    request.hints.above = (exStyle & ExStyleTopmost) != 0;
    request.hints.focusable = (exStyle & ExStyleNoActivate) == 0;
    if (params.mask & ParamTitle) {
        title_ = params.GetTitle();
        titled_ = true;
        text_ = title_;
        request.title = ToUtf8(title_);
    }
    Size size{DefaultWidth, DefaultHeight};
    if (params.mask & ParamSize)
        size = {std::max(params.rect.Width(), 1), std::max(params.rect.Height(), 1)};
    // Without a position a top-level window starts at the work area's
    // corner, a child at its parent's.
    Point position = child ? Point{0, 0} : Point{work.left, work.top};
    if (params.mask & ParamPosition)
        position = {params.rect.left, params.rect.top};
    // A first guess, made without knowing the frame; the geometry is corrected after creation.
    request.rect = ToNative(Moved(Rect{0, 0, size.width, size.height}, position.x, position.y));

    creatingPeer = this;
    window::WindowId handle = connection->Create(request);
    // Cleared whatever happened, so that a failed creation does not refuse
    // every later one.
    creatingPeer = nullptr;
    if (handle == 0)
        return;
    AttachHandle(handle);
    parentHandle_ = parentHandle;
    BindPeer(handle, this);

    // The frame is known once the window exists: the params' window size
    // and position become the client area's, and a top-level window is
    // kept inside the work area.
    Rect frame = Frame();
    // From here on position is the outer corner: a client position of (100, 100) in a frame of 4
    // left and 24 top gives (96, 76), and the frame is added back below.
    if ((params.mask & ParamPosition) && (params.mask & ParamClientPosition))
        position = {position.x - frame.left, position.y - frame.top};
    if (!child)
        position = {std::max(work.left, std::min(position.x, work.right)),
                    std::max(work.top, std::min(position.y, work.bottom))};
    // From here on size is the client size: 640 by 480 outside, less a frame of 4, 24, 4 and 4,
    // leaves 632 by 452.
    if (!((params.mask & ParamSize) && (params.mask & ParamClientSize)))
        size = {std::max(size.width - frame.left - frame.right, 1),
                std::max(size.height - frame.top - frame.bottom, 1)};
    window::Rect inner = ToNative(Moved(Rect{0, 0, size.width, size.height}, position.x + frame.left,
                                        position.y + frame.top));
    // Nothing is sent when the first guess was already right, as with a window without a frame.
    if (!(inner == request.rect))
        connection->SetGeometry(handle, inner);
    reportedSize_ = size;
    {
        // The created handler may close the window, so the peer is held until it returns and
        // handle_ is tested again before showing.
        NestingScope scope(nesting_);
        DispatchEvent(EventWindowCreated, nullptr, false);
        if ((style & StyleVisible) && handle_ != 0)
            Show(true);
    }
    DeleteIfFinished();
}

void NativeWindowPeer::Show(bool shown)
{
    if (handle_ == 0)
        return;
    // The limits' handler may close the window: the peer outlives it.
    CallScope call(*this);
    // Limits are asked for before the window appears; children have none asked.
    if (shown && !IsChild())
        AskSizeLimits();
    NativeWindowPeerBase::Show(shown);
}

void NativeWindowPeer::BringToTop()
{
    if (handle_ == 0)
        return;
    NativeWindowPeerBase::BringToTop();
    CallScope call(*this);
    DispatchEvent(EventWindowRaised, nullptr, false);
}

void NativeWindowPeer::GetPlacement(WindowPlacement& placement)
{
    NativeWindowPeerBase::GetPlacement(placement);
    // The first match wins: a topmost tool popup answers 5, or 10 when it takes no activation, and
    // not 4. Without a match the base's 0 stays.
    if (exStyle_ & ExStyleMdiChild)
        placement.layerKind = 3;
    else if ((style_ & StylePopup) && (exStyle_ & ExStyleToolWindow))
        placement.layerKind = (exStyle_ & ExStyleNoActivate) ? 10 : 5;
    else if (exStyle_ & ExStyleTopmost)
        placement.layerKind = 4;
}

void RTASChildPeer::SetSize(const Size& size, bool)
{
    // The window is not resized here: the callback gets the size as given, whichever kind the
    // ignored flag names, and without a callback nothing happens.
    if (callback_ != nullptr)
        callback_->OnHostResize(size.width, size.height);
}

} // namespace OV::UIA
