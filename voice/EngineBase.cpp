/*
 * Holds what the render passes of an engine share: the work buffers, the lists of groups whose
 * volume or pan is ramping, the meters, and the fade envelope of a voice. During a block,
 * ListVolumeRamp and ListPanRamp collect groups per pass; CommitGroupRamps then moves their start
 * values on and empties the lists. AllocateVoices has to run first, because a list without storage
 * takes no group.
 */
#include "engine/model/EngineBase.h"

#include "effects/base/DspModule.h"
#include "engine/kernels/BlockKernels.h"
#include "engine/model/Group.h"
#include "gp/src/Memory/MemorySystem.h"
#include "gp/src/Common/ResultCode.h"
#include "voice/Voice.h"

#include <cstddef>
#include <cstdint>

namespace {

// Bits of a group's rampMarks, which has one byte per pass: a group can stand in the volume and
// the pan list of a pass independently.
constexpr uint8_t VolumeMark = 1;
constexpr uint8_t PanMark = 2;

} // namespace

EngineBase::EngineBase()
{
    moduleScratch_.SetHeap(SampleHeap);
    moduleScratch_.Allocate(DspModule::ScratchBytes, true);
    // One block for both sets, from the audio heap whose chunks are locked
    // in RAM; every buffer is 16-byte aligned and 4096 bytes from the next.
    workBuffers_.SetHeap(SampleHeap);
    // Without the block the pointer tables are left unfilled, as there is nothing to point them
    // into.
    if (workBuffers_.Allocate(WorkBufferBytes, false) != ResultOk)
        return;
    auto* base = static_cast<std::byte*>(workBuffers_.GetData());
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
    // One entry per voice in each of the four lists: a voice lists its group
    // at most once per list.
    int32_t entries = maxVoiceCount_ > 0 ? maxVoiceCount_ : 0;
    rampStorage_.Free();
    rampStorage_.SetHeap(ModelHeap);
    bool allocated =
        entries > 0 && rampStorage_.Allocate(4 * entries * int32_t(sizeof(Group*)), true) == ResultOk;
    auto* groups = static_cast<Group**>(rampStorage_.GetData());
    for (int32_t pass = 0; pass < RenderPasses; ++pass) {
        // The storage is cut as volume and pan of pass 0, then volume and pan of pass 1: with 64
        // voices the lists start at entries 0, 64, 128 and 192.
        volumeRamps_[pass] = {allocated ? groups + (2 * pass) * entries : nullptr, 0};
        panRamps_[pass] = {allocated ? groups + (2 * pass + 1) * entries : nullptr, 0};
    }
}

// The mark makes the duplicate test a single bit check instead of a search. It is set only
// together with the entry, so a group that finds the list full or without storage stays unmarked.
void EngineBase::ListRamp(RampList& list, Group& group, uint8_t mark, int32_t pass)
{
    if ((group.rampMarks[pass] & mark) != 0 || list.groups == nullptr || list.count >= maxVoiceCount_)
        return;
    group.rampMarks[pass] |= mark;
    list.groups[list.count++] = &group;
}

void EngineBase::ListVolumeRamp(int32_t pass, Group& group) { ListRamp(volumeRamps_[pass], group, VolumeMark, pass); }

void EngineBase::ListPanRamp(int32_t pass, Group& group) { ListRamp(panRamps_[pass], group, PanMark, pass); }

void EngineBase::CommitGroupRamps(int32_t frames)
{
    for (int32_t pass = 0; pass < RenderPasses; ++pass) {
        for (int32_t i = 0; i < volumeRamps_[pass].count; ++i) {
            Group& group = *volumeRamps_[pass].groups[i];
            // Both passes may have listed the same group. The first visit clears the mark in every
            // pass, so the second one skips the group and its start value moves by one block, not
            // two.
            if ((group.rampMarks[pass] & VolumeMark) == 0)
                continue;
            group.startVolume = SmoothGainSteps(group.startVolume, group.volume, frames);
            for (uint8_t& marks : group.rampMarks)
                marks &= uint8_t(~VolumeMark);
        }
        for (int32_t i = 0; i < panRamps_[pass].count; ++i) {
            Group& group = *panRamps_[pass].groups[i];
            if ((group.rampMarks[pass] & PanMark) == 0)
                continue;
            group.startPan = SmoothGainSteps(group.startPan, group.pan, frames);
            for (uint8_t& marks : group.rampMarks)
                marks &= uint8_t(~PanMark);
        }
        volumeRamps_[pass].count = 0;
        panRamps_[pass].count = 0;
    }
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
    // At 48000 this is about 0.0208 ms per frame; the rate must not be 0.
    millisecondsPerFrame_ = 1000.0f / rate;
}

// Answers true when out holds a gain for all n frames, and false, with out untouched, when this
// block needs no envelope. The frames are filled in three stretches: the gain held up to the
// fade's start, the ramp, and the final gain held to the block's end.
bool EngineBase::RenderFadeEnvelope(Voice& voice, int32_t n, float* out) const
{
    if (voice.state != VoiceFadingOut && voice.state != VoiceFadingIn)
        return false;
    // The start lies beyond this block. With an offset of 100 and blocks of 64, the first block
    // leaves 36, and the second holds the gain for 36 frames before the ramp begins.
    if (voice.fadeStartOffset >= n) {
        voice.fadeStartOffset -= n;
        return false;
    }
    float gain = voice.fadeGain;
    int32_t frame = 0;
    for (; frame < voice.fadeStartOffset; ++frame)
        out[frame] = gain;
    voice.fadeStartOffset = 0;

    // A negative count marks a fade whose length is not worked out yet. It is done once, from the
    // gain at hand, so a fade can begin at any level and still end at its target.
    if (voice.fadeSamplesLeft < 0) {
        // Fade times come from patches: a length beyond any block is cut to
        // the largest count rather than overflowing.
        double frames = double(voice.fadeTimeMs) * 0.001 * double(sampleRate_);
        // At least 2, because the step divides by length − 1: the first frame has the starting
        // gain and the last the target. 10 ms at 48000 gives 480 frames and, from 1 to 0, a step
        // of −1/479.
        int32_t length = frames >= double(INT32_MAX) ? INT32_MAX : frames >= 2.0 ? int32_t(frames) : 2;
        float target = voice.state == VoiceFadingOut ? 0.0f : 1.0f;
        voice.fadeSamplesLeft = length;
        voice.fadeStep = (target - gain) / float(length - 1);
    }
    for (; frame < n && voice.fadeSamplesLeft > 0; ++frame) {
        out[frame] = gain;
        // The step is added after the frame is written, so the last frame pushes the gain one step
        // past the target; the clamp cuts that at 0 or 1.
        gain += voice.fadeStep;
        if (gain < 0.0f)
            gain = 0.0f;
        else if (gain > 1.0f)
            gain = 1.0f;
        --voice.fadeSamplesLeft;
    }
    voice.fadeGain = gain;
    if (voice.fadeSamplesLeft > 0)
        return true;

    // Taken before the fill below moves frame to n. A fade that ends after 40 of 64 frames leaves
    // 24, which a finished voice reports in framesAfterFade.
    int32_t after = n - frame;
    for (; frame < n; ++frame)
        out[frame] = gain;
    if (voice.stopAfterFade) {
        voice.state = VoiceFinished;
        voice.framesAfterFade = after;
    } else {
        voice.state = VoicePlaying;
    }
    return true;
}
