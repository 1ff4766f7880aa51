#pragma once
// What the first-generation parser hands the loader rests on this store:
// the string stack that carries element attributes (pushed at the back,
// popped from the back), the name/value pairs of element content and the
// nodes of their lists. Texts, pairs and nodes live in chunks that are
// freed together, so a pair or list needs no freeing of its own: when the
// store is cleared for the next load, and when the loader releases what an
// element it was handed left behind, so a load holds the room of its
// largest element rather than of the whole document. Texts that would pass
// the limit (LoadLimit unless given) at once fail the store: from then on
// it behaves as aborted and Failed() tells the load to end as failed.
//
// While the load is aborted pushes add nothing, pops take nothing (their
// results are empty or 0) and new pairs read "<aborted>".

#include "formats/legacy/LegacyEntries.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class LegacyValueStore {
public:
    static constexpr std::size_t ChunkSize = 65'536;
    static constexpr std::size_t LoadLimit = std::size_t(256) << 20;

    explicit LegacyValueStore(std::size_t loadLimit = LoadLimit) : loadLimit_(loadLimit) {}
    LegacyValueStore(const LegacyValueStore&) = delete;
    LegacyValueStore& operator=(const LegacyValueStore&) = delete;

    // Empties the stack and frees every text, pair and list; not aborted,
    // not failed.
    void Clear();
    // Frees every text, pair and list made so far and empties the stack,
    // keeping the first chunk for what comes next; the aborted and failed
    // states stay. Only for a moment when nothing made is referred to any
    // more.
    void Release();

    void SetAborted(bool aborted) { aborted_ = aborted; }
    bool Aborted() const { return aborted_ || failure_ != nullptr; }
    bool Failed() const { return failure_ != nullptr; }
    const char* FailureText() const { return failure_ != nullptr ? failure_ : ""; }

    // Appends a copy of the text.
    void PushString(const char* text);
    // A new pair: the top text becomes its value, the next its name (an
    // empty stack leaves them empty). Null only when the store failed.
    LegacyPair* MakePair();
    // The top text, taken off; "" when there is none.
    const char* PopString();
    // The top text read as a decimal integer as atoi reads it (leading
    // blanks and a sign, 0 without digits), held to 32 bits.
    int32_t PopInt();
    // The top text read as "%hx.%hx", two hexadecimal numbers separated by
    // a point: major << 8 | minor in 16 bits ("1.0" 0x100, "0.60" 0x60,
    // "0.5" 0x05). A number that does not stand there counts 0, and no
    // minor is read after a missing major.
    uint16_t PopVersion();
    std::size_t Depth() const { return stack_.size(); }

    // Room for a pair or a node in the store's chunks; null when the store
    // failed.
    void* Allocate(std::size_t bytes);

private:
    // Room for n bytes aligned for a pointer, or null after failing.
    char* Take(std::size_t n);

    std::vector<std::unique_ptr<char[]>> chunks_;
    std::size_t firstChunkSize_ = 0;
    char* next_ = nullptr;
    char* end_ = nullptr;
    std::size_t allocated_ = 0;
    std::size_t loadLimit_;
    std::vector<const char*> stack_;
    bool aborted_ = false;
    const char* failure_ = nullptr;
};
