/*
 * Checks the packed 4-bit cells of the output routing matrices and their hexadecimal text form.
 * The set holds a matrix for each size k from 1 to 16, with k destination rows of 16 source
 * columns. Most tests start from a cleared set, write through the cell setter, the one-to-one
 * reset or the parser, and compare the printed text or the cells read back. A row prints its
 * highest column first, so column 0 is the rightmost digit.
 */
#include "engine/model/OutputRoutingMatrix.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// A size without a matrix formats to a null text, which is turned into an empty string here
// because std::string must not be built from null.
std::string Text(const OutputRoutingMatrices& m, int k)
{
    String s = m.FormatText(k);
    return s.Text() ? s.Text() : "";
}

OutputRoutingMatrices Cleared()
{
    OutputRoutingMatrices m;
    m.ClearAll();
    return m;
}

TEST(OutputRoutingMatrix, CellsPackTwoPerByteLowNibbleFirst)
{
    RoutingMatrix<1> m;
    m.Clear();
    for (int n = 0; n < 16; ++n)
        m.SetLevel(n, 0, n);
    const uint8_t expected[8] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe};
    EXPECT_EQ(0, std::memcmp(expected, m.rows[0].bytes, 8));
    uint64_t w = 0;
    // Byte 7 is shifted in first, so byte 0 ends lowest and column n sits at bits 4n to 4n + 3 on
    // a host of either byte order.
    for (int b = 7; b >= 0; --b)
        w = w << 8 | m.rows[0].bytes[b];
    for (int n = 0; n < 16; ++n) {
        EXPECT_EQ(n, m.GetLevel(n, 0));
        EXPECT_EQ(uint64_t(n), (w >> (4 * n)) & 15) << n;
    }
    char text[17];
    m.rows[0].FormatText(text);
    EXPECT_STREQ("fedcba9876543210", text);
}

TEST(OutputRoutingMatrix, SetLevelTouchesOnlyItsNibble)
{
    OutputRoutingMatrices m = Cleared();
    OutputRoutingMatrix* one = m.Get(1);
    one->SetLevel(3, 0, 4);
    EXPECT_EQ("0000000000004000", Text(m, 1));
    // Columns 2 and 3 share byte 1, so a write to one must mask out and keep the other's nibble.
    one->SetLevel(2, 0, 9);
    EXPECT_EQ(4, one->GetLevel(3, 0));
    one->SetLevel(3, 0, 6);
    EXPECT_EQ(9, one->GetLevel(2, 0));
    EXPECT_EQ(6, one->GetLevel(3, 0));
}

TEST(OutputRoutingMatrix, ClearedMatricesRouteNothingAndPrintZeroRows)
{
    OutputRoutingMatrices m = Cleared();
    for (int k = 1; k <= 16; ++k) {
        EXPECT_EQ(std::string(16 * k, '0'), Text(m, k));
        for (int i = 0; i < k; ++i)
            for (int n = 0; n < 16; ++n)
                ASSERT_EQ(0, m.Get(k)->GetLevel(n, i));
    }
    EXPECT_EQ(nullptr, m.Get(0));
    EXPECT_EQ(nullptr, m.Get(17));
    EXPECT_EQ(nullptr, m.FormatText(17).Text());
}

TEST(OutputRoutingMatrix, OneToOneRoutingSendsSourceIModCToDestinationI)
{
    struct Case {
        int c;
        int k;
    } cases[] = {{2, 1}, {2, 2}, {2, 3}, {2, 6}, {6, 2}, {1, 4}, {0, 5}, {16, 16}, {5, 16}};
    for (const Case& c : cases) {
        OutputRoutingMatrices m = Cleared();
        m.ResetToOneToOne(c.c);
        for (int i = 0; i < c.k; ++i)
            for (int n = 0; n < 16; ++n) {
                // Testing the source count first keeps i % 0 from being evaluated; with no sources
                // every cell is expected to be 0. With 2 sources and 3 rows, the rows take columns
                // 0, 1 and 0.
                int expected = c.c > 0 && n < c.c && n == i % c.c ? 4 : 0;
                ASSERT_EQ(expected, m.Get(c.k)->GetLevel(n, i)) << "c " << c.c << " k " << c.k << " row " << i
                                                               << " col " << n;
            }
    }
    OutputRoutingMatrices stereo = Cleared();
    stereo.ResetToOneToOne(2);
    EXPECT_EQ("0000000000000004", Text(stereo, 1));
    EXPECT_EQ("00000000000000040000000000000040", Text(stereo, 2));
    EXPECT_EQ("000000000000000400000000000000400000000000000004", Text(stereo, 3));
}

TEST(OutputRoutingMatrix, ParsingReplacesWholeRowsAndKeepsTheRest)
{
    OutputRoutingMatrices m = Cleared();
    m.ResetToOneToOne(1);
    // One row of text replaces row 0 only; rows 1 and 2 keep the level 4 in column 0 from the
    // reset.
    m.ParseText(3, "0000000000000040");
    EXPECT_EQ("000000000000004000000000000000040000000000000004", Text(m, 3));

    struct Case {
        const char* name;
        const char* text;
    } unchanged[] = {
        {"empty", ""}, {"short", "000000000000004"}, {"not hex", "00000000000000g4"}, {"null", nullptr}};
    for (const Case& c : unchanged) {
        OutputRoutingMatrices n = Cleared();
        n.ResetToOneToOne(1);
        n.ParseText(2, c.text);
        EXPECT_EQ("00000000000000040000000000000004", Text(n, 2)) << c.name;
    }

    OutputRoutingMatrices r = Cleared();
    // Upper-case digits are accepted too and print back in lower case.
    std::string full = "fedcba9876543210" "0123456789ABCDEF" "00000000000000";
    r.ParseText(3, full.c_str());
    EXPECT_EQ("fedcba98765432100123456789abcdef0000000000000000", Text(r, 3));
    r.ParseText(17, "ffffffffffffffff");
    r.ParseText(0, "ffffffffffffffff");
    for (int k = 1; k <= 16; ++k) {
        if (k != 3) {
            EXPECT_EQ(std::string(16 * k, '0'), Text(r, k));
        }
    }
}

TEST(OutputRoutingMatrix, TextRoundTripsEveryMatrix)
{
    OutputRoutingMatrices m = Cleared();
    uint32_t seed = 12345;
    for (int k = 1; k <= 16; ++k)
        for (int i = 0; i < k; ++i)
            for (int n = 0; n < 16; ++n) {
                // The fixed seed gives the same levels on each run; the unsigned product wraps,
                // and the top four bits give a level from 0 to 15.
                seed = seed * 1664525u + 1013904223u;
                m.Get(k)->SetLevel(n, i, int(seed >> 28));
            }
    OutputRoutingMatrices copy = Cleared();
    for (int k = 1; k <= 16; ++k) {
        // The String stays in a local so that its characters outlive the parse below.
        String text = m.FormatText(k);
        ASSERT_EQ(std::size_t(16 * k), text.Length());
        copy.ParseText(k, text.Text());
        for (int i = 0; i < k; ++i)
            for (int n = 0; n < 16; ++n)
                ASSERT_EQ(m.Get(k)->GetLevel(n, i), copy.Get(k)->GetLevel(n, i));
    }
}

} // namespace
