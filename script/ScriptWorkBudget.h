#pragma once
// The script work one chunk of event processing may do. Every statement a
// walk executes costs one step plus one per expression node it evaluates
// and one per element a read of a whole array may visit;
// the walks of a chunk share its steps, so no script (endless loops, long
// bodies of large expressions, thousands of callbacks waiting a microsecond)
// holds the audio thread for longer than about 2^22 steps. A walk that meets
// the spent budget stops before its next statement and goes on in the next
// chunk.

#include <cstdint>

class ScriptWorkBudget {
public:
    static constexpr int64_t StepsPerChunk = int64_t(1) << 22;

    // At the start of a chunk of frames: its steps are fresh, and a walk
    // that stops now resumes at the start of the next chunk.
    void BeginChunk(int32_t frames)
    {
        NoteChunkEnd();
        stepsLeft = StepsPerChunk;
        nextChunkTime = int64_t(frames) * 1024;
    }
    // Whether a statement of that cost may run now. One that costs more
    // than a whole chunk runs only at a chunk's start, so it runs at all.
    bool Allows(int64_t cost) const { return cost <= stepsLeft || stepsLeft == StepsPerChunk; }
    void Spend(int64_t cost) { stepsLeft -= cost; }
    // The time, in ticks from the start of this chunk, of the next chunk.
    int64_t NextChunkTime() const { return nextChunkTime; }

    // For tests: the most steps any chunk took so far, this one included.
    int64_t MostStepsInAChunk() const
    {
        int64_t now = StepsPerChunk - stepsLeft;
        return now > mostSteps ? now : mostSteps;
    }

private:
    void NoteChunkEnd() { mostSteps = MostStepsInAChunk(); }

    int64_t stepsLeft = StepsPerChunk;
    int64_t nextChunkTime = 0;
    int64_t mostSteps = 0;
};
