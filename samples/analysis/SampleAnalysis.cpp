// The analyses of a sample's stored data, run on the buffer set of its
// format: slices, grain markers and zero crossings.
#include "samples/core/Sample.h"

namespace {

// Calls analyse(segment0, segment1 or null) when the buffer set of the
// sample's format holds a ready channel 0; segment 1 is passed only when
// wanted and present.
template <typename Analyse>
void WithChannelSegments(const Sample& sample, bool wantSecond, Analyse analyse)
{
    sample.WithBufferSet(
        [&](const auto& set) {
            if (!set.IsAllocated() || set.GetCount() < 1)
                return 0;
            const auto* first = set.GetElement(0);
            if (!first->IsAllocated())
                return 0;
            decltype(first) second = wantSecond && set.GetCount() >= 2 ? set.GetElement(1) : nullptr;
            analyse(*first, second);
            return 0;
        },
        0);
}

} // namespace

void Sample::RunSpectralAnalysis(int32_t resolutionCode)
{
    slices.rate = float(targetRate);
    WithChannelSegments(*this, channelCount == 2, [&](const auto& first, const auto* second) {
        slices.AnalyseOnsets(first, second, resolutionCode);
    });
}

void Sample::RunGrainAnalysis()
{
    grains.Restart();
    grains.rate = float(targetRate);
    WithChannelSegments(*this, false, [&](const auto& first, const auto*) { grains.AnalyseGrains(&first); });
}

void Sample::RunZeroCrossingAnalysis()
{
    zeroCrossings.Restart();
    WithChannelSegments(*this, false, [&](const auto& first, const auto*) { zeroCrossings.AnalyseZeroCrossings(&first); });
}
