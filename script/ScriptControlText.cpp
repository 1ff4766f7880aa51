#include "script/ScriptControlText.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>

ScriptControlText::ScriptControlText()
    : current(&reserved), reserved{ReservedLength, std::make_unique<std::atomic<char>[]>(ReservedLength)}
{
}

void ScriptControlText::Assign(const char* text) { Assign(text, text != nullptr ? std::strlen(text) : 0); }

void ScriptControlText::Reserve(std::size_t n)
{
    Block* block = current.load(std::memory_order_relaxed);
    if (n <= block->capacity)
        return;
    const std::size_t capacity = std::max(n, block->capacity * 2);
    auto larger = std::make_unique<Block>(Block{capacity, std::make_unique<std::atomic<char>[]>(capacity)});
    const std::size_t kept = length.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < kept; ++i)
        larger->chars[i].store(block->chars[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
    grown.push_back(std::move(larger));
    current.store(grown.back().get(), std::memory_order_release);
}

void ScriptControlText::Store(std::size_t at, const char* text, std::size_t n)
{
    Block* block = current.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < n; ++i)
        block->chars[at + i].store(text[i], std::memory_order_relaxed);
}

void ScriptControlText::Assign(const char* text, std::size_t n)
{
    const uint32_t s = sequence.load(std::memory_order_relaxed);
    sequence.store(s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    length.store(0, std::memory_order_relaxed);
    Reserve(n);
    Store(0, text, n);
    length.store(n, std::memory_order_relaxed);
    sequence.store(s + 2, std::memory_order_release);
}

void ScriptControlText::Append(const char* text, std::size_t n)
{
    const uint32_t s = sequence.load(std::memory_order_relaxed);
    sequence.store(s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    const std::size_t at = length.load(std::memory_order_relaxed);
    Reserve(at + n);
    Store(at, text, n);
    length.store(at + n, std::memory_order_relaxed);
    sequence.store(s + 2, std::memory_order_release);
}

String ScriptControlText::Copy() const
{
    std::string copy;
    for (;;) {
        const uint32_t before = sequence.load(std::memory_order_acquire);
        if ((before & 1u) != 0) {
            std::this_thread::yield();
            continue;
        }
        const Block* block = current.load(std::memory_order_acquire);
        // The length may already belong to the next write; the block's own
        // capacity bounds the read, and the count below discards it.
        const std::size_t n = std::min(length.load(std::memory_order_relaxed), block->capacity);
        copy.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            copy[i] = block->chars[i].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (sequence.load(std::memory_order_relaxed) == before)
            return String(copy.c_str());
    }
}
