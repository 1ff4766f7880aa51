// Running callbacks: which callback runs, the control statements, the loop
// limit, wait and resumption, message, and assignment, inc and dec on every
// kind of variable, with the warnings a user reads in the status line.

#include "script/ScriptWorkBudget.h"
#include "tests/script/ScriptRunSupport.h"

#include <gtest/gtest.h>

namespace script_execution_test {

// Posted once for each loop that the limit ends, so the tests below count copies of this text.
const std::string WhileWarning = "SCRIPT WARNING: while loop terminated (too much iterations, no wait statement)";

// Neither part gets a line break added, so both must end in one. The lines in front of the note
// body are "on init", the declarations, "end on" and "on note", which puts the first body line at
// the number of declarations plus 4. The line numbers in the expected warnings rest on this.
std::string Program(const std::string& declarations, const std::string& noteBody)
{
    return "on init\n" + declarations + "end on\non note\n" + noteBody + "end on\n";
}

TEST(ScriptExecution, OnlyTheCallbackOfTheKindRunsAndAMissingOneChangesNothing)
{
    RunnableScript r("on init\ndeclare $n\ndeclare ui_button $b\ndeclare ui_button $c\nend on\n"
                     "on note\n$n := $n + 1\nend on\non ui_control($b)\n$n := $n + 10\nend on\n"
                     "");
    ASSERT_EQ("", Text(r.script.errorText));
    // The result is 1 when the callback ran to its end and 0 when it did not run or now waits.
    EXPECT_EQ(1, r.script.RunCallback(ScriptCallbackNote, r.note));
    EXPECT_EQ(1, r.Value("$n"));
    // Running a note callback asks the host once which groups the event touches, and the answer
    // fills the script's list.
    EXPECT_EQ(1, r.host.groupQuestions);
    EXPECT_EQ(1, r.script.affectedGroupCount);

    ControllerRecord controller;
    controller.Reset();
    EXPECT_EQ(0, r.script.RunCallback(ScriptCallbackController, controller));
    EXPECT_EQ(&r.note, r.script.currentEvent) << "a callback the script lacks leaves the context";
    EXPECT_EQ(ScriptCallbackNote, r.script.currentCallbackKind);
    EXPECT_EQ(1, r.host.groupQuestions);

    // A ui_control event runs the callback of the control it names only,
    // and only in the program it was queued for.
    ScriptUiRecord ui;
    ui.Reset();
    // An event carries the number of the program it was queued for and the identifier of its
    // control, and both must match before a callback runs.
    ui.program = r.script.program.load();
    ui.value = r.script.FindVariable("$c");
    EXPECT_EQ(0, r.script.RunCallback(ScriptCallbackUiControl, ui));
    ui.value = r.script.FindVariable("$b");
    ui.program = r.script.program.load() + 1;
    EXPECT_EQ(0, r.script.RunCallback(ScriptCallbackUiControl, ui)) << "another program's event";
    // Both events above were refused, so $n still has the 1 from the note callback.
    EXPECT_EQ(1, r.Value("$n"));
    ui.program = r.script.program.load();
    EXPECT_EQ(1, r.script.RunCallback(ScriptCallbackUiControl, ui));
    // The control's callback adds 10 to that 1.
    EXPECT_EQ(11, r.Value("$n"));

    // A multi script's midi_in callback learns the slots of its channel.
    RunnableScript multi("on midi_in\nend on\n", true);
    ASSERT_EQ("", Text(multi.script.errorText));
    InputEvent input;
    input.Reset();
    input.channel = 5;
    EXPECT_EQ(1, multi.script.RunCallback(ScriptCallbackMidiIn, input));
    EXPECT_EQ(1, multi.host.slotQuestions);
    // Channel 5 of the input must come back as the single entry of the slot list.
    EXPECT_EQ((std::vector<int16_t>{5}), std::vector<int16_t>(multi.script.affectedSlots,
                                                               multi.script.affectedSlots + multi.script.affectedSlotCount));
}

TEST(ScriptExecution, WhileLoopsShareOneLimitOf50000TurnsPerWalk)
{
    // The count belongs to the walk, not to a loop. After the endless loop has used all 50000
    // turns, the second loop is stopped with a warning although its condition is false. Two loops
    // of 30000 leave 20000 turns for the second. Nested, a full outer turn costs 1 + 300, so 166
    // of them use 49966; of the 34 left, one starts outer turn 167 and 33 go to the inner loop,
    // and then both loops warn.
    const struct {
        const char* what;
        std::string body;
        int32_t n, m, after;
        int warnings;
    } cases[] = {
        {"endless loop, then a false one", "while (1 = 1)\n$n := $n + 1\nend while\n$after := 1\n"
                                          "while (1 = 2)\n$m := 1\nend while\n",
         50000, 0, 1, 2},
        {"two loops of 30000", "while ($n < 30000)\n$n := $n + 1\nend while\nwhile ($m < 30000)\n$m := $m + 1\n"
                               "end while\n$after := 1\n",
         30000, 20000, 1, 1},
        {"nested loops", "while ($n < 300)\n$n := $n + 1\n$m := 0\nwhile ($m < 300)\n$m := $m + 1\nend while\n"
                         "end while\n$after := 1\n",
         167, 33, 1, 2},
        {"within the limit", "while ($n < 49999)\n$n := $n + 1\nend while\n$after := 1\n", 49999, 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunnableScript r(Program("declare $n\ndeclare $m\ndeclare $after\n", c.body));
        ASSERT_EQ("", Text(r.script.errorText));
        // The limit ends the loop and not the callback: the result is still 1, and $after shows
        // that the statements behind the loop ran.
        EXPECT_EQ(1, r.script.RunCallback(ScriptCallbackNote, r.note));
        EXPECT_EQ(c.n, r.Value("$n"));
        EXPECT_EQ(c.m, r.Value("$m"));
        EXPECT_EQ(c.after, r.Value("$after"));
        EXPECT_EQ(std::vector<std::string>(size_t(c.warnings), WhileWarning), r.host.posts);
        // The next walk counts from 0 again.
        if (c.n == 50000) {
            r.host.posts.clear();
            r.script.RunCallback(ScriptCallbackNote, r.note);
            // $n keeps its value between callbacks while the turn count does not, so a second walk
            // adds another 50000.
            EXPECT_EQ(100000, r.Value("$n"));
            EXPECT_EQ(size_t(c.warnings), r.host.posts.size());
        }
    }
}

TEST(ScriptExecution, IfAndSelectRunOneBranchAndEmptyBranchesGoOnAfterThem)
{
    // The first match wins and ends the select. With $v at 7 the "case 7" branch runs and the
    // later "7 to 9" does not, so $c is 0 + 5. A matching case without statements also ends the
    // select: "case 7" followed by "1 to 9" leaves $a at 0. Each body has a statement after the
    // block, which catches a walk that loses its way out of an empty branch.
    const struct {
        const char* what;
        std::string body;
        int32_t a, b, c;
    } cases[] = {
        {"select 7 of 1 to 5 and 7", "select ($v)\ncase 1 to 5\n$a := 1\ncase 7\n$b := 1\ncase 7 to 9\n$c := 1\n"
                                     "end select\n$c := $c + 5\n",
         0, 1, 5},
        {"select without a match", "select ($v + 100)\ncase 1 to 5\n$a := 1\nend select\n$b := 2\n", 0, 2, 0},
        {"select reaching an empty case", "select ($v)\ncase 7\ncase 1 to 9\n$a := 1\nend select\n$b := 3\n", 0, 3, 0},
        {"if with an empty true branch", "if ($v = 7)\n\nelse\n$a := 1\nend if\n$b := 4\n", 0, 4,
         0},
        {"if false without else", "if ($v = 8)\n$a := 1\nend if\n$b := 5\n", 0, 5, 0},
        {"if false with else", "if ($v # 7)\n$a := 1\nelse\n$c := 1\nend if\n$b := 6\n", 0, 6, 1},
        {"nested", "if ($v = 7)\nif ($v > 1)\nselect ($v)\ncase 7\n$a := 2\nend select\nend if\n$c := 3\nend if\n"
                   "$b := 7\n",
         2, 7, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunnableScript r(Program("declare $v := 7\ndeclare $a\ndeclare $b\ndeclare $c\n", c.body));
        ASSERT_EQ("", Text(r.script.errorText));
        // Init has to run before the note so that $v holds the 7 on which the branches depend.
        r.RunInit();
        r.script.RunCallback(ScriptCallbackNote, r.note);
        EXPECT_EQ((std::vector<int32_t>{c.a, c.b, c.c}),
                  (std::vector<int32_t>{r.Value("$a"), r.Value("$b"), r.Value("$c")}));
    }

    // make_persistent acts while it compiles and leaves no statement: a
    // branch that held only that is empty, and the init callback goes on.
    RunnableScript init("on init\ndeclare $v := 7\ndeclare $a\ndeclare $b\nif ($v = 7)\nmake_persistent($a)\n"
                        "end if\n$b := 8\nend on\n");
    ASSERT_EQ("", Text(init.script.errorText));
    init.RunInit();
    EXPECT_EQ(8, init.Value("$b"));
    // The entry appears as name and value, "$a 0", which shows that make_persistent took effect
    // although its branch holds no statement to run.
    EXPECT_EQ((std::vector<std::string>{"$a 0"}), [&] {
        std::vector<String> entries;
        init.script.GetPersistentVariables(entries);
        std::vector<std::string> texts;
        for (const String& e : entries)
            texts.push_back(Text(e));
        return texts;
    }());
}

// At 44.1 kHz one microsecond is 45.1584 ticks: the time is cut toward
// zero, and never below one tick.
TEST(ScriptExecution, AWaitHandsTheEngineItsResumePointAndTime)
{
    // A tick is 1/1024 of a sample, so 1000 microseconds at 48000 Hz are 48 samples or 49152
    // ticks. Zero and negative times warn and count as one microsecond, 45 ticks at 44.1 kHz. At
    // 10 Hz one microsecond is about 0.01 ticks and is raised to 1. The longest wait a script
    // integer can name, at 96 kHz, comes to far more ticks than 32 bits hold.
    const struct {
        int32_t microseconds;
        float rate;
        int64_t ticks;
        bool warns;
    } cases[] = {
        {1000, 44100.0f, 45158, false},
        {1000, 48000.0f, 49152, false},
        {1000, 96000.0f, 98304, false},
        {0, 44100.0f, 45, true},
        {-5, 44100.0f, 45, true},
        {1, 10.0f, 1, false},
        {60000000, 44100.0f, 2646000LL * 1024, false},
        {2147483647, 96000.0f, 211106232434LL, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.microseconds);
        RunnableScript r("on init\ndeclare $a\ndeclare $b\nend on\n");
        r.host.sampleRate = c.rate;
        // The callback is put together from statement nodes, so the time reaches the wait exactly
        // as the table gives it. The assignments on either side show how far the walk has come.
        AddBuiltCallback(r.script, 'n', nullptr, [&](Script& s) {
            return Join(s, {Set(s, "$a", Number(s, 1)), Wait(s, Number(s, c.microseconds)),
                            Set(s, "$b", Number(s, 2))});
        });
        // The wait counts from the event's own time, so the 300 must appear in the resume time
        // below.
        r.note.time = 300;
        EXPECT_EQ(0, r.script.RunCallback(ScriptCallbackNote, r.note)) << "bit 0 clear: the callback waits";
        EXPECT_EQ(1, r.Value("$a"));
        EXPECT_EQ(0, r.Value("$b"));
        ASSERT_EQ(1u, r.host.waits.size());
        // A reference, so the changes made further down reach the very record that is handed back
        // for resumption.
        ScriptWaitRecord& wait = r.host.waits[0];
        // The wait is split between time, which may not pass FarTimeLimit, and laterTicks, which
        // takes the rest. Their sum must be the full wait, even for the longest case.
        EXPECT_EQ(300 + c.ticks, int64_t(wait.time) + wait.laterTicks);
        EXPECT_LE(wait.time, FarTimeLimit);
        EXPECT_EQ(&r.note, wait.event);
        EXPECT_EQ(ScriptCallbackNote, wait.callbackType);
        EXPECT_EQ(0, wait.address);
        EXPECT_EQ(0, wait.scriptSlot);
        // The waiting record holds the event: the count goes up with the wait and must be back at
        // 0 after the resumption, or the event could not be told from one still in use.
        EXPECT_EQ(1, r.note.pendingUses);
        EXPECT_EQ(c.warns ? std::vector<std::string>{"SCRIPT WARNING: wrong time parameter in wait statement!"}
                          : std::vector<std::string>{},
                  r.host.posts);

        // The engine resumes it at its time, in a later block.
        wait.time = 512;
        wait.laterTicks = 0;
        // The key moves from 60 to 61 while the callback waits, so a group list left over from the
        // first run would be noticed.
        r.note.key = 61;
        EXPECT_EQ(1, r.script.ResumeWait(wait));
        EXPECT_EQ(2, r.Value("$b"));
        // The event takes over the time at which the callback resumed.
        EXPECT_EQ(512, r.note.time);
        EXPECT_EQ(0, r.note.pendingUses);
        EXPECT_EQ(1, r.script.affectedGroupCount);
        EXPECT_EQ(2, r.host.groupQuestions) << "a resumed note callback asks for its groups again";
        EXPECT_EQ(1, r.script.GetGroupTable()[0]) << "of the event's key as it is now";
    }
}

TEST(ScriptExecution, AWaitThatEndsItsCallbackOrFindsNoRecordHoldsNothing)
{
    RunnableScript r("on init\ndeclare $a\nend on\n");
    // Here the wait is the last statement. There is nothing to resume, so the callback counts as
    // finished, with result 1 and no record.
    AddBuiltCallback(r.script, 'n', nullptr, [](Script& s) {
        return Join(s, {Set(s, "$a", Read(s, "$a")), Wait(s, Number(s, 10))});
    });
    // In contrast to the note callback, a statement follows the wait, so this one does need a
    // record.
    AddBuiltCallback(r.script, 'r', nullptr, [](Script& s) {
        return Join(s, {Wait(s, Number(s, 10)), Set(s, "$a", Number(s, 5))});
    });
    EXPECT_EQ(1, r.script.RunCallback(ScriptCallbackNote, r.note));
    EXPECT_TRUE(r.host.waits.empty());
    EXPECT_EQ(0, r.note.pendingUses);

    // With the engine's pool full the callback ends, and its event is not
    // held by a record that does not exist.
    r.host.waitCapacity = 0;
    // The result is 0 as for a wait, but no record exists. The assignment behind the wait is lost,
    // which the unchanged $a below confirms.
    EXPECT_EQ(0, r.script.RunCallback(ScriptCallbackRelease, r.note));
    EXPECT_EQ(0, r.note.pendingUses);
    EXPECT_EQ(0, r.Value("$a"));
}

TEST(ScriptExecution, ExitAndAnAssignmentToARunTimeVariableEndTheCallback)
{
    // $EVENT_NOTE belongs to the run-time system. The assignment leaves the key at 60 and ends the
    // callback without a warning, so $b := 1 is not reached.
    RunnableScript r(Program("declare $a\ndeclare $b\n", "$a := 1\n$EVENT_NOTE := 5\n$b := 1\n"));
    ASSERT_EQ("", Text(r.script.errorText));
    EXPECT_EQ(1, r.script.RunCallback(ScriptCallbackNote, r.note));
    EXPECT_EQ((std::vector<int32_t>{1, 0, 60}), (std::vector<int32_t>{r.Value("$a"), r.Value("$b"), r.note.key}));
    EXPECT_TRUE(r.host.posts.empty());

    AddBuiltCallback(r.script, 'r', nullptr, [](Script& s) {
        // The exit sits inside the loop and leaves the whole callback with it. One inc has run by
        // then, so $b is 1, and $a stays at 2 because the assignment after the loop is skipped.
        return Join(s, {Set(s, "$a", Number(s, 2)),
                        While(s, Less(s, Read(s, "$b"), Number(s, 10)),
                              Join(s, {Inc(s, "$b"), Exit(s), Inc(s, "$b")})),
                        Set(s, "$a", Number(s, 3))});
    });
    EXPECT_EQ(1, r.script.RunCallback(ScriptCallbackRelease, r.note));
    EXPECT_EQ(2, r.Value("$a"));
    EXPECT_EQ(1, r.Value("$b"));
}

TEST(ScriptExecution, AMessageShowsTheFirst255Characters)
{
    RunnableScript r("on init\nend on\n");
    // The cut falls inside the second run of letters: 250 of a and 5 of b are left. A cut at any
    // other length would change the number of b's.
    const std::string text = std::string(250, 'a') + std::string(50, 'b');
    // The empty message is posted as well, which clears the line for the user.
    AddBuiltCallback(r.script, 'n', nullptr, [&](Script& s) { return Join(s, {Message(s, text), Message(s, "")}); });
    r.script.RunCallback(ScriptCallbackNote, r.note);
    EXPECT_EQ((std::vector<std::string>{text.substr(0, 255), ""}), r.host.posts);
}

// The line is that of the statement in the source. Statements built by hand have no source, and
// their warnings carry -1.
std::string Warning(const std::string& what, int line)
{
    return "SCRIPT WARNING: " + what + "! Line: " + std::to_string(line) + ", Program: 0";
}

// The warnings name the line of the statement in its program.
TEST(ScriptExecution, AssignmentsStoreEachKindOfVariableWithinItsLimits)
{
    const std::string declarations = "declare $i\ndeclare polyphonic $p\ndeclare %a[3]\ndeclare @s\ndeclare !t[2]\n"
                                     "declare ui_knob $k (0, 100, 1)\ndeclare ui_value_edit $e (50, -50, 1)\n";
    // A write outside an array has no effect, and the row then reads a neighbouring cell, which
    // must still be 0. Controls behave differently: the value is clipped and stored, so 200 on a
    // knob that ends at 100 leaves 100. A value exactly on the limit draws no warning.
    const struct {
        const char* statement;
        const char* read;
        int32_t index;
        int32_t value;
        std::string warning;
    } cases[] = {
        {"$i := 7 * 6", "$i", 0, 42, ""},
        {"$p := 9", "$p", 0, 9, ""},
        {"%a[2] := 5", "%a", 2, 5, ""},
        {"%a[-1] := 5", "%a", 0, 0, Warning("array index out of bounds (assignment has no effect)", 11)},
        {"%a[3] := 5", "%a", 2, 0, Warning("array index out of bounds (assignment has no effect)", 11)},
        {"$k := 200", "$k", 0, 100, Warning("invalid knob value (clipped to max value)", 11)},
        {"$k := -1", "$k", 0, 0, Warning("invalid knob value (clipped to min value)", 11)},
        {"$k := 100", "$k", 0, 100, ""},
        {"$e := 51", "$e", 0, 50, Warning("invalid value_edit value (clipped to max value)", 11)},
        {"$e := -51", "$e", 0, -50, Warning("invalid value_edit value (clipped to min value)", 11)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        RunnableScript r(Program(declarations, std::string(c.statement) + "\n"));
        ASSERT_EQ("", Text(r.script.errorText));
        // The bounds as declared; a value edit's range runs from the
        // smaller to the larger.
        ScriptControl* knob = r.Control("$k", ScriptControlKnob);
        knob->maximum = 100;
        ScriptControl* edit = r.Control("$e", ScriptControlValueEdit);
        // The limits are reversed on purpose. 51 must still clip to 50 and -51 to -50, so the code
        // may not take minimum for the smaller number.
        edit->minimum = 50;
        edit->maximum = -50;
        r.script.valuesChanged = false;
        r.script.RunCallback(ScriptCallbackNote, r.note);
        EXPECT_EQ(c.value, c.read[0] == '%' ? r.Cell(c.read, c.index) : r.Value(c.read));
        EXPECT_EQ(c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning},
                  r.host.posts);
        // The flag follows assignments to controls, clipped ones too; plain variables and arrays
        // leave it clear.
        EXPECT_EQ(c.read[1] == 'k' || c.read[1] == 'e', r.script.valuesChanged.load());
    }
}

TEST(ScriptExecution, PolyphonicValuesBelongToTheNoteAndOnlyNoteCallbacksWriteThem)
{
    // Note and release of one event share a value, so 0 becomes 1 and then 11.
    RunnableScript r("on init\ndeclare polyphonic $p\ndeclare $x\nend on\non note\n$p := $p + 1\nend on\n"
                     "on release\n$p := $p + 10\nend on\non controller\n$x := 3\nend on\n");
    ASSERT_EQ("", Text(r.script.errorText));
    AddBuiltCallback(r.script, 'c', nullptr, [](Script&) { return nullptr; });
    r.script.RunCallback(ScriptCallbackNote, r.note);
    r.script.RunCallback(ScriptCallbackRelease, r.note);
    NoteRecord other = r.note;
    // A copy of the event with another handle stands for a second note. It starts from its own 0
    // and reaches 1, not 12.
    other.scriptHandle = 8;
    r.script.RunCallback(ScriptCallbackNote, other);
    // FindVariable gives an identifier that counts from FirstVariableId, while GetVariable takes
    // an index from 0, hence the subtraction.
    auto* p = static_cast<PolyphonicVariable*>(r.script.GetVariable(r.script.FindVariable("$p") - Script::FirstVariableId));
    EXPECT_EQ(11, p->slots[7]);
    EXPECT_EQ(1, p->slots[8]);

    // A controller callback reaches no note's value, whatever its event.
    RunnableScript c("on init\ndeclare polyphonic $p\nend on\n");
    // The kind is set to note while the statement is being built and put back afterwards, so that
    // what happens later depends on the callback that runs it.
    c.script.currentCallbackKind = ScriptCallbackNote;
    ScriptStatement* set = Set(c.script, "$p", Number(c.script, 5));
    c.script.currentCallbackKind = ScriptCallbackNone;
    AddBuiltCallback(c.script, 'c', nullptr, [&](Script&) { return set; });
    // The event passed is a real note with a handle, which shows that the kind of callback decides
    // and not the event.
    c.script.RunCallback(ScriptCallbackController, c.note);
    auto* q = static_cast<PolyphonicVariable*>(c.script.GetVariable(c.script.FindVariable("$p") - Script::FirstVariableId));
    EXPECT_EQ(0, q->slots[7]);
}

TEST(ScriptExecution, ControlsTakeOnlyValuesTheyCanShow)
{
    const std::string declarations = "declare ui_button $b\ndeclare ui_menu $m\ndeclare ui_table %t[4] (1, 1, 5)\n";
    // A button turns any value but 0 into 1. A menu looks for the first item with the given value:
    // 20 belongs to items 1 and 2 and selects 1, while 30 belongs to none and leaves the selection
    // alone. Table cells are clipped as knobs are, but an index past the table is refused.
    const struct {
        const char* what;
        std::string body;
        int32_t button, menuItem, cell;
        std::string warning;
    } cases[] = {
        {"a button set to 5 is on", "$b := 5\n", 1, 0, 0, ""},
        {"a button set to -3 is on", "$b := -3\n", 1, 0, 0, ""},
        {"a button set to 0 is off", "$b := 1\n$b := 0\n", 0, 0, 0, ""},
        {"a menu takes the first item of a value", "$m := 20\n", 0, 1, 0, ""},
        {"a menu value no item has", "$m := 30\n", 0, 0, 0,
         Warning("invalid menu value (assignment has no effect)", 7)},
        {"a table cell within its range", "%t[3] := -5\n", 0, 0, -5, ""},
        {"a table cell below its range", "%t[3] := -6\n", 0, 0, -5,
         Warning("invalid table value (clipped to min value)", 7)},
        {"a table cell above its range", "%t[3] := 6\n", 0, 0, 5,
         Warning("invalid table value (clipped to max value)", 7)},
        {"a cell past the table", "%t[4] := 1\n", 0, 0, 0,
         Warning("array index out of bounds (assignment has no effect)", 7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunnableScript r(Program(declarations, c.body));
        ASSERT_EQ("", Text(r.script.errorText));
        // What the init callback's control commands would have set.
        r.Control("$b", ScriptControlButton);
        ScriptControl* menu = r.Control("$m", ScriptControlMenu);
        ASSERT_NE(nullptr, menu);
        menu->items.ReplaceAll("ten", 10);
        menu->items.Append("twenty", 20);
        menu->items.Append("again", 20);
        ScriptControl* table = r.Control("%t", ScriptControlTable);
        ASSERT_NE(nullptr, table);
        table->tableSize = 4;
        // A negative range makes the table two-sided: -5 allows cells from -5 to 5, so -6 and 6
        // are the first values clipped.
        table->tableRange = -5;
        r.script.RunCallback(ScriptCallbackNote, r.note);
        EXPECT_EQ(c.button, r.Value("$b"));
        // The menu keeps the position of the selected item, not the item's value.
        EXPECT_EQ(c.menuItem, menu->value);
        EXPECT_EQ(c.cell, table->tableValues[3]);
        EXPECT_EQ(c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning},
                  r.host.posts);
    }
}

TEST(ScriptExecution, IncAndDecStepEveryKindAndKeepControlsInRange)
{
    RunnableScript r("on init\ndeclare $i := 2147483647\ndeclare ui_button $b\ndeclare ui_knob $k (0, 3, 1)\n"
                     "declare ui_menu $m\ndeclare @s\nend on\n");
    ASSERT_EQ("", Text(r.script.errorText));
    // This run gives $i its starting value, the largest integer, so that a single inc wraps it
    // round to the smallest.
    r.RunInit();
    ScriptControl* menu = r.Control("$m", ScriptControlMenu);
    menu->items.ReplaceAll("one", 1);
    menu->items.Append("two", 2);
    r.Control("$b", ScriptControlButton);
    r.Control("$k", ScriptControlKnob)->maximum = 3;
    AddBuiltCallback(r.script, 'n', nullptr, [](Script& s) {
        // The knob starts at 0, its lower end, so the dec is clipped back with the one warning
        // expected below. The inc on the menu moves it from the first item to the second.
        return Join(s, {Inc(s, "$i"), Inc(s, "$b"), Inc(s, "$b"), Dec(s, "$k"), Inc(s, "$m"), Inc(s, "$s")});
    });
    r.script.RunCallback(ScriptCallbackNote, r.note);
    // Written as a subtraction because 2147483648 does not fit an int, so the negated literal
    // would have a wider type.
    EXPECT_EQ(-2147483647 - 1, r.Value("$i")) << "script integers wrap";
    EXPECT_EQ(1, r.Value("$b")) << "inc on a button that is on leaves it on, without a message";
    EXPECT_EQ(0, r.Value("$k"));
    EXPECT_EQ(1, menu->value);
    EXPECT_EQ((std::vector<std::string>{Warning("invalid knob value (clipped to min value)", -1)}), r.host.posts);
    EXPECT_EQ("", r.Text("@s")) << "a text is no number to step";
}

TEST(ScriptExecution, StringAssignmentsStoreCutTexts)
{
    RunnableScript r(Program("declare @s\ndeclare !t[2]\ndeclare $i\n",
                             "@s := \"abc\" & 5\n!t[1] := @s & @s\n!t[2] := \"x\"\n$i := 3\n"));
    ASSERT_EQ("", Text(r.script.errorText));
    r.script.RunCallback(ScriptCallbackNote, r.note);
    EXPECT_EQ("abc5", r.Text("@s"));
    char text[ScriptStringExpression::TextLimit + 1];
    r.script.ReadStringVariable(r.script.FindVariable("!t"), true, 1, text);
    EXPECT_EQ("abc5abc5", std::string(text));
    EXPECT_EQ((std::vector<std::string>{Warning("array index out of bounds (assignment has no effect)", 9)}),
              r.host.posts);
    EXPECT_EQ(3, r.Value("$i"));
}

// The work one chunk may do bounds every walk: a loop that would run on
// stops before its next statement and waits for the next chunk with its
// loop count, resumed first there.
TEST(ScriptExecution, AWalkStopsWhenTheChunksWorkIsSpentAndGoesOnWithItsLoopCount)
{
    RunnableScript r(Program("declare $n\ndeclare $after\n", "while (1 = 1)\n$n := $n + 1\nend while\n$after := 1\n"));
    ASSERT_EQ("", Text(r.script.errorText));
    ScriptWorkBudget budget;
    r.host.budget = &budget;
    budget.BeginChunk(512);
    // 100 steps are left once the callback's entry is paid. A turn costs
    // the while and its condition (2) and the assignment with its three
    // nodes (4).
    budget.Spend(budget.ChunkSteps() - 100 - ScriptWorkBudget::CallbackEntrySteps);
    r.note.time = 700;
    EXPECT_EQ(0, r.script.RunCallback(ScriptCallbackNote, r.note));
    EXPECT_EQ(16, r.Value("$n"));
    // Those last 2 steps stay unused: a statement's cost is checked before it runs, not after.
    EXPECT_EQ(budget.ChunkSteps() - 2, budget.MostStepsInAChunk()) << "no step past the budget";
    ASSERT_EQ(1u, r.host.waits.size());
    EXPECT_EQ((std::vector<std::string>{"SCRIPT WARNING: script suspended (too much work in one block)"}),
              r.host.posts);
    // A copy, because the host's list is cleared further down.
    ScriptWaitRecord wait = r.host.waits[0];
    EXPECT_EQ(512 * 1024, wait.time) << "the start of the next chunk, whatever the event's time";
    EXPECT_EQ(1, wait.workSuspended);
    EXPECT_EQ(17, wait.whileIterations) << "the turn it stopped in counts";
    EXPECT_EQ(1, r.note.pendingUses);

    // The next chunk, long enough for the rest of the loop's turns, goes on
    // with the turns made: the loop still ends at 50000 turns in all.
    r.host.posts.clear();
    budget.BeginChunk(1024);
    // The next chunk counts its time from its own start, so the record is due at once.
    wait.time = 0;
    EXPECT_EQ(1, r.script.ResumeWait(wait));
    // The turn that was broken off finishes its assignment and was already counted, so $n and the
    // turn count agree again at 50000.
    EXPECT_EQ(50000, r.Value("$n"));
    EXPECT_EQ(1, r.Value("$after"));
    EXPECT_EQ(std::vector<std::string>{WhileWarning}, r.host.posts);
    EXPECT_EQ(0, r.note.pendingUses);

    // Without a free record the walk ends there, as at exit, and says
    // nothing of a suspension that did not happen. However spent the
    // chunk, a callback runs its first steps: five turns of six.
    static_assert(ScriptWorkBudget::CallbackHeadwaySteps == 32);
    r.host.waits.clear();
    r.host.posts.clear();
    r.host.waitCapacity = 0;
    // The whole budget is spent beforehand, so what runs next comes from the guaranteed first
    // steps.
    budget.Spend(budget.ChunkSteps());
    EXPECT_EQ(0, r.script.RunCallback(ScriptCallbackNote, r.note));
    EXPECT_EQ(50005, r.Value("$n"));
    EXPECT_EQ(0, r.note.pendingUses);
    EXPECT_TRUE(r.host.posts.empty());
}

// A node that reads a whole array costs a step for each element it may
// read: however cheap its expression looks, the elements a chunk's walks
// read stay within the chunk's budget.
TEST(ScriptExecution, AWholeArrayReadCostsAStepForEachElementItMayRead)
{
    const int32_t groups = 2000;
    // The last column is the number of elements one turn may read. The searched values are chosen
    // so that a search does not end at the first cell: the 512-cell arrays hold zeros and are
    // searched for 1. For the same reason array_equal gets two equal arrays and has to compare
    // them to the end.
    const struct {
        const char* what;
        std::string statement;
        int64_t elements;
    } cases[] = {
        {"search of a 512-cell array", "$x := search(%a, 1)", 512},
        {"search of a table", "$x := search(%t, 1)", 128},
        {"search of a built-in array", "$x := search(%CC, -1)", 129},
        {"search of the affected groups", "$x := search(%GROUPS_AFFECTED, -1)", groups},
        {"array_equal of two 512-cell arrays", "if (array_equal(%a, %b))\n$x := 1\nend if", 512},
        {"sort of a 512-cell array", "sort(%a, 0)", 512},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunnableScript r(Program("declare $n\ndeclare $x\ndeclare %a[512]\ndeclare %b[512]\n"
                                 "declare ui_table %t[128] (2, 2, 100)\n",
                                 "while (1 = 1)\ninc($n)\n" + c.statement + "\nend while\n"));
        ASSERT_EQ("", Text(r.script.errorText));
        // The swap returns the old table, which passes to the caller and is freed here, while the
        // new one belongs to the script. Two bytes per group match the int16_t entries, and the
        // size must cover the groups the host reports next.
        ModelHeap->Free(r.script.SwapGroupTable(static_cast<int16_t*>(ModelHeap->Allocate(groups * 2)), groups));
        r.host.groupsPerEvent = groups;
        ScriptWorkBudget budget;
        r.host.budget = &budget;
        budget.BeginChunk(512);
        EXPECT_EQ(0, r.script.RunCallback(ScriptCallbackNote, r.note)) << "suspended for the spent work";
        // $n goes up before the array statement, so it may include a turn whose read did not run.
        // That can only make the check below stricter.
        const int64_t turns = r.Value("$n");
        // Without a single turn the next comparison would hold for no good reason.
        EXPECT_GT(turns, 0);
        // If a read of 512 cells cost no more than its few nodes, far more turns would fit and
        // this product would exceed the budget.
        EXPECT_LE(turns * c.elements, budget.ChunkSteps());
        EXPECT_LE(budget.MostStepsInAChunk(), budget.ChunkSteps());
    }
}

// A callback's error goes where its thread may write: the init callback
// runs where the script compiled and reports as the compiler does; any
// other runs on the audio thread, where the editor reads the compile
// diagnostics without a lock, and only posts a warning.
TEST(ScriptExecution, ARunningCallbacksErrorsLeaveTheCompileDiagnosticsToInit)
{
    // Both calls are wrong in one coordinate, x in init and y in the note callback, so the two
    // errors cannot be mistaken for each other.
    RunnableScript r("on init\ndeclare ui_knob $k (0, 9, 1)\nmove_control($k, 9, 1)\nend on\n"
                     "on note\nmove_control($k, 2, -1)\nend on\n");
    ASSERT_EQ("", Text(r.script.errorText));
    r.RunInit();
    EXPECT_EQ("ERROR (line 0): move_control(): wrong x-position (must be btw. 0 and 6)", Text(r.script.errorText));
    EXPECT_TRUE(r.host.posts.empty());
    ScriptControl* knob = r.Control("$k", ScriptControlKnob);
    // Columns count from 0, so the refused x of 9 ends at the last allowed position, 6.
    EXPECT_EQ(5, knob->column.load());

    // The diagnostics from init are cleared first, or a text written by the note callback could
    // not be told from the earlier one.
    r.script.errorText = String();
    r.script.errorLine = 0;
    r.script.RunCallback(ScriptCallbackNote, r.note);
    EXPECT_EQ("", Text(r.script.errorText));
    EXPECT_EQ(0, r.script.errorLine);
    EXPECT_EQ((std::vector<std::string>{"SCRIPT WARNING: move_control(): wrong y-position (must be btw. 0 and 6)"}),
              r.host.posts);
    // The x of 2 is valid and takes effect as column 1 although y is refused; the y of -1 leaves
    // the knob hidden.
    EXPECT_EQ(1, knob->column.load());
    EXPECT_TRUE(knob->hide.load());
}

} // namespace script_execution_test
