#pragma once
// The base of the envelopes (AHDSR, flexible, DBD): unipolar modulators that
// a voice normally retriggers at note-on, releases at note-off and whose end
// ends the voice when they drive its amplitude.

#include "modulation/Modulator.h"

class EnvelopeModulator : public Modulator {
public:
    EnvelopeModulator()
    {
        signalKind = SignalEnvelope;
        classWord = 1;
        smoothing = 0.2f;
    }

    // One-shot mode, asked for by a voice's start event: the envelope runs
    // to its end on its own and ignores the release. Envelopes without a
    // sustain have no such mode.
    virtual void SetOneShot(bool) {}

protected:
    EnvelopeModulator(const EnvelopeModulator&) = default;
};
