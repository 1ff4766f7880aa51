// sort and array_equal at run time: orders of user arrays and tables
// against python's sorted, what ends a callback, and array_equal with every
// built-in array as the engine shows it now.

#include "gp/src/Memory/MemoryHeap.h"
#include "gp/src/Memory/MemorySystem.h"
#include "script/ScriptVariableStorage.h"
#include "tests/script/ScriptCommandHost.h"
#include "tests/script/ScriptTestHost.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <sstream>

namespace script_array_commands_test {

// Compiles a small script against a fake host, runs one of its callbacks and lets a test read the
// variables the script left behind. Tests build the program text, check that errorText is empty,
// put engine state into the host or cells into the script's arrays, then call Run. Scripts report
// through flag variables, since a callback that ends early leaves its later assignments undone.
// Built-in arrays take their contents from the host, the event records and the held keys. The host
// is declared before the script bound to its address, so it is destroyed after it.
struct ArrayRig {
    explicit ArrayRig(const std::string& text, bool multi = false)
    {
        script.Bind(&host, multi ? -1 : 0, 0);
        script.ClearProgram();
        script.Compile(text.c_str());
        script.SwapGroupTable(static_cast<int16_t*>(ModelHeap->Allocate(8 * sizeof(int16_t))), 8);
        // Each record gets its channel after Reset, so that Reset cannot overwrite it. All three
        // use channel 2.
        note.Reset();
        note.channel = 2;
        controller.Reset();
        controller.channel = 2;
        input.Reset();
        input.channel = 2;
    }
    // Picks the record that fits the callback; a kind other than note or midi_in gets the
    // controller record. The casts give the branches one common type, which the conditional
    // operator needs. Records are not reset between runs, so values a test puts into one stay for
    // the next run.
    int32_t Run(int32_t kind)
    {
        EventRecord& event = kind == ScriptCallbackNote ? static_cast<EventRecord&>(note)
                             : kind == ScriptCallbackMidiIn ? static_cast<EventRecord&>(input)
                                                            : static_cast<EventRecord&>(controller);
        return script.RunCallback(kind, event);
    }
    // Gives the live cells by reference, so a test can assign the input before a run and read the
    // result after it. GetVariable counts from zero while FindVariable gives an id, hence the
    // subtraction. The cast is unchecked: the name must be that of a declared integer array.
    std::vector<int32_t>& Cells(const char* name)
    {
        auto* variable = script.GetVariable(script.FindVariable(name) - Script::FirstVariableId);
        return static_cast<IntegerArrayVariable*>(variable)->cells;
    }
    int32_t Value(const char* name) { return script.ReadVariable(script.FindVariable(name), 0, 0); }

    CommandHost host;
    Script script;
    NoteRecord note;
    ControllerRecord controller;
    InputEvent input;
};

// Builds a script whose controller callback sorts and then sets $after to 1. If the sort ends the
// callback, that assignment is never reached and $after still reads 0. The declaration may hold
// several lines, as it is pasted whole into the init callback.
std::string Sorting(const std::string& declaration, const std::string& sort)
{
    return "on init\n" + declaration + "\ndeclare $after\nend on\non controller\n" + sort +
           "\n$after := 1\nend on\n";
}

TEST(ScriptArrayCommands, SortOrdersAnArrayUpOrDownAndEndsTheCallbackOnWhatItCannotSort)
{
    // The direction -7 sorts downwards just as 1 does. The row with both integer limits would
    // catch a comparison by subtraction, which overflows there. The last two rows name built-in
    // arrays: they compile without error, but the sort ends the callback at run time and %a keeps
    // its order.
    const struct {
        const char* declaration;
        const char* sort;
        std::vector<int32_t> cells;
        int32_t after;
    } cases[] = {
        {"declare %a[3] := (3, -1, 2)", "sort(%a, 0)", {-1, 2, 3}, 1},
        {"declare %a[3] := (3, -1, 2)", "sort(%a, 1)", {3, 2, -1}, 1},
        {"declare %a[3] := (3, -1, 2)", "sort(%a, -7)", {3, 2, -1}, 1},
        {"declare %a[5] := (2147483647, -2147483648, 0, 0, -1)", "sort(%a, 0)",
         {INT_MIN, -1, 0, 0, INT_MAX}, 1},
        {"declare %a[3] := (3, -1, 2)\ndeclare %b[1]", "sort(%CC, 0)", {3, -1, 2}, 0},
        {"declare %a[3] := (3, -1, 2)", "sort(%KEY_DOWN, 1)", {3, -1, 2}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.declaration) + " " + c.sort);
        ArrayRig rig(Sorting(c.declaration, c.sort));
        ASSERT_EQ("", Text(rig.script.errorText));
        rig.Run(ScriptCallbackController);
        EXPECT_EQ(c.cells, rig.Cells("%a"));
        EXPECT_EQ(c.after, rig.Value("$after"));
        // Even the refused sorts post no message to the host.
        EXPECT_TRUE(rig.host.posts.empty());
    }
}

TEST(ScriptArrayCommands, SortOfATableOrdersItsSizeValuesAndTellsTheEditor)
{
    ArrayRig rig(Sorting("declare ui_table %t[5] (2, 2, 100)", "sort(%t, 1)"));
    ASSERT_EQ("", Text(rig.script.errorText));
    // The value of a table variable is the index of its control, not table data.
    auto* variable = static_cast<IntegerVariable*>(
        rig.script.GetVariable(rig.script.FindVariable("%t") - Script::FirstVariableId));
    // Declares controls until that index exists: index 0 needs a count of at least 1.
    while (rig.script.GetControlCount(ScriptControlTable) <= variable->value)
        rig.script.DeclareControl(ScriptControlTable);
    ScriptControl& table = *rig.script.GetControl(ScriptControlTable, variable->value);
    table.tableSize = 5;
    // Seven values for a size of five. A descending sort over all seven would move 50 up to second
    // place, so the two values behind the size show where the sort stops.
    const int32_t values[] = {4, -7, 100, 0, 4, -99, 50};
    for (int32_t k = 0; k < 7; ++k)
        table.tableValues[k] = values[k];
    // Cleared just before the run, so that a true flag afterwards comes from the callback and not
    // from the setup.
    rig.script.valuesChanged = false;
    rig.Run(ScriptCallbackController);
    std::vector<int32_t> got;
    for (int32_t k = 0; k < 7; ++k)
        got.push_back(table.tableValues[k]);
    EXPECT_EQ((std::vector<int32_t>{100, 4, 4, 0, -7, -99, 50}), got) << "values past the size stay";
    EXPECT_TRUE(rig.script.valuesChanged);
    EXPECT_EQ(1, rig.Value("$after"));
}

// Seeded arrays of 512 cells, full range and many duplicates, ordered by the
// script and by python.
TEST(ScriptArrayCommands, SortOfSeeded512CellArraysEqualsPythonsSorted)
{
    // The fixed seed gives the same arrays on every run, so a failure can be repeated.
    std::mt19937 random(68);
    std::vector<std::vector<int32_t>> arrays;
    // Spread 3 allows only seven values, -3 to 3, so among 512 cells at least one value occurs 74
    // times or more. The full range starts at INT_MIN, because -INT_MAX would leave that one value
    // out.
    for (int32_t spread : {INT_MAX, 1000, 3}) {
        for (int32_t n = 0; n < 3; ++n) {
            std::uniform_int_distribution<int32_t> draw(spread == INT_MAX ? INT_MIN : -spread, spread);
            std::vector<int32_t> cells(512);
            for (int32_t& cell : cells)
                cell = draw(random);
            arrays.push_back(cells);
        }
    }
    // Random draws would hardly ever hit the limits, so both are planted in a full-range array.
    arrays[0][17] = INT_MIN;
    arrays[0][400] = INT_MAX;
    std::ostringstream program;
    program << "arrays = [";
    for (const auto& cells : arrays) {
        program << "[";
        for (int32_t cell : cells)
            program << cell << ",";
        program << "],";
    }
    // Two lines per array, ascending first. The loop below reads them one by one and must keep the
    // same order of arrays and directions.
    program << "]\nfor a in arrays:\n    print(' '.join(map(str, sorted(a))))\n"
               "    print(' '.join(map(str, sorted(a, reverse=True))))\n";
    std::istringstream expected(RunPython(program.str()));

    ArrayRig rig(Sorting("declare %a[512]\ndeclare $down", "sort(%a, $down)"));
    ASSERT_EQ("", Text(rig.script.errorText));
    for (const auto& cells : arrays) {
        for (int32_t down : {0, 1}) {
            // Assigned again for each direction, as the run before left the cells sorted.
            rig.Cells("%a") = cells;
            // Sets $down from text, so one compiled script serves both directions.
            rig.script.ApplyPersistentText(down != 0 ? "$down 1" : "$down 0");
            rig.Run(ScriptCallbackController);
            std::string line;
            std::getline(expected, line);
            std::ostringstream got;
            for (size_t k = 0; k < rig.Cells("%a").size(); ++k)
                got << (k != 0 ? " " : "") << rig.Cells("%a")[k];
            ASSERT_EQ(line, got.str()) << "descending " << down;
        }
    }
}

TEST(ScriptArrayCommands, ArrayEqualComparesWithEveryBuiltinArrayAsItIsNow)
{
    constexpr int32_t N = ScriptCallbackNote, C = ScriptCallbackController, M = ScriptCallbackMidiIn;
    // What the engine shows, and the same values written out.
    auto fill = [](ArrayRig& rig) {
        for (int32_t k = 0; k < 129; ++k) {
            // 37 shares no factor with 256, so the 129 values all differ and lie within -128 to
            // 127: cell 0 holds -128, cell 1 holds -91, cell 7 holds -125. A shifted or swapped
            // cell would therefore show.
            rig.host.controllers[k] = k * 37 % 256 - 128;
            rig.host.touched[k] = k % 3 == 0;
        }
        for (int32_t k = 0; k < 128; ++k)
            rig.host.keyDurations[k] = uint32_t(k) * 4409u;
        for (int32_t k = 0; k < 64; ++k)
            rig.host.slotTypes[k] = k % 3;
        rig.host.affectedGroups = {2, 0, 5};
        rig.host.affectedSlots = {1, 4};
        for (int32_t key : {3, 27, 64})
            rig.script.SetKeyHeld(key, true);
        const int32_t parameters[] = {4, -3, 2, INT_MIN};
        std::copy(parameters, parameters + 4, rig.note.noteParams);
    };
    std::vector<int32_t> cc, touched, keys(128), octave(12), durations, slots;
    for (int32_t k = 0; k < 129; ++k) {
        cc.push_back(k * 37 % 256 - 128);
        touched.push_back(k % 3 == 0 ? 1 : 0);
    }
    // Keys 3 and 27 both fall on octave cell 3 and key 64 on cell 4, so three held keys set only
    // two octave cells.
    for (int32_t key : {3, 27, 64}) {
        keys[key] = 1;
        octave[key % 12] = 1;
    }
    // Frames at 44100 Hz become microseconds, rounded to the nearest: key 2 has 8818 frames, about
    // 199954.65, which gives 199955 where truncation would give 199954.
    for (int32_t k = 0; k < 128; ++k)
        durations.push_back(int32_t(std::floor(double(k) * 4409.0 * 1000000.0 / 44100.0 + 0.5)));
    for (int32_t k = 0; k < 64; ++k)
        slots.push_back(k % 3);
    const struct {
        const char* name;
        int32_t callback;
        bool multi;
        std::vector<int32_t> values;
    } cases[] = {
        {"%CC", C, false, cc},
        {"%CC_TOUCHED", C, false, touched},
        {"%EVENT_PAR", N, false, {4, -3, 2, INT_MIN}},
        {"%GROUPS_AFFECTED", N, false, {2, 0, 5}},
        {"%SLOTS_AFFECTED", M, true, {1, 4}},
        {"%KEY_DOWN", N, false, keys},
        {"%KEY_DOWN_OCT", N, false, octave},
        {"%NOTE_DURATION", N, false, durations},
        {"%SLOT_TYPE", M, true, slots},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string size = std::to_string(c.values.size());
        const std::string callback = c.callback == N ? "note" : c.callback == C ? "controller" : "midi_in";
        // The flags are set anew at the top of each run, so a second run cannot show the first
        // one's result. $longer starts at 1 and falls to 0 only if the comparison with an array
        // one cell longer fails. The built-in array stands once as second operand and otherwise as
        // first.
        ArrayRig rig("on init\ndeclare %a[" + size + "]\ndeclare %longer[" + std::to_string(c.values.size() + 1) +
                         "]\ndeclare $same\ndeclare $itself\ndeclare $longer\nend on\non " + callback +
                         "\n$same := 0\n$itself := 0\n$longer := 1\n"
                         "if (array_equal(%a, " + c.name + "))\n$same := 1\nend if\n"
                         "if (array_equal(" + c.name + ", " + c.name + "))\n$itself := 1\nend if\n"
                         "if (not array_equal(" + c.name + ", %longer))\n$longer := 0\nend if\nend on\n",
                     c.multi);
        ASSERT_EQ("", Text(rig.script.errorText));
        fill(rig);
        rig.Cells("%a") = c.values;
        rig.Run(c.callback);
        EXPECT_EQ(1, rig.Value("$same"));
        EXPECT_EQ(1, rig.Value("$itself"));
        EXPECT_EQ(0, rig.Value("$longer"));
        // One warning, from the comparison with %longer; the two of equal size post none. This is
        // checked before the runs below, which repeat that comparison.
        EXPECT_EQ(std::vector<std::string>{"SCRIPT WARNING: arry sizes don't match"}, rig.host.posts);
        // Any one element that differs, the last one too.
        for (size_t k : {size_t(0), c.values.size() - 1}) {
            // Restores the cell changed in the previous pass, so that exactly one differs.
            rig.Cells("%a") = c.values;
            // Flipping the lowest bit always changes the value and cannot overflow, even for
            // INT_MIN.
            rig.Cells("%a")[k] ^= 1;
            rig.Run(c.callback);
            EXPECT_EQ(0, rig.Value("$same")) << k;
        }
    }
}

TEST(ScriptArrayCommands, ArrayEqualOfDifferentSizesWarnsAndTheAffectedListsSizeFollowsTheEvent)
{
    // %four begins with the cells of %three and adds a 0, so neither comparing the shared cells
    // nor taking the absent one as zero may make them equal.
    ArrayRig rig("on init\ndeclare %three[3] := (2, 0, 5)\ndeclare %four[4] := (2, 0, 5, 0)\ndeclare $same\n"
                 "declare $groups\ndeclare $self\nend on\non note\n$same := 1\n$groups := 0\n$self := 0\n"
                 "if (not array_equal(%three, %four))\n$same := 0\nend if\n"
                 "if (array_equal(%four, %four))\n$self := 1\nend if\n"
                 "if (array_equal(%three, %GROUPS_AFFECTED))\n$groups := 1\nend if\nend on\n");
    ASSERT_EQ("", Text(rig.script.errorText));
    rig.host.affectedGroups = {2, 0, 5};
    rig.Run(ScriptCallbackNote);
    EXPECT_EQ(0, rig.Value("$same"));
    EXPECT_EQ(1, rig.Value("$self")) << "an array equals itself";
    EXPECT_EQ(1, rig.Value("$groups"));
    EXPECT_EQ(std::vector<std::string>{"SCRIPT WARNING: arry sizes don't match"}, rig.host.posts);
    EXPECT_EQ(3, rig.script.GetBuiltinArraySize(7)) << "the list's size is its length now";
    // One more group changes the size from 3 to 4, and the comparison that held before now fails.
    rig.host.affectedGroups = {2, 0, 5, 1};
    rig.Run(ScriptCallbackNote);
    EXPECT_EQ(0, rig.Value("$groups"));
    EXPECT_EQ(4, rig.script.GetBuiltinArraySize(7));

    ArrayRig multi("on midi_in\nend on\n", true);
    multi.host.affectedSlots = {1, 4};
    multi.Run(ScriptCallbackMidiIn);
    EXPECT_EQ(2, multi.script.GetBuiltinArraySize(8));
}

// search finds the first equal element among those the reads give now.
TEST(ScriptArrayCommands, SearchFindsTheFirstEqualElementOrMinusOne)
{
    // The touched lists name the cells to set, in any order: {9, 3, 128} finds 3, the lowest
    // index, and 128 is the last of the 129 cells. Searching an empty group list for 0 gives -1,
    // so no cell beyond its length counts as a zero.
    const struct {
        const char* search;
        int32_t callback;
        std::vector<int16_t> groups;
        std::vector<int32_t> touched;
        int32_t found;
    } cases[] = {
        {"search(%a, 7)", ScriptCallbackController, {}, {}, 1},
        {"search(%a, 8)", ScriptCallbackController, {}, {}, -1},
        {"search(%CC_TOUCHED, 1)", ScriptCallbackController, {}, {9, 3, 128}, 3},
        {"search(%CC_TOUCHED, 1)", ScriptCallbackController, {}, {128}, 128},
        {"search(%CC_TOUCHED, 1)", ScriptCallbackController, {}, {}, -1},
        {"search(%GROUPS_AFFECTED, 5)", ScriptCallbackNote, {2, 5, 5}, {}, 1},
        {"search(%GROUPS_AFFECTED, 0)", ScriptCallbackNote, {}, {}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        const std::string callback = c.callback == ScriptCallbackNote ? "note" : "controller";
        ArrayRig rig("on init\ndeclare %a[5] := (3, 7, 7, 0, 7)\n"
                     "declare $found\nend on\non " + callback + "\n$found := " + c.search + "\nend on\n");
        ASSERT_EQ("", Text(rig.script.errorText));
        rig.host.affectedGroups = c.groups;
        for (int32_t k : c.touched)
            rig.host.touched[k] = true;
        rig.Run(c.callback);
        EXPECT_EQ(c.found, rig.Value("$found"));
    }
}

} // namespace script_array_commands_test
