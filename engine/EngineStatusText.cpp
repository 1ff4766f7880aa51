// The engine's status line, which the editor polls on its timer. Loaders
// write it on their threads and the editor reads it on its own; it is a
// fixed buffer that always ends in a zero, so a reader sees at worst a mix
// of two texts, never an unterminated one.
#include "engine/Engine.h"

#include <cstring>

void Engine::PostStatusText(const char* text)
{
    constexpr std::size_t capacity = sizeof statusText;
    statusText[capacity - 1] = 0;
    std::size_t length = text != nullptr ? strnlen(text, capacity - 1) : 0;
    std::memcpy(statusText, text != nullptr ? text : "", length);
    std::memset(statusText + length, 0, capacity - length);
    statusTextChanged = true;
}
