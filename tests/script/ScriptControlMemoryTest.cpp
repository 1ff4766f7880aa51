// What a script's controls hold counts against the bounds of its memory, as
// its variables do: a control's record when it is declared, and the room
// its menu entries and label lines take as its callbacks add them. Past a
// bound the growth is refused with the run's error (the init callback's
// join the compile diagnostics, any other callback's go to the status
// line), the control stays whole and the script runs on.

#include "tests/script/ScriptCompileSupport.h"
#include "tests/script/ScriptRunSupport.h"
#include "tests/support/HeldBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const std::string ScriptBound = "script variables may not take more than 16 MB";
const std::string HostBound = "the variables of all scripts may not take more than 256 MB";

// The pattern count times, its "%d" the number 0, 1, ... each time.
std::string Declarations(const std::string& pattern, int count)
{
    const std::size_t at = pattern.find("%d");
    std::string text;
    for (int i = 0; i < count; ++i)
        text += pattern.substr(0, at) + std::to_string(i) + pattern.substr(at + 2);
    return text;
}

// 36 menus filled together, one entry each per turn, 4096 turns: unbounded
// they would take more than 100 MB.
std::string FullMenus()
{
    return Init("declare $i\ndeclare $after\n" + Declarations("declare ui_menu $m%d\n", 36) +
                "while ($i < 4096)\n" + Declarations("add_menu_item($m%d, \"entry\", $i)\n", 36) +
                "inc($i)\nend while\n$after := 1\n");
}

// Each menu whole: its entries in order, none lost between them.
void ExpectWholeMenus(const Script& script)
{
    for (int32_t m = 0; m < script.GetControlCount(ScriptControlMenu); ++m) {
        const ScriptMenuEntries& items = script.FindControl(ScriptControlMenu, m)->items;
        ASSERT_GT(items.Count(), 0) << m;
        int32_t inOrder = 0;
        while (inOrder < items.Count() && items.Value(inOrder) == inOrder)
            ++inOrder;
        EXPECT_EQ(items.Count(), inOrder) << m;
        EXPECT_EQ("entry", Text(items.Text(items.Count() - 1))) << m;
    }
}

TEST(ScriptControlMemoryTest, MenuEntriesStopAtTheScriptBound)
{
    RunnableScript r(FullMenus());
    ASSERT_EQ("", Text(r.script.errorText));
    const std::size_t before = HeldBytes();
    r.RunInit();
    const std::size_t grown = HeldBytes() - before;

    EXPECT_EQ("ERROR (line 0): add_menu_item(): " + ScriptBound + " (entry not added)", Text(r.script.errorText));
    EXPECT_EQ(1, r.Value("$after")) << "the script runs on";
    EXPECT_LE(r.script.GetVariableMemory(), Script::VariableMemoryLimit);
    EXPECT_GT(r.script.GetVariableMemory(), Script::VariableMemoryLimit * 8 / 10);
    EXPECT_EQ(r.script.GetVariableMemory(), r.host.scriptVariableMemory.load());
    // The allocator's own count: what the run kept is within the bound, with
    // a tenth for the allocator's overhead on its many small blocks.
    EXPECT_LE(grown, std::size_t(Script::VariableMemoryLimit) * 11 / 10) << grown;
    ExpectWholeMenus(r.script);
    int32_t full = 0;
    for (int32_t m = 0; m < 36; ++m)
        full += r.script.FindControl(ScriptControlMenu, m)->items.Count() == ScriptMenuEntries::EntryLimit ? 1 : 0;
    EXPECT_EQ(0, full);

    r.script.ClearProgram();
    EXPECT_EQ(0, r.host.scriptVariableMemory.load()) << "the menus gave their memory back";
}

// Other scripts of the host hold all but a little of the host's bound: the
// first menu segment that does not fit is refused with the host's error.
TEST(ScriptControlMemoryTest, MenuEntriesStopAtTheHostBound)
{
    RunnableScript r(FullMenus());
    ASSERT_EQ("", Text(r.script.errorText));
    const int64_t others = ScriptHost::VariableMemoryLimit - r.host.scriptVariableMemory.load() - (int64_t(1) << 20);
    r.host.scriptVariableMemory += others;
    r.RunInit();
    EXPECT_EQ("ERROR (line 0): add_menu_item(): " + HostBound + " (entry not added)", Text(r.script.errorText));
    EXPECT_EQ(1, r.Value("$after"));
    EXPECT_LE(r.host.scriptVariableMemory.load(), ScriptHost::VariableMemoryLimit);
    EXPECT_EQ(r.script.GetVariableMemory() + others, r.host.scriptVariableMemory.load());
    ExpectWholeMenus(r.script);
    r.host.scriptVariableMemory -= others;
}

// String arrays take most of the script's bound; lines appended to 36
// labels take the rest, from the init callback or from a note callback on
// the audio thread, where the error is a run-time warning.
TEST(ScriptControlMemoryTest, LabelLinesStopAtTheScriptBound)
{
    const std::string line(300, 'x');
    // 210 lines stay below a label's length limit; past 136 of them a label
    // outgrows its block of 40960 characters.
    const std::string append = "while ($i < 210)\n" + Declarations("add_text_line($l%d, \"" + line + "\")\n", 36) +
                               "inc($i)\nend while\n$after := 1\n";
    const std::string declarations =
        "declare $i\ndeclare $after\n" + Declarations("declare !s%d[512]\n", 75) +
        Declarations("declare ui_label $l%d (2, 6)\n", 36);
    struct Case {
        const char* name;
        std::string text;
        int32_t callback;
    } cases[] = {
        {"init", Init(declarations + append), ScriptCallbackInit},
        {"note", Init(declarations) + "on note\n" + append + "end on\n", ScriptCallbackNote},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunnableScript r(c.text);
        ASSERT_EQ("", Text(r.script.errorText));
        r.RunInit();
        if (c.callback != ScriptCallbackInit) {
            ASSERT_EQ("", Text(r.script.errorText));
            r.script.RunCallback(c.callback, r.note);
        }
        const std::string refusal = "add_text_line(): " + ScriptBound + " (line not added)";
        if (c.callback == ScriptCallbackInit) {
            EXPECT_EQ("ERROR (line 0): " + refusal, Text(r.script.errorText));
        } else {
            EXPECT_EQ("", Text(r.script.errorText));
            ASSERT_FALSE(r.host.posts.empty());
            EXPECT_EQ("SCRIPT WARNING: " + refusal, r.host.posts.back());
        }
        EXPECT_EQ(1, r.Value("$after"));
        EXPECT_LE(r.script.GetVariableMemory(), Script::VariableMemoryLimit);
        EXPECT_EQ(r.script.GetVariableMemory(), r.host.scriptVariableMemory.load());
        // Every label holds whole lines: the first ones all 210, the last
        // ones those that fitted before the bound.
        std::vector<std::size_t> lines;
        for (int32_t l = 0; l < 36; ++l) {
            const std::string text = Text(r.script.FindControl(ScriptControlLabel, l)->text.Copy());
            EXPECT_EQ(0u, (text.size() + 1) % (line.size() + 1)) << l;
            lines.push_back((text.size() + 1) / (line.size() + 1));
        }
        EXPECT_EQ(210u, lines.front());
        EXPECT_LT(lines.back(), 210u);
        EXPECT_TRUE(std::is_sorted(lines.rbegin(), lines.rend()));
        r.script.ClearProgram();
        EXPECT_EQ(0, r.host.scriptVariableMemory.load());
    }
}

// A control's record is counted when it is declared: arrays that leave less
// room than 36 menus take end the compilation with the bound's error.
TEST(ScriptControlMemoryTest, ControlRecordsCountWhenDeclared)
{
    const std::string arrays = Declarations("declare !s%d[512]\n", 101);
    CompiledScript alone(Init(arrays));
    ASSERT_EQ("", alone.Error());
    CompiledScript menus(Init(arrays + Declarations("declare ui_menu $m%d\n", 36)));
    EXPECT_NE(std::string::npos, menus.Error().find("): " + ScriptBound)) << menus.Error();
    EXPECT_EQ(0, menus.CallbackCount()) << "the program is discarded";
    EXPECT_LE(menus.script.GetVariableMemory(), Script::VariableMemoryLimit);
    EXPECT_EQ(menus.script.GetVariableMemory(), menus.host.scriptVariableMemory.load());
}

} // namespace
