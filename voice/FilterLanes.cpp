/*
 * Lets several voices of a pass run their first two-pole filter side by side instead of one after
 * the other. Takes and MayPass decide which voices qualify and which may go ahead of those
 * waiting. Wait renders a voice until WaitAtFilterLane parks its signal and state, RunLanes
 * filters all parked signals together, and FinishVoice carries each voice through its remaining
 * inserts and the amplifier. Between these steps a voice lives in its wait record, one per pass
 * and lane.
 */
#include "voice/FilterLanes.h"

#include "engine/kernels/BlockKernels.h"
#include "engine/kernels/HighResolutionCounter.h"
#include "samples/core/Sample.h"
#include "voice/RenderVoice.h"
#include "voice/VoiceInserts.h"

#include <algorithm>

namespace {

constexpr int32_t SignalAreaFloats = Modulator::SignalSets * Modulator::Slots * Modulator::BlockFrames;

// The slot of the voice's first insert module in use before the amplifier
// when it is a two-pole filter; −1 otherwise.
int32_t FilterLaneSlot(const Voice& voice)
{
    const int32_t first = FirstInsertInUse(voice, 0, InsertsBeforeAmplifier(voice));
    return first >= 0 && voice.insertModules[first]->AsTwoPoleFilter() != nullptr ? first : -1;
}

int32_t ModulatorCount(const Voice& voice) { return std::min<int32_t>(voice.modulatorCount, Voice::MaxModulators); }

// The outputs that are there, packed into packed; answers their count.
int32_t PackDestinations(float* const* outputs, int32_t count, float** packed)
{
    int32_t n = 0;
    for (int32_t d = 0; d < count; ++d)
        if (outputs[d] != nullptr)
            packed[n++] = outputs[d];
    return n;
}

// Whether two destinations of frames floats share a float.
bool Overlap(const float* a, const float* b, int32_t frames) { return a < b + frames && b < a + frames; }

// Whether the voice and the waiting one share no instrument, group or
// address, through which a voice reaches its sends, its group's ramps and
// the editor's focus.
bool Apart(const Voice& voice, const Voice& waiting)
{
    // A voice without an instrument counts as not apart, so it never passes a waiting one.
    return voice.instrument != nullptr && waiting.instrument != nullptr && voice.instrument != waiting.instrument &&
           voice.group != waiting.group && voice.instrumentAddress != waiting.instrumentAddress;
}

} // namespace

FilterLanes::FilterLanes() : signalAreas_(std::make_unique<float[]>(size_t(Lanes) * SignalAreaFloats)) {}

float* FilterLanes::SignalArea(int32_t lane) const { return signalAreas_.get() + size_t(lane) * SignalAreaFloats; }

bool FilterLanes::Takes(const Voice& voice, int32_t frames) const
{
    // A voice whose delay covers the whole block has no frame to filter in it.
    if (!enabled || voice.preview || voice.startDelay >= frames || voice.sample == nullptr)
        return false;
    const Sample& sample = *voice.sample;
    // One channel only: a lane parks and filters the signal of channel buffer 0 alone.
    if (sample.IsPurged() || sample.channelCount != 1 ||
        !sample.WithBufferSet([](const auto& set) { return set.GetCount() >= 1; }, false))
        return false;
    return FilterLaneSlot(voice) >= 0;
}

bool FilterLanes::MayPass(const Voice& voice, int32_t pass, float* const* outputs, int32_t count,
                         int32_t frames) const
{
    const int32_t waiting = waiting_[pass];
    if (waiting == 0)
        return true;
    float* destinations[FilterLaneWait::MaxOutputs];
    const int32_t n = PackDestinations(outputs, std::clamp(count, 0, FilterLaneWait::MaxOutputs), destinations);
    for (int32_t l = 0; l < waiting; ++l) {
        const FilterLaneWait& wait = waits_[pass][l];
        // Passing means writing before voices that came earlier, so every waiting voice has to be
        // unrelated, and none of its destinations may share a float with this one's.
        if (!Apart(voice, *wait.call.voice))
            return false;
        for (int32_t a = 0; a < n; ++a)
            for (int32_t b = 0; b < wait.destinationCount; ++b)
                if (Overlap(destinations[a], wait.destinations[b], frames))
                    return false;
    }
    return true;
}

// Needs a free lane and a voice that Takes accepted, since the filter slot is used as an index at
// once. Answers true when the voice is parked and still has to go through RunLanes and
// FinishVoice, false when its render is already complete.
bool FilterLanes::Wait(EngineBase& engine, int32_t pass, int32_t clock, float* const* outputs, int32_t count,
                       Voice& voice, int32_t frames, bool firstWriter, bool measureTime)
{
    const int32_t lane = waiting_[pass];
    FilterLaneWait& wait = waits_[pass][lane];
    count = std::clamp(count, 0, FilterLaneWait::MaxOutputs);
    // The pointers are copied because FinishVoice uses them later, when the caller's array may
    // hold those of another voice.
    std::copy_n(outputs, count, wait.outputs);
    std::fill(wait.outputs + count, wait.outputs + FilterLaneWait::MaxOutputs, nullptr);
    wait.destinationCount = PackDestinations(outputs, count, wait.destinations);
    // The call points into its own wait record, which therefore must stay in place until the voice
    // is finished.
    wait.call = {pass, clock, wait.outputs, &voice, frames, firstWriter, &wait};
    wait.filterSlot = FilterLaneSlot(voice);
    wait.filter = voice.insertModules[wait.filterSlot]->AsTwoPoleFilter();
    wait.measureTime = measureTime;
    wait.time = 0.0;
    wait.reached = false;
    for (int32_t m = 0; m < ModulatorCount(voice); ++m)
        if (Modulator* modulator = voice.modulators[m]) {
            // The modulator's own area is remembered and replaced by the lane's, so voices
            // rendered while this one waits in other lanes do not write over its modulation
            // signals.
            wait.signalAreas[m] = modulator->SignalBuffer(0, 0);
            // One without signal areas renders no block alone: nor here.
            if (wait.signalAreas[m] != nullptr)
                modulator->SetSignalBuffers(SignalArea(lane));
        }
    RenderVoice(engine, pass, clock, wait.outputs, voice, frames, firstWriter, measureTime, &wait);
    if (!wait.reached) {
        // Its render ended before the filter: it rendered alone.
        ReturnSignalAreas(wait);
        // A parked voice gets its time in FinishVoice instead, so the smoothing runs once per
        // block either way.
        if (measureTime)
            voice.renderTime = SmoothRenderTime(voice.renderTime, wait.time);
        return false;
    }
    // Counted only once parked: the lane of a voice that rendered alone goes to the next one.
    ++waiting_[pass];
    return true;
}

// The areas were saved by modulator index, so the voice must still have the modulators it had in
// Wait, in the same order.
void FilterLanes::ReturnSignalAreas(FilterLaneWait& wait)
{
    const Voice& voice = *wait.call.voice;
    for (int32_t m = 0; m < ModulatorCount(voice); ++m)
        if (Modulator* modulator = voice.modulators[m])
            modulator->SetSignalBuffers(wait.signalAreas[m]);
}

void WaitAtFilterLane(EngineBase& engine, const RootCall& call, RootState& state)
{
    FilterLaneWait& wait = *call.laneWait;
    // Nothing before the filter runs: the chain starts at it.
    RunInsertsBeforeAmplifier(engine, call, state, wait.filterSlot, &wait.plan);
    wait.reached = true;
    // The pass has one channel buffer 0, which the next voice renders into, so the signal moves to
    // the wait record and the filter works on it there in place.
    CopySamples(wait.signal, engine.GetChannelBuffers(call.pass)[0], state.frames);
    wait.filter->SetInput(wait.signal, 0);
    wait.filter->SetOutput(wait.signal, 0);
    wait.state = state;
}

void FilterLanes::RunLanes(int32_t pass)
{
    const int32_t count = waiting_[pass];
    bool measure = false;
    TwoPoleLane lanes[Lanes];
    for (int32_t l = 0; l < count; ++l) {
        lanes[l] = {waits_[pass][l].filter, &waits_[pass][l].plan};
        measure = measure || waits_[pass][l].measureTime;
    }
    const double start = measure ? ReadHighResolutionCounter() : 0.0;
    RunTwoPoleLanes(lanes, count);
    // The lanes run as one, so each voice is charged an equal share: 12 units for 4 voices make 3
    // each. With no voice waiting, measure stays false and nothing is divided by 0.
    laneTime_[pass] = measure ? (ReadHighResolutionCounter() - start) / count : 0.0;
}

void FilterLanes::FinishVoice(EngineBase& engine, FilterLaneWait& wait)
{
    const double start = wait.measureTime ? ReadHighResolutionCounter() : 0.0;
    Voice& voice = *wait.call.voice;
    float* channel = engine.GetChannelBuffers(wait.call.pass)[0];
    // The remaining inserts and the amplifier work on the channel buffer again, and the filter is
    // pointed back at it so that it no longer refers to the wait record.
    CopySamples(channel, wait.signal, wait.state.frames);
    wait.filter->SetInput(channel, 0);
    wait.filter->SetOutput(channel, 0);
    // Starts one slot behind the filter, which has already run in the lane; starting at it would
    // filter the signal twice.
    RunInsertsBeforeAmplifier(engine, wait.call, wait.state, wait.filterSlot + 1, nullptr);
    AmplifyVoice(engine, wait.call, wait.state);
    // Comes after the amplifier, so the rest of the chain still finds the modulators on the lane's
    // area.
    ReturnSignalAreas(wait);
    // The total is the render up to the filter, the share of the lanes and this finish: 5, 3 and 2
    // units make 10.
    if (wait.measureTime)
        voice.renderTime = SmoothRenderTime(voice.renderTime, wait.time + laneTime_[wait.call.pass] +
                                                                  (ReadHighResolutionCounter() - start));
}
