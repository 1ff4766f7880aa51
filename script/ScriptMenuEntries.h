#pragma once
// The entries of a script's menu control, which the init callback appends
// while the editor may be reading them on its own thread, without a lock.
// Entries live in segments that never move (segment k holds 16 << k of
// them), the count is published after an entry is complete, and an entry's
// text is a ScriptControlText, so the one entry ever rewritten in place (the
// placeholder a menu starts with) is read whole as well. Segments are freed
// with the menu, off the audio thread. A menu holds at most EntryLimit
// entries, so that an init callback adding entries in a loop cannot take
// the machine's memory; what the next entry allocates is told before it is
// added (GrowthForAppend), so that the script can count it against the
// bounds of its memory and refuse the entry instead.

#include "script/ScriptControlText.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class ScriptMenuEntries {
public:
    static constexpr int32_t EntryLimit = 4096;

    ScriptMenuEntries() = default;
    ScriptMenuEntries(const ScriptMenuEntries&) = delete;
    ScriptMenuEntries& operator=(const ScriptMenuEntries&) = delete;
    ~ScriptMenuEntries();

    // The writer's side. Append answers false, the menu unchanged, when it
    // holds EntryLimit entries or no memory was found for the entry.
    bool Append(const char* text, int32_t value);
    // Makes the first entry this one and drops the others; the menu has one
    // entry after (false as Append).
    bool ReplaceAll(const char* text, int32_t value);
    // The bytes the next Append allocates: the segment it opens, with the
    // reserved room of its entries' texts; 0 when its segment is there or
    // the menu is full.
    std::size_t GrowthForAppend() const;

    // Either side; an index outside 0..count-1 reads as the empty text and 0.
    int32_t Count() const { return count.load(std::memory_order_acquire); }
    String Text(int32_t i) const;
    int32_t Value(int32_t i) const;

private:
    struct Entry {
        ScriptControlText text;
        std::atomic<int32_t> value{0};
    };
    static constexpr int32_t FirstSegment = 16;
    static constexpr int SegmentCount = 9;
    static_assert(FirstSegment * ((1 << SegmentCount) - 1) >= EntryLimit);

    // The entry at i, null when its segment was never made.
    Entry* At(int32_t i) const;

    std::atomic<Entry*> segments[SegmentCount] = {};
    std::atomic<int32_t> count{0};
};
