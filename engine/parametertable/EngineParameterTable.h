#pragma once
// The engine-parameter table: one row per parameter tag 1..192 with the
// caption, the conversion kind, the range, the display scale or curve, the
// default, the unit and the modulation destination number. Ids 193 and
// above are properties without a row.
//
// The rows are constants shared by every engine; two fields change at run
// time (tag 48's scale follows the sample rate the last engine was given,
// tag 138's default follows the default-volume preference). Readers on any
// thread see either the old or the new value of those.

#include <cstdint>

// How a row's native value relates to its fader position and its text.
enum ParameterKind : int32_t {
    // Linear gain; the fader is linear in gain; shown in dB.
    KindLinearGain = 0,
    // Linear gain; the fader follows the cube root of the gain; shown in dB.
    KindFaderGain = 1,
    // Linear gain 2^(dB/6); the fader is linear in dB.
    KindDecibels = 2,
    // 10^(x/40); the fader is linear in x.
    KindDecadeDecibels = 3,
    // Frequency ratio 2^(st/12); the fader is linear in semitones.
    KindSemitones = 4,
    KindTuneSemitones = 5,
    // -1 (left) to 1 (right).
    KindPan = 6,
    // Minimum to maximum, linear; shown times the display scale.
    KindLinear = 9,
    // Minimum to maximum through a cubic curve centred on the middle.
    KindBipolarCubic = 11,
    // Minimum to maximum, logarithmic after adding the curve offset.
    KindLogarithmic = 12,
    // 0 to 8 times, 1 at the middle of the fader.
    KindSpeed = 13,
};

struct EngineParameterRow {
    // Null for an empty row.
    const char* name;
    int32_t kind;
    float minimum;
    // May lie below the minimum (a ratio that falls as the fader rises).
    float maximum;
    // The display scale (linear and bipolar kinds) or the curve offset
    // (logarithmic kind).
    float scale;
    // In display units for kinds 0..6, in native units for the others.
    float defaultValue;
    // Null for an empty row.
    const char* unit;
    // 0 when the parameter cannot be modulated.
    int32_t modulationDestination;
};

constexpr int32_t FirstParameterTag = 1;
constexpr int32_t LastParameterTag = 192;

// The amplifier volume, whose default follows the default-volume
// preference, and the Lo-Fi sample rate, whose scale follows the engine's.
constexpr int32_t AmplifierVolumeTag = 138;
constexpr int32_t LoFiSampleRateTag = 48;

constexpr bool IsParameterTag(int32_t id) { return id >= FirstParameterTag && id <= LastParameterTag; }

// The row of a tag with its run-time fields as they stand; an empty row
// (null texts, kind 0, all numbers 0) for a tag without one and for any id
// outside 1..192.
EngineParameterRow GetEngineParameterRow(int32_t tag);
// The display name: null for an empty row in 1..192, "unknown" outside.
const char* GetEngineParameterName(int32_t tag);
// The unit text: null for an empty row and outside 1..192.
const char* GetEngineParameterUnit(int32_t tag);
// -1 outside 1..192 and for a row that cannot be modulated.
int32_t GetModulationDestination(int32_t tag);
// Replaces the default of a row that can be modulated; nothing otherwise.
void SetEngineParameterDefault(int32_t tag, float value);
// Tag 48 ("S.Rate") shows its fraction of the sample rate in Hz.
void SetEngineParameterSampleRate(float rate);
