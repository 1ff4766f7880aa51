// The editor reads and operates a script's controls on its own thread while
// the audio thread runs the ui_control callbacks that rewrite them and the
// worker recompiles the scripts that own them: every text the editor copies
// is one a script wrote whole, every count names records that exist, and
// the editor's own check compiles beside the worker's compiles.
#include "engine/model/Instrument.h"
#include "tests/engine/SoundingEngine.h"
#include "tests/engine/StandInAudioThread.h"

#include <atomic>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace script_editor_threads_test {

// A String can hold a null pointer for its text, and building a std::string from null is
// undefined, so null becomes the empty string.
std::string Text(const String& text) { return text.Text() != nullptr ? text.Text() : ""; }

// The knob's callback adds a line to the label each time it runs, and the button's callback
// empties the label again, which makes the text grow and shrink under the reader. The strings
// written here are the ones the checks below accept, so a new caption or label line must be added
// there too.
const char* const Source = "on init\n"
                           "declare ui_knob $k (0, 100, 1)\n"
                           "declare ui_label $l (2, 3)\n"
                           "declare ui_menu $m\n"
                           "add_menu_item($m, \"one\", 1)\n"
                           "add_menu_item($m, \"two\", 2)\n"
                           "declare ui_button $b\n"
                           "declare ui_table %t[8] (3, 3, 100)\n"
                           "declare ui_value_edit $v (0, 9, 1)\n"
                           "make_persistent($k)\n"
                           "set_text($l, \"start\")\n"
                           "end on\n"
                           "on ui_control($k)\n"
                           "set_text($k, \"knob moved\")\n"
                           "set_knob_label($k, \"Hz\")\n"
                           "add_text_line($l, \"line\")\n"
                           "move_control($k, 2, 2)\n"
                           "set_knob_unit($k, 9)\n"
                           "end on\n"
                           "on ui_control($b)\n"
                           "set_text($l, \"\")\n"
                           "set_text($b, \"pressed\")\n"
                           "end on\n";

// Accepts a label made of whole "start" and "line" lines in whatever number. Empty text yields no
// lines and passes, as it must after the button's callback has cleared the label. A cut line such
// as "sta" fails, and so does a blank line before another.
bool IsWholeLabel(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        if (line != "start" && line != "line")
            return false;
    return true;
}

// One pass of the editor over a slot: every count, property and text, then
// the knob and the button operated and both flags taken.
void ReadAndOperate(Engine& engine, int32_t address, int32_t turn, std::atomic<int32_t>& movedSeen)
{
    for (int32_t kind = 0; kind < ScriptControlKindCount; ++kind) {
        const int32_t count = engine.GetScriptControlCount(address, 0, kind);
        // The source declares at most one control of a kind, so a count of 2 could only name a
        // record that does not exist.
        ASSERT_LE(count, 1) << "kind " << kind;
        for (int32_t index = 0; index < count; ++index) {
            // Neither the results nor the values are checked, because a callback or a recompile
            // may change them between two reads. The loop is there to read them while they are
            // being written.
            for (int32_t property = 0; property <= 16; ++property) {
                int64_t value = 0;
                engine.GetScriptControlProperty(&value, address, 0, kind, index, property, 0);
            }
            const std::string caption = Text(engine.GetScriptControlText(address, 0, kind, index, 0, 0));
            // A control's caption is its name without the leading sign until a callback sets
            // another, which gives six names and the two texts the callbacks write. An empty
            // caption is not in the set and fails, even while the script is being recompiled.
            static const std::set<std::string> captions = {"k", "l", "m", "b", "t", "v", "knob moved", "pressed"};
            ASSERT_TRUE(captions.count(caption) != 0) << caption;
            if (caption == "knob moved")
                ++movedSeen;
            if (kind == ScriptControlLabel) {
                ASSERT_TRUE(IsWholeLabel(Text(engine.GetScriptControlText(address, 0, kind, index, 1, 0))));
            }
            if (kind == ScriptControlMenu) {
                // Entries count from 0, so entry 1 is "two". Empty text is accepted, but "one" or
                // part of a word is not.
                const std::string entry = Text(engine.GetScriptControlText(address, 0, kind, index, 10, 1));
                ASSERT_TRUE(entry.empty() || entry == "two") << entry;
            }
        }
    }
    // The knob is declared for 0 to 100, so turns whose remainder is 101 to 119 also hand the
    // engine a value out of its range.
    engine.SetScriptControlValue(address, 0, ScriptControlKnob, 0, turn % 120, 0);
    engine.TriggerScriptControl(address, 0, ScriptControlKnob, 0);
    // The button is pressed on turns 15, 31 and so on, so the label gathers lines from several
    // knob callbacks before it is emptied.
    if (turn % 16 == 15) {
        engine.SetScriptControlValue(address, 0, ScriptControlButton, 0, 1, 0);
        engine.TriggerScriptControl(address, 0, ScriptControlButton, 0);
    }
    engine.TakeScriptValuesChanged(address, 0);
    engine.TakeScriptControlsChanged(address, 0);
    String status;
    engine.TakeStatusText(status);
}

TEST(ScriptThreads, TheEditorReadsControlsWhileCallbacksRewriteThemAndTheWorkerRecompiles)
{
    SoundingEngine s;
    s.AddZone(s.LoadSample(2, 8000, [](int32_t f, int32_t) { return 0.3f * std::sin(0.05f * float(f)); }), 30, 90,
              60);
    Engine& engine = *s.engine;
    engine.SetScriptSource(0, 0, Source, true);
    engine.SetScriptSource(-1, 0, Source, true);
    // Both scripts must have their controls before the threads start. With a count of 0 the
    // editor's loops would have nothing to read and would pass.
    ASSERT_EQ(1, engine.GetScriptControlCount(0, 0, ScriptControlKnob));
    ASSERT_EQ(1, engine.GetScriptControlCount(-1, 0, ScriptControlKnob));

    std::atomic<bool> done{false};
    std::atomic<int32_t> movedSeen{0};
    std::atomic<int32_t> editorTurns{0};
    // The starting text makes the final comparison with "" fail if the check never ran. Only the
    // editor thread writes the string while it runs, and the test reads it after the join, so it
    // needs no lock.
    std::string checkError = "not run";
    {
        StandInAudioThread audio(engine, {36, 84, 3, 0, true});
        // The thread captures the test's locals by reference, so it must be joined before this
        // scope ends.
        std::thread editor([&] {
            for (int32_t turn = 0; !done; ++turn) {
                ReadAndOperate(engine, 0, turn, movedSeen);
                ReadAndOperate(engine, -1, turn, movedSeen);
                // A failed ASSERT in ReadAndOperate returns only from that function, so the thread
                // has to look for the failure itself to stop.
                if (::testing::Test::HasFatalFailure())
                    return;
                // The editor's check of the text it shows, on its own thread.
                if (turn % 8 == 0) {
                    Script check;
                    check.Bind(engine.GetScriptHost(), -1, 0);
                    check.Compile(Source);
                    checkError = Text(check.errorText);
                }
                // Counted at the end of the turn, so a count the test waits for stands for passes
                // over both scripts that were completed.
                ++editorTurns;
            }
        });
        // 60 rounds give 20 of each kind of recompile, and the wait for a block after each lets
        // the audio thread run between them.
        for (int round = 0; round < 60 && !::testing::Test::HasFatalFailure(); ++round) {
            switch (round % 3) {
            case 0: engine.RecompileAllScripts(); break;
            case 1: engine.SetScriptSource(0, 0, Source, true); break;
            default: engine.SetScriptSource(-1, 0, Source, true); break;
            }
            audio.WaitForBlocks(1);
        }
        // Some turns of the editor with nothing recompiling: its triggers
        // reach the callbacks.
        const int32_t until = editorTurns + 20;
        // The failure test is needed for the loop to end: an editor that stopped on a failure no
        // longer raises its count. Twenty further turns also take in at least one press of the
        // button, which comes every 16.
        while (editorTurns < until && !::testing::Test::HasFatalFailure())
            audio.WaitForBlocks(1);
        // The flag must be set before the join, since the editor's loop ends on it.
        done = true;
        editor.join();
        EXPECT_EQ(0, audio.outside());
    }
    EXPECT_EQ("", checkError);
    EXPECT_GT(movedSeen.load(), 0) << "the editor's triggers ran the knob's callback";
    EXPECT_FALSE(engine.IsSuspended());
}

} // namespace script_editor_threads_test
