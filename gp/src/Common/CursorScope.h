#pragma once
// The mouse cursor shown over the whole program while an operation runs: a
// scope shows its kind while it exists and brings the arrow back when it
// ends. The window layer registers the presenter that shows cursors; until
// it does, scopes show nothing.

#include <cstdint>

enum CursorKind : int32_t {
    CursorArrow = 1,
    CursorWait = 11,
};

class CursorPresenter {
public:
    virtual void ShowCursor(int32_t kind) = 0;

protected:
    ~CursorPresenter() = default;
};

// The presenter scopes use from now on; null for none.
void SetCursorPresenter(CursorPresenter* presenter);

class CursorScope {
public:
    explicit CursorScope(int32_t kind);
    ~CursorScope();
    CursorScope(const CursorScope&) = delete;
    CursorScope& operator=(const CursorScope&) = delete;
};
