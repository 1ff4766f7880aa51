/*
 * Picks the sample format at compile time from the buffer set a sample holds at run time, then
 * hands the voice, the pass's buffers and the modulation entries to that format's ResampleVoice.
 */
#include "engine/model/EngineBase.h"
#include "samples/core/Sample.h"
#include "voice/ResamplingKernel.h"
#include "voice/Voice.h"

#include <type_traits>

namespace {

// Left undefined, so a set whose elements are not channel segments fails to compile.
template <typename Segment>
struct SegmentFormat;
template <typename Format>
struct SegmentFormat<ChannelSegment<Format>> {
    using Type = Format;
};

static_assert(EngineBase::LargeBufferFrames >= SincRingSize, "the sinc scratch fills a large buffer");

} // namespace

void RenderResampledVoice(EngineBase& engine, int32_t pass, Voice& voice, int32_t frames, bool pitchModulated,
                          float pitchFactor, bool loopStartModulated, bool loopLengthModulated)
{
    if (voice.sample == nullptr || !engine.HasWorkBuffers())
        return;
    const Sample& sample = *voice.sample;
    sample.WithBufferSet(
        [&](const auto& set) {
            using Format = typename SegmentFormat<std::remove_reference_t<decltype(*set.GetElement(0))>>::Type;
            // ResampleVoice gets only a pointer to the first segment, so the set must be known
            // here to hold one per channel.
            if (sample.channelCount < 1 || set.GetCount() < uint32_t(sample.channelCount))
                return 0;
            // A null entry pointer marks that loop modulation as off; the pitch entries are passed
            // either way, beside their flag.
            ResampleVoice<Format>({pass, &voice, set.GetElement(0), engine.GetChannelBuffers(pass),
                                   engine.GetControlBuffer(pass, 0), frames, pitchModulated, pitchFactor,
                                   loopStartModulated ? engine.GetControlBuffer(pass, 1) : nullptr,
                                   loopLengthModulated ? engine.GetControlBuffer(pass, 2) : nullptr,
                                   engine.GetLargeBuffer(pass, 1)});
            return 0;
        },
        0);
}
