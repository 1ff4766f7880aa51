/*
 * Tracks one program-wide cursor kind and passes it to the registered presenter, or hands a
 * widget's kind straight to the widget handler. Scopes with no control go through Change, which
 * stores the kind on any thread and then tries Present; only the presenter's thread gets past the
 * check there.
 */
#include "gp/src/Screen/CursorScope.h"

#include <atomic>
#include <thread>

namespace {

std::atomic<CursorPresenter*> Presenter{nullptr};
std::atomic<std::thread::id> PresenterThread{};
std::atomic<int32_t> CurrentKind{0};
// The kind the presenter last showed; windows start with their own cursor,
// which the arrow stands for.
std::atomic<int32_t> ShownKind{CursorArrow};
std::atomic<WidgetCursorHandler> WidgetHandler{nullptr};

// The window system is the GUI thread's alone: other threads only count.
void Present()
{
    CursorPresenter* presenter = Presenter.load();
    if (presenter == nullptr || PresenterThread.load() != std::this_thread::get_id())
        return;
    int32_t kind = CurrentKind.load();
    // The exchange records the kind and tells whether it was shown already; 0 means no scope has
    // run yet.
    if (kind == 0 || ShownKind.exchange(kind) == kind)
        return;
    presenter->ShowCursor(kind);
}

void Change(int32_t kind)
{
    CurrentKind.store(kind);
    Present();
}

void ShowOver(int32_t kind, OV::VGX::Control* control)
{
    if (WidgetCursorHandler handler = WidgetHandler.load())
        handler(kind, control);
}

} // namespace

void SetWidgetCursorHandler(WidgetCursorHandler handler) { WidgetHandler.store(handler); }

void SetCursorPresenter(CursorPresenter* presenter)
{
    PresenterThread.store(std::this_thread::get_id());
    ShownKind.store(CursorArrow);
    // Stored last, so that a thread that loads the new presenter also finds its thread and the
    // reset shown kind.
    Presenter.store(presenter);
}

int32_t GetCurrentCursorKind() { return CurrentKind.load(); }

void ShowCurrentCursor() { Present(); }

CursorScope::CursorScope(int32_t kind, OV::VGX::Control* control) : control_(control)
{
    if (control_ != nullptr)
        ShowOver(kind, control_);
    else
        Change(kind);
}

CursorScope::~CursorScope()
{
    if (control_ != nullptr)
        ShowOver(CursorArrow, control_);
    else
        Change(CursorArrow);
}
