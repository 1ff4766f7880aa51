#pragma once
// A voice's step: the stored frames it plays per output frame.

#include <atomic>

struct Voice;

// The master tuning as a frequency ratio, module-wide; 1.0 at 440 Hz.
extern std::atomic<float> MasterTuningFactor;

// The voice's pitch factor × its tune factor × the caller's factor × the
// sample's playback ratio × the master tuning × the tune of the voice's
// group, instrument and zone (each it has), in double precision; the
// playback ratio alone for a preview voice; then × the loop in force's
// tuning once that loop has wrapped. Rounded once to a float; not held.
float VoiceStep(const Voice& voice, float pitchFactor);

// The same without the key's pitch ratio: the rate of the voice's sample,
// tuning and pitch modulation, which the tone machine sets its grain period
// by.
float VoiceRate(const Voice& voice, float pitchFactor);
