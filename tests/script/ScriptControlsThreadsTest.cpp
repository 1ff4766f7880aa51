// The editor reads a script's controls on its own thread while the script's
// callbacks rewrite them, with no lock between: every text it copies must be
// one the script wrote whole, every number one the script stored.

#include "script/ScriptVariableStorage.h"
#include "tests/script/ScriptCompileSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>

namespace {

TEST(ScriptControlsThreads, TheEditorReadsWholeTextsWhileCallbacksRewriteThem)
{
    const std::string line = "0123456789";
    const std::string longCaption(320, 'c');
    CompiledScript compiled(
        Init("declare ui_knob $k (0, 100, 1)\ndeclare ui_label $l (3, 6)\ndeclare ui_button $b\n"
             "declare ui_menu $m\nadd_menu_item($m, \"entry\", 7)\n") +
        "on ui_control($k)\n"
        "set_text($k, \"" + longCaption + "\")\nset_knob_label($k, \"a long label for the knob\")\n"
        "add_text_line($l, \"" + line + "\")\nmove_control($k, 2, 3)\nset_knob_unit($k, 4)\n"
        "set_text($k, \"short\")\nset_knob_label($k, \"dB\")\nmove_control($k, 5, 6)\nset_knob_unit($k, 1)\n"
        "end on\n"
        "on ui_control($b)\nset_text($l, \"\")\nend on\n");
    ASSERT_EQ("", compiled.Error());
    Script& script = compiled.script;
    const ScriptCallback* rewrite = compiled.script.callbacks->next;
    const ScriptCallback* clear = rewrite->next;
    for (const ScriptStatement* s = compiled.Callback(ScriptCallbackInit)->statements; s != nullptr; s = s->next)
        script.RunControlStatement(*s);
    ScriptControl& knob = *script.GetControl(ScriptControlKnob, 0);
    ScriptControl& label = *script.GetControl(ScriptControlLabel, 0);
    ScriptControl& button = *script.GetControl(ScriptControlButton, 0);
    ScriptControl& menu = *script.GetControl(ScriptControlMenu, 0);
    // The init callback's add_menu_item, run again and again: entries pile
    // up while the editor lists them.
    const ScriptStatement* addEntry = compiled.Callback(ScriptCallbackInit)->statements;
    while (addEntry->kind != ScriptStatement::AddMenuItem)
        addEntry = addEntry->next;

    std::atomic<bool> done{false};
    // The fake audio thread: the knob's callback over and over, its value
    // assigned between runs, and now and then the label emptied.
    std::thread audio([&] {
        for (int run = 0; run < 4000; ++run) {
            for (const ScriptStatement* s = rewrite->statements; s != nullptr; s = s->next)
                script.RunControlStatement(*s);
            knob.value = run % 101;
            script.RunControlStatement(*addEntry);
            if (run % 150 == 149)
                script.RunControlStatement(*clear->statements);
        }
        done = true;
    });

    const std::set<std::string> captions = {"k", longCaption, "short"};
    const std::set<std::string> labels = {"", "a long label for the knob", "dB"};
    int reads = 0;
    while (!done) {
        const std::string caption = Text(knob.name.Copy());
        ASSERT_TRUE(captions.count(caption) != 0) << caption.size();
        const std::string knobLabel = Text(knob.labelText.Copy());
        ASSERT_TRUE(labels.count(knobLabel) != 0) << knobLabel;
        const std::string text = Text(label.text.Copy());
        // Whole lines only: n copies of the line, one line feed between.
        if (!text.empty())
            ASSERT_EQ(0u, (text.size() + 1) % (line.size() + 1)) << text.size();
        for (std::size_t at = 0; at < text.size(); at += line.size() + 1)
            ASSERT_EQ(line, text.substr(at, line.size()));
        const int32_t value = knob.value;
        ASSERT_TRUE(value >= 0 && value <= 100) << value;
        const int32_t column = knob.column, unit = knob.unit;
        ASSERT_TRUE(column == -1 || column == 1 || column == 4) << column;
        ASSERT_TRUE(unit == 0 || unit == 4 || unit == 1) << unit;
        const int32_t entries = menu.items.Count();
        ASSERT_GE(entries, 1);
        ASSERT_EQ("entry", Text(menu.items.Text(entries - 1)));
        ASSERT_EQ(7, menu.items.Value(entries / 2));
        // The editor's own writes and the flags it takes.
        button.value = reads & 1;
        script.valuesChanged.exchange(false);
        script.controlsChanged.exchange(false);
        ++reads;
    }
    audio.join();
    EXPECT_GT(reads, 0);
    EXPECT_EQ(line, Text(label.text.Copy()).substr(0, line.size()));
    EXPECT_EQ("short", Text(knob.name.Copy()));
    EXPECT_EQ(4001, menu.items.Count());
}

} // namespace
