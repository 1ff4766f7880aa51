/*
 * Converts between native values, fader positions and display text by way of the position: each
 * input first becomes a position n, and each output is computed from n. WorkingOf reduces a row to
 * a few numbers, PositionOf turns a native or display value into n, and NativeOf and
 * WriteDisplayText lead out again. PositionOf and NativeOf must stay exact inverses for each kind,
 * or a value would drift on every round trip.
 */
#include "engine/parametertable/ParameterConversion.h"

#include "dsp/src/SaturatingCast.h"
#include "engine/parametertable/EngineParameterTable.h"
#include "gp/src/Text/ClassicLocale.h"

#include <cmath>
#include <cstdio>

namespace {

// The offset a, span b, curve offset c and display scale s of a row; for
// most kinds the inner value is n × b + a.
struct Working {
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
    double s = 1.0;
};

// An empty row has kind 0 and zero limits, which gives b = 2^0 - 0 = 1, so its values pass through
// unchanged within 0..1.
Working WorkingOf(const EngineParameterRow& row)
{
    Working w;
    float low = row.minimum;
    float high = row.maximum;
    switch (row.kind) {
    case KindLinearGain: w.b = std::exp2(double(high / 6.0f)) - double(low); break;
    // 18 is 6 × 3, because b is the cube root of the top gain: for 24 dB, 2^(24/18) = 2.52, and
    // NativeOf cubes it to 16.
    case KindFaderGain: w.b = std::exp2(double(high / 18.0f)) - double(low); break;
    case KindDecibels:
        w.a = low / 6.0f;
        w.b = (high - low) / 6.0f;
        break;
    case KindDecadeDecibels:
        w.a = low / 40.0f;
        w.b = (high - low) / 40.0f;
        break;
    case KindSemitones:
    case KindTuneSemitones:
        w.a = low / 12.0f;
        w.b = (high - low) / 12.0f;
        break;
    case KindPan:
        w.a = -1.0;
        w.b = 2.0;
        break;
    case KindLinear:
        w.a = low;
        w.b = double(high) - double(low);
        // Rows with scale 0, such as tag 15, are shown unscaled instead of as 0.
        w.s = row.scale < 0.000001f ? 1.0 : double(row.scale);
        break;
    case KindBipolarCubic:
        w.a = low;
        w.b = double(high) - double(low);
        w.s = row.scale;
        break;
    case KindLogarithmic:
        w.c = row.scale;
        w.a = std::log(double(low) + w.c);
        // Negative when the maximum lies below the minimum. For 1 to 0.04, a = 0 and b = -3.22, so
        // n = 0.5 gives exp(-1.61) = 0.2.
        w.b = std::log(double(high) + w.c) - w.a;
        break;
    default: break;
    }
    return w;
}

// The odd cube root mapped from -1..1 onto 0..1.
double CubicPosition(double t) { return (std::cbrt(t) + 1.0) / 2.0; }

// The fader position of a native value, or of a display value (input form
// Display) for the kinds whose display units differ from the native value.
double PositionOf(const EngineParameterRow& row, const Working& w, double v, bool display)
{
    // The result is not clamped and may be infinite or NaN, as for the logarithm of zero or of a
    // negative number; ConvertParameterValue settles that.
    switch (row.kind) {
    case KindLinearGain:
        if (display)
            v = std::exp2(v / 6.0);
        return v / w.b;
    case KindFaderGain:
        if (display)
            v = std::exp2(v / 6.0);
        return std::cbrt(v) / w.b;
    case KindDecibels: return ((display ? v / 6.0 : std::log2(v)) - w.a) / w.b;
    case KindDecadeDecibels: return ((display ? v / 40.0 : std::log10(v)) - w.a) / w.b;
    case KindSemitones:
    case KindTuneSemitones: return ((display ? v / 12.0 : std::log2(v)) - w.a) / w.b;
    case KindPan: return 0.5 * (display ? v / 100.0 : v) + 0.5;
    case KindLinear: return (v - w.a) / w.b;
    case KindBipolarCubic: return CubicPosition((v - w.a) / (w.b / 2.0) - 1.0);
    case KindLogarithmic: return (std::log(v + w.c) - w.a) / w.b;
    case KindSpeed: return CubicPosition(std::log(6.0 * v + 1.0) / std::log(7.0) - 1.0);
    default: return 0.0;
    }
}

// The two cubic kinds use n itself and ignore inner. For KindSpeed n = 0, 0.5 and 1 give (1-1)/6 =
// 0, (7-1)/6 = 1 and (49-1)/6 = 8.
double NativeOf(const EngineParameterRow& row, const Working& w, double n)
{
    double inner = n * w.b + w.a;
    switch (row.kind) {
    case KindLinearGain:
    case KindPan:
    case KindLinear: return inner;
    case KindFaderGain: return inner * inner * inner;
    case KindDecibels:
    case KindSemitones:
    case KindTuneSemitones: return std::exp2(inner);
    case KindDecadeDecibels: return std::pow(10.0, inner);
    case KindBipolarCubic: return w.a + (w.b / 2.0) * (std::pow(2.0 * n - 1.0, 3.0) + 1.0);
    case KindLogarithmic: return std::exp(inner) - w.c;
    case KindSpeed: return (std::pow(7.0, std::pow(2.0 * n - 1.0, 3.0) + 1.0) - 1.0) / 6.0;
    default: return 0.0;
    }
}

// The format must take exactly one double; the compiler cannot check that through a variable.
void WriteText(char* text, size_t capacity, const char* format, double value)
{
    std::snprintf(text, capacity, format, value);
}

// The number with one decimal below 1000, in thousands with a "k" from
// 1000 up; with small, two decimals below 1.
void WriteScaled(char* text, size_t capacity, double y, bool small)
{
    if (y >= 1000.0)
        WriteText(text, capacity, "%5.1fk", y * 0.001);
    else if (small && y < 1.0)
        WriteText(text, capacity, "%5.2f", y);
    else
        WriteText(text, capacity, "%5.1f", y);
}

// Works from the position: 0.25 gives 50 - 100 = -50, shown as "50 L".
void WritePan(char* text, size_t capacity, double n)
{
    long long p = SaturatingTruncate(float(n) * 200.0f - 100.0f);
    if (p == 0)
        std::snprintf(text, capacity, "[c]");
    else if (p < 0)
        std::snprintf(text, capacity, "%lld L", -p);
    else
        std::snprintf(text, capacity, "%lld R", p);
}

void WriteDisplayText(const EngineParameterRow& row, const Working& w, double n, char* text, size_t capacity)
{
    if (text == nullptr || capacity == 0)
        return;
    // Must be in place before the first number is written, since snprintf takes its decimal
    // separator from the locale.
    OV::GP::ScopedClassicLocale classic;
    // The text shows the value as it is stored, so that a value at a
    // threshold of the format shows the same before and after a round trip.
    double x = float(NativeOf(row, w, n));
    double inner = n * w.b + w.a;
    switch (row.kind) {
    case KindLinearGain:
    case KindFaderGain:
        // Keeps zero and negative gains, which a position of 0 or below yields, away from the
        // logarithm.
        if (x >= 0.000000001)
            WriteText(text, capacity, "%3.1f", 6.0 * std::log2(x));
        else
            std::snprintf(text, capacity, "-oo");
        break;
    case KindDecibels: WriteText(text, capacity, "%3.1f", 6.0 * inner); break;
    case KindDecadeDecibels: WriteText(text, capacity, "%3.1f", 40.0 * inner); break;
    case KindSemitones:
    case KindTuneSemitones: WriteText(text, capacity, "%4.2f", 12.0 * inner); break;
    case KindPan: WritePan(text, capacity, n); break;
    case KindLinear: WriteScaled(text, capacity, x * w.s, false); break;
    case KindBipolarCubic: WriteText(text, capacity, "%3.1f", x * w.s); break;
    // The row's scale is the curve offset here, so it must not multiply the value.
    case KindLogarithmic: WriteScaled(text, capacity, x, true); break;
    case KindSpeed: WriteText(text, capacity, "%5.2f", x); break;
    default: break;
    }
}

} // namespace

// Native to native also passes through the position, and so holds the value to the row's range.
double ConvertParameterValue(int32_t tag, ValueForm from, ValueForm to, float value, char* text, size_t capacity)
{
    if (!IsParameterTag(tag))
        return value;
    EngineParameterRow row = GetEngineParameterRow(tag);
    Working w = WorkingOf(row);
    double n;
    if (from == ValueForm::Normalized) {
        n = std::isnan(value) ? 0.0 : double(value);
    } else {
        n = PositionOf(row, w, value, from == ValueForm::Display);
        // Written as a negation so that NaN also becomes 0. Clamping the position instead of the
        // value works for falling ranges too.
        if (!(n >= 0.0))
            n = 0.0;
        else if (n > 1.0)
            n = 1.0;
    }
    if (to == ValueForm::Normalized)
        return n;
    if (to == ValueForm::Native)
        return NativeOf(row, w, n);
    WriteDisplayText(row, w, n, text, capacity);
    return 0.0;
}
