/*
 * Reaches and converts stored sample values for callers that know the format only at run time.
 * WithBufferSet and WithStoredFormat choose the typed set or traits and run the generic lambda on
 * it; their last argument is the answer when there is no stored format.
 */
#include "samples/core/SampleSegments.h"

#include "samples/core/Sample.h"

namespace {

template <typename Set>
uint8_t* SegmentFrames(const Set& set, int32_t channel, int32_t& frames)
{
    frames = 0;
    if (channel < 0 || !set.IsAllocated() || uint32_t(channel) >= set.GetCount())
        return nullptr;
    const auto* segment = set.GetElement(uint32_t(channel));
    if (!segment->IsAllocated())
        return nullptr;
    frames = segment->FrameCount();
    return segment->GetFramePointer();
}

} // namespace

int32_t StoredBytesPerSample(int32_t format)
{
    return WithStoredFormat(format, [](auto traits) { return traits.BytesPerSample; }, 0);
}

uint8_t* GetChannelFrames(const Sample& sample, int32_t channel, int32_t& frames)
{
    // Set here as well as in SegmentFrames, which does not run when the sample has no buffer set.
    frames = 0;
    return sample.WithBufferSet([&](const auto& set) { return SegmentFrames(set, channel, frames); },
                                static_cast<uint8_t*>(nullptr));
}

float DecodeStoredValue(int32_t format, const uint8_t* p)
{
    return WithStoredFormat(format, [p](auto traits) { return traits.Decode(p); }, 0.0f);
}

void EncodeStoredValue(int32_t format, uint8_t* p, float value)
{
    // The lambda's true and the false fallback are dropped; without a stored format nothing is
    // written.
    WithStoredFormat(
        format,
        [p, value](auto traits) {
            traits.Encode(p, value);
            return true;
        },
        false);
}
