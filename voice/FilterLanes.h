#pragma once
// The voice loop's groups of voices whose filters run side by side. A mono
// voice whose insert chain before the amplifier starts with a two-pole
// filter renders up to that filter, which only plans its block, and waits
// in a lane; once TwoPoleLaneCount (eight) voices wait, or the loop comes
// to a voice that does not wait, or to its end, the waiting filters run in
// the vector lanes (RunTwoPoleLanes) and each voice renders on from its
// filter, in the order the voices came. Nothing a waiting voice keeps for
// the rest of its render lies where the others write: its signal waits in
// its lane, its modulators render their blocks into a signal area of the
// lane's own, its call and state are kept. So every voice comes out bit for
// bit as it does rendered alone, and the voices reach their destinations in
// the loop's order. One group a render pass; no call allocates or locks.
//
// A voice that does not wait may also render before the waiting ones
// finish (MayPass), where nothing it reads or writes is touched by the rest
// of their renders. After its filter a waiting voice writes the engine's
// scratch (channel, control and send buffers, which every voice fills
// before it reads them), its own state and modules', and shared places
// only through its instrument and group: its destinations, the sends of
// its instrument, its group's ramp list, and the editor's meters and
// values, which only voices of the group in focus write. A voice of
// another instrument (at another address, of another group) whose
// destinations lie apart from every waiting voice's therefore adds to no
// sum they add to, and each sum keeps the order of the loop. Its end of
// voice checks read only its own voice.

#include "effects/filters/FilterDsp.h"
#include "effects/filters/TwoPoleLanes.h"
#include "engine/model/EngineBase.h"
#include "engine/model/InstrumentRack.h"
#include "modulation/Modulator.h"
#include "voice/RootStages.h"
#include "voice/Voice.h"

#include <cstdint>
#include <memory>

// One waiting voice.
struct FilterLaneWait {
    static constexpr int32_t MaxOutputs = InstrumentRack::MixChannelCount;

    RootCall call = {};
    float* outputs[MaxOutputs] = {};
    // The outputs that are there, packed.
    float* destinations[MaxOutputs] = {};
    int32_t destinationCount = 0;
    RootState state;
    // The filter's slot in the insert chain, and the filter.
    int32_t filterSlot = -1;
    TwoPoleFilterDsp* filter = nullptr;
    FilterPlan plan;
    // The signal areas the voice's modulators had before the lane's.
    float* signalAreas[Voice::MaxModulators] = {};
    // The render time measured so far (multiprocessor rendering).
    double time = 0.0;
    bool measureTime = false;
    // The voice's render came to its filter, which planned its block: only
    // then does the voice wait.
    bool reached = false;
    alignas(16) float signal[EngineBase::BlockFrames];
};

class FilterLanes {
public:
    static constexpr int32_t Lanes = TwoPoleLaneCount;
    // Pass p renders its modulators' blocks into signal set p alone, so the
    // passes share the lanes' signal areas.
    static constexpr int32_t Passes = Modulator::SignalSets;
    static_assert(Passes >= EngineBase::RenderPasses, "every render pass keeps its own group and signal set");

    FilterLanes();

    // Whether the voice's render of a block of frames waits at its filter:
    // it renders something (no start delay to the block's end, a sample
    // with data, not purged), plays one channel, is no preview, and the
    // first module in use of its chain before the amplifier is a two-pole
    // filter. Always false while `enabled` is cleared.
    bool Takes(const Voice& voice, int32_t frames) const;
    // Whether the voice, which does not wait, may render before the pass's
    // waiting voices finish (outputs: count destinations, written over
    // frames): every waiting voice plays another instrument, at another
    // address, of another group, and none of its destinations overlaps
    // one of the voice's.
    bool MayPass(const Voice& voice, int32_t pass, float* const* outputs, int32_t count, int32_t frames) const;
    // Renders the voice up to its filter and keeps it waiting in the
    // pass's group, as RenderVoice would render it (outputs: count
    // destinations); only for a voice Takes. Runs the group when it is
    // full, visiting each voice it finishes. A voice whose render ends
    // before its filter waits for nothing: it is visited at once.
    template <typename Visit>
    void Render(EngineBase& engine, int32_t pass, int32_t clock, float* const* outputs, int32_t count, Voice& voice,
                int32_t frames, bool firstWriter, bool measureTime, Visit visit)
    {
        if (!Wait(engine, pass, clock, outputs, count, voice, frames, firstWriter, measureTime))
            visit(voice);
        else if (waiting_[pass] == Lanes)
            Flush(engine, pass, visit);
    }
    // Runs the pass's waiting filters side by side, then each voice's
    // render on from its filter in the order they came, calling
    // visit(voice) after each.
    template <typename Visit>
    void Flush(EngineBase& engine, int32_t pass, Visit visit)
    {
        const int32_t count = waiting_[pass];
        if (count == 0)
            return;
        RunLanes(pass);
        for (int32_t l = 0; l < count; ++l) {
            FinishVoice(engine, waits_[pass][l]);
            visit(*waits_[pass][l].call.voice);
        }
        waiting_[pass] = 0;
    }

    // Tests and benchmarks clear it to render every voice alone.
    bool enabled = true;

private:
    // Whether the voice waits.
    bool Wait(EngineBase& engine, int32_t pass, int32_t clock, float* const* outputs, int32_t count, Voice& voice,
              int32_t frames, bool firstWriter, bool measureTime);
    // Gives the voice's modulators back the signal areas they had.
    static void ReturnSignalAreas(FilterLaneWait& wait);
    void RunLanes(int32_t pass);
    void FinishVoice(EngineBase& engine, FilterLaneWait& wait);
    // Lane l's signal area, in the layout of the engine's
    // (Modulator::SignalBuffer): a pass renders into its own set only, so
    // the passes share the areas.
    float* SignalArea(int32_t lane) const;

    std::unique_ptr<float[]> signalAreas_;
    FilterLaneWait waits_[Passes][Lanes];
    int32_t waiting_[Passes] = {};
    double laneTime_[Passes] = {};
};

// The end of a waiting voice's root render: the inserts up to its filter,
// the filter's plan, the signal into the lane (RootRenderer).
void WaitAtFilterLane(EngineBase& engine, const RootCall& call, RootState& state);
