#pragma once
// The flexible envelope: up to 32 points, each with a time, a level and a
// curve, with an optional loop and a release part behind it. The segment
// into point i runs from the value the envelope has to the level of point
// i in the time of point i along its curve (the factor by which the
// distance to the segment's asymptote shrinks over the segment; 1 is a
// straight line). It runs at control rate: one new value V ← V·m + a per
// chunk of 32 samples, straight lines between chunk values, smoothed by a
// one-pole filter of 0.1. It starts at the level of its last point, so a
// drawn envelope returns to where it began; without points it holds 0.

#include "modulation/EnvelopeModulator.h"

#include <cstdint>
#include <cstring>

class FlexEnvelopeLanes;

class FlexEnvelope final : public ModuleClass<FlexEnvelope, EnvelopeModulator> {
public:
    static constexpr int32_t MaxPoints = 32;
    // Chunks left once the envelope ended or holds.
    static constexpr int32_t Holding = 65535;
    // The inaudible floor: 100 dB below full scale, under the last step of
    // a 16-bit sample (96 dB down).
    static constexpr double SilenceFloor = 1e-5;

    struct Point {
        float time;  // seconds
        float level;
        float curve;
    };

    // What a block's rendering reads and moves: the running values and the
    // settings it reads besides the points. Compared bit for bit (no
    // padding), so that a block rendered ahead is taken only by an envelope
    // that stands exactly where it stood.
    struct RunningState {
        double value = 0.0;
        double carry = 0.0;
        double multiplier = 0.0;
        double addend = 0.0;
        double levelAhead = 0.0;
        float interpolated = 0.0f;
        float increment = 0.0f;
        float y = 0.0f;
        float chunkFactor = 0.0f;
        float sampleRate = 0.0f;
        int32_t chunksLeft = 0;
        int32_t nextPoint = 0;
        int32_t samplesLeft = 0;
        int32_t lastPoint = 0;
        int32_t loopStart = 0;
        int32_t loopEnd = 0;
        int32_t chunkSize = 0;
        uint8_t finished = 0;
        uint8_t released = 0;
        uint8_t oneShot = 0;
        uint8_t spare = 0;
        uint32_t spareWord = 0;
        bool operator==(const RunningState& other) const { return std::memcmp(this, &other, sizeof other) == 0; }
    };

    FlexEnvelope();

    // Bypass, the points up to the last one, the loop and the chunk size.
    void CopySettings(const DspObject& other) override;
    void ProcessBlock(float* out, int32_t n) override;
    // ProcessBlock of two envelopes at once, each giving what its own
    // ProcessBlock would: their steps are independent, so interleaved they
    // overlap in time.
    static void ProcessBlocks(FlexEnvelope& a, float* outA, FlexEnvelope& b, float* outB, int32_t n);
    // With another flexible envelope, ProcessBlocks.
    bool ProcessBlockBeside(Modulator& companion, float* out, float* companionOut, int32_t n) override;
    // The word: the next point in bits 26..30, the chunks left in bits
    // 0..25; the phase V; the values m and a.
    void SetPhase(const ModulatorPhase& phase) override;
    void GetPhase(ModulatorPhase& phase) const override;
    void StartVoice() override;
    // At the next chunk boundary the release segment starts from the value
    // reached; the group object's released flag is set every time. An
    // envelope that ended keeps its value.
    void Release(int32_t offset) override;
    bool IsReleased() const override { return released; }
    void SetReleased(bool flag) override { released = flag; }
    bool IsFinished() const override { return finished; }
    // Checked once per block; the envelope itself runs on to its end.
    double ReleasedLevelCeiling() const override;
    // Released and within the floor for good, at full scale.
    bool HasFallenSilent() const { return ReleasedLevelCeiling() < SilenceFloor; }
    void CopyRunningState(const Modulator& other) override;
    float GetCurrentValue() const override { return 1.0f; }
    // The loop is passed through; the release still applies.
    void SetOneShot(bool on) override { oneShot = on; }

    // Point i (0..31) from the patch's values: a time under 1 ms lasts 1 ms,
    // a level within 1e-12 of 0 becomes 1e-12, the slope becomes the curve.
    void SetPoint(int32_t index, float milliseconds, float level, float slope);
    // The index of the last point, −1 (no points) to 31.
    void SetLastPoint(int32_t index);
    // After point loopEnd the envelope heads for point loopStart + 1; −1
    // for no loop.
    void SetLoop(int32_t loopStart, int32_t loopEnd);
    // The curve of a slope: 0.5 (and 0) straight, below slow start, above
    // fast start.
    static float SlopeToCurve(float slope);
    // Starts a chunk: the step law's next value, the next segment where the
    // running one ends, and the increment of the straight line from the
    // interpolated value to the new one. ProcessBlock calls it as a chunk's
    // samples begin. Inline: it runs once a chunk for every envelope, and
    // only a segment's end needs more than a few operations.
    void StartChunk()
    {
        samplesLeft = chunkSize;
        value = value * multiplier + addend;
        if (--chunksLeft <= 0)
            EndSegment();
        increment = float((value - double(interpolated)) * double(chunkFactor));
    }
    // Inline: the lanes capture an envelope's state and compare it several
    // times a block.
    RunningState Capture() const;
    // Puts back the running values of a state captured before.
    void Restore(const RunningState& state);

    Point points[MaxPoints] = {};
    bool finished = false;
    int32_t chunkSize = 32;
    int32_t samplesLeft = 0;
    float chunkFactor = 0.03125f;
    int32_t loopEnd = -1;
    int32_t loopStart = -1;
    int32_t lastPoint = -1;
    // The chunk value and the step law, in double precision so that long
    // segments land on their levels.
    double value = 0.0;
    float interpolated = 0.0f;
    float increment = 0.0f;
    float y = 0.0f;
    int32_t chunksLeft = Holding;
    double carry = 0.0;
    int32_t nextPoint = -1;
    double multiplier = 1.0;
    double addend = 0.0;
    bool released = false;
    bool oneShot = false;
    // Set as a released segment starts: the largest magnitude of its level
    // and those of every point after it up to the last; unbounded before
    // the release.
    double levelAhead = Unbounded;
    // Where a block rendered ahead for this envelope may wait (null: none).
    FlexEnvelopeLanes* lanes = nullptr;

private:
    struct BlockLane;

    // Sets up the segment towards point k (−1: the start) from the present
    // value.
    void SetUpSegment(int32_t k);
    void Hold();
    // The running segment took its last step: the next one, or the end.
    void EndSegment();
    // The block rendered ahead, where it fits this request.
    bool TakeRendered(float* out, int32_t n);
};

inline FlexEnvelope::RunningState FlexEnvelope::Capture() const
{
    RunningState state;
    state.value = value;
    state.carry = carry;
    state.multiplier = multiplier;
    state.addend = addend;
    state.levelAhead = levelAhead;
    state.interpolated = interpolated;
    state.increment = increment;
    state.y = y;
    state.chunkFactor = chunkFactor;
    state.sampleRate = sampleRate;
    state.chunksLeft = chunksLeft;
    state.nextPoint = nextPoint;
    state.samplesLeft = samplesLeft;
    state.lastPoint = lastPoint;
    state.loopStart = loopStart;
    state.loopEnd = loopEnd;
    state.chunkSize = chunkSize;
    state.finished = finished;
    state.released = released;
    state.oneShot = oneShot;
    return state;
}

inline void FlexEnvelope::Restore(const RunningState& state)
{
    value = state.value;
    carry = state.carry;
    multiplier = state.multiplier;
    addend = state.addend;
    levelAhead = state.levelAhead;
    interpolated = state.interpolated;
    increment = state.increment;
    y = state.y;
    chunksLeft = state.chunksLeft;
    nextPoint = state.nextPoint;
    samplesLeft = state.samplesLeft;
    finished = state.finished != 0;
}
