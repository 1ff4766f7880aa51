// Scripts compiled again from their slots: the persistent values a script
// holds come back in the new program whichever way the recompile is asked
// for, slots that do not ask keep their program, the system slots are always
// made again, and every suspension ends.
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "tests/engine/EngineFixture.h"
#include "tests/engine/SoundingEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace script_recompilation_test {

// Variables of every kind a persistent value can be stored for, a plain
// one, a control, and a loop in a note callback.
const char* const Source = "on init\n"
                           "declare $count := 3\n"
                           "declare %cells[5] := (1, 2)\n"
                           "declare @name\n"
                           "declare $plain := 4\n"
                           "declare ui_knob $knob (0, 100, 1)\n"
                           "end on\n"
                           "on note\n"
                           "$count := $count + 1\n"
                           "while ($plain < 10)\n"
                           "$plain := $plain + 1\n"
                           "end while\n"
                           "end on\n";
const char* const MultiSource = "on init\n"
                                "declare $seen := 1\n"
                                "declare @last\n"
                                "end on\n"
                                "on midi_in\n"
                                "$seen := $seen + 1\n"
                                "end on\n";

// make_persistent of the variables, as compiling the init callback of a
// script that names them carries it out.
void Persist(Script* script, std::initializer_list<const char*> names)
{
    if (script == nullptr)
        return;
    script->currentCallbackKind = ScriptCallbackInit;
    for (const char* name : names)
        script->MakePersistent(name);
    script->currentCallbackKind = ScriptCallbackNone;
}

std::string TextOf(const String& text) { return text.Text() != nullptr ? text.Text() : ""; }

std::vector<std::string> Entries(const Script* script)
{
    std::vector<std::string> texts;
    if (script == nullptr)
        return texts;
    std::vector<String> entries;
    script->GetPersistentVariables(entries);
    for (const String& e : entries)
        texts.push_back(TextOf(e));
    return texts;
}

// Values a run of the callbacks leaves behind.
void Leave(Script& script, std::initializer_list<const char*> entries)
{
    for (const char* entry : entries)
        script.ApplyPersistentText(entry);
}

struct Rig {
    Rig()
    {
        instrument = AddInstrument(*engine, Address);
        instrument->EnsureGroup();
        engine->SetScriptSource(Address, 0, Source, true);
        engine->SetScriptSource(-1, 2, MultiSource, true);
        Persist();
    }
    void Persist() const
    {
        script_recompilation_test::Persist(InstrumentScript(), {"$count", "%cells", "@name", "$knob"});
        script_recompilation_test::Persist(&MultiScript(), {"$seen", "@last"});
    }
    Script* InstrumentScript() const { return instrument->scripts[0]; }
    Script& MultiScript() const { return engine->rack.multiScripts[2]; }

    static constexpr int32_t Address = 3 * 128 + 9;
    std::unique_ptr<Engine> engine = MakeEngine();
    Instrument* instrument = nullptr;
};

// The knob lists its record's value, which compiling its declaration made.
const std::vector<std::string> Declared = {"$count 3", "%cells 1 2", "@name ", "$knob 0"};
const std::vector<std::string> MultiDeclared = {"$seen 1", "@last "};

TEST(ScriptRecompilation, AnAppliedSourceIsCompiledAndStarted)
{
    Rig rig;
    ASSERT_NE(nullptr, rig.InstrumentScript());
    EXPECT_EQ("", TextOf(rig.InstrumentScript()->errorText));
    EXPECT_EQ("", TextOf(rig.MultiScript().errorText));
    EXPECT_EQ(Declared, Entries(rig.InstrumentScript()));
    EXPECT_EQ(MultiDeclared, Entries(&rig.MultiScript()));
    EXPECT_FALSE(rig.instrument->scriptSlots[0].restart);
    EXPECT_FALSE(rig.engine->rack.multiScriptSlots[2].restart);
    EXPECT_TRUE(rig.InstrumentScript()->pendingPersistentValues.empty());
    EXPECT_EQ(Rig::Address, rig.InstrumentScript()->instrumentAddress);
    EXPECT_EQ(&rig.instrument->scriptStrings, rig.InstrumentScript()->strings);
}

struct RecompileCase {
    const char* way;
    std::function<void(Rig&)> recompile;
};

TEST(ScriptRecompilation, PersistentValuesSurviveEveryRecompile)
{
    // The edited sources declare other initial values and one more
    // variable: what the old program held still wins.
    const std::string edited = std::string(Source).replace(std::string(Source).find("$count := 3"), 11, "$count := 8");
    const std::string editedMulti = std::string("on init\ndeclare $extra := 5\n") + (MultiSource + 8);
    const RecompileCase cases[] = {
        {"all scripts", [](Rig& r) { r.engine->RecompileAllScripts(); }},
        {"the structure view's restart", [](Rig& r) { r.engine->RestartAllScripts(); }},
        {"edited sources applied",
         [&](Rig& r) {
             r.engine->SetScriptSource(Rig::Address, 0, edited.c_str(), true);
             r.engine->SetScriptSource(-1, 2, editedMulti.c_str(), true);
         }},
        {"restart requests",
         [](Rig& r) {
             r.instrument->scriptSlots[0].restart = true;
             r.engine->rack.multiScriptSlots[2].restart = true;
             r.engine->RecompileMultiScripts();
             r.engine->RecompileInstrumentScripts(3, true);
         }},
        {"zone maps of all instruments",
         [](Rig& r) {
             r.instrument->scriptSlots[0].restart = true;
             r.engine->RebuildZoneMaps(-1, false);
         }},
        {"twice",
         [](Rig& r) {
             r.engine->RecompileAllScripts();
             r.Persist();
             r.engine->RecompileAllScripts();
         }},
    };
    for (const RecompileCase& c : cases) {
        Rig rig;
        ASSERT_NE(nullptr, rig.InstrumentScript()) << c.way;
        Leave(*rig.InstrumentScript(), {"$count -17", "%cells 9 8 7 7 7", "@name two words", "$plain 99", "$knob 60"});
        Leave(rig.MultiScript(), {"$seen 2147483647", "@last x"});
        c.recompile(rig);
        rig.Persist();
        EXPECT_EQ((std::vector<std::string>{"$count -17", "%cells 9 8 7", "@name two words", "$knob 60"}),
                  Entries(rig.InstrumentScript()))
            << c.way;
        EXPECT_EQ((std::vector<std::string>{"$seen 2147483647", "@last x"}), Entries(&rig.MultiScript())) << c.way;
        EXPECT_TRUE(rig.instrument->scriptSlots[0].persistentVariables.empty()) << c.way;
        EXPECT_TRUE(rig.engine->rack.multiScriptSlots[2].persistentVariables.empty()) << c.way;
        EXPECT_FALSE(rig.engine->IsSuspended()) << c.way;
        EXPECT_EQ(0, rig.engine->rack.GetSlot(3)->suspendCount) << c.way;
        EXPECT_EQ(0, rig.engine->streamingPauseCount) << c.way;
    }
}

TEST(ScriptRecompilation, OnlySlotsThatAskAreRecompiledAndTheSystemSlotsAlwaysAre)
{
    Rig rig;
    Instrument& instrument = *rig.instrument;
    Script* kept = rig.InstrumentScript();
    Leave(*kept, {"$count 40"});
    // A system slot with a program of earlier making, a user slot asking to
    // restart with nothing to compile.
    instrument.scriptSlots[6].sourceText = String("on init\nend on\n");
    ASSERT_TRUE(instrument.PrepareScript(6));
    instrument.scriptSlots[6].restart = false;
    instrument.scriptSlots[1].restart = true;
    ASSERT_TRUE(instrument.PrepareScript(1));

    rig.engine->RecompileInstrumentScripts(Rig::Address, false);
    EXPECT_EQ(kept, instrument.scripts[0]) << "a slot that does not ask keeps its program";
    EXPECT_EQ("$count 40", Entries(kept).front());
    EXPECT_EQ(nullptr, instrument.scripts[1]) << "an empty source leaves no script";
    // The system slots are written again whatever they held: without
    // release triggers slot 6 ends empty, its old program gone, while the
    // pedal and the criteria check give slots 5 and 7 a program.
    EXPECT_EQ(nullptr, instrument.scripts[6]);
    EXPECT_EQ("", TextOf(instrument.scriptSlots[6].sourceText));
    for (int32_t i : {5, 7}) {
        ASSERT_NE(nullptr, instrument.scripts[i]) << i;
        EXPECT_NE("", TextOf(instrument.scriptSlots[i].sourceText)) << i;
        EXPECT_EQ(nullptr, instrument.scripts[i]->errorText.Text()) << i;
    }
    EXPECT_EQ(0, rig.engine->rack.GetSlot(3)->suspendCount);
}

// A condition that a kept program set while it compiled stays set when
// other slots of its instrument compile again: the system pedal it turned
// off stays off, so a key released under the pedal stops.
TEST(ScriptRecompilation, AKeptProgramsConditionsHoldWhenOtherSlotsRecompile)
{
    SoundingEngine rig(44100);
    rig.AddZone(rig.LoadSample(2, 44100, [](int32_t, int32_t) { return 0.5f; }), 60, 60, 60);
    Engine& e = *rig.engine;
    // The key's peak a third of a second after its release under the
    // pedal; the pedal comes up afterwards.
    auto afterRelease = [&] {
        StereoOut out = rig.Play({{0, 0xB0, 64, 127}, NoteOn(100, 60), NoteOff(2000, 60), {30000, 0xB0, 64, 0}},
                                 32000);
        float peak = 0.0f;
        for (size_t f = 15000; f < 25000; ++f)
            peak = std::max(peak, std::fabs(out.left[f]));
        return peak;
    };
    // The system scripts are written and compiled with the first recompile.
    e.RecompileInstrumentScripts(0, false);
    EXPECT_GT(afterRelease(), 0.25f) << "the system pedal holds the key";
    e.SetScriptSource(0, 0, "on init\nSET_CONDITION(NO_SYS_SCRIPT_PEDAL)\nend on\n", true);
    EXPECT_EQ(0.0f, afterRelease()) << "the condition turned the pedal off";
    const struct {
        const char* what;
        std::function<void()> recompile;
    } cases[] = {
        {"another slot applied", [&] { e.SetScriptSource(0, 1, "on init\nend on\n", true); }},
        {"the zone maps rebuilt", [&] { e.RebuildZoneMaps(0, false); }},
        {"the instrument's scripts", [&] { e.RecompileInstrumentScripts(0, false); }},
    };
    for (const auto& c : cases) {
        c.recompile();
        EXPECT_EQ(0.0f, afterRelease()) << c.what;
    }
    // Slot 0 compiled again without the condition gives the pedal back.
    e.SetScriptSource(0, 0, "on init\nend on\n", true);
    EXPECT_GT(afterRelease(), 0.25f);
}

TEST(ScriptRecompilation, ValuesALoaderHandsInWinOverTheOldProgramsValues)
{
    Rig rig;
    Leave(*rig.InstrumentScript(), {"$count 3", "@name old"});
    Leave(rig.MultiScript(), {"$seen 6"});
    // As a script preset or a patch leaves its slot: entries read, restart
    // asked.
    rig.instrument->scriptSlots[0].persistentVariables = {String("$count 77")};
    rig.instrument->scriptSlots[0].restart = true;
    rig.engine->rack.multiScriptSlots[2].persistentVariables = {String("$seen 12")};
    rig.engine->rack.multiScriptSlots[2].restart = true;
    rig.engine->RecompileMultiScripts();
    rig.engine->RecompileInstrumentScripts(Rig::Address, false);
    rig.Persist();
    EXPECT_EQ((std::vector<std::string>{"$count 77", "%cells 1 2", "@name old", "$knob 0"}), Entries(rig.InstrumentScript()));
    EXPECT_EQ((std::vector<std::string>{"$seen 12", "@last "}), Entries(&rig.MultiScript()));
}

TEST(ScriptRecompilation, AnEditNotAppliedClearsTheProgramAndKeepsItsValuesForTheApply)
{
    Rig rig;
    Leave(*rig.InstrumentScript(), {"$count 21"});
    Leave(rig.MultiScript(), {"$seen 33", "@last kept"});
    rig.engine->SetScriptSource(Rig::Address, 0, Source, false);
    rig.engine->SetScriptSource(-1, 2, MultiSource, false);

    rig.engine->RecompileAllScripts();
    ASSERT_NE(nullptr, rig.InstrumentScript());
    EXPECT_TRUE(rig.InstrumentScript()->variables.empty()) << "not compiled";
    EXPECT_TRUE(rig.MultiScript().variables.empty()) << "not compiled";
    EXPECT_EQ(nullptr, rig.MultiScript().callbacks);
    // Recompiles that do not restart the edited slots (another slot's
    // apply, a zone change) leave them their values.
    rig.engine->SetScriptSource(-1, 3, MultiSource, true);
    rig.engine->RecompileInstrumentScripts(Rig::Address, false);

    rig.engine->SetScriptSource(Rig::Address, 0, Source, true);
    rig.engine->SetScriptSource(-1, 2, MultiSource, true);
    rig.Persist();
    EXPECT_EQ((std::vector<std::string>{"$count 21", "%cells 1 2", "@name ", "$knob 0"}), Entries(rig.InstrumentScript()));
    EXPECT_EQ((std::vector<std::string>{"$seen 33", "@last kept"}), Entries(&rig.MultiScript()));
}

TEST(ScriptRecompilation, ZoneMapsOfTheWholeRackRecompileEveryUsedProgram)
{
    auto engine = MakeEngine();
    const int32_t addresses[] = {0, 130, 131, 63 * 128 + 127};
    for (int32_t address : addresses) {
        Instrument* instrument = AddInstrument(*engine, address);
        instrument->EnsureGroup();
        instrument->scriptSlots[0].sourceText = String(Source);
        instrument->scriptSlots[0].restart = true;
    }
    engine->RebuildZoneMaps(-1, false);
    for (int32_t address : addresses) {
        const Instrument* instrument = engine->rack.GetInstrument(address);
        Persist(instrument->scripts[0], {"$count", "%cells", "@name", "$knob"});
        EXPECT_EQ(Declared, Entries(instrument->scripts[0])) << address;
        EXPECT_FALSE(instrument->scriptSlots[0].restart) << address;
    }
    EXPECT_FALSE(engine->IsSuspended());
}

} // namespace script_recompilation_test

namespace script_recompilation_test {

// make_perfview in init callbacks: the last slot whose init callback runs it
// holds the view; a restarted slot gives its view up before its init
// callback runs again, while a recompile of other slots (the system slots
// come with every one) leaves it.
TEST(ScriptRecompilation, ThePerformanceViewGoesToTheLastSlotThatAsksForIt)
{
    const char* const asks = "on init\nmake_perfview\nend on\n";
    const char* const quiet = "on init\ndeclare $x\nend on\n";
    auto engine = MakeEngine();
    Instrument* instrument = AddInstrument(*engine, 0);
    EXPECT_EQ(-1, instrument->performanceViewSlot) << "a new instrument";
    struct Step {
        const char* name;
        int32_t slot;
        const char* source;
        int16_t view;
    } steps[] = {
        {"slot 2 asks", 2, asks, 2},
        {"slot 0 asks: its init callback is the last to run", 0, asks, 0},
        {"slot 2 restarted without asking leaves slot 0's view", 2, quiet, 0},
        {"slot 0 restarted without asking", 0, quiet, -1},
        {"slot 1 asks", 1, asks, 1},
    };
    for (const Step& s : steps) {
        engine->SetScriptSource(0, s.slot, s.source, true);
        EXPECT_EQ(s.view, instrument->performanceViewSlot) << s.name;
    }
    engine->RecompileInstrumentScripts(0, false);
    EXPECT_EQ(1, instrument->performanceViewSlot) << "only the system slots restarted";
    engine->SetScriptSource(0, 2, asks, true);
    engine->RecompileAllScripts();
    EXPECT_EQ(2, instrument->performanceViewSlot) << "slots 1 and 2 both ask: the later one wins";
    engine->SetScriptSource(0, 2, "", true);
    EXPECT_EQ(-1, instrument->performanceViewSlot) << "the slot's script is gone";
}

// A persistent knob shows the value it carried after its init callback, not
// the minimum its declaration set.
TEST(ScriptRecompilation, APersistentKnobShowsItsStoredValueAfterInit)
{
    const char* const source = "on init\ndeclare ui_knob $k (10, 100, 1)\nmake_persistent($k)\nend on\n";
    auto engine = MakeEngine();
    AddInstrument(*engine, 0);
    engine->SetScriptSource(0, 0, source, true);
    int32_t value = 0;
    engine->GetScriptControlProperty(&value, 0, 0, ScriptControlKnob, 0, 1, 0);
    EXPECT_EQ(10, value) << "the declaration's minimum";
    engine->SetScriptControlValue(0, 0, ScriptControlKnob, 0, 77, 0);
    engine->RecompileAllScripts();
    engine->GetScriptControlProperty(&value, 0, 0, ScriptControlKnob, 0, 1, 0);
    EXPECT_EQ(77, value);
}

} // namespace script_recompilation_test
