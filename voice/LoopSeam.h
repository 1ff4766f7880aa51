#pragma once
// The frames an interpolating read takes round the wrap of a loop. In
// memory, the frames after a loop's end are whatever the sample holds there
// (the zero guard frames when the loop ends on the sample's last frame), and
// the frames before its start are those that led into it: a read whose taps
// reach across the wrap would mix them in, and every pass would step. A
// seam holds, for the positions near the wrap, the loop's periodic
// continuation in a small window laid out as the channel segment lays out
// its frames for the play direction, so that the kernel's bodies read it as
// they read the sample.
//
// The seamed positions and the window depend on the loop, the voice's
// tables and whether the loop has wrapped and wraps again, never on where a
// block or a segment begins: every frame reads the same values however
// playback is cut into calls.

#include "samples/core/ChannelSegment.h"
#include "voice/SincReads.h"
#include "voice/SincTable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// How far the reads of the frame under the read position p reach: down to
// p − before and up to p + after.
struct SeamReach {
    int32_t before;
    int32_t after;
};

// The step up to which a sinc read's wings stay inside a seam: above it
// (more than four octaves up) the outermost taps of a frame near the wrap
// may fall outside the window, where they read nothing.
constexpr float SeamStepCap = 16.0f;

// The 4-point read takes the frame before and the two after; a sinc read
// the wings of its tables, the down table's widened by steps up to the cap,
// and one frame more on either side.
inline SeamReach ReadReach(const SincTable* down, const SincTable* up)
{
    if (down == nullptr || up == nullptr)
        return {1, 2};
    const float upWing = float(up->wingLength) / float(up->entriesPerZeroCrossing);
    const float downWing = float(down->wingLength) / float(down->entriesPerZeroCrossing) * SeamStepCap;
    const int32_t wing = int32_t(std::ceil(std::max(upWing, downWing))) + 1;
    return {wing, wing + 1};
}

// A loop as its seam continues it, in the voice's direction coordinates:
// frames start … end − 1; before its start, once it has wrapped, it runs
// on from its end, and after its end, while it wraps again, from its start.
// Elsewhere the sample's own frames stand, and silence outside them. The
// positions held … heldEnd − 1 (none when equal), the last of a converted
// file's loop, take the frames that conversion made for the loop going
// round (LoopSeamFrames) while it does.
struct SeamLoop {
    int64_t start;
    int64_t end;
    bool wrapped;
    bool wrapsOn;
    int32_t frames;
    int64_t held = 0;
    int64_t heldEnd = 0;

    // The play position whose frame stands at q.
    int64_t Source(int64_t q) const
    {
        const int64_t length = end - start;
        if (q >= end && wrapsOn)
            return start + (q - end) % length;
        if (q < start && wrapped)
            return end - 1 - (start - 1 - q) % length;
        return q;
    }
    // Whether the frame at q is a held one: a held position reached by
    // going round the loop, or played while the loop goes round again.
    bool Held(int64_t q, int64_t at) const { return at >= held && at < heldEnd && (at != q || wrapsOn); }
    // The first position whose frame the loop's going round changes.
    int64_t ContinuedFrom() const { return held < heldEnd ? std::min(held, end) : end; }
};

// The seamed positions a segment from position p lies in (from … to − 1;
// from == to: none), or else where its run that reads the sample itself
// stops: the positions after a wrapped loop's start whose reads reach back
// before it, and those before the end of a loop that wraps again whose
// reads reach past it; one range over the whole loop where the two meet.
struct SeamRange {
    int64_t from;
    int64_t to;
    int64_t stop;
};

inline SeamRange SeamRangeAt(const SeamLoop& loop, SeamReach reach, int64_t p)
{
    int64_t back = loop.wrapped ? std::min(loop.start + reach.before, loop.end) : loop.start;
    int64_t ahead = loop.wrapsOn ? std::max(loop.ContinuedFrom() - reach.after, loop.start) : loop.end;
    if (back > loop.start && ahead < loop.end && back >= ahead) {
        back = loop.end;
        ahead = loop.start;
    }
    if (p >= loop.start && p < back)
        return {loop.start, back, back};
    if (p >= ahead && p < loop.end)
        return {ahead, loop.end, loop.end};
    return {p, p, p < ahead ? ahead : loop.end};
}

// The stored frames a seam takes its frames from: frames first … end − 1
// of a channel, frame first at frame0, and the loop's held frames from its
// first held position on (none without held positions).
struct SeamSource {
    const uint8_t* frame0;
    int64_t first;
    int64_t end;
    const uint8_t* held = nullptr;
};

template <typename Format>
struct LoopSeam {
    static constexpr int32_t Bytes = Format::BytesPerSample;
    // Silent frames either side of the window: the four-lane loads read up
    // to three frames past the frames they take, a 24-bit load 4 bytes
    // more.
    static constexpr int32_t Slack = 4;
    static constexpr int32_t Capacity = 1024;

    // Whether every range of the loop with the reach fits: a range holds at
    // most the positions both reaches span and the held ones.
    static bool Fits(SeamReach reach, const SeamLoop& loop)
    {
        return 2 * (int64_t(reach.before) + reach.after + Slack) + (loop.end - loop.ContinuedFrom()) <= Capacity;
    }

    // Fills the window of positions range.from − before … range.to + after
    // − 1 with the loop's continuation (a backward voice's position q is
    // stored frame frames − 1 − q), silence where the source holds no
    // frame and in the slack round it, and answers the read pointer of
    // position p.
    const uint8_t* Fill(const SeamSource& source, int32_t direction, const SeamLoop& loop, const SeamRange& range,
                        SeamReach reach, int64_t p)
    {
        const int64_t low = range.from - reach.before - Slack;
        const int64_t count = range.to + reach.after + Slack - low;
        std::memset(frames, 0, size_t(count) * Bytes + 16);
        for (int64_t m = Slack; m < count - Slack; ++m) {
            // Forward, slot m holds position low + m; backward, whose reads
            // run down through memory, slot m holds the position m before the
            // last.
            const int64_t q = direction < 0 ? low + count - 1 - m : low + m;
            const int64_t at = loop.Source(q);
            const int64_t stored = direction < 0 ? int64_t(loop.frames) - 1 - at : at;
            if (loop.Held(q, at))
                std::memcpy(frames + m * Bytes, source.held + (at - loop.held) * Bytes, Bytes);
            else if (at >= 0 && at < loop.frames && stored >= source.first && stored < source.end)
                std::memcpy(frames + m * Bytes, source.frame0 + (stored - source.first) * Bytes, Bytes);
        }
        return frames + (direction < 0 ? low + count - 1 - p : p - low) * Bytes;
    }

    // The sinc reads' data frames of a read from position p: the window.
    static void Bound(SincSource& sinc, const SeamRange& range, SeamReach reach, int64_t p)
    {
        sinc.firstFrame = int32_t(range.from - reach.before - p);
        sinc.frameEnd = int32_t(range.to + reach.after - p);
    }

    alignas(16) uint8_t frames[Capacity * Bytes + 16];
};
