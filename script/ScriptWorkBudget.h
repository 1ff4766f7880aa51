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
// A step is the work of one simple expression node. What costs far more is
// charged as many steps as it takes, so that the steps bound the time
// whatever a script is made of: a text node copies or formats up to 320
// characters; a run-time warning formats and posts the status text; a
// statement that creates an event record (a note, a release, a controller
// or MIDI event) costs the record and the engine's handling of it; an
// engine parameter read, written or shown, or a job posted for the worker,
// costs the engine's look-up and conversion of it; a
// callback started or resumed costs its entry; and each record that a
// service walks over on a script's behalf (the notes and voices a change
// of every event visits) costs its steps, charged by the service as it
// walks.
// A walk's charge is known only once it is done: a chunk may end that many
// steps past its budget, bounded by the engine's pools, and the chunk
// after it begins with that much less.
//
// A callback started or resumed runs its entry and its first steps (a
// short callback whole) whatever the chunk has left, short of twice the
// chunk's steps: a note sounds, and an input event goes on, once its
// callback returns, and an ignore_event or disallow_group must come before
// that, not a block later. Nor may a walk stopped for spent steps stay
// stopped for good because other work comes first in every chunk (a multi
// script's callback for each block's input spends before any
// instrument's): the first walk a chunk finds stopped runs its next
// statement whatever it costs and goes on for up to a frame's steps, short
// of the same ceiling. Past twice its steps a chunk stops a callback
// before its first statement again, so its work stays within twice its
// steps, two entries and one dear statement; the chunk after it owes what
// it overspent.
//
// The steps grow with the chunk's frames: a host that calls with 64 frames
// has an eighth of the time of one that calls with 512, and a budget per
// call would let a script take the same time from both. 2^21 steps are the
// budget of a reference block of 4096 frames, 512 steps a frame: a simple
// step takes 3 to 10 ns on a current core, a busy one included, so a
// frame's steps take at most about 5 µs, under a quarter of a frame's real
// time at 44.1 kHz, which leaves the voices and effects the rest and a
// slower core room.

#include <algorithm>
#include <cstdint>

class ScriptWorkBudget {
public:
    static constexpr int64_t StepsPerChunk = int64_t(1) << 21;
    static constexpr int32_t ReferenceFrames = 4096;
    static constexpr int64_t StepsPerFrame = StepsPerChunk / ReferenceFrames;

    // The steps of the dear kinds of work, each measured against a simple
    // step.
    static constexpr int32_t TextNodeSteps = 16;
    static constexpr int32_t WarningSteps = 64;
    static constexpr int32_t EventRecordSteps = 64;
    static constexpr int32_t CallbackEntrySteps = 32;
    // The steps a callback started or resumed runs past its entry however
    // spent the chunk: a few simple statements.
    static constexpr int32_t CallbackHeadwaySteps = 32;
    static constexpr int32_t EngineParameterSteps = 64;
    // A walked record is mostly a cache line of its own.
    static constexpr int32_t RecordVisitSteps = 2;

    // The steps of a chunk of that many frames; a chunk of no frames still
    // gets one frame's steps, so a walk that runs then can make headway.
    static constexpr int64_t StepsFor(int32_t frames) { return (frames > 1 ? int64_t(frames) : 1) * StepsPerFrame; }

    // At the start of a chunk of frames: its steps are fresh, less what the
    // chunk before spent past its own (at most all of them: one dear
    // statement must not keep every script of the engine waiting for many
    // chunks), and a walk that stops now resumes at the start of the next
    // chunk.
    void BeginChunk(int32_t frames)
    {
        NoteChunkEnd();
        const int64_t owed = stepsLeft < 0 ? -stepsLeft : 0;
        chunkSteps = StepsFor(frames);
        stepsLeft = chunkSteps - (owed < chunkSteps ? owed : chunkSteps);
        spent = 0;
        nextChunkTime = int64_t(frames) * 1024;
        stopTold = false;
        headwayUntil = 0;
        headwayTaken = false;
    }
    // Whether a statement of that cost may run now: within the chunk's
    // steps left, or within the headway the walk was granted. One that
    // costs more than a whole chunk runs only at the start of a chunk that
    // owes nothing, so it runs at all; the chunks after it pay for it.
    bool Allows(int64_t cost) const
    {
        return cost <= stepsLeft || cost <= headwayUntil - spent || (spent == 0 && stepsLeft == chunkSteps);
    }
    // Whether a walk may still be granted headway: only while the chunk has
    // spent under twice its steps. The chunk after it pays at most one
    // chunk of debt, so headway past that would be work no chunk pays for,
    // and a flood of callbacks would hold the audio thread for as many
    // chunks as its pools hold callbacks.
    bool HeadwayOpen() const { return spent < HeadwayCeiling(); }
    // The walk about to start or go on may spend that many steps whatever
    // the chunk has left, up to twice the chunk's steps; a statement runs
    // in it only if its cost fits what is left of it. 0 ends that.
    void GrantHeadway(int64_t steps) { headwayUntil = std::min(spent + steps, HeadwayCeiling()); }
    // The same for the walk the chunk resumes first, whose first statement
    // of that cost runs whatever it costs: without it a walk whose next
    // statement is dearer than the headway would never go on.
    void GrantHeadway(int64_t steps, int64_t firstStatementCost)
    {
        GrantHeadway(steps);
        headwayUntil = std::max(headwayUntil, spent + firstStatementCost);
    }
    // Whether the walk stopped for spent work that the chunk goes on with
    // is its first: that one gets a frame's steps of headway.
    bool TakeHeadway()
    {
        const bool first = !headwayTaken;
        headwayTaken = true;
        return first;
    }
    void Spend(int64_t cost)
    {
        stepsLeft -= cost;
        spent += cost;
    }
    // The time, in ticks from the start of this chunk, of the next chunk.
    int64_t NextChunkTime() const { return nextChunkTime; }
    // The steps this chunk began with, before what it owes.
    int64_t ChunkSteps() const { return chunkSteps; }
    // Whether a walk stopped for the spent steps is the chunk's first: the
    // warning is told once a chunk, not by each of thousands of callbacks.
    bool TakeFirstStop()
    {
        const bool first = !stopTold;
        stopTold = true;
        return first;
    }

    // For tests: the most steps any chunk took so far, this one included.
    int64_t MostStepsInAChunk() const { return spent > mostSteps ? spent : mostSteps; }

private:
    int64_t HeadwayCeiling() const { return 2 * chunkSteps; }
    void NoteChunkEnd() { mostSteps = MostStepsInAChunk(); }

    int64_t chunkSteps = StepsPerChunk;
    int64_t stepsLeft = StepsPerChunk;
    int64_t spent = 0;
    int64_t nextChunkTime = 0;
    int64_t mostSteps = 0;
    bool stopTold = false;
    int64_t headwayUntil = 0;
    bool headwayTaken = false;
};
