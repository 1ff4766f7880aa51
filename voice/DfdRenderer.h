#pragma once
// The renderer of voices whose sample is streamed from disk: it plays the
// sample's resident head, then the voice's rings, which the streaming
// service fills half by half on request; it walks through the loops, ends
// the voice at the sample end, and ends it with a fade when the frames it
// needs next have not arrived. One template serves the three stored
// formats; the ring reads are RingKernel's.

#include "samples/core/ChannelSegment.h"
#include "voice/Voice.h"

#include <atomic>
#include <cstdint>

template <typename Format>
struct DfdCall {
    // The render pass: which read slot of every head segment the call uses.
    int32_t pass;
    Voice* voice;
    // The head segments of the sample in its format, one per channel.
    ChannelSegment<Format>* segments;
    float* const* outputs;
    // One step factor per output frame, read when pitchModulated is set.
    const float* pitchFactors;
    int32_t frames;
    bool pitchModulated;
    float pitchFactor;
    // The sinc ring form's scratch of the pass (SincRingSize floats).
    float* sincRing;
    // Raised when a ring half is requested, and when data came too late
    // (either may be null).
    std::atomic<bool>* requestFlag;
    std::atomic<bool>* underrunFlag;
};

// Renders frames 0 … frames − 1 of every channel's output and moves the
// voice on.
template <typename Format>
void RenderVoiceDfd(const DfdCall<Format>& call);

extern template void RenderVoiceDfd<Int16Samples>(const DfdCall<Int16Samples>&);
extern template void RenderVoiceDfd<Int24Samples>(const DfdCall<Int24Samples>&);
extern template void RenderVoiceDfd<FloatSamples>(const DfdCall<FloatSamples>&);

inline void RenderVoiceDfdInt16(const DfdCall<Int16Samples>& call) { RenderVoiceDfd(call); }
inline void RenderVoiceDfdInt24(const DfdCall<Int24Samples>& call) { RenderVoiceDfd(call); }
inline void RenderVoiceDfdFloat(const DfdCall<FloatSamples>& call) { RenderVoiceDfd(call); }
inline constexpr auto RenderVoiceInt24Dfd = &RenderVoiceDfdInt24;
inline constexpr auto RenderVoiceFloatDfd = &RenderVoiceDfdFloat;

// The request step of a streamed voice: asks for the next content of the
// half it is not reading, with the loop jump placed where the position
// really jumps, once its reads (reach frames behind the position) have
// left that half. `ahead` is how far past the position the rest of the
// block may read: a release whose loop end lies within it, with the
// frames after that end still to be read, plays one more pass first.
// Answers true when nothing is outstanding; otherwise the request is
// stamped and the flag raised.
bool RequestDfdSegments(Voice& voice, std::atomic<bool>* requestFlag, int32_t reach, int64_t ahead);
inline bool RequestStreamSegments(Voice& voice, std::atomic<bool>* requestFlag, int32_t reach, int64_t ahead)
{
    return RequestDfdSegments(voice, requestFlag, reach, ahead);
}

// The frames of a sample's resident head (0 without one).
int32_t StreamHeadFrames(const Sample& sample);

// The name of the 24-bit family's renderer of streamed voices.
inline constexpr auto RenderVoiceStreamedInt24 = &RenderVoiceDfd<Int24Samples>;
