#include "vgx/src/Fields/ControlValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using OV::VGX::ControlValue;
using OV::VGX::ValueDouble;
using OV::VGX::ValueFloat;
using OV::VGX::ValueInteger;
using OV::VGX::ValueMidiChannel;
using OV::VGX::ValueMidiNote;

namespace {

ControlValue OfTag(int32_t tag) { return ControlValue(0, tag); }

} // namespace

TEST(ControlValueTest, ConstructorsAndSettersGiveTheirTags)
{
    EXPECT_EQ(ControlValue().Tag(), ValueFloat);
    EXPECT_EQ(ControlValue().ToDouble(), 0.0);
    EXPECT_EQ(ControlValue(0.25f).Tag(), ValueFloat);
    EXPECT_EQ(ControlValue(0.25).Tag(), ValueDouble);

    // Only the setters and Assign clamp; the tagged constructor keeps what it is given.
    ControlValue raw(300, ValueMidiNote);
    EXPECT_EQ(raw.Tag(), ValueMidiNote);
    EXPECT_EQ(raw.ToInt(), 300);

    struct Case {
        void (ControlValue::*set)(int32_t);
        int32_t given;
        int32_t tag;
        int32_t stored;
    };
    const Case cases[] = {
        {&ControlValue::SetInt, -5, ValueInteger, -5},
        {&ControlValue::SetInt, INT32_MAX, ValueInteger, INT32_MAX},
        {&ControlValue::SetMidiValue, -1, ValueMidiNote, 0},
        {&ControlValue::SetMidiValue, 128, ValueMidiNote, 127},
        {&ControlValue::SetMidiValue, 60, ValueMidiNote, 60},
        {&ControlValue::SetSmallInt, -7, ValueMidiChannel, 0},
        {&ControlValue::SetSmallInt, 17, ValueMidiChannel, 16},
        {&ControlValue::SetSmallInt, 9, ValueMidiChannel, 9},
    };
    for (const Case& c : cases) {
        ControlValue v;
        (v.*c.set)(c.given);
        EXPECT_EQ(v.Tag(), c.tag) << c.given;
        EXPECT_EQ(v.ToInt(), c.stored) << c.given;
        EXPECT_EQ(v.ToDouble(), double(c.stored)) << c.given;
    }
}

TEST(ControlValueTest, ToIntRoundsHalvesToEven)
{
    struct Case {
        double number;
        int32_t expected;
    };
    const Case cases[] = {
        {1.5, 2}, {0.5, 0}, {-1.5, -2}, {2.5, 2}, {3.5, 4}, {-0.5, 0}, {0.49, 0}, {-2.51, -3}, {126.9, 127},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ControlValue(float(c.number)).ToInt(), c.expected) << c.number;
        EXPECT_EQ(ControlValue(c.number).ToInt(), c.expected) << c.number;
    }
}

TEST(ControlValueTest, ToIntHoldsNumbersOutsideTheIntegersAtTheEnds)
{
    // The bare processor conversion answers the lowest integer for all of these.
    EXPECT_EQ(ControlValue(3e9).ToInt(), INT32_MAX);
    EXPECT_EQ(ControlValue(1e300).ToInt(), INT32_MAX);
    EXPECT_EQ(ControlValue(std::numeric_limits<float>::infinity()).ToInt(), INT32_MAX);
    EXPECT_EQ(ControlValue(-3e9).ToInt(), INT32_MIN);
    EXPECT_EQ(ControlValue(std::nan("")).ToInt(), 0);
    EXPECT_EQ(ControlValue(2147483647.4).ToInt(), INT32_MAX);
    EXPECT_EQ(ControlValue(-2147483648.0).ToInt(), INT32_MIN);
}

TEST(ControlValueTest, AssignConvertsIntoTheOwnTag)
{
    struct Case {
        int32_t tag;
        ControlValue given;
        int32_t expectedInt;
        double expectedDouble;
    };
    const Case cases[] = {
        {ValueMidiNote, ControlValue(200.7), 127, 127.0},
        {ValueMidiNote, ControlValue(-3, ValueInteger), 0, 0.0},
        {ValueMidiNote, ControlValue(64.5), 64, 64.0},
        {ValueMidiNote, ControlValue(1e10), 127, 127.0},
        {ValueMidiNote, ControlValue(300, ValueMidiNote), 127, 127.0},
        {ValueMidiChannel, ControlValue(16.6f), 16, 16.0},
        {ValueMidiChannel, ControlValue(-0.7), 0, 0.0},
        {ValueMidiChannel, ControlValue(-1e10), 0, 0.0},
        {ValueMidiChannel, ControlValue(5, ValueMidiNote), 5, 5.0},
        {ValueInteger, ControlValue(2.5f), 2, 2.0},
        {ValueInteger, ControlValue(-7, ValueMidiChannel), -7, -7.0},
        {ValueFloat, ControlValue(0.1), 0, double(0.1f)},
        {ValueFloat, ControlValue(99, ValueMidiNote), 99, 99.0},
        {ValueDouble, ControlValue(0.1f), 0, double(0.1f)},
        {ValueDouble, ControlValue(-42, ValueInteger), -42, -42.0},
        {ValueDouble, ControlValue(5, 9), 0, 0.0},
    };
    for (const Case& c : cases) {
        ControlValue v = OfTag(c.tag);
        v.Assign(c.given);
        EXPECT_EQ(v.Tag(), c.tag) << c.given.ToDouble();
        EXPECT_EQ(v.ToInt(), c.expectedInt) << c.given.ToDouble();
        EXPECT_EQ(v.ToDouble(), c.expectedDouble) << c.given.ToDouble();
    }
}

TEST(ControlValueTest, AFloatTakesDoublesBeyondItsRangeAtItsLargestNumbers)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr float largest = std::numeric_limits<float>::max();
    struct Case {
        double given;
        float expected;
    };
    const Case cases[] = {
        {1.7976931348623157e308, largest},
        {-1.7976931348623157e308, -largest},
        {1e300, largest},
        {3.4028236e38, largest},
        {double(largest), largest},
        {-double(largest), -largest},
        {inf, largest},
        {-inf, -largest},
        {std::nan(""), 0.0f},
        {0.1, 0.1f},
        {-2.5, -2.5f},
        {1e-60, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OV::VGX::NarrowToFloat(c.given), c.expected) << c.given;
        ControlValue v;
        v.Assign(ControlValue(c.given));
        EXPECT_EQ(v.Tag(), ValueFloat) << c.given;
        EXPECT_EQ(v.ToDouble(), double(c.expected)) << c.given;
    }
}

TEST(ControlValueTest, ForeignTagsConvertToZeroAndTakeNoAssignment)
{
    for (int32_t tag : {7, 5, -1, INT32_MIN}) {
        ControlValue v(42, tag);
        EXPECT_EQ(v.ToInt(), 0) << tag;
        EXPECT_EQ(v.ToDouble(), 0.0) << tag;
        v.Assign(ControlValue(3.0));
        EXPECT_EQ(v.Tag(), tag);
        EXPECT_FALSE(OV::VGX::IsValueType(tag));
    }
    for (int32_t tag : {0, 1, 2, 3, 4})
        EXPECT_TRUE(OV::VGX::IsValueType(tag));
    ControlValue known(1, ValueInteger);
    known.Assign(ControlValue(42, 7));
    EXPECT_EQ(known.ToInt(), 0);
}
