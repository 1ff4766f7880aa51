// Persistent values of a compiled script through a saved patch: the entries
// the Script gives become "persistent_var_" parameters that xmllint and
// python's XML reader take as they are, and a load hands them back to a
// Script compiled again, which takes every value.

#include "engine/model/Instrument.h"
#include "formats/elements/ModuleLists.h"
#include "formats/elements/ModulePresetElement.h"
#include "formats/PatchFileLayer.h"
#include "formats/PatchFileLoading.h"
#include "script/ScriptVariableStorage.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const Source = "on init\ndeclare $i := -12\ndeclare %a[6] := (1, 2, 3)\ndeclare %flat[3] := (8)\n"
                           "declare @s\ndeclare @empty\ndeclare $Mixed\ndeclare $plain := 4\n"
                           "declare ui_knob $knob (0, 100, 1)\ndeclare ui_menu $menu\ndeclare ui_button $button\n"
                           "declare ui_value_edit $edit (0, 9, 1)\ndeclare ui_table %table[3] (2, 2, 1)\n"
                           "declare ui_label $label (1, 1)\n"
                           "make_persistent($i)\nmake_persistent(%a)\nmake_persistent(%flat)\nmake_persistent(@s)\n"
                           "make_persistent(@empty)\nmake_persistent($mixed)\nmake_persistent($knob)\n"
                           "make_persistent($menu)\nmake_persistent($button)\nmake_persistent($edit)\n"
                           "make_persistent(%table)\nmake_persistent($label)\nend on\n";

std::string TextOf(const String& text) { return text.Text() != nullptr ? text.Text() : ""; }

// The menu's items as the init callback's add_menu_item would have added
// them: four, so that a saved selection of 2 names one.
void DeclareControls(Script& script)
{
    ScriptControl* menu = script.GetControl(ScriptControlMenu, 0);
    ASSERT_NE(nullptr, menu);
    menu->items.ReplaceAll("zero", 0);
    for (int32_t value : {1, 2, 3})
        menu->items.Append("more", value);
}

// Compiled, with the values a run left; compiling make_persistent marked
// every variable but $plain.
void CompileWithValues(Script& script)
{
    ASSERT_EQ(0, script.Compile(Source));
    ASSERT_EQ("", TextOf(script.errorText));
    DeclareControls(script);
    for (const char* entry : {"%a 5 -6 7 7 9 9", "@s a <b> & \"c\" 'd'", "$Mixed 2147483647", "$knob 40",
                              "$menu 2", "$button 1", "$edit -3", "%table 5 6 5"})
        script.ApplyPersistentText(entry);
}

// The label has no stored form; a table keeps all its cells.
const std::vector<std::string> Expected = {
    "$i -12",   "%a 5 -6 7 7 9", "%flat 8",   "@s a <b> & \"c\" 'd'", "@empty ",      "$Mixed 2147483647",
    "$knob 40", "$menu 2",       "$button 1", "$edit -3",             "%table 5 6 5"};

std::vector<std::string> Texts(const std::vector<String>& entries)
{
    std::vector<std::string> texts;
    for (const String& e : entries)
        texts.push_back(TextOf(e));
    return texts;
}

// A load compiles the slot's source and starts it: the Script took every
// value the file handed in, none is left waiting, and it lists them again.
void ExpectValuesTaken(const char* what, const ScriptSlot& slot, Script* loaded)
{
    SCOPED_TRACE(what);
    ASSERT_NE(nullptr, loaded);
    Script& again = *loaded;
    EXPECT_EQ("", TextOf(again.errorText));
    EXPECT_TRUE(slot.persistentVariables.empty());
    EXPECT_TRUE(again.pendingPersistentValues.empty());
    std::vector<String> entries;
    again.GetPersistentVariables(entries);
    EXPECT_EQ(Expected, Texts(entries));
    auto variable = [&](const char* name) -> ScriptVariable& {
        return *again.variables[std::size_t(again.FindVariable(name) - Script::FirstVariableId)];
    };
    EXPECT_EQ(-12, static_cast<IntegerVariable&>(variable("$i")).value);
    EXPECT_EQ((std::vector<int32_t>{5, -6, 7, 7, 9, 9}), static_cast<IntegerArrayVariable&>(variable("%a")).cells);
    EXPECT_EQ((std::vector<int32_t>{8, 8, 8}), static_cast<IntegerArrayVariable&>(variable("%flat")).cells);
    EXPECT_EQ("a <b> & \"c\" 'd'", std::string(static_cast<StringVariable&>(variable("@s")).text.Text()));
    EXPECT_EQ("", std::string(static_cast<StringVariable&>(variable("@empty")).text.Text()));
    EXPECT_EQ(2147483647, static_cast<IntegerVariable&>(variable("$Mixed")).value);
    EXPECT_EQ(4, static_cast<IntegerVariable&>(variable("$plain")).value);
    EXPECT_EQ(40, again.GetControl(ScriptControlKnob, 0)->value);
    EXPECT_EQ(2, again.GetControl(ScriptControlMenu, 0)->value);
    EXPECT_EQ(1, again.GetControl(ScriptControlButton, 0)->value);
    EXPECT_EQ(-3, again.GetControl(ScriptControlValueEdit, 0)->value);
    const ScriptControl* table = again.GetControl(ScriptControlTable, 0);
    EXPECT_EQ((std::vector<int32_t>{5, 6, 5}),
              (std::vector<int32_t>{table->tableValues[0], table->tableValues[1], table->tableValues[2]}));
}

// The values are saved as the compiled Scripts hold them: an instrument's
// patch, a multi and a script preset each carry them, and each load hands
// them back.
TEST(ScriptPersistencePatch, PersistentValuesTravelThroughAPatch)
{
    ScratchFolder scratch;
    MessageCapture capture;
    auto engine = MakeEngine();
    Instrument* source = AddInstrument(*engine, 0);
    source->EnsureGroup();
    source->scriptSlots[0].sourceText = String(Source);
    ASSERT_TRUE(source->PrepareScript(0));
    CompileWithValues(*source->scripts[0]);
    ScriptSlot& multiSlot = engine->rack.multiScriptSlots[0];
    Script& multi = engine->rack.multiScripts[0];
    multiSlot.sourceText = String(Source);
    multi.Bind(engine.get(), -1, 0);
    multi.ClearProgram();
    CompileWithValues(multi);
    std::vector<String> entries;
    source->scripts[0]->GetPersistentVariables(entries);
    ASSERT_EQ(Expected, Texts(entries));

    const std::string instrumentFile = scratch / "persistent.vqi";
    const std::string multiFile = scratch / "persistent.vqm";
    const std::string presetFile = scratch / "persistent.vqs";
    ASSERT_EQ(0, engine->SavePatchFile(0, NativePath(instrumentFile), Path(), 0, false, true, 0, false));
    ASSERT_EQ(0, engine->SavePatchFile(-1, NativePath(multiFile), Path(), 1, false, true, -1, false));
    ASSERT_EQ(0, engine->SaveModulePreset(NativePath(presetFile), 0, -1, 0, PresetScript, Path(), 0, false));

    // Each inflated text is well formed, and its parameters name and carry
    // the entries: the name part after the prefix, the rest as the value.
    // The multi's own list is the one directly under its root.
    const std::string read = RunPython(
        "import zlib, subprocess, xml.etree.ElementTree as ET\n"
        "for path, own in (('" + instrumentFile + "', False), ('" + multiFile + "', True), ('" + presetFile +
        "', False)):\n"
        "    text = zlib.decompress(open(path, 'rb').read()[170:])\n"
        "    subprocess.run(['xmllint', '--noout', '-'], input=text, check=True)\n"
        "    root = ET.fromstring(text)\n"
        "    print('--')\n"
        "    for v in (root.find('Scripts') if own else root).iter('V'):\n"
        "        if v.get('name').startswith('persistent_var_'):\n"
        "            print(v.get('name')[15:] + ' ' + v.get('value'))\n");
    std::string joined;
    for (const std::string& e : Expected)
        joined += e + "\n";
    EXPECT_EQ("--\n" + joined + "--\n" + joined + "--\n" + joined, read);

    auto loaded = MakeEngine();
    ASSERT_EQ(0, loaded->LoadPatchFile(0, NativePath(instrumentFile), true, false, false, false, false, nullptr));
    Instrument* target = loaded->rack.GetInstrument(0);
    ASSERT_NE(nullptr, target);
    ExpectValuesTaken("instrument", target->scriptSlots[0], target->scripts[0]);

    auto loadedMulti = MakeEngine();
    ASSERT_EQ(PatchLoaded,
              loadedMulti->LoadPatchFile(-1, NativePath(multiFile), true, false, false, false, false, nullptr));
    ExpectValuesTaken("multi", loadedMulti->rack.multiScriptSlots[0], &loadedMulti->rack.multiScripts[0]);

    ASSERT_EQ(0, loaded->LoadModulePreset(NativePath(presetFile), 0, -1, 2, PresetScript));
    // A script preset leaves its entries in the slot and asks the slot to
    // restart; the recompile that follows starts the script with them.
    EXPECT_EQ(Expected, Texts(target->scriptSlots[2].persistentVariables));
    EXPECT_TRUE(target->scriptSlots[2].restart);
    loaded->RecompileInstrumentScripts(0, false);
    ExpectValuesTaken("script preset", target->scriptSlots[2], target->scripts[2]);
    EXPECT_TRUE(capture.messages.empty());
}

// A writer takes the Scripts' values between the event passes, never while
// a pass (and the callbacks it runs) holds the processing lock.
TEST(ScriptPersistencePatchThreads, AWriterTakesTheValuesBetweenEventPasses)
{
    MessageCapture capture;
    InstallPatchFileServices();
    auto engine = MakeEngine();
    Instrument* source = AddInstrument(*engine, 0);
    source->EnsureGroup();
    source->scriptSlots[0].sourceText = String(Source);
    ASSERT_TRUE(source->PrepareScript(0));
    CompileWithValues(*source->scripts[0]);
    std::atomic<bool> held{false}, release{false}, written{false};
    std::thread pass([&] {
        OV::GP::ScopedLock<OV::GP::CriticalSection> processing(engine->GetProcessingLock());
        held = true;
        WaitUntil([&] { return release.load(); }, "the processing lock was never let go", std::chrono::milliseconds(1));
    });
    WaitUntil([&] { return held.load(); }, "the processing lock was never held");
    int32_t size = 0;
    std::thread writer([&] {
        const uint8_t* data = nullptr;
        size = engine->WriteStateStream(0, data);
        written = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(written);
    release = true;
    pass.join();
    writer.join();
    EXPECT_TRUE(written);
    EXPECT_GT(size, 0);
}

// Which list a slot is saved with: the slot's own while no Script holds a
// program, the values still waiting for a Script's init, else the Script's
// current values.
TEST(ScriptPersistencePatch, ASlotIsSavedWithTheValuesItsScriptHolds)
{
    ScriptSlot slot;
    slot.persistentVariables = {String("$i 7")};
    EXPECT_EQ((std::vector<std::string>{"$i 7"}), Texts(PersistentValuesToSave(slot, nullptr)));
    Script script;
    EXPECT_EQ((std::vector<std::string>{"$i 7"}), Texts(PersistentValuesToSave(slot, &script)));
    script.pendingPersistentValues = {String("$i 8")};
    EXPECT_EQ((std::vector<std::string>{"$i 8"}), Texts(PersistentValuesToSave(slot, &script)));
    auto engine = MakeEngine();
    Script compiled;
    compiled.Bind(engine.get(), -1, 0);
    compiled.ClearProgram();
    ASSERT_EQ(0, compiled.Compile("on init\ndeclare $i := 9\ndeclare $j := 1\nend on\n"));
    compiled.currentCallbackKind = ScriptCallbackInit;
    compiled.MakePersistent("$i");
    EXPECT_EQ((std::vector<std::string>{"$i 9"}), Texts(PersistentValuesToSave(slot, &compiled)));
}

} // namespace
