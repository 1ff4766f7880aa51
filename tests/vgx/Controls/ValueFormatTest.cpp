// The checked formats of value fields and their display, with python's own
// printf-style formatting as the oracle for the C library's results.

#include "tests/support/Commands.h"
#include "vgx/src/Fields/ControlValue.h"
#include "vgx/src/Fields/OneValueFormat.h"
#include "vgx/src/Fields/ValueFormatCheck.h"
#include "vgx/src/Fields/ValueText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using OV::VGX::ApplyOneValueFormat;
using OV::VGX::CheckValueFormat;
using OV::VGX::ControlValue;
using OV::VGX::FormatValueText;
using OV::VGX::ValueDouble;
using OV::VGX::ValueFloat;
using OV::VGX::ValueInteger;
using OV::VGX::ValueMidiChannel;
using OV::VGX::ValueMidiNote;
using OV::VGX::ValueTextCapacity;
using OV::VGX::ValueTextStyle;

namespace {

// Shows a value through FormatValueText and checks on every call that the text ends inside the
// buffer, so a test that ignores the returned string still tests termination.
std::string Shown(int32_t type, std::string_view format, const ControlValue& value, bool blankZero = false,
                  bool undefined = false)
{
    char text[ValueTextCapacity];
    // With no zero byte in the buffer beforehand, a missing terminator can't be hidden by leftover
    // stack contents: strnlen then runs to the full capacity and the check below fails.
    std::memset(text, 'Z', sizeof text);
    FormatValueText(text, ValueTextStyle{type, format, blankZero, undefined}, value);
    std::size_t length = strnlen(text, sizeof text);
    EXPECT_LT(length, ValueTextCapacity) << "unterminated for " << format;
    // The length is passed explicitly because an unterminated buffer, already reported above,
    // would be read past its end if taken as a C string.
    return std::string(text, length);
}

// The value a field of the type holds for a number.
ControlValue ValueOf(int32_t type, double number)
{
    // Going through Assign means any rounding to the field's type happens before formatting. The
    // Python test reads its number back from the same stored value, so both sides format the same
    // thing.
    ControlValue value(0, type);
    value.Assign(ControlValue(number));
    return value;
}

std::string Hex(std::string_view bytes)
{
    std::string hex;
    char pair[3];
    // The unsigned type matters: a negative char would widen to something like ffffffb0, and the
    // three-byte buffer would keep only "ff" of it.
    for (unsigned char c : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", c);
        hex += pair;
    }
    return hex;
}

// Reverses Hex on a line printed by Python: "322e32" gives "2.2" and an empty line gives an empty
// string. A leftover odd character at the end is ignored, and std::stoi throws when a pair doesn't
// start with a hex digit.
std::string FromHex(const std::string& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

} // namespace

TEST(ValueFormatTest, CheckRewritesTheConversionForTheType)
{
    struct Case {
        const char* given;
        int32_t type;
        const char* stored;
    };
    // On a floating field an integer conversion becomes f, and a width without a precision gains
    // ".1", so "%3d" turns into "%3.1f" while plain "%d" becomes "%f". On an integer field a
    // floating conversion becomes d and the precision goes, even when the letter already suited:
    // "%.3d" is stored as "%d". Conversions that fit their type keep their letter.
    const Case cases[] = {
        // Integer conversions on floating fields, floating ones on integer fields.
        {"%3d", ValueFloat, "%3.1f"},
        {"%d", ValueFloat, "%f"},
        {"%x", ValueDouble, "%f"},
        {"%-5i", ValueDouble, "%-5.1f"},
        {"%3.0f", ValueInteger, "%3d"},
        {"%5.2f", ValueInteger, "%5d"},
        {"%+05.1e", ValueInteger, "%+05d"},
        {"%.3d", ValueInteger, "%d"},
        {"%5.2f", ValueFloat, "%5.2f"},
        {"%5.2f", ValueDouble, "%5.2f"},
        {"%#x", ValueInteger, "%#x"},
        {"%lG", ValueDouble, "%lG"},
        // Conversions that take no number.
        {"%s", ValueFloat, "%?"},
        {"%s", ValueInteger, "%?"},
        {"%s", ValueDouble, "%?"},
        {"%10n", ValueInteger, "%10?"},
        {"%p", ValueFloat, "%?"},
        // Notes and channels keep any format; so does a format without a conversion.
        {"%5.2f", ValueMidiNote, "%5.2f"},
        {"%s%n", ValueMidiChannel, "%s%n"},
        {"no conversion", ValueFloat, "no conversion"},
        {"", ValueInteger, ""},
        // A conversion cut off after its width is kept as it is.
        {"%5", ValueFloat, "%5"},
        {"100%", ValueInteger, "100%"},
        // Stray characters inside the conversion are dropped.
        {"%5-3d", ValueInteger, "%53d"},
        {"%3.2.1f", ValueFloat, "%3.21f"},
        // A precision of the caller's stays the only one.
        {"%3.2d", ValueFloat, "%3.2f"},
        {"%3.2ld", ValueDouble, "%3.2f"},
        // "%%" is text wherever it stands.
        {"%d %%", ValueInteger, "%d %%"},
        {"%%%d", ValueInteger, "%%%d"},
        {"%% %3d%%", ValueFloat, "%% %3.1f%%"},
        {"%%", ValueFloat, "%%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckValueFormat(c.given, c.type), c.stored) << c.given << " for type " << c.type;
}

TEST(ValueFormatTest, CheckLeavesOneConversionForTheOneNumber)
{
    // Every "%" after the checked conversion becomes text, so no format asks
    // for a second argument.
    struct Case {
        const char* given;
        int32_t type;
        const char* stored;
    };
    // The first conversion that isn't "%%" counts as the checked one even if its letter is
    // unknown, so "%q%d" keeps "%q" and turns the later "%d" into text. In "%d%%%s" the existing
    // "%%" stays and only the percent sign of "%s" is doubled, which gives "%d%%%%s".
    const Case cases[] = {
        {"%d %d", ValueInteger, "%d %%d"},
        {"%f%s%n", ValueFloat, "%f%%s%%n"},
        {"%g %", ValueDouble, "%g %%"},
        {"%d%%%s", ValueInteger, "%d%%%%s"},
        {"%q%d", ValueFloat, "%q%%d"},
        {"%*d", ValueInteger, "%*d"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckValueFormat(c.given, c.type), c.stored) << c.given;
}

TEST(ValueFormatTest, CheckAcceptsConversionsAfterALengthModifier)
{
    struct Case {
        const char* given;
        int32_t type;
        const char* stored;
    };
    // The modifier survives where the letter is kept or the field is an integer, as in "%lf" to
    // "%ld". It goes when an integer conversion becomes f: "%5ld" is stored as "%5.1f", with the
    // same added precision as without the modifier.
    const Case cases[] = {
        {"%ld", ValueInteger, "%ld"},
        {"%hd", ValueInteger, "%hd"},
        {"%lf", ValueInteger, "%ld"},
        {"%ld", ValueFloat, "%f"},
        {"%5ld", ValueDouble, "%5.1f"},
        {"%5.2lx", ValueFloat, "%5.2f"},
        {"%ls", ValueInteger, "%l?"},
        {"%Lf", ValueDouble, "%Lf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckValueFormat(c.given, c.type), c.stored) << c.given;
}

TEST(ValueFormatTest, CheckedFormatsShowWhatPythonShows)
{
    struct Case {
        int32_t type;
        const char* given;
        double number;
    };
    // After the check each format must hold exactly one number conversion, or be empty. Python's %
    // operator raises an error for a number left unused and for an unknown letter such as "?", so
    // formats of those kinds belong in the tables of the other tests.
    const Case cases[] = {
        {ValueFloat, "%3d", 2.25},
        {ValueFloat, "%d", 0.5},
        {ValueFloat, "%5.2f", -1.005},
        {ValueFloat, "%g", 1e-5},
        {ValueFloat, "%G", 1e20},
        {ValueFloat, "%e", 12345.678},
        {ValueFloat, "%+08.3f", 3.14159},
        {ValueFloat, "% .2e", 0.000123},
        {ValueFloat, "%-10.4g|", 2.5},
        {ValueFloat, "Gain %5.1f dB %%", 3.25},
        {ValueFloat, "%%%d%%", 7},
        {ValueFloat, "%x", 255},
        {ValueFloat, "%#.3g", 1},
        {ValueFloat, "%ld", 1.5},
        {ValueFloat, "%.0f", 0.5},
        {ValueFloat, "", 0.1},
        {ValueFloat, "%lf", 0.25},
        {ValueFloat, "%lld", 2.5},
        {ValueInteger, "%3.0f", 5},
        {ValueInteger, "%5.2f", -42},
        {ValueInteger, "%x", 255},
        {ValueInteger, "%#X", 255},
        {ValueInteger, "%+d", 0},
        {ValueInteger, "%05d", -42},
        {ValueInteger, "%-6i|", 12},
        {ValueInteger, "%o", 8},
        {ValueInteger, "%u", 17},
        {ValueInteger, "%d %%", 12},
        {ValueInteger, "%d %d", 12},
        {ValueInteger, "%ld", 2147483647},
        {ValueInteger, "%e", 12},
        {ValueInteger, "", -2147483647 - 1},
        {ValueInteger, "%hd", 12},
        {ValueInteger, "%hhx", 255},
        {ValueInteger, "%lld", -7},
        {ValueDouble, "%lG", 1e-300},
        {ValueDouble, "%.15g", 0.1},
        {ValueDouble, "%f", 1e15},
        {ValueDouble, "%d", 2.5},
        {ValueDouble, "%3x", 2.5},
        {ValueDouble, "%.17g", 1.7976931348623157e308},
        {ValueDouble, "%f %s", -0.0},
        {ValueDouble, "", 123456789.0},
        {ValueDouble, "%Lf", 2.5},
        {ValueDouble, "%5.1Le", 12345.0},
    };
    // Our results are collected first and one Python script handles the whole table, so the two
    // lists are matched purely by position.
    std::vector<std::string> ours;
    std::ostringstream table;
    for (const Case& c : cases) {
        ControlValue value = ValueOf(c.type, c.number);
        std::string stored = CheckValueFormat(c.given, c.type);
        // This must come before an empty format is replaced below: the display then has to choose
        // its own default, which is compared with Python's result for the default spelled out
        // here.
        ours.push_back(Shown(c.type, stored, value));
        // An empty format is the type's default.
        if (stored.empty())
            stored = c.type == ValueFloat ? "%G" : c.type == ValueInteger ? "%d" : "%lG";
        // Seventeen significant digits are enough for Python's float() to rebuild the same double,
        // so a difference in the output comes from formatting and not from the number's transport.
        char number[64];
        if (c.type == ValueInteger)
            std::snprintf(number, sizeof number, "%d", value.ToInt());
        else
            std::snprintf(number, sizeof number, "%.17g", value.ToDouble());
        // Hex spares the format any quoting inside the Python source. The first case becomes
        // (float, '25332e3166', '2.25'), where the bare word float is Python's own type, called on
        // the number text by the script.
        table << "(" << (c.type == ValueInteger ? "int" : "float") << ", '" << Hex(stored) << "', '" << number
              << "'),\n";
    }
    // Latin-1 maps each byte to one character and back. Printing the result as hex keeps leading
    // and trailing blanks and leaves the output encoding no influence.
    std::string printed = RunPython("cases = [\n" + table.str() +
                                    "]\n"
                                    "for kind, form, number in cases:\n"
                                    "    text = bytes.fromhex(form).decode('latin-1') % kind(number)\n"
                                    "    print(text.encode('latin-1').hex())\n");
    std::istringstream lines(printed);
    std::string line;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        // ASSERT ends the test at the first missing line, since every later comparison would fail
        // for the same reason.
        ASSERT_TRUE(std::getline(lines, line)) << "python printed " << i << " lines";
        EXPECT_EQ(ours[i], FromHex(line)) << cases[i].given << " of " << cases[i].number;
    }
}

TEST(ValueFormatTest, DisplayOfEachType)
{
    struct Case {
        int32_t type;
        const char* format;
        // Carries its own type, which may differ from the field's: the note rows with 300 and -1
        // hold plain integers to reach values outside the note range.
        ControlValue value;
        bool blankZero;
        bool undefined;
        const char* shown;
    };
    const Case cases[] = {
        {ValueFloat, "", ControlValue(0.5f), false, false, "0.5"},
        {ValueFloat, "%5.2f", ControlValue(0.5f), false, true, "???"},
        {ValueMidiNote, "", ControlValue(60, ValueMidiNote), false, true, "???"},
        {ValueFloat, "%5.2f", ControlValue(0.0f), true, false, ""},
        {ValueFloat, "%5.2f", ControlValue(-0.0f), true, false, ""},
        {ValueFloat, "%5.2f", ControlValue(0.001f), true, false, " 0.00"},
        {ValueInteger, "%d", ControlValue(0, ValueInteger), true, false, ""},
        {ValueInteger, "%d", ControlValue(0, ValueInteger), false, false, "0"},
        {ValueDouble, "%f", ControlValue(0.0), true, false, ""},
        {ValueMidiNote, "", ControlValue(0, ValueMidiNote), true, false, "C-2"},
        {ValueMidiNote, "%d", ControlValue(60, ValueMidiNote), false, false, "C3"},
        {ValueMidiNote, "", ControlValue(127, ValueMidiNote), false, false, "G8"},
        {ValueMidiNote, "", ControlValue(61, ValueMidiNote), false, false, "C#3"},
        // A maximum read from a form as an integer above 127.
        {ValueMidiNote, "", ControlValue(300, ValueInteger), false, false, "???"},
        {ValueMidiNote, "", ControlValue(-1, ValueInteger), false, false, "???"},
        {ValueMidiChannel, "", ControlValue(0, ValueMidiChannel), true, false, "omni"},
        {ValueMidiChannel, "%5.2f", ControlValue(16, ValueMidiChannel), false, false, "16"},
        {ValueMidiChannel, "", ControlValue(17, ValueInteger), false, false, "???"},
        {ValueDouble, "", ControlValue(1e20), false, false, "1E+20"},
        {ValueInteger, "", ControlValue(42, ValueInteger), false, false, "42"},
        {ValueFloat, "no number", ControlValue(3.0f), false, false, "no number"},
        {ValueInteger, "no number", ControlValue(-3, ValueInteger), false, false, "no number"},
        {ValueDouble, "no number", ControlValue(1e300), false, false, "no number"},
        {7, "%d", ControlValue(1, ValueInteger), false, false, "???"},
        {-1, "%d", ControlValue(1, ValueInteger), false, false, "???"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Shown(c.type, c.format, c.value, c.blankZero, c.undefined), c.shown)
            << c.format << " for type " << c.type;
}

TEST(ValueFormatTest, LongTextsAreCutAt255Characters)
{
    struct Case {
        int32_t type;
        std::string format;
        double number;
        std::string shown;
    };
    // Cutting drops the end of the full text. "%1000d" of 7 puts the digit after 999 blanks, so
    // only blanks remain, and 250 letters before "1.500000" leave room for five characters,
    // "1.500". Two hundred percent signs are one hundred "%%" pairs, so the "%d" after them is
    // still a conversion.
    const Case cases[] = {
        {ValueDouble, "%.300f", 1.0, "1." + std::string(253, '0')},
        {ValueInteger, "%1000d", 7, std::string(255, ' ')},
        {ValueInteger, "%-1000d", 7, "7" + std::string(254, ' ')},
        {ValueFloat, std::string(1000, 'x'), 1.0, std::string(255, 'x')},
        {ValueDouble, "%f", 1.7976931348623157e308, ""},
        {ValueDouble, std::string(250, 'y') + "%f", 1.5, std::string(250, 'y') + "1.500"},
        {ValueInteger, std::string(200, '%') + "%d", 12, std::string(100, '%') + "12"},
        // A width or precision beyond 1000 is no conversion.
        {ValueInteger, "%1001d", 7, "%1001d"},
        {ValueFloat, "%.99999999999f", 7, "%.99999999999f"},
    };
    for (const Case& c : cases) {
        std::string shown = Shown(c.type, c.format, ValueOf(c.type, c.number));
        EXPECT_LE(shown.size(), 255u) << c.format.substr(0, 20);
        // An empty expectation means that only the length is checked; the largest double is
        // compared in detail after the loop.
        if (!c.shown.empty()) {
            EXPECT_EQ(shown, c.shown) << c.format.substr(0, 20);
        }
    }
    // The largest double in full is longer than a text holds.
    std::string huge = Shown(ValueDouble, "%f", ControlValue(1.7976931348623157e308));
    // In full this would be 309 digits, a point and six decimals, 316 characters, so the cut falls
    // within the integer part.
    EXPECT_EQ(huge.size(), 255u);
    EXPECT_EQ(huge.substr(0, 8), "17976931");
}

TEST(ValueFormatTest, HostileFormatsReadNoSecondArgument)
{
    // Applied as read from a form, without the check, and after it. Formats
    // whose conversions take no number, or more than one, are shown as text.
    struct Case {
        std::string format;
        // Left empty where the text depends on the number; those formats are checked with fixed
        // values after the loops. "%%%" shows "%%" because the first pair prints one sign and the
        // lone third stands for itself.
        std::string asText;
    };
    const std::vector<Case> cases = {
        {"%n", "%n"},
        {"%s", "%s"},
        {"%s%s%s%s%s%s%s%s", "%s%s%s%s%s%s%s%s"},
        {"%n%n%n", "%n%n%n"},
        {"%*d", "%*d"},
        {"%.*f", "%.*f"},
        {"%1$d", "%1$d"},
        {"%ls", "%ls"},
        {"%p", "%p"},
        {"%c", "%c"},
        {"%m", "%m"},
        {"%'d", "%'d"},
        {"%I d", "%I d"},
        {"%lls", "%lls"},
        {"%hhhd", "%hhhd"},
        // Length modifiers other than the check's h, l and L.
        {"%hhd", "%hhd"},
        {"%lld", "%lld"},
        {"%jd", "%jd"},
        {"%zu", "%zu"},
        {"%td", "%td"},
        {"%qd", "%qd"},
        {"%jf", "%jf"},
        {"%5.2llf", "%5.2llf"},
        {"%", "%"},
        {"%%%", "%%"},
        {"%s %d", ""},
        {"%d %s %n %d", ""},
    };
    // Three hundred conversions for a single number. If they reached the C library unfiltered,
    // "%s" would read and "%n" would write through arguments that were never passed.
    std::string many;
    for (int i = 0; i < 100; ++i)
        many += "%s%d%n";
    for (int32_t type : {ValueFloat, ValueInteger, ValueDouble}) {
        // Zero, a negative, a number far beyond the integer range and a plain one: the text-only
        // formats must come out the same for each.
        for (double number : {0.0, -1.5, 1e300, 12.0}) {
            ControlValue value = ValueOf(type, number);
            for (const Case& c : cases) {
                std::string raw = Shown(type, c.format, value);
                if (!c.asText.empty()) {
                    EXPECT_EQ(raw, c.asText) << c.format;
                }
                // Only the length is compared, because the check may rewrite the format, for
                // example "%s" to "%?", and the text then differs from the raw one.
                std::string checked = Shown(type, CheckValueFormat(c.format, type), value);
                EXPECT_LE(checked.size(), 255u);
            }
            // The result is dropped on purpose: returning normally with the terminator found by
            // Shown is what counts.
            Shown(type, many, value);
            Shown(type, CheckValueFormat(many, type), value);
        }
    }
    // A number conversion behind text-only ones is the one given the number.
    EXPECT_EQ(Shown(ValueInteger, "%s %d", ControlValue(7, ValueInteger)), "%s 7");
    EXPECT_EQ(Shown(ValueInteger, "%d %s %n %d", ControlValue(7, ValueInteger)), "7 %s %n %d");
    // Without the check "%d" stays an integer conversion, and the floating number appears without
    // decimals, 7.5 as 8. The check would have stored "%f %%f" instead.
    EXPECT_EQ(Shown(ValueFloat, "%d %f", ControlValue(7.5f)), "8 %f");
}

TEST(ValueFormatTest, ApplyingHonoursTheCapacity)
{
    // Larger than either capacity passed below, so a write past the limit lands inside the array,
    // where it can be seen.
    char text[8];
    std::memset(text, 'Z', sizeof text);
    // The capacity includes the terminator: of "1.500000" three characters fit into four bytes,
    // and the fill at index 4 must survive.
    ApplyOneValueFormat(text, 4, "%f", 1.5);
    EXPECT_STREQ(text, "1.5");
    EXPECT_EQ(text[4], 'Z');
    // A capacity of one has room for the terminator alone. This call relies on the one before it,
    // whose "1.5" left the point at index 1 that is checked next.
    ApplyOneValueFormat(text, 1, "abc%d", int32_t(5));
    EXPECT_STREQ(text, "");
    EXPECT_EQ(text[1], '.') << "beyond the capacity nothing is written";
}
