// Declarations make the storage their forms ask for: sizes within 1..512,
// initial values, constants that fold where they are read, names that
// ignore letter case while predefined names match only exactly.

#include "script/ScriptVariableStorage.h"
#include "tests/script/ScriptCompileSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Gives the user variable of that name, or null for an unknown name and for ids below
// FirstVariableId, which have no place in variables. The script keeps ownership, so the pointer
// must not outlive the CompiledScript it came from.
const ScriptVariable* Find(const Script& script, const char* name)
{
    int32_t id = script.FindVariable(name);
    return id >= Script::FirstVariableId ? script.variables[std::size_t(id - Script::FirstVariableId)].get()
                                         : nullptr;
}

TEST(ScriptDeclarationsTest, ArraysTakeTheirSizeAndInitialValues)
{
    // Missing initial values repeat the last one given, surplus ones are dropped, and without a
    // list the cells are 0. A size below 1 becomes 1. In the sixth case 2 - 3 * 4 folds to -10,
    // which fills cell 1 and is repeated in cells 2 and 3.
    const struct {
        const char* declaration;
        std::vector<int32_t> cells;
    } cases[] = {
        {"declare %a[5] := (1, 2, 3)", {1, 2, 3, 3, 3}},
        {"declare %a[3] := (1, 2, 3, 4)", {1, 2, 3}},
        {"declare %a[4]", {0, 0, 0, 0}},
        {"declare %a[0]", {0}},
        {"declare %a[-7] := (5)", {5}},
        {"declare %a[2 * 2] := (-1, 2 - 3 * 4)", {-1, -10, -10, -10}},
        // A folded product is a constant size.
        {"declare %a[2 * 64]", std::vector<int32_t>(128, 0)},
    };
    for (const auto& c : cases) {
        // A size such as 0 is also reported as an error, but the array is made all the same, so
        // the test looks at the cells and not at Error().
        CompiledScript compiled(Init(std::string(c.declaration) + "\n"));
        const ScriptVariable* a = Find(compiled.script, "%a");
        ASSERT_NE(nullptr, a) << c.declaration;
        EXPECT_EQ(ScriptVariable::IntegerArray, a->kind);
        EXPECT_EQ(c.cells, static_cast<const IntegerArrayVariable*>(a)->cells) << c.declaration;
    }
    for (int32_t size : {512, 513, 100000}) {
        CompiledScript compiled(Init("declare %a[" + std::to_string(size) + "]\ndeclare !s[" +
                                     std::to_string(size) + "]\n"));
        EXPECT_EQ(512u, static_cast<const IntegerArrayVariable*>(Find(compiled.script, "%a"))->cells.size());
        EXPECT_EQ(512u, static_cast<const StringArrayVariable*>(Find(compiled.script, "!s"))->cells.size());
    }
}

TEST(ScriptDeclarationsTest, EveryKindAndItsValue)
{
    // A constant may be used in an initial value: $k is 4, so $m starts at 8. The table's 1 by 1
    // is below the least size of a table, yet no error is expected, as that check belongs to the
    // run of its statement.
    CompiledScript c(Init("declare $i\ndeclare $j := -5\ndeclare const $k := 4\ndeclare $m := $k * 2\n"
                          "declare polyphonic $p := 3\ndeclare polyphonic $q\ndeclare @s\ndeclare !t[2]\n"
                          "declare ui_button $b\ndeclare ui_menu $u\ndeclare ui_knob $n (0, 1, 1)\n"
                          "declare ui_value_edit $v (0, 1, 1)\ndeclare ui_label $l (1, 1)\n"
                          "declare ui_table %tab[4] (1, 1, 1)\ndeclare $x\n$x := $k + 1\n"));
    ASSERT_EQ("", c.Error());
    // For the controls, value is the index of the record within its kind, 0 here because each is
    // the first of its kind; it does not come from the declared range.
    const struct {
        const char* name;
        int32_t kind;
        int32_t value;
    } expected[] = {
        {"$i", ScriptVariable::Integer, 0},     {"$j", ScriptVariable::Integer, -5},
        {"$k", ScriptVariable::Constant, 4},    {"$m", ScriptVariable::Integer, 8},
        {"$b", ScriptVariable::Button, 0},      {"$u", ScriptVariable::Menu, 0},
        {"$n", ScriptVariable::Knob, 0},        {"$v", ScriptVariable::ValueEdit, 0},
        {"$l", ScriptVariable::Label, 0},       {"%tab", ScriptVariable::Table, 0},
    };
    for (const auto& e : expected) {
        const ScriptVariable* v = Find(c.script, e.name);
        ASSERT_NE(nullptr, v) << e.name;
        EXPECT_EQ(e.kind, v->kind) << e.name;
        EXPECT_EQ(e.value, static_cast<const IntegerVariable*>(v)->value) << e.name;
    }
    // Polyphonic variables are a type of their own with an initialValue, so they cannot go through
    // the table above, which casts to IntegerVariable. A missing initial value counts as 0.
    EXPECT_EQ(3, static_cast<const PolyphonicVariable*>(Find(c.script, "$p"))->initialValue);
    EXPECT_EQ(0, static_cast<const PolyphonicVariable*>(Find(c.script, "$q"))->initialValue);
    EXPECT_EQ(ScriptVariable::StringVariable, Find(c.script, "@s")->kind);
    EXPECT_EQ(2u, static_cast<const StringArrayVariable*>(Find(c.script, "!t"))->cells.size());
    // A constant read is its value: $k + 1 folds into 5. The controls'
    // declarations come first, the assignment last.
    const ScriptStatement* last = c.script.callbacks->statements;
    while (last->next != nullptr)
        last = last->next;
    ASSERT_EQ(ScriptStatement::Assignment, last->kind);
    const ScriptExpression* value = last->operands[0];
    ASSERT_EQ(ScriptExpression::Constant, value->kind);
    EXPECT_EQ(5, value->value);
}

TEST(ScriptDeclarationsTest, NamesIgnoreCaseButPredefinedNamesMatchExactly)
{
    // Because the two sets of names are matched differently, $event_id may be declared beside the
    // predefined $EVENT_ID, while $VOL finds $Vol.
    CompiledScript c(Init("declare $event_id := 2\ndeclare $Vol\ndeclare $x\n$x := $EVENT_ID\n$x := $VOL\n"));
    // $EVENT_ID is the predefined one, not allowed in init.
    EXPECT_EQ("ERROR (line 5): variable \"$EVENT_ID\" may only be used in a note or release callback!", c.Error());
    ASSERT_NE(nullptr, Find(c.script, "$event_id"));
    EXPECT_EQ(Find(c.script, "$vol"), Find(c.script, "$Vol"));
    // This error does not drop the statement: the refused assignment is still first in the list,
    // with the predefined variable's id as its operand.
    const ScriptStatement* s = c.script.callbacks->statements;
    EXPECT_EQ(5, s->operands[0]->value) << "the run-time variable's id";
    EXPECT_EQ(c.script.FindVariable("$vol"), s->next->operands[0]->value);
    // These are $event_id, $Vol and $x; the other spellings added nothing.
    EXPECT_EQ(3u, c.script.variables.size());
}

TEST(ScriptDeclarationsTest, AReadOfAPolyphonicVariableOutsideNotesIsRefusedAsSuch)
{
    // The same condition is refused in the controller callback and accepted in the note callback,
    // and the later success does not clear the earlier message.
    CompiledScript c("on init\ndeclare polyphonic $p\nend on\non controller\nif ($p = 1)\nend if\nend on\n"
                     "on note\nif ($p = 1)\nend if\nend on\n");
    EXPECT_EQ("ERROR (line 5): polyphonic variable not allowed in this callback!", c.Error());
    const ScriptCallback* note = c.Callback(ScriptCallbackNote);
    ASSERT_NE(nullptr, note);
    EXPECT_EQ(c.script.FindVariable("$p"), note->statements->operands[0]->a->value);
}

} // namespace
