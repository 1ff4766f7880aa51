/*
 * Buffers the summed channels, hands whole frames to an autocorrelation sum and turns the
 * strongest lag into a power-of-two resolution. Process may be called repeatedly with blocks of
 * any size, since leftovers stay in input_ for the next call. GetResult only reads the accumulated
 * sum, so it belongs after the last block.
 */
#include "samples/analysis/ResolutionEstimator.h"

#include <algorithm>
#include <bit>

namespace {

constexpr float HighRate = 64000.0f;
// The first trough is looked for below this lag, and not below the floor.
constexpr int32_t TroughLimit = 512;
constexpr int32_t TroughFloor = 64;
constexpr int32_t PeriodMargin = 31;
constexpr int32_t SmallestResolution = 128;
constexpr int32_t LargestResolution = 2048;

int32_t FrameLengthFor(float rate) { return rate >= HighRate ? 8192 : 4096; }

} // namespace

ResolutionEstimator::ResolutionEstimator(float sampleRate, int32_t channels, SpectrumOrder order)
    : frameLength_(FrameLengthFor(sampleRate)), sum_(frameLength_, order), channels_(std::clamp(channels, 1, 2)),
      capacity_(2 * frameLength_), input_(std::size_t(capacity_)), scale_(sampleRate >= HighRate ? 0.5f : 1.0f)
{
}

void ResolutionEstimator::Process(const float* const* channels, int32_t count)
{
    if (channels == nullptr)
        return;
    int32_t done = 0;
    while (done < count) {
        // Fewer than frameLength_ values remain after each round, so take is above zero and the
        // loop advances.
        int32_t take = std::min(count - done, capacity_ - buffered_);
        for (int32_t i = 0; i < take; ++i) {
            float value = 0.0f;
            for (int32_t c = 0; c < channels_; ++c)
                value += channels[c][done + i];
            input_[std::size_t(buffered_ + i)] = value;
        }
        buffered_ += take;
        done += take;
        int32_t used = 0;
        while (buffered_ - used >= frameLength_) {
            sum_.AddFrame(input_.data() + used, frameLength_);
            used += frameLength_;
        }
        std::copy(input_.begin() + used, input_.begin() + buffered_, input_.begin());
        buffered_ -= used;
    }
}

int32_t ResolutionEstimator::GetResult() const
{
    int32_t trough = std::max(sum_.ArgMin(TroughLimit), TroughFloor);
    int32_t period = sum_.ArgMax(trough);
    // The margin of 31 moves the switching points: period 96 gives 127, rounded down to 64 and
    // doubled to 128, while period 97 gives 128 and so 256. At the high rates scale_ then halves
    // the 256 to 128.
    auto power = int32_t(std::bit_floor(uint32_t(period + PeriodMargin)) << 1);
    return std::clamp(int32_t(float(power) * scale_), SmallestResolution, LargestResolution);
}
