#pragma once
// A short text one side replaces while another reads it without a lock and
// without allocating: the audio thread reads folder preferences the editor
// may change at the same moment. The text lives in atomic words under a
// version count, odd while a writer is at work; a reader copies the words
// and copies again when the count moved meanwhile.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

class PublishedText {
public:
    // Room for the longest text a script string holds, 320 bytes, and its
    // terminator.
    static constexpr std::size_t Capacity = 321;

    // Replaces the text; a longer one is cut to Capacity - 1 bytes, a null
    // text is the empty one. Writers take turns.
    void Publish(const char* text);
    // Copies the text, cut to size - 1 bytes and terminated, into text.
    void Read(char* text, std::size_t size) const;

private:
    static constexpr std::size_t WordCount = (Capacity + 7) / 8;
    std::atomic<uint32_t> version_{0};
    std::array<std::atomic<uint64_t>, WordCount> words_{};
    std::mutex writing_;
};
