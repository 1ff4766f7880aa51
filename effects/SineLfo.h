#pragma once
// The sine oscillator of the LFOs: a coupled-form (rotation) recurrence on a
// point (c, s) of the unit circle, turned by k = 2·sin(π·f/fs) per sample:
// s ← s − k·c, then c ← c + k·s with the new s. Its amplitude stays close to
// 1 without a sine call per sample. The phase p in cycles is only implicit:
// the angle θ = 2π·(1 − p), so p grows by f/fs per sample and the raw signal
// s is −sin(2π·p). The emitted value is s through a one-pole smoother.
//
// The group's sine LFO runs one (modulation/LfoSineModulator.h); the chorus,
// flanger and phaser hold theirs directly and step it inside their kernels.

#include <cstdint>

class SineLfo {
public:
    // The oscillator state the modulated effects save at a block's start and
    // restore before each channel.
    struct State {
        float sine;
        float cosine;
        float output;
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

    // One step of the recurrence; answers the new s.
    float Step()
    {
        sine -= rotation * cosine;
        cosine += rotation * sine;
        return sine;
    }
    // One step, then the smoother: answers the new output.
    float StepSmoothed()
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

    float sine = 0.0f;
    float cosine = 1.0f;
    float rotation = 0.0f;
    float output = 0.0f;
    float frequency = 0.0f;
    float sampleRate = 0.0f;
    // The smoother's coefficient α.
    float smoothing = 0.075f;
};
