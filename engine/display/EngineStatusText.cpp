// The engine's status line, which the editor polls on its timer. Loaders
// and the progress thread post it on their threads and the editor takes it
// on its own: the text and its changed flag change together under one short
// lock, so the editor never takes the start of one text and the end of
// another. One lock serves the status lines of every engine of the module:
// posts are rare, and a take copies at most 256 bytes under it. The audio
// thread never waits for it: a warning a script callback posts while another
// thread holds the line is dropped.
#include "engine/core/Engine.h"

#include <cstring>
#include <mutex>
#include <thread>

namespace {

std::mutex statusLineLock;

} // namespace

void Engine::StoreStatusText(const char* text)
{
    constexpr std::size_t capacity = sizeof statusText;
    const std::size_t length = text != nullptr ? strnlen(text, capacity - 1) : 0;
    std::memcpy(statusText, text != nullptr ? text : "", length);
    std::memset(statusText + length, 0, capacity - length);
    statusTextChanged = true;
}

void Engine::PostStatusText(const char* text)
{
    // Script callbacks post their warnings from the event processing.
    if (IsEventThread()) {
        TryPostStatusText(text);
        return;
    }
    std::lock_guard<std::mutex> guard(statusLineLock);
    StoreStatusText(text);
}

bool Engine::TryPostStatusText(const char* text)
{
    std::unique_lock<std::mutex> guard(statusLineLock, std::try_to_lock);
    if (!guard.owns_lock())
        return false;
    StoreStatusText(text);
    return true;
}

int32_t Engine::TakeStatusText(String& text)
{
    char taken[sizeof statusText];
    {
        std::lock_guard<std::mutex> guard(statusLineLock);
        if (!statusTextChanged)
            return 0;
        statusTextChanged = false;
        std::memcpy(taken, statusText, sizeof taken);
    }
    text = String(taken);
    return 1;
}
