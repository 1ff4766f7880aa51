#pragma once
// The multi LFO: a weighted sum of a sine, a rectangle, a triangle, a
// sawtooth at twice the frequency and a random value held for a quarter
// period, all driven by one triangle core so that they keep in phase.

#include "modulation/LfoWaveforms.h"

class LfoMultiModulator final : public LfoWaveform<LfoMultiModulator> {
public:
    static constexpr bool TakesShape = true;
    enum Part { PartSine, PartRectangle, PartTriangle, PartSawtooth, PartRandom, Parts };

    LfoMultiModulator()
    {
        smoothing = 0.015f;
        hasPulseWidth = true;
    }

    // Reseeds the generator, clears the output and the pulse modulation;
    // the phase and the fade are kept.
    void SetSampleRate(float rate) override;
    void CopySettings(const DspObject& other) override;
    void SetFrequency(float hz) override;
    void SetPulseWidth(float width) override;
    float GetPulseWidthValue() const override { return pulse.effective; }
    // The phase of the triangle core; the word carries the generator's state.
    void SetPhase(const ModulatorPhase& phase) override;
    void GetPhase(ModulatorPhase& phase) const override;
    void AdvanceBy(int32_t samples) override;
    void StartVoice() override;
    // The fade, every part's state, the triangle core and the output.
    void CopyRunningState(const Modulator& other) override;
    // The weights of the sine, rectangle, triangle, sawtooth and random
    // parts.
    void SetMix(float sine, float rectangle, float triangle, float sawtooth, float random);
    // The weighted parts add up: the sum is not held within −1 … 1.
    double SignalCeiling() const override { return Unbounded; }

    float Raw()
    {
        const double q = counter.Phase();
        level = counter.position < pulse.threshold ? -1.0f : 1.0f;
        const float before = LfoTriangleModulator::Shape(q);
        // Rising from −1 to +1 over each half period.
        const float saw = q < 0.5 ? before : -before;
        // The held value changes at every quarter period.
        const int32_t odd = int32_t(q * 4.0) & 1;
        held[1 - odd] = DrawRandom(state);
        const float random = held[odd];
        counter.Step();
        const float triangle = LfoTriangleModulator::Shape(counter.Phase());
        sine -= rotation * cosine;
        cosine += rotation * sine;
        const float x = weights[PartSine] * float(sine) + weights[PartRectangle] * level +
                        weights[PartTriangle] * triangle + weights[PartSawtooth] * saw + weights[PartRandom] * random;
        return x;
    }
    void RecomputeShape(float value);

    LfoPulse pulse;
    float weights[Parts] = {};
    double sine = 0.0;
    double cosine = 1.0;
    double rotation = 0.0;
    float level = -1.0f;
    float held[2] = {};
    uint32_t state = 0;
    LfoPhaseCounter counter;
    float y = -1.0f;

private:
    void PlaceSine(double phase);
};
