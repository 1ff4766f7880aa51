/*
 * Builds a moving RMS curve over a whole sample and keeps it until its inputs or the process's
 * sample data change. Compute mixes the channels block by block to their mean, optionally
 * high-passes the mix in place, and feeds the squares through a ring that maintains a running sum.
 * The cache keys and the curve are dropped together by Free, so they always describe the same
 * state.
 */
#include "effects/filters/SampleEnvelope.h"

#include "effects/filters/TwoPoleFilters.h"
#include "samples/core/Sample.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t Block = 1024;

// Adds frames first .. first + n − 1 of every channel (0 where a channel
// holds no data) into mix.
template <typename Set>
void AddChannels(const Set& set, int32_t channels, int32_t first, int32_t n, float* mix)
{
    if (!set.IsAllocated())
        return;
    for (int32_t c = 0; c < channels && uint32_t(c) < set.GetCount(); ++c) {
        const auto* segment = set.GetElement(uint32_t(c));
        if (!segment->IsAllocated())
            continue;
        // A segment shorter than the block adds only the frames it has; the rest of mix keeps its
        // zeros.
        int32_t held = std::min(first + n, segment->FrameCount());
        for (int32_t i = first; i < held; ++i)
            mix[i - first] += segment->GetValue(i);
    }
}

} // namespace

void SampleEnvelope::Free()
{
    // Assigning a new vector gives the memory back, which clear() would not do.
    envelope = std::vector<float>();
    sample = nullptr;
    window = 0;
    cutoff = 0.0f;
    length = 0;
}

bool SampleEnvelope::Compute(const Sample* newSample, int32_t newWindow, float newCutoff)
{
    // Read once, before the data: if the count moves while the curve is being made, the older
    // value is stored and the next call computes again.
    uint32_t generation = SampleDataGeneration.load(std::memory_order_relaxed);
    if (sample != nullptr && newSample == sample && newWindow == window && newCutoff == cutoff &&
        generation == dataGeneration_)
        return true;
    // Dropping the old curve before the checks means a refused call cannot leave a stale one
    // behind.
    Free();
    if (newSample == nullptr || newWindow < 1 || newSample->frameCount < 1 || newSample->channelCount < 1 ||
        !newSample->HasData())
        return false;
    sample = newSample;
    window = newWindow;
    cutoff = newCutoff;
    dataGeneration_ = generation;
    length = newSample->frameCount;
    envelope.assign(size_t(length), 0.0f);

    const int32_t channels = newSample->channelCount;
    const float share = 1.0f / float(channels);
    // Lives outside the block loop so that its history runs on across block borders.
    Hp2Filter filter;
    const bool filtered = newCutoff > 0.0f && newSample->sampleRate > 0;
    if (filtered) {
        filter.SetSampleRate(float(newSample->sampleRate));
        filter.DesignFromHertz(newCutoff);
        filter.SetChannelCount(1);
    }
    std::vector<float> ring(size_t(newWindow), 0.0f);
    std::vector<float> mix(Block);
    filter.SetInput(mix.data(), 0);
    filter.SetOutput(mix.data(), 0);
    double sum = 0.0;
    // With length 10 and window 4, values 0 to 5 are computed and the last four stay 0. A window
    // as long as the sample or longer gives an all-zero curve and still returns true.
    const int32_t frames = length - newWindow;
    for (int32_t first = 0; first < frames; first += Block) {
        const int32_t n = std::min(Block, frames - first);
        std::fill(mix.begin(), mix.begin() + n, 0.0f);
        newSample->WithBufferSet(
            [&](const auto& set) {
                AddChannels(set, channels, first, n, mix.data());
                return true;
            },
            false);
        for (int32_t i = 0; i < n; ++i)
            mix[size_t(i)] *= share;
        if (filtered)
            filter.Filter(0, 0, n, true);
        for (int32_t i = 0; i < n; ++i) {
            float y = mix[size_t(i)];
            float q = y * y;
            // The slot holds the square from newWindow frames ago. With a window of 4, frame 5
            // replaces frame 1 in slot 1, and the sum then covers frames 2 to 5.
            float& slot = ring[size_t((first + i) % newWindow)];
            sum = sum + double(q) - double(slot);
            slot = q;
            // Rounding can take the running sum a little below zero.
            envelope[size_t(first + i)] = sum >= 0.0 ? float(std::sqrt(sum / double(newWindow))) : 0.0f;
        }
    }
    return true;
}
