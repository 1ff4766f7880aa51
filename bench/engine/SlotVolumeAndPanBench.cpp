// Frames per second of a stereo slot's volume and pan: the slot's own one
// pass over the block beside the volume pass over both channels followed by
// the pan pass, which give the same samples, on the engine's largest block
// and a typical host block, steady and with both values ramping.
#include "engine/core/Engine.h"
#include "engine/kernels/BlockKernels.h"
#include "engine/model/InstrumentSlot.h"
#include "programs/startup/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

float LeftPanGain(float pan) { return 1.0f - std::clamp(pan, 0.0f, 1.0f); }
float RightPanGain(float pan) { return std::clamp(1.0f + pan, 0.0f, 1.0f); }

void TwoPasses(InstrumentSlot& slot, int32_t frames, float* panRamp)
{
    float* channels[2] = {slot.mixBuffers[0].GetChannel(0), slot.mixBuffers[0].GetChannel(1)};
    const float targetVolume = slot.volume, targetPan = slot.pan;
    if (GainsDiffer(slot.currentVolume, targetVolume)) {
        float reached = slot.currentVolume;
        for (float* channel : channels) {
            float g = slot.currentVolume;
            for (int32_t k = 0; k < frames; ++k) {
                channel[k] *= g;
                g = SmoothGainStep(g, targetVolume);
            }
            reached = g;
        }
        slot.currentVolume = reached;
    } else {
        for (float* channel : channels)
            for (int32_t k = 0; k < frames; ++k)
                channel[k] *= targetVolume;
    }
    float* left = channels[0];
    float* right = channels[1];
    if (ValuesDiffer(slot.currentPan, targetPan)) {
        float p = slot.currentPan;
        for (int32_t k = 0; k < frames; ++k) {
            panRamp[k] = p;
            p = SmoothGainStep(p, targetPan);
        }
        slot.currentPan = p;
        for (int32_t k = 0; k < frames; ++k) {
            left[k] *= LeftPanGain(panRamp[k]);
            right[k] *= RightPanGain(panRamp[k]);
        }
    } else {
        float leftGain = LeftPanGain(targetPan), rightGain = RightPanGain(targetPan);
        for (int32_t k = 0; k < frames; ++k) {
            left[k] *= leftGain;
            right[k] *= rightGain;
        }
    }
}

// range(0) frames, range(1) 1 for the slot's one pass, range(2) 1 for both
// values ramping in every block.
void BM_SlotVolumeAndPan(benchmark::State& state)
{
    StartEngineServices();
    Engine::EnableFlushToZero();
    const int32_t frames = int32_t(state.range(0));
    const bool onePass = state.range(1) != 0;
    const bool ramps = state.range(2) != 0;
    Engine engine;
    engine.SetHostMidiInputs();
    engine.SetSampleRate(44100);
    engine.rack.SetDefaultOutputs();
    engine.rack.ActivateSlot(0);
    InstrumentSlot& slot = *engine.rack.GetSlot(0);
    slot.SetOutput(0, true);
    if (slot.mixBuffers[0].GetChannelCount() != 2 || slot.mixBuffers[0].GetCapacity() < frames) {
        state.SkipWithError("the slot has no stereo buffer of the block's length");
        return;
    }
    for (int c = 0; c < 2; ++c)
        for (int32_t k = 0; k < frames; ++k)
            slot.mixBuffers[0].GetChannel(c)[k] = float(k % 97) / 97.0f - 0.5f;
    // Gains near 1 keep the samples from decaying over the iterations.
    slot.volume = 1.0f;
    slot.pan = 0.0f;
    slot.silent = false;
    static float panRamp[InstrumentSlot::BlockFrames];
    for (auto _ : state) {
        slot.currentVolume = ramps ? 0.999f : 1.0f;
        slot.currentPan = ramps ? 0.001f : 0.0f;
        if (onePass)
            slot.ApplyVolumeAndPan(0, frames);
        else
            TwoPasses(slot, frames, panRamp);
        benchmark::ClobberMemory();
    }
    state.counters["frames/s"] =
        benchmark::Counter(double(frames) * double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_SlotVolumeAndPan)->ArgNames({"frames", "onepass", "ramps"})->ArgsProduct({{64, 1024}, {0, 1}, {0, 1}});
