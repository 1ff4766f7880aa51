// Persistent variables: which may be made persistent, the "name value"
// entries a Script gives for them (an array without its trailing run of
// equal cells), and their application to a Script compiled again (the run
// filled from the last value, what does not fit ignored).

#include "script/ScriptVariableStorage.h"
#include "tests/script/ScriptCompileSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// make_persistent as the init callback carries it out while it is compiled.
void MakePersistent(Script& script, const char* name)
{
    script.currentCallbackKind = ScriptCallbackInit;
    script.MakePersistent(name);
    script.currentCallbackKind = ScriptCallbackNone;
}

std::vector<std::string> Entries(const Script& script)
{
    std::vector<String> list{String("left over")};
    script.GetPersistentVariables(list);
    std::vector<std::string> texts;
    for (const String& entry : list)
        texts.push_back(Text(entry));
    return texts;
}

ScriptVariable& Variable(Script& script, const char* name)
{
    return *script.variables[std::size_t(script.FindVariable(name) - Script::FirstVariableId)];
}
int32_t& Integer(Script& script, const char* name) { return static_cast<IntegerVariable&>(Variable(script, name)).value; }
std::vector<int32_t>& Cells(Script& script, const char* name)
{
    return static_cast<IntegerArrayVariable&>(Variable(script, name)).cells;
}
ScriptText& TextOf(Script& script, const char* name) { return static_cast<StringVariable&>(Variable(script, name)).text; }

const std::string Declarations = "declare $x := 3\ndeclare %a[5] := (1, 2, 3)\ndeclare %b[4] := (4)\n"
                                 "declare @s\ndeclare @e\ndeclare $Mixed\ndeclare ui_label $l (1, 1)\n";

TEST(ScriptPersistenceTest, EntriesShortenArraysAndKeepTexts)
{
    CompiledScript c(Init(Declarations));
    ASSERT_EQ("", c.Error());
    Script& s = c.script;
    TextOf(s, "@s").Assign("a b");
    Integer(s, "$Mixed") = -7;
    for (const char* name : {"$x", "%a", "%b", "@s", "@e", "$mixed", "$l"})
        MakePersistent(s, name);
    EXPECT_EQ("", c.Error());
    // Declaration order, names as declared; the label gives no entry.
    const std::vector<std::string> expected = {"$x 3", "%a 1 2 3", "%b 4", "@s a b", "@e ", "$Mixed -7"};
    EXPECT_EQ(expected, Entries(s));

    // Compiled again, the entries give back every value.
    CompiledScript again(Init(Declarations));
    for (const std::string& entry : expected)
        again.script.ApplyPersistentText(entry.c_str());
    Script& t = again.script;
    EXPECT_EQ(3, Integer(t, "$x"));
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 3, 3}), Cells(t, "%a"));
    EXPECT_EQ((std::vector<int32_t>{4, 4, 4, 4}), Cells(t, "%b"));
    EXPECT_EQ("a b", std::string(TextOf(t, "@s").Text()));
    EXPECT_EQ("", std::string(TextOf(t, "@e").Text()));
    EXPECT_EQ(-7, Integer(t, "$Mixed"));
    // Nothing was made persistent there: it gives no entry.
    EXPECT_TRUE(Entries(t).empty());
}

TEST(ScriptPersistenceTest, ApplyingFillsCutsAndIgnores)
{
    CompiledScript c(Init("declare %a[5]\ndeclare %c[3] := (9, 9, 9)\ndeclare $x := 1\ndeclare @s\n"
                          "declare polyphonic $p := 2\ndeclare const $k := 5\ndeclare !t[2]\ndeclare $event_id\n"));
    ASSERT_EQ("", c.Error());
    Script& s = c.script;
    struct Case {
        const char* entry;
        const char* name;
        std::vector<int32_t> cells;
    };
    const Case arrays[] = {
        {"%a 1 2", "%a", {1, 2, 2, 2, 2}},
        {"%A 7", "%a", {7, 7, 7, 7, 7}},
        {"%a", "%a", {0, 0, 0, 0, 0}},
        {"%c 1 2 3 4 5 6", "%c", {1, 2, 3}},
        {"%c -4x 12", "%c", {-4, 12, 12}},
        // Blanks in a row part no empty value: the writers never make them,
        // and a hand-edited entry keeps its numbers in order.
        {"%c 1  2", "%c", {1, 2, 2}},
        {"%a  3   4 ", "%a", {3, 4, 4, 4, 4}},
        {"%c ", "%c", {0, 0, 0}},
    };
    for (const Case& a : arrays) {
        s.ApplyPersistentText(a.entry);
        EXPECT_EQ(a.cells, Cells(s, a.name)) << a.entry;
    }
    const struct {
        const char* entry;
        int32_t value;
    } integers[] = {{"$x 42", 42}, {"$x -3abc", -3}, {"$x abc", 0}, {"$x", 0}, {"$X +8", 8}};
    for (const auto& i : integers) {
        s.ApplyPersistentText(i.entry);
        EXPECT_EQ(i.value, Integer(s, "$x")) << i.entry;
    }
    s.ApplyPersistentText("@s  two  blanks ");
    EXPECT_EQ(" two  blanks ", std::string(TextOf(s, "@s").Text()));
    // No stored form, no such variable, a predefined name: nothing changes
    // and nothing is reported.
    for (const char* entry : {"$p 7", "$k 7", "!t 7", "$gone 7", "$EVENT_ID 7", "", " 7"})
        s.ApplyPersistentText(entry);
    EXPECT_EQ(2, static_cast<PolyphonicVariable&>(Variable(s, "$p")).initialValue);
    EXPECT_EQ(5, Integer(s, "$k"));
    EXPECT_EQ(0, Integer(s, "$event_id"));
    EXPECT_EQ("", c.Error());
}

TEST(ScriptPersistenceTest, ControlsKeepTheirValueField)
{
    // The controls' records as their declarations will make them.
    CompiledScript c("on init\nend on\n");
    Script& s = c.script;
    s.currentCallbackKind = ScriptCallbackInit;
    const struct {
        const char* name;
        int32_t variableKind;
        int32_t table;
    } controls[] = {{"$button", ScriptVariable::Button, ScriptControlButton},
                    {"$menu", ScriptVariable::Menu, ScriptControlMenu},
                    {"$knob", ScriptVariable::Knob, ScriptControlKnob},
                    {"$edit", ScriptVariable::ValueEdit, ScriptControlValueEdit},
                    {"%table", ScriptVariable::Table, ScriptControlTable},
                    {"$label", ScriptVariable::Label, ScriptControlLabel}};
    for (const auto& control : controls) {
        ScriptControl* record = s.DeclareControl(control.table);
        ASSERT_NE(nullptr, record);
        record->value = 2;
        record->tableSize = 4;
        record->tableValues[0] = 5;
        record->tableValues[3] = 5;
        ASSERT_GE(s.AddVariable(control.name, control.variableKind, 0, false), Script::FirstVariableId);
        s.MakePersistent(control.name);
    }
    // A control variable whose record is missing gives no entry.
    s.AddVariable("$noKnob", ScriptVariable::Knob, 5, false);
    s.MakePersistent("$noKnob");
    s.currentCallbackKind = ScriptCallbackNone;
    EXPECT_EQ((std::vector<std::string>{"$button 2", "$menu 2", "$knob 2", "$edit 2", "%table 5 0 0 5"}),
              Entries(s));

    s.ApplyPersistentText("$menu 0");
    s.ApplyPersistentText("$knob -30");
    s.ApplyPersistentText("%table 1 2");
    EXPECT_EQ(0, s.GetControl(ScriptControlMenu, 0)->value);
    EXPECT_EQ(-30, s.GetControl(ScriptControlKnob, 0)->value);
    const ScriptControl& table = *s.GetControl(ScriptControlTable, 0);
    EXPECT_EQ(1, table.tableValues[0]);
    EXPECT_EQ(2, table.tableValues[1]);
    EXPECT_EQ(0, table.tableValues[2]) << "cells after the last value keep theirs";
    EXPECT_EQ(5, table.tableValues[3]);
    s.ApplyPersistentText("%table 1 2 3 4 66");
    EXPECT_EQ(0, table.tableValues[4]) << "values past the table's cells are ignored";
}

TEST(ScriptPersistenceTest, PendingValuesAreTakenByNameOrAfterInit)
{
    CompiledScript c(Init("declare $x\ndeclare $y\ndeclare %a[2]\n"));
    Script& s = c.script;
    s.pendingPersistentValues = {String("$y 2"), String("$X 5"), String("$x 6"), String("%a 3 4"), String("$x 7")};
    s.currentCallbackKind = ScriptCallbackInit;
    // The name must match as written: "$X" is passed over for "$x".
    s.ReadPersistentVariable("$x");
    EXPECT_EQ(6, Integer(s, "$x"));
    ASSERT_EQ(4u, s.pendingPersistentValues.size());
    EXPECT_EQ("$y 2", Text(s.pendingPersistentValues[0]));
    EXPECT_EQ("$X 5", Text(s.pendingPersistentValues[1]));
    EXPECT_EQ("%a 3 4", Text(s.pendingPersistentValues[2]));
    s.ReadPersistentVariable("$z");
    EXPECT_EQ("ERROR (line 0): variable \"$z\" was not declared", c.Error());
    s.ReadPersistentVariable("$NUM_ZONES");
    EXPECT_EQ("ERROR (line 0): variable \"$NUM_ZONES\" was not declared", c.Error());
    EXPECT_EQ(4u, s.pendingPersistentValues.size());
    s.currentCallbackKind = ScriptCallbackNote;
    s.ReadPersistentVariable("$y");
    EXPECT_EQ("ERROR (line 0): read_persistent_var() is not allowed in this callback type!", c.Error());
    EXPECT_EQ(0, Integer(s, "$y"));

    // After the init callback: the rest in order, so the last $x wins.
    s.ApplyPendingPersistentValues();
    EXPECT_TRUE(s.pendingPersistentValues.empty());
    EXPECT_EQ(2, Integer(s, "$y"));
    EXPECT_EQ(7, Integer(s, "$x"));
    EXPECT_EQ((std::vector<int32_t>{3, 4}), Cells(s, "%a"));
    // The pending list is the engine's hand-over: clearing the program keeps it.
    s.pendingPersistentValues = {String("$x 1")};
    s.ClearProgram();
    EXPECT_EQ(1u, s.pendingPersistentValues.size());
}

// Run by the init callback, _read_persistent_var takes its variable's entry
// at once: the init code goes on with the restored value, and what it then
// assigns is not overwritten when the callback ends. A variable not read
// gets its entry after the callback, over what init assigned.
TEST(ScriptPersistenceTest, TheInitCallbackReadsAValueBeforeTheRestAreApplied)
{
    CompiledScript c(Init("declare $n\ndeclare $copy\ndeclare @t\n_read_persistent_var($n)\n"
                          "$copy := $n\ninc($n)\n@t := \"init\"\n"));
    ASSERT_EQ("", c.Error());
    Script& s = c.script;
    s.pendingPersistentValues = {String("$n 10"), String("@t restored")};
    EventRecord event;
    event.ResetEvent();
    s.RunCallback(ScriptCallbackInit, event);
    EXPECT_EQ("", c.Error());
    EXPECT_EQ(10, Integer(s, "$copy"));
    EXPECT_EQ(11, Integer(s, "$n"));
    EXPECT_EQ("restored", std::string(TextOf(s, "@t").Text()));
    EXPECT_TRUE(s.pendingPersistentValues.empty());
}

TEST(ScriptPersistenceTest, OnlyUserVariablesWithAStoredFormBecomePersistent)
{
    CompiledScript c(Init("declare const $k := 1\ndeclare polyphonic $p\ndeclare !t[2]\ndeclare $x\n"));
    ASSERT_EQ("", c.Error());
    Script& s = c.script;
    const struct {
        const char* name;
        const char* error;
    } cases[] = {
        {"$k", "constant variable \"$k\" cannot be made persistent"},
        {"$p", "polyphonic variable \"$p\" cannot be made persistent"},
        {"!t", "string array variable \"!t\" cannot be made persistent"},
        {"%CC", "builtin variable \"%CC\" cannot be made persistent"},
        {"$none", "variable \"$none\" was not declared"},
        {"$SAMPLER_MODE", "variable \"$SAMPLER_MODE\" was not declared"},
    };
    for (const auto& k : cases) {
        MakePersistent(s, k.name);
        EXPECT_EQ(std::string("ERROR (line 0): ") + k.error, c.Error()) << k.name;
    }
    s.currentCallbackKind = ScriptCallbackNote;
    s.MakePersistent("$x");
    EXPECT_EQ("ERROR (line 0): make_persistent() is not allowed in this callback type!", c.Error());
    EXPECT_FALSE(Variable(s, "$x").persistent);
    for (const auto& variable : s.variables)
        EXPECT_FALSE(variable->persistent) << Text(variable->name);
}

} // namespace
