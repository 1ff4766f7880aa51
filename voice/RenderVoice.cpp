#include "voice/RenderVoice.h"

#include "engine/kernels/BlockKernels.h"
#include "engine/model/EngineBase.h"
#include "engine/model/Group.h"
#include "engine/kernels/HighResolutionCounter.h"
#include "samples/core/Sample.h"
#include "voice/FilterLanes.h"
#include "voice/RootRenderer.h"
#include "voice/Voice.h"

#include <algorithm>
#include <atomic>
#include <type_traits>

namespace {

template <typename Segment>
struct SegmentFormat;
template <typename Format>
struct SegmentFormat<ChannelSegment<Format>> {
    using Type = Format;
};

void Silence(float* const* outputs, const Voice& voice, int32_t frames)
{
    for (int32_t d = 0; d < voice.channelCount; ++d)
        if (outputs[d] != nullptr)
            ZeroFill(outputs[d], frames * int32_t(sizeof(float)));
}

// Renders the voice through the root of its sample's format; false when the
// sample holds no data of its format for its channels.
bool RenderRoot(EngineBase& engine, const RootCall& call)
{
    const Sample& sample = *call.voice->sample;
    return sample.WithBufferSet(
        [&](const auto& set) {
            using Format = typename SegmentFormat<std::remove_reference_t<decltype(*set.GetElement(0))>>::Type;
            if (sample.channelCount < 1 || set.GetCount() < uint32_t(sample.channelCount))
                return false;
            RenderVoiceRoot<Format>(engine, call, set.GetElement(0));
            return true;
        },
        false);
}

} // namespace

void RenderVoice(EngineBase& engine, int32_t pass, int32_t clock, float* const* outputs, Voice& voice,
                 int32_t frames, bool firstWriter, bool measureTime, FilterLaneWait* laneWait)
{
    if (voice.startDelay >= frames) {
        voice.startDelay -= frames;
        voice.renderTime = 0.0;
        if (firstWriter)
            Silence(outputs, voice, frames);
        return;
    }
    if (voice.sample == nullptr) {
        voice.renderTime = 0.0;
        if (firstWriter)
            Silence(outputs, voice, frames);
        // No renderer runs its fade here, so the fade runs on its own: a
        // released voice without a sample ends when its fade would have, and
        // never holds its place (or a suspension waiting for it) for ever.
        float fade[EngineBase::BlockFrames];
        engine.RenderFadeEnvelope(voice, std::min(frames, EngineBase::BlockFrames), fade);
        return;
    }
    Sample& sample = *voice.sample;
    // Voices of both passes mark the samples they play.
    std::atomic_ref<uint8_t>(sample.playedMark).store(1, std::memory_order_relaxed);
    if (sample.IsPurged()) {
        if (firstWriter)
            Silence(outputs, voice, frames);
        if (voice.group != nullptr && voice.group->releaseTrigger)
            voice.state = VoiceFinished;
        if (voice.state == VoiceFadingOut)
            voice.state = VoiceFinished;
        voice.startDelay = 0;
        if (voice.instrumentAddress >= 0)
            engine.SetChangeBit(voice.instrumentAddress / 128);
        voice.renderTime = 0.0;
        return;
    }
    double start = measureTime ? ReadHighResolutionCounter() : 0.0;
    if (!RenderRoot(engine, {pass, clock, outputs, &voice, frames, firstWriter, laneWait}) && firstWriter)
        Silence(outputs, voice, frames);
    if (measureTime && laneWait != nullptr)
        laneWait->time = ReadHighResolutionCounter() - start;
    else if (measureTime)
        voice.renderTime = SmoothRenderTime(voice.renderTime, ReadHighResolutionCounter() - start);
}

double SmoothRenderTime(double kept, double measured)
{
    return kept == 0.0 ? measured : kept + double(1e-28f) + (measured - kept) * 0.25;
}
