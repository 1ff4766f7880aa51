/*
 * Carves the engine's working buffers out of one allocation, sizes the node pools, advances the
 * meters and computes the voices' fade gains. Fade lengths depend on sampleRate_, so the rate must
 * be set before a fade starts. A fade's progress is kept in the Voice and runs on from block to
 * block until the state becomes VoicePlaying or VoiceFinished.
 */
#include "engine/EngineBase.h"

#include "effects/DspModule.h"
#include "gp/src/Common/MemorySystem.h"
#include "gp/src/Common/ResultCode.h"
#include "voice/Voice.h"

#include <cstddef>
#include <cstdint>

EngineBase::EngineBase()
{
    moduleScratch_.SetHeap(SampleHeap);
    moduleScratch_.Allocate(DspModule::ScratchBytes, true);
    // One block for both sets, from the audio heap whose chunks are locked
    // in RAM; every buffer is 16-byte aligned and 4096 bytes from the next.
    workBuffers_.SetHeap(SampleHeap);
    if (workBuffers_.Allocate(WorkBufferBytes, false) != ResultOk)
        return;
    auto* base = static_cast<std::byte*>(workBuffers_.GetData());
    // Each render pass gets a set of its own, SetBytes apart, with the four kinds of buffer at
    // fixed offsets inside it.
    for (int32_t s = 0; s < RenderPasses; ++s) {
        std::byte* set = base + s * SetBytes;
        for (int32_t c = 0; c < ChannelBuffers; ++c)
            channelBuffers_[s][c] = reinterpret_cast<float*>(set + c * BufferBytes);
        for (int32_t k = 0; k < ControlBuffers; ++k)
            controlBuffers_[s][k] = reinterpret_cast<float*>(set + ControlBufferOffset + k * BufferBytes);
        for (int32_t k = 0; k < SendBuffers; ++k)
            sendBuffers_[s][k] = reinterpret_cast<float*>(set + SendBufferOffset + k * BufferBytes);
        for (int32_t k = 0; k < LargeBuffers; ++k)
            largeBuffers_[s][k] = reinterpret_cast<float*>(set + LargeBufferOffset + k * LargeBufferBytes);
    }
}

void EngineBase::AllocateVoices()
{
    for (NodePool& pool : nodePools_)
        pool.Resize(maxVoiceCount_);
}

void EngineBase::AdvanceMeterHistories()
{
    for (PeakMeter& meter : voiceMeters_)
        meter.Advance();
    for (PeakMeter& meter : sendMeters_)
        meter.Advance();
    for (PeakMeter& meter : pannerMeters_)
        meter.Advance();
}

void EngineBase::SetSampleRate(float rate)
{
    sampleRate_ = rate;
    millisecondsPerFrame_ = 1000.0f / rate;
}

// True means that out holds a gain for all n frames; false means that out was not written.
bool EngineBase::RenderFadeEnvelope(Voice& voice, int32_t n, float* out) const
{
    if (voice.state != VoiceFadingOut && voice.state != VoiceFadingIn)
        return false;
    // The fade starts in a later block: an offset of 700 with blocks of 512 leaves 188, and the
    // next block holds the old gain for 188 frames before fading.
    if (voice.fadeStartOffset >= n) {
        voice.fadeStartOffset -= n;
        return false;
    }
    float gain = voice.fadeGain;
    int32_t frame = 0;
    for (; frame < voice.fadeStartOffset; ++frame)
        out[frame] = gain;
    voice.fadeStartOffset = 0;

    // A negative count marks a fade whose length is not worked out yet; later blocks skip this and
    // go on with the stored step.
    if (voice.fadeSamplesLeft < 0) {
        // Fade times come from patches: a length beyond any block is cut to
        // the largest count rather than overflowing.
        double frames = double(voice.fadeTimeMs) * 0.001 * double(sampleRate_);
        int32_t length = frames >= double(INT32_MAX) ? INT32_MAX : frames >= 2.0 ? int32_t(frames) : 2;
        float target = voice.state == VoiceFadingOut ? 0.0f : 1.0f;
        voice.fadeSamplesLeft = length;
        // The first frame has the old gain and the last the target, hence length - 1, which the
        // minimum of 2 keeps above zero. From 1 to 0 in 5 frames the step is -0.25: 1, 0.75, 0.5,
        // 0.25, 0.
        voice.fadeStep = (target - gain) / float(length - 1);
    }
    for (; frame < n && voice.fadeSamplesLeft > 0; ++frame) {
        out[frame] = gain;
        gain += voice.fadeStep;
        // The gain is stepped once more after the last frame, which would leave -0.25 in that
        // example; the clamp brings it back to 0.
        if (gain < 0.0f)
            gain = 0.0f;
        else if (gain > 1.0f)
            gain = 1.0f;
        --voice.fadeSamplesLeft;
    }
    voice.fadeGain = gain;
    if (voice.fadeSamplesLeft > 0)
        return true;

    int32_t after = n - frame;
    for (; frame < n; ++frame)
        out[frame] = gain;
    // A stopping voice records how many frames of this block follow its fade; otherwise it returns
    // to normal playing.
    if (voice.stopAfterFade) {
        voice.state = VoiceFinished;
        voice.framesAfterFade = after;
    } else {
        voice.state = VoicePlaying;
    }
    return true;
}
