#pragma once
// The window system held in memory, for tests: windows keep the pixels
// presented to them, input is injected, time is a virtual clock that only
// moves when told, and each nested modal loop runs the next scripted step
// instead of waiting.

#include "platform/window/Connection.h"
#include "platform/window/InputTranslation.h"

#include <deque>
#include <utility>
#include <map>
#include <vector>

namespace window {

class HeadlessConnection : public Connection {
public:
    int Descriptor() const override { return -1; }
    WindowId Create(const WindowRequest& request) override;
    void Destroy(WindowId window) override;
    void SetGeometry(WindowId window, const Rect& rect) override;
    Rect GetGeometry(WindowId window) const override;
    void Show(WindowId window, bool shown) override;
    void Raise(WindowId window) override;
    void SetTitle(WindowId window, const std::string& utf8) override;
    void SetSizeLimits(WindowId window, const SizeLimits& limits) override;
    void SetIcon(WindowId window, const uint32_t* argb, int32_t width, int32_t height) override;
    bool IsShown(WindowId window) const override;
    Rect GetWorkArea() const override { return workArea_; }
    Point GetScreenOrigin(WindowId window) const override;
    Rect GetFrameExtents(WindowId window) const override;
    void SetState(WindowId window, WindowState state) override;
    WindowState GetState(WindowId window) const override;
    Rect GetNormalGeometry(WindowId window) const override;
    void SetNormalGeometry(WindowId window, const Rect& rect) override;
    void SetFocus(WindowId window) override;
    WindowId GetFocus() const override { return focus_; }
    bool GrabPointer(WindowId window) override;
    void ForwardButton(WindowId target, const Event& event) override;
    bool UngrabPointer() override;
    void Invalidate(WindowId window, const Rect& area) override;
    Rect GetInvalid(WindowId window) const override;
    void PaintNow(WindowId window) override;
    void Present(WindowId window, const uint32_t* pixels, int32_t stride, const Rect& source, int32_t x,
                 int32_t y) override;
    CursorId StandardCursor(PointerShape shape) override;
    CursorId CreateCursor(const uint32_t* argb, int32_t width, int32_t height, int32_t hotX, int32_t hotY) override;
    void FreeCursor(CursorId cursor) override;
    void SetCursor(WindowId window, CursorId cursor) override;
    void AcceptDrops(WindowId window, bool accept) override;
    void Sync() override {}
    void SetTimer(int32_t milliseconds) override;
    void Dispatch() override;
    bool RunModalLoop(const std::function<bool()>& finished) override;
    bool SetClipboardText(const std::string& utf8) override;
    bool GetClipboardText(std::string& utf8) override;
    bool HasClipboardText() override;

    // --- What tests drive ---
    // The desktop's work area (the whole 1280 x 1024 screen by default).
    void SetWorkArea(const Rect& area) { workArea_ = area; }
    // The frame a manager would draw around decorated top-level windows
    // (none by default); maximized windows fill the work area with it.
    void SetFrame(const Rect& extents) { frame_ = extents; }
    uint64_t Now() const { return now_; }
    // The timer's event comes once the clock reaches its period; periods
    // passed in one advance make one event, as with X.
    void AdvanceClock(uint64_t milliseconds);
    // Raw X-style buttons 1..7 (see ButtonTranslator), stamped with Now().
    void InjectButton(WindowId window, uint32_t raw, bool pressed, int32_t x, int32_t y, uint32_t state = 0);
    void InjectMotion(WindowId window, int32_t x, int32_t y, uint32_t state = 0);
    // `baseKeysym` is the key's own symbol (0: the same as `keysym`); the
    // text is the one X would give. A press of a key that is down already
    // is a repeat.
    void InjectKey(WindowId window, uint32_t keycode, uint32_t keysym, bool pressed, uint32_t state = 0,
                   uint32_t baseKeysym = 0);
    void InjectFocus(WindowId window, bool in);
    // The window manager maximizes, minimizes or restores the window by
    // itself (from its frame's buttons, say), as SetState would.
    void InjectState(WindowId window, WindowState state) { SetState(window, state); }
    void InjectCloseRequest(WindowId window);
    // Files another program drops at (x, y) of the window, or of the
    // nearest window around it that takes drops; false (and no event) when
    // none does or its handler refuses them for now.
    bool InjectDrop(WindowId window, int32_t x, int32_t y, std::vector<std::string> names);
    // How many delivered drops the windows took (what the dragging program
    // is told).
    int DropsTaken() const { return dropsTaken_; }
    // A volume mounted or unmounted at the mount point.
    void InjectVolumeChange(const std::string& root, bool arrived);
    // The next modal loop runs `step` (which injects what a user would do),
    // dispatches, and must then be finished.
    void ScriptModalLoop(std::function<void()> step);
    // Modal loops that found no script or were not finished by theirs.
    int FailedModalLoops() const { return failedModalLoops_; }

    // Another program takes the clipboard with this text; one that does
    // not answer leaves every request of ours unanswered.
    void SetForeignClipboardText(const std::string& utf8, bool answers = true);
    // Nobody holds the clipboard.
    void EmptyClipboard();

    // --- What tests inspect ---
    // The text another program would get from the clipboard; false when
    // nobody holds it.
    bool ReadClipboard(std::string& utf8) const;
    bool Exists(WindowId window) const { return windows_.count(window) != 0; }
    std::string GetClassName(WindowId window) const;
    WindowHints GetHints(WindowId window) const;
    // The limits last set for a top-level window (none by default).
    SizeLimits GetSizeLimits(WindowId window) const;
    // Every button sent on with ForwardButton, with its target; one sent to
    // a window of ours also arrives there as input.
    const std::vector<std::pair<WindowId, Event>>& Forwarded() const { return forwarded_; }
    // The window holding the keyboard focus, the pointer grab (0: none).
    WindowId Focused() const { return focus_; }
    WindowId Grabbed() const { return grab_; }
    std::string GetTitle(WindowId window) const;
    // The icon last set: width, height, then the pixels; empty without one.
    std::vector<uint32_t> GetIcon(WindowId window) const;
    WindowKind GetKind(WindowId window) const;
    WindowId GetParent(WindowId window) const;
    // The top-level window (or popup) last raised or shown.
    WindowId Topmost() const;
    // The window's pixels as last presented, row by row, 0 where nothing
    // was; the vector holds width x height words.
    const std::vector<uint32_t>& GetPixels(WindowId window) const;
    // Every present so far, in order: the window and the area of it drawn.
    const std::vector<std::pair<WindowId, Rect>>& Presents() const { return presents_; }
    void ClearPresents() { presents_.clear(); }
    // The cursor the window shows (0: its default).
    CursorId GetCursor(WindowId window) const;
    bool AcceptsDrops(WindowId window) const;
    // A cursor made by CreateCursor: its picture and hot spot as kept.
    struct CursorPicture {
        std::vector<uint32_t> argb;
        int32_t width = 0, height = 0, hotX = 0, hotY = 0;
    };
    const CursorPicture* FindCursorPicture(CursorId cursor) const;
    // Whether the cursor is the standard one of that shape.
    bool IsStandardCursor(CursorId cursor, PointerShape shape) const;

private:
    struct Window {
        WindowRequest request;
        bool shown = false;
        WindowState state = WindowState::Normal;
        Rect normal;
        SizeLimits limits;
        Rect invalid;
        std::vector<uint32_t> pixels;
        std::vector<uint32_t> icon;
        CursorId cursor = 0;
        bool acceptsDrops = false;
    };

    bool IsViewable(WindowId window) const;
    void DestroyTree(WindowId window, bool reported);
    void QueueFocus(WindowId window, bool in);
    const Window* Find(WindowId window) const;
    void Queue(const Event& event) { queue_.push_back(event); }

    std::map<WindowId, Window> windows_;
    std::vector<WindowId> stacking_;
    std::deque<Event> queue_;
    std::deque<std::function<void()>> modalSteps_;
    std::vector<std::pair<WindowId, Event>> forwarded_;
    std::vector<std::pair<WindowId, Rect>> presents_;
    ButtonTranslator buttons_;
    std::map<CursorId, CursorPicture> cursors_;
    CursorId nextCursor_ = 0x1000;
    Rect workArea_{0, 0, 1280, 1024};
    Rect frame_;
    WindowId focus_ = 0;
    WindowId grab_ = 0;
    KeyRepeatTracker repeats_;
    WindowId nextId_ = 0x100;
    uint64_t now_ = 0;
    uint64_t period_ = 0;
    uint64_t nextTimer_ = 0;
    bool timerDue_ = false;
    int failedModalLoops_ = 0;
    int dropsTaken_ = 0;
    bool clipboardHeld_ = false;
    bool clipboardAnswers_ = true;
    std::string clipboard_;
};

} // namespace window
