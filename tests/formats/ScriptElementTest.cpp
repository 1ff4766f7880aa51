// A script slot as its element writes and reads it.
#include "formats/elements/ScriptElement.h"
#include "gp/src/Files/ScriptSlot.h"
#include "tests/formats/ElementTestSupport.h"
#include "tests/formats/PatchFixtures.h"

#include <gtest/gtest.h>

namespace {

// The persistent entries are handed over apart from the slot, so a test can write some that the
// slot itself does not hold.
std::string ScriptText(ScriptSlot& slot, const std::vector<String>& variables = {})
{
    return WrittenText([&](File& file) { WriteXml(slot, file, 3, 0, variables); });
}

TEST(ScriptElement, SourceOnOneLineWithItsLineEndsAndBytes)
{
    ScriptSlot slot;
    slot.Reset();
    slot.sourceText = String("on init\r\n  a > \"b\" & 'c' \xE9\nend");
    slot.password = String("pw");
    slot.sourceEditorOpen = true;
    // Each entry splits at its first space: "$name two words" becomes the parameter
    // persistent_var_$name with the value "two words".
    std::string text = ScriptText(slot, {String("$count 5"), String("$name two words")});
    EXPECT_EQ(text, "<Script index=\"3\" version=\"0.50\">\n"
                    "  <V name=\"sourceText\" value=\"on init&#013;&#010;  a > &quot;b&quot; &amp; &apos;c&apos; "
                    "&#233;&#010;end\"/>\n"
                    "  <V name=\"sourceEditorOpen\" value=\"no\"/>\n"
                    "  <V name=\"touchedButNotApplied\" value=\"no\"/>\n"
                    "  <V name=\"bypass\" value=\"no\"/>\n"
                    "  <V name=\"password\" value=\"pw\"/>\n"
                    "  <V name=\"persistent_var_$count\" value=\"5\"/>\n"
                    "  <V name=\"persistent_var_$name\" value=\"two words\"/>\n"
                    "</Script>\n");
    // Writing changes the slot too: the flag set above is saved as "no" and is cleared afterwards.
    EXPECT_FALSE(slot.sourceEditorOpen);
}

// Every row starts unlocked. Reading a password that differs from the slot's locks it, as "old"
// then "new" does, but a read "x" replaces the password and leaves the slot unlocked. With no
// password pair the old one is emptied and the slot stays unlocked.
TEST(ScriptElement, ReadingPasswordsUnlockingAndPersistentValues)
{
    struct Row {
        const char* before;
        std::vector<std::pair<std::string, std::string>> pairs;
        bool unlocked;
        const char* password;
    } rows[] = {
        {"old", {{"password", "new"}}, false, "new"},
        {"", {{"password", "ab"}}, false, "ab"},
        {"old", {{"password", "old"}}, true, "old"},
        {"old", {{"password", "x"}}, true, "x"},
        {"old", {}, true, ""},
    };
    for (const Row& row : rows) {
        ScriptSlot slot;
        slot.Reset();
        slot.password = String(row.before);
        slot.unlocked = true;
        slot.sourceText = String("kept");
        // This entry must be gone after the read, which replaces the list instead of adding to it.
        slot.persistentVariables.push_back(String("$old 1"));
        Pairs pairs({});
        for (const auto& [name, value] : row.pairs)
            pairs.list.Add(name.c_str(), value.c_str());
        pairs.list.Add("persistent_var_$count", "5");
        // A bare prefix still makes an entry: the empty name, a space and the value give " 7".
        pairs.list.Add("persistent_var_", "7");
        // The version read is not kept; the slot ends with the current one.
        pairs.list.Add("version", "0.0");
        ReadXml(slot, pairs);
        EXPECT_EQ(slot.unlocked, row.unlocked) << row.before;
        EXPECT_STREQ(slot.password.Text() ? slot.password.Text() : "", row.password);
        // No sourceText pair was given, so the text set before the read survives, unlike the
        // password.
        EXPECT_STREQ(slot.sourceText.Text(), "kept");
        ASSERT_EQ(slot.persistentVariables.size(), 2u);
        EXPECT_STREQ(slot.persistentVariables[0].Text(), "$count 5");
        EXPECT_STREQ(slot.persistentVariables[1].Text(), " 7");
        EXPECT_EQ(slot.version, ScriptSlot::CurrentVersion);
        EXPECT_TRUE(slot.restart);
    }
}

} // namespace
