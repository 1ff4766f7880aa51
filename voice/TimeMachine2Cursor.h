#pragma once
// The source object of time machine 2: stretches a sample in time as a
// chain of grains that begin at its transient marks. Each new grain starts
// at the mark nearest the time position; marks strong enough are played as
// transients, one longer grain read straight through with a short fade, so
// that attacks are copied rather than repeated, and a grain just before a
// transient is moved to end where the transient begins.

#include "voice/SourceCursor.h"

#include <cstdint>

class TimeMachine2Cursor final : public ModuleClass<TimeMachine2Cursor, PlayCursor> {
public:
    static constexpr float TransientThreshold = 0.7f;
    static constexpr float SlowestRate = 0.01f;

    void CopySettings(const DspObject& other) override;
    // Held to at least 0.01 (NaN as 0.01).
    void SetRateBase(double value) override;
    void SetPosition(double position) override;
    void SaveState() override;
    void RestoreState() override;

    bool IsTransient(int32_t i) const;
    // Source frames of the grain at mark i: to the next mark, or for a
    // transient about the transient size, cut at a later transient.
    int32_t GetGrainLength(int32_t i) const;
    // Sets up the next grain pair; false when the sequence has ended.
    bool StartNextGrain();

    // The grain kernel's view of the mode: a linear fade over the outgoing
    // grain's source frames, at full gain.
    static float IncomingWeight(float fadePosition) { return fadePosition; }
    static float OutgoingGain() { return 1.0f; }
    static bool FadeFollowsSource() { return true; }
    bool NextGrain(float) { return StartNextGrain(); }

    bool transientCopy = true;
    int32_t transientSize = 1000;
    bool transientGrain = false;
    bool savedTransientGrain = false;
};
