#pragma once
// The ranges the readers of patches hold stored levels, tunes, rates,
// offsets and effect values to: the ranges of the controls that set them, so
// a file can carry nothing the editor could not have set, and nothing a
// module turns into an infinity or a NaN. A value that is not a number takes
// the low end.

class EffectSlot;
struct LoopOffset;
struct PlaybackMode;
struct PlayPosOffset;

struct ValueRange {
    float low, high;

    constexpr float Hold(float v) const { return v >= low ? (v <= high ? v : high) : low; }
};

// Volume faders of groups, instruments, rack slots and outputs, aux sends
// and send levels: silence up to +12 dB.
constexpr ValueRange VolumeRange{0.0f, 4.0f};
// A zone's level field: up to +36 dB.
constexpr ValueRange ZoneVolumeRange{0.0f, 64.0f};
constexpr ValueRange PanRange{-1.0f, 1.0f};
// The tune knobs of groups and instruments and a loop's tuning: ±12
// semitones as frequency ratios.
constexpr ValueRange TuneRange{0.5f, 2.0f};
// A zone's tune field: ±36 semitones.
constexpr ValueRange ZoneTuneRange{0.125f, 8.0f};

// The stored values of every effect kind of the slot, and its output and
// dry levels. A speed or delay time synchronised to the tempo holds a count
// of note values, which the tempo conversion limits itself.
void HoldEffectValues(EffectSlot& slot);
// A group's playback-mode settings: speed (unless synchronised), smoothing,
// formant, grain length, slice fades and transient size.
void HoldPlaybackValues(PlaybackMode& mode);
// A group's offsets of the play position and its loops, fractions of the
// sample's length (unless synchronised).
void HoldOffsetValues(PlayPosOffset& offset);
void HoldOffsetValues(LoopOffset& offset);
