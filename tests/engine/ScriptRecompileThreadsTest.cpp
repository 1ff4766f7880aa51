// Scripts are recompiled on the worker's thread while the audio thread plays
// notes through them: every way of asking for a recompile suspends what it
// replaces, so no callback meets a program being cleared, and the persistent
// values come back each time.
#include "engine/model/Instrument.h"
#include "tests/engine/SoundingEngine.h"
#include "tests/engine/StandInAudioThread.h"

#include <cmath>
#include <string>
#include <vector>

namespace script_recompile_threads_test {

// The note callback loops on a variable that is not kept, so the persistent
// values stay those the test left.
const char* const Source = "on init\n"
                           "declare $count := 3\n"
                           "declare %cells[4] := (1, 2)\n"
                           "declare @name\n"
                           "declare $turns\n"
                           "make_persistent($count)\n"
                           "make_persistent(%cells)\n"
                           "make_persistent(@name)\n"
                           "end on\n"
                           "on note\n"
                           "$turns := 0\n"
                           "while ($turns < 20)\n"
                           "$turns := $turns + 1\n"
                           "end while\n"
                           "end on\n"
                           "on release\n"
                           "$turns := $turns + 1\n"
                           "end on\n";
// $seen changes with each MIDI event and is left out of make_persistent, while no callback writes
// $kept. The list of persistent entries therefore holds $kept alone, and its value can be compared
// exactly however many events have played.
const char* const MultiSource = "on init\n"
                                "declare $kept := 1\n"
                                "declare $seen\n"
                                "make_persistent($kept)\n"
                                "end on\n"
                                "on midi_in\n"
                                "$seen := $seen + 1\n"
                                "end on\n";

// Gives one text per persistent variable, its name followed by its value, such as "$count 11". A
// null script gives an empty list, so a lost program shows as a failed comparison; a null text
// becomes "", since a std::string can't be built from a null pointer.
std::vector<std::string> Entries(const Script* script)
{
    std::vector<std::string> texts;
    if (script == nullptr)
        return texts;
    std::vector<String> entries;
    script->GetPersistentVariables(entries);
    for (const String& e : entries)
        texts.push_back(e.Text() != nullptr ? e.Text() : "");
    return texts;
}

TEST(ScriptRecompileThreads, TheWorkerRecompilesWhileTheAudioThreadPlaysThroughTheScripts)
{
    SoundingEngine s;
    s.AddZone(s.LoadSample(2, 8000, [](int32_t f, int32_t) { return 0.3f * std::sin(0.05f * float(f)); }), 30, 90,
              60);
    Engine& engine = *s.engine;
    // Both sources are applied before any value is set: the init callbacks declare the variables
    // and make them persistent, and the texts below need those variables to exist.
    engine.SetScriptSource(0, 0, Source, true);
    engine.SetScriptSource(-1, 0, MultiSource, true);
    ASSERT_NE(nullptr, s.instrument->scripts[0]);
    // Each value differs from its declaration (11 against 3, -4 against 1), so a program that
    // merely ran its init callback again would fail the comparison. The four numbers fill all of
    // %cells[4].
    s.instrument->scripts[0]->ApplyPersistentText("$count 11");
    s.instrument->scripts[0]->ApplyPersistentText("%cells 5 6 7 8");
    s.instrument->scripts[0]->ApplyPersistentText("@name set by a run");
    engine.rack.multiScripts[0].ApplyPersistentText("$kept -4");
    const std::vector<std::string> kept = {"$count 11", "%cells 5 6 7 8", "@name set by a run"};
    const std::vector<std::string> keptMulti = {"$kept -4"};
    {
        // The inner block ends this object's life before the suspension checks at the end of the
        // test.
        StandInAudioThread audio(engine, {36, 84, 3, 0, true});
        // The remainder picks the way to recompile, so 24 rounds take each of the four six times;
        // round 6, for example, gives 2 and rebuilds the zone maps.
        for (int round = 0; round < 24; ++round) {
            switch (round % 4) {
            case 0: engine.RecompileAllScripts(); break;
            case 1:
                engine.SetScriptSource(0, 0, Source, true);
                engine.SetScriptSource(-1, 0, MultiSource, true);
                break;
            case 2:
                // The flag has to be raised first, because a slot that does not ask for a restart
                // keeps its program.
                s.instrument->scriptSlots[0].restart = true;
                engine.RebuildZoneMaps(0, false);
                break;
            default:
                // Only the multi script asks here; the instrument's slot 0 has no flag raised in
                // this round.
                engine.rack.multiScriptSlots[0].restart = true;
                engine.RecompileMultiScripts();
                engine.RecompileInstrumentScripts(0, true);
                break;
            }
            // Lets the audio thread go on through the scripts as this round left them before their
            // values are read.
            audio.WaitForBlocks(2);
            ASSERT_EQ(kept, Entries(s.instrument->scripts[0])) << "round " << round;
            ASSERT_EQ(keptMulti, Entries(&engine.rack.multiScripts[0])) << "round " << round;
        }
        EXPECT_EQ(0, audio.outside());
    }
    // A suspension left open by any of the rounds would still show here.
    EXPECT_FALSE(engine.IsSuspended());
    EXPECT_EQ(0, engine.rack.GetSlot(0)->suspendCount);
}

} // namespace script_recompile_threads_test
