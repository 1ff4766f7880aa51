/*
 * Cuts a stream of audio into segments and rates the rise in level of each. Process buffers the
 * channel sum, and while a block is full PlaceBoundary correlates two overlapping windows, takes
 * the step from the peak, has SegmentStrength rate the frames stepped over and appends the result
 * to the caller's list. Flush pushes the remaining frames through with zeros. The list is held by
 * reference and must outlive the detector.
 */
#include "samples/analysis/OnsetDetector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float HighRate = 64000.0f;
constexpr int32_t SmallestResolution = 128;
constexpr int32_t LargestResolution = 2048;
constexpr float SmootherPole = -0.9f;
constexpr float DifferentiatorCoefficient = -0.5f;
constexpr double HighPassFloor = 0.01;
constexpr double LowPassFloor = 0.1;
constexpr float StrongOnset = 0.7f;
constexpr double Epsilon = 1e-31;

int32_t MinimumStepFor(int32_t resolution)
{
    if (resolution < 256)
        return 32;
    return resolution < 512 ? 64 : 128;
}

} // namespace

double OnsetPathStrength(double x, double y, double floor, bool onsetFlagsClear)
{
    // Written as negated comparisons, so that a NaN level also gives 0.
    if (!(x > y) || !(x > floor) || !onsetFlagsClear)
        return 0.0;
    // A rise from 0.25 to 0.5 gives tanh(0.25 × 2 / 0.75), about 0.58. Epsilon keeps the division
    // defined when y is 0; a rise out of silence then comes out at 1.
    return std::tanh(((x - y) * (Epsilon + x) / (Epsilon + y) + Epsilon) / (Epsilon + x + y));
}

// The correlator is initialised before the window members, so its size is worked out from the
// arguments again. Resolution 512 at 96000 gives a window of 1024 and 2048 points, twice the
// window, so that the lags do not wrap.
OnsetDetector::OnsetDetector(OnsetList& list, float sampleRate, int32_t resolution, int32_t channels,
                             SpectrumOrder order)
    : list_(list), correlator_(2 * (std::clamp(resolution, SmallestResolution, LargestResolution) *
                                    (sampleRate >= HighRate ? 2 : 1)),
                               order),
      smoother_(SmootherPole), differentiator_(DifferentiatorCoefficient),
      baseWindow_(std::clamp(resolution, SmallestResolution, LargestResolution)),
      window_(baseWindow_ * (sampleRate >= HighRate ? 2 : 1)), halfWindow_(window_ / 2),
      channels_(std::clamp(channels, 1, 2)), minimumStep_(MinimumStepFor(baseWindow_)), lastStep_(halfWindow_),
      blockThreshold_(sampleRate >= HighRate ? 8192 : 4096), advanceStep_(sampleRate >= HighRate ? 2048 : 1024),
      input_(std::size_t(8 * blockThreshold_))
{
    list_.Append(0, 0, 0.0f);
}

void OnsetDetector::MakeRoom(int32_t count)
{
    if (start_ + fill_ + count <= int32_t(input_.size()))
        return;
    // The frames may overlap their new place at the front, hence memmove.
    std::memmove(input_.data(), Input(), std::size_t(fill_) * sizeof(float));
    start_ = 0;
}

void OnsetDetector::Process(const float* const* channels, int32_t count)
{
    if (channels == nullptr) {
        PlaceBoundaries();
        return;
    }
    int32_t done = 0;
    while (done < count) {
        // Boundaries keep the buffer below one block, so the rest of the
        // buffer is room.
        int32_t take = std::min(count - done, int32_t(input_.size()) - fill_);
        MakeRoom(take);
        // Taken after MakeRoom, which may move the frames and change start_.
        float* target = Input() + fill_;
        for (int32_t i = 0; i < take; ++i) {
            float value = 0.0f;
            for (int32_t c = 0; c < channels_; ++c)
                value += channels[c][done + i];
            // The channels are summed, not averaged: two at 0.5 give 1.0, and the level floors
            // apply to that sum.
            target[i] = value;
        }
        fill_ += take;
        done += take;
        PlaceBoundaries();
    }
}

void OnsetDetector::PlaceBoundaries()
{
    // One boundary reads one and a half windows, at most 3072 of 4096 frames or 6144 of 8192, and
    // steps by less than a window, so fill_ stays positive.
    while (fill_ >= blockThreshold_)
        PlaceBoundary();
}

void OnsetDetector::PlaceBoundary()
{
    const float* input = Input();
    const float* c = correlator_.Correlate(input, input + halfWindow_, window_);
    int32_t centre = correlator_.Size() / 2;
    // The lowest lag is the longest step, one frame short of the window; the strict comparison
    // below keeps the longer step on a tie.
    int32_t bestLag = -(halfWindow_ - 1);
    float best = c[centre + bestLag];
    for (int32_t m = bestLag + 1; m <= halfWindow_ - 1; ++m)
        if (c[centre + m] > best) {
            best = c[centre + m];
            bestLag = m;
        }
    // In silence each lag gives 0.0 and the search would stay at its first one; lag 0 makes the
    // step half a window.
    if (best == 0.0f)
        bestLag = 0;

    // With a half window of 256, a peak at lag 56 means that the signal repeats after 200 frames.
    int32_t step = halfWindow_ - bestLag;
    nextPosition_ = lastPosition_ + step;
    if (nextPosition_ - lastPosition_ < minimumStep_) {
        // A step that is too short is replaced by the previous one, at first half a window. From
        // 64 kHz on this also halves the window for the boundaries that follow.
        step = lastStep_;
        nextPosition_ = lastPosition_ + lastStep_;
        window_ = baseWindow_;
        halfWindow_ = baseWindow_ / 2;
    }
    float strength = SegmentStrength(input, step);

    start_ += step;
    fill_ -= step;
    lastPosition_ = nextPosition_;
    lastStep_ = step;
    list_.Append(nextPosition_, 0, strength);
    // Both flags must be clear for a rise to count, so after a strong onset the next two segments
    // get strength 0.
    previousOnsetFlag_ = onsetFlag_;
    onsetFlag_ = strength > StrongOnset ? 1 : 0;
}

float OnsetDetector::SegmentStrength(const float* segment, int32_t length)
{
    highLevel_ = 0.0f;
    lowLevel_ = 0.0f;
    // The filters carry their state from segment to segment, so each frame must pass here once and
    // in order.
    for (int32_t i = 0; i < length; ++i)
        highLevel_ = std::max(highLevel_, std::fabs(differentiator_.Run(segment[i])));
    for (int32_t i = 0; i < length; ++i)
        lowLevel_ = std::max(lowLevel_, std::fabs(smoother_.Run(segment[i])));
    bool flagsClear = onsetFlag_ == 0 && previousOnsetFlag_ == 0;
    double high = OnsetPathStrength(highLevel_, previousHighLevel_, HighPassFloor, flagsClear);
    double low = OnsetPathStrength(lowLevel_, previousLowLevel_, LowPassFloor, flagsClear);
    previousHighLevel_ = highLevel_;
    previousLowLevel_ = lowLevel_;
    return float(std::max(high, low));
}

void OnsetDetector::Flush()
{
    PlaceBoundaries();
    // Taken before the padding, because fill_ then counts the zeros as well.
    int32_t end = lastPosition_ + fill_;
    // The list's last position is the last boundary's.
    while (lastPosition_ < end) {
        MakeRoom(blockThreshold_ - fill_);
        std::fill(Input() + fill_, Input() + blockThreshold_, 0.0f);
        fill_ = blockThreshold_;
        PlaceBoundaries();
    }
    // With 1000 real frames, a boundary at 1100 goes and one at 1000 stays; the entry at 0 is
    // never beyond the end.
    while (list_.GetLastPosition() > end)
        list_.RemoveLast();
}

void OnsetDetector::Reset()
{
    lastPosition_ = 0;
    fill_ = 0;
    start_ = 0;
    highLevel_ = 0.0f;
    lowLevel_ = 0.0f;
    previousHighLevel_ = 0.0f;
    previousLowLevel_ = 0.0f;
    onsetFlag_ = 0;
    previousOnsetFlag_ = 0;
    list_.Clear();
    // Puts back the start entry that the constructor made.
    list_.Append(0, 0, 0.0f);
}

void OnsetDetector::Advance()
{
    // Only the position moves on; no audio is read, and the step that PlaceBoundary may fall back
    // on stays.
    lastPosition_ += advanceStep_;
    list_.Append(lastPosition_, 0, 0.0f);
}
