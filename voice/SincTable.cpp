/*
 * Builds four windowed-sinc coefficient tables, held as globals for all voices, and picks the pair
 * a voice reads with. BuildSincTables has to run before SincTablesForQuality yields any table, and
 * ReleaseSincTables empties them again. A voice's quality comes from VoiceInterpolationQuality,
 * which lets offline rendering override the group's setting.
 */
#include "voice/SincTable.h"

#include <algorithm>
#include <cmath>
#include <numbers>

SincTable HighDownTable;
SincTable HighUpTable;
SincTable PerfectDownTable;
SincTable PerfectUpTable;

namespace {

// The modified Bessel function of order 0 as its power series, summed until
// a term below 1e-21 has been added.
long double BesselI0(long double y)
{
    long double sum = 1.0L;
    long double term = 1.0L;
    // Terms grow while k < y/2 and shrink after that, so the loop ends for any finite y; y = 0
    // gives exactly 1.
    for (int32_t k = 1; term >= 1e-21L; ++k) {
        long double ratio = y / 2.0L / k;
        term *= ratio * ratio;
        sum += term;
    }
    return sum;
}

} // namespace

void SincTable::Build(int32_t crossings, int32_t entries, float cutoff, float beta)
{
    entriesPerZeroCrossing = entries;
    zeroCrossings = crossings;
    // One wing only, as the filter is symmetric: 25 crossings at 128 entries give 12 × 128 = 1536,
    // and the slack brings pairs to 2048.
    wingLength = entries * ((crossings - 1) / 2);
    const size_t w = size_t(wingLength);
    const size_t slack = 4 * size_t(entries);
    values.assign(w + 1 + slack, 0.0f);
    deltas.assign(w + slack, 0.0f);
    pairs.assign(w + slack, SincPair{0.0f, 0.0f});

    const long double c = cutoff;
    const long double b = beta;
    const long double i0Beta = BesselI0(b);
    // The limit of sin(c·x)/x at x = 0, where the loop's formula would divide by zero.
    values[0] = cutoff;
    for (size_t m = 1; m <= w; ++m) {
        long double x = std::numbers::pi_v<long double> * (long double)(m) / entries;
        long double r = (long double)(m) / (long double)(w);
        // Kaiser window: 1 at the centre, falling to 1 / I0(beta) at m = w.
        long double window = BesselI0(b * std::sqrt(std::max(0.0L, 1.0L - r * r))) / i0Beta;
        values[m] = float(std::sin(c * x) / x * window);
    }
    for (size_t m = 0; m < w; ++m) {
        deltas[m] = values[m + 1] - values[m];
        pairs[m] = {values[m], deltas[m]};
    }
}

void SincTable::Release()
{
    *this = SincTable{};
}

void BuildSincTables()
{
    // One table stands for all four, so a repeated call leaves tables in use untouched.
    if (PerfectDownTable.IsBuilt())
        return;
    PerfectDownTable.Build(25, 128, 0.9f, 5.6f);
    PerfectUpTable.Build(25, 128, 1.03f, 9.0f);
    HighDownTable.Build(9, 128, 0.82f, 6.6f);
    HighUpTable.Build(9, 128, 1.03f, 9.0f);
}

void ReleaseSincTables()
{
    for (SincTable* table : {&PerfectDownTable, &PerfectUpTable, &HighDownTable, &HighUpTable})
        table->Release();
}

int32_t VoiceInterpolationQuality(int32_t groupQuality, bool offline, int32_t offlinePreference)
{
    if (!offline)
        return groupQuality;
    // Values above the range end up as QualityAsRealtime and so follow the group; negative ones
    // become 0.
    int32_t preference = std::clamp(offlinePreference, 0, QualityAsRealtime);
    return preference == QualityAsRealtime ? groupQuality : preference;
}

SincTablePair SincTablesForQuality(int32_t quality)
{
    // Before start-up has built them a voice plays with four points.
    if (!PerfectDownTable.IsBuilt())
        return {nullptr, nullptr};
    switch (quality) {
    case QualityHigh:
        return {&HighDownTable, &HighUpTable};
    case QualityPerfect:
        return {&PerfectDownTable, &PerfectUpTable};
    default:
        return {nullptr, nullptr};
    }
}
