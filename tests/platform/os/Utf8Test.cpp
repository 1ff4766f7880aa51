/*
 * Checks the conversions between UTF-8 and UTF-16, using Python's codecs as the reference for
 * broken input. Fixed and generated texts go to Python as hex in one script, and its answers come
 * back in the same order to be compared with the results of Utf8ToUtf16 and Utf16ToUtf8. Two
 * further tests need no Python: a round trip over all scalar values, and texts cut off in the
 * middle of a character.
 */
#include "platform/os/Utf8.h"

#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {
// The names of this file, apart from those of the files it is compiled with.
namespace Utf8TestScope {

using namespace os;

// The loop variable is unsigned so that bytes from 0x80 up do not turn negative and index outside
// the digits; 0xC3 gives \"c3\".
std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : bytes) {
        hex.push_back(digits[b >> 4]);
        hex.push_back(digits[b & 15]);
    }
    return hex;
}

// Writes the low byte first whatever the byte order of the machine, to match Python's utf-16-le:
// 0x20AC becomes AC 20.
std::string Utf16LeBytes(const std::u16string& text)
{
    std::string bytes;
    for (char16_t unit : text) {
        bytes.push_back(char(unit & 0xFF));
        bytes.push_back(char(unit >> 8));
    }
    return bytes;
}

// Asks Python to convert each input (given as hex) with the expression and
// answers each result as hex, one per line; "-" stands for an empty result.
std::vector<std::string> PythonConversions(const std::vector<std::string>& inputs, const char* expression)
{
    std::string script = "inputs = [";
    // Hex keeps zero bytes, quotes and broken sequences out of the script's own text.
    for (const std::string& input : inputs)
        script += "'" + Hex(input) + "',";
    script += "]\nfor h in inputs:\n    d = bytes.fromhex(h)\n    print((" + std::string(expression) +
              ").hex() or '-')\n";
    std::istringstream oracle(RunPython(script));
    std::vector<std::string> results;
    std::string line;
    // Reading by words skips blank lines, so an empty result printed as such would vanish and
    // shift all later answers; the \"-\" holds its place.
    while (oracle >> line)
        results.push_back(line == "-" ? "" : line);
    return results;
}

// Short byte strings from an alphabet of lead, continuation and boundary
// bytes, so that every kind of broken sequence turns up.
std::vector<std::string> MixedByteStrings()
{
    const unsigned char alphabet[] = {0x41, 0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2,
                                      0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5,
                                      0xF8, 0xFE, 0xFF};
    // A fixed seed gives the same strings on every run, so a failure can be repeated.
    std::mt19937 random(1252);
    // Chosen cases, among them cut-off sequences, overlong forms, an encoded surrogate, and
    // U+10FFFF next to the first value beyond it. In \"\\xE2\\x82\" \"a\" the literal is split
    // because the letter a is a hex digit and would otherwise be read as part of the escape.
    std::vector<std::string> strings = {
        "", "plain", "Caf\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xF0\x9F\x98", "\xE0\x80\x80",
        "\xED\xA0\x80", "\xED\x9F\xBF", "\xF4\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xC0\xAF", "\xE2\x82",
        "\xE2\x82" "a", "\x80\x80", "\xEF\xBB\xBF" "x",
    };
    for (int n = 0; n < 400; ++n) {
        std::string s;
        // Lengths run from 0 to 8, enough for two four-byte sequences.
        int length = int(random() % 9);
        for (int i = 0; i < length; ++i)
            s.push_back(char(alphabet[random() % sizeof alphabet]));
        strings.push_back(s);
    }
    return strings;
}

TEST(Utf8, DecodingReplacesIllFormedPartsAsPythonDoes)
{
    std::vector<std::string> inputs = MixedByteStrings();
    std::vector<std::string> expected =
        PythonConversions(inputs, "d.decode('utf-8', 'replace').encode('utf-16-le')");
    // Has to stop the test on a mismatch, since the loop indexes both lists alike.
    ASSERT_EQ(expected.size(), inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i)
        EXPECT_EQ(Hex(Utf16LeBytes(Utf8ToUtf16(inputs[i]))), expected[i]) << "input " << Hex(inputs[i]);
}

TEST(Utf8, EncodingReplacesUnpairedSurrogatesAsPythonDoes)
{
    // Values on both sides of the limits between one, two and three bytes, and the first and last
    // of the high and low surrogates. Drawn at random, these form valid pairs as well as unpaired
    // halves.
    const char16_t alphabet[] = {0x41, 0xE9, 0x7FF, 0x800, 0x20AC, 0xD7FF, 0xD800, 0xDBFF,
                                 0xDC00, 0xDFFF, 0xE000, 0xFFFD, 0xFFFF};
    std::mt19937 random(8);
    std::vector<std::u16string> texts = {u"", u"Caf\u00E9", u"\U0001F600", u"\U0010FFFF"};
    for (int n = 0; n < 400; ++n) {
        std::u16string text;
        int length = int(random() % 7);
        for (int i = 0; i < length; ++i)
            text.push_back(alphabet[random() % (sizeof alphabet / sizeof alphabet[0])]);
        texts.push_back(text);
    }
    std::vector<std::string> inputs;
    for (const std::u16string& text : texts)
        inputs.push_back(Utf16LeBytes(text));
    std::vector<std::string> expected =
        PythonConversions(inputs, "d.decode('utf-16-le', 'replace').encode('utf-8')");
    ASSERT_EQ(expected.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(Hex(Utf16ToUtf8(texts[i])), expected[i]) << "input " << Hex(inputs[i]);
}

TEST(Utf8, EveryScalarValueMakesTheRoundTrip)
{
    std::u16string everything;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // Surrogates are no scalar values and have no UTF-8 form, so they could not survive the
        // round trip.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        if (c < 0x10000) {
            everything.push_back(char16_t(c));
        } else {
            // Splits the value above 0x10000 into two halves of ten bits: U+1F600 leaves 0xF600,
            // which gives 0xD83D and 0xDE00.
            everything.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
            everything.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    }
    std::string utf8 = Utf16ToUtf8(everything);
    // Counts the characters of each encoded length: 128 of one byte, 1920 of two, 61440 of three
    // (surrogates left out) and 1048576 of four, together 4382592 bytes.
    EXPECT_EQ(utf8.size(), 0x80u * 1 + 0x780u * 2 + (0x10000u - 0x800u - 0x800u) * 3 + 0x100000u * 4);
    // Compared inside EXPECT_TRUE, so a failure does not print both huge texts.
    EXPECT_TRUE(Utf8ToUtf16(utf8) == everything);
}

TEST(Utf8, NeverReadsPastTheEnd)
{
    // Each text is cut out of a larger buffer whose next byte would complete
    // the sequence; a reader that looked past the end would decode it.
    const std::string buffer = "\xF0\x9F\x98\x80";
    // Prefixes of one, two and three bytes each make a single replacement character, not one for
    // each byte.
    for (std::size_t length = 1; length < buffer.size(); ++length)
        EXPECT_TRUE(Utf8ToUtf16(std::string_view(buffer.data(), length)) == u"\uFFFD") << length;
    const std::u16string pair = u"\U0001F600";
    EXPECT_EQ(Utf16ToUtf8(std::u16string_view(pair.data(), 1)), "\xEF\xBF\xBD");
}

} // namespace Utf8TestScope
} // namespace
