#pragma once
// The band-limited interpolation filter of the high and perfect qualities:
// one wing of a Kaiser-windowed sinc, tabulated at entriesPerZeroCrossing
// entries per frame of tap distance, with the difference to the next entry
// beside each value so that a coefficient between entries costs one
// multiply-add. Four tables are shared by every voice and engine: built
// once before any voice renders, read only afterwards.

#include <cstdint>
#include <vector>

// One entry as the grouped reads take it: the value and the difference to
// the next value, side by side.
struct SincPair {
    float value;
    float delta;
};

struct SincTable {
    // Builds the wing of a filter of zeroCrossings taps with the cutoff (a
    // fraction of the stored data's Nyquist frequency) and the Kaiser
    // window's beta: values[0] = cutoff, values[m] = sin(c·x)/x × window for
    // x = π·m/entries, computed in double precision and stored as floats.
    // Every array ends in 4 × entries zero entries, which the grouped reads
    // take for the taps they run past the wing.
    void Build(int32_t zeroCrossings, int32_t entries, float cutoff, float beta);
    void Release();
    bool IsBuilt() const { return wingLength > 0; }

    int32_t entriesPerZeroCrossing = 0;
    int32_t zeroCrossings = 0;
    // W = entries × ((zeroCrossings − 1) / 2): a tap exists while its
    // argument lies below W.
    int32_t wingLength = 0;
    // W + 1 values, W deltas and W pairs, each followed by the zero slack.
    std::vector<float> values;
    std::vector<float> deltas;
    std::vector<SincPair> pairs;
};

// Other names of the one table type.
using InterpolationFilter = SincTable;
using InterpolationTable = SincTable;
using FirInterpolationTable = SincTable;
using HqiTable = SincTable;

// The shared tables: the down table serves steps above 1.0 (its cutoff lies
// below the stored Nyquist frequency, the filter widened by the step), the
// up table steps up to and including 1.0.
extern SincTable HighDownTable;
extern SincTable HighUpTable;
extern SincTable PerfectDownTable;
extern SincTable PerfectUpTable;
inline SincTable& HighTableA = HighDownTable;
inline SincTable& HighTableB = HighUpTable;
inline SincTable& PerfectTableA = PerfectDownTable;
inline SincTable& PerfectTableB = PerfectUpTable;

// Module start-up and shut-down: builds the four tables (once; a second
// call changes nothing) and frees them.
void BuildSincTables();
void ReleaseSincTables();

// The interpolation qualities of a group.
enum InterpolationQuality : int32_t { QualityStandard = 0, QualityHigh = 1, QualityPerfect = 2 };
// The offline preference's value that keeps the group's quality.
constexpr int32_t QualityAsRealtime = 3;

// The quality a voice starts with: the group's, or while the engine renders
// offline the preference (held to 0 … 3) unless it asks for the group's.
int32_t VoiceInterpolationQuality(int32_t groupQuality, bool offline, int32_t offlinePreference);

// The pair a voice of a quality carries as { down, up }: high and perfect
// their tables, any other quality (or any before the tables are built)
// none.
struct SincTablePair {
    const SincTable* down;
    const SincTable* up;
};
SincTablePair SincTablesForQuality(int32_t quality);
