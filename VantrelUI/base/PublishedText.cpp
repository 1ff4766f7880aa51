/*
 * Guards the text with a sequence count: Publish makes the count odd, stores the words and makes
 * it even again, while Read copies the words and retries until the same even count stands on both
 * sides of its copy.
 */
#include "VantrelUI/base/PublishedText.h"

#include <algorithm>
#include <cstring>

void PublishedText::Publish(const char* text)
{
    // 41 words give 328 bytes, of which at most 320 are filled, so a zero ends the text.
    char bytes[WordCount * 8] = {};
    if (text != nullptr)
        std::memcpy(bytes, text, strnlen(text, Capacity - 1));
    uint64_t words[WordCount];
    std::memcpy(words, bytes, sizeof words);

    const std::lock_guard<std::mutex> turn(writing_);
    const uint32_t version = version_.load(std::memory_order_relaxed);
    version_.store(version + 1, std::memory_order_relaxed);
    // Paired with the reader's acquire fence: a reader that picks up any new word also sees the
    // count moved and retries.
    std::atomic_thread_fence(std::memory_order_release);
    for (std::size_t i = 0; i < WordCount; ++i)
        words_[i].store(words[i], std::memory_order_relaxed);
    version_.store(version + 2, std::memory_order_release);
}

void PublishedText::Read(char* text, std::size_t size) const
{
    if (size == 0)
        return;
    uint64_t words[WordCount];
    for (;;) {
        const uint32_t before = version_.load(std::memory_order_acquire);
        if ((before & 1) != 0)
            continue;
        for (std::size_t i = 0; i < WordCount; ++i)
            words[i] = words_[i].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (version_.load(std::memory_order_relaxed) == before)
            break;
    }
    char bytes[WordCount * 8];
    std::memcpy(bytes, words, sizeof bytes);
    const std::size_t n = strnlen(bytes, std::min(size - 1, Capacity - 1));
    std::memcpy(text, bytes, n);
    text[n] = '\0';
}
