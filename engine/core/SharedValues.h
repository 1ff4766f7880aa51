#pragma once
// Plain engine members that the editor's thread and the audio thread share
// (the playing switches of the tuning tone, the metronome and host tempo
// sync, the tempo, the count of processed frames) are read and written
// whole through these: relaxed, since each value stands alone, yet never
// seen half-written.

#include <atomic>

template <class T>
T LoadShared(T& value)
{
    return std::atomic_ref<T>(value).load(std::memory_order_relaxed);
}

template <class T>
void StoreShared(T& value, T from)
{
    std::atomic_ref<T>(value).store(from, std::memory_order_relaxed);
}
