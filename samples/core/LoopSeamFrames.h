#pragma once
// The last stored frames of a file's loop as they run on into the loop's
// start, kept beside the data of a sample converted on load. The data holds
// the interpolation of the file's own frames, which after a loop's end need
// not continue it (a bank's loop may be followed by frames that only a loop
// over other bounds plays): the stored frames whose interpolation reaches
// past the loop's end then lead into those frames, not into the loop's
// start, and a voice wrapping the file's loop would meet a step at every
// pass. These frames are the same positions interpolated with the loop's
// first frames past its end, for the voice to read while it plays the
// file's loop round.

#include <cmath>
#include <cstdint>

struct LoopSeamFrames {
    // Enough for conversions up to about sixteen times the file's rate; a
    // loop that needs more keeps none.
    static constexpr int32_t Capacity = 32;
    static constexpr int32_t Channels = 16;
    static constexpr int32_t MaxBytesPerFrame = 4;

    // The file's loop at the stored rate: its start (between stored frames
    // as a rule) and its length, a whole number of stored frames; length 0:
    // nothing held.
    double loopStart = 0.0;
    int32_t loopLength = 0;
    // The stored frames held: from … to − 1, each channel's in the stored
    // format.
    int32_t from = 0;
    int32_t to = 0;
    uint8_t frames[Channels][Capacity * MaxBytesPerFrame] = {};

    void Drop() { loopLength = 0; }
    // Whether a loop of stored frames (forward: start and length) is the
    // file's loop these frames continue: the same length, and a start that
    // rounding the file's start to a stored frame gives.
    bool Continues(int64_t start, int64_t length) const
    {
        return loopLength > 0 && length == loopLength && std::fabs(double(start) - loopStart) < 1.0;
    }
};

// A sample's seam frames, held only where a conversion made some: most
// samples have none, and their records stay small without them. The frames
// come from the sample-data heap, as the data does, live as long as the
// data and go with it, never while a voice may still read them.
class HeldLoopSeam {
public:
    HeldLoopSeam() = default;
    HeldLoopSeam(const HeldLoopSeam&) = delete;
    HeldLoopSeam& operator=(const HeldLoopSeam&) = delete;
    ~HeldLoopSeam() { Release(); }

    // The frames, null when no conversion made any.
    const LoopSeamFrames* Get() const { return frames_; }
    // The frames a conversion fills, made when there are none yet; null
    // when no memory can be had (the loop then plays without its seam).
    LoopSeamFrames* Make();
    // The frames no longer continue the data; the memory stays until Release.
    void Drop()
    {
        if (frames_ != nullptr)
            frames_->Drop();
    }
    void Release();

private:
    LoopSeamFrames* frames_ = nullptr;
};
