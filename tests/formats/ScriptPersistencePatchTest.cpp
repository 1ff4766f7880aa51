// Persistent values of a compiled script through a saved patch: the entries
// the Script gives become "persistent_var_" parameters that xmllint and
// python's XML reader take as they are, and a load hands them back to a
// Script compiled again, which takes every value.

#include "engine/Instrument.h"
#include "script/ScriptVariableStorage.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char* const Source = "on init\ndeclare $i := -12\ndeclare %a[6] := (1, 2, 3)\ndeclare %flat[3] := (8)\n"
                           "declare @s\ndeclare @empty\ndeclare $Mixed\ndeclare $plain := 4\n"
                           "declare ui_knob $knob (0, 100, 1)\ndeclare ui_menu $menu\ndeclare ui_button $button\n"
                           "declare ui_value_edit $edit (0, 9, 1)\ndeclare ui_table %table[3] (1, 1, 1)\n"
                           "declare ui_label $label (1, 1)\nend on\n";

std::string TextOf(const String& text) { return text.Text() != nullptr ? text.Text() : ""; }

// The controls' records as their declarations will make them, one of each
// kind, at the index their variables hold.
void DeclareControls(Script& script)
{
    for (int32_t kind : {ScriptControlKnob, ScriptControlMenu, ScriptControlButton, ScriptControlValueEdit,
                         ScriptControlTable, ScriptControlLabel}) {
        ScriptControl* control = script.DeclareControl(kind);
        ASSERT_NE(nullptr, control);
        control->tableSize = 3;
        control->items.resize(kind == ScriptControlMenu ? 4 : 0);
    }
}

TEST(ScriptPersistencePatch, PersistentValuesTravelThroughAPatch)
{
    ScratchFolder scratch;
    MessageCapture capture;
    auto engine = MakeEngine();
    Instrument* source = AddInstrument(*engine, 0);
    source->EnsureGroup();
    source->scriptSlots[0].sourceText = String(Source);
    ASSERT_TRUE(source->PrepareScript(0));
    Script& script = *source->scripts[0];
    ASSERT_EQ(0, script.Compile(Source));
    ASSERT_EQ("", TextOf(script.errorText));
    // The values a run left, then make_persistent as the init callback
    // carries it out; $plain stays out.
    DeclareControls(script);
    for (const char* entry : {"%a 5 -6 7 7 9 9", "@s a <b> & \"c\" 'd'", "$Mixed 2147483647", "$knob 40",
                              "$menu 2", "$button 1", "$edit -3", "%table 5 6 5"})
        script.ApplyPersistentText(entry);
    script.currentCallbackKind = ScriptCallbackInit;
    for (const char* name : {"$i", "%a", "%flat", "@s", "@empty", "$mixed", "$knob", "$menu", "$button", "$edit",
                             "%table", "$label"})
        script.MakePersistent(name);
    script.currentCallbackKind = ScriptCallbackNone;
    ASSERT_EQ("", TextOf(script.errorText));
    std::vector<String> entries;
    script.GetPersistentVariables(entries);
    // The label has no stored form; a table keeps all its cells.
    const std::vector<std::string> expected = {
        "$i -12",     "%a 5 -6 7 7 9", "%flat 8",   "@s a <b> & \"c\" 'd'", "@empty ",         "$Mixed 2147483647",
        "$knob 40", "$menu 2",        "$button 1", "$edit -3",             "%table 5 6 5"};
    std::vector<std::string> texts;
    for (const String& e : entries)
        texts.push_back(TextOf(e));
    ASSERT_EQ(expected, texts);
    // What the engine keeps for the slot before it compiles it again.
    source->scriptSlots[0].persistentVariables = entries;

    const std::string file = scratch / "persistent.vqi";
    ASSERT_EQ(0, engine->SavePatchFile(0, NativePath(file), Path(), 0, false, true, 0, false));

    // The inflated text is well formed, and its parameters name and carry
    // the entries: the name part after the prefix, the rest as the value.
    const std::string read = RunPython("import zlib, subprocess, xml.etree.ElementTree as ET\n"
                                       "text = zlib.decompress(open('" + file + "', 'rb').read()[170:])\n"
                                       "subprocess.run(['xmllint', '--noout', '-'], input=text, check=True)\n"
                                       "for v in ET.fromstring(text).iter('V'):\n"
                                       "    if v.get('name').startswith('persistent_var_'):\n"
                                       "        print(v.get('name')[15:] + ' ' + v.get('value'))\n");
    std::string joined;
    for (const std::string& e : expected)
        joined += e + "\n";
    EXPECT_EQ(joined, read);

    // Loaded into another engine, the load compiles the slot's text and its
    // Script takes every value the patch carried.
    auto loaded = MakeEngine();
    ASSERT_EQ(0, loaded->LoadPatchFile(0, NativePath(file), true, false, false, false, false, nullptr));
    Instrument* target = loaded->rack.GetInstrument(0);
    ASSERT_NE(nullptr, target);
    ASSERT_NE(nullptr, target->scripts[0]);
    Script& compiled = *target->scripts[0];
    EXPECT_TRUE(target->scriptSlots[0].persistentVariables.empty());
    EXPECT_TRUE(compiled.pendingPersistentValues.empty());
    auto value = [&](Script& script, const char* name) -> ScriptVariable& {
        return *script.variables[std::size_t(script.FindVariable(name) - Script::FirstVariableId)];
    };
    EXPECT_EQ(-12, static_cast<IntegerVariable&>(value(compiled, "$i")).value);
    EXPECT_EQ((std::vector<int32_t>{5, -6, 7, 7, 9, 9}),
              static_cast<IntegerArrayVariable&>(value(compiled, "%a")).cells);
    EXPECT_EQ("a <b> & \"c\" 'd'", TextOf(static_cast<StringVariable&>(value(compiled, "@s")).text));
    EXPECT_EQ(2147483647, static_cast<IntegerVariable&>(value(compiled, "$Mixed")).value);
    EXPECT_EQ(4, static_cast<IntegerVariable&>(value(compiled, "$plain")).value);

    // The controls' values, as the file carries them, go into the records
    // their declarations make.
    std::vector<String> waiting;
    for (const std::string& e : expected)
        waiting.emplace_back(e.c_str());
    Script again;
    again.Bind(loaded.get(), 0, 0);
    again.ClearProgram();
    ASSERT_EQ(0, again.Compile(Source));
    DeclareControls(again);
    again.pendingPersistentValues = waiting;
    again.ApplyPendingPersistentValues();
    auto variable = [&](const char* name) -> ScriptVariable& {
        return *again.variables[std::size_t(again.FindVariable(name) - Script::FirstVariableId)];
    };
    EXPECT_EQ(-12, static_cast<IntegerVariable&>(variable("$i")).value);
    EXPECT_EQ((std::vector<int32_t>{5, -6, 7, 7, 9, 9}), static_cast<IntegerArrayVariable&>(variable("%a")).cells);
    EXPECT_EQ((std::vector<int32_t>{8, 8, 8}), static_cast<IntegerArrayVariable&>(variable("%flat")).cells);
    EXPECT_EQ("a <b> & \"c\" 'd'", TextOf(static_cast<StringVariable&>(variable("@s")).text));
    EXPECT_EQ("", TextOf(static_cast<StringVariable&>(variable("@empty")).text));
    EXPECT_EQ(2147483647, static_cast<IntegerVariable&>(variable("$Mixed")).value);
    EXPECT_EQ(4, static_cast<IntegerVariable&>(variable("$plain")).value);
    EXPECT_EQ(40, again.GetControl(ScriptControlKnob, 0)->value);
    EXPECT_EQ(2, again.GetControl(ScriptControlMenu, 0)->value);
    EXPECT_EQ(1, again.GetControl(ScriptControlButton, 0)->value);
    EXPECT_EQ(-3, again.GetControl(ScriptControlValueEdit, 0)->value);
    const int32_t* cells = again.GetControl(ScriptControlTable, 0)->tableValues;
    EXPECT_EQ((std::vector<int32_t>{5, 6, 5}), std::vector<int32_t>(cells, cells + 3));
    EXPECT_TRUE(capture.messages.empty());
}

} // namespace
