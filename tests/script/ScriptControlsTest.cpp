// A script's user-interface controls: declarations and their limits, the
// commands that change a control at compile time and when they run, and the
// ui_control callback a control's record names.

#include "script/ScriptVariableStorage.h"
#include "tests/script/ScriptCompileSupport.h"
#include "tests/script/ScriptRunSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A compiled script whose init callback's control statements have run, in
// order, as the init callback runs them.
struct ControlScript : CompiledScript {
    explicit ControlScript(const std::string& initBody, const std::string& more = "")
        : CompiledScript(Init(initBody) + more)
    {
        compileError = Error();
        script.errorText = String();
        script.currentCallbackKind = ScriptCallbackInit;
        // A syntax error leaves the script without callbacks, so there may be nothing to run. A
        // refused declaration leaves the callback in place, and its statements still run.
        if (const ScriptCallback* init = Callback(ScriptCallbackInit))
            Run(init->statements);
    }
    // Follows the next links alone, so statements nested in a loop or select body are not reached.
    // Tests call it again to run the same declarations twice.
    void Run(const ScriptStatement* s)
    {
        for (; s != nullptr; s = s->next)
            script.RunControlStatement(*s);
    }
    // The record a control variable indexes.
    ScriptControl& Control(const char* name)
    {
        // FindVariable returns an id that counts user variables from FirstVariableId, while
        // GetVariable takes a plain index, so the offset has to come off first.
        const ScriptVariable* v = script.GetVariable(script.FindVariable(name) - Script::FirstVariableId);
        EXPECT_NE(nullptr, v) << name;
        // A control variable's stored integer is the index of its record among the controls of its
        // kind, not the value a script reads: the first knob declared holds 0. Both the kind and
        // that index are needed to reach the record.
        ScriptControl* record =
            script.GetControl(ControlTableOf(v->kind), static_cast<const IntegerVariable*>(v)->value);
        EXPECT_NE(nullptr, record) << name;
        return *record;
    }
    std::string compileError;
};

std::string Copy(const ScriptControlText& text) { return Text(text.Copy()); }

TEST(ScriptControlsTest, DeclarationsKeepTheirLimits)
{
    std::string knobs;
    for (int i = 1; i <= 37; ++i)
        knobs += "declare ui_knob $k" + std::to_string(i) + " (0, 9, 1)\n";
    ControlScript many(knobs + "set_knob_label($k37, \"x\")\n");
    // The last error is the one kept, so the complaint about set_knob_label hides the one about
    // the 37th knob. The second script ends at that knob and shows it.
    EXPECT_EQ("ERROR (line 40): control \"$k37\" was not declared or variable is no knob control", many.compileError);
    EXPECT_EQ(36, many.script.GetControlCount(ScriptControlKnob));
    EXPECT_EQ(-1, many.script.FindVariable("$k37")) << "the 37th declares no variable";
    ControlScript tooMany(knobs);
    EXPECT_EQ("ERROR (line 39): too many knob controls!", tooMany.compileError);

    // A wrong size is corrected and the table kept, unlike a knob past the limit: 1 is raised to 2
    // and 200 cut to 128, each with an error, while the bounds 2 and 128 pass silently.
    struct Table {
        int cells;
        const char* error;
        int stored;
    } tables[] = {
        {1, "ERROR (line 4): UI table size must be >= 2 !!", 2},
        {200, "ERROR (line 4): UI table size must be <= 128 !!", 128},
        {128, "", 128},
        {2, "", 2},
    };
    for (const Table& t : tables) {
        ControlScript c("declare $n\ndeclare ui_table %t[" + std::to_string(t.cells) +
                        "] (2, 2, 10)\n$n := num_elements(%t)\n");
        EXPECT_EQ(t.error, c.compileError) << t.cells;
        EXPECT_EQ(t.stored, c.Control("%t").tableSize.load()) << t.cells;
        const ScriptStatement* last = c.Callback(ScriptCallbackInit)->statements->next;
        ASSERT_EQ(ScriptStatement::Assignment, last->kind);
        // The count is folded while compiling, so the size has to be corrected at the declaration
        // and not when its statement runs: for 200 cells the operand is already 128.
        EXPECT_EQ(t.stored, last->operands[0]->value) << "num_elements gives the corrected count";
    }

    ControlScript outside("declare $x\n", "on note\ndeclare ui_knob $k (0, 9, 1)\nend on\n");
    EXPECT_EQ("ERROR (line 6): UI controls may only be declared inside an init callback!", outside.compileError);
    EXPECT_EQ(0, outside.script.GetControlCount(ScriptControlKnob));
}

// The run-time parts of the declarations, each limit at its bound.
TEST(ScriptControlsTest, DeclarationStatementsSetRangesAndSizes)
{
    // The last two fields are what the record holds afterwards, not what was declared. Labels take
    // 1 to 6 and tables 2 to 6, so a label width of 0 becomes 1, a table width of 1 becomes 2 and
    // a 7 becomes 6.
    struct Case {
        const char* declaration;
        const char* name;
        const char* error;
        int width, height;
    } cases[] = {
        {"declare ui_label $l (0, 3)", "$l", "label declaration: wrong width parameter (must be btw. 1 and 6)", 1, 3},
        {"declare ui_label $l (7, 6)", "$l", "label declaration: wrong width parameter (must be btw. 1 and 6)", 6, 6},
        {"declare ui_label $l (1, 0)", "$l", "label declaration: wrong height parameter (must be btw. 1 and 6)", 1, 1},
        {"declare ui_label $l (6, 1)", "$l", "", 6, 1},
        {"declare ui_table %t[4] (1, 2, 5)", "%t", "table declaration: wrong width parameter (must be btw. 2 and 6)", 2,
         2},
        {"declare ui_table %t[4] (2, 7, 5)", "%t", "table declaration: wrong height parameter (must be btw. 2 and 6)", 2,
         6},
        {"declare ui_table %t[4] (6, 6, 5)", "%t", "", 6, 6},
    };
    for (const Case& c : cases) {
        ControlScript s(std::string(c.declaration) + "\n");
        ASSERT_EQ("", s.compileError) << c.declaration;
        EXPECT_EQ(*c.error != '\0' ? std::string("ERROR (line 0): ") + c.error : "", s.Error()) << c.declaration;
        EXPECT_EQ(c.width, s.Control(c.name).width.load()) << c.declaration;
        EXPECT_EQ(c.height, s.Control(c.name).height.load()) << c.declaration;
    }

    // Ranges are stored as given: a minimum above the maximum is not swapped, and a negative table
    // range keeps its sign.
    ControlScript s("declare ui_knob $k (100, 0, 10)\ndeclare ui_value_edit $v (-5, 5, 2)\n"
                    "declare ui_table %t[3] (2, 2, -40)\n");
    ScriptControl& knob = s.Control("$k");
    EXPECT_EQ(100, knob.minimum.load());
    EXPECT_EQ(0, knob.maximum.load());
    EXPECT_EQ(10, knob.displayRatio.load());
    EXPECT_EQ(100, knob.value.load()) << "a knob starts at its minimum";
    EXPECT_EQ(-40, s.Control("%t").tableRange.load());
    // Each run of the declarations: the knob back at its minimum, the value
    // edit keeping its value.
    knob.value = 50;
    s.Control("$v").value = 4;
    // Cleared first, so that the flag seen at the end can only come from the second run.
    s.script.controlsChanged.store(false);
    s.Run(s.Callback(ScriptCallbackInit)->statements);
    EXPECT_EQ(100, knob.value.load());
    EXPECT_EQ(4, s.Control("$v").value.load());
    EXPECT_EQ(-5, s.Control("$v").minimum.load());
    EXPECT_TRUE(s.script.controlsChanged.load());
}

// The record's value is the index of the selected entry, while reading the menu's variable yields
// that entry's own value. With entries of 10 and 20, the index is 0 and the read gives 10.
TEST(ScriptControlsTest, MenusReplaceTheirPlaceholder)
{
    ControlScript empty("declare ui_menu $m\ndeclare $x\n$x := $m\n");
    ASSERT_EQ("", empty.compileError);
    const ScriptControl& placeholder = empty.Control("$m");
    ASSERT_EQ(1, placeholder.items.Count());
    EXPECT_EQ("<empty>", Text(placeholder.items.Text(0)));
    EXPECT_EQ(0, placeholder.items.Value(0));
    EXPECT_EQ(0, empty.script.ReadVariable(empty.script.FindVariable("$m"), 0, 0));

    // The first add_menu_item overwrites the placeholder and the second appends, so two calls
    // leave two entries and not three.
    ControlScript two("declare ui_menu $m\nadd_menu_item($m, \"ten\", 10)\nadd_menu_item($m, \"twen\" & \"ty\", 20)\n");
    ASSERT_EQ("", two.compileError);
    const ScriptControl& menu = two.Control("$m");
    ASSERT_EQ(2, menu.items.Count());
    EXPECT_EQ("ten", Text(menu.items.Text(0)));
    EXPECT_EQ("twenty", Text(menu.items.Text(1)));
    EXPECT_EQ(20, menu.items.Value(1));
    EXPECT_EQ(0, menu.value.load()) << "the first entry selected";
    EXPECT_EQ(10, two.script.ReadVariable(two.script.FindVariable("$m"), 0, 0));

    // Entries past the first segments, and the placeholder replaced in place.
    ScriptMenuEntries entries;
    entries.Append("<empty>", 0);
    entries.ReplaceAll("first", 1);
    // ReplaceAll has left one entry at index 0, so 999 appends bring the count to 1000, and entry
    // i has the text i and the value 3 * i: entry 47 reads 47/141.
    for (int i = 1; i < 1000; ++i)
        entries.Append(std::to_string(i).c_str(), i * 3);
    ASSERT_EQ(1000, entries.Count());
    EXPECT_EQ("first", Text(entries.Text(0)));
    for (int i : {1, 15, 16, 47, 48, 500, 999})
        EXPECT_EQ(std::to_string(i) + "/" + std::to_string(i * 3),
                  Text(entries.Text(i)) + "/" + std::to_string(entries.Value(i)));
    EXPECT_EQ("", Text(entries.Text(1000)));
    EXPECT_EQ(0, entries.Value(-1));
    entries.ReplaceAll("only", 7);
    EXPECT_EQ(1, entries.Count());
    EXPECT_EQ("", Text(entries.Text(1)));

    // Both calls are refused, the first because $k is a knob, the second because it stands in a
    // note callback. The later message is the one kept, and it is about the callback although $m
    // is declared nowhere. The next script shows the knob's refusal alone.
    ControlScript wrong("declare ui_knob $k (0, 9, 1)\ndeclare $x\nadd_menu_item($k, \"a\", 1)\n",
                        "on note\nadd_menu_item($m, \"a\", 1)\nend on\n");
    EXPECT_EQ("ERROR (line 8): add_menu_item() may only be called inside an init callback!", wrong.compileError);
    ControlScript knob("declare ui_knob $k (0, 9, 1)\nadd_menu_item($k, \"a\", 1)\n");
    EXPECT_EQ("ERROR (line 4): control \"$k\" was not declared or variable is no menu control", knob.compileError);
}

// What set_text changes depends on the kind: a label's text, but the caption of a knob or button,
// held in name. A knob's labelText is separate and is set by set_knob_label.
TEST(ScriptControlsTest, TextsOfLabelsKnobsAndCaptions)
{
    ControlScript s("declare ui_label $one (2, 1)\ndeclare ui_label $three (2, 3)\ndeclare ui_knob $k (0, 9, 1)\n"
                    "declare ui_button $b\n"
                    "add_text_line($one, \"a\")\nadd_text_line($one, \"b\")\n"
                    "add_text_line($three, \"a\")\nadd_text_line($three, \"b\")\n"
                    "set_text($k, \"Depth\")\nset_text($b, 1 + 1)\nset_knob_label($k, \"dB\")\n");
    ASSERT_EQ("", s.compileError);
    EXPECT_EQ("b", Copy(s.Control("$one").text)) << "one line high: each line replaces the text";
    EXPECT_EQ("a\nb", Copy(s.Control("$three").text));
    EXPECT_EQ("Depth", Copy(s.Control("$k").name)) << "the caption changes";
    EXPECT_NE(-1, s.script.FindVariable("$k")) << "the variable keeps its name";
    EXPECT_EQ("2", Copy(s.Control("$b").name));
    EXPECT_EQ("dB", Copy(s.Control("$k").labelText));
    EXPECT_TRUE(s.script.valuesChanged.load());

    // A line added to an empty text gets no line feed in front, or the label would begin with a
    // blank line.
    ControlScript again("declare ui_label $l (2, 3)\nadd_text_line($l, \"a\")\nset_text($l, \"\")\n"
                        "add_text_line($l, \"b\")\n");
    EXPECT_EQ("b", Copy(again.Control("$l").text)) << "after an empty text, just the new line";

    // A label grows past the room reserved with it, line by line.
    ControlScript grows("declare ui_label $l (2, 6)\n");
    ScriptStatement line;
    line.kind = ScriptStatement::AddTextLine;
    line.target = grows.script.FindVariable("$l");
    line.text = new ScriptStringExpression;
    line.text->kind = ScriptStringExpression::Literal;
    std::strcpy(line.text->text, "0123456789");
    std::string expected;
    // The height of 6 does not limit how many lines are kept: 200 lines of 10 characters with 199
    // line feeds between them make 2199 characters.
    for (int i = 0; i < 200; ++i) {
        grows.script.RunControlStatement(line);
        expected += (i == 0 ? "" : "\n") + std::string("0123456789");
    }
    EXPECT_EQ(expected, Copy(grows.Control("$l").text));

    // A wrong kind and an undeclared name, such as $none, get the same message; its ending depends
    // on the command.
    struct Refused {
        const char* statement;
        const char* error;
    } refused[] = {
        {"set_text($m, \"a\")", "control \"$m\" was not declared or variable is no apropriate control"},
        {"add_text_line($k, \"a\")", "control \"$k\" was not declared or variable is no apropriate control"},
        {"set_text($x, \"a\")", "control \"$x\" was not declared or variable is no apropriate control"},
        {"set_knob_label($l, \"a\")", "control \"$l\" was not declared or variable is no knob control"},
        {"set_knob_unit($none, 1)", "control \"$none\" was not declared or variable is no knob control"},
        {"move_control($x, 1, 1)", "control \"$x\" was not declared or variable is no control"},
    };
    for (const Refused& r : refused) {
        ControlScript c("declare ui_menu $m\ndeclare ui_table %t[2] (2, 2, 2)\ndeclare ui_knob $k (0, 9, 1)\n"
                        "declare ui_label $l (1, 1)\ndeclare $x\n" + std::string(r.statement) + "\n");
        EXPECT_EQ("ERROR (line 8): " + std::string(r.error), c.compileError) << r.statement;
    }
    // set_text names no array: on a table it is no statement at all.
    ControlScript table("declare ui_table %t[2] (2, 2, 2)\nset_text(%t, \"a\")\n");
    EXPECT_EQ("ERROR (line 3): statement(s) expected", table.compileError);
    EXPECT_EQ(nullptr, table.script.callbacks);
}

// A script that appends label lines or menu entries in a loop meets the
// bound of each: the text and the menu stay whole at their bound, the rest is
// refused with a warning, and the script runs on.
TEST(ScriptControlsTest, HostileLoopsStopAtTheBoundsOfTextsAndMenus)
{
    const std::string line(300, 'x');
    // Each body runs its command 40000 times with $i counting from 0. That number must stay above
    // EntryLimit and above the count of 300-character lines that fit in LengthLimit, or no warning
    // is posted.
    struct Case {
        const char* name;
        std::string body;
        const char* warning;
    } cases[] = {
        {"label lines", "while ($i < 40000)\nadd_text_line($l, \"" + line + "\")\ninc($i)\nend while\n",
         "SCRIPT WARNING: add_text_line(): label text too long (line not added)"},
        {"menu entries", "while ($i < 40000)\nadd_menu_item($m, \"entry\", $i)\ninc($i)\nend while\n",
         "SCRIPT WARNING: add_menu_item(): too many menu entries (entry not added)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunnableScript r(Init("declare $i\ndeclare $after\ndeclare ui_label $l (2, 6)\ndeclare ui_menu $m\n" +
                              c.body + "$after := 1\n"));
        ASSERT_EQ("", Text(r.script.errorText));
        EventRecord event;
        event.ResetEvent();
        r.script.RunCallback(ScriptCallbackInit, event);
        EXPECT_EQ(1, r.Value("$after")) << "the script runs on";
        EXPECT_EQ(40000, r.Value("$i"));
        ASSERT_FALSE(r.host.posts.empty());
        EXPECT_EQ(c.warning, r.host.posts.back());
        const ScriptControl& label = *r.script.GetControl(ScriptControlLabel, 0);
        const ScriptControl& menu = *r.script.GetControl(ScriptControlMenu, 0);
        const std::string text = Copy(label.text);
        EXPECT_LE(text.size(), ScriptControlText::LengthLimit);
        EXPECT_LE(menu.items.Count(), ScriptMenuEntries::EntryLimit);
        // In the label case the menu has just its placeholder, so a count above 1 tells the two
        // cases apart.
        if (menu.items.Count() > 1) {
            EXPECT_EQ(ScriptMenuEntries::EntryLimit, menu.items.Count());
            // The first call replaced the placeholder, so entry n was added in round n and has the
            // value n. The last entry still having its own value shows that later rounds did not
            // overwrite it.
            EXPECT_EQ(ScriptMenuEntries::EntryLimit - 1, menu.items.Value(ScriptMenuEntries::EntryLimit - 1));
        } else {
            // Since the last line has no line feed behind it, n lines take n * 301 - 1 characters,
            // and (LengthLimit + 1) / 301, rounded down, is the most that fit. Were the limit
            // 1000, 3 lines would fit with 902 characters and a fourth would need 1203.
            EXPECT_EQ((ScriptControlText::LengthLimit + 1) / (line.size() + 1) * (line.size() + 1) - 1,
                      text.size());
        }
    }
}

TEST(ScriptControlsTest, UnitsAndPositionsAreHeldToTheirRange)
{
    struct Unit {
        int set, stored;
        bool warns;
    } units[] = {{6, 0, true}, {-1, 0, true}, {5, 5, false}, {0, 0, false}};
    for (const Unit& u : units) {
        ControlScript s("declare ui_knob $k (0, 9, 1)\nset_knob_unit($k, " + std::to_string(u.set) + ")\n");
        EXPECT_EQ(u.stored, s.Control("$k").unit.load()) << u.set;
        EXPECT_EQ(u.warns ? "SCRIPT WARNING: wrong parameter value in set_knob_unit()!" : "", s.host.statusText)
            << u.set;
    }
    // Script positions count from 1 and the record's from 0, so column and row are one less than x
    // and y once these are held to 0 to 6. A 0 on either axis hides the control: for (2, -2), y
    // becomes 0, the row is -1 and the table is hidden, while an x of 7 becomes column 5 and stays
    // visible.
    struct Move {
        int x, y, column, row;
        bool hidden;
        const char* error;
    } moves[] = {
        {0, 3, -1, 2, true, ""},
        {7, 1, 5, 0, false, "move_control(): wrong x-position (must be btw. 0 and 6)"},
        {2, -2, 1, -1, true, "move_control(): wrong y-position (must be btw. 0 and 6)"},
        {6, 6, 5, 5, false, ""},
    };
    for (const Move& m : moves) {
        const std::string at = std::to_string(m.x) + ", " + std::to_string(m.y);
        ControlScript s("declare ui_table %t[4] (2, 2, 5)\nmove_control(%t, " + at + ")\n");
        const ScriptControl& table = s.Control("%t");
        EXPECT_EQ(m.column, table.column.load()) << at;
        EXPECT_EQ(m.row, table.row.load()) << at;
        EXPECT_EQ(m.hidden, table.hide.load()) << at;
        EXPECT_EQ(*m.error != '\0' ? std::string("ERROR (line 0): ") + m.error : "", s.Error()) << at;
    }
    // A refused declaration's statement names no variable and does nothing.
    ControlScript twice("declare $k\ndeclare ui_label $k (9, 9)\n");
    EXPECT_EQ("", twice.Error());
    EXPECT_EQ(0, twice.script.GetControl(ScriptControlLabel, 0)->width.load());
}

// The record names the last ui_control callback compiled for its control;
// a label can have none.
TEST(ScriptControlsTest, RecordsNameTheirCallbacks)
{
    // One control may have several ui_control callbacks, whereas a second init callback is an
    // error; the one compiled later takes over the record's link.
    ControlScript s("declare ui_button $b\ndeclare ui_knob $k (0, 9, 1)\n",
                    "on ui_control($k)\nset_knob_unit($k, 1)\nend on\n"
                    "on ui_control($k)\nset_knob_unit($k, 2)\nend on\n");
    ASSERT_EQ("", s.compileError);
    const ScriptCallback* second = s.script.callbacks->next->next;
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(second, s.script.FindControlCallback(s.script.FindVariable("$k")));
    EXPECT_EQ(s.script.FindVariable("$k"), s.Control("$k").variable);
    EXPECT_EQ(nullptr, s.script.FindControlCallback(s.script.FindVariable("$b")));
    // A 0 here means that no callback was compiled for the control; the variable's id is stored
    // just when there is one.
    EXPECT_EQ(0, s.Control("$b").variable);

    ControlScript label("declare ui_label $l (1, 1)\n", "on ui_control($l)\nend on\n");
    EXPECT_EQ("ERROR (line 4): variable \"$l\" is no UI control", label.compileError);
}

} // namespace
