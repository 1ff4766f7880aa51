/*
 * Carries a host block to the processor and decides when it stays silent instead. ReblockAudio
 * takes the lock through TryEnterBlock, and ReblockHeld then applies bypass, overload hold-off,
 * processing, clipping and load measurement in that order. The average load measured at the end of
 * one block drives the overload decision at the start of the next. Configuration calls bracket
 * their changes with EnterConfiguration and LeaveConfiguration, whose count turns blocks away
 * before they reach the lock.
 */
#include "ab/src/InterfaceBase.h"

#include "gp/src/Common/PerformanceTimer.h"

#include <algorithm>
#include <cstring>

namespace OV::AB {

namespace {

// 100 percent of a block's real time reads as 110.
constexpr float LoadScale = 110.0f;

// Converts timer ticks per frame to a load figure. At 44100 Hz a block of 441 frames lasts 10 ms,
// so 5 ms of work reads as 55. Without a counter frequency the factor, and so the load, is 0.
float LoadFactor(int32_t rate)
{
    uint32_t frequency = OV::GP::GetCounterFrequency();
    return frequency != 0 ? float(rate) * LoadScale / float(frequency) : 0.0f;
}

} // namespace

InterfaceBase::InterfaceBase() : loadFactor_(LoadFactor(44100)) { lock_.Create(); }

InterfaceBase::~InterfaceBase() { lock_.Destroy(); }

void InterfaceBase::EnterConfiguration()
{
    // The count rises before the lock is requested, so blocks already turn silent while this
    // thread waits for the current one to finish. Calls may nest on one thread, which lock_ has to
    // permit.
    configurationCount_.fetch_add(1);
    lock_.Enter();
}

void InterfaceBase::LeaveConfiguration()
{
    lock_.Leave();
    configurationCount_.fetch_sub(1);
}

bool InterfaceBase::TryEnterBlock()
{
    if (!ready_.load() || configurationCount_.load() != 0)
        return false;
    lock_.Enter();
    return true;
}

void InterfaceBase::WriteSilence(float* const* outputs, int32_t count, int32_t frames)
{
    for (int32_t i = 0; i < count; ++i)
        if (outputs[i] != nullptr)
            std::memset(outputs[i], 0, sizeof(float) * size_t(frames));
}

void InterfaceBase::SilenceBlock(float* const* outputs, int32_t count, int32_t frames)
{
    // This can run without the lock, when TryEnterBlock has refused the block, so KeepSilencedMidi
    // may be called while configuration is under way.
    WriteSilence(outputs, count, frames);
    if (processor_ != nullptr)
        processor_->KeepSilencedMidi();
}

void InterfaceBase::SetInputCount(int32_t count) { inputCount_ = std::clamp(count, 0, MaxChannels); }

void InterfaceBase::SetOutputCount(int32_t count) { outputCount_ = std::clamp(count, 0, MaxChannels); }

bool InterfaceBase::IsChannelConnected(int32_t, int32_t) { return true; }

bool InterfaceBase::IsChannelInactive(int32_t, int32_t) { return false; }

void InterfaceBase::SetRateConversionAllowed(bool allowed)
{
    // With equal rates and no sub-blocks there are no buffers to rebuild.
    EnterConfiguration();
    rateConversionAllowed_ = allowed;
    LeaveConfiguration();
}

void InterfaceBase::SetBypass(bool on)
{
    // Under the lock the count cannot change in the middle of a block.
    EnterConfiguration();
    if (on)
        bypassCount_.fetch_add(1);
    else if (bypassCount_.load() > 0)
        bypassCount_.fetch_sub(1);
    LeaveConfiguration();
}

bool InterfaceBase::GetMidiEvent(int32_t position, MidiEvent& event, int32_t kind, int32_t& next)
{
    return GetHostMidiEvent(position, event, kind, next);
}

void InterfaceBase::BeginMidiRead() { ResetMidiRead(); }

void InterfaceBase::SetOverloadProtection(bool enable, int32_t threshold)
{
    overloadProtection_ = enable;
    overloadThreshold_ = threshold;
}

bool InterfaceBase::GetHostMidiEvent(int32_t, MidiEvent&, int32_t, int32_t& next)
{
    // A next of -1 tells the reader that no further event is waiting.
    next = -1;
    return false;
}

void InterfaceBase::GetTimeInfo(TimeInfo& info) { info = TimeInfo(); }

bool InterfaceBase::Open(void*) { return true; }

void InterfaceBase::SetChannelInactive(int32_t, int32_t, bool) {}

void InterfaceBase::ReblockAudio(float* const* inputs, float* const* outputs, int32_t inputCount,
                                 int32_t outputCount, int32_t frames)
{
    if (!TryEnterBlock()) {
        SilenceBlock(outputs, outputCount, frames);
        return;
    }
    ReblockHeld(inputs, outputs, inputCount, outputCount, frames);
    LeaveBlock();
}

void InterfaceBase::ReblockHeld(float* const* inputs, float* const* outputs, int32_t inputCount,
                                int32_t outputCount, int32_t frames)
{
    if (bypassCount_.load() != 0) {
        SilenceBlock(outputs, outputCount, frames);
        return;
    }
    if (overloadProtection_) {
        if (averageLoad_.load() >= float(overloadThreshold_))
            ++overloadedBlocks_;
        else
            overloadedBlocks_ = 0;
        // One block at or above the threshold is tolerated; the second in a row starts the
        // hold-off.
        if (overloadedBlocks_ > 1) {
            if (holdOffFrames_ <= 0) {
                // One second of frames. With 512-frame blocks at 44100 Hz, 86 blocks stay silent
                // (44032 frames) and the 87th is rendered again.
                holdOffFrames_ = hostRate_;
                if (processor_ != nullptr && processor_->BypassOnOverload()) {
                    // The count is 0 here, as tested above under the lock, so one SetBypass(false)
                    // lifts this bypass.
                    bypassCount_.store(1);
                    averageLoad_.store(0.0f);
                    holdOffFrames_ = 0;
                    SilenceBlock(outputs, outputCount, frames);
                    return;
                }
                // Silent blocks are not measured, so the average stays at the threshold and the
                // hold-off goes on. The first rendered block with a load below the threshold then
                // pulls the average under it and ends the overload.
                averageLoad_.store(float(overloadThreshold_));
            }
            holdOffFrames_ -= frames;
            if (holdOffFrames_ > 0) {
                SilenceBlock(outputs, outputCount, frames);
                return;
            }
        }
    }
    OV::GP::PerformanceTimer timer;
    timer.Start();
    if (processor_ != nullptr)
        processor_->ProcessAudio(inputs, outputs, inputCount, outputCount, frames);
    else
        WriteSilence(outputs, outputCount, frames);
    if (clipping_)
        for (int32_t i = 0; i < outputCount; ++i)
            if (float* channel = outputs[i])
                for (int32_t f = 0; f < frames; ++f)
                    channel[f] = std::clamp(channel[f], -1.0f, 1.0f);
    // Clipping lies inside the timed span and counts towards the load.
    timer.Stop();
    uint32_t ticks = OV::GP::ElapsedTicks(timer.start, timer.stop);
    if (ticks > 0 && frames > 0) {
        float load = float(ticks) / float(frames) * loadFactor_;
        // Plain figures for other threads to read: nothing is ordered by
        // them, and a fenced store would cost the block more than the timer.
        instantaneousLoad_.store(std::min(load, 100.0f), std::memory_order_relaxed);
        // A smoothed average: with 50 so far and a block of 80 it becomes 35 + 24 = 59.
        averageLoad_.store(std::min(0.7f * averageLoad_.load(std::memory_order_relaxed) + 0.3f * load, 100.0f),
                           std::memory_order_relaxed);
    }
}

void InterfaceBase::SetSampleRate(int32_t rate)
{
    EnterConfiguration();
    // Set last to true again, after the lock is released, so blocks stay silent and IsReady
    // answers false until the processor has the new rate.
    ready_.store(false);
    hostRate_ = rate;
    loadFactor_ = LoadFactor(rate);
    if (processor_ != nullptr)
        processor_->IsSampleRateSupported(rate);
    processingRate_ = rate;
    if (processor_ != nullptr)
        processor_->SetSampleRate(float(rate));
    LeaveConfiguration();
    ready_.store(true);
}

bool InterfaceBase::IsSampleRateSupported(int32_t rate)
{
    return processor_ != nullptr && processor_->IsSampleRateSupported(rate);
}

} // namespace OV::AB
