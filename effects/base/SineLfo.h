#pragma once
// The sine oscillator of the LFOs: a coupled-form (rotation) recurrence on a
// point (c, s) of the unit circle, turned by k = 2·sin(π·f/fs) per sample:
// s ← s − k·c, then c ← c + k·s with the new s. Its amplitude stays close to
// 1 without a sine call per sample. The phase p in cycles is only implicit:
// the angle θ = 2π·(1 − p), so p grows by f/fs per sample and the raw signal
// s is −sin(2π·p). The emitted value is s through a one-pole smoother.
//
// The chorus, flanger and phaser hold single-precision ones and step them
// inside their kernels; the group's sine LFO (modulation/LfoSineModulator.h)
// runs one in double precision, since at a fraction of a hertz the rotation
// is so small that a single-precision cosine loses most of each step and
// the phase drifts by samples within a hundred cycles.

#include <cstdint>

template <typename T>
class BasicSineLfo {
public:
    // The oscillator state the modulated effects save at a block's start and
    // restore before each channel.
    struct State {
        T sine;
        T cosine;
        T output;
    };

    // Stores the rate and puts the oscillator at phase 0; the rotation is
    // kept.
    void SetSampleRate(float rate);
    // Stores the rate only.
    void SetRate(float rate) { sampleRate = rate; }
    // frequency = hz; rotation = 2·sin(π·hz/fs), in extended precision.
    void SetFrequency(float hz);
    // Phase 0: s = 0, c = 1, output 0.
    void Restart();
    // A phase in cycles (0 ≤ p < 1); the smoother restarts from the new
    // value.
    void SetPhase(double cycles);
    // The phase in cycles from the state: 1.0 at s = 0, c = 1.
    double GetPhase() const;
    // Moves the phase forward by n samples at `frequency`.
    void AdvancePhase(int32_t samples);
    // Takes over another oscillator's speed (rotation, frequency and rate
    // control) and keeps its own phase.
    void CopySpeed(const BasicSineLfo& other)
    {
        rotation = other.rotation;
        frequency = other.frequency;
        rateParameter = other.rateParameter;
    }

    // One step of the recurrence; answers the new s.
    T Step()
    {
        sine -= rotation * cosine;
        cosine += rotation * sine;
        return sine;
    }
    // One step, then the smoother: answers the new output.
    T StepSmoothed()
    {
        Step();
        output += (sine - output) * smoothing;
        return output;
    }

    State Save() const { return {sine, cosine, output}; }
    void Restore(const State& s)
    {
        sine = s.sine;
        cosine = s.cosine;
        output = s.output;
    }

    T sine = 0;
    T cosine = 1;
    T rotation = 0;
    T output = 0;
    float frequency = 0.0f;
    // The 0 … 1 speed control that gives `frequency` under the LFO rate law
    // (what the editor shows), from SetSpeed.
    float rateParameter = 0.0f;
    float sampleRate = 0.0f;
    // The smoother's coefficient α.
    T smoothing = T(0.075f);
};

using SineLfo = BasicSineLfo<float>;

// The speed of an effect's LFO from hertz: the frequency and the rate
// control (ln(8·hz) + 2.74) / 10.695 held to 0 … 1, the inverse of the LFO
// rate law (0 for 0 Hz and for NaN).
void SetSpeed(SineLfo& lfo, float hz);

// The phase p ≥ 0 brought below one cycle.
double WrapPhase(double p);
