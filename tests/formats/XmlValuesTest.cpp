// The conversions of patch values and the matching of keys.
#include "formats/xml/XmlKeyTable.h"
#include "formats/xml/XmlValues.h"
#include "tests/formats/ElementTestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Checks how patch text turns into field values, and how a key table hands name and value pairs to
// a record's handlers. The conversions come first, from integers and reals to booleans and
// versions; the key table test then runs integers and versions again through their handlers.
// Target fields start from a value that stands out, so a stored zero can be told from a field left
// alone. The numeric locale is state the whole process shares, so the test that changes it sets it
// back for the tests after it.
TEST(XmlValues, IntegersSaturateTo64BitsAndKeepTheFieldsLowBits)
{
    // Parsing clamps to 64 bits, while storing keeps only the bits that fit: 300 is 256 + 44, so
    // an 8-bit field gets 44, and the clamped INT64_MAX ends in 0xff, which reads as -1.
    struct Case {
        const char* text;
        int64_t value;
        int8_t low8;
    } cases[] = {
        {"300", 300, 44},
        {"  -7x", -7, -7},
        {"+12", 12, 12},
        {"abc", 0, 0},
        {"", 0, 0},
        {"99999999999999999999999", INT64_MAX, -1},
        {"-99999999999999999999999", INT64_MIN, 0},
        {"-9223372036854775808", INT64_MIN, 0},
        {"9223372036854775807", INT64_MAX, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseXmlInteger(c.text), c.value) << c.text;
        int8_t field = 5;
        StoreXmlInteger(field, c.text);
        EXPECT_EQ(field, c.low8) << c.text;
    }
    // 4294967299 is 2^32 + 3. Cut to its low 32 bits it would become 3, a plausible record index,
    // so an index has to clamp instead.
    EXPECT_EQ(ParseXmlIndex("4294967299"), INT32_MAX) << "a large index names no record";
    EXPECT_EQ(ParseXmlIndex("-4294967299"), INT32_MIN);
}

TEST(XmlValues, RealsThatAreNotFiniteInTheirFieldLeaveIt)
{
    // A host that set a comma locale does not change how numbers read.
    const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // A 7 in the expected column means the field was left alone. 1e39 is finite as a double but
    // beyond the range of a float, so it counts as not finite here; text without a number stores
    // 0.
    struct Case {
        const char* text;
        float expected;
    } cases[] = {
        {"0.10000000149011611938477", 0.1f}, {"1", 1.0f}, {"abc", 0.0f}, {"1e-999", 0.0f},
        {"inf", 7.0f}, {"-inf", 7.0f}, {"nan", 7.0f}, {"1e999", 7.0f}, {"1e39", 7.0f}, {"  -2.5e1", -25.0f},
    };
    for (const Case& c : cases) {
        float field = 7.0f;
        StoreXmlReal(field, c.text);
        EXPECT_EQ(field, c.expected) << c.text;
    }
    double wide = 7.0;
    StoreXmlReal(wide, "1e39");
    EXPECT_EQ(wide, 1e39) << "finite as a double";
    StoreXmlReal(wide, "1e999");
    EXPECT_EQ(wide, 1e39);
    // setlocale returns null when the locale is not installed and then changes nothing, so there
    // is only something to undo after a success.
    if (previous)
        std::setlocale(LC_NUMERIC, "C");
}

// Reals read as the C library reads them in the "C" locale, to the last
// bit and with the same answer: the writer's 23 digits, and every other
// form the library takes (blanks, signs, hexadecimal, infinities, NaN,
// numbers out of range, text that stops early or holds no number).
TEST(XmlValues, RealsReadAsTheCLibraryReadsThem)
{
    std::vector<std::string> texts = {
        "0", "-0", "1", "0.5", "-.25", ".5", "5.", "00012.5", "1e", "1e+", "1e-3", "2.5e-3x", "7,5", "+3.5",
        " 4", "\t-1e3", "0x1p3", "0X10", "-0x1.8p1", "0x", "inf", "-infinity", "nan", "nan(123)", "", "-", ".",
        "e5", "1e-320", "4.9406564584124654e-324", "2.2250738585072011e-308", "1.7976931348623157e308",
        "1.8e308", "-1e400", "1e-400", "0.10000000149011611938477", "123456789012345678901234567890",
        "0.3333333333333333148296162562473909929394721984863281250000001"};
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937_64 random(5);
    for (int32_t i = 0; i < 2000; ++i) {
        uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        // Even rounds print raw bit patterns, which may be subnormal, infinite or NaN. Odd rounds
        // print values that came from a float, of moderate size.
        if (i % 2) {
            const double fraction = double(random() % 100000) / 99991.0;
            const int32_t exponent = int32_t(random() % 40) - 20;
            value = double(float(std::ldexp(fraction, exponent)));
        }
        char text[64];
        std::snprintf(text, sizeof text, "%.23g", value);
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        // strtod follows the process locale, so these expected values rely on LC_NUMERIC being
        // "C".
        const double expected = std::strtod(text.c_str(), nullptr);
        double value = 0.0;
        EXPECT_EQ(ParseXmlReal(text.c_str(), value), std::isfinite(expected)) << text;
        // Comparing bytes tells -0 from 0 and lets NaN match itself, which == would not. The value
        // is compared even where the parser returned false, so it must be written then too.
        EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << text << ": " << value << " and " << expected;
    }
}

TEST(XmlValues, BooleansAndVersions)
{
    EXPECT_TRUE(IsXmlYes("yes"));
    for (const char* text : {"Yes", "YES", "true", "1", "yes "})
        EXPECT_FALSE(IsXmlYes(text)) << text;

    // Both parts read as hexadecimal and are added as major * 256 + minor: "1.10" gives 0x110,
    // "1.100" gives 0x100 + 0x100 = 0x200, and "1.-1" gives 0xff. "100.0" makes 0x10000, whose low
    // 16 bits are 0, and that is stored, whereas "0.0" leaves the field.
    struct Case {
        const char* text;
        int expected; // -1: not stored
    } cases[] = {
        {"0.60", 0x60}, {"1.0", 0x100}, {"1.00", 0x100}, {"1.10", 0x110}, {"1.2", 0x102}, {" 0.5", 0x5},
        {"0.0", -1},    {"1", -1},      {"1 .2", -1},     {"x.1", -1},    {"0x2.0x3", 0x203}, {"1.-1", 0xff},
        {"1.100", 0x200}, {"100.0", 0},
    };
    for (const Case& c : cases) {
        uint16_t version = 0x77;
        StoreXmlVersion(version, c.text);
        EXPECT_EQ(version, c.expected < 0 ? 0x77 : c.expected) << c.text;
    }
}

struct Record {
    int32_t a = 0;
    int32_t b = 0;
    uint16_t version = 0;
    // Matches neither index in ReadMode's list, so a rejected name shows as an unchanged 9.
    int32_t mode = 9;
};

// Stores the index of the matching name. Returning false leaves the record as it was and keeps the
// pair out of the count ApplyPairs returns.
bool ReadMode(Record& r, int32_t, const char* value)
{
    static constexpr const char* Names[] = {"off", "on"};
    int32_t mode = FindXmlName(Names, value);
    if (mode < 0)
        return false;
    r.mode = mode;
    return true;
}

TEST(XmlKeyTable, KeysApplyInDocumentOrderAndVersionPairsReadTheSecond)
{
    XmlKeyTable<Record> keys({
        {"a", &IntegerKey<&Record::a>},
        {"b", &IntegerKey<&Record::b>},
        {"mode", &ReadMode},
        {"version", &VersionKey<&Record::version>},
    });
    // A version directly followed by another is passed over even if the second is bad, so the
    // field stays 0; with a key between them both are read, and the bad one leaves 0x50. Both
    // count as taken either way.
    struct Case {
        const char* name;
        Pairs pairs;
        int32_t taken, a, b, mode;
        uint16_t version;
    } cases[] = {
        {"in order", {{"a", "1"}, {"b", "2"}, {"version", "0.50"}}, 3, 1, 2, 9, 0x50},
        {"reversed", {{"version", "0.50"}, {"b", "2"}, {"a", "1"}}, 3, 1, 2, 9, 0x50},
        {"later wins, unknown skipped", {{"a", "1"}, {"zz", "5"}, {"a", "3"}}, 2, 3, 0, 9, 0},
        {"an unknown name of an enumeration is not taken", {{"mode", "ON"}, {"mode", "on"}}, 1, 0, 0, 1, 0},
        {"two versions: the second", {{"version", "0.50"}, {"version", "0.60"}}, 2, 0, 0, 9, 0x60},
        {"two versions, the second invalid", {{"version", "0.50"}, {"version", "bad"}}, 2, 0, 0, 9, 0},
        {"versions apart both read", {{"version", "0.50"}, {"a", "1"}, {"version", "bad"}}, 3, 1, 0, 9, 0x50},
    };
    for (const Case& c : cases) {
        Record r;
        EXPECT_EQ(keys.ApplyPairs(r, c.pairs), c.taken) << c.name;
        EXPECT_EQ(r.a, c.a) << c.name;
        EXPECT_EQ(r.b, c.b) << c.name;
        EXPECT_EQ(r.mode, c.mode) << c.name;
        EXPECT_EQ(r.version, c.version) << c.name;
    }
}

} // namespace
