// The engine services the editor's views poll: script controls as the panels
// read and set them, the keyboards' note queue, the change indicators, the
// modulation monitor of the knobs, key maps and wheels.
#include "effects/base/ModuleClassId.h"
#include "engine/modules/EffectSlot.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Zone.h"
#include "gp/src/Paths/ConverterLocation.h"
#include "gp/src/Paths/Path.h"
#include "tests/engine/SoundingEngine.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A property as the panels read it: an integer, a byte, or a text.
int32_t ControlInteger(Engine& engine, int32_t address, int32_t n, int32_t kind, int32_t index, int32_t property,
                       int32_t element = 0)
{
    // The start value is one that none of these tests expects, so a getter that returned without
    // writing would show as -12345. It could not pass for the 0 that an unanswered property must
    // read.
    int32_t value = -12345;
    engine.GetScriptControlProperty(&value, address, n, kind, index, property, element);
    return value;
}

uint8_t ControlByte(Engine& engine, int32_t address, int32_t n, int32_t kind, int32_t index, int32_t property)
{
    // Eight bytes, though only the first is returned, because other properties write 32 bits
    // through the same pointer. The 0xAA fill means that an expected 0 or 1 can only come from a
    // write by the getter.
    uint8_t value[8];
    std::memset(value, 0xAA, sizeof value);
    engine.GetScriptControlProperty(value, address, n, kind, index, property, 0);
    return value[0];
}

std::string ControlText(Engine& engine, int32_t address, int32_t n, int32_t kind, int32_t index, int32_t property,
                        int32_t element = 0)
{
    const String text = engine.GetScriptControlText(address, n, kind, index, property, element);
    // Anything of length 0 comes back as "(null)", since building a std::string from a null
    // pointer is undefined. A test that expects "(null)" therefore cannot tell a null text from an
    // empty one.
    return text.Length() == 0 ? std::string("(null)") : std::string(text.Text());
}

// Instrument 0 with a compiled script in slot 1 declaring one control of
// each kind (the compiler's part done by hand).
struct ScriptPanel {
    // One control is declared of each kind, so index 0 names it throughout the tests and index 1
    // is already out of range. The numbers within one control mostly differ (the knob has value
    // 40, column 2, row 1, unit 3, ratio 10), so a getter that reads the wrong field gives a wrong
    // number.
    ScriptPanel()
    {
        instrument = AddInstrument(*engine, 0);
        // EXPECT rather than ASSERT, because a fatal GoogleTest assertion returns from the
        // function and cannot be used in a constructor.
        EXPECT_TRUE(instrument->PrepareScript(1));
        script = instrument->scripts[1];
        ScriptControl& button = *script->DeclareControl(ScriptControlButton);
        button.name.Assign("go");
        button.variable = 11;
        ScriptControl& knob = *script->DeclareControl(ScriptControlKnob);
        knob.name.Assign("depth");
        knob.value = 40;
        knob.column = 2;
        knob.row = 1;
        knob.minimum = 0;
        knob.maximum = 100;
        knob.displayRatio = 10;
        knob.labelText.Assign("Depth");
        knob.unit = 3;
        knob.variable = 12;
        ScriptControl& menu = *script->DeclareControl(ScriptControlMenu);
        menu.name.Assign("shape");
        // An item is a text and a number. Property 10 reads the text and property 11 the number,
        // with the element as the item's position: element 2 gives 9, the number of "square". The
        // three items also make 3 the first invalid index for the set and get tests.
        menu.items.Append("sine", 5);
        menu.items.Append("saw", 6);
        menu.items.Append("square", 9);
        menu.value = 1;
        menu.hide = true;
        menu.variable = 13;
        ScriptControl& edit = *script->DeclareControl(ScriptControlValueEdit);
        edit.name.Assign("steps");
        edit.minimum = -8;
        edit.maximum = 8;
        edit.displayRatio = 1;
        // Variable 0 is deliberate: the trigger test needs a control with no variable and expects
        // that operating it queues nothing.
        edit.variable = 0;
        ScriptControl& label = *script->DeclareControl(ScriptControlLabel);
        label.name.Assign("info");
        label.text.Assign("hello");
        label.width = 3;
        label.height = 2;
        label.variable = 15;
        ScriptControl& table = *script->DeclareControl(ScriptControlTable);
        table.name.Assign("curve");
        table.tableSize = 4;
        table.tableRange = 64;
        table.tableValues[2] = 33;
        table.width = 5;
        table.height = 4;
        table.variable = 16;
        // Declaring a control raises this flag, as ChangeFlagsAreTakenOnce checks. Lowering it
        // here gives the tests a panel with no change pending.
        script->controlsChanged.store(false);
    }

    // The member initialisers run before the constructor's body, so the engine exists by the time
    // the body adds the instrument. The two pointers below are filled in there and release nothing
    // themselves.
    std::unique_ptr<Engine> engine = MakeEngine();
    Instrument* instrument = nullptr;
    Script* script = nullptr;
};

// Properties are plain numbers shared by the kinds: 0 is the name, 5 and 6 are width and height
// for label and table alike, 12 and 13 are minimum and maximum for knob and value edit. What a
// read returns thus depends on the pair of kind and property, and a pair that does not go together
// reads 0 and is no error.
TEST(ScriptControls, ThePanelsReadEachPropertyOfItsKind)
{
    ScriptPanel p;
    Engine& e = *p.engine;
    for (int32_t kind = 0; kind < ScriptControlKindCount; ++kind)
        EXPECT_EQ(1, e.GetScriptControlCount(0, 1, kind)) << kind;
    // Kinds run from 0 to 5, so 6 is the first that names nothing. An address is slot times 128
    // plus program, which makes 128 program 0 of slot 1, where no instrument was added. These
    // cases count 0, so a loop over the count simply does nothing.
    EXPECT_EQ(0, e.GetScriptControlCount(0, 1, 6));
    EXPECT_EQ(0, e.GetScriptControlCount(0, 2, 1)) << "a slot without compiled script";
    EXPECT_EQ(0, e.GetScriptControlCount(128, 1, 1)) << "an address without instrument";

    // The element matters only for properties that hold a list: {5, 1, 2, 33} reads the table's
    // element 2, while {1, 1, 0, 40} reads the knob's single value. The button's column and row
    // were not set by the panel and read -1, which keeps "no position" apart from column 0.
    struct IntegerRow {
        int32_t kind, property, element, expected;
    } integers[] = {
        {1, 1, 0, 40},  {1, 2, 0, 2},   {1, 3, 0, 1},  {1, 8, 0, 3},   {1, 12, 0, 0}, {1, 13, 0, 100},
        {1, 14, 0, 10}, {2, 1, 0, 1},   {2, 9, 0, 3},  {2, 11, 2, 9},  {3, 12, 0, -8}, {3, 13, 0, 8},
        {4, 5, 0, 3},   {4, 6, 0, 2},   {5, 1, 2, 33}, {5, 5, 0, 5},   {5, 6, 0, 4},  {5, 15, 0, 4},
        {5, 16, 0, 64}, {0, 2, 0, -1},  {0, 3, 0, -1},
        // Properties the kind does not have, and kinds above 5, read 0.
        {1, 9, 0, 0},   {0, 12, 0, 0},  {4, 15, 0, 0}, {2, 12, 0, 0},  {6, 1, 0, 0},  {1, 17, 0, 0},
    };
    for (const IntegerRow& r : integers)
        EXPECT_EQ(r.expected, ControlInteger(e, 0, 1, r.kind, 0, r.property, r.element))
            << "kind " << r.kind << " property " << r.property;

    struct TextRow {
        int32_t kind, property, element;
        const char* expected;
    } texts[] = {
        {0, 0, 0, "go"},    {1, 0, 0, "depth"},  {2, 0, 0, "shape"}, {3, 0, 0, "steps"},
        {4, 0, 0, "info"},  {5, 0, 0, "curve"},  {4, 1, 0, "hello"}, {1, 7, 0, "Depth"},
        {2, 10, 1, "saw"},  {2, 10, 0, "sine"},
    };
    for (const TextRow& r : texts)
        EXPECT_EQ(r.expected, ControlText(e, 0, 1, r.kind, 0, r.property, r.element))
            << "kind " << r.kind << " property " << r.property;
    // No property but a text is one, and the integer getter writes no text
    // past the caller's 32 bits.
    for (const IntegerRow& r : integers)
        EXPECT_EQ("(null)", ControlText(e, 0, 1, r.kind, 0, r.property, r.element))
            << "kind " << r.kind << " property " << r.property;
    EXPECT_EQ("(null)", ControlText(e, 0, 1, 2, 0, 10, 3)) << "an item past the menu's count";
    for (const TextRow& r : texts) {
        // Asked for a text, the integer getter must write a 32-bit zero and stop. The four
        // trailing 0xAA bytes would be overwritten if it stored an eight-byte pointer, which would
        // damage whatever follows the caller's integer.
        uint8_t location[8];
        std::memset(location, 0xAA, sizeof location);
        e.GetScriptControlProperty(location, 0, 1, r.kind, 0, r.property, r.element);
        EXPECT_EQ(std::vector<uint8_t>(location, location + 8),
                  (std::vector<uint8_t>{0, 0, 0, 0, 0xAA, 0xAA, 0xAA, 0xAA}))
            << "kind " << r.kind << " property " << r.property;
    }
    p.script->controls[ScriptControlLabel][0].text.Assign("");
    EXPECT_EQ("(null)", ControlText(e, 0, 1, 4, 0, 1)) << "an empty text";

    // A button's property 1 and the hide flag, property 4, are read as bytes, while property 1 of
    // a knob or menu is a 32-bit integer. Only the first byte is compared, so these lines say
    // nothing about the bytes after it.
    EXPECT_EQ(0, ControlByte(e, 0, 1, 0, 0, 1)) << "button state";
    EXPECT_EQ(1, ControlByte(e, 0, 1, 2, 0, 4)) << "hide flag";
    EXPECT_EQ(0, ControlByte(e, 0, 1, 1, 0, 4));
}

// The kinds treat a bad value differently. Knob and value edit clamp it (150 becomes 100), a menu
// keeps its old index (3 of 3 items leaves 1), and a table stores the value whatever its range but
// takes no element at or past its size. A change to the setter must keep these three rules apart.
TEST(ScriptControls, SetValuesAreHeldToWhatTheControlTakes)
{
    ScriptPanel p;
    Engine& e = *p.engine;
    ScriptControl& knob = p.script->controls[ScriptControlKnob][0];
    // The property column is the one read back after the set. It is 1, the value, except for the
    // label, where the width is read to show that setting a label leaves it at 3. In the rows with
    // minimum 100 and maximum 0 the limits are ordered first: 150 gives 100, -20 gives 0 and 55
    // stays.
    struct Row {
        const char* name;
        int32_t kind, minimum, maximum, set, element, property, expected;
    } rows[] = {
        {"knob above its maximum", 1, 0, 100, 150, 0, 1, 100},
        {"knob below its minimum", 1, 0, 100, -3, 0, 1, 0},
        {"knob with minimum 100, maximum 0, above", 1, 100, 0, 150, 0, 1, 100},
        {"knob with minimum 100, maximum 0, below", 1, 100, 0, -20, 0, 1, 0},
        {"knob with minimum 100, maximum 0, inside", 1, 100, 0, 55, 0, 1, 55},
        {"value edit above", 3, -8, 8, 9, 0, 1, 8},
        {"menu index equal to its count", 2, 0, 0, 3, 0, 1, 1},
        {"menu index negative", 2, 0, 0, -1, 0, 1, 1},
        {"menu index inside", 2, 0, 0, 2, 0, 1, 2},
        {"table element inside", 5, 0, 0, 17, 3, 1, 17},
        {"table element outside the table's range, stored unchanged", 5, 0, 0, 500, 3, 1, 500},
        {"table element below the table's range, stored unchanged", 5, 0, 0, -9, 1, 1, -9},
        {"table element at its size", 5, 0, 0, 17, 4, 1, 0},
        {"label", 4, 0, 0, 7, 0, 5, 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new panel for each row keeps one row's result out of the next. Otherwise the menu row
        // that leaves index 2 would change what a later row expecting the start value 1 finds.
        ScriptPanel fresh;
        ScriptControl& control = fresh.script->controls[r.kind][0];
        // Only knob and value edit take the row's limits. The zeros in the other rows are filler
        // and are not written to the control.
        if (r.kind == 1 || r.kind == 3) {
            control.minimum = r.minimum;
            control.maximum = r.maximum;
        }
        fresh.engine->SetScriptControlValue(0, 1, r.kind, 0, r.set, r.element);
        EXPECT_EQ(r.expected, ControlInteger(*fresh.engine, 0, 1, r.kind, 0, r.property, r.element));
        EXPECT_FALSE(fresh.script->valuesChanged.load()) << "setting runs nothing and flags nothing";
    }
    e.SetScriptControlValue(0, 1, 0, 0, 5, 0);
    // The 5 is reduced to 1 when it is stored and not merely when it is read, which is why the
    // next line looks at the control's own value as well.
    EXPECT_EQ(1, ControlByte(e, 0, 1, 0, 0, 1)) << "a button set to 5";
    EXPECT_EQ(1, p.script->controls[0][0].value);
    // With a single knob, index 1 is the first past the end and -1 lies before the start. Kind 7
    // names no kind. Each call must return without writing, since the index goes into an array of
    // controls.
    e.SetScriptControlValue(0, 1, 1, 1, 77, 0);
    e.SetScriptControlValue(0, 1, 1, -1, 77, 0);
    e.SetScriptControlValue(0, 1, 7, 0, 77, 0);
    EXPECT_EQ(40, knob.value) << "an index or kind that names no control changes nothing";
}

// TriggerScriptControl returns 0 whether or not it queued anything, so the return value proves
// nothing here. The test counts the events instead, and since no event pass runs between the
// triggers, the count grows from 1 to 2 to 3.
TEST(ScriptControls, ATriggerQueuesOneEventNamingTheControl)
{
    ScriptPanel p;
    Engine& e = *p.engine;
    e.SetSlotMidiChannel(0, 6);
    // The events wait in the hand-off until an event pass takes them over.
    auto count = [&e] {
        // Without this call the pool would still look empty after a trigger, because a new event
        // sits in the hand-off first. New events join the pool's tail, so the head stays the
        // knob's event and its next is the second one.
        e.TakeQueuedScriptEvents();
        int32_t n = 0;
        for (ScriptUiRecord* r = e.uiEventPool.GetHead(); r != nullptr; r = r->next)
            ++n;
        return n;
    };
    // Read before the trigger, because queuing steps the counter: the event must carry this number
    // plus one.
    const int32_t before = e.nextEventId;
    EXPECT_EQ(0, e.TriggerScriptControl(0, 1, ScriptControlKnob, 0));
    ASSERT_EQ(1, count());
    const ScriptUiRecord& event = *e.uiEventPool.GetHead();
    EXPECT_EQ(5, event.channel) << "the slot's MIDI channel 6 less one";
    EXPECT_EQ(before + 1, event.id);
    EXPECT_EQ(0, event.address);
    EXPECT_EQ(1, event.scriptSlot);
    EXPECT_EQ(12, event.value) << "the control's variable";
    EXPECT_EQ(p.script->program.load(), event.program) << "the program the control belongs to";
    EXPECT_EQ(0, event.time);
    EXPECT_EQ(0, event.handled);
    EXPECT_EQ(-1, event.ignoringScript);

    // Four separate reasons to queue nothing: a label cannot be operated, even though its variable
    // is 15; the value edit has variable 0; slot 2 has no script; kind 9 does not exist.
    EXPECT_EQ(0, e.TriggerScriptControl(0, 1, ScriptControlLabel, 0));
    EXPECT_EQ(0, e.TriggerScriptControl(0, 1, ScriptControlValueEdit, 0)) << "variable 0";
    EXPECT_EQ(0, e.TriggerScriptControl(0, 2, ScriptControlKnob, 0)) << "no script";
    EXPECT_EQ(0, e.TriggerScriptControl(0, 1, 9, 0));
    EXPECT_EQ(1, count()) << "none of these queues anything";

    // The multi's scripts always exist; their events name address -1 on
    // slot 0's channel.
    ScriptControl& multi = *e.rack.multiScripts[4].DeclareControl(ScriptControlButton);
    multi.variable = 99;
    e.TriggerScriptControl(-1, 4, ScriptControlButton, 0);
    ASSERT_EQ(2, count());
    const ScriptUiRecord& second = *e.uiEventPool.GetHead()->next;
    EXPECT_EQ(-1, second.address);
    EXPECT_EQ(4, second.scriptSlot);
    EXPECT_EQ(99, second.value);
    EXPECT_EQ(5, second.channel);

    // Any negative address names the multi: the event carries -1, the one
    // the event pass routes to the multi's scripts.
    e.TriggerScriptControl(-5, 4, ScriptControlButton, 0);
    ASSERT_EQ(3, count());
    const ScriptUiRecord& third = *e.uiEventPool.GetHead()->next->next;
    EXPECT_EQ(-1, third.address);
    EXPECT_EQ(4, third.scriptSlot);
}

// A compiled script's controls through the editor's operations: the value
// the editor sets is held to the control, and the trigger queues the event
// whose control names the ui_control callback the next block runs; a
// control without one queues nothing.
TEST(ScriptControls, ACompiledControlQueuesItsOwnCallback)
{
    auto engine = MakeEngine();
    Instrument* instrument = AddInstrument(*engine, 0);
    ASSERT_TRUE(instrument->PrepareScript(2));
    Script& script = *instrument->scripts[2];
    // The knob is declared with minimum 10 and maximum 0, in that order. This is why property 13,
    // the maximum, reads 0 below, and why 25 is held to 10 and not to 0. Only the knob gets a
    // ui_control callback, and the button is left without one for the last check.
    script.Compile("on init\ndeclare ui_knob $k (10, 0, 1)\ndeclare ui_button $b\nset_knob_label($k, \"Hz\")\n"
                   "end on\non ui_control($k)\nset_knob_unit($k, 2)\nend on\n");
    ASSERT_EQ(nullptr, script.errorText.Text());
    // The statements of the first callback, which is "on init" because it comes first in the
    // source, are carried out here by hand. The label "Hz" is read only after them. The second
    // callback in the list, callbacks->next, is then the knob's.
    for (const ScriptStatement* s = script.callbacks->statements; s != nullptr; s = s->next)
        script.RunControlStatement(*s);
    EXPECT_EQ(1, engine->GetScriptControlCount(0, 2, ScriptControlKnob));
    EXPECT_EQ("Hz", ControlText(*engine, 0, 2, ScriptControlKnob, 0, 7));
    EXPECT_EQ("k", ControlText(*engine, 0, 2, ScriptControlKnob, 0, 0));
    EXPECT_EQ(0, ControlInteger(*engine, 0, 2, ScriptControlKnob, 0, 13));

    engine->SetScriptControlValue(0, 2, ScriptControlKnob, 0, 25, 0);
    EXPECT_EQ(10, ControlInteger(*engine, 0, 2, ScriptControlKnob, 0, 1)) << "held to the range 0..10";
    EXPECT_EQ(0, engine->TriggerScriptControl(0, 2, ScriptControlKnob, 0));
    engine->TakeQueuedScriptEvents();
    // The event does not hold the callback itself, only the control's variable.
    // FindControlCallback turns that variable into the callback, so the two must keep using the
    // same number.
    const ScriptUiRecord* event = engine->uiEventPool.GetHead();
    ASSERT_NE(nullptr, event);
    EXPECT_EQ(2, event->scriptSlot);
    EXPECT_EQ(script.callbacks->next, script.FindControlCallback(event->value)) << "the knob's callback";
    EXPECT_EQ(nullptr, event->next);

    // The button does have a variable, unlike the value edit in the trigger test. Here it is the
    // missing callback that stops the event, and the knob's event must still be the only one in
    // the pool.
    engine->SetScriptControlValue(0, 2, ScriptControlButton, 0, 1, 0);
    engine->TriggerScriptControl(0, 2, ScriptControlButton, 0);
    engine->TakeQueuedScriptEvents();
    EXPECT_EQ(nullptr, engine->uiEventPool.GetHead()->next) << "a button without a callback queues nothing";
}

// A value the editor sets runs the control's ui_control callback in the
// next block, unless the slot is bypassed; an event queued while the slot's
// scripts may be being replaced, or for a program a recompile has since
// replaced, runs nothing.
TEST(ScriptControls, AnOperatedControlRunsItsCallbackInTheNextBlock)
{
    // The callback writes the knob's value into its label, which makes a run visible from outside:
    // value 42 gives "v42", and a label still reading "(null)" means that the callback did not
    // run.
    const char* const source = "on init\ndeclare ui_knob $k (0, 100, 1)\nend on\n"
                               "on ui_control($k)\nset_knob_label($k, \"v\" & $k)\nend on\n";
    // Address 0 and address -1 are paired in the rows because an instrument's scripts and the
    // multi's are reached in different ways. Each reason not to run must hold for both.
    struct Row {
        const char* name;
        int32_t address;
        bool bypass, suspended, recompiled;
        const char* label;
    } rows[] = {
        {"an instrument's script", 0, false, false, false, "v42"},
        {"a multi script", -1, false, false, false, "v42"},
        {"a bypassed slot", 0, true, false, false, "(null)"},
        {"a bypassed multi slot", -1, true, false, false, "(null)"},
        {"a slot suspended at the trigger", 0, false, true, false, "(null)"},
        {"the engine suspended at the trigger", -1, false, true, false, "(null)"},
        {"a program compiled after the trigger", 0, false, false, true, "(null)"},
        {"a multi program compiled after the trigger", -1, false, false, true, "(null)"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto engine = MakeEngine();
        AddInstrument(*engine, 0);
        engine->SetScriptSource(r.address, 0, source, true);
        ASSERT_EQ(1, engine->GetScriptControlCount(r.address, 0, ScriptControlKnob));
        engine->SetScriptBypass(r.address, 0, r.bypass);
        engine->SetScriptControlValue(r.address, 0, ScriptControlKnob, 0, 42, 0);
        // The suspension covers only the trigger and is lifted before the block. So a label that
        // stays empty shows that the moment of the trigger counts, not the state in which the
        // block finds the slot. For address -1 the whole engine is suspended, for address 0 only
        // slot 0.
        if (r.suspended && r.address < 0)
            engine->Suspend();
        else if (r.suspended)
            engine->SuspendSlot(0, false);
        engine->TriggerScriptControl(r.address, 0, ScriptControlKnob, 0);
        if (r.suspended && r.address < 0)
            engine->Resume();
        else if (r.suspended)
            engine->ResumeSlot(0, false);
        // The source is the same text again, so only the compiled program is new. The event
        // carries the program it was queued for, and that no longer matching is what keeps it from
        // running, even though an equal callback exists.
        if (r.recompiled)
            engine->SetScriptSource(r.address, 0, source, true);
        EXPECT_EQ("(null)", ControlText(*engine, r.address, 0, ScriptControlKnob, 0, 7)) << "before the block";
        // This block takes the event out of the hand-off and runs it or drops it. Dropped events
        // must leave the pool too, or bypassed and recompiled scripts would gradually fill it.
        engine->ProcessEvents(64);
        EXPECT_EQ(r.label, ControlText(*engine, r.address, 0, ScriptControlKnob, 0, 7));
        EXPECT_EQ(nullptr, engine->uiEventPool.GetHead()) << "the event is gone, run or not";
    }
}

// The editor's events wait in a hand-off of fixed size for the next event
// pass; once it is full, further triggers are refused until a pass has
// taken them.
TEST(ScriptControls, TheHandOffRefusesEventsWhenFull)
{
    // Exactly ScriptEventHandOffCapacity events fit, and the one after is refused with false and
    // not written over an older one. Taking the events makes room again without running them, so
    // the refusal is temporary.
    ScriptPanel p;
    Engine& e = *p.engine;
    ScriptUiRecord event;
    event.Reset();
    event.address = 0;
    event.scriptSlot = 1;
    for (uint32_t i = 0; i < Engine::ScriptEventHandOffCapacity; ++i)
        EXPECT_TRUE(e.QueueScriptEvent(event)) << i;
    EXPECT_FALSE(e.QueueScriptEvent(event));
    e.TakeQueuedScriptEvents();
    EXPECT_TRUE(e.QueueScriptEvent(event));
}

// Taking a flag reads it and lowers it in one call. A change is therefore reported to one caller
// only: a second view polling the same script's flag would miss what the first has taken. A slot
// without a script reports no change.
TEST(ScriptControls, ChangeFlagsAreTakenOnce)
{
    ScriptPanel p;
    Engine& e = *p.engine;
    p.script->valuesChanged.store(true);
    p.script->controlsChanged.store(true);
    EXPECT_TRUE(e.TakeScriptValuesChanged(0, 1));
    EXPECT_FALSE(e.TakeScriptValuesChanged(0, 1));
    EXPECT_TRUE(e.TakeScriptControlsChanged(0, 1));
    EXPECT_FALSE(e.TakeScriptControlsChanged(0, 1));
    EXPECT_FALSE(e.TakeScriptValuesChanged(0, 5)) << "no script";
    p.script->DeclareControl(ScriptControlKnob);
    EXPECT_TRUE(e.TakeScriptControlsChanged(0, 1)) << "a declaration";
    // The panel's knob and the one just declared make 2, so 34 more bring the kind to its limit of
    // 36. The next declaration returns null, and code that declares controls has to check for that
    // before using the result.
    for (int32_t i = e.GetScriptControlCount(0, 1, 1); i < Script::ControlsPerKind; ++i)
        ASSERT_NE(nullptr, p.script->DeclareControl(ScriptControlKnob));
    EXPECT_EQ(nullptr, p.script->DeclareControl(ScriptControlKnob)) << "the 37th knob";
}

// Applying slot 1 goes through the instrument's other slots as well, so slots 2 and 3 are set up
// to show what that pass may touch. The restart mark asks for a compilation, and an edit not yet
// applied holds it back.
TEST(ScriptSlots, ApplyingCompilesOnlyTheSlotsThatAskForIt)
{
    auto engine = MakeEngine();
    Instrument* instrument = AddInstrument(*engine, 0);
    // Slot 2 holds a source but asks for no compilation; slot 3 asks, but
    // its source is being edited.
    instrument->scriptSlots[2].sourceText = String("on init\nend on");
    instrument->scriptSlots[2].restart = false;
    instrument->scriptSlots[3].sourceText = String("on init\nend on");
    instrument->scriptSlots[3].touchedButNotApplied = true;

    const char* const text = "on init\ndeclare $kept\nend on\non note\nend on\n";
    // With false as the last argument the text is only stored and marked as touched. The same call
    // with true, further down, compiles it and lowers both the touched and the restart mark.
    engine->SetScriptSource(0, 1, text, false);
    EXPECT_TRUE(instrument->scriptSlots[1].touchedButNotApplied);
    EXPECT_EQ(nullptr, instrument->scripts[1]) << "an edit compiles nothing";
    EXPECT_STREQ(text, instrument->scriptSlots[1].sourceText.Text());

    // A saved value is one text, the name and the value with a space between. The compilation
    // hands it to the script, and the empty pending list below shows that it has been used up:
    // "$kept 7" ends as 7 in the variable.
    instrument->scriptSlots[1].persistentVariables = {String("$kept 7")};
    engine->SetScriptSource(0, 1, text, true);
    EXPECT_FALSE(instrument->scriptSlots[1].touchedButNotApplied);
    EXPECT_FALSE(instrument->scriptSlots[1].restart);
    ASSERT_NE(nullptr, instrument->scripts[1]);
    EXPECT_TRUE(instrument->scripts[1]->controlsChanged.load());
    EXPECT_TRUE(instrument->scripts[1]->pendingPersistentValues.empty());
    // A variable is found by its name including the $ sign. Real variables have ids from
    // FirstVariableId on, so a smaller result means that the name was not found and must not be
    // read.
    const int32_t kept = instrument->scripts[1]->FindVariable("$kept");
    ASSERT_GE(kept, Script::FirstVariableId);
    EXPECT_EQ(7, instrument->scripts[1]->ReadVariable(kept, 0, 0)) << "the value handed in";
    EXPECT_EQ(nullptr, instrument->scripts[2]);
    // The edited slot lost its old program to the restart and compiles
    // nothing until the edit is applied.
    ASSERT_NE(nullptr, instrument->scripts[3]);
    EXPECT_EQ(nullptr, instrument->scripts[3]->callbacks);

    // Setting a password also leaves the slot unlocked, so whoever sets it can go on editing. The
    // three setters write to the slot's own record and compile nothing in these checks.
    engine->SetScriptPassword(0, 1, "pw");
    engine->SetScriptDescription(0, 1, "about");
    engine->SetScriptBypass(0, 1, true);
    EXPECT_STREQ("pw", instrument->scriptSlots[1].password.Text());
    EXPECT_TRUE(instrument->scriptSlots[1].unlocked);
    EXPECT_STREQ("about", instrument->scriptSlots[1].description.Text());
    EXPECT_TRUE(instrument->scriptSlots[1].bypass);
    EXPECT_FALSE(instrument->modified) << "slot texts do not mark the instrument";

    // The multi: the script is there before and after; applying clears its
    // program (and so its controls).
    engine->rack.multiScripts[3].DeclareControl(ScriptControlKnob);
    engine->SetScriptSource(-1, 3, "on init\nend on", true);
    EXPECT_FALSE(engine->rack.multiScriptSlots[3].restart);
    EXPECT_EQ(0, engine->GetScriptControlCount(-1, 3, ScriptControlKnob));
}

TEST(ScriptSlots, RestartingAllScriptsKeepsTheirPersistentValues)
{
    auto engine = MakeEngine();
    // Slot 2, program 5: an instrument that is neither in the first slot nor the first program of
    // its slot, so a restart that looked only there would miss it.
    Instrument* instrument = AddInstrument(*engine, 2 * 128 + 5);
    instrument->EnsureGroup();
    engine->SetScriptSource(2 * 128 + 5, 0, "on init\ndeclare $a\ndeclare @b\nend on\n", true);
    engine->SetScriptSource(-1, 6, "on init\ndeclare $m\nend on\n", true);
    ASSERT_NE(nullptr, instrument->scripts[0]);
    // make_persistent as the init callbacks' compile carries it out.
    auto persist = [&] {
        for (auto [script, name] : {std::pair{instrument->scripts[0], "$a"}, std::pair{instrument->scripts[0], "@b"},
                                    std::pair{&engine->rack.multiScripts[6], "$m"}}) {
            // The callback kind is set to init around the call, because persistence is declared
            // from an init callback. It is put back to none at once, so that the script is not
            // left looking as if it were inside a callback.
            script->currentCallbackKind = ScriptCallbackInit;
            script->MakePersistent(name);
            script->currentCallbackKind = ScriptCallbackNone;
        }
    };
    // The variables are marked before they get their values, so the restart has something to save.
    // The lambda fetches instrument->scripts[0] afresh at each call, which keeps it valid if the
    // restart puts another object there.
    persist();
    // Values as the scripts' runs leave them.
    instrument->scripts[0]->ApplyPersistentText("$a 5");
    instrument->scripts[0]->ApplyPersistentText("@b text");
    engine->rack.multiScripts[6].ApplyPersistentText("$m 1");
    const int32_t suspensions = engine->GetEngineSuspensionCount();

    engine->RestartAllScripts();
    // A count that has grown shows that the engine was suspended while the scripts were replaced.
    // The streaming pause count of 0 at the end is the counterpart: pauses taken during the
    // restart have been given back.
    EXPECT_GT(engine->GetEngineSuspensionCount(), suspensions);
    EXPECT_FALSE(instrument->scriptSlots[0].restart);
    EXPECT_TRUE(instrument->scriptSlots[0].persistentVariables.empty());
    // A recompiled program starts without the marks, so they are set again before the values are
    // asked for. The slot's saved list is already empty at this point, so the values can only come
    // from the scripts themselves.
    persist();
    std::vector<String> values;
    instrument->scripts[0]->GetPersistentVariables(values);
    ASSERT_EQ(2u, values.size());
    EXPECT_STREQ("$a 5", values[0].Text());
    EXPECT_STREQ("@b text", values[1].Text());
    // The vector still holds the instrument's two texts from the call above. A size of 1
    // afterwards shows that the getter replaces the contents and does not append to them.
    engine->rack.multiScripts[6].GetPersistentVariables(values);
    ASSERT_EQ(1u, values.size());
    EXPECT_STREQ("$m 1", values[0].Text());
    EXPECT_EQ(0, engine->streamingPauseCount);
}

// The editor's keyboards: a note queued before a block becomes an input
// event in that block and sounds exactly as the same note from the host at
// the start of the next block.
TEST(EditorNoteQueue, AQueuedNoteSoundsAsAMidiNoteOnAtTheNextBlockStart)
{
    // Both renders use the same sample, zone, note and block size and differ only in how the note
    // arrives. The queued one is entered before the first block of 512 frames and the host's is
    // placed at frame 512, the start of the second. The outputs must match bit for bit, so any
    // offset or difference in velocity shows.
    auto render = [](bool queued) {
        SoundingEngine s;
        s.AddZone(s.LoadSample(2, 20000, [](int32_t f, int32_t c) { return float(((f * 7 + c * 3) % 200) - 100) / 128.0f; }),
                  0, 127, 60);
        if (queued) {
            s.engine->QueueNoteEvent(0, 64, 90, false);
            return s.Play({}, 6000, {512});
        }
        return s.Play({NoteOn(512, 64, 90)}, 6000, {512});
    };
    StereoOut midi = render(false), queued = render(true);
    ASSERT_EQ(midi.left.size(), queued.left.size());
    EXPECT_EQ(0, std::memcmp(midi.left.data(), queued.left.data(), midi.left.size() * sizeof(float)));
    EXPECT_EQ(0, std::memcmp(midi.right.data(), queued.right.data(), midi.right.size() * sizeof(float)));
    // Two silent renders would also be equal. The peak makes sure that the comparison above was
    // made on a note that really sounded.
    float peak = 0.0f;
    for (float x : midi.left)
        peak = std::max(peak, std::fabs(x));
    EXPECT_GT(peak, 0.1f) << "the note sounds";
}

TEST(EditorNoteQueue, EntriesBecomeTheirEvents)
{
    auto engine = MakeEngine();
    AddInstrument(*engine, 0);
    AddInstrument(*engine, 3 * 128 + 2);
    engine->SetSlotMidiChannel(3, 12);
    // Expected channels count from 0, so slot 3 on channel 12 gives 11. Velocity 0 turns into a
    // note-off with release velocity 100. A pitch bend is moved up by 8192 and split into two
    // 7-bit halves, low one first: 0 becomes 8192, which is 0x00 and 0x40, and 8191 becomes 16383,
    // which is 0x7F twice. Only an aimed entry carries a target; the others hold -1.
    struct Row {
        int32_t address, key, value;
        bool aimed;
        int32_t type, channel, data1, data2, target;
    } rows[] = {
        {0, 60, 100, false, 0x90, 0, 60, 100, -1},
        {0, 61, 0, false, 0x80, 0, 61, 100, -1},
        {3 * 128 + 2, 62, 5, true, 0x90, 11, 62, 5, 3 * 128 + 2},
        {0, PendingPitchBend, 0, false, 0xE0, 0, 0x00, 0x40, -1},
        {0, PendingPitchBend, -8192, false, 0xE0, 0, 0x00, 0x00, -1},
        {0, PendingPitchBend, 8191, false, 0xE0, 0, 0x7F, 0x7F, -1},
        {0, PendingModulation, 33, false, 0xB0, 0, 1, 33, -1},
        {0, PendingProgramChange, 4, false, 0xC0, 0, 4, 0, -1},
    };
    // The rows are queued together and taken by one block, so the walk below also checks that they
    // come out in the order in which they went in, with none added.
    for (const Row& r : rows)
        engine->QueueNoteEvent(r.address, r.key, r.value, r.aimed);
    float left[64] = {}, *outputs[32] = {left};
    engine->ProcessBlock(outputs, 0, 64);
    const InputEvent* e = engine->midiEventPool.GetHead();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        ASSERT_NE(nullptr, e);
        EXPECT_EQ(r.type, e->type);
        EXPECT_EQ(r.channel, e->channel);
        EXPECT_EQ(r.data1, e->data1);
        EXPECT_EQ(r.data2, e->data2);
        EXPECT_EQ(r.target, e->targetAddress);
        e = e->next;
    }
    EXPECT_EQ(nullptr, e);
}

// The views pass their "aimed" as whatever integer they hold: it still
// names the instrument's slot channel and the instrument itself, never a
// MIDI channel taken from the address.
TEST(EditorNoteQueue, AnIntegerAimStillQueuesOnTheSlotChannel)
{
    auto engine = MakeEngine();
    AddInstrument(*engine, 2 * 128 + 44);
    engine->SetSlotMidiChannel(2, 7);
    const int32_t aimed = 1;
    engine->QueueNoteEvent(2 * 128 + 44, 60, 90, aimed);
    engine->QueueNoteEvent(2 * 128 + 44, 61, 90, 0);
    // The records are read before any block has run, while the entries are still waiting in the
    // order in which they were queued. Channel 7 becomes 6 in both. The aim changes only the
    // target, 300 for the first and -1 for the second.
    const PendingNoteEntry& first = engine->pendingNoteRecords[0];
    EXPECT_EQ(60, first.key);
    EXPECT_EQ(6, first.channel);
    EXPECT_EQ(2 * 128 + 44, first.target);
    const PendingNoteEntry& second = engine->pendingNoteRecords[1];
    EXPECT_EQ(61, second.key);
    EXPECT_EQ(6, second.channel);
    EXPECT_EQ(-1, second.target);
}

TEST(EditorNoteQueue, The257thNoteIsDropped)
{
    auto engine = MakeEngine();
    AddInstrument(*engine, 0);
    // The velocity runs from 1 to 100 and never reaches 0, since 0 would turn the entry into a
    // note-off. The keys repeat after 128, so the 256th entry has key 127, while the dropped 257th
    // would have had key 0. That is how the last event tells which one was lost.
    for (int32_t i = 0; i < 257; ++i)
        engine->QueueNoteEvent(0, i % 128, 1 + i % 100, false);
    int32_t taken = 0;
    // A key of -1 marks a free record, so counting keys from 0 up counts the waiting notes.
    // Special entries such as a pitch bend use keys of their own and are not part of this test.
    for (const PendingNoteEntry& entry : engine->pendingNoteRecords)
        taken += entry.key >= 0;
    EXPECT_EQ(256, taken);
    float left[64] = {}, *outputs[32] = {left};
    engine->ProcessBlock(outputs, 0, 64);
    EXPECT_EQ(256, engine->midiEventPool.GetCount());
    const InputEvent* last = engine->midiEventPool.GetTail();
    EXPECT_EQ(255 % 128, last->data1) << "the last one taken is the 256th";
    for (const PendingNoteEntry& entry : engine->pendingNoteRecords)
        EXPECT_EQ(-1, entry.key) << "all free after the block";
}

TEST(ChangeIndicators, FlagsActivityAndShownSlot)
{
    auto engine = MakeEngine();
    Engine& e = *engine;
    // A negative address sets the engine-wide bits, and an instrument's address sets those of its
    // slot whatever the program, so 2 * 128 + 9 is seen through 2 * 128. With 64 slots of 128
    // programs, 8192 is the first address past the instruments.
    e.SetFlagBit(-1, 7);
    e.SetFlagBit(2 * 128 + 9, 300);
    EXPECT_TRUE(e.TestFlagBit(-1, 7));
    EXPECT_TRUE(e.TestFlagBit(8192, 7)) << "an address past the instruments tests the engine-wide set";
    EXPECT_FALSE(e.TestFlagBit(0, 7));
    EXPECT_TRUE(e.TestFlagBit(2 * 128, 300)) << "the same slot";
    EXPECT_FALSE(e.TestFlagBit(3 * 128, 300));
    e.ClearChangedParameterFlags();
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s)
        for (int32_t w = 0; w < Engine::ChangedFlagWords; ++w)
            ASSERT_EQ(0u, e.rack.GetSlot(s)->changedParameterFlags[w]);
    for (uint32_t word : e.changedParameterFlags)
        EXPECT_EQ(0u, word);

    e.SetParameter(700, 0.5f, 0);
    EXPECT_TRUE(e.TestHostParameterActivity(700));
    EXPECT_FALSE(e.TestHostParameterActivity(701));
    EXPECT_FALSE(e.TestHostParameterActivity(1024));
    e.ClearAutomationActivity();
    EXPECT_FALSE(e.TestHostParameterActivity(700));

    InstrumentSlot& slot = *e.rack.GetSlot(4);
    // The two activities end differently: a note is reported once and then cleared, whereas a
    // purged sample goes on being reported however often it is asked for. The results 1 and 2 tell
    // the caller which of them it has.
    slot.activity = SlotActivityNotes;
    EXPECT_EQ(1, e.TakeSlotMidiActivity(4));
    EXPECT_EQ(0, e.TakeSlotMidiActivity(4));
    slot.activity = SlotActivityPurgedSample;
    EXPECT_EQ(2, e.TakeSlotMidiActivity(4));
    EXPECT_EQ(2, e.TakeSlotMidiActivity(4)) << "until the samples are purged or reloaded";

    // A step goes on in its direction, around the end of the rack if need be, until it meets an
    // occupied slot: from 20 upwards with only 5 occupied it passes 63 and arrives at 5. Direction
    // 0 moves only when the shown slot is empty. With nothing occupied the step is a plain move by
    // one that wraps.
    struct StepRow {
        const char* name;
        std::vector<int32_t> occupied;
        int32_t from, direction, expected;
    } steps[] = {
        {"up from 63 wraps to 0", {0, 9}, 63, 1, 0},
        {"only 5 occupied, up", {5}, 20, 1, 5},
        {"only 5 occupied, down", {5}, 20, -1, 5},
        {"only 5 occupied, stay", {5}, 20, 0, 5},
        {"down from 0 wraps to 63", {63}, 0, -1, 63},
        {"an occupied shown slot stays", {7, 8}, 7, 0, 7},
        {"none occupied, up from 63", {}, 63, 1, 0},
        {"none occupied, down from 0", {}, 0, -1, 63},
        {"none occupied, stay", {}, 12, 0, 12},
    };
    for (const StepRow& r : steps) {
        SCOPED_TRACE(r.name);
        auto stepping = MakeEngine();
        for (int32_t s : r.occupied)
            AddInstrument(*stepping, s * 128);
        stepping->shownSlot = r.from;
        stepping->StepShownSlot(r.direction);
        EXPECT_EQ(r.expected, stepping->shownSlot);
    }
}

TEST(ChangeIndicators, ControllerActivityAndOfflineMode)
{
    SoundingEngine s;
    s.Play({{0, 0xB0, 7, 90}}, 64, {64});
    EXPECT_TRUE(s.engine->TestMidiControllerActivity(7));
    EXPECT_FALSE(s.engine->TestMidiControllerActivity(8));
    s.engine->ClearAutomationActivity();
    EXPECT_FALSE(s.engine->TestMidiControllerActivity(7));

    // The wish is only noted here, and the render mode changes when a block starts. The empty Play
    // calls exist to run that one block, once for switching on and once for switching off.
    s.engine->SetDeferredFlag(true);
    EXPECT_FALSE(s.engine->GetRenderMode()) << "taken over by the next block";
    s.Play({}, 64, {64});
    EXPECT_TRUE(s.engine->GetRenderMode());
    s.engine->SetDeferredFlag(false);
    s.Play({}, 64, {64});
    EXPECT_FALSE(s.engine->GetRenderMode());
}

// Adding and removing are not symmetrical. An assignment goes to the given group and to the groups
// selected for editing, while a removal touches only the group it names. Groups 0 and 2 are
// selected and 1 is not, so the counts after each call show which lists were reached.
TEST(ChangeIndicators, AutomationAssignmentsAndTheirChangeMarks)
{
    auto engine = MakeEngine();
    Instrument* instrument = AddInstrument(*engine, 0);
    instrument->EnsureGroup();
    instrument->AddGroup(-1);
    instrument->AddGroup(-1);
    ASSERT_EQ(3, instrument->GetGroupCount());
    instrument->GetGroup(0)->selectedForEdit = 1;
    instrument->GetGroup(1)->selectedForEdit = 0;
    instrument->GetGroup(2)->selectedForEdit = 1;

    EXPECT_EQ(0, engine->AddAutomation(0, 2, 1, false, 15, AutObjAddressMidiController, 20));
    EXPECT_EQ(1u, instrument->GetGroup(0)->automation.GetCount());
    EXPECT_EQ(0u, instrument->GetGroup(1)->automation.GetCount());
    EXPECT_EQ(1u, instrument->GetGroup(2)->automation.GetCount());
    EXPECT_EQ(0, engine->AddAutomation(0, -1, 3, true, 116, AutObjAddressHostParameter, 4));
    EXPECT_EQ(1u, instrument->automation.GetCount()) << "the instrument level, once";

    AutObj& bound = *instrument->GetGroup(2)->automation.GetElement(0);
    // The last argument decides whether the mark is cleared. With false the call only looks, so
    // the mark is still there for the following call with true, after which it is gone. A newly
    // added assignment is not marked as changed.
    EXPECT_EQ(0, engine->TakeAutomationChange(0, 2, 1, false, 15, true));
    bound.changed = true;
    EXPECT_EQ(1, engine->TakeAutomationChange(0, 2, -1, false, 15, false)) << "a negative index fits any";
    EXPECT_EQ(1, engine->TakeAutomationChange(0, 2, 1, false, 15, true));
    EXPECT_EQ(0, engine->TakeAutomationChange(0, 2, 1, false, 15, true));
    bound.changed = true;
    // The mark was raised just before, so these zeros come from the mismatch: index 2 where the
    // assignment has 1, then an address that names no instrument.
    EXPECT_EQ(0, engine->TakeAutomationChange(0, 2, 2, false, 15, true)) << "another slot";
    EXPECT_EQ(0, engine->TakeAutomationChange(-1, 2, 1, false, 15, true));
    instrument->automation.GetElement(0)->changed = true;
    EXPECT_EQ(0, engine->TakeAutomationChange(0, -1, 3, false, 116, false)) << "the insert-chain flag differs";
    EXPECT_EQ(1, engine->TakeAutomationChange(0, -1, 3, true, 116, false));

    EXPECT_EQ(0, engine->RemoveAutomation(0, 2, 1, false, 15, AutObjAddressMidiController, 20));
    EXPECT_EQ(1u, instrument->GetGroup(0)->automation.GetCount()) << "only the given group loses it";
    EXPECT_EQ(0u, instrument->GetGroup(2)->automation.GetCount());

    EXPECT_EQ(0, engine->TakeAutomationChange(1, -1, 3, true, 116, false)) << "an empty program of the slot";

    // The slot's parameters go to the rack slot's list whatever the group,
    // and its marks are taken without the insert-chain flag.
    AutObjArray& slotList = engine->rack.GetSlot(0)->automation;
    // Parameter 142 belongs to the slot, not to a group. The call still runs once for group 2 and
    // once for selected group 0, which puts two objects into the slot's list, while group 0's own
    // list keeps its single entry.
    EXPECT_EQ(0, engine->AddAutomation(0, 2, 0, false, 142, AutObjAddressMidiController, 30));
    ASSERT_EQ(2u, slotList.GetCount()) << "for group 2 and the selected group 0";
    EXPECT_EQ(1u, instrument->GetGroup(0)->automation.GetCount());
    slotList.GetElement(0)->changed = true;
    EXPECT_EQ(1, engine->TakeAutomationChange(0, 1, 0, true, 142, true));

    // A removal needs the list's object to match in mode, number, index
    // (its own negative index matches any) and, at the instrument level,
    // the insert-chain flag.
    struct RemoveRow {
        const char* name;
        int32_t group, objIdx;
        bool insertChain;
        int32_t mode, adress;
        uint32_t left;
    } removals[] = {
        {"insert-chain flag differs", -1, 3, false, AutObjAddressHostParameter, 4, 1},
        {"mode differs", -1, 3, true, AutObjAddressMidiController, 4, 1},
        {"number differs", -1, 3, true, AutObjAddressHostParameter, 5, 1},
        {"index differs", -1, 7, true, AutObjAddressHostParameter, 4, 1},
        {"all match", -1, 3, true, AutObjAddressHostParameter, 4, 0},
    };
    for (const RemoveRow& r : removals) {
        engine->RemoveAutomation(0, r.group, r.objIdx, r.insertChain, 116, r.mode, r.adress);
        EXPECT_EQ(r.left, instrument->automation.GetCount()) << r.name;
    }
    engine->AddAutomationObject(0, 1, -1, false, 15, AutObjAddressMidiController, 21);
    ASSERT_EQ(1u, instrument->GetGroup(1)->automation.GetCount());
    engine->RemoveAutomation(0, 1, 5, true, 15, AutObjAddressMidiController, 21);
    EXPECT_EQ(0u, instrument->GetGroup(1)->automation.GetCount()) << "any index, and no flag in a group";
    // The slot's list holds two equal objects here, and one call removes one of them, leaving 1.
    engine->RemoveAutomation(0, 0, 0, false, 142, AutObjAddressMidiController, 30);
    EXPECT_EQ(1u, slotList.GetCount());
}

TEST(ViewServices, PreviewVolumePortsAndSpecialPaths)
{
    auto engine = MakeEngine();
    // The preferences outlive this engine and are shared by the process, so the old volume is kept
    // and put back. The checks in between are EXPECTs, which do not leave the test early and skip
    // that step.
    const int32_t saved = GetPreferences().previewVolume;
    // The preference grows by 600 for each halving of the gain, that is -600 times its base-2
    // logarithm: 0.5 gives 600, 0.25 gives 1200, 2 gives -600 and 0.3 gives 1042. A gain of 0 or
    // below has no logarithm and is stored as INT32_MAX, which has to turn back into 0 when it is
    // applied.
    struct Row {
        float gain;
        int32_t preference;
    } rows[] = {{1.0f, 0}, {0.5f, 600}, {0.25f, 1200}, {2.0f, -600}, {0.3f, 1042}, {0.0f, INT32_MAX}, {-1.0f, INT32_MAX}};
    for (const Row& r : rows) {
        engine->SetPreviewVolume(r.gain);
        EXPECT_EQ(r.preference, GetPreferences().previewVolume) << r.gain;
    }
    engine->SetPreviewVolume(0.0f);
    engine->SetPreviewVolume(1.0f);
    engine->SetPreviewVolume(0.0f);
    engine->ApplyPreviewVolume();
    EXPECT_EQ(0.0f, engine->GetPreviewVolume()) << "a muted preview stays muted after a restart";
    GetPreferences().previewVolume = saved;

    String names[4];
    EXPECT_EQ(1, engine->GetMidiInputPortNames(names));
    EXPECT_STREQ("from host", names[0].Text());
    for (int32_t i = 1; i < 4; ++i)
        EXPECT_STREQ("not available", names[i].Text());
    // Six ports are named, at every third entry, so the lookup has to pass over unnamed entries
    // between them. The caller's array has room for four names, and writing a fifth would run past
    // its end.
    for (int32_t p = 0; p < 6; ++p) {
        engine->hostPorts[p * 3].name = String(std::to_string(p).c_str());
        engine->hostPorts[p * 3].enginePort = p % 4;
    }
    EXPECT_EQ(4, engine->GetMidiInputPortNames(names)) << "never more than four";
    EXPECT_STREQ("3", names[3].Text());

    Instrument* instrument = AddInstrument(*engine, 0);
    instrument->EnsureGroup();
    instrument->AddGroup(-1);
    EXPECT_FALSE(engine->HasSampleWithSpecialPath(0, 0, false));
    EXPECT_FALSE(engine->HasSampleWithSpecialPath(128, 0, false)) << "no instrument";

    // One zone of group 0 whose sample lies at each kind of path: only
    // plain files and container members are streamed from disk.
    ScratchFolder library;
    Path libraryFolder;
    libraryFolder.SetFromNativeText((library.Path() + "/").c_str());
    Path plain, member, converted, relative;
    plain.SetFromNativeText((library.Path() + "/drums/kick.wav").c_str());
    Path container, inside;
    container.SetFromNativeText("/banks/kit.vqs");
    inside.SetFromNativeText("kick.wav");
    ASSERT_TRUE(member.MakeContainerMember(container, inside));
    ConverterLocation location;
    location.FileType = 1;
    ConverterLocation::SetText(location.SourcePath, u"/nowhere/bank.sf2");
    converted.SetConverterLocation(location);
    relative = plain.MakeLibraryRelative(libraryFolder);
    struct PathRow {
        const char* name;
        Path path;
        PathKind kind;
        bool special;
    } paths[] = {{"empty", Path(), PathKind::Empty, true},
                 {"plain file", plain, PathKind::FileSystem, false},
                 {"container member", member, PathKind::ThroughContainer, false},
                 {"converter location", converted, PathKind::ConverterLocation, true},
                 {"library relative", relative, PathKind::LibraryRelative, true}};
    Sample sample;
    Zone& zone = *instrument->GetZone(instrument->AddZone(0));
    // The zone is given the address of a local sample, which is destroyed before the engine
    // because it was declared later. The pointer is therefore set back to null at the end, so that
    // the engine's teardown does not find a sample that is gone.
    zone.sample = &sample;
    for (const PathRow& r : paths) {
        SCOPED_TRACE(r.name);
        sample.filePath = r.path;
        ASSERT_EQ(sample.filePath.GetKind(), r.kind);
        // The zone is moved between the two groups and both are asked each time, which shows that
        // the group limits the search and not merely the instrument. The plain and container paths
        // give false either way, so it is the special rows that prove this.
        zone.groupIndex = 0;
        EXPECT_EQ(engine->HasSampleWithSpecialPath(0, 0, false), r.special);
        EXPECT_FALSE(engine->HasSampleWithSpecialPath(0, 1, false)) << "another group's zone";
        EXPECT_FALSE(engine->HasSampleWithSpecialPath(InstrumentRack::AddressLimit, 0, false))
            << "the output section unless allowed";
        zone.groupIndex = 1;
        EXPECT_EQ(engine->HasSampleWithSpecialPath(0, 1, false), r.special);
        EXPECT_FALSE(engine->HasSampleWithSpecialPath(0, 0, false));
    }
    zone.sample = nullptr;
}

TEST(ViewServices, KeyMapsWheelsAndKeyStates)
{
    auto engine = MakeEngine();
    Engine& e = *engine;
    // The map uses 0, 1 and 2, so a 9 left over would show an entry that was not written. For an
    // empty slot the call returns -1 and still clears the map, so a view can draw it without
    // looking at the result.
    std::vector<uint8_t> map(128, 9);
    EXPECT_EQ(-1, e.GetSlotKeyMap(2, map.data()));
    EXPECT_EQ(std::vector<uint8_t>(128, 0), map) << "an empty slot";

    Instrument* instrument = AddInstrument(e, 2 * 128);
    instrument->EnsureGroup();
    Zone* zone = instrument->GetZone(instrument->AddZone(0));
    // Keys in the zone read 1 and keys that start a group read 2, and 2 wins where both apply: 46
    // and 47 lie in the zone's 36 to 47 and in the criterion's 46 to 50. The controller criterion
    // covers 0 to 127 but its numbers are not keys, so it must not light anything.
    zone->lowKey = 36;
    zone->highKey = 47;
    StartCriteria* criteria = instrument->GetGroup(0)->startCriteria;
    criteria[1].mode = StartCriteriaOnKey;
    criteria[1].key_min = 24;
    criteria[1].key_max = 26;
    criteria[2].mode = StartCriteriaOnKey;
    criteria[2].key_min = 46;
    criteria[2].key_max = 50;
    criteria[3].mode = StartCriteriaOnController;
    criteria[3].key_min = 0;
    criteria[3].key_max = 127;
    EXPECT_EQ(0, e.GetSlotKeyMap(2, map.data()));
    for (int32_t k = 0; k < 128; ++k) {
        const uint8_t expected = (k >= 24 && k <= 26) || (k >= 46 && k <= 50) ? 2 : k >= 36 && k <= 47 ? 1 : 0;
        ASSERT_EQ(expected, map[size_t(k)]) << "key " << k;
    }
    // The map has 128 entries, so filling up to a stored 400 would write far past its end. Key 127
    // being lit shows that the range is cut and not discarded.
    criteria[2].key_max = 400;
    EXPECT_EQ(0, e.GetSlotKeyMap(2, map.data())) << "a stored range past the keyboard is cut";
    EXPECT_EQ(2, map[127]);

    // A bank shows its current program; a program without instrument, like
    // a single-instrument slot whose instrument is not program 0, shows none.
    for (int32_t program : {3, 7}) {
        Instrument* held = AddInstrument(e, 5 * 128 + program);
        held->EnsureGroup();
        Zone* only = held->GetZone(held->AddZone(0));
        // Each instrument's zone covers only the key equal to its program number, so the lit key
        // tells which program the map was made from: 7 lights key 7, and the unoccupied program 4
        // lights none and returns -1.
        only->lowKey = int16_t(program);
        only->highKey = int16_t(program);
    }
    InstrumentSlot& bank = *e.rack.GetSlot(5);
    bank.state = SlotMultiProgram;
    struct BankRow {
        int32_t current, result, lit;
    } banks[] = {{7, 0, 7}, {3, 0, 3}, {4, -1, -1}};
    for (const BankRow& r : banks) {
        bank.currentProgram = r.current;
        std::fill(map.begin(), map.end(), uint8_t(9));
        EXPECT_EQ(r.result, e.GetSlotKeyMap(5, map.data())) << "program " << r.current;
        std::vector<uint8_t> expected(128, 0);
        if (r.lit >= 0)
            expected[size_t(r.lit)] = 1;
        EXPECT_EQ(expected, map) << "program " << r.current;
    }
    bank.state = SlotSingleProgram;
    EXPECT_EQ(-1, e.GetSlotKeyMap(5, map.data())) << "a single instrument at program 3";

    float modulation = -1.0f, bend = -1.0f;
    // Channel 0 here means that the slot listens on every channel, and numbers from 1 up name one.
    // Channels 0 and 2 are given different wheel positions so that the source can be recognised.
    // Full bend is 8191 / 8192, about 0.99988, since the upward half has one step fewer than the
    // downward half.
    e.SetSlotMidiChannel(2, 0);
    e.ReceiveMidiEvent(0xE0, 0x7F, 0x7F, 0, 0);
    e.ReceiveMidiEvent(0xB0, 1, 127, 0, 0);
    e.ReceiveMidiEvent(0xE2, 0x00, 0x00, 0, 0);
    e.ReceiveMidiEvent(0xB2, 1, 64, 0, 0);
    EXPECT_EQ(0, e.GetSlotWheelValues(2, modulation, bend));
    EXPECT_NEAR(0.99988f, bend, 1e-5f) << "an omni slot reads channel 0";
    EXPECT_EQ(1.0f, modulation);
    e.SetSlotMidiChannel(2, 3);
    e.GetSlotWheelValues(2, modulation, bend);
    EXPECT_EQ(-1.0f, bend);
    EXPECT_NEAR(64.0f / 127.0f, modulation, 1e-7f);

    // The second field tells whether the key has been released. A released key still reports its
    // velocity (90 at key 61) until the states are cleared, so a view that polls slowly does not
    // miss a short note. The flag given to GetKeyStates selects which of the two sets is read.
    e.keyStates[0][60] = {100, 0};
    e.keyStates[0][61] = {90, 1};
    e.keyStates[1][62] = {80, 1};
    uint8_t states[128];
    e.GetKeyStates(states, false);
    EXPECT_EQ(100, states[60]);
    EXPECT_EQ(90, states[61]);
    e.GetKeyStates(states, true);
    EXPECT_EQ(80, states[62]);
    // With false only released keys are cleared, in both sets, and held key 60 stays. With true
    // held keys go as well.
    e.ClearKeyStates(false);
    EXPECT_EQ(100, e.keyStates[0][60].velocity) << "not released: untouched";
    EXPECT_EQ(0, e.keyStates[0][61].velocity);
    EXPECT_EQ(0, e.keyStates[0][61].released);
    EXPECT_EQ(0, e.keyStates[1][62].velocity);
    e.ClearKeyStates(true);
    EXPECT_EQ(0, e.keyStates[0][60].velocity);
}

// A group's filter under a rectangle LFO on its cutoff: block by block the
// knob's indicator shows the cutoff the voice's filter runs at (as the
// renderer reports it, on entering the block), which sits at the LFO's two
// levels.
TEST(ModulationMonitor, TheIndicatorFollowsTheCutoffTheFilterRunsAt)
{
    SoundingEngine s;
    // The sample lasts 132300 frames and is played at its root key, so it outlasts the 121 blocks
    // of 512 frames, 61952 in all, and the voice is there to be read throughout.
    s.AddZone(s.LoadSample(1, 44100 * 3, [](int32_t f, int32_t) { return float((f * 13) % 97 - 48) / 64.0f; }), 0,
              127, 60);
    EffectSlot& filter = *ProvideEffectSlot(s.group->insertFx[2]);
    filter.effectType = EffectFilter;
    filter.filter.type = 6;
    filter.filter.cutoff = 0.6f;
    IntMod& lfo = *ProvideIntMod(s.group->intMods[0]);
    lfo.kind = IntModLfo;
    lfo.lfo.type = 1;
    lfo.frequency = 4.0f;
    // A three-band equaliser two slots on, under the same LFO: the monitor
    // holds its values beside the filter's.
    EffectSlot& equaliser = *ProvideEffectSlot(s.group->insertFx[4]);
    equaliser.effectType = EffectFilter;
    equaliser.filter.type = 24;
    // The cutoff of 0.6 moved by 0.2 either way gives the two levels 0.4 and 0.8 checked below.
    // The second entry of a target is the insert slot, 2 for the filter and 4 for the equaliser.
    lfo.targets[0] = {23, 2, 0.2f};
    lfo.targets[1] = {25, 4, 0.2f};
    lfo.targetCount = 2;
    s.RebuildModulators();
    Engine& e = *s.engine;

    // The monitor watches one pair of instrument and group at a time. A query for a group without
    // a voice leaves that pair alone. With a voice, the first query sets the pair and still
    // returns -1, because a value is recorded only by a block that runs afterwards.
    EXPECT_EQ(-1.0f, e.GetModulationMonitorValue(0, 0, 2, 15)) << "no voice yet";
    EXPECT_EQ(-1, e.focusMonitor.instrumentAddress.load()) << "the pair stays";
    s.Play({NoteOn(0, 60)}, 512, {512});
    EXPECT_EQ(-1.0f, e.GetModulationMonitorValue(0, 0, 2, 15)) << "the first query turns the monitor";
    EXPECT_EQ(0, e.focusMonitor.instrumentAddress.load());

    // The lambda returns a value, so a fatal assertion cannot be used in it. The checks only
    // record a failure, and the conditional at the end keeps a missing voice or module from being
    // dereferenced.
    auto runningCutoff = [&e] {
        const Voice* voice = e.voicePool.GetHead();
        EXPECT_NE(nullptr, voice);
        EXPECT_NE(nullptr, voice->insertModules[2]);
        return voice != nullptr && voice->insertModules[2] != nullptr ? voice->insertModules[2]->GetModulatedValue(0)
                                                                        : -1.0f;
    };
    // The monitor shows the cutoff with which a block began, so the module is read before the
    // block and the result compared after it. The value read at the end of each round serves the
    // next one. Comparing with a reading taken after the same block would fail at the LFO's edges.
    float entering = runningCutoff();
    int32_t low = 0, high = 0;
    for (int32_t block = 0; block < 120; ++block) {
        s.Play({}, 512, {512});
        const float expected =
            float(FormatParameterValue(15, ValueForm::Native, ValueForm::Normalized, entering, nullptr));
        const float shown = e.GetModulationMonitorValue(0, 0, 2, 15);
        ASSERT_EQ(expected, shown) << "block " << block;
        // The rectangle's edges are smoothed over a block or so.
        EXPECT_GE(shown, 0.39f);
        EXPECT_LE(shown, 0.81f);
        low += std::fabs(shown - 0.4f) < 0.01f;
        high += std::fabs(shown - 0.8f) < 0.01f;
        entering = runningCutoff();
    }
    EXPECT_GT(low + high, 100) << "mostly at the rectangle's two levels";
    EXPECT_GT(low, 30);
    EXPECT_GT(high, 30);

    // A query that cannot be answered must return -1 without turning the monitor, or one wrong
    // request would interrupt the indicators already being watched. An id also has to suit the
    // effect in its slot: cutoff 15 is refused on the equaliser in slot 4, and equaliser band 31
    // on the filter in slot 2.
    struct Row {
        const char* name;
        int32_t address, group, subIndex, id;
    } unanswered[] = {
        {"an id outside the table", 0, 0, 2, 17},
        {"a negative address", -1, 0, 2, 15},
        {"a negative group", 0, -1, 2, 15},
        {"a group without voices", 0, 5, 2, 15},
        {"an insert slot past 7", 0, 0, 8, 15},
        {"a negative insert slot", 0, 0, -1, 15},
        {"a modulator past 15", 0, 0, 16, 182},
        {"a send level past slot 7", 0, 0, 8, 86},
        {"a slot the renderers leave alone", 0, 0, 3, 15},
        {"a cutoff on the equaliser's slot", 0, 0, 4, 15},
        {"a resonance on the equaliser's slot", 0, 0, 4, 16},
        {"lo-fi noise on the equaliser's slot", 0, 0, 4, 49},
        {"a panner distance on the equaliser's slot", 0, 0, 4, 70},
        {"a panner y shift on the equaliser's slot", 0, 0, 4, 73},
        {"an equaliser band on the filter's slot", 0, 0, 2, 31},
        {"a bandwidth on the filter's slot", 0, 0, 2, 32},
        {"a drive on the filter's slot", 0, 0, 2, 43},
        {"a spread on the filter's slot", 0, 0, 2, 53},
        {"a saturation on the filter's slot", 0, 0, 2, 57},
        {"lo-fi bits on the filter's slot", 0, 0, 2, 47},
        {"a lo-fi sample rate on the filter's slot", 0, 0, 2, 48},
        {"a send level on the filter's slot", 0, 0, 2, 79},
    };
    for (const Row& r : unanswered) {
        EXPECT_EQ(-1.0f, e.GetModulationMonitorValue(r.address, r.group, r.subIndex, r.id)) << r.name;
        EXPECT_EQ(0, e.focusMonitor.groupIndex.load()) << r.name << ": the pair stays";
    }
    EXPECT_GE(e.GetModulationMonitorValue(0, 0, 2, 15), 0.0f) << "still watched";
    EXPECT_GE(e.GetModulationMonitorValue(0, 0, 4, 31), 0.0f) << "the equaliser's first band";
    EXPECT_GE(e.GetModulationMonitorValue(0, 0, 4, 39), 0.0f) << "the equaliser's last gain";
}

TEST(ModulationMonitor, WatchingAnotherGroupStartsAfresh)
{
    SoundingEngine s;
    // Both groups use the same sample over the full keyboard, so a single note on key 60 starts a
    // voice in each. Either group can then be watched, and a -1 is due to the change of group and
    // not to a missing voice.
    Sample* sample = s.LoadSample(1, 44100, [](int32_t f, int32_t) { return float(f % 50) / 100.0f; });
    s.AddZone(sample, 0, 127, 60);
    ASSERT_EQ(1, s.instrument->AddGroup(-1));
    s.AddZone(sample, 0, 127, 60, 1);
    // The second zone is placed in group 1 after the groups were made, so the index from groups to
    // zones is rebuilt before the note is played.
    s.instrument->RebuildGroupZoneIndex();
    // The monitor shows a voice's volume while something modulates it.
    for (int32_t g = 0; g < 2; ++g) {
        Group& group = *s.instrument->GetGroup(g);
        IntMod& lfo = *ProvideIntMod(group.intMods[0]);
        lfo.kind = IntModLfo;
        lfo.frequency = 2.0f;
        lfo.targets[0] = {2, -1, 0.5f};
        lfo.targetCount = 1;
        group.RebuildDspObjects(true);
    }
    Engine& e = *s.engine;
    s.Play({NoteOn(0, 60)}, 256, {256});
    // Every change of group costs one query that returns -1, and the value comes after the next
    // block. The last line shows that going back is no exception, although group 0 had a value
    // before. Two views that asked for different groups in turn would therefore keep resetting
    // each other and see only -1.
    EXPECT_EQ(-1.0f, e.GetModulationMonitorValue(0, 0, 0, 138));
    s.Play({}, 256, {256});
    EXPECT_GE(e.GetModulationMonitorValue(0, 0, 0, 138), 0.0f);
    EXPECT_EQ(-1.0f, e.GetModulationMonitorValue(0, 1, 0, 138)) << "the other group's first query";
    s.Play({}, 256, {256});
    EXPECT_GE(e.GetModulationMonitorValue(0, 1, 0, 138), 0.0f);
    EXPECT_EQ(-1.0f, e.GetModulationMonitorValue(0, 0, 0, 138)) << "and back: an older value does not count";
}

} // namespace
