#pragma once
// The per-voice entry of the engine's voice rendering: it consumes the
// voice's start delay, handles a voice with nothing to render, chooses the
// root renderer by the sample's stored format and measures the voice's
// render time for the split of the voices between the two render passes.
// A first-writer call always leaves the destinations defined for the whole
// block, also when it renders nothing.

#include <cstdint>

class EngineBase;
struct FilterLaneWait;
struct Voice;

// outputs: the voice's channel count of destination channels (null where a
// channel is not in use); measureTime: multiprocessor rendering is active.
// With a lane wait the render stops at the voice's filter (FilterLanes),
// and the time measured goes to the wait.
void RenderVoice(EngineBase& engine, int32_t pass, int32_t clock, float* const* outputs, Voice& voice,
                 int32_t frames, bool firstWriter, bool measureTime, FilterLaneWait* laneWait = nullptr);

// The render time a voice keeps after a block measured at `measured`
// counter ticks: the first measurement as it is, then three quarters of the
// kept time and a quarter of the new one. The term 1e-28 keeps a measured
// time from returning to 0.0, which means "not measured yet".
double SmoothRenderTime(double kept, double measured);
