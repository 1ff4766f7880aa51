#include "platform/os/Windows1252.h"

#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {
// The names of this file, apart from those of the files it is compiled with.
namespace Windows1252TestScope {

using namespace os;

// The bytes the code page leaves undefined; Windows maps them to the control
// characters of the same number, Python's codec refuses them.
const std::set<int> UndefinedBytes = {0x81, 0x8D, 0x8F, 0x90, 0x9D};

TEST(Windows1252, EveryByteDecodesAsPythonsCodec)
{
    std::istringstream oracle(RunPython(R"(
for b in range(1, 256):
    try:
        print(ord(bytes([b]).decode('cp1252')))
    except UnicodeDecodeError:
        print(-1)
)"));
    std::string allBytes;
    for (int b = 1; b < 256; ++b)
        allBytes.push_back(char(b));
    std::u16string decoded = Windows1252ToUtf16(allBytes.c_str());
    ASSERT_EQ(decoded.size(), 255u);
    std::set<int> undefined;
    for (int b = 1; b < 256; ++b) {
        int expected = -2;
        oracle >> expected;
        if (expected == -1) {
            undefined.insert(b);
            expected = b;
        }
        EXPECT_EQ(int(decoded[b - 1]), expected) << "byte " << b;
        EXPECT_EQ(int(Windows1252ToUnicode((unsigned char)b)), expected) << "byte " << b;
    }
    EXPECT_EQ(undefined, UndefinedBytes);
}

TEST(Windows1252, EveryBmpCharacterEncodesAsPythonsCodec)
{
    // Python lists every character of the BMP that has a byte.
    std::istringstream oracle(RunPython(R"(
for c in range(1, 0x10000):
    if 0xD800 <= c < 0xE000:
        continue
    try:
        b = chr(c).encode('cp1252')
    except UnicodeEncodeError:
        continue
    print(c, b[0])
)"));
    std::map<int, int> byteOf;
    int c, b;
    while (oracle >> c >> b)
        byteOf[c] = b;
    ASSERT_EQ(byteOf.size(), 250u) << "255 bytes less the 5 undefined";

    std::u16string everything;
    for (int c = 1; c < 0x10000; ++c)
        if (c < 0xD800 || c >= 0xE000)
            everything.push_back(char16_t(c));
    std::string encoded = Utf16ToWindows1252(everything);
    ASSERT_EQ(encoded.size(), everything.size());
    for (std::size_t i = 0; i < everything.size(); ++i) {
        int c = everything[i];
        int expected = byteOf.count(c) ? byteOf[c] : UndefinedBytes.count(c) ? c : '_';
        ASSERT_EQ((unsigned char)encoded[i], expected) << "U+" << std::hex << c;
    }
}

TEST(Windows1252, CharactersWithoutAFormBecomeUnderscores)
{
    struct Case {
        std::u16string text;
        const char* result;
    } cases[] = {
        {u"Caf\u00E9 \u20AC", "Caf\xE9 \x80"},
        {u"a\U0001F600b", "a_b"},                        // one character, one byte
        {u"\u4E00", "_"},
        {std::u16string(u"a") + char16_t(0xD800), "a_"}, // high surrogate at the end
        {std::u16string(1, char16_t(0xDC00)) + u"x", "_x"},
        {std::u16string(1, char16_t(0xD800)) + char16_t(0xD800) + char16_t(0xDC00), "__"},
        {std::u16string(u"ab\0cd", 5), "ab"},            // the text ends at U+0000
        {u"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf16ToWindows1252(c.text), c.result);
    }
    EXPECT_EQ(UnicodeToWindows1252(0x1F600), '_');
    EXPECT_EQ(UnicodeToWindows1252(0x80), '_') << "U+0080 has no byte; 0x80 is the euro sign";
    EXPECT_TRUE(Windows1252ToUtf16(nullptr).empty());
}

} // namespace Windows1252TestScope
} // namespace
