/*
 * Checks how String behaves when it is built, copied, edited, searched, escaped and shortened. Two
 * ideas run through the tests. A String without a buffer (Text() is nullptr) is a different state
 * from one holding an allocated empty text, and operations must not turn one into the other by
 * accident. Many tests also save the Text() pointer first and compare it afterwards, which shows
 * whether an operation kept, replaced or handed over its buffer. Most expectations sit in local
 * case tables that a loop runs through, with Shown() making the null state printable.
 */
#include "gp/src/Text/String.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtimes answer the size a block was requested with.
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* block);
// Turns on the size checks in BuffersAreExactlySized; without it that test skips itself.
#define VANTREL_HAS_ALLOCATION_SIZES 1
#endif

namespace {
// The names of this file, apart from those of the files it is compiled with.
namespace StringTestScope {

// The text, with the null string shown as "(null)" so that it differs from an
// allocated empty text in failure messages and comparisons.
std::string Shown(const String& s) { return s.Text() ? std::string(s.Text()) : "(null)"; }

TEST(String, NullAndAllocatedEmptyAreKeptApart)
{
    String allocatedEmpty('\0');
    String fromNullText(static_cast<const char*>(nullptr));
    struct Case {
        const char* name;
        String value;
        bool null;
    } cases[] = {
        {"default", String(), true},
        {"null C text", String(static_cast<const char*>(nullptr)), true},
        {"copy of null", String(fromNullText), true},
        {"empty C text", String(""), false},
        {"character 0", String('\0'), false},
        {"copy of allocated empty", String(allocatedEmpty), false},
        {"Left(0) of text", String("abc").Left(0), false},
        {"Left(0) of null", String().Left(0), true},
    };
    // Length() is 0 in both states, so callers that must tell them apart have to look at Text().
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.Text() == nullptr, c.null) << c.name;
        EXPECT_EQ(c.value.Length(), 0u) << c.name;
    }
}

TEST(String, EqualsTellsNullFromAllocatedEmpty)
{
    EXPECT_TRUE(String().Equals(String()));
    EXPECT_FALSE(String().Equals(String('\0')));
    EXPECT_FALSE(String('\0').Equals(String()));
    // Equality goes by content: String('\0') has a two-byte buffer, yet it equals the text built
    // from "".
    EXPECT_TRUE(String("").Equals(String('\0')));
    EXPECT_TRUE(String("abc").Equals(String("abc")));
    EXPECT_FALSE(String("abc").Equals(String("abd")));
    EXPECT_FALSE(String("abc").Equals(String("ab")));
}

TEST(String, CopiesOwnTheirTextAndMovesEmptyTheSource)
{
    String original("Piano");
    String copy(original);
    String assigned;
    assigned = original;
    // Different pointers prove a separate buffer; the MakeUpper() below then shows that editing
    // the copy leaves the original alone.
    EXPECT_NE(copy.Text(), original.Text());
    EXPECT_NE(assigned.Text(), original.Text());
    copy.MakeUpper();
    EXPECT_EQ(Shown(original), "Piano");
    EXPECT_EQ(Shown(copy), "PIANO");

    // The pointer has to be saved before the move, since the source gives up its buffer and is
    // null afterwards.
    const char* buffer = original.Text();
    String moved(std::move(original));
    EXPECT_EQ(moved.Text(), buffer);
    EXPECT_EQ(original.Text(), nullptr);

    // The target still holds "Piano" here, so this also shows that assigning null drops existing
    // text instead of leaving an empty one.
    assigned = String();
    EXPECT_EQ(assigned.Text(), nullptr) << "a null source leaves the target null";
}

TEST(String, AssigningToItselfChangesNothing)
{
    String s("abc");
    const char* buffer = s.Text();
    const String& alias = s;
    // Freeing the target's buffer before reading the source would destroy the text here, as both
    // are the same object. The unchanged pointer shows that no new buffer was made either.
    s = alias;
    s.Assign(alias);
    EXPECT_EQ(s.Text(), buffer);
    EXPECT_EQ(Shown(s), "abc");
}

TEST(String, TakeBufferAdoptsTheGivenBuffer)
{
    auto buffer = std::make_unique<char[]>(4);
    // Four bytes are the three letters plus the literal's terminator, which the adopted buffer
    // must already contain.
    std::memcpy(buffer.get(), "xyz", 4);
    const char* raw = buffer.get();
    String s("old");
    s.TakeBuffer(std::move(buffer));
    EXPECT_EQ(s.Text(), raw);
    EXPECT_EQ(Shown(s), "xyz");
}

TEST(String, Append)
{
    struct Case {
        const char* start;
        const char* appended;
        const char* result; // nullptr: the null string
    } cases[] = {
        {"ab", "cd", "abcd"}, {"ab", nullptr, "ab"},       {nullptr, "cd", "cd"},
        {nullptr, "", ""},    {nullptr, nullptr, nullptr}, {"ab", "", "ab"},
    };
    // AppendText and AppendString must agree on each row. Appending null changes nothing, so null
    // plus null stays null, while null plus "" becomes an allocated empty text.
    for (const Case& c : cases) {
        String byText(c.start);
        byText.AppendText(c.appended);
        String byString(c.start);
        byString.AppendString(String(c.appended));
        for (const String* s : {&byText, &byString}) {
            EXPECT_EQ(s->Text() == nullptr, c.result == nullptr)
                << Shown(String(c.start)) << " + " << Shown(String(c.appended));
            // A std::string must not be compared with a null char pointer, so null results are
            // covered by the check above alone.
            if (c.result) {
                EXPECT_EQ(Shown(*s), c.result);
            }
        }
    }
}

TEST(String, AppendingNothingKeepsTheBuffer)
{
    String s("abc");
    const char* buffer = s.Text();
    s.AppendText(nullptr);
    s.AppendString(String());
    EXPECT_EQ(s.Text(), buffer);
}

TEST(String, AppendsItsOwnText)
{
    String s("ab");
    // Source and target share one buffer, so the old text must stay readable until it has been
    // copied.
    s.AppendString(s);
    EXPECT_EQ(Shown(s), "abab");
    // The argument points into the target's own buffer: "abab" from position 3 is "b", giving
    // "ababb".
    s.AppendText(s.Text() + 3);
    EXPECT_EQ(Shown(s), "ababb");
}

TEST(String, Truncate)
{
    // A limit at or above the length keeps the buffer; a shorter one moves the text to a new
    // buffer. The null row counts as the same buffer because both pointers are nullptr.
    struct Case {
        const char* start;
        std::size_t n;
        const char* result;
        bool sameBuffer;
    } cases[] = {
        {"abc", 5, "abc", true}, {"abc", 3, "abc", true}, {"abc", 2, "ab", false},
        {"abc", 0, "", false},   {nullptr, 0, nullptr, true},
    };
    for (const Case& c : cases) {
        String s(c.start);
        const char* buffer = s.Text();
        s.Truncate(c.n);
        EXPECT_EQ(Shown(s), Shown(String(c.result))) << Shown(String(c.start)) << " to " << c.n;
        // For the rows expecting a different pointer, the new buffer must be allocated before the
        // old one is freed, or the allocator could return the same address.
        EXPECT_EQ(s.Text() == buffer, c.sameBuffer) << Shown(String(c.start)) << " to " << c.n;
    }
}

TEST(String, BuffersAreExactlySized)
{
#ifdef VANTREL_HAS_ALLOCATION_SIZES
    auto size = [](const String& s) { return __sanitizer_get_allocated_size(s.Text()); };
    String truncated("abc");
    truncated.Truncate(2);
    String appended("abc");
    appended.AppendText("de");
    String escaped("a<b");
    escaped.EscapeXml();
    // Sizes include the terminator: "ab" takes 3 bytes, "abcde" 6 and "a&lt;b" 7. A String made
    // from a character takes 2 even for '\0', whereas Left(0) takes 1.
    EXPECT_EQ(size(truncated), 3u);
    EXPECT_EQ(size(appended), 6u);
    EXPECT_EQ(size(escaped), 7u);
    EXPECT_EQ(size(String('x')), 2u);
    EXPECT_EQ(size(String('\0')), 2u);
    EXPECT_EQ(size(String("abc").Left(0)), 1u);
    EXPECT_EQ(size(String(truncated)), 3u);
#else
    GTEST_SKIP() << "allocation sizes are known only under a sanitizer";
#endif
}

TEST(String, MakeUpperChangesAsciiLettersOnly)
{
    String s("Piano é 9z_");
    s.MakeUpper();
    EXPECT_EQ(Shown(s), "PIANO é 9Z_");
    String null;
    null.MakeUpper();
    EXPECT_EQ(null.Text(), nullptr);
}

TEST(String, CharAtAndLeft)
{
    String abc("abc");
    // Index -1 reads the last character.
    EXPECT_EQ(abc.CharAt(-1), 'c');
    EXPECT_EQ(abc.CharAt(0), 'a');
    EXPECT_EQ(String().CharAt(0), 0);
    // Byte 0xE9 is 233, and 233 - 256 = -23.
    EXPECT_EQ(String("\xE9").CharAt(0), -23) << "read as a signed byte";

    EXPECT_EQ(Shown(abc.Left(2)), "ab");
    EXPECT_EQ(Shown(abc.Left(0)), "");
    EXPECT_EQ(Shown(abc.Left(3)), "abc");
    EXPECT_EQ(String().Left(2).Text(), nullptr);
}

TEST(String, Contains)
{
    // An empty wanted text is found even in an empty text, and one longer than the text is not
    // found.
    struct Case {
        const char* text;
        const char* wanted;
        bool caseSensitive;
        bool expected;
    } cases[] = {
        {"Piano", "pia", true, false}, {"Piano", "pia", false, true}, {"Piano", "ano", true, true},
        {"Piano", "", true, true},     {"", "", false, true},         {"Piano", "Pianos", false, false},
        {"Grand Piano", "D P", false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(String(c.text).Contains(String(c.wanted), c.caseSensitive), c.expected)
            << c.text << " / " << c.wanted << " case-sensitive " << c.caseSensitive;
    // The case-blind search works on copies.
    String text("Piano");
    String wanted("pia");
    text.Contains(wanted, false);
    EXPECT_EQ(Shown(text), "Piano");
    EXPECT_EQ(Shown(wanted), "pia");
}

TEST(String, ReplaceIllegalFileNameChars)
{
    // Each illegal character becomes one underscore, so the length stays the same: the third row
    // turns nine characters into nine underscores. Dots are replaced only on request.
    struct Case {
        const char* text;
        bool dotsToo;
        const char* result;
    } cases[] = {
        {"a/b:c.d", false, "a_b_c.d"},
        {"a/b:c.d", true, "a_b_c_d"},
        {"\\/:*?\"<>|", false, "_________"},
        {"Grand-Piano (1)", false, "Grand-Piano (1)"},
    };
    for (const Case& c : cases) {
        String s(c.text);
        s.ReplaceIllegalFileNameChars(c.dotsToo);
        EXPECT_EQ(Shown(s), c.result) << c.text;
    }
    String null;
    null.ReplaceIllegalFileNameChars(true);
    EXPECT_EQ(null.Text(), nullptr);
}

TEST(String, EscapeXml)
{
    // '>' and tab pass through unchanged. Line breaks and bytes from 0x80 up become three-digit
    // decimal references, one per byte and read as unsigned, so 0xE9 gives 233. The '&' of an
    // inserted entity is not escaped again.
    struct Case {
        const char* text;
        const char* result;
    } cases[] = {
        {"a<b>&c", "a&lt;b>&amp;c"},
        {"\"", "&quot;"},
        {"it's", "it&apos;s"},
        {"x\ny", "x&#010;y"},
        {"x\r\ty", "x&#013;\ty"},
        {"\xE9", "&#233;"},
        {"\x80\xFF", "&#128;&#255;"},
        {"", ""},
    };
    for (const Case& c : cases) {
        String s(c.text);
        s.EscapeXml();
        EXPECT_EQ(Shown(s), c.result) << c.text;
    }
}

TEST(String, EscapeXmlKeepsTheBufferWhenNothingNeedsEscaping)
{
    for (const char* text : {"plain", "a > b\t", ""}) {
        String s(text);
        const char* buffer = s.Text();
        s.EscapeXml();
        EXPECT_EQ(s.Text(), buffer) << text;
    }
    String null;
    null.EscapeXml();
    EXPECT_EQ(null.Text(), nullptr);
}

// Measures one unit per character, so the maximum widths in the ElideMiddle table can be read as
// character counts.
int CountCharacters(const char* text, void*) { return int(std::strlen(text)); }

TEST(String, ElideMiddle)
{
    // The head is the first three characters plus "...", 6 wide here. A maximum of 10 leaves 4 for
    // the tail, hence "mnop"; 7 leaves 1, hence "p"; 6 leaves nothing, so the text comes back
    // whole.
    struct Case {
        const char* text;
        int maximum;
        const char* result;
    } cases[] = {
        {"abcdefghijklmnop", 10, "abc...mnop"},
        {"abcdefghij", 10, "abcdefghij"},            // fits exactly
        {"abcd", 0, "abcd"},                         // too short to shorten
        {"abcdefghijklmnop", 6, "abcdefghijklmnop"}, // the head alone does not fit
        {"abcdefghijklmnop", 7, "abc...p"},          // the last character always stays
        {"abcdefghijk", 10, "abc...hijk"},
        {"abcdefghijk", 20, "abcdefghijk"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Shown(String(c.text).ElideMiddle(&CountCharacters, nullptr, c.maximum)), c.result)
            << c.text << " in " << c.maximum;
}

TEST(String, ElideMiddleBoundsTheTail)
{
    // 'a'..'c' and '.' are 1 wide, every other character 50: even the last
    // character alone is wider than the room, and it still stays.
    auto wide = [](const char* text, void*) {
        // The loop ends before the terminator reaches strchr, which would otherwise find it at the
        // end of "abc." and count it.
        int width = 0;
        for (; *text; ++text)
            width += std::strchr("abc.", *text) ? 1 : 50;
        return width;
    };
    // "abc..." measures 6 and leaves 4, yet the 50 wide "h" is kept.
    EXPECT_EQ(Shown(String("abcdefgh").ElideMiddle(wide, nullptr, 10)), "abc...h");
    // Only the whole text is too wide: the tail stops at position 4.
    auto wholeOnly = [](const char* text, void*) { return std::strlen(text) >= 8 ? 100 : 0; };
    // Here no tail ever measures too wide, so width alone would not stop it growing. The bound
    // keeps 'd' out; taking it in would give "abc...defgh", longer than the text being shortened.
    EXPECT_EQ(Shown(String("abcdefgh").ElideMiddle(wholeOnly, nullptr, 10)), "abc...efgh");
}

} // namespace StringTestScope
} // namespace
