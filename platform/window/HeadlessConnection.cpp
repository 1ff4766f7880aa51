/*
 * Plays a window system in memory: each window is a record in a map with its geometry, pixels,
 * state and waiting paint area, and requests change that record at once. Events from requests and
 * from the Inject calls go into one queue; Dispatch hands them to the handler, then the due timer,
 * then the paints. The timer follows a clock that AdvanceClock moves, so a test must advance it
 * and dispatch before a Timer event arrives. A modal loop takes its input from a step that
 * ScriptModalLoop has to store beforehand. Where the code climbs through parents, an id missing
 * from the map stands for a foreign window.
 */
#include "platform/window/HeadlessConnection.h"

#include <algorithm>
#include <cstdio>

namespace window {

namespace {

Rect SizeRect(const Rect& rect) { return {0, 0, rect.Width(), rect.Height()}; }

// Standard cursors are numbered below the made ones, by shape.
constexpr CursorId FirstStandardCursor = 0x10;

} // namespace

// Makes the record hidden and without queueing an event; painting starts once Show has marked the
// area. An unknown parent is refused for a transient but accepted for a child, where just 0 fails.
WindowId HeadlessConnection::Create(const WindowRequest& request)
{
    // A parent we do not know stands for a foreign window; only our own
    // windows can own transients.
    if (request.kind == WindowKind::Transient && !Exists(request.parent))
        return 0;
    if (request.kind == WindowKind::Child && request.parent == 0)
        return 0;
    WindowId id = nextId_++;
    Window& window = windows_[id];
    window.request = request;
    // A width or height of zero or less becomes one pixel: left 10 and right 10 give right 11. The
    // pixel buffer below therefore has at least one word.
    window.request.rect.right = std::max(request.rect.right, request.rect.left + 1);
    window.request.rect.bottom = std::max(request.rect.bottom, request.rect.top + 1);
    window.pixels.assign(size_t(window.request.rect.Width()) * size_t(window.request.rect.Height()), 0);
    return id;
}

void HeadlessConnection::Destroy(WindowId id) { DestroyTree(id, false); }

// Removes the window after its children, depth first. `reported` is false for the window the
// caller named and true for its descendants, so they alone get a Destroyed event, children before
// their parents.
void HeadlessConnection::DestroyTree(WindowId id, bool reported)
{
    if (!Exists(id))
        return;
    // The ids are collected first because the recursion erases from windows_, which must not
    // happen while it is being walked.
    std::vector<WindowId> children;
    for (const auto& [child, window] : windows_)
        if (window.request.kind == WindowKind::Child && window.request.parent == id)
            children.push_back(child);
    for (WindowId child : children)
        DestroyTree(child, true);
    windows_.erase(id);
    if (focus_ == id)
        focus_ = 0;
    if (grab_ == id)
        grab_ = 0;
    stacking_.erase(std::remove(stacking_.begin(), stacking_.end(), id), stacking_.end());
    // Events still waiting for the window go too, so the handler gets none for a dead id. This has
    // to come before the Destroyed event is queued, or that would be erased as well.
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [id](const Event& e) { return e.window == id; }),
                 queue_.end());
    if (reported) {
        Event event;
        event.kind = EventKind::Destroyed;
        event.window = id;
        Queue(event);
    }
}

// An empty rectangle is ignored, so a window keeps at least one pixel. A plain move leaves pixels
// and paint area alone; a Configure event is queued in both cases, and Dispatch delivers it ahead
// of the paint.
void HeadlessConnection::SetGeometry(WindowId id, const Rect& rect)
{
    auto found = windows_.find(id);
    if (found == windows_.end() || rect.Empty())
        return;
    Window& window = found->second;
    Rect old = window.request.rect;
    if (rect.Width() != old.Width() || rect.Height() != old.Height()) {
        // Keeps the part both sizes share and fills the rest with 0. From 4x3 to 6x2, two rows of
        // four words are copied, and row 1 moves from offset 4 to offset 6 because the row length
        // changed.
        std::vector<uint32_t> pixels(size_t(rect.Width()) * size_t(rect.Height()), 0);
        int32_t width = std::min(rect.Width(), old.Width());
        for (int32_t row = 0; row < std::min(rect.Height(), old.Height()); ++row)
            std::copy_n(window.pixels.begin() + ptrdiff_t(row) * old.Width(), width,
                        pixels.begin() + ptrdiff_t(row) * rect.Width());
        window.pixels.swap(pixels);
        // As a server without stored backgrounds would: all of it is drawn again.
        window.invalid = SizeRect(rect);
    }
    window.request.rect = rect;
    Event event;
    event.kind = EventKind::Configure;
    event.window = id;
    event.area = rect;
    Queue(event);
}

Rect HeadlessConnection::GetGeometry(WindowId id) const
{
    auto found = windows_.find(id);
    return found != windows_.end() ? found->second.request.rect : Rect{};
}

// Showing marks the whole window for painting, and a window other than a child also comes to the
// top. Repeating the present state does nothing, so it neither repaints nor restacks.
void HeadlessConnection::Show(WindowId id, bool shown)
{
    auto found = windows_.find(id);
    if (found == windows_.end() || found->second.shown == shown)
        return;
    found->second.shown = shown;
    if (shown) {
        found->second.invalid = SizeRect(found->second.request.rect);
        if (found->second.request.kind != WindowKind::Child)
            Raise(id);
    }
}

// The end of stacking_ is the top. Removing the id first keeps it in the list once.
void HeadlessConnection::Raise(WindowId id)
{
    if (!Exists(id))
        return;
    stacking_.erase(std::remove(stacking_.begin(), stacking_.end(), id), stacking_.end());
    stacking_.push_back(id);
}

void HeadlessConnection::SetTitle(WindowId id, const std::string& utf8)
{
    auto found = windows_.find(id);
    if (found != windows_.end())
        found->second.request.title = utf8;
}

// The limits are just recorded: they bind the user's resizing, so SetGeometry does not clamp to
// them.
void HeadlessConnection::SetSizeLimits(WindowId id, const SizeLimits& limits)
{
    auto found = windows_.find(id);
    if (found == windows_.end())
        return;
    WindowKind kind = found->second.request.kind;
    if (kind == WindowKind::TopLevel || kind == WindowKind::Transient)
        found->second.limits = limits;
}

SizeLimits HeadlessConnection::GetSizeLimits(WindowId id) const
{
    const Window* window = Find(id);
    return window != nullptr ? window->limits : SizeLimits{};
}

// The icon is stored as width, height and then the pixels, so a 2x1 picture becomes four words: 2,
// 1 and its two pixels. An empty vector means no icon was set.
void HeadlessConnection::SetIcon(WindowId id, const uint32_t* argb, int32_t width, int32_t height)
{
    auto found = windows_.find(id);
    if (found == windows_.end() || width <= 0 || height <= 0)
        return;
    std::vector<uint32_t>& icon = found->second.icon;
    icon.assign({uint32_t(width), uint32_t(height)});
    icon.insert(icon.end(), argb, argb + size_t(width) * size_t(height));
}

// The area is clipped to the window before it is added to what already waits. Nothing is queued;
// Dispatch and PaintNow look at the area itself.
void HeadlessConnection::Invalidate(WindowId id, const Rect& area)
{
    auto found = windows_.find(id);
    if (found == windows_.end())
        return;
    Window& window = found->second;
    window.invalid = Union(window.invalid, Intersection(area, SizeRect(window.request.rect)));
}

// Copies the visible part and notes the clipped target in presents_. The area waiting for paint is
// not touched.
void HeadlessConnection::Present(WindowId id, const uint32_t* pixels, int32_t stride, const Rect& source, int32_t x,
                                 int32_t y)
{
    auto found = windows_.find(id);
    if (found == windows_.end() || pixels == nullptr || source.Empty())
        return;
    Window& window = found->second;
    Rect target = Intersection({x, y, x + source.Width(), y + source.Height()}, SizeRect(window.request.rect));
    presents_.emplace_back(id, target);
    int32_t width = window.request.rect.Width();
    for (int32_t row = target.top; row < target.bottom; ++row) {
        // What clipping cut off at the top and left is skipped in the source too. A 10x10 source
        // at (0, 0) put at x = -3, y = 5 in a 20x20 window gives the target (0, 5, 7, 15); window
        // row 5 reads source row 0 from column 3, seven words.
        const uint32_t* from =
            pixels + ptrdiff_t(source.top + row - y) * stride + (source.left + target.left - x);
        std::copy_n(from, target.Width(), window.pixels.begin() + ptrdiff_t(row) * width + target.left);
    }
}

// The id is computed from the shape and nothing is stored, so repeated calls agree: Hand, the
// third shape, gives 0x12.
CursorId HeadlessConnection::StandardCursor(PointerShape shape) { return FirstStandardCursor + CursorId(shape); }

// Keeps a copy of the picture as given, alpha included. nextCursor_ moves on only after success,
// so a refused picture uses up no id.
CursorId HeadlessConnection::CreateCursor(const uint32_t* argb, int32_t width, int32_t height, int32_t hotX,
                                          int32_t hotY)
{
    if (argb == nullptr || width <= 0 || height <= 0 || width > MaxCursorSize || height > MaxCursorSize)
        return 0;
    CursorPicture& picture = cursors_[nextCursor_];
    picture.argb.assign(argb, argb + ptrdiff_t(width) * height);
    picture.width = width;
    picture.height = height;
    // Holds the hot spot inside the picture: for a width of 16, 20 becomes 15 and -1 becomes 0.
    picture.hotX = std::clamp(hotX, 0, width - 1);
    picture.hotY = std::clamp(hotY, 0, height - 1);
    return nextCursor_++;
}

// Standard cursors are not in cursors_, so the erase finds nothing for them and they stay. Windows
// showing the freed cursor are reset so that none keeps a dead id.
void HeadlessConnection::FreeCursor(CursorId cursor)
{
    if (cursors_.erase(cursor) == 0)
        return;
    for (auto& [id, window] : windows_)
        if (window.cursor == cursor)
            window.cursor = 0;
}

void HeadlessConnection::SetCursor(WindowId id, CursorId cursor)
{
    auto found = windows_.find(id);
    if (found != windows_.end())
        found->second.cursor = cursor;
}

void HeadlessConnection::AcceptDrops(WindowId id, bool accept)
{
    auto found = windows_.find(id);
    if (found != windows_.end())
        found->second.acceptsDrops = accept;
}

// Zero or less stops the timer. Each call restarts the period from the present clock and drops a
// tick that was due but not yet delivered.
void HeadlessConnection::SetTimer(int32_t milliseconds)
{
    period_ = milliseconds > 0 ? uint64_t(milliseconds) : 0;
    nextTimer_ = now_ + period_;
    timerDue_ = false;
}

// Started at 100 with a period of 50, the timer is next due at 150. Advancing by 170 to 270 passes
// 150, 200 and 250 but sets the flag once, and the next tick is at 320. Advancing again before
// Dispatch still leaves one event.
void HeadlessConnection::AdvanceClock(uint64_t milliseconds)
{
    now_ += milliseconds;
    // As in X: periods missed are not made up, one event and then the next
    // period.
    if (period_ != 0 && nextTimer_ <= now_) {
        timerDue_ = true;
        nextTimer_ = now_ + period_;
    }
}

// The translator gets the scripted clock as the event's time. When it turns the raw button down,
// or the window is unknown, nothing is queued.
void HeadlessConnection::InjectButton(WindowId id, uint32_t raw, bool pressed, int32_t x, int32_t y, uint32_t state)
{
    Event event;
    if (Exists(id) && buttons_.Translate(id, raw, pressed, x, y, state, now_, event))
        Queue(event);
}

void HeadlessConnection::InjectMotion(WindowId id, int32_t x, int32_t y, uint32_t state)
{
    Event event;
    event.kind = EventKind::Motion;
    event.window = id;
    event.x = x;
    event.y = y;
    event.state = state;
    Queue(event);
}

// With 0 for `baseKeysym` the event carries `keysym` in both fields. repeats_ notes keys in the
// order they are injected, not when Dispatch delivers them.
void HeadlessConnection::InjectKey(WindowId id, uint32_t keycode, uint32_t keysym, bool pressed, uint32_t state,
                                   uint32_t baseKeysym)
{
    Event event;
    event.kind = pressed ? EventKind::KeyDown : EventKind::KeyUp;
    event.window = id;
    event.keycode = keycode;
    event.keysym = keysym;
    event.baseKeysym = baseKeysym != 0 ? baseKeysym : keysym;
    event.state = state;
    event.text = KeyText(keysym, state);
    repeats_.Note(event);
    Queue(event);
}

// Unlike SetFocus, this queues one event: the window that held the focus before is not told, so a
// test that needs its FocusLost injects that first.
void HeadlessConnection::InjectFocus(WindowId id, bool in)
{
    // As with X, the focus is where it went before its events are read.
    if (in)
        focus_ = id;
    else if (focus_ == id)
        focus_ = 0;
    QueueFocus(id, in);
}

void HeadlessConnection::InjectCloseRequest(WindowId id)
{
    Event event;
    event.kind = EventKind::CloseRequest;
    event.window = id;
    Queue(event);
}

// True means the drop was queued, not that the window took it; that is decided in Dispatch, which
// counts the taken ones in dropsTaken_.
bool HeadlessConnection::InjectDrop(WindowId id, int32_t x, int32_t y, std::vector<std::string> names)
{
    // Outwards through the parents, as X finds the window for a drop.
    for (const Window* window = Find(id); window != nullptr && !window->acceptsDrops;) {
        if (window->request.kind != WindowKind::Child)
            return false;
        // The position is carried into the parent's coordinates at each step out: (5, 6) in a
        // child at (30, 40) becomes (35, 46) in its parent.
        x += window->request.rect.left;
        y += window->request.rect.top;
        id = window->request.parent;
        window = Find(id);
    }
    // The walk may also have ended at an unknown parent, for which AcceptsDrops answers false. The
    // handler is asked now, since the dragging side needs its answer before the drop is delivered.
    if (!AcceptsDrops(id) || !HandlerTakesDrop(id))
        return false;
    Event event;
    event.kind = EventKind::Drop;
    event.window = id;
    event.x = x;
    event.y = y;
    event.names = std::move(names);
    Queue(event);
    return true;
}

// The event belongs to no particular window; the mount's root travels in `text`.
void HeadlessConnection::InjectVolumeChange(const std::string& root, bool arrived)
{
    Event event;
    event.kind = arrived ? EventKind::VolumeArrived : EventKind::VolumeRemoved;
    event.text = root;
    Queue(event);
}

// Steps are used first in, first out, one for each modal loop that is not already finished when it
// starts.
void HeadlessConnection::ScriptModalLoop(std::function<void()> step) { modalSteps_.push_back(std::move(step)); }

// The window's own flag, whatever its parents are; IsViewable also looks at those.
bool HeadlessConnection::IsShown(WindowId id) const
{
    const Window* window = Find(id);
    return window != nullptr && window->shown;
}

const HeadlessConnection::Window* HeadlessConnection::Find(WindowId id) const
{
    auto found = windows_.find(id);
    return found != windows_.end() ? &found->second : nullptr;
}

std::string HeadlessConnection::GetClassName(WindowId id) const
{
    const Window* window = Find(id);
    return window != nullptr ? window->request.className : std::string();
}

WindowHints HeadlessConnection::GetHints(WindowId id) const
{
    const Window* window = Find(id);
    return window != nullptr ? window->request.hints : WindowHints{};
}

// Adds up positions outwards until a window that is not a child: a child at (10, 20) in a
// top-level window at (100, 50) is at (110, 70). A transient's position is already the screen's,
// so its owner is not added.
Point HeadlessConnection::GetScreenOrigin(WindowId id) const
{
    // A foreign parent stands at the screen's origin.
    Point origin;
    for (const Window* window = Find(id); window != nullptr;) {
        origin.x += window->request.rect.left;
        origin.y += window->request.rect.top;
        if (window->request.kind != WindowKind::Child)
            break;
        window = Find(window->request.parent);
    }
    return origin;
}

Rect HeadlessConnection::GetFrameExtents(WindowId id) const
{
    const Window* window = Find(id);
    bool framed = window != nullptr &&
                  (window->request.kind == WindowKind::TopLevel || window->request.kind == WindowKind::Transient) &&
                  window->request.hints.decorated;
    return framed ? frame_ : Rect{};
}

// The new state is stored before any event is queued, so a handler that asks GetState on
// StateChange sees it. Minimizing leaves the geometry as it is.
void HeadlessConnection::SetState(WindowId id, WindowState state)
{
    auto found = windows_.find(id);
    if (found == windows_.end() || found->second.state == state)
        return;
    Window& window = found->second;
    // Saved only when leaving Normal. Going from maximized to minimized must not replace the
    // normal geometry with the maximized one.
    if (window.state == WindowState::Normal)
        window.normal = window.request.rect;
    window.state = state;
    // As a manager would: a maximized window's frame fills the work area.
    if (state == WindowState::Maximized)
        SetGeometry(id, {workArea_.left + frame_.left, workArea_.top + frame_.top, workArea_.right - frame_.right,
                         workArea_.bottom - frame_.bottom});
    else if (state == WindowState::Normal)
        SetGeometry(id, window.normal);
    Event event;
    event.kind = EventKind::StateChange;
    event.window = id;
    Queue(event);
}

WindowState HeadlessConnection::GetState(WindowId id) const
{
    const Window* window = Find(id);
    return window != nullptr ? window->state : WindowState::Normal;
}

Rect HeadlessConnection::GetNormalGeometry(WindowId id) const
{
    const Window* window = Find(id);
    if (window == nullptr)
        return {};
    return window->state == WindowState::Normal ? window->request.rect : window->normal;
}

// Outside Normal the rectangle is just kept, without an event; SetState applies it when the window
// returns to Normal.
void HeadlessConnection::SetNormalGeometry(WindowId id, const Rect& rect)
{
    auto found = windows_.find(id);
    if (found == windows_.end() || rect.Empty())
        return;
    if (found->second.state == WindowState::Normal)
        SetGeometry(id, rect);
    else
        found->second.normal = rect;
}

void HeadlessConnection::QueueFocus(WindowId id, bool in)
{
    // Keys held while the focus leaves are released elsewhere.
    if (!in)
        repeats_.ReleaseAll();
    Event event;
    event.kind = in ? EventKind::FocusGained : EventKind::FocusLost;
    event.window = id;
    Queue(event);
}

// The loser's event is queued before the winner's, while focus_ changes at once, so GetFocus can
// be ahead of the events. Focusing the holder again queues nothing.
void HeadlessConnection::SetFocus(WindowId id)
{
    if (!Exists(id) || focus_ == id)
        return;
    if (focus_ != 0)
        QueueFocus(focus_, false);
    focus_ = id;
    QueueFocus(id, true);
}

// Exists has to be asked as well, because IsViewable answers true for an unknown id. A later grab
// replaces the earlier one.
bool HeadlessConnection::GrabPointer(WindowId id)
{
    // As X refuses a grab for a window that is not shown.
    if (!Exists(id) || !IsViewable(id))
        return false;
    grab_ = id;
    return true;
}


// Each call is recorded, also for a foreign target, which gets no event here. The position is
// already in the target's coordinates, so just the window id is replaced.
void HeadlessConnection::ForwardButton(WindowId target, const Event& event)
{
    forwarded_.emplace_back(target, event);
    if (!Exists(target))
        return;
    Event arriving = event;
    arriving.window = target;
    Queue(arriving);
}

bool HeadlessConnection::UngrabPointer()
{
    grab_ = 0;
    return true;
}

Rect HeadlessConnection::GetInvalid(WindowId id) const
{
    const Window* window = Find(id);
    return window != nullptr ? window->invalid : Rect{};
}

// Delivers directly, ahead of events still in the queue.
void HeadlessConnection::PaintNow(WindowId id)
{
    auto found = windows_.find(id);
    if (found == windows_.end() || found->second.invalid.Empty() || !IsViewable(id))
        return;
    Event paint;
    paint.kind = EventKind::Paint;
    paint.window = id;
    paint.area = found->second.invalid;
    // Cleared before delivery, so that what the handler invalidates while painting is kept for the
    // next paint. Nothing reads `found` afterwards, as the handler may have destroyed the window.
    found->second.invalid = Rect{};
    Deliver(paint);
}

std::string HeadlessConnection::GetTitle(WindowId id) const
{
    auto found = windows_.find(id);
    return found != windows_.end() ? found->second.request.title : std::string();
}

std::vector<uint32_t> HeadlessConnection::GetIcon(WindowId id) const
{
    auto found = windows_.find(id);
    return found != windows_.end() ? found->second.icon : std::vector<uint32_t>();
}

WindowKind HeadlessConnection::GetKind(WindowId id) const
{
    auto found = windows_.find(id);
    return found != windows_.end() ? found->second.request.kind : WindowKind::TopLevel;
}

WindowId HeadlessConnection::GetParent(WindowId id) const
{
    auto found = windows_.find(id);
    return found != windows_.end() ? found->second.request.parent : 0;
}

// Searches from the end of stacking_, where Raise puts windows. Children are passed over because
// Raise accepts them too.
WindowId HeadlessConnection::Topmost() const
{
    for (auto it = stacking_.rbegin(); it != stacking_.rend(); ++it)
        if (GetKind(*it) != WindowKind::Child)
            return *it;
    return 0;
}

// Returns a reference, so an unknown window needs the static empty vector to refer to. The
// reference must not be kept past the window's destruction, and a resize changes the size of what
// it shows.
const std::vector<uint32_t>& HeadlessConnection::GetPixels(WindowId id) const
{
    static const std::vector<uint32_t> none;
    auto found = windows_.find(id);
    return found != windows_.end() ? found->second.pixels : none;
}

CursorId HeadlessConnection::GetCursor(WindowId id) const
{
    auto found = windows_.find(id);
    return found != windows_.end() ? found->second.cursor : 0;
}

bool HeadlessConnection::AcceptsDrops(WindowId id) const
{
    auto found = windows_.find(id);
    return found != windows_.end() && found->second.acceptsDrops;
}

// Null also for standard cursors, which have no stored picture.
const HeadlessConnection::CursorPicture* HeadlessConnection::FindCursorPicture(CursorId cursor) const
{
    auto found = cursors_.find(cursor);
    return found != cursors_.end() ? &found->second : nullptr;
}

bool HeadlessConnection::IsStandardCursor(CursorId cursor, PointerShape shape) const
{
    return cursor == FirstStandardCursor + CursorId(shape);
}

// Climbs through the parents while the windows are children, and one hidden window on the way
// makes the answer false. A transient or popup counts by its own flag, even when its owner is
// hidden.
bool HeadlessConnection::IsViewable(WindowId id) const
{
    for (;;) {
        auto found = windows_.find(id);
        if (found == windows_.end())
            // A foreign parent counts as shown.
            return true;
        if (!found->second.shown)
            return false;
        if (found->second.request.kind != WindowKind::Child)
            return true;
        id = found->second.request.parent;
    }
}

void HeadlessConnection::Dispatch()
{
    // Only what waits now: events that handlers queue wait for the next call.
    size_t waiting = queue_.size();
    // The queue is tested as well as the count, because a handler can shorten it by destroying a
    // window or by running a nested loop. The event is copied and popped before delivery for the
    // same reason.
    for (; waiting > 0 && !queue_.empty(); --waiting) {
        Event event = queue_.front();
        queue_.pop_front();
        if (event.kind != EventKind::Drop)
            Deliver(event);
        else if (DeliverDrop(event))
            ++dropsTaken_;
    }
    if (timerDue_) {
        // Cleared first, so a nested Dispatch inside the handler does not deliver the same tick
        // again.
        timerDue_ = false;
        Event timer;
        timer.kind = EventKind::Timer;
        Deliver(timer);
    }
    // The ids are gathered before painting because handlers may create or destroy windows, which
    // would upset a walk over windows_. Each is looked up again below and skipped when it is gone.
    std::vector<WindowId> painted;
    for (const auto& [id, window] : windows_)
        if (!window.invalid.Empty() && IsViewable(id))
            painted.push_back(id);
    for (WindowId id : painted) {
        auto found = windows_.find(id);
        if (found == windows_.end())
            continue;
        Event paint;
        paint.kind = EventKind::Paint;
        paint.window = id;
        paint.area = found->second.invalid;
        found->second.invalid = Rect{};
        Deliver(paint);
    }
}

// Runs one scripted step and dispatches what follows from it. It never waits: without a step, or
// when the events run out before `finished` answers true, it counts a failure and returns false.
bool HeadlessConnection::RunModalLoop(const std::function<bool()>& finished)
{
    // A loop that is already finished uses up no step, which stays for the next one.
    if (finished())
        return true;
    if (modalSteps_.empty()) {
        ++failedModalLoops_;
        std::fputs("window: a modal loop ran without a scripted step\n", stderr);
        return false;
    }
    // Taken off the queue before it runs, because the step may itself open a modal loop, which
    // then takes the following step.
    std::function<void()> step = std::move(modalSteps_.front());
    modalSteps_.pop_front();
    step();
    // Handlers that queue an event for each one they get would keep the
    // loop busy for ever; a script needs a handful of rounds.
    constexpr int MaxRounds = 1000;
    int rounds = 0;
    for (; rounds < MaxRounds && !finished() && (!queue_.empty() || timerDue_); ++rounds)
        Dispatch();
    // The loop above looks at events and the timer but not at waiting paints, so one more round
    // delivers those. It is left out when the rounds ran out.
    if (rounds < MaxRounds)
        Dispatch();
    // Asked again because that last round may have finished the loop.
    if (finished())
        return true;
    ++failedModalLoops_;
    std::fputs("window: a scripted modal loop did not finish\n", stderr);
    return false;
}

bool HeadlessConnection::SetClipboardText(const std::string& utf8)
{
    clipboardHeld_ = true;
    clipboardAnswers_ = true;
    clipboard_ = utf8;
    return true;
}

// Fails at once for an owner set not to answer, where a real one would use up the wait.
bool HeadlessConnection::GetClipboardText(std::string& utf8)
{
    if (!clipboardHeld_ || !clipboardAnswers_)
        return false;
    utf8 = clipboard_;
    return true;
}

bool HeadlessConnection::HasClipboardText() { return clipboardHeld_ && clipboardAnswers_; }

// Stands for another program taking the clipboard; with `answers` false it holds text but
// GetClipboardText and HasClipboardText fail.
void HeadlessConnection::SetForeignClipboardText(const std::string& utf8, bool answers)
{
    clipboardHeld_ = true;
    clipboardAnswers_ = answers;
    clipboard_ = utf8;
}

void HeadlessConnection::EmptyClipboard()
{
    clipboardHeld_ = false;
    clipboard_.clear();
}

// Looks at the stored text whether or not its owner answers, so it can succeed where
// GetClipboardText fails.
bool HeadlessConnection::ReadClipboard(std::string& utf8) const
{
    if (!clipboardHeld_)
        return false;
    utf8 = clipboard_;
    return true;
}

} // namespace window
