#pragma once
// One loop of a zone: start and length in frames, repeat count (0 endless),
// mode, alternation, tuning and cross-fade. A voice plays up to 8 loops in
// order; playing voices pick up edits through the changed flag.

#include <cstdint>

enum SampleLoopMode : uint8_t {
    SampleLoopOff = 0,
    SampleLoopOneShot = 1,
    SampleLoopUntilEnd = 3,
    SampleLoopUntilRelease = 4,
};

struct SampleLoop {
    static constexpr uint16_t CurrentVersion = 96;

    int32_t loopStart;
    int32_t loopLength;
    int32_t loopCount;
    bool alternatingLoop;
    uint8_t mode;
    uint8_t changed;
    float loopTuning;
    int32_t xfadeLength;
    uint16_t version;

    void SetDefaults()
    {
        loopStart = 0;
        loopLength = 0;
        loopCount = 0;
        alternatingLoop = false;
        mode = SampleLoopOff;
        changed = 0;
        loopTuning = 1.0f;
        xfadeLength = 0;
        version = CurrentVersion;
    }
    // The patch writer saves loops of mode 1 and above 2 only.
    bool IsSaved() const { return mode == SampleLoopOneShot || mode > 2; }
    // Fits a playing loop (mode 3 or 4) to a sample of n frames: switched
    // off below 4 frames, else started within 0..n - 4, at least 4 frames
    // long and ending at n at the latest. Answers whether it changed.
    bool ClampToLength(int32_t n)
    {
        if (mode < 2)
            return false;
        if (n < 4) {
            mode = SampleLoopOff;
            return true;
        }
        bool changed = false;
        if (loopStart < 0) {
            loopStart = 0;
            changed = true;
        }
        if (int64_t(loopStart) + 4 > n) {
            loopStart = n - 4;
            changed = true;
        }
        if (loopLength < 4) {
            loopLength = 4;
            changed = true;
        }
        if (int64_t(loopStart) + loopLength > n) {
            loopLength = n - loopStart;
            changed = true;
        }
        return changed;
    }
};
