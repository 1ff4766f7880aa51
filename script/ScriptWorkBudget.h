#pragma once
// The script work one chunk of event processing may do. Every statement a
// walk executes costs one step plus one per expression node it evaluates
// and one per element a read of a whole array may visit;
// the walks of a chunk share its steps, so no script (endless loops, long
// bodies of large expressions, thousands of callbacks waiting a microsecond)
// holds the audio thread for longer than its chunk's frames allow. A walk
// that meets the spent budget stops before its next statement and goes on
// in the next chunk.
//
// The steps grow with the chunk's frames: a host that calls with 64 frames
// has an eighth of the time of one that calls with 512, and a budget per
// call would let a script take the same time from both. 2^22 steps are the
// budget of a reference block of 4096 frames, 1024 steps a frame: a simple
// step takes about 3 ns on a current core, so a frame's steps take about
// 3 µs, an eighth of a frame's real time at 44.1 kHz and a third at 96 kHz,
// which leaves the voices and effects the rest.

#include <cstdint>

class ScriptWorkBudget {
public:
    static constexpr int64_t StepsPerChunk = int64_t(1) << 22;
    static constexpr int32_t ReferenceFrames = 4096;
    static constexpr int64_t StepsPerFrame = StepsPerChunk / ReferenceFrames;

    // The steps of a chunk of that many frames; a chunk of no frames still
    // gets one frame's steps, so a walk that runs then can make headway.
    static constexpr int64_t StepsFor(int32_t frames) { return (frames > 1 ? int64_t(frames) : 1) * StepsPerFrame; }

    // At the start of a chunk of frames: its steps are fresh, and a walk
    // that stops now resumes at the start of the next chunk.
    void BeginChunk(int32_t frames)
    {
        NoteChunkEnd();
        chunkSteps = StepsFor(frames);
        stepsLeft = chunkSteps;
        nextChunkTime = int64_t(frames) * 1024;
    }
    // Whether a statement of that cost may run now. One that costs more
    // than a whole chunk runs only at a chunk's start, so it runs at all.
    bool Allows(int64_t cost) const { return cost <= stepsLeft || stepsLeft == chunkSteps; }
    void Spend(int64_t cost) { stepsLeft -= cost; }
    // The time, in ticks from the start of this chunk, of the next chunk.
    int64_t NextChunkTime() const { return nextChunkTime; }
    // The steps this chunk began with.
    int64_t ChunkSteps() const { return chunkSteps; }

    // For tests: the most steps any chunk took so far, this one included.
    int64_t MostStepsInAChunk() const
    {
        int64_t now = chunkSteps - stepsLeft;
        return now > mostSteps ? now : mostSteps;
    }

private:
    void NoteChunkEnd() { mostSteps = MostStepsInAChunk(); }

    int64_t chunkSteps = StepsPerChunk;
    int64_t stepsLeft = StepsPerChunk;
    int64_t nextChunkTime = 0;
    int64_t mostSteps = 0;
};
