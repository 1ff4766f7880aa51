#include "gp/src/Common/CursorScope.h"

#include <atomic>

namespace {

std::atomic<CursorPresenter*> Presenter{nullptr};

void Show(int32_t kind)
{
    if (CursorPresenter* presenter = Presenter.load())
        presenter->ShowCursor(kind);
}

} // namespace

void SetCursorPresenter(CursorPresenter* presenter) { Presenter.store(presenter); }

CursorScope::CursorScope(int32_t kind) { Show(kind); }

CursorScope::~CursorScope() { Show(CursorArrow); }
