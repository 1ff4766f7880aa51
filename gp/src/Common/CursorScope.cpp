/*
 * Turns scope lifetimes into cursor changes. Without a control the kind passes through one
 * program-wide current kind to the presenter; with a control it goes to the widget handler and
 * leaves that current kind untouched.
 */
#include "gp/src/Common/CursorScope.h"

#include <atomic>

namespace {

std::atomic<CursorPresenter*> Presenter{nullptr};
std::atomic<int32_t> CurrentKind{0};
std::atomic<WidgetCursorHandler> WidgetHandler{nullptr};

// Shows the kind when it is not the current one already.
void Change(int32_t kind)
{
    // The kind is recorded even with no presenter set.
    if (CurrentKind.exchange(kind) == kind)
        return;
    if (CursorPresenter* presenter = Presenter.load())
        presenter->ShowCursor(kind);
}

void ShowOver(int32_t kind, OV::VGX::Control* control)
{
    if (WidgetCursorHandler handler = WidgetHandler.load())
        handler(kind, control);
}

} // namespace

void SetWidgetCursorHandler(WidgetCursorHandler handler) { WidgetHandler.store(handler); }

void SetCursorPresenter(CursorPresenter* presenter) { Presenter.store(presenter); }

int32_t GetCurrentCursorKind() { return CurrentKind.load(); }

CursorScope::CursorScope(int32_t kind, OV::VGX::Control* control) : control_(control)
{
    if (control_ != nullptr)
        ShowOver(kind, control_);
    else
        Change(kind);
}

CursorScope::~CursorScope()
{
    // The previous kind is not restored: with two nested scopes of kind 11, the inner end already
    // shows 1.
    if (control_ != nullptr)
        ShowOver(CursorArrow, control_);
    else
        Change(CursorArrow);
}
