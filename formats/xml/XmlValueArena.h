#pragma once
// The arena into which the scanner decodes quoted values: chunks of 256 KB
// in which the values of one load lie one after another, each followed by a
// zero byte, all freed together when the load ends. A value that does not
// fit the chunk moves, with what has been collected of it, to a new chunk
// (one large enough for values beyond a chunk). Values are limited to 4 MB
// and a load's arena to 256 MB.

#include <cstddef>
#include <memory>
#include <vector>

class XmlValueArena {
public:
    static constexpr std::size_t ChunkSize = 262'144;
    static constexpr std::size_t ValueLimit = std::size_t(4) << 20;
    static constexpr std::size_t LoadLimit = std::size_t(256) << 20;

    // Frees every chunk and starts with one fresh chunk; false when it
    // cannot be had.
    bool Start();
    void Release();

    // Appends to the value being collected; false when the value or the
    // arena would grow past its limit (or memory runs out).
    bool Append(const char* bytes, std::size_t n);
    bool Append(char byte) { return Append(&byte, 1); }
    // Ends the value with its zero byte and answers its text; null when that
    // does not fit.
    const char* Finish();
    // Whether n more bytes fit the chunk being filled.
    bool Fits(std::size_t n) const { return std::size_t(chunkEnd_ - writePos_) >= n; }
    // Forgets the value being collected.
    void Drop() { writePos_ = valueStart_; }
    // Frees every chunk but the one being filled. The values finished in
    // those chunks die; the value being collected and the last one finished
    // (a parser's lookahead) always lie in the chunk that stays.
    void ReleaseFinishedChunks();
    // The bytes of the chunks held.
    std::size_t Allocated() const { return allocated_; }
    // Why the last Append or Finish that failed did: a value past its
    // limit, the load's values past theirs, or no memory.
    const char* FailureText() const { return failure_; }

private:
    struct Chunk {
        std::unique_ptr<char[]> bytes;
        std::size_t size;
    };

    bool NewChunk(std::size_t needed);

    std::vector<Chunk> chunks_;
    char* chunkEnd_ = nullptr;
    char* valueStart_ = nullptr;
    char* writePos_ = nullptr;
    std::size_t allocated_ = 0;
    const char* failure_ = "";
};
