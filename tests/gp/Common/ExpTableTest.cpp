/*
 * Compares a table of powers of two, entry by entry, with values that Python computes, then checks
 * the lookup that interpolates between entries. Entry i stands for 2^(i / 60 - 20), so 60 entries
 * make a doubling and entry 1200 is 1.
 */
#include "gp/src/Common/ExpTable.h"

#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>

namespace {

TEST(ExpTable, EntriesArePowersOfTwoAsPythonRoundsThem)
{
    // Each entry's value as the bits of the nearest single-precision float.
    std::istringstream oracle(RunPython(R"(
import struct
for i in range(2401):
    print(struct.unpack('<I', struct.pack('<f', 2.0 ** (i / 60 - 20)))[0])
)"));
    float expected[ExpTableLast + 1];
    for (float& value : expected) {
        uint32_t bits = 0;
        oracle >> bits;
        std::memcpy(&value, &bits, sizeof value);
    }
    for (int i = 0; i <= ExpTableLast; ++i) {
        ASSERT_EQ(ExpTable[i].value, expected[i]) << "entry " << i;
        // A slope is the rise to the next entry; the last entry has no next one, so its slope is
        // 0.
        float slope = i < ExpTableLast ? expected[i + 1] - expected[i] : 0.0f;
        ASSERT_EQ(ExpTable[i].slope, slope) << "entry " << i;
    }
}

TEST(ExpTable, Lookup)
{
    const float top = 1048576.0f; // 2^20
    // Position 1230 lies half way between 1200 and 1260: 2^(1230 / 60 - 20) = 2^0.5.
    struct Case {
        float position;
        float expected;
    } cases[] = {
        {1200, 1.0f},
        {1260, 2.0f},
        {1140, 0.5f},
        {0, std::ldexp(1.0f, -20)},
        {1230, float(std::sqrt(2.0))},
        {2400, top},
        {2400.75f, top}, // the last slope is 0
        {2401, top},     // beyond the table: clamped
        {1e9f, top},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpTableLookup(c.position), c.expected) << "position " << c.position;
}

TEST(ExpTable, LookupInterpolatesOnTheStraightLine)
{
    float low = ExpTable[1230].value;
    float high = ExpTable[1231].value;
    for (float f : {0.25f, 0.5f, 0.75f}) {
        // At 1230.25 the result is low plus a quarter of the rise. The strict bounds also catch a
        // lookup that ignores the fraction.
        float value = ExpTableLookup(1230 + f);
        EXPECT_GT(value, low);
        EXPECT_LT(value, high);
        EXPECT_FLOAT_EQ(value, low + f * (high - low)) << "fraction " << f;
    }
}

} // namespace
