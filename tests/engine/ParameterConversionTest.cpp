// A tag's value between its native form, its fader position and its display
// text: the known values of the rows, the edges of the conversion, and every
// row against a model of the kind formulas in numpy.
#include "engine/parametertable/EngineParameterTable.h"
#include "engine/parametertable/ParameterConversion.h"
#include "tests/support/Commands.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Checks ConvertParameterValue by turning one input, given as a native value, a fader position or
// display units, into the other forms and its text. A fixed table pins down known rows, and
// further tests cover clamping, NaN, ids without a row and the sample rate. The round-trip test
// then sends native values through the fader and back. The last test writes the conversions to a
// scratch file, which a numpy script recomputes from each row's kind, range and scale. The sample
// rate is state shared between tests, so a test that changes it has to put it back.
const ValueForm Native = ValueForm::Native;
const ValueForm Normalized = ValueForm::Normalized;
const ValueForm Display = ValueForm::Display;

std::string TextOf(int32_t tag, ValueForm from, float value, ValueForm to = ValueForm::Display)
{
    char text[ParameterTextCapacity] = "<none>";
    EXPECT_EQ(ConvertParameterValue(tag, from, to, value, text), 0.0);
    return text;
}

// Each input is converted to all three outputs, so a row checks both directions of its curve. For
// tag 138 a display value of -6 is a gain of 2^(-6/6) = 0.5; its cube root 0.794 over the top's
// 2^(12/18) = 1.587 gives position 0.5.
TEST(ParameterConversion, KnownValuesOfTheRows)
{
    struct Case {
        int32_t tag;
        ValueForm from;
        float value;
        double normalized, native;
        const char* text;
    };
    // Pan text drops the fraction toward zero: 0.9999 * 200 - 100 = 99.98 shows "99 R", and 0.2549
    // gives -49.02, shown as "49 L". The leading spaces in texts such as " 1.00" are part of the
    // expected output.
    const Case cases[] = {
        // Volume: the fader follows the cube root of the gain, +12 dB on top.
        {138, Normalized, 1.0f, 1.0, 4.0, "12.0"},
        {138, Normalized, 0.0f, 0.0, 0.0, "-oo"},
        {138, Display, -6.0f, 0.5, 0.5, "-6.0"},
        {33, Normalized, 0.5f, 0.5, 1.0, "0.0"},
        {139, Display, -100.0f, 0.0, -1.0, "100 L"},
        {139, Normalized, 0.5f, 0.5, 0.0, "[c]"},
        {139, Normalized, 0.9999f, 0.9999, 0.9998, "99 R"},
        {139, Normalized, 0.2549f, 0.2549, -0.4902, "49 L"},
        {60, Normalized, 0.0f, 0.0, 1.0, "  1.0"},
        {60, Normalized, 0.5f, 0.5, std::exp((std::log(3.0) + std::log(1002.0)) / 2) - 2, " 52.8"},
        {60, Native, 30.0f, std::log(32.0 / 3.0) / std::log(1002.0 / 3.0), 30.0, " 30.0"},
        {4, Native, 1.0f, 0.5, 1.0, " 1.00"},
        {4, Normalized, 0.0f, 0.0, 0.0, " 0.00"},
        {4, Normalized, 1.0f, 1.0, 8.0, " 8.00"},
        {48, Native, 0.1f, 0.1, 0.1, "  4.4k"},
        {181, Native, 0.5f, (std::cbrt(0.5) + 1) / 2, 0.5, "50.0"},
        // Output: +24 dB on top; 4.0 is +12 dB.
        {12, Native, 0.0f, 0.0, 0.0, "-oo"},
        {12, Native, 4.0f, std::cbrt(4.0) / std::exp2(24.0 / 18.0), 4.0, "12.0"},
        {12, Display, 12.0f, std::cbrt(4.0) / std::exp2(24.0 / 18.0), 4.0, "12.0"},
        {31, Normalized, 0.5f, 0.5, std::sqrt(20.0 * 20000.0), "632.5"},
        {31, Normalized, 1.0f, 1.0, 20000.0, " 20.0k"},
        // Ratio runs from 1 down to 0.04.
        {63, Normalized, 1.0f, 1.0, 0.04, " 0.04"},
        // An empty row converts with a span of 1 and shows decibels.
        {9, Native, 0.5f, 0.5, 0.5, "-6.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tag " << c.tag << " from " << int(c.from) << " value " << c.value);
        EXPECT_NEAR(ConvertParameterValue(c.tag, c.from, Normalized, c.value, nullptr), c.normalized, 1e-5);
        // The tolerance is relative for values above 1 and absolute below, so 20000 may be off by
        // 0.2 while a native value of 0 still gets 1e-5.
        EXPECT_NEAR(ConvertParameterValue(c.tag, c.from, Native, c.value, nullptr), c.native,
                    1e-5 * std::max(1.0, std::fabs(c.native)));
        EXPECT_EQ(TextOf(c.tag, c.from, c.value), c.text);
    }
}

TEST(ParameterConversion, EdgesOfTheConversion)
{
    // A normalized input is taken unclamped; a native one is held to the range.
    EXPECT_DOUBLE_EQ(ConvertParameterValue(15, Normalized, Native, 1.5f, nullptr), 1.5);
    // Native to native is no plain copy: the value goes through a fader position held to 0..1 and
    // back, so 1.5 comes out as the row's top, 1.0.
    EXPECT_DOUBLE_EQ(ConvertParameterValue(15, Native, Native, 1.5f, nullptr), 1.0);
    EXPECT_DOUBLE_EQ(ConvertParameterValue(15, Native, Native, -3.0f, nullptr), 0.0);
    // Undefined logarithms and NaN give the bottom of the fader.
    EXPECT_EQ(ConvertParameterValue(33, Native, Normalized, -1.0f, nullptr), 0.0);
    // The logarithm of a negative number is NaN, which fails every ordered comparison; a clamp has
    // to catch it explicitly to end at 0.
    EXPECT_EQ(ConvertParameterValue(31, Native, Normalized, -5.0f, nullptr), 0.0);
    EXPECT_EQ(ConvertParameterValue(138, Native, Normalized, NAN, nullptr), 0.0);
    // A position skips the range clamp, yet a NaN position must still come out as 0.
    EXPECT_EQ(ConvertParameterValue(138, Normalized, Native, NAN, nullptr), 0.0);
    // Every output form but native and normalized writes the text.
    EXPECT_EQ(TextOf(138, Normalized, 1.0f, ValueForm(0)), "12.0");
    EXPECT_EQ(TextOf(138, Normalized, 1.0f, ValueForm(7)), "12.0");
    // An input form other than normalized and display is native.
    EXPECT_DOUBLE_EQ(ConvertParameterValue(15, ValueForm(0), Normalized, 0.25f, nullptr), 0.25);
    // A pan beyond any integer is held, never overflowed.
    EXPECT_EQ(TextOf(139, Normalized, 1e30f), "2147483647 R");
    // The lowest int32 has no positive counterpart, so its magnitude 2147483648 can only be
    // printed if it is negated in a wider type.
    EXPECT_EQ(TextOf(139, Normalized, -1e30f), "2147483648 L");
    // A far-out fader position makes a long text, written whole.
    std::string longest = TextOf(2, Normalized, 3e38f);
    // With the terminator this text needs 42 bytes, so ParameterTextCapacity can't go below that.
    EXPECT_EQ(longest.size(), 41u);
    EXPECT_EQ(longest.substr(longest.size() - 3), ".0k");
}

TEST(ParameterConversion, IdsWithoutARowConvertNothing)
{
    // The ids lie below, between and beyond the rows. The input comes back unchanged whatever the
    // forms, and 0.75 is exact in binary, so plain equality holds.
    for (int32_t id : {-5, -1, 0, 193, 327, 100000}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(ConvertParameterValue(id, Normalized, Native, 0.75f, nullptr), 0.75);
        EXPECT_EQ(ConvertParameterValue(id, Display, Normalized, 0.75f, nullptr), 0.75);
        char text[ParameterTextCapacity] = "kept";
        // A text buffer is left untouched too, so a caller has to fill it beforehand if it may
        // pass such an id.
        ConvertParameterValue(id, Native, Display, 0.75f, text);
        EXPECT_STREQ(text, "kept");
    }
}

TEST(ParameterConversion, SampleRateShowsTheEnginesRate)
{
    // The text is the native value times the rate: 0.1 * 48000 = 4800, shown as "  4.8k".
    SetEngineParameterSampleRate(48000.0f);
    EXPECT_EQ(TextOf(48, Native, 0.1f), "  4.8k");
    // Puts back the rate that the tag 48 row of the known values relies on, where 0.1 * 44100 =
    // 4410 shows as "  4.4k".
    SetEngineParameterSampleRate(44100.0f);
    EXPECT_EQ(TextOf(48, Native, 0.1f), "  4.4k");
}

// Every row with a name: native back to native through the fader.
TEST(ParameterConversion, NativeValuesSurviveTheFader)
{
    for (int32_t tag = FirstParameterTag; tag <= LastParameterTag; ++tag) {
        if (GetEngineParameterName(tag) == nullptr)
            continue;
        // A step of 1/16 is exact in binary, so the sum reaches 1.0 exactly and the top of the
        // fader is included.
        for (double n = 0.0; n <= 1.0; n += 0.0625) {
            float native = float(ConvertParameterValue(tag, Normalized, Native, float(n), nullptr));
            float position = float(ConvertParameterValue(tag, Native, Normalized, native, nullptr));
            // Native values are compared, not positions: where a curve takes a cube root near
            // zero, a tiny native rounding error becomes a large shift in position.
            double back = ConvertParameterValue(tag, Normalized, Native, position, nullptr);
            // The range may run downward, as Ratio does from 1 to 0.04, hence the absolute value.
            double span = std::fabs(double(GetEngineParameterRow(tag).maximum) - GetEngineParameterRow(tag).minimum);
            EXPECT_NEAR(back, native, 1e-5 * std::max({std::fabs(double(native)), span, 1.0}))
                << "tag " << tag << " at " << n;
        }
    }
}

// The inputs every row is tried with: fader positions in and out of 0..1,
// and native and display values in and out of the row's range.
std::vector<float> ValueInputs(const EngineParameterRow& row)
{
    // For a downward row the span is negative, and the outer inputs still fall beyond both ends: 1
    // to 0.04 gives 1.48 and -0.44.
    float low = row.minimum, high = row.maximum, span = high - low;
    return {low, high, (low + high) / 2, low - span / 2, high + span / 2, 0.0f, -1.0f, 0.25f, 0.5f, 1.0f,
            2.0f, 4.0f, 16.0f, 30.0f, 1000.0f, -100.0f};
}

// The script expects FILE to be set by a line put in front of it. working() derives a row's
// offset, span, shift and scale; position() and native() are the two directions of the curve, and
// text() formats the result. Form 2 is read as normalized and 3 as display, so these numbers must
// match ValueForm. The f32 casts repeat single-precision steps, without which last digits could
// differ. Numbers are compared with a relative tolerance of 1e-6, texts exactly.
const char* const NumpyModel = R"(
import numpy as np
f32 = np.float32

def working(kind, lo, hi, sc):
    a = b = c = 0.0
    s = 1.0
    if kind == 0: b = 2.0 ** float(f32(hi) / f32(6)) - lo
    elif kind == 1: b = 2.0 ** float(f32(hi) / f32(18)) - lo
    elif kind == 2: a, b = float(f32(lo) / f32(6)), float((f32(hi) - f32(lo)) / f32(6))
    elif kind == 3: a, b = float(f32(lo) / f32(40)), float((f32(hi) - f32(lo)) / f32(40))
    elif kind in (4, 5): a, b = float(f32(lo) / f32(12)), float((f32(hi) - f32(lo)) / f32(12))
    elif kind == 6: a, b = -1.0, 2.0
    elif kind == 9: a, b, s = lo, hi - lo, (1.0 if f32(sc) < f32(0.000001) else sc)
    elif kind == 11: a, b, s = lo, hi - lo, sc
    elif kind == 12:
        c = sc
        a = np.log(lo + c)
        b = np.log(hi + c) - a
    return a, b, c, s

def position(kind, w, v, display):
    a, b, c, s = w
    v = np.float64(v)
    if kind == 0: return (2.0 ** (v / 6) if display else v) / b
    if kind == 1: return np.cbrt(2.0 ** (v / 6) if display else v) / b
    if kind == 2: return ((v / 6 if display else np.log2(v)) - a) / b
    if kind == 3: return ((v / 40 if display else np.log10(v)) - a) / b
    if kind in (4, 5): return ((v / 12 if display else np.log2(v)) - a) / b
    if kind == 6: return 0.5 * (v / 100 if display else v) + 0.5
    if kind == 9: return (v - a) / b
    if kind == 11: return (np.cbrt((v - a) / (b / 2) - 1) + 1) / 2
    if kind == 12: return (np.log(v + c) - a) / b
    if kind == 13: return (np.cbrt(np.log(6 * v + 1) / np.log(7) - 1) + 1) / 2
    return 0.0

def native(kind, w, n):
    a, b, c, s = w
    n = np.float64(n)
    x = n * b + a
    if kind in (0, 6, 9): return x
    if kind == 1: return x ** 3
    if kind in (2, 4, 5): return 2.0 ** x
    if kind == 3: return 10.0 ** x
    if kind == 11: return a + (b / 2) * ((2 * n - 1) ** 3 + 1)
    if kind == 12: return np.exp(x) - c
    if kind == 13: return (7.0 ** ((2 * n - 1) ** 3 + 1) - 1) / 6
    return 0.0

def thousands(y, small):
    if y >= 1000: return '%5.1fk' % (y * 0.001)
    if small and y < 1: return '%5.2f' % y
    return '%5.1f' % y

def text(kind, w, n):
    a, b, c, s = w
    x = float(f32(native(kind, w, n)))
    if kind in (0, 1): return '%3.1f' % (6 * np.log2(x)) if x >= 0.000000001 else '-oo'
    if kind == 2: return '%3.1f' % (6 * (n * b + a))
    if kind == 3: return '%3.1f' % (40 * (n * b + a))
    if kind in (4, 5): return '%4.2f' % (12 * (n * b + a))
    if kind == 6:
        p = int(f32(n) * f32(200) - f32(100))
        return '[c]' if p == 0 else ('%d L' % -p if p < 0 else '%d R' % p)
    if kind == 9: return thousands(x * s, False)
    if kind == 11: return '%3.1f' % (x * s)
    if kind == 12: return thousands(x, True)
    if kind == 13: return '%5.2f' % x
    return '<none>'

def close(got, want):
    if np.isnan(want) or np.isnan(got): return np.isnan(want) and np.isnan(got)
    if np.isinf(want) or np.isinf(got): return got == want
    return abs(got - want) <= 1e-6 * abs(want) + 1e-12

bad = 0
checked = 0
with np.errstate(all='ignore'):
    for line in open(FILE):
        f = line.rstrip('\n').split('\t')
        tag, kind, form = int(f[0]), int(f[1]), int(f[5])
        lo, hi, sc, v = (float(f32(x)) for x in f[2:5] + [f[6]])
        w = working(kind, lo, hi, sc)
        if form == 2:
            n = v
        else:
            n = position(kind, w, v, form == 3)
            n = 0.0 if not n >= 0 else min(n, 1.0)
        want = (n, native(kind, w, n), text(kind, w, n))
        got = (float(f[7]), float(f[8]), f[9])
        checked += 1
        if not (close(got[0], want[0]) and close(got[1], want[1]) and got[2] == want[2]):
            bad += 1
            if bad <= 20: print('tag %d form %d value %r: got %r, model %r' % (tag, form, v, got, want))
print('checked %d mismatched %d' % (checked, bad))
)";

// Each row yields 72 lines: 16 inputs from ValueInputs and 8 fader positions, each tried in three
// forms.
TEST(ParameterConversion, EveryRowFollowsTheKindFormulas)
{
    // The process id keeps test processes running at the same time from writing to the same file.
    const std::string file = std::string(VANTREL_TEST_BINARY_DIR) + "/conversion-" + std::to_string(getpid()) + ".tsv";
    int32_t lines = 0;
    {
        FILE* out = std::fopen(file.c_str(), "w");
        ASSERT_NE(out, nullptr);
        for (int32_t tag = FirstParameterTag; tag <= LastParameterTag; ++tag) {
            EngineParameterRow row = GetEngineParameterRow(tag);
            // Tag 9 has no name but is kept, because an empty row still converts, with a span of
            // 1.
            if (row.name == nullptr && tag != 9)
                continue;
            std::vector<float> inputs = ValueInputs(row);
            for (float n : {0.0f, 0.1f, 0.25f, 0.5f, 0.75f, 1.0f, -0.25f, 1.5f})
                inputs.push_back(n);
            for (ValueForm form : {Native, Normalized, Display})
                for (float v : inputs) {
                    char text[ParameterTextCapacity] = "<none>";
                    double n = ConvertParameterValue(tag, form, Normalized, v, nullptr);
                    double x = ConvertParameterValue(tag, form, Native, v, nullptr);
                    ConvertParameterValue(tag, form, Display, v, text);
                    // Nine digits restore a float exactly and seventeen a double, so the file adds
                    // no rounding of its own. The script strips only the newline, which keeps the
                    // text's leading spaces.
                    std::fprintf(out, "%d\t%d\t%.9g\t%.9g\t%.9g\t%d\t%.9g\t%.17g\t%.17g\t%s\n", tag, row.kind,
                                 double(row.minimum), double(row.maximum), double(row.scale), int(form), double(v), n,
                                 x, text);
                    ++lines;
                }
        }
        // Closing flushes the buffered lines, which has to happen before Python opens the file.
        std::fclose(out);
    }
    std::string printed = RunPython("FILE = '" + file + "'\n" + NumpyModel);
    std::remove(file.c_str());
    // Comparing the whole output also checks the line count, so a script that stops early fails as
    // well. On a mismatch the first 20 differing lines appear in the failure message.
    EXPECT_EQ(printed, "checked " + std::to_string(lines) + " mismatched 0\n");
}

} // namespace
