// The three analyses that fill a sample's slice sets: slices by the onset
// detector, grain markers by cross-correlation, rising zero crossings.
#include "samples/core/ChannelSegment.h"
#include "samples/analysis/OnsetDetector.h"
#include "samples/analysis/RealFft.h"
#include "samples/analysis/ResolutionEstimator.h"
#include "samples/core/SliceSet.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int32_t FeedBlock = 4096;
constexpr int32_t OnsetListRoom = 8192;
constexpr double GrainWindowSeconds = 0.03;
constexpr double GrainStepSeconds = 0.005;
constexpr float GrainSearchStart = -1000000.0f;

// Code 0 also lands on the default, but AnalyseOnsets replaces that 512 with the estimator's
// result.
int32_t ResolutionOfCode(int32_t code)
{
    switch (code) {
    case 1:
        return 256;
    case 2:
        return 512;
    case 3:
        return 1024;
    case 4:
        return 2048;
    default:
        return 512;
    }
}

template <typename Segment>
bool IsReady(const Segment* segment)
{
    return segment && segment->IsAllocated() && segment->FrameCount() >= 1;
}

// Feeds frames 0 .. frames − 1 of the segments in blocks of 4096, the last
// block filled up with zeros (a whole block of zeros when frames is a
// multiple of 4096). Frames beyond a segment's own memory read 0.
template <typename Segment>
void FeedBlocks(AudioAnalyser& consumer, const Segment& segment0, const Segment* segment1, int32_t frames)
{
    std::vector<float> left(FeedBlock);
    std::vector<float> right(FeedBlock);
    const Segment* segments[2] = {&segment0, segment1};
    float* buffers[2] = {left.data(), right.data()};
    for (int64_t start = 0;; start += FeedBlock) {
        int32_t copied = int32_t(std::clamp<int64_t>(frames - start, 0, FeedBlock));
        for (int c = 0; c < 2; ++c) {
            if (!segments[c])
                continue;
            // GetValue has no upper check, so the reads stop at the segment's own frame count. A
            // second segment shorter than the first is thereby padded with zeros.
            int32_t held = int32_t(std::clamp<int64_t>(segments[c]->FrameCount() - start, 0, copied));
            for (int32_t i = 0; i < held; ++i)
                buffers[c][i] = segments[c]->GetValue(int32_t(start) + i);
            std::fill(buffers[c] + held, buffers[c] + FeedBlock, 0.0f);
        }
        const float* channels[2] = {left.data(), right.data()};
        consumer.Process(channels, FeedBlock);
        // The first block that is not full ends the feed: 10000 frames give blocks of 4096, 4096
        // and 1808 copied frames.
        if (copied < FeedBlock)
            break;
    }
}

// The product of two spectra in half-complex order, scaled: bin 0 and, for
// an even size, bin n/2 are real.
void MultiplyHalfComplex(float* a, const float* b, int32_t n, float scale)
{
    a[0] = a[0] * b[0] * scale;
    for (int32_t k = 1; k < n - k; ++k) {
        // All four parts are read before a is overwritten. For (1 + 2i) × (3 + 4i) the loop stores
        // −5 and 10, times scale.
        float ar = a[k], ai = a[n - k], br = b[k], bi = b[n - k];
        a[k] = (ar * br - ai * bi) * scale;
        a[n - k] = (ar * bi + ai * br) * scale;
    }
    if (n % 2 == 0)
        a[n / 2] = a[n / 2] * b[n / 2] * scale;
}

} // namespace

// Runs the detector over the whole sample and turns its onsets into markers that begin at 0 and
// end at the frame count. A repeat with the same code returns at once while markers exist. The
// code is stored before the readiness checks, and the old markers are left alone until Reset.
template <typename Segment>
void SliceSet::AnalyseOnsets(const Segment& segment0, const Segment* segment1, int32_t resolutionCode)
{
    if (resolutionCode == resolution && markers.Exists())
        return;
    resolution = resolutionCode;
    int32_t channels = segment1 ? 2 : 1;
    if (!IsReady(&segment0) || (segment1 && !IsReady(segment1)))
        return;
    int32_t frames = segment0.FrameCount();
    auto analysisRate = float(rate);

    int32_t windowFrames = ResolutionOfCode(resolutionCode);
    if (resolutionCode == 0) {
        ResolutionEstimator estimator(analysisRate, channels);
        FeedBlocks(estimator, segment0, segment1, frames);
        windowFrames = estimator.GetResult();
    }
    OnsetList onsets;
    onsets.Reserve(OnsetListRoom);
    {
        // The inner block ends the detector's life before the list it writes to is read. Flush has
        // to follow the last block.
        OnsetDetector detector(onsets, analysisRate, windowFrames, channels);
        FeedBlocks(detector, segment0, segment1, frames);
        detector.Flush();
    }

    const OnsetEntry* entries = nullptr;
    onsets.GetEntries(entries);
    int32_t kept = onsets.GetCount();
    // The feed is padded with zeros to a whole block, so an onset can be reported past the
    // sample's end; such entries are dropped from the back.
    while (kept > 0 && entries[kept - 1].position > frames)
        --kept;
    // With 9000 frames, onsets at 0 and 5000 need only an end marker, giving 0, 5000 and 9000.
    // Without onsets the markers are 0 and 9000. An onset exactly at the last position serves as
    // the end itself.
    bool addStart = kept == 0 || entries[0].position != 0;
    bool addEnd = kept == 0 || frames > entries[kept - 1].position;
    int64_t count = int64_t(kept) + (addStart ? 1 : 0) + (addEnd ? 1 : 0);
    if (count > INT32_MAX || !markers.Reset(int32_t(count), frames))
        return;
    int32_t k = 0;
    if (addStart)
        markers.SetSlicePosition(k++, 0);
    for (int32_t i = 0; i < kept; ++i, ++k) {
        markers.SetSlicePosition(k, entries[i].position);
        // The flags word carries the raw bits of the float strength, so a reader must cast the
        // bits back rather than convert the number. Added start and end markers get no strength
        // here.
        markers.SetSliceFlags(k, std::bit_cast<uint32_t>(entries[i].strength));
    }
    if (addEnd)
        markers.SetSlicePosition(k, frames);
}

// Walks through the sample grain by grain: the 5 ms at p are correlated with the 30 ms that follow
// them, and the next grain begins at the best match. The correlation is a product of spectra, with
// the 5 ms piece stored backwards so that the convolution becomes a correlation. Old markers are
// freed first, so an early return leaves none.
template <typename Segment>
void SliceSet::AnalyseGrains(const Segment* segment)
{
    markers.Free();
    if (!IsReady(segment))
        return;
    int32_t frames = segment->FrameCount();
    auto window = int32_t(rate * GrainWindowSeconds);
    auto step = int32_t(rate * GrainStepSeconds);
    // A step of at least 1 guarantees progress, and a window longer than the step leaves at least
    // one lag to search.
    if (step < 1 || window <= step)
        return;

    // MultiplyHalfComplex depends on this order, so the preferred order must not be used here.
    RealFft fft(window, SpectrumOrder::HalfComplex);
    std::vector<float> ahead(static_cast<std::size_t>(window));
    std::vector<float> behind(static_cast<std::size_t>(window));
    std::vector<int32_t> positions{0};
    // Cancels the factor of window that a forward and an inverse transform bring in.
    float scale = 1.0f / float(window);
    // The condition keeps every read below frames. A sample too short for one round becomes a
    // single grain from 0 to its end.
    for (int64_t p = 0; int64_t(window) + p + step < frames;) {
        // ahead[j] becomes the sum over i < step of x[p + step + j + 1 + i]
        // × x[p + i]: the correlation of the 5 ms at p with what follows.
        for (int32_t i = 0; i < window; ++i)
            ahead[std::size_t(i)] = segment->GetValue(int32_t(p + step + i));
        std::fill(behind.begin(), behind.end(), 0.0f);
        for (int32_t i = 0; i < step; ++i)
            behind[std::size_t(window - 1 - i)] = segment->GetValue(int32_t(p + i));
        fft.Forward(ahead.data());
        fft.Forward(behind.data());
        MultiplyHalfComplex(ahead.data(), behind.data(), window, scale);
        fft.Inverse(ahead.data());
        int32_t best = 0;
        float bestValue = GrainSearchStart;
        // Lags from window − step on would wrap around the circular convolution. At 44100 Hz the
        // window is 1323 and the step 220, so j ends at 1102 and the highest index used is 1102 +
        // 220 = 1322. On equal values the earliest lag wins.
        for (int32_t j = 0; j < window - step; ++j)
            if (ahead[std::size_t(j)] > bestValue) {
                bestValue = ahead[std::size_t(j)];
                best = j;
            }
        // Each advance is at least step and at most window − 1, so positions rise strictly and
        // stay below frames.
        p += step + best;
        positions.push_back(int32_t(p));
    }
    if (positions.back() < frames)
        positions.push_back(frames);

    auto count = int32_t(positions.size());
    if (!markers.Reset(count, frames))
        return;
    for (int32_t i = 0; i < count; ++i)
        markers.SetSlicePosition(i, positions[std::size_t(i)]);
    // Stores each grain's root mean square as float bits in the flags of its starting marker.
    // Strictly rising positions keep the divisor above zero; the end marker gets no level.
    for (int32_t i = 1; i < count; ++i) {
        int32_t from = positions[std::size_t(i - 1)];
        int32_t to = positions[std::size_t(i)];
        double sum = 0.0;
        for (int32_t f = from; f < to; ++f) {
            double x = segment->GetValue(f);
            sum += x * x;
        }
        auto level = float(std::sqrt(sum / double(to - from)));
        markers.SetSliceFlags(i - 1, std::bit_cast<uint32_t>(level));
    }
}

template <typename Segment>
void SliceSet::AnalyseZeroCrossings(const Segment* segment)
{
    markers.Free();
    if (!IsReady(segment))
        return;
    int32_t frames = segment->FrameCount();
    // Run twice with the same test, first to count and then to write, because Reset needs the
    // number of markers beforehand. For −0.2, 0.0, 0.3 the crossing is the frame holding 0.0; the
    // step from 0.0 to 0.3 is not another one.
    auto forEachCrossing = [&](auto&& take) {
        float previous = segment->GetValue(0);
        for (int32_t k = 0; k + 1 < frames; ++k) {
            float next = segment->GetValue(k + 1);
            if (previous < 0.0f && next >= 0.0f)
                take(k + 1);
            previous = next;
        }
    };
    int64_t crossings = 0;
    forEachCrossing([&](int32_t) { ++crossings; });
    if (crossings + 2 > INT32_MAX || !markers.Reset(int32_t(crossings + 2), frames))
        return;
    // Crossings fill the slots from 1 on, which leaves k at crossings + 1, the last slot, for the
    // end frame.
    int32_t k = 1;
    forEachCrossing([&](int32_t frame) { markers.SetSlicePosition(k++, frame); });
    markers.SetSlicePosition(k, frames);
}

// The template bodies live in this source file, so callers elsewhere link only against the segment
// types instantiated here.
#define VANTREL_SLICE_ANALYSES(Segment)                                                                               \
    template void SliceSet::AnalyseOnsets<Segment>(const Segment&, const Segment*, int32_t);                          \
    template void SliceSet::AnalyseGrains<Segment>(const Segment*);                                                   \
    template void SliceSet::AnalyseZeroCrossings<Segment>(const Segment*);

VANTREL_SLICE_ANALYSES(ChannelSegment16)
VANTREL_SLICE_ANALYSES(ChannelSegment24)
VANTREL_SLICE_ANALYSES(ChannelSegmentFloat)
