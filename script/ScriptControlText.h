#pragma once
// A text of a script control (a caption, a knob's label, a label's text)
// that the script rewrites on the thread running its callbacks while the
// editor reads it on its own, with no lock between them. The writer brackets
// each change with a sequence count that is odd while it writes; a reader
// copies the characters and keeps the copy only when the count was even and
// unchanged around it. Room for 320 characters, the longest text a script
// expression makes, comes with the text itself, so captions and knob labels
// never allocate. Only a label's text grows past it (add_text_line appends
// lines): it then moves to a block twice as large, and every block it leaves
// stays allocated until the text is destroyed, which happens off the audio
// thread, so a reader that loaded an old block never reads freed memory.
// A text holds at most LengthLimit characters, so that a script appending
// lines in a loop cannot take the machine's memory; a write past it, or one
// that finds no memory, leaves the text as it was. What a text holds is told
// before it grows (GrowthFor), so that its script can count it against the
// bounds of its memory and refuse the write instead.

#include "gp/src/Text/String.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class ScriptControlText {
public:
    static constexpr std::size_t ReservedLength = 320;
    static constexpr std::size_t LengthLimit = std::size_t(1) << 16;
    // What every text holds from its construction: the reserved room.
    static constexpr std::size_t ReservedBytes = ReservedLength * sizeof(std::atomic<char>);

    ScriptControlText();
    ScriptControlText(const ScriptControlText&) = delete;
    ScriptControlText& operator=(const ScriptControlText&) = delete;
    ~ScriptControlText() = default;

    // The writer's side; one writer at a time. Each answers false, the text
    // unchanged, when the result would be longer than LengthLimit or its
    // room could not be allocated.
    bool Assign(const char* text);
    bool Assign(const char* text, std::size_t length);
    // Appends to what is there.
    bool Append(const char* text, std::size_t length);
    std::size_t Length() const { return length.load(std::memory_order_relaxed); }
    // The bytes a write that leaves n characters allocates: a larger block
    // when they do not fit the current one, else 0 (also 0 past LengthLimit,
    // where the write is refused).
    std::size_t GrowthFor(std::size_t n) const;

    // Either side: a consistent copy of the whole text.
    String Copy() const;

private:
    struct Block {
        std::size_t capacity;
        std::unique_ptr<std::atomic<char>[]> chars;
        // The block this one replaced, kept for readers that may hold it;
        // null for the first grown block (the reserved one is a member).
        std::unique_ptr<Block> replaced;
    };

    // The capacity of the block that n characters outgrowing the current
    // one move to.
    std::size_t GrownCapacity(std::size_t n) const;
    // Makes room for n characters in the current block, moving the first
    // `kept` characters to a larger block when they do not fit; false when
    // n passes the limit or no memory was found; throws nothing.
    bool Reserve(std::size_t n, std::size_t kept);
    void Store(std::size_t at, const char* text, std::size_t n);

    std::atomic<uint32_t> sequence{0};
    std::atomic<Block*> current;
    std::atomic<std::size_t> length{0};
    Block reserved;
    // The newest grown block, owning the ones before it.
    std::unique_ptr<Block> grown;
};
