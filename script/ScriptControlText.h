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

#include "gp/src/Common/String.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class ScriptControlText {
public:
    static constexpr std::size_t ReservedLength = 320;

    ScriptControlText();
    ScriptControlText(const ScriptControlText&) = delete;
    ScriptControlText& operator=(const ScriptControlText&) = delete;
    ~ScriptControlText() = default;

    // The writer's side; one writer at a time.
    void Assign(const char* text);
    void Assign(const char* text, std::size_t length);
    // Appends to what is there.
    void Append(const char* text, std::size_t length);
    std::size_t Length() const { return length.load(std::memory_order_relaxed); }

    // Either side: a consistent copy of the whole text.
    String Copy() const;

private:
    struct Block {
        std::size_t capacity;
        std::unique_ptr<std::atomic<char>[]> chars;
    };

    // Makes room for n characters in the current block, moving what is
    // there to a larger block when it does not fit; inside a write.
    void Reserve(std::size_t n);
    void Store(std::size_t at, const char* text, std::size_t n);

    std::atomic<uint32_t> sequence{0};
    std::atomic<Block*> current;
    std::atomic<std::size_t> length{0};
    Block reserved;
    // Blocks a grown text has used, the current one last.
    std::vector<std::unique_ptr<Block>> grown;
};
