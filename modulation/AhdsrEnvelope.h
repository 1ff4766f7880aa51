#pragma once
// The AHDSR envelope: attack, hold, decay, sustain, release, then the end.
// Each stage runs a curve variable x by a constant factor m per sample and
// maps it linearly onto its level range, (x − 0.075) × scale + offset, for as
// long as the stage clock gives it.
//
// The curve is stepped in groups of four samples counted from the stage's
// start: x holds the value at the group's first sample, the others are
// x·m, x·m², x·m³, and the next group starts at x·m⁴. The four values of a
// group are independent of each other, so a vector path computes them at
// once, and any path, block size or note-off position gives the same
// values to the last bit. The decay and release run x exponentially from
// 1.075 down to 0.075, a fixed curve mapped onto their levels; the attack's x
// runs between g and 1 + g, the attack curve deciding g and the direction.
// The sustain holds until the release rewrites the stage clock.

#include "modulation/EnvelopeModulator.h"

#include <algorithm>
#include <cstdint>

class AhdsrEnvelope final : public ModuleClass<AhdsrEnvelope, EnvelopeModulator> {
public:
    enum Stage : int32_t {
        StageAttack = 0,
        StageHold = 1,
        StageDecay = 2,
        StageSustain = 3,
        StageRelease = 4,
        StageEnd = 5,
    };
    static constexpr int32_t Stages = 6;
    // The ends of the decay and release curves.
    static constexpr double CurveTop = 1.075;
    static constexpr double CurveFloor = 0.075;
    // Added after every step of the curve, so that x never sinks into the
    // denormal range: the float 1e-28 taken as a double.
    static constexpr double Denormal = double(1e-28f);

    AhdsrEnvelope();

    // Stores the rate, then puts the attack curve and the constant stages
    // back to their construction values; the stage settings must be applied
    // again.
    void SetSampleRate(float rate) override;
    void ProcessBlock(float* out, int32_t n) override;
    // The word is the stage, the phase the stage clock in units of 2^31.
    void SetPhase(const ModulatorPhase& phase) override;
    void GetPhase(ModulatorPhase& phase) const override;
    void ExportState(EnvelopeStateRecord& record, int32_t index) const override;
    // From the attack, or from the first of hold, decay and sustain whose
    // predecessors last no time.
    void StartVoice() override;
    // Ends the stage the note-off falls in on that sample and releases from
    // the level reached there; ignored in one-shot mode.
    void Release(int32_t offset) override;
    bool IsReleased() const override { return released; }
    void SetReleased(bool flag) override { released = flag; }
    bool IsFinished() const override { return segment == StageEnd; }
    void CopyRunningState(const Modulator& other) override;
    float GetCurrentValue() const override { return 1.0f; }
    void SetOneShot(bool on) override;

    // The settings. The curve runs from −1 (slow start, strongly bent)
    // through 0 (nearly straight) to 1 (fast start, strongly bent); times
    // are milliseconds, stages of no whole sample last one. They take effect
    // at the next StartVoice.
    void SetAttackCurve(float curve);
    void SetAttackTime(float milliseconds);
    void SetHoldTime(float milliseconds);
    void SetDecayTime(float milliseconds);
    void SetSustainLevel(float level);
    void SetReleaseTime(float milliseconds);

    // The four-wide path of ProcessBlock: renders a prefix of the request
    // (a multiple of 4, 0 when it renders nothing) that lies inside the
    // current stage, into a 16-byte aligned buffer.
    int32_t RenderValuesSse(float* out, int32_t n);

    // The curve variable x of each stage, at the first sample of the current
    // group of four.
    double state[Stages] = {};
    // The attack's ratio of end to start of x: (1 + g) / g or g / (1 + g).
    double attackRatio = 0.0;
    // The per-sample factor m of x, and its powers m, m², m³, m⁴.
    double factor[Stages] = {};
    double factorPowers[Stages][4] = {};
    // The range of each stage's x: g to 1 + g for the attack, 0.075 to
    // 1.075 for the others.
    double curveLow[Stages] = {};
    double curveHigh[Stages] = {};
    float levelOffset[Stages] = {};
    float levelScale[Stages] = {};
    int32_t segment = 0;
    // The current stage's samples into its group of four (0..3).
    int32_t groupPosition = 0;
    // The stage clock, below 2^31 between samples.
    uint32_t phase = 0;
    // The running increments, from the templates at StartVoice; the release
    // rewrites them.
    uint32_t step[Stages] = {};
    uint32_t templateStep[Stages] = {};
    // The stage a release leaves no sample (its note-off fell on the
    // stage's first sample): the stage before it goes on to the one after;
    // -1: none.
    int32_t skippedStage = -1;
    float sustainLevel = 0.0f;
    // Where the attack's x starts, and its output mapping.
    double attackStart = 0.0;
    double attackScale = 1.0;
    double attackOffset = 0.0;
    // The settings last applied.
    float attackTime = 0.0f;
    float holdTime = 0.0f;
    float decayTime = 0.0f;
    float sustain = 0.0f;
    float releaseTime = 0.0f;
    // The last value the plain path rendered.
    float value = 0.0f;
    bool released = false;
    bool active = false;
    bool oneShot = false;

private:
    void ResetCurveConstants();
    void SetFactor(int32_t stage, double m);
    // Each stage's x at its start.
    void ResetStates();
    // Sets the template increment of a stage of that many milliseconds and
    // answers its whole samples, at least 1, for the stage's factor.
    double SetStageLength(int32_t stage, float milliseconds);
    void ReleaseAt(uint32_t offset);
    // The stage's x after that many samples, stepped as the renderers step
    // it, so that a note-off gives the same level in any block.
    // from: the samples into the group of four where the stage stands.
    double CurveAfter(int32_t stage, int32_t from, uint32_t samples) const;
    // x as a stage maps it: within the stage's range, so that rounding
    // never carries a curve past its end (a release below 0, an attack
    // above 1).
    double CurveValue(int32_t stage, double x) const
    {
        return std::min(std::max(x, curveLow[stage]), curveHigh[stage]);
    }
    // Enters the next stage (or the one after a skipped one).
    void NextStage(int32_t s)
    {
        segment = s + 1 == skippedStage ? s + 2 : s + 1;
        groupPosition = 0;
    }
    float RenderValue();
};
