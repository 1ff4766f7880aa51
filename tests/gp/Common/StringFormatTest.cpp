#include "gp/src/Text/String.h"
#include "tests/support/CommaLocale.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <string>
#include <thread>
#include <vector>

namespace {
// The names of this file, apart from those of the files it is compiled with.
namespace StringFormatTestScope {

// The format buffer exists between the module's global start-up and
// shut-down; each suite here brackets its tests the same way.
class StringFormat : public ::testing::Test {
protected:
    static void SetUpTestSuite() { String::InitFormatBuffer(); }
    static void TearDownTestSuite() { String::ExitFormatBuffer(); }
};

class StringFormatThreads : public StringFormat {};

std::string Shown(const String& s) { return s.Text() ? std::string(s.Text()) : "(null)"; }

// A text whose every prefix differs from the prefixes of its neighbours.
std::string Pattern(std::size_t length)
{
    std::string text(length, ' ');
    for (std::size_t i = 0; i < length; ++i)
        text[i] = char('a' + i % 23);
    return text;
}

TEST_F(StringFormat, FormatsWithPrintfConventions)
{
    String s("old text");
    s.Format("%s=%d [%5.2f] %c%%", "gain", -3, 0.125, 'x');
    EXPECT_EQ(Shown(s), "gain=-3 [ 0.12] x%");
    s.Format("%s", "");
    EXPECT_NE(s.Text(), nullptr) << "an empty result is an allocated empty text";
    EXPECT_EQ(Shown(s), "");
}

TEST_F(StringFormat, LongResultsAreCutAtTheLimit)
{
    const std::string long200k = Pattern(200000);
    String s;
    s.Format("%s", long200k.c_str());
    ASSERT_EQ(s.Length(), String::FormatLimit);
    EXPECT_EQ(std::string(s.Text()), long200k.substr(0, String::FormatLimit));

    // Exactly at the limit nothing is lost; one more character is cut.
    const std::string atLimit = Pattern(String::FormatLimit);
    s.Format("%s", atLimit.c_str());
    EXPECT_EQ(std::string(s.Text()), atLimit);
    s.Format("%sZ", atLimit.c_str());
    EXPECT_EQ(std::string(s.Text()), atLimit);
}

TEST_F(StringFormat, TheTargetMayBeItsOwnArgument)
{
    String s("ab");
    s.Format("%s-%s", s.Text(), s.Text());
    EXPECT_EQ(Shown(s), "ab-ab");

    const std::string half = Pattern(100000);
    s = String(half.c_str());
    s.Format("%s%s", s.Text(), s.Text());
    EXPECT_EQ(std::string(s.Text()), (half + half).substr(0, String::FormatLimit));
}

TEST_F(StringFormat, ValueWithKiloSuffix)
{
    struct Case {
        float value;
        const char* text;
    } cases[] = {
        {0.5f, " 0.50"},  {1.0f, "  1.0"},  {12500.0f, " 12.5k"}, {999.0f, "999.0"},
        {1000.0f, "  1.0k"}, {0.0f, " 0.00"}, {-2.5f, "-2.50"},     {0.999f, " 1.00"},
    };
    for (const Case& c : cases) {
        String s;
        s.FormatValueWithKiloSuffix(c.value);
        EXPECT_EQ(Shown(s), c.text) << c.value;
    }
}

TEST_F(StringFormat, Duration)
{
    struct Case {
        float seconds;
        const char* text;
    } cases[] = {
        {0.25f, "250.0ms"}, {0.5f, "0.50s"},   {60.0f, "1m0.0s"},    {125.5f, "2m5.5s"},
        {119.99f, "1m60.0s"}, {0.0f, "0.0ms"}, {59.994f, "59.99s"},  {3600.0f, "60m0.0s"},
    };
    for (const Case& c : cases) {
        String s;
        s.FormatDuration(c.seconds);
        EXPECT_EQ(Shown(s), c.text) << c.seconds;
    }
}

TEST_F(StringFormat, ByteSize)
{
    struct Case {
        double bytes;
        bool noGigabytes;
        const char* text;
    } cases[] = {
        {1024, false, "1024"},
        {1025, false, "1.00 kB"},
        {524288, false, "512.00 kB"},
        {524289, false, "0.50 MB"},
        {536870912, false, "512.00 MB"},
        {2147483648.0, false, "2.00 GB"},
        {2147483648.0, true, "2048.00 MB"},
        {0, false, "0"},
        {1023.9, false, "1023"},
        {1e300, false, nullptr}, // far beyond any size: must simply not overrun
    };
    for (const Case& c : cases) {
        String s;
        s.FormatByteSize(c.bytes, c.noGigabytes);
        if (c.text)
            EXPECT_EQ(Shown(s), c.text) << c.bytes;
        else
            EXPECT_EQ(std::string(s.Text()).substr(s.Length() - 6), ".00 GB");
    }
}

// Numbers are written with a decimal point whatever locale the host process
// uses. A German locale is built for the test; without the locale sources the
// test cannot show anything.
TEST_F(StringFormat, NumbersIgnoreTheProcessLocale)
{
    locale_t german = MakeCommaDecimalLocale();
    if (german == nullptr)
        GTEST_SKIP() << "no German locale can be built here";
    locale_t previous = uselocale(german);

    char plain[16];
    std::snprintf(plain, sizeof plain, "%.1f", 0.5);
    EXPECT_STREQ(plain, "0,5") << "the locale is in force";
    String s;
    s.Format("%.2f", 0.5);
    EXPECT_EQ(Shown(s), "0.50");
    s.FormatValueWithKiloSuffix(12500);
    EXPECT_EQ(Shown(s), " 12.5k");
    s.FormatDuration(0.5f);
    EXPECT_EQ(Shown(s), "0.50s");
    s.FormatByteSize(1025, false);
    EXPECT_EQ(Shown(s), "1.00 kB");
    std::snprintf(plain, sizeof plain, "%.1f", 0.5);
    EXPECT_STREQ(plain, "0,5") << "the thread's own locale is back";

    uselocale(previous);
    freelocale(german);
}

TEST_F(StringFormatThreads, ConcurrentCallsEachGetTheirOwnResult)
{
    constexpr int ThreadCount = 8;
    constexpr int Rounds = 400;
    std::vector<int> failures(ThreadCount, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < ThreadCount; ++t)
        threads.emplace_back([t, &failures] {
            // Long results keep the shared buffer busy for a while, so that
            // the calls overlap.
            const std::string filler(20000 + t * 1000, char('A' + t));
            for (int round = 0; round < Rounds; ++round) {
                String s;
                s.Format("%d:%s:%d", t, filler.c_str(), round);
                std::string expected = std::to_string(t) + ":" + filler + ":" + std::to_string(round);
                if (Shown(s) != expected)
                    ++failures[t];
                float kilo = float((t + 1) * 1000 + round);
                char text[32];
                std::snprintf(text, sizeof text, "%5.1fk", kilo * 0.001);
                s.FormatValueWithKiloSuffix(kilo);
                if (Shown(s) != text)
                    ++failures[t];
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < ThreadCount; ++t)
        EXPECT_EQ(failures[t], 0) << "thread " << t;
}

} // namespace StringFormatTestScope
} // namespace
