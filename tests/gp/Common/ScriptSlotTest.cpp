// The script slot's stored keys: how values read back into flags, version
// and persistent-variable entries, and what a slot writes.
#include "gp/src/Files/ScriptSlot.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Written = std::vector<std::pair<std::string, std::string>>;

// Keeps what a slot writes as pairs in call order, attributes apart from values, so comparing with
// an expected list checks the order of the keys as well as their contents.
class RecordingWriter : public ScriptElementWriter {
public:
    void WriteAttribute(const char* name, const char* value) override { attributes.emplace_back(name, value); }
    void WriteValue(const char* key, const char* value) override { values.emplace_back(key, value); }

    Written attributes;
    Written values;
};

// A null text becomes an empty string here, since std::string must not be built from a null
// pointer. Tests that care about the difference look at Text() themselves.
std::vector<std::string> Texts(const std::vector<String>& list)
{
    std::vector<std::string> texts;
    for (const String& text : list)
        texts.emplace_back(text.Text() ? text.Text() : "");
    return texts;
}

std::string TextOf(const String& text) { return text.Text() ? text.Text() : ""; }

TEST(ScriptSlot, OnlyAnExactYesSetsAFlag)
{
    struct Case {
        const char* value;
        bool set;
    } cases[] = {{"yes", true}, {"Yes", false}, {"YES", false}, {"yes ", false}, {"", false}, {"no", false},
                 {"1", false}};
    for (const char* key : {"bypass", "touchedButNotApplied", "sourceEditorOpen"})
        for (const Case& c : cases) {
            ScriptSlot slot;
            slot.Reset();
            // The flags start as the opposite of what is expected, so a flag that nothing changes
            // before the check fails the case.
            slot.bypass = slot.touchedButNotApplied = slot.sourceEditorOpen = !c.set;
            slot.BeginRead();
            // The result says that the key is known, not that the value is a good one: it is true
            // for "no" and "1" as well.
            ASSERT_TRUE(slot.ReadValue(key, c.value));
            bool flag = std::string(key) == "bypass" ? slot.bypass
                        : std::string(key) == "touchedButNotApplied" ? slot.touchedButNotApplied
                                                                      : slot.sourceEditorOpen;
            EXPECT_EQ(flag, c.set) << key << " = \"" << c.value << "\"";
        }
}

TEST(ScriptSlot, AVersionIsTakenOnlyWhenBothPartsReadAndItIsNotZero)
{
    struct Case {
        const char* text;
        // The parts are hexadecimal, the first for the high byte and the second for the low one:
        // "1.2" gives 0x01 and 0x02, so 0x0102. The cases expecting 0x0123 are refused texts that
        // leave the starting value alone.
        uint16_t version;
    } cases[] = {{"0.50", 0x0050}, {"1.2", 0x0102}, {"ff.ff", 0xFFFF}, {"0.0", 0x0123},
                 {"7", 0x0123},    {"abc", 0x0123}, {"", 0x0123}};
    for (const Case& c : cases) {
        ScriptSlot slot;
        slot.version = 0x0123;
        slot.ReadVersion(c.text);
        EXPECT_EQ(slot.version, c.version) << "\"" << c.text << "\"";
    }
}

TEST(ScriptSlot, ReadingStartsAFreshEntryListAndKeepsEntriesInOrder)
{
    ScriptSlot slot;
    slot.Reset();
    slot.restart = false;
    slot.password = "old";
    slot.persistentVariables.emplace_back("stale 1");
    // Beginning a read must drop what an earlier load left, or the stale entry would stand before
    // the ones read below.
    slot.BeginRead();
    EXPECT_TRUE(slot.restart);
    EXPECT_EQ(slot.password.Length(), 0u);
    EXPECT_TRUE(slot.persistentVariables.empty());

    ASSERT_TRUE(slot.ReadValue("sourceText", "on init\nend on"));
    // The part of the key after "persistent_var_" and the value are joined by a blank into one
    // entry, "$count" and "12" giving "$count 12". Other keys may come in between without
    // disturbing the order.
    ASSERT_TRUE(slot.ReadValue("persistent_var_$count", "12"));
    ASSERT_TRUE(slot.ReadValue("description", "a script"));
    ASSERT_TRUE(slot.ReadValue("persistent_var_%table", "1 2 3"));
    EXPECT_FALSE(slot.ReadValue("unknownKey", "x"));
    EXPECT_EQ(TextOf(slot.sourceText), "on init\nend on");
    EXPECT_EQ(TextOf(slot.description), "a script");
    EXPECT_EQ(Texts(slot.persistentVariables), (std::vector<std::string>{"$count 12", "%table 1 2 3"}));
}

TEST(ScriptSlot, WritesTheCurrentVersionAndTheCompiledVariables)
{
    ScriptSlot slot;
    slot.Reset();
    // Differs from the version expected in the output, which shows that the slot's own version is
    // not what gets written.
    slot.version = 0x0102;
    slot.sourceText = "on note\nend on";
    slot.bypass = true;
    slot.sourceEditorOpen = true;
    // An entry still waiting in the slot must not reach the output; the variables written are
    // those passed to WriteXml.
    slot.persistentVariables.emplace_back("$waiting 5");
    RecordingWriter writer;
    // An entry is split at its first blank, so "%table 1 2 3" gives the key ending in "%table" and
    // the value "1 2 3" with its inner blanks kept.
    slot.WriteXml(writer, {String("$count 12"), String("%table 1 2 3")});

    EXPECT_EQ(writer.attributes, (Written{{"version", "0.50"}}));
    Written expected = {{"sourceText", "on note\nend on"},
                        {"sourceEditorOpen", "yes"},
                        {"touchedButNotApplied", "no"},
                        {"bypass", "yes"},
                        {"persistent_var_$count", "12"},
                        {"persistent_var_%table", "1 2 3"}};
    EXPECT_EQ(writer.values, expected) << "no password or description when empty";
    EXPECT_TRUE(slot.sourceEditorOpen);
}

TEST(ScriptSlot, APasswordClosesTheSourceEditorWhenWritten)
{
    ScriptSlot slot;
    slot.Reset();
    slot.password = "secret";
    slot.description = "locked";
    slot.sourceEditorOpen = true;
    RecordingWriter writer;
    // Writing changes the slot too: with a password set, sourceEditorOpen is cleared in the object
    // as well as written as "no". The source text is written even when it is empty, unlike the
    // password and description.
    slot.WriteXml(writer, {});
    Written expected = {{"sourceText", ""},     {"sourceEditorOpen", "no"}, {"touchedButNotApplied", "no"},
                        {"bypass", "no"},       {"password", "secret"},     {"description", "locked"}};
    EXPECT_EQ(writer.values, expected);
    EXPECT_FALSE(slot.sourceEditorOpen);
}

TEST(ScriptSlot, TheOwnersResetEmptiesTextsAndRequestsARestart)
{
    ScriptSlot slot;
    slot.sourceText = "x";
    slot.password = "p";
    slot.description = "d";
    slot.touchedButNotApplied = slot.bypass = slot.sourceEditorOpen = slot.unlocked = true;
    slot.persistentVariables.emplace_back("$kept 1");
    slot.Reset();
    // After a reset the texts are null, not merely empty.
    EXPECT_EQ(slot.sourceText.Text(), nullptr);
    EXPECT_EQ(slot.password.Text(), nullptr);
    EXPECT_EQ(slot.description.Text(), nullptr);
    EXPECT_FALSE(slot.touchedButNotApplied || slot.bypass || slot.sourceEditorOpen || slot.unlocked);
    EXPECT_TRUE(slot.restart);
    EXPECT_EQ(slot.version, 0x0050);
    // This is where Reset and BeginRead differ: BeginRead empties the entry list, Reset leaves it.
    EXPECT_EQ(Texts(slot.persistentVariables), (std::vector<std::string>{"$kept 1"}))
        << "the waiting entries are the recompilation's to hand over";
}

} // namespace
