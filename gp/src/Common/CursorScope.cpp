#include "gp/src/Common/CursorScope.h"

#include <atomic>

namespace {

std::atomic<CursorPresenter*> Presenter{nullptr};
std::atomic<int32_t> CurrentKind{0};

// Shows the kind when it is not the current one already.
void Change(int32_t kind)
{
    if (CurrentKind.exchange(kind) == kind)
        return;
    if (CursorPresenter* presenter = Presenter.load())
        presenter->ShowCursor(kind);
}

} // namespace

void SetCursorPresenter(CursorPresenter* presenter) { Presenter.store(presenter); }

int32_t GetCurrentCursorKind() { return CurrentKind.load(); }

CursorScope::CursorScope(int32_t kind) { Change(kind); }

CursorScope::~CursorScope() { Change(CursorArrow); }
