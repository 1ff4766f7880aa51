#pragma once
// The mouse cursor shown over the whole program while an operation runs,
// or over one widget: a scope shows its kind while it exists and brings
// the arrow back when it ends. A cursor is shown only when the kind
// changes, so nested scopes of one kind cost nothing; the end of any scope, an inner one too, brings
// the arrow back (scopes do not remember the kind before them). The window
// layer registers the presenter that shows cursors; until it does, scopes
// only keep the current kind.

#include <cstdint>

namespace OV::VGX {
class Control;
}

enum CursorKind : int32_t {
    CursorArrow = 1,
    CursorSizeNwSe = 2,
    CursorSizeNeSw = 3,
    CursorSizeNs = 4,
    CursorSizeWe = 5,
    CursorSizeAll = 6,
    CursorCross = 7,
    // The module's own cursors (resources 500 to 502).
    CursorModule500 = 8,
    CursorModule501 = 9,
    CursorModule502 = 10,
    CursorWait = 11,
};

class CursorPresenter {
public:
    virtual void ShowCursor(int32_t kind) = 0;

protected:
    ~CursorPresenter() = default;
};

// The presenter scopes use from now on; null for none. Only the thread
// that registers it (the GUI thread) shows cursors through it: a scope of
// another thread makes its kind current and leaves the showing to that
// thread's next ShowCurrentCursor or scope.
void SetCursorPresenter(CursorPresenter* presenter);
// The kind shown over the whole program; 0 before the first scope.
int32_t GetCurrentCursorKind();
// On the presenter's thread (its tick): shows the current kind when it is
// not the one shown; elsewhere nothing.
void ShowCurrentCursor();

// Shows a kind over one widget; the widget library registers it when it
// starts (null: widget scopes show nothing).
using WidgetCursorHandler = void (*)(int32_t kind, OV::VGX::Control* control);
void SetWidgetCursorHandler(WidgetCursorHandler handler);

class CursorScope {
public:
    // Without a control the kind is shown over the whole program.
    explicit CursorScope(int32_t kind, OV::VGX::Control* control = nullptr);
    ~CursorScope();
    CursorScope(const CursorScope&) = delete;
    CursorScope& operator=(const CursorScope&) = delete;

private:
    OV::VGX::Control* control_;
};
