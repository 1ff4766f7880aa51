#pragma once
// The tempo-sync setting of one time or rate value (LFO and effect speeds,
// the delay time, a group's time-stretch speed) and the conversions between
// a count of note values and the physical value at a host tempo. Patches
// store only the note value, and only while sync is on; the rounding flag
// comes from the parameter's defaults.
//
// Tempos are in beats per minute; one below 0.1 (or NaN: no host tempo)
// counts as 120. One note value lasts 60 · noteValue / tempo seconds. A
// conversion to notes whose divisor is zero (0 Hz, speed 0, note value 0,
// 0 notes) gives 0 notes, which rounding makes 1, and a zero duration gives
// the highest speed allowed: no infinity or NaN is ever rounded.

#include <cstdint>

struct TempoSync {
    uint8_t enabled;
    // Length of one note value in beats.
    float noteValue;
    // Note counts are rounded to whole numbers, at least 1.
    uint8_t roundToInteger;
    // SpeedToNotes skips the rounding although roundToInteger is set.
    uint8_t keepFraction;

    // Sync off at note value 1.0 with the given rounding.
    void SetDefaults(bool round)
    {
        enabled = 0;
        noteValue = 1.0f;
        roundToInteger = round ? 1 : 0;
        keepFraction = 0;
    }

    // The frequency whose period lasts that many note values, at least
    // minimum (also for NaN), then at most maximum; the value itself with
    // sync off. With rounding, counts below 1 count as 1; a period of 0
    // gives the maximum.
    float NotesToHertz(float notes, float tempo, float minimum, float maximum) const;
    // The milliseconds that many note values last, limited as NotesToHertz
    // limits its frequency.
    float NotesToMilliseconds(float notes, float tempo, float minimum, float maximum) const;
    // Note values in one period of that frequency.
    float HertzToNotes(float hertz, float tempo) const;
    // Note values in that time.
    float MillisecondsToNotes(float milliseconds, float tempo) const;
    // The playback speed at which a sample of sampleLength milliseconds
    // lasts that many note values, within [minimum, maximum]; the value
    // itself with sync off or a sample length below 1e-9.
    float ConvertWithSampleLength(float notes, float tempo, float sampleLength, float minimum,
                                  float maximum) const;
    // The inverse: note values that a sample of sampleLength milliseconds
    // lasts at that speed; 0 for a sample length below 1e-9 whatever the
    // setting, the speed itself with sync off.
    float SpeedToNotes(float speed, float tempo, float sampleLength) const;

    // Note-value index 1..15 (the lengths 4, 8/3, 2, 4/3, 1, 2/3, 1/2, 1/3,
    // 1/4, 1/6, 1/8, 1/12, 1/16, 1/24 and 1/64 beats) turns sync on with
    // that length; 15 also sets keepFraction, which no index clears. 0 and
    // any other index turn sync off and keep the length.
    void SetNoteIndex(int32_t index);
    // 0 with sync off; else the index of the stored length, 5 (one beat)
    // for a length without one.
    int32_t GetNoteIndex() const;

    // The tempo the conversions use.
    static float EffectiveTempo(float tempo) { return tempo >= 0.1f ? tempo : 120.0f; }
};
