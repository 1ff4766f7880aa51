#pragma once
// The root renderer of a voice for one block: it places the voice behind its
// start delay, runs the modulators of the playback path (pitch, loop bounds),
// lets the resampling kernel write the voice's channels into the work
// buffers of its render pass, runs the group's insert effects before the
// amplifier, applies the fade envelope, the volume and pan modulation and
// the smoothed group and voice volumes, pans a stereo destination, runs the
// insert effects after the amplifier and mixes the channels into the
// voice's destinations through the group's output routing. The first writer
// of a block writes each destination once and later contributions add, so
// every destination channel of a first-writer call is defined for the whole
// block when the call returns.
//
// One template serves the three stored formats: only the playback path
// reads sample data, so the formats differ in nothing else. No call
// allocates or locks.

#include "samples/core/ChannelSegment.h"

#include <cstdint>

class EngineBase;
struct FilterLaneWait;
struct Voice;

struct RootCall {
    // The render pass: which work-buffer set the call uses.
    int32_t pass;
    // The engine's sample clock at the block's start.
    int32_t clock;
    // The voice's destination channels (its channel count of them, null
    // where a channel is not in use), each a whole block long.
    float* const* outputs;
    Voice* voice;
    int32_t frames;
    // No voice has written the destinations in this block yet.
    bool firstWriter;
    // Where the voice waits for its filter's lane (FilterLanes): the call
    // ends at the filter. Null: the whole render.
    FilterLaneWait* laneWait = nullptr;
};

// segments: the sample's channel segments in its stored format.
template <typename Format>
void RenderVoiceRoot(EngineBase& engine, const RootCall& call, ChannelSegment<Format>* segments);

extern template void RenderVoiceRoot<Int16Samples>(EngineBase&, const RootCall&, ChannelSegment<Int16Samples>*);
extern template void RenderVoiceRoot<Int24Samples>(EngineBase&, const RootCall&, ChannelSegment<Int24Samples>*);
extern template void RenderVoiceRoot<FloatSamples>(EngineBase&, const RootCall&, ChannelSegment<FloatSamples>*);

// The names the format families go by.
inline constexpr auto RenderVoiceInt16 = &RenderVoiceRoot<Int16Samples>;
inline constexpr auto RenderVoiceInt24 = &RenderVoiceRoot<Int24Samples>;
inline constexpr auto RenderVoiceFloat = &RenderVoiceRoot<FloatSamples>;
