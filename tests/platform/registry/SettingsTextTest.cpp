/*
 * Checks the settings text format and the key tree it is read into. FormatSettings writes a
 * KeyNode tree as lines, ParseSettings reads them back, and the tests compare what survives. Lines
 * that cannot be read are left out while reading goes on, and a key path that is too long is
 * skipped in the same way. The KeyTree tests build trees directly to check depth, name comparison
 * and deletion, and also how key paths are split.
 */
#include "platform/registry/KeyTree.h"
#include "platform/registry/SettingsText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using registry::KeyNode;
using registry::Value;

// Gives the 256 byte values in order, or 255 without the backslash that separates key names. The
// counter is an int, since a char could not reach 256.
std::string AllBytes(bool withBackslash)
{
    std::string bytes;
    for (int c = 0; c < 256; ++c)
        if (withBackslash || c != '\\')
            bytes += static_cast<char>(c);
    return bytes;
}

TEST(SettingsText, EveryByteOfNamesAndTextsSurvivesTheFile)
{
    // Key names cannot hold the path separator; value names and texts can
    // hold anything, zero bytes and line ends included. Every byte of a key
    // name is spread over two names, so that the path fits a key name's
    // length.
    std::string keyBytes = AllBytes(false).substr(1);
    // The string holds 256 - 1 - 1 = 254 bytes, as the backslash and the zero byte are left out,
    // and is split into 126 and 128. The assertion below ties this split to the limit, so a
    // changed limit shows here and not as a lost key later.
    std::vector<std::string> path = {keyBytes.substr(0, 126), keyBytes.substr(126)};
    ASSERT_EQ(registry::KeyPathLength(path), registry::MaxKeyPathLength);
    KeyNode root;
    root.Create({"Vantrel2", "[x]=%y"});
    root.Create(path).SetValue(AllBytes(true), Value::String(AllBytes(true)));
    root.Create(path).SetValue("", Value::String(""));
    root.Create(path).SetValue("max", Value::Dword(0xFFFFFFFF));
    root.Create({"Vantrel2"}).SetValue("=\r\n[", Value::Dword(0x2A));
    root.Create({"Empty key"});
    root.SetValue("rootValue", Value::String("  spaces kept  "));

    std::string text = registry::FormatSettings(root);
    for (char c : text)
        ASSERT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << "the file is printable ASCII lines";

    KeyNode read = registry::ParseSettings(text);
    EXPECT_EQ(registry::FormatSettings(read), text);
    const KeyNode* key = read.Find(path);
    ASSERT_NE(key, nullptr);
    ASSERT_NE(key->FindValue(AllBytes(true)), nullptr);
    EXPECT_EQ(*key->FindValue(AllBytes(true)), Value::String(AllBytes(true)));
    EXPECT_EQ(*key->FindValue(""), Value::String(""));
    EXPECT_EQ(*key->FindValue("max"), Value::Dword(0xFFFFFFFF));
    EXPECT_EQ(*read.Find({"Vantrel2"})->FindValue("=\r\n["), Value::Dword(0x2A));
    EXPECT_NE(read.Find({"Empty key"}), nullptr) << "a key without values is kept";
    EXPECT_NE(read.Find({"Vantrel2", "[x]=%y"}), nullptr);
    EXPECT_EQ(*read.FindValue("rootValue"), Value::String("  spaces kept  "));
}

TEST(SettingsText, ReadsTheWrittenFormByHand)
{
    // Reading is looser than writing: line ends may be CR LF, hex digits lower case, and %20 may
    // stand for a space.
    KeyNode root = registry::ParseSettings("[Vantrel2]\r\n"
                                           "ProcessMode=dword:0000002a\r\n"
                                           "InstallDir=sz:/opt/Orvale%20x\n"
                                           "[Vantrel2\\searches]\n");
    const KeyNode* key = root.Find({"Vantrel2"});
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->Name(), "Vantrel2");
    EXPECT_EQ(*key->FindValue("ProcessMode"), Value::Dword(42));
    EXPECT_EQ(*key->FindValue("InstallDir"), Value::String("/opt/Orvale x"));
    EXPECT_NE(root.Find({"Vantrel2", "searches"}), nullptr);
    // Written back, the form is fixed: values sorted by name, hex digits in upper case, a plain
    // space and bare line feeds.
    EXPECT_EQ(registry::FormatSettings(root), "[Vantrel2]\n"
                                              "InstallDir=sz:/opt/Orvale x\n"
                                              "ProcessMode=dword:0000002A\n"
                                              "[Vantrel2\\searches]\n");
}

TEST(SettingsText, UnreadableLinesAreSkippedAndTakeNothingWithThem)
{
    // Each bad line fails in its own way: %4 is an escape with one digit, 123 is not eight digits,
    // g is no hex digit, text has no type before a colon, and the doubled backslash makes an empty
    // name. After a bad key line, values are dropped until the next good key line, rather than
    // landing in good.
    KeyNode root = registry::ParseSettings("[good]\n"
                                           "a=dword:00000001\n"
                                           "bad escape%4=dword:00000002\n"
                                           "short=dword:123\n"
                                           "nothex=dword:0000000g\n"
                                           "truncated=sz:ab%4\n"
                                           "untyped=text\n"
                                           "no equals sign\n"
                                           "[bad\\\\path]\n"
                                           "lost=dword:00000003\n"
                                           "[unclosed\n"
                                           "lost2=dword:00000004\n"
                                           "[good\\child]\n"
                                           "b=sz:kept\n");
    const KeyNode* good = root.Find({"good"});
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(good->Values().size(), 1u);
    EXPECT_EQ(*good->FindValue("a"), Value::Dword(1));
    EXPECT_EQ(good->FindValue("lost"), nullptr) << "values below a bad key line go nowhere";
    EXPECT_EQ(good->FindValue("lost2"), nullptr);
    EXPECT_EQ(root.Subkeys().size(), 1u);
    EXPECT_EQ(*root.Find({"good", "child"})->FindValue("b"), Value::String("kept"));
}

TEST(SettingsText, KeyPathsLongerThanAKeyNameAreSkipped)
{
    // A line of a hundred thousand nested names, between two good keys.
    std::string deep = "[";
    for (int i = 0; i < 100000; ++i)
        deep += "k\\";
    deep += "k]\nlost=sz:x\n";
    const std::string longest(registry::MaxKeyPathLength, 'n');
    // Escaped, a name may take three times its length in the file.
    std::string escaped;
    // The limit counts the name after unescaping: %5B is one bracket, so this name is three times
    // as long in the file and still accepted.
    for (size_t i = 0; i < registry::MaxKeyPathLength; ++i)
        escaped += "%5B";
    KeyNode root = registry::ParseSettings("[before]\na=dword:00000001\n" + deep + "[" + longest +
                                           "]\n[" + longest + "x]\n[" + escaped +
                                           "]\n[after]\nb=sz:kept\n");
    EXPECT_EQ(*root.Find({"before"})->FindValue("a"), Value::Dword(1));
    EXPECT_EQ(*root.Find({"after"})->FindValue("b"), Value::String("kept"));
    EXPECT_EQ(root.Find({"k"}), nullptr);
    EXPECT_NE(root.Find({longest}), nullptr);
    EXPECT_EQ(root.Find({longest + "x"}), nullptr);
    EXPECT_NE(root.Find({std::string(registry::MaxKeyPathLength, '[')}), nullptr);
    // The four are before, after, the longest plain name and the one made of brackets.
    EXPECT_EQ(root.Subkeys().size(), 4u);
    // What is written again stays about the size of what was read.
    EXPECT_LT(registry::FormatSettings(root).size(), 2000u);
}

TEST(KeyTree, DeepTreesAreTakenApartAndWrittenWithoutRecursion)
{
    // Deeper than any file or key path makes it, built directly.
    std::vector<std::string> path(300000, "k");
    {
        // The tree is destroyed at the end of this block: with 300000 nested nodes, one call per
        // level could exhaust the stack.
        KeyNode root;
        root.Create(path).SetValue("v", Value::Dword(7));
        EXPECT_EQ(*root.Find(path)->FindValue("v"), Value::Dword(7));
    }
    // Written in order, each key after its parent, by a walk of its own.
    KeyNode root;
    // Each line holds the whole path, so line n of the chain takes 2n + 2 bytes and 3000 levels
    // already give about 9 MB; the depth used above would give about 90 GB.
    root.Create(std::vector<std::string>(3000, "d"));
    root.Create({"a", "b"});
    root.Create({"c"});
    std::string text = registry::FormatSettings(root);
    EXPECT_TRUE(text.starts_with("[a]\n[a\\b]\n[c]\n[d]\n[d\\d]\n")) << text.substr(0, 80);
    // 3000 lines for the chain, two for a and a\b, and one for c make 3003.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3003);
}

TEST(KeyTree, NamesCompareWithoutCaseAndKeepTheirFirstCase)
{
    // The bytes are Windows-1252 characters. Case pairs are not one fixed distance apart: C9 and
    // E9 differ by 20 hex, 8A and 9A by 10. D7 and F7 also differ by 20 but are no letters, so
    // flipping one bit would wrongly match them.
    struct Case {
        const char* written;
        const char* looked;
        bool same;
    } cases[] = {
        {"ProcessMode", "PROCESSMODE", true},
        {"\xC9t\xE9", "\xE9T\xC9", true}, // E acute in both cases
        {"\x8A\x8C\x8E\x9F", "\x9A\x9C\x9E\xFF", true},
        {"\xD7", "\xF7", false}, // multiplication and division signs
        {"\xDF", "SS", false},
        {"a_b", "A-B", false},
    };
    for (const Case& c : cases) {
        KeyNode root;
        root.SetValue(c.written, Value::Dword(1));
        root.Create({c.written});
        EXPECT_EQ(root.FindValue(c.looked) != nullptr, c.same) << c.written << " / " << c.looked;
        EXPECT_EQ(root.Find({c.looked}) != nullptr, c.same) << c.written << " / " << c.looked;
        root.SetValue(c.looked, Value::Dword(2));
        root.Create({c.looked});
        EXPECT_EQ(root.Values().size(), c.same ? 1u : 2u);
        if (c.same) {
            EXPECT_EQ(root.Values().begin()->second.name, c.written) << "the first case is kept";
            EXPECT_EQ(root.Subkeys().begin()->second->Name(), c.written);
            EXPECT_EQ(*root.FindValue(c.written), Value::Dword(2));
        }
    }
}

TEST(KeyTree, KeyPathsAndTreeDeletion)
{
    // An empty path names the root itself and gives no names. A slash and two dots are ordinary
    // characters in a name; only the backslash separates. A separator at the start, at the end or
    // doubled would leave an empty name, which is refused.
    struct Case {
        const char* path;
        bool valid;
        std::vector<std::string> names;
    } cases[] = {
        {"", true, {}},
        {"Vantrel2", true, {"Vantrel2"}},
        {"Vantrel2\\searches", true, {"Vantrel2", "searches"}},
        {"a/b\\..", true, {"a/b", ".."}},
        {"\\a", false, {}},
        {"a\\", false, {}},
        {"a\\\\b", false, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names;
        EXPECT_EQ(registry::SplitKeyPath(c.path, names), c.valid) << c.path;
        if (c.valid) {
            EXPECT_EQ(names, c.names) << c.path;
        }
    }

    KeyNode root;
    root.Create({"a", "b", "c"}).SetValue("v", Value::Dword(1));
    root.Create({"a"}).SetValue("kept", Value::Dword(2));
    // An empty path would mean the root, which cannot delete itself.
    EXPECT_FALSE(root.DeleteTree({}));
    EXPECT_FALSE(root.DeleteTree({"a", "x"}));
    EXPECT_TRUE(root.DeleteTree({"A", "B"}));
    EXPECT_EQ(root.Find({"a", "b"}), nullptr);
    // Neither the failed delete of a\x nor the deletion of b may take a with it.
    ASSERT_NE(root.Find({"a"}), nullptr);
    EXPECT_NE(root.Find({"a"})->FindValue("kept"), nullptr);
}

} // namespace
