#pragma once
// The playback paths of the modes that play through a source object: the
// root renderer hands them a voice's block, they drive the voice's cursor
// and its mode's kernels over every channel of the sample from one saved
// cursor state, and write the voice's raw frames into the work buffers.

#include "samples/core/ChannelSegment.h"

#include <cstdint>

struct FocusMonitor;
struct Voice;

template <typename Format>
struct SourceModeCall {
    int32_t pass;
    Voice* voice;
    ChannelSegment<Format>* segments;
    int32_t channelCount;
    // Per channel, where frame 0 of the block goes.
    float* const* outputs;
    // One step factor per output frame, read when pitchModulated is set.
    const float* pitchFactors;
    int32_t frames;
    bool pitchModulated;
    // The root renderer's steady factor of the voice's step.
    float pitchFactor;
    // Per output frame, or null: the speed modulation (octaves of 4 added
    // to the cursor's speed exponent) and the source modulation (formant
    // factors of the tone machine, grain-size offsets of the time machine).
    const float* speedModulation = nullptr;
    const float* sourceModulation = nullptr;
    // The editor's live values of the voice, or null.
    FocusMonitor* monitor = nullptr;
};

// Whether the voice plays through its source object: it has one, it is not
// a preview voice, its note is not a plain-playback note, and the marks it
// walks hold data.
bool TakesSourceModePath(const Voice& voice);
// Whether that path stretches time (tone machine, time machine, time
// machine 2), where modulation reaches the source's formant, grain size and
// grain speed.
bool TakesStretchPath(const Voice& voice);

// Renders the block through the voice's source object and answers true;
// false, rendering nothing, when the voice plays through the sampler path:
// no source object, a plain-playback note, a mode without a path of its
// own, or marks that hold no data.
template <typename Format>
bool RenderSourceModePath(const SourceModeCall<Format>& call);

extern template bool RenderSourceModePath<Int16Samples>(const SourceModeCall<Int16Samples>&);
extern template bool RenderSourceModePath<Int24Samples>(const SourceModeCall<Int24Samples>&);
extern template bool RenderSourceModePath<FloatSamples>(const SourceModeCall<FloatSamples>&);

// The beat machine's path, for a voice whose cursor is a SliceCursor.
template <typename Format>
void RenderSliceMode(const SourceModeCall<Format>& call);

// The time-stretching path, for a voice whose cursor is a
// ToneMachineCursor, a TimeMachineSource or a TimeMachine2Cursor.
template <typename Format>
void RenderStretchMode(const SourceModeCall<Format>& call);

// The names of the 16-bit and 24-bit families' stretching paths.
inline constexpr auto RenderStretchModes = &RenderStretchMode<Int16Samples>;
inline constexpr auto RenderStretchModeInt24 = &RenderStretchMode<Int24Samples>;
