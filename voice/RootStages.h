#pragma once
// The stages of the root renderer that do not depend on the sample format,
// and the state one call carries between them.

#include "modulation/Modulator.h"
#include "voice/RootRenderer.h"
#include "voice/Voice.h"

#include <algorithm>
#include <cstdint>

struct FilterPlan;
struct FocusMonitor;

struct RootState {
    static constexpr int32_t MaxDestinations = 16;

    // The destinations moved on by the start delay, and whether a
    // first-writer call has written each yet.
    float* destinations[MaxDestinations] = {};
    bool written[MaxDestinations] = {};
    int32_t destinationCount = 0;
    // Frames the voice renders: the block less its start delay.
    int32_t frames = 0;
    int32_t startDelay = 0;
    FocusMonitor* monitor = nullptr;
    // The channels in the work buffers.
    int32_t sourceCount = 0;
    // The voice's pitch ratio with every steady pitch modulation folded in.
    double pitchRatio = 1.0;
    bool pitchModulated = false;
    // Some pitch modulator wrote the factors of control buffer 0; without,
    // every factor of a pitch-modulated block is exactly 1.
    bool pitchFactorsWritten = false;
    bool loopStartModulated = false;
    bool loopLengthModulated = false;
};

// Calls visit(modulator, index, target) for every target entry of every
// modulator of the voice that is not bypassed (none for a preview voice).
template <typename Visit>
void ForEachModulatorTarget(const Voice& voice, Visit visit)
{
    if (voice.preview)
        return;
    for (int32_t m = 0; m < std::min<int32_t>(voice.modulatorCount, Voice::MaxModulators); ++m) {
        Modulator* modulator = voice.modulators[m];
        if (modulator == nullptr || modulator->bypass)
            continue;
        const ModulationTargetList& targets = modulator->targets;
        for (int32_t t = 0; t < std::min(targets.count, ModTargetCount); ++t)
            visit(*modulator, m, targets.entries[t]);
    }
}

// Step 1: the start delay inside the block, the destinations, the written
// flags.
RootState BeginVoiceBlock(EngineBase& engine, const RootCall& call);
// The playback path's modulation: pitch (steady modulators folded into the
// pitch ratio), loop start and loop length into the control buffers.
void RenderPathModulation(EngineBase& engine, const RootCall& call, RootState& state);
// The insert effects before the amplifier, the amplifier, and the output
// stage into the destinations.
void FinishVoiceBlock(EngineBase& engine, const RootCall& call, RootState& state);
// Its two halves. The insert effects before the amplifier, from resumeAt
// on when 0 or more; with a plan, the filter at resumeAt only plans its
// block into it (EngineBase::ProcessGroupInsertEffects)...
void RunInsertsBeforeAmplifier(EngineBase& engine, const RootCall& call, RootState& state, int32_t resumeAt,
                               FilterPlan* plan);
// ... and the amplifier with the output stage.
void AmplifyVoice(EngineBase& engine, const RootCall& call, RootState& state);
// The output stage: pan of a stereo destination, the insert effects after
// the amplifier, the routing into the destinations, the meters, the end of
// the call. panModulated: control buffer 1 holds the block's pan
// modulation.
void MixVoiceToDestinations(EngineBase& engine, const RootCall& call, RootState& state, bool panModulated);

// The gain of a routing level code 1..6; 0 for every other code.
float RoutingGain(int32_t code);
