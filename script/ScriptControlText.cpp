/*
 * Keeps one text that a single writer changes while readers copy it without a lock. Assign and
 * Append make the sequence count odd, let Reserve find or build a large enough block, store the
 * characters and make the count even again. Copy reads the block and length between two looks at
 * that count and starts over when they differ. Characters, length and block pointer are atomic, so
 * a read that overlaps a write is discarded rather than undefined.
 */
#include "script/ScriptControlText.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <thread>

// current takes the address of reserved before that member is built, which is allowed because
// nothing is read through it yet.
ScriptControlText::ScriptControlText()
    : current(&reserved), reserved{ReservedLength, std::make_unique<std::atomic<char>[]>(ReservedLength), nullptr}
{
}

bool ScriptControlText::Assign(const char* text) { return Assign(text, text != nullptr ? std::strlen(text) : 0); }

std::size_t ScriptControlText::GrownCapacity(std::size_t n) const
{
    // Doubling keeps repeated appends from copying each time: 321 characters move from 320 to 640.
    // Near the end the limit wins, as 40960 goes to 65536 and not 81920.
    return std::min(std::max(n, current.load(std::memory_order_relaxed)->capacity * 2), LengthLimit);
}

std::size_t ScriptControlText::GrowthFor(std::size_t n) const
{
    // Has to follow the same tests as Reserve, or the amount charged would differ from the amount
    // allocated.
    if (n > LengthLimit || n <= current.load(std::memory_order_relaxed)->capacity)
        return 0;
    return sizeof(Block) + GrownCapacity(n) * sizeof(std::atomic<char>);
}

bool ScriptControlText::Reserve(std::size_t n, std::size_t kept)
{
    if (n > LengthLimit)
        return false;
    Block* block = current.load(std::memory_order_relaxed);
    if (n <= block->capacity)
        return true;
    const std::size_t capacity = GrownCapacity(n);
    // A failed allocation is a refused write, never an exception out of the
    // callback that made it.
    std::unique_ptr<Block> larger;
    try {
        larger = std::make_unique<Block>(Block{capacity, std::make_unique<std::atomic<char>[]>(capacity), nullptr});
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (std::size_t i = 0; i < kept; ++i)
        larger->chars[i].store(block->chars[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
    // The old block is handed to the new one before grown is overwritten. Assigning grown first
    // would free a block that a reader may still be copying.
    larger->replaced = std::move(grown);
    grown = std::move(larger);
    // Published last and with release order, so that a reader loading this pointer finds the
    // block's capacity and copied characters in place.
    current.store(grown.get(), std::memory_order_release);
    return true;
}

void ScriptControlText::Store(std::size_t at, const char* text, std::size_t n)
{
    Block* block = current.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < n; ++i)
        block->chars[at + i].store(text[i], std::memory_order_relaxed);
}

bool ScriptControlText::Assign(const char* text, std::size_t n)
{
    const uint32_t s = sequence.load(std::memory_order_relaxed);
    sequence.store(s + 1, std::memory_order_relaxed);
    // Keeps the odd count ahead of the stores that follow: a reader that sees one of them and then
    // fences sees the changed count too.
    std::atomic_thread_fence(std::memory_order_release);
    // A refused write closes the count all the same: an odd count left
    // behind would hold every reader forever.
    const bool room = Reserve(n, length.load(std::memory_order_relaxed));
    if (room) {
        length.store(0, std::memory_order_relaxed);
        Store(0, text, n);
        length.store(n, std::memory_order_relaxed);
    }
    sequence.store(s + 2, std::memory_order_release);
    return room;
}

bool ScriptControlText::Append(const char* text, std::size_t n)
{
    const uint32_t s = sequence.load(std::memory_order_relaxed);
    sequence.store(s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    const std::size_t at = length.load(std::memory_order_relaxed);
    // Room is needed for old and new characters together, but only the first `at` are there to be
    // moved.
    const bool room = Reserve(at + n, at);
    if (room) {
        Store(at, text, n);
        length.store(at + n, std::memory_order_relaxed);
    }
    sequence.store(s + 2, std::memory_order_release);
    return room;
}

String ScriptControlText::Copy() const
{
    std::string copy;
    for (;;) {
        const uint32_t before = sequence.load(std::memory_order_acquire);
        // Odd means a write is under way, so the thread yields and looks again.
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
        // Keeps the character reads before the second look at the count; without it a torn copy
        // could pass as unchanged.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (sequence.load(std::memory_order_relaxed) == before)
            return String(copy.c_str());
    }
}
