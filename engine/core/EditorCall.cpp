/*
 * Counts the short holds on an engine's attached editor and links each thread's holds from the
 * innermost outwards, so that a detach can tell its own thread's holds from those of others.
 */
#include "engine/core/EditorCall.h"

#include <mutex>
#include <utility>

namespace {

// The innermost hold the thread is inside, linked to those outside it.
thread_local EditorCall* innermostHold = nullptr;

} // namespace

EditorCall::EditorCall(Engine& engine, GuiServices* gui, bool anyAttached) : engine_(engine)
{
    std::lock_guard<std::mutex> guard(engine.editorCallLock);
    GuiServices* attached = engine.GetAttachedGui();
    if (attached == nullptr || (!anyAttached && attached != gui))
        return;
    gui_ = attached;
    ++engine.editorCalls;
    outer_ = std::exchange(innermostHold, this);
}

EditorCall::~EditorCall()
{
    if (gui_ == nullptr)
        return;
    {
        std::lock_guard<std::mutex> guard(engine_.editorCallLock);
        --engine_.editorCalls;
        // Holds must end on the thread that took them, in reverse order, or this list would lose
        // entries.
        innermostHold = outer_;
    }
    engine_.editorCallEnded.notify_all();
}

int32_t EditorCall::HeldOnThisThread(const Engine& engine)
{
    int32_t held = 0;
    for (const EditorCall* hold = innermostHold; hold != nullptr; hold = hold->outer_)
        held += &hold->engine_ == &engine ? 1 : 0;
    return held;
}
