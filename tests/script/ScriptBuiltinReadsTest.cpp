// What the run-time variables and user variables read on a Script whose
// event, held keys, lists and engine state the test sets.

#include "script/EventRecords.h"
#include "script/ScriptBuiltinNames.h"
#include "script/ScriptVariableStorage.h"
#include "tests/script/ScriptCompileSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace {

// The variable id of a run-time variable.
int32_t Id(const char* name) { return LookupBuiltinName(name) - BuiltinConstantCount; }

// A script bound to a test host, with no program compiled. Tests set fields of the host, the
// script or an event and then read run-time variables by name.
struct Reader {
    Reader(bool multi = false) { BindScript(script, host, multi); }
    // The 7 is the source line handed to ReadVariable; the warnings expected for run-time
    // variables in these tests do not contain it.
    int32_t Read(const char* name, int32_t index = 0) { return script.ReadVariable(Id(name), index, 7); }
    // Reads expecting the status line to get a warning; empties it.
    int32_t ReadWarned(const char* name, int32_t index, const std::string& warning)
    {
        // Emptied first so that text left by an earlier read cannot satisfy the check. An empty
        // expected warning thus proves that the read was silent.
        host.statusText.clear();
        int32_t value = Read(name, index);
        EXPECT_EQ(warning, host.statusText) << name << "[" << index << "]";
        host.statusText.clear();
        return value;
    }
    // Executes nothing: it sets the callback kind and event that later reads look at. The script
    // keeps the bare pointer, so the event must outlive those reads.
    void Run(int32_t kind, EventRecord* event)
    {
        script.currentCallbackKind = kind;
        script.currentEvent = event;
    }

    // Declared before the script so that it is destroyed after it; the script is bound to this
    // host for its whole life.
    ScriptTestHost host;
    Script script;
};

TEST(ScriptBuiltinReadsTest, TheEventsFieldsByCallback)
{
    Reader r(false);
    NoteRecord note;
    note.key = 60;
    note.velocity = 99;
    note.id = 1234;
    note.channel = 3;
    note.flags = NoteActive;
    note.noteParams[2] = -5;
    r.Run(ScriptCallbackNote, &note);
    EXPECT_EQ(60, r.Read("$EVENT_NOTE"));
    EXPECT_EQ(99, r.Read("$EVENT_VELOCITY"));
    EXPECT_EQ(1234, r.Read("$EVENT_ID"));
    EXPECT_EQ(1, r.Read("$NOTE_HELD"));
    EXPECT_EQ(-5, r.Read("%EVENT_PAR", 2));
    // Indexes past either end read 0 and warn, unlike %CC, %NOTE_DURATION and %SLOT_TYPE, which
    // read 0 silently.
    EXPECT_EQ(0, r.ReadWarned("%EVENT_PAR", 4, "SCRIPT WARNING: index out of range for %EVENT_PAR"));
    EXPECT_EQ(0, r.ReadWarned("%EVENT_PAR", -1, "SCRIPT WARNING: index out of range for %EVENT_PAR"));
    note.flags = NoteReleased;
    EXPECT_EQ(0, r.Read("$NOTE_HELD"));

    // A pitch bend: the controller number is 128, the value of $VCC_PITCH_BEND.
    ControllerRecord bend;
    bend.type = EventPitchBend;
    // The first data byte is 0, yet $CC_NUM must read 128, so the number has to come from the
    // event's type and not from this byte.
    bend.data1 = 0;
    bend.data2 = 64;
    bend.channel = 3;
    r.Run(ScriptCallbackController, &bend);
    EXPECT_EQ(BuiltinConstantValues[LookupBuiltinName("$VCC_PITCH_BEND")], r.Read("$CC_NUM"));
    ControllerRecord cc;
    cc.type = EventController;
    cc.data1 = 7;
    cc.data2 = 100;
    r.Run(ScriptCallbackController, &cc);
    EXPECT_EQ(7, r.Read("$CC_NUM"));
    ControllerRecord rpn;
    rpn.type = EventRpn;
    // 0x3FFF is the largest 14-bit address and 200 exceeds 127, so cutting either down to 7 bits
    // would show.
    rpn.data1 = 0x3FFF;
    rpn.data2 = 200;
    r.Run(ScriptCallbackNrpn, &rpn);
    EXPECT_EQ(0x3FFF, r.Read("$RPN_ADDRESS"));
    EXPECT_EQ(200, r.Read("$RPN_VALUE"));

    // A MIDI event in a multi script: the data bytes and the command.
    Reader m(true);
    InputEvent in;
    in.type = EventNoteOn;
    in.data1 = 61;
    in.data2 = 100;
    // Channel 35 lies beyond the 16 channels of a MIDI status byte. It must be read back whole,
    // and $MIDI_COMMAND must stay 144, the note-on status without channel bits.
    in.channel = 35;
    in.noteParams[0] = 9;
    m.Run(ScriptCallbackMidiIn, &in);
    EXPECT_EQ(61, m.Read("$EVENT_NOTE"));
    EXPECT_EQ(61, m.Read("$MIDI_BYTE_1"));
    EXPECT_EQ(100, m.Read("$MIDI_BYTE_2"));
    EXPECT_EQ(144, m.Read("$MIDI_COMMAND"));
    EXPECT_EQ(35, m.Read("$MIDI_CHANNEL"));
    EXPECT_EQ(9, m.Read("%EVENT_PAR", 0));
}

TEST(ScriptBuiltinReadsTest, ControllersKeysAndListsByIndex)
{
    Reader r;
    ControllerRecord cc;
    cc.type = EventController;
    cc.channel = 5;
    // %CC takes its channel from the current event, hence the row 5 that matches cc.channel.
    // Element 128 holds the pitch bend, which may be negative.
    r.host.controllers[5][1] = 64;
    r.host.controllers[5][128] = -8192;
    r.host.touched[5][128] = true;
    r.Run(ScriptCallbackController, &cc);
    EXPECT_EQ(64, r.Read("%CC", 1));
    EXPECT_EQ(-8192, r.Read("%CC", 128));
    EXPECT_EQ(1, r.Read("%CC_TOUCHED", 128));
    EXPECT_EQ(0, r.Read("%CC_TOUCHED", 1));
    EXPECT_EQ(0, r.ReadWarned("%CC", 129, ""));
    EXPECT_EQ(0, r.ReadWarned("%CC", -1, ""));
    // The event an earlier run left may carry no engine channel: 0, and the
    // engine's tables are not indexed with it.
    for (int16_t channel : {int16_t(-1), int16_t(64), int16_t(300)}) {
        cc.channel = channel;
        EXPECT_EQ(0, r.Read("%CC", 1)) << channel;
        EXPECT_EQ(0, r.Read("%CC_TOUCHED", 128)) << channel;
    }
    // The host's counter must still be 0 after the bad indexes and channels above, so the script
    // has to check them before asking the host.
    EXPECT_EQ(0, r.host.invalidRequests);

    // Key 24 belongs to element 0 of %KEY_DOWN_OCT because 24 % 12 is 0; the index is the note
    // within the octave, not the octave's number.
    r.script.SetKeyHeld(24, true);
    EXPECT_EQ(1, r.Read("%KEY_DOWN", 24));
    EXPECT_EQ(0, r.Read("%KEY_DOWN", 25));
    EXPECT_EQ(0, r.ReadWarned("%KEY_DOWN", 128, "SCRIPT WARNING: index out of range for %KEY_DOWN"));
    EXPECT_EQ(1, r.Read("%KEY_DOWN_OCT", 0));
    EXPECT_EQ(0, r.Read("%KEY_DOWN_OCT", 1));
    r.script.SetKeyHeld(24, false);
    r.script.SetKeyHeld(120, true);
    // With key 24 released, key 120 alone keeps element 0 set, since 120 % 12 is 0 as well.
    EXPECT_EQ(1, r.Read("%KEY_DOWN_OCT", 0));
    EXPECT_EQ(0, r.ReadWarned("%KEY_DOWN_OCT", 12, "SCRIPT WARNING: index out of range for %KEY_DOWN_OCT"));

    // The affected groups: entries used, not the table's size.
    int16_t* table = new int16_t[4]{3, 1, 0, 0};
    // The swap returns the table held before, here none. The script then uses the test's array
    // until the next swap.
    EXPECT_EQ(nullptr, r.script.SwapGroupTable(table, 4));
    // The table has four entries but none counts as used yet, so even index 0 is out of bounds.
    EXPECT_EQ(0, r.ReadWarned("%GROUPS_AFFECTED", 0, "SCRIPT WARNING: index out of bounds"));
    r.script.affectedGroupCount = 2;
    EXPECT_EQ(1, r.Read("%GROUPS_AFFECTED", 1));
    // Index 2 exists in the table but lies past the two used entries.
    EXPECT_EQ(0, r.ReadWarned("%GROUPS_AFFECTED", 2, "SCRIPT WARNING: index out of bounds"));
    // Swapping in nullptr hands the test's own array back, and the test frees it.
    delete[] r.script.SwapGroupTable(nullptr, 0);
    r.script.affectedSlots[0] = 17;
    r.script.affectedSlotCount = 1;
    EXPECT_EQ(17, r.Read("%SLOTS_AFFECTED", 0));
    EXPECT_EQ(0, r.ReadWarned("%SLOTS_AFFECTED", 1, "SCRIPT WARNING: index out of bounds"));

    r.host.slotTypes[64] = 2;
    EXPECT_EQ(2, r.Read("%SLOT_TYPE", 64));
    EXPECT_EQ(0, r.ReadWarned("%SLOT_TYPE", 65, ""));
    // Four different numbers, so a variable that read the wrong counter would be noticed.
    r.host.groups = 3;
    r.host.zones = 40;
    r.host.voices = 12;
    r.host.voicesOfAddress0 = 5;
    EXPECT_EQ(3, r.Read("$NUM_GROUPS"));
    EXPECT_EQ(40, r.Read("$NUM_ZONES"));
    EXPECT_EQ(12, r.Read("$PLAYED_VOICES_TOTAL"));
    EXPECT_EQ(5, r.Read("$PLAYED_VOICES_INST"));
}

// Works out times from sample counts at 44100 Hz. Where a position is read, the event's offset
// within the block is added to the block's own position.
TEST(ScriptBuiltinReadsTest, TimesTruncateFromTheTransport)
{
    Reader r;
    NoteRecord note;
    // Ten samples into the block, in 1/1024 samples.
    note.time = 10 * 1024 + 1000;
    r.Run(ScriptCallbackNote, &note);
    ScriptTransport& t = r.host.transport;
    t.sampleRate = 44100.0f;
    t.tempo = 120.0f;
    // At 120 beats per minute a quarter lasts 60 / 120 = 0.5 seconds, or 500000 microseconds; the
    // eighth and the sixteenth halve it in turn.
    const struct {
        const char* name;
        int32_t value;
    } durations[] = {{"$DURATION_QUARTER", 500000},         {"$DURATION_EIGHTH", 250000},
                     {"$DURATION_SIXTEENTH", 125000},       {"$DURATION_QUARTER_TRIPLET", 750000},
                     {"$DURATION_EIGHTH_TRIPLET", 375000}, {"$DURATION_SIXTEENTH_TRIPLET", 187500}};
    for (const auto& d : durations)
        EXPECT_EQ(d.value, r.Read(d.name)) << d.name;
    r.host.keyDurations[60] = 44;
    // 44 samples at 44100 Hz are 997.73 microseconds, and the expected value is the next whole
    // number above.
    EXPECT_EQ(998, r.Read("%NOTE_DURATION", 60));
    EXPECT_EQ(0, r.ReadWarned("%NOTE_DURATION", 128, ""));
    // No signature yet: no bar, and the distance is the position itself.
    t.barPosition = 431;
    EXPECT_EQ(0, r.Read("$DURATION_BAR"));
    // The bar position 431 plus the event's 10 samples gives 441, which is 10000 microseconds.
    EXPECT_EQ(int32_t(441.0 / 44100.0 * 1000000.0), r.Read("$DISTANCE_BAR_START"));
    // 88200 samples at 44100 Hz are two seconds.
    t.barLength = 88200;
    EXPECT_EQ(2000000, r.Read("$DURATION_BAR"));
    // Past the bar's end the position starts again once.
    t.barPosition = 88195;
    // 88195 + 10 is 88205, and taking off one bar of 88200 leaves 5 samples, or 113 microseconds
    // after truncation.
    EXPECT_EQ(int32_t(5.0 / 44100.0 * 1000000.0), r.Read("$DISTANCE_BAR_START"));
    t.signatureNumerator = 7;
    t.signatureDenominator = 8;
    EXPECT_EQ(7, r.Read("$SIGNATURE_NUM"));
    EXPECT_EQ(8, r.Read("$SIGNATURE_DENOM"));
    // The uptime wraps with the 32-bit sample counter.
    t.sampleCounter = 44100 * 3;
    // The uptime is in milliseconds and includes the event's offset: 132310 samples are 3000.2,
    // truncated to 3000.
    EXPECT_EQ(3000, r.Read("$ENGINE_UPTIME"));
    // This is 2^32 - 10, so adding the event's 10 samples wraps the counter to exactly 0.
    t.sampleCounter = 0xFFFFFFFFu - 9;
    EXPECT_EQ(0, r.Read("$ENGINE_UPTIME"));
}

TEST(ScriptBuiltinReadsTest, UserVariablesByKind)
{
    // The array gets two values for three cells; the last value given fills the rest, so cell 2
    // reads 2 as well.
    CompiledScript c(Init("declare $i := -4\ndeclare %a[3] := (1, 2)\ndeclare polyphonic $p := 9\n"
                          "declare const $c := 11\ndeclare @s\ndeclare ui_label $l (1, 1)\n"));
    ASSERT_EQ("", c.Error());
    Script& s = c.script;
    const int32_t i = s.FindVariable("$i"), a = s.FindVariable("%a"), p = s.FindVariable("$p");
    EXPECT_EQ(-4, s.ReadVariable(i, 0, 1));
    EXPECT_EQ(11, s.ReadVariable(s.FindVariable("$c"), 0, 1));
    EXPECT_EQ(2, s.ReadVariable(a, 2, 1));
    // Strings and labels have no integer value and read 0.
    EXPECT_EQ(0, s.ReadVariable(s.FindVariable("@s"), 0, 1));
    EXPECT_EQ(0, s.ReadVariable(s.FindVariable("$l"), 0, 1));
    EXPECT_EQ(0, s.ReadVariable(a, 3, 42));
    // The 42 is the line passed to ReadVariable, which the array warning repeats.
    EXPECT_EQ("SCRIPT WARNING: array index out of bounds (using default value 0)! Line: 42, Program: 0",
              c.host.statusText);
    // Ids that name no variable read 0: a negative one, one outside the declared variables, and
    // one 50 places into the user ids when six are declared.
    EXPECT_EQ(0, s.ReadVariable(-1, 0, 1));
    EXPECT_EQ(0, s.ReadVariable(100, 0, 1));
    EXPECT_EQ(0, s.ReadVariable(Script::FirstVariableId + 50, 0, 1));

    // A polyphonic variable keeps a value per note; outside note and
    // release callbacks it reads 0.
    NoteRecord first, second;
    first.scriptHandle = 10;
    second.scriptHandle = 11;
    // The handle of a note selects its slot. With -1 as the source, slot 10 starts from the
    // declared value 9.
    s.SetPolyphonicSlot(-1, 10);
    s.currentCallbackKind = ScriptCallbackNote;
    s.currentEvent = &first;
    EXPECT_EQ(9, s.ReadVariable(p, 0, 1));
    // User ids start at FirstVariableId, so the offset gives the place in the list. The cast holds
    // because $p was declared polyphonic.
    static_cast<PolyphonicVariable&>(*s.variables[std::size_t(p - Script::FirstVariableId)]).slots[10] = 33;
    // Slot 11 is filled from slot 10, so the second note reads 33 without ever having been written
    // itself.
    s.SetPolyphonicSlot(10, 11);
    s.currentEvent = &second;
    s.currentCallbackKind = ScriptCallbackRelease;
    EXPECT_EQ(33, s.ReadVariable(p, 0, 1));
    // The event still is the second note; the change of callback kind alone makes the read 0.
    s.currentCallbackKind = ScriptCallbackController;
    EXPECT_EQ(0, s.ReadVariable(p, 0, 1));
}

// Controls read through their records: a menu its selected entry's value,
// a table its cells with the array warning outside them; a variable whose
// record is missing reads 0 without a warning.
TEST(ScriptBuiltinReadsTest, ControlsReadThroughTheirRecords)
{
    CompiledScript c(Init("declare ui_knob $k (0, 100, 1)\ndeclare ui_menu $m\ndeclare ui_table %t[3] (1, 1, 9)\n"
                          "declare ui_button $b\ndeclare ui_value_edit $v (0, 9, 1)\n"));
    ASSERT_EQ("", c.Error());
    Script& s = c.script;
    // The records compiling the declarations made.
    ScriptControl* knob = s.GetControl(ScriptControlKnob, 0);
    ScriptControl* menu = s.GetControl(ScriptControlMenu, 0);
    ScriptControl* table = s.GetControl(ScriptControlTable, 0);
    ScriptControl* button = s.GetControl(ScriptControlButton, 0);
    ScriptControl* edit = s.GetControl(ScriptControlValueEdit, 0);
    ASSERT_TRUE(knob != nullptr && menu != nullptr && table != nullptr && button != nullptr && edit != nullptr);
    edit->value = 4;
    knob->value = 40;
    button->value = 1;
    // Replacing leaves one entry with value 7 and appending adds a second with -3. The menu's own
    // value is the position of the selected entry, so selection 1 reads -3.
    menu->items.ReplaceAll("", 7);
    menu->items.Append("", -3);
    ASSERT_EQ(3, table->tableSize);
    table->tableValues[0] = 5;
    table->tableValues[2] = 8;
    const std::string warning = "SCRIPT WARNING: array index out of bounds (using default value 0)! Line: 9, Program: 0";
    const struct {
        const char* what;
        const char* name;
        // Matters for the menu rows alone, though the loop stores it in the menu before each read.
        int32_t selection;
        int32_t index;
        int32_t value;
        std::string warning;
    } cases[] = {
        {"knob", "$k", 0, 0, 40, ""},
        {"button", "$b", 0, 0, 1, ""},
        {"value edit", "$v", 0, 0, 4, ""},
        {"menu's first entry", "$m", 0, 0, 7, ""},
        {"menu's last entry", "$m", 1, 0, -3, ""},
        {"menu without a selection", "$m", -1, 0, 0, ""},
        {"menu past its entries", "$m", 2, 0, 0, ""},
        {"table's first cell", "%t", 0, 0, 5, ""},
        {"table's last cell", "%t", 0, 2, 8, ""},
        {"table before its cells", "%t", 0, -1, 0, warning},
        {"table past its cells", "%t", 0, 3, 0, warning},
    };
    for (const auto& k : cases) {
        menu->value = k.selection;
        c.host.statusText.clear();
        EXPECT_EQ(k.value, s.ReadVariable(s.FindVariable(k.name), k.index, 9)) << k.what;
        EXPECT_EQ(k.warning, c.host.statusText) << k.what;
    }
    // A knob variable whose index names no record.
    static_cast<IntegerVariable&>(*s.variables[std::size_t(s.FindVariable("$k") - Script::FirstVariableId)]).value = 5;
    EXPECT_EQ(0, s.ReadVariable(s.FindVariable("$k"), 0, 9));
}

// search over %CC_TOUCHED reads each controller as 0 or 1; the pitch bend
// is element 128.
TEST(ScriptBuiltinReadsTest, SearchReadsTheTouchedControllers)
{
    Reader r;
    ControllerRecord cc;
    cc.type = EventController;
    cc.channel = 5;
    r.Run(ScriptCallbackController, &cc);
    // The expression is built by hand: value is the id of the array to search and a is the value
    // sought.
    ScriptExpression search;
    search.kind = ScriptExpression::Search;
    search.value = Id("%CC_TOUCHED");
    search.a = new ScriptExpression;
    search.a->kind = ScriptExpression::Constant;
    search.a->value = 1;
    // No controller is touched yet, so no element equals 1 and the search gives -1.
    EXPECT_EQ(-1, r.script.EvaluateInteger(&search));
    r.host.touched[5][128] = true;
    EXPECT_EQ(128, r.script.EvaluateInteger(&search));
    r.host.touched[5][3] = true;
    // Elements 3 and 128 both match now, and the lowest index wins.
    EXPECT_EQ(3, r.script.EvaluateInteger(&search));
    search.a->value = 0;
    // Looking for 0 finds element 0, the first untouched controller.
    EXPECT_EQ(0, r.script.EvaluateInteger(&search));
}

TEST(ScriptBuiltinReadsTest, ACompilationForgetsTheEventOfAnEarlierRun)
{
    ScriptTestHost host;
    Script script;
    BindScript(script, host, false);
    // On the heap so that the event can be freed while the script still points to it. From the
    // reset until the program is cleared and compiled, nothing may read the event.
    auto gone = std::make_unique<NoteRecord>();
    gone->id = 77;
    script.currentCallbackKind = ScriptCallbackNote;
    script.currentEvent = gone.get();
    ASSERT_EQ(77, script.ReadVariable(Id("$EVENT_ID"), 0, 1));
    gone.reset();
    script.ClearProgram();
    script.Compile("on init\nend on\n");
    // A read that nothing runs for (a control's size while compiling) finds
    // no event rather than the freed one.
    script.currentCallbackKind = ScriptCallbackNote;
    // The callback kind is note again, as when 77 was read, so the 0 must come from the missing
    // event and not from the kind.
    EXPECT_EQ(0, script.ReadVariable(Id("$EVENT_ID"), 0, 1));
    EXPECT_EQ(0, script.ReadVariable(Id("%EVENT_PAR"), 1, 1));
}

} // namespace
