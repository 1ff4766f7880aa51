// Typed texts read back as values of a field's type, note names, and both
// directions under a host locale whose decimal mark is a comma.

#include "tests/support/CommaLocale.h"
#include "vgx/src/Fields/ControlValue.h"
#include "vgx/src/Fields/MidiNoteNames.h"
#include "vgx/src/Fields/ValueText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include <locale.h>

using OV::VGX::ControlValue;
using OV::VGX::FindMidiNoteName;
using OV::VGX::FormatValueText;
using OV::VGX::MidiNoteName;
using OV::VGX::ParseValueText;
using OV::VGX::ValueDouble;
using OV::VGX::ValueFloat;
using OV::VGX::ValueInteger;
using OV::VGX::ValueMidiChannel;
using OV::VGX::ValueMidiNote;
using OV::VGX::ValueTextCapacity;
using OV::VGX::ValueTextStyle;

// Checks both directions of the note naming against one table, then the inputs that lie outside
// it. The reverse lookup ignores letter case but otherwise wants the exact spelling.
TEST(ValueParseTest, NoteNames)
{
    struct Case {
        int32_t note;
        const char* name;
    };
    // Note 0 is C-2 and each octave holds twelve notes, so the octave is note / 12 - 2 and the
    // remainder picks the letter. 61 gives 5 - 2 = 3 with remainder 1, hence C#3; 127 gives 10 - 2
    // = 8 with remainder 7, hence G8, the last name there is.
    const Case cases[] = {
        {0, "C-2"}, {1, "C#-2"}, {11, "B-2"}, {12, "C-1"}, {23, "B-1"}, {24, "C0"},
        {59, "B2"}, {60, "C3"},  {61, "C#3"}, {70, "A#3"}, {126, "F#8"}, {127, "G8"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(MidiNoteName(c.note), c.name);
        EXPECT_EQ(FindMidiNoteName(c.name), c.note);
    }
    // Notes outside 0 to 127 have no name at all: they are not held to the nearest end, unlike
    // typed numbers such as "200" in the next test.
    EXPECT_EQ(MidiNoteName(-1), nullptr);
    EXPECT_EQ(MidiNoteName(128), nullptr);
    // C9 would be note 132 and C#-3 note -11, both out of range. Blanks are not skipped here, a
    // name without octave is incomplete, and flats are no second spelling of the sharps.
    for (const char* unknown : {"", "C", "C 3", "C3 ", " C3", "H3", "C9", "C#-3", "Db3"})
        EXPECT_EQ(FindMidiNoteName(unknown), -1) << unknown;
    EXPECT_EQ(FindMidiNoteName("c#3"), 61);
    EXPECT_EQ(FindMidiNoteName("g8"), 127);
}

TEST(ValueParseTest, TypedTextsByType)
{
    // The number counts only in accepted rows; refused rows carry 0 as a filler that is never
    // compared.
    struct Case {
        int32_t type;
        const char* text;
        bool accepted;
        double number;
    };
    // Notes and channels take a name or a whole number, and the number is held to the range: "200"
    // becomes 127, "-5" becomes 0, channel "17" becomes 16. Plain integers are not held:
    // 2147483647 passes and 2147483648 is refused. For floats, too large is refused (1e39) while
    // too small becomes 0 (1e-60), and the same 1e39 is fine as a double. The last two rows use
    // types the parser does not accept.
    const Case cases[] = {
        {ValueMidiNote, "C3", true, 60},
        {ValueMidiNote, "c3", true, 60},
        {ValueMidiNote, "C#3", true, 61},
        {ValueMidiNote, "60", true, 60},
        {ValueMidiNote, " 60 ", true, 60},
        {ValueMidiNote, "C-2", true, 0},
        {ValueMidiNote, "g8", true, 127},
        {ValueMidiNote, "200", true, 127},
        {ValueMidiNote, "-5", true, 0},
        {ValueMidiNote, "C 3", false, 0},
        {ValueMidiNote, "60.5", false, 0},
        {ValueMidiChannel, "Omni", true, 0},
        {ValueMidiChannel, "OMNI", true, 0},
        {ValueMidiChannel, "omni", true, 0},
        {ValueMidiChannel, "17", true, 16},
        {ValueMidiChannel, "0", true, 0},
        {ValueMidiChannel, "-1", true, 0},
        {ValueMidiChannel, "omni ", false, 0},
        {ValueInteger, " 12 ", true, 12},
        {ValueInteger, "\t-3\n", true, -3},
        {ValueInteger, "+7", true, 7},
        {ValueInteger, "007", true, 7},
        {ValueInteger, "2147483647", true, 2147483647},
        {ValueInteger, "-2147483648", true, -2147483648.0},
        {ValueInteger, "12.5", false, 0},
        {ValueInteger, "1e2", false, 0},
        {ValueInteger, "12345678901", false, 0},
        {ValueInteger, "2147483648", false, 0},
        {ValueInteger, "-2147483649", false, 0},
        {ValueInteger, "99999999999999999999999", false, 0},
        {ValueInteger, "0x10", false, 0},
        {ValueInteger, "12abc", false, 0},
        {ValueInteger, "1 2", false, 0},
        {ValueInteger, "--1", false, 0},
        {ValueFloat, "1e2", true, 100},
        {ValueFloat, "1.5", true, 1.5},
        {ValueFloat, ".5", true, 0.5},
        {ValueFloat, "5.", true, 5},
        {ValueFloat, " -2.5e-1 ", true, -0.25},
        {ValueFloat, "1E+3", true, 1000},
        {ValueFloat, "0.1", true, double(0.1f)},
        {ValueFloat, "1e38", true, double(1e38f)},
        {ValueFloat, "1e39", false, 0},
        {ValueFloat, "-1e39", false, 0},
        {ValueFloat, "1e-60", true, 0},
        {ValueFloat, "inf", false, 0},
        {ValueFloat, "-infinity", false, 0},
        {ValueFloat, "nan", false, 0},
        {ValueFloat, "0x1p3", false, 0},
        {ValueFloat, "1,5", false, 0},
        {ValueFloat, "1e", false, 0},
        {ValueFloat, "1e+", false, 0},
        {ValueFloat, "e5", false, 0},
        {ValueFloat, ".", false, 0},
        {ValueFloat, "-.", false, 0},
        {ValueDouble, "1e39", true, 1e39},
        {ValueDouble, "-1.7976931348623157e308", true, -1.7976931348623157e308},
        {ValueDouble, "0.1", true, 0.1},
        {ValueDouble, "1e309", false, 0},
        {ValueDouble, "NaN", false, 0},
        {ValueDouble, "1,5", false, 0},
        {7, "1", false, 0},
        {-1, "1", false, 0},
    };
    for (const Case& c : cases) {
        std::optional<ControlValue> value = ParseValueText(c.text, c.type);
        // A wrong verdict ends the test here, so past the check below the optional surely holds a
        // value.
        ASSERT_EQ(value.has_value(), c.accepted) << '"' << c.text << "\" for type " << c.type;
        if (!value)
            continue;
        // The result carries the type that was asked for, so a typed note comes back tagged as a
        // note and not as a plain integer.
        EXPECT_EQ(value->Tag(), c.type) << c.text;
        // Exact comparison works because the expected numbers went through the same rounding: a
        // float field holds 0.1 as double(0.1f), which differs from the double 0.1.
        EXPECT_EQ(value->ToDouble(), c.number) << c.text;
    }
}

TEST(ValueParseTest, BlankTextsAndLoneSignsAreNoNumber)
{
    // Crosses five types with eight texts, as a blank must not slip through as 0 for any of them.
    for (int32_t type : {ValueFloat, ValueInteger, ValueMidiNote, ValueMidiChannel, ValueDouble})
        for (const char* text : {"", " ", "   ", "\t\n", "-", "+", " - ", "+-"})
            EXPECT_FALSE(ParseValueText(text, type).has_value()) << '"' << text << "\" for type " << type;
}

TEST(ValueParseTest, ShownTextsReadBackAsTheirValue)
{
    char text[ValueTextCapacity];
    // Covers the complete note range, so every name the formatter shows must be one the parser
    // knows.
    for (int32_t note = 0; note < 128; ++note) {
        FormatValueText(text, ValueTextStyle{ValueMidiNote, "", false, false}, ControlValue(note, ValueMidiNote));
        std::optional<ControlValue> read = ParseValueText(text, ValueMidiNote);
        ASSERT_TRUE(read.has_value()) << text;
        EXPECT_EQ(read->ToInt(), note) << text;
    }
    // Seventeen values, since 0 stands beside the channels 1 to 16; the table above reads "Omni"
    // as that 0.
    for (int32_t channel = 0; channel <= 16; ++channel) {
        FormatValueText(text, ValueTextStyle{ValueMidiChannel, "", false, false},
                        ControlValue(channel, ValueMidiChannel));
        std::optional<ControlValue> read = ParseValueText(text, ValueMidiChannel);
        ASSERT_TRUE(read.has_value()) << text;
        EXPECT_EQ(read->ToInt(), channel) << text;
    }
    // "%3.0f" shows 0.456 as "  0", which reads back as 0.
    FormatValueText(text, ValueTextStyle{ValueFloat, "%3.0f", false, false}, ControlValue(0.456f));
    // The width of 3 pads the single digit with two blanks on the left, which the parser then has
    // to skip.
    EXPECT_STREQ(text, "  0");
    EXPECT_EQ(ParseValueText(text, ValueFloat)->ToDouble(), 0.0);
}

TEST(ValueParseTest, NumbersIgnoreTheHostLocale)
{
    locale_t comma = MakeCommaDecimalLocale();
    if (comma == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma is installed or can be built here";
    // Everything done under the comma locale is only collected here and checked after the locale
    // is put back. An ASSERT between the two would return early and leave this thread in the comma
    // locale for later tests.
    locale_t previous = uselocale(comma);
    char plain[16];
    // The C library's own formatting serves as the control: it must follow the locale and give
    // "1,5". Without that proof the checks below could pass while a point locale was in use.
    std::snprintf(plain, sizeof plain, "%.1f", 1.5);
    std::string plainText = plain;

    char text[ValueTextCapacity];
    FormatValueText(text, ValueTextStyle{ValueFloat, "%.1f", false, false}, ControlValue(1.5f));
    std::string floatText = text;
    FormatValueText(text, ValueTextStyle{ValueDouble, "", false, false}, ControlValue(0.25));
    std::string doubleText = text;
    std::optional<ControlValue> point = ParseValueText("1.5", ValueFloat);
    std::optional<ControlValue> pointDouble = ParseValueText("2.5e-1", ValueDouble);
    // The comma is refused even while the host's locale would read it as a decimal mark.
    std::optional<ControlValue> comma15 = ParseValueText("1,5", ValueFloat);

    // The old locale comes back first, because a locale must not be freed while a thread still
    // uses it.
    uselocale(previous);
    freelocale(comma);

    ASSERT_EQ(plainText, "1,5") << "the locale is not in use";
    EXPECT_EQ(floatText, "1.5");
    EXPECT_EQ(doubleText, "0.25");
    ASSERT_TRUE(point.has_value());
    EXPECT_EQ(point->ToDouble(), 1.5);
    ASSERT_TRUE(pointDouble.has_value());
    EXPECT_EQ(pointDouble->ToDouble(), 0.25);
    EXPECT_FALSE(comma15.has_value());
}
