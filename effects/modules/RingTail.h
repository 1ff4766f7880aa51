#pragma once
// How a ring effect keeps reporting itself active after its input went
// silent: per channel a marker holds the ring position where the channel was
// last heard loud; when the position comes round to the marker again, a
// whole turn of the ring has passed in silence and the channel stops
// counting. The effect is active while any channel counts.
//
// The count is always the number of channels with a marker: a channel heard
// again after it stopped counting counts again, so the count never falls
// below zero and one channel's late signal never cuts another's tail short.

#include <algorithm>
#include <cstdint>
#include <iterator>

struct RingTail {
    static constexpr int32_t MaxChannels = 16;

    // No channel counts.
    void Clear()
    {
        count = 0;
        std::fill(std::begin(marker), std::end(marker), -1);
    }
    // Every channel below channels counts for one more turn of the ring from
    // position; the others stop counting.
    void Arm(int32_t channels, int32_t position, int32_t mask)
    {
        channels = std::clamp(channels, 0, MaxChannels);
        count = channels;
        for (int32_t ch = 0; ch < MaxChannels; ++ch)
            marker[ch] = ch < channels ? (position - 1) & mask : -1;
    }
    // Channel ch at ring position p, loud or not.
    void Observe(int32_t ch, int32_t p, bool loud)
    {
        if (marker[ch] == p) {
            --count;
            marker[ch] = -1;
        }
        if (loud) {
            if (marker[ch] < 0)
                ++count;
            marker[ch] = p;
        }
    }
    // The same as observing every position of a run of frames positions from
    // first (within one turn of the ring), lastLoud being the last of them
    // heard loud or -1: the hot loops keep only that one position.
    void ObserveRun(int32_t ch, int32_t first, int32_t frames, int32_t lastLoud, int32_t mask)
    {
        if (lastLoud >= 0) {
            if (marker[ch] < 0)
                ++count;
            marker[ch] = lastLoud;
        } else if (marker[ch] >= 0 && ((marker[ch] - first) & mask) < frames) {
            --count;
            marker[ch] = -1;
        }
    }
    bool IsActive() const { return count > 0; }

    int32_t marker[MaxChannels] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t count = 0;
};
