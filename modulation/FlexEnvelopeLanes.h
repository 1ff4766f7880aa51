#pragma once
// The flexible envelopes of several voices rendered side by side. Each
// sample of an envelope is one step of its straight line and smoothing, a
// chain in which every step waits on the one before; one envelope keeps the
// processor's adders and multipliers mostly idle. Here up to sixteen
// envelopes take one lane each of four vectors (two where the processor
// has eight-lane vectors), with the same float
// operations in the same order as their own ProcessBlock, so each lane
// gives its envelope's values to the last bit. Each lane runs at its own
// offset in time, so that the chunks of all start at the same step: the
// vectors run a whole chunk between two rounds of chunk starts.
//
// The blocks are rendered ahead of the voices' own requests: Render runs
// each envelope's next block from where it stands, keeps the values and the
// state reached, and puts the envelope back as it was. The envelope's own
// ProcessBlock then takes them over (Adopt), but only while it stands
// exactly where it stood and asks for as many samples; otherwise it renders
// as always, and a block never asked for changes nothing.

#include "modulation/FlexEnvelope.h"

#include <cstdint>

class FlexEnvelopeLanes {
public:
    static constexpr int32_t Lanes = 16;
    // The chunk the lanes' chunks line up at: an envelope of another chunk
    // size renders itself.
    static constexpr int32_t ChunkFrames = 32;

    // Renders the next counts[i] samples (at most a block) of each of the
    // envelopes (at most Lanes), forgetting what was rendered before, and
    // leaves each envelope as it was, pointing here for its next block.
    void Render(FlexEnvelope* const* envelopes, const int32_t* counts, int32_t count);
    // Forgets every block rendered; the envelopes that never took theirs
    // point here no more. Called while they live.
    void Clear();
    // With the envelope where it stood when its block was rendered and a
    // request of the same count: the values into out, the envelope moved to
    // where the block left it; true. The block is used once.
    bool Adopt(FlexEnvelope& envelope, float* out, int32_t n);

    // Whether the processor runs the lanes eight to a vector (AVX); four to
    // a vector (SSE) otherwise. Both give the same values to the last bit.
    static bool WideAvailable();
    // The eight-lane form where available; tests and benchmarks clear it to
    // run the four-lane form.
    bool wide = true;

private:
    struct Lane {
        FlexEnvelope* envelope = nullptr;
        int32_t count = 0;
        FlexEnvelope::RunningState start;
        // Where the block leaves the envelope (a block of samples only).
        FlexEnvelope::RunningState end;
    };
    // A lane's row: its block, with a chunk's room on either side for the
    // steps the lanes take before the lane begins and after it ends.
    static constexpr int32_t RowFrames = ChunkFrames + Modulator::BlockFrames + ChunkFrames;

    Lane lanes_[Lanes];
    int32_t laneCount_ = 0;
    // Each lane's first sample, in its row.
    const float* rows_[Lanes] = {};
    alignas(16) float samples_[RowFrames * Lanes];
};
