// The event, note and MIDI commands run against an engine stand-in that
// writes down the services they call: the values they pass after checking,
// the warnings a user reads, play_note's new note and its end, and a
// command used as a value.

#include "gp/src/Memory/MemoryHeap.h"
#include "gp/src/Memory/MemorySystem.h"
#include "tests/script/ScriptCommandHost.h"
#include "tests/script/ScriptTestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

namespace script_note_commands_test {

// The bodies below address this event as 5, so the id must stay in step with their texts.
constexpr int32_t EventId = 5;
// Time counts 1024 ticks to a sample frame: 10 whole frames and 300 ticks make 10540, the time
// seen in the expected calls. A service that takes frames gets 10, as ResetReleaseTriggerCounter
// does.
constexpr int32_t EventTime = 10 * 1024 + 300;
constexpr int32_t Channel = 2;

// A script in rack slot 0 (address 0, script slot 3), or a multi script, on
// the stand-in, with an event of each kind its callbacks run for.
struct CommandRig {
    CommandRig(const std::string& text, bool multi = false)
    {
        // Address -1 marks a multi script, 0 the instrument of rack slot 0. Binding comes before
        // compiling, and the services called later get this address and script slot 3 as
        // arguments.
        script.Bind(&host, multi ? -1 : 0, 3);
        script.ClearProgram();
        script.Compile(text.c_str());
        // The table has 8 entries, so groups 0 to 7 exist and disallow_group(8) is refused with a
        // warning. It is allocated from ModelHeap and handed over to the script.
        script.SwapGroupTable(static_cast<int16_t*>(ModelHeap->Allocate(8 * sizeof(int16_t))), 8);
        // The casts give the four records one common type, which the list needs. All get the same
        // id, time and channel, so an expected call reads the same whichever callback made it.
        for (EventRecord* event : {static_cast<EventRecord*>(&note), static_cast<EventRecord*>(&controller),
                                   static_cast<EventRecord*>(&input), static_cast<EventRecord*>(&ui)}) {
            event->id = EventId;
            event->time = EventTime;
            event->channel = Channel;
        }
        note.key = 60;
        note.velocity = 100;
    }
    void Reset()
    {
        note.Reset();
        controller.Reset();
        input.Reset();
        ui.Reset();
    }
    int32_t Run(int32_t kind)
    {
        if (kind == ScriptCallbackUiControl) {
            // A ui_control callback belongs to one control, so the record names the variable of
            // $knob and the program it comes from. Both are looked up at run time, because they
            // exist only once the text is compiled.
            ui.value = script.FindVariable("$knob");
            ui.program = script.program.load();
            return script.RunCallback(kind, ui);
        }
        // Note and release callbacks share the note record, midi_in takes the input event and the
        // rest the controller record. The casts make the choice a reference and not a copy, so
        // what a script changes, such as groupMask or ignoringScript, can be read from the rig
        // afterwards.
        EventRecord& event = kind == ScriptCallbackNote || kind == ScriptCallbackRelease ? static_cast<EventRecord&>(note)
                             : kind == ScriptCallbackMidiIn ? static_cast<EventRecord&>(input)
                                                            : static_cast<EventRecord&>(controller);
        return script.RunCallback(kind, event);
    }
    // Reads a plain variable by its script name after a run; the first 0 is the array index, which
    // a plain variable does not need.
    int32_t Value(const char* name) { return script.ReadVariable(script.FindVariable(name), 0, 0); }

    // The host is declared before the script bound to it, so it is built first and destroyed last,
    // and the script's pointer stays valid for the script's whole life.
    CommandHost host;
    Script script;
    NoteRecord note;
    ControllerRecord controller;
    InputEvent input;
    ScriptUiRecord ui;
};

const char* CallbackName(int32_t kind)
{
    switch (kind) {
    case ScriptCallbackNote: return "note";
    case ScriptCallbackRelease: return "release";
    case ScriptCallbackController: return "controller";
    case ScriptCallbackMidiIn: return "midi_in";
    // The name goes straight into the program text, so it carries the control in brackets. It
    // compiles only if $knob is declared, which Program does for this kind.
    case ScriptCallbackUiControl: return "ui_control($knob)";
    default: return "init";
    }
}

std::string Program(int32_t kind, const std::string& body)
{
    // The knob is declared only where the callback header names it.
    const std::string knob = kind == ScriptCallbackUiControl ? "declare ui_knob $knob (0, 9, 1)\n" : "";
    // $after := 1 is the last statement of the callback, so reading it back tells whether the body
    // ran through (1) or ended the callback early (0). $id and $turns are there for bodies that
    // keep a result or count loop passes.
    return "on init\ndeclare $id\ndeclare $after\ndeclare $turns\n" + knob + "end on\non " +
           std::string(CallbackName(kind)) + "\n" + body +
           "\n$after := 1\nend on\n";
}

// Adds the prefix the script puts before each posted warning, so the tables hold only the part
// that differs.
std::vector<std::string> Warnings(std::initializer_list<const char*> texts)
{
    std::vector<std::string> all;
    for (const char* text : texts)
        all.push_back(std::string("SCRIPT WARNING: ") + text);
    return all;
}

TEST(ScriptNoteCommands, EachCommandChecksItsOperandsAndCallsItsService)
{
    constexpr int32_t N = ScriptCallbackNote, R = ScriptCallbackRelease, C = ScriptCallbackController,
                      M = ScriptCallbackMidiIn;
    // Each row gives a body, the service calls it must cause and the warnings it must post. A
    // value out of range is either clamped and passed on (key 130 becomes 127) or refuses the
    // command, leaving calls empty. Volume doubles per 6000 (-6000 gives 0.5), tune per 1200000,
    // and pan divides by 1000. Fade times in microseconds reach the service in milliseconds: 2500
    // becomes 2.5. by_marks sets the top bit over the mark bits, so by_marks(2) is -2147483646.
    const struct {
        int32_t callback;
        bool multi;
        const char* body;
        std::vector<std::string> calls;
        std::vector<std::string> warnings;
    } cases[] = {
        {N, false, "change_note(by_marks(1), 60)", {}, Warnings({"change_note: event adressing via marks not allowed!"})},
        {N, false, "change_note(-1, 60)", {}, Warnings({"change_note: event adressing via marks not allowed!"})},
        {N, false, "change_note(5, 130)", {"ChangeNoteKey(5, 0, 127)"},
         Warnings({"change_note: 'note' parameter out of range!"})},
        {N, false, "change_note(5, -3)", {"ChangeNoteKey(5, 0, 0)"},
         Warnings({"change_note: 'note' parameter out of range!"})},
        {N, false, "change_velo(5, 0)", {"ChangeNoteVelocity(5, 0, 1)"},
         Warnings({"change_velo: 'velo' parameter out of range!"})},
        {N, false, "change_velo(-1, 200)", {},
         Warnings({"change_velo: 'velo' parameter out of range!", "change_velo: event adressing via marks not allowed!"})},
        {N, false, "change_vol(5, 6000, 0)", {"ChangeVolTunePan(5, 0, 0, 0, 2)"}, {}},
        {N, false, "change_vol(5, -6000, 1)", {"ChangeVolTunePan(5, 0, 0, 1, 0.5)"}, {}},
        {N, false, "change_tune(5, 1200000, 0)", {"ChangeVolTunePan(5, 0, 2, 0, 2)"}, {}},
        {C, false, "change_pan(by_marks(2), -1000, 7)", {"ChangeVolTunePan(-2147483646, 0, 1, 1, -1)"}, {}},
        {N, false, "set_kill_priority(5, 0)", {"SetKillPriority(5, 0, 1)"},
         Warnings({"kill priority must be between 1 and 1000"})},
        {N, false, "set_kill_priority(-1, 5000)", {"SetKillPriority(-1, 0, 1000)"},
         Warnings({"kill priority must be between 1 and 1000"})},
        {N, false, "set_event_par(5, 7, 9)", {"SetEventPar(5, 0, 7, 9)"}, {}},
        {M, true, "set_event_par(-1, 1, 2)", {"SetEventPar(-1, -1, 1, 2)"}, {}},
        {N, false, "set_event_mark(5, 3)", {"SetEventMarks(5, 0, 3)"}, {}},
        {N, false, "fade_in(5, 10000)", {"FadeInEvents(5, 0, 10)"}, {}},
        {C, false, "fade_out(-1, 2500, 2)", {"FadeOutEvents(-1, 0, 2.5, 1)"}, {}},
        // A negative time is no fade, not a fade the other way.
        {N, false, "fade_out(5, -5000, 1)", {"FadeOutEvents(5, 0, 0, 1)"}, {}},
        {N, false, "fade_in(5, -5000)", {"FadeInEvents(5, 0, 0)"}, {}},
        {N, false, "note_off(5)", {"ScriptNoteOff(5, 0, 10540, 0, 0)"}, {}},
        {R, false, "note_off_no_cb(by_marks(1))", {"ScriptNoteOff(-2147483647, 0, 10540, 1, 1)"}, {}},
        {N, false, "ignore_event(5)", {"IgnoreEvent(5, 0, 3)"}, {}},
        {N, false, "dont_use_machine_mode(5)", {"DontUseMachineMode(5, 0)"}, {}},
        {C, false, "_will_never_terminate(-1)", {"WillNeverTerminate(-1, 0)"}, {}},
        {N, false, "_reset_rls_trig_counter(128)", {}, Warnings({"wrong note number in _reset_rls_trig_counter()"})},
        {N, false, "_reset_rls_trig_counter(60)", {"ResetReleaseTriggerCounter(0, 60, 10)"}, {}},
        {C, false, "set_controller(128, 8192)", {"ScriptSetController(2, 0, 3, 224, 128, 8192, 10540)"}, {}},
        {C, false, "set_controller(128, -8192)", {"ScriptSetController(2, 0, 3, 224, 128, -8192, 10540)"}, {}},
        {C, false, "set_controller(128, 8193)", {}, Warnings({"set_controller: invalid parameter (value)"})},
        {C, false, "set_controller(7, 128)", {}, Warnings({"set_controller: invalid parameter (value)"})},
        {C, false, "set_controller(129, 0)", {}, Warnings({"set_controller: invalid parameter (controller)"})},
        {C, false, "set_controller(7, 100)", {"ScriptSetController(2, 0, 3, 176, 7, 100, 10540)"}, {}},
        {C, false, "set_rpn(16383, 16383)", {"ScriptSetController(2, 0, 3, 256, 16383, 16383, 10540)"}, {}},
        {C, false, "set_rpn(16384, 0)", {}, Warnings({"set_rpn / set_nrpn: invalid parameter (controller)"})},
        {C, false, "set_nrpn(1, -1)", {}, Warnings({"set_rpn / set_nrpn: invalid parameter (value)"})},
        {C, false, "set_nrpn(1, 2)", {"ScriptSetController(2, 0, 3, 257, 1, 2, 10540)"}, {}},
        {N, false, "_redirect_output(5, 1, 70)", {"RedirectOutput(5, 0, -1)"},
         Warnings({"redirect_output(): output index out of bounds!"})},
        {N, false, "_redirect_output(5, 1, 2)", {"RedirectOutput(5, 0, -1)"},
         Warnings({"redirect_output(): output not available!"})},
        {N, false, "_redirect_output(5, 1, 1)", {"RedirectOutput(5, 0, 2)"}, {}},
        {N, false, "_redirect_output(5, 2, 3)", {"RedirectOutput(5, 0, 68)"}, {}},
        {N, false, "_redirect_output(5, 2, 4)", {"RedirectOutput(5, 0, -1)"},
         Warnings({"redirect_output(): output index out of bounds!"})},
        {N, false, "_redirect_output(5, 0, 9)", {"RedirectOutput(5, 0, -1)"}, {}},
        {N, false, "_redirect_output(5, 3, 0)", {"RedirectOutput(5, 0, -1)"},
         Warnings({"redirect_output(): wrong output type!"})},
        {M, true, "set_midi(0, 300, 200, -5)", {"ScriptSetMidi(3, 0, 255, 127, 0, 10540)"},
         Warnings({"set_midi: invalid parameter (command) - using FFh instead",
                   "set_midi: invalid parameter (byte1) - using 7Fh instead",
                   "set_midi: invalid parameter (byte2) - using 0 instead"})},
        {M, true, "set_midi(63, -4, -1, 128)", {"ScriptSetMidi(3, 63, 0, 0, 127, 10540)"},
         Warnings({"set_midi: invalid parameter (command) - using 0 instead",
                   "set_midi: invalid parameter (byte1) - using 0 instead",
                   "set_midi: invalid parameter (byte2) - using 7Fh instead"})},
        {M, true, "set_midi(0, 256, 20000, 5)", {"ScriptSetMidi(3, 0, 256, 16383, 5, 10540)"},
         Warnings({"set_midi: invalid parameter (byte1) - using 3FFFh instead"})},
        {M, true, "set_midi(0, 257, 5, -1)", {"ScriptSetMidi(3, 0, 257, 5, 0, 10540)"},
         Warnings({"set_midi: invalid parameter (byte2) - using 0 instead"})},
        {M, true, "set_midi(64, 144, 60, 100)", {}, Warnings({"set_midi: invalid parameter (channel)"})},
        {M, true, "redirect_midi(7, 3, 5)", {}, Warnings({"redirect_midi(): target does not exist!"})},
        {M, true, "redirect_midi(7, 64, 0)", {}, Warnings({"redirect_midi(): slot index out of bounds!"})},
        {M, true, "redirect_midi(7, 1, 128)", {}, Warnings({"redirect_midi(): sub-index out of bounds!"})},
        {M, true, "redirect_midi(-1, 1, 2)", {"RedirectMidi(-1, 130)"}, {}},
        {M, true, "_delay_event_for_loading_slots(0)", {},
         Warnings({"wrong parameter supplied for _delay_event_for_loading_slots()"})},
        {M, true, "_delay_event_for_loading_slots(by_marks(1))", {},
         Warnings({"wrong parameter supplied for _delay_event_for_loading_slots()"})},
        {M, true, "_delay_event_for_loading_slots(7)", {"DelayEventForLoadingSlots(7)"}, {}},
    };
    // A new rig per row keeps calls, posts and variables of one command out of the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        CommandRig rig(Program(c.callback, c.body), c.multi);
        // A body that does not compile would look like a command that does nothing, so the row
        // stops here with the error text.
        ASSERT_EQ("", Text(rig.script.errorText));
        // 130 is slot 1, sub-index 2 (1 * 128 + 2), the one target redirect_midi can reach here.
        // Slot 3 with sub-index 5 would be 389, which is not in the set, hence its warning.
        rig.host.instruments.insert(130);
        rig.Run(c.callback);
        // Whole lists are compared, so an extra call, a missing one or a changed order fails as
        // well as a wrong value.
        EXPECT_EQ(c.calls, rig.host.calls);
        EXPECT_EQ(c.warnings, rig.host.posts);
        EXPECT_EQ(1, rig.Value("$after")) << "no warning of these ends the callback";
    }
}

TEST(ScriptNoteCommands, IgnoringAndGroupMasksActOnTheCurrentEvent)
{
    CommandRig controller(Program(ScriptCallbackController, "ignore_controller"));
    controller.Run(ScriptCallbackController);
    // The command writes the slot of the script that ignores the event, the 3 given to Bind, into
    // the event itself.
    EXPECT_EQ(3, controller.controller.ignoringScript);
    CommandRig midi(Program(ScriptCallbackMidiIn, "ignore_midi"), true);
    midi.Run(ScriptCallbackMidiIn);
    EXPECT_EQ(3, midi.input.ignoringScript);

    // The instrument has 8 groups; the mask holds 4096 bits.
    const struct {
        // A set bit bars a group. With -1 a command acts on all 4096 bits, not just on the 8
        // groups the instrument has, while any other index must lie in 0 to 7. A refused index
        // leaves the mask as it was: after disallow_group(2) and allow_group(-2), bit 2 is still
        // set.
        const char* body;
        size_t count;
        // The bits set among the first 16.
        std::vector<int32_t> low;
        const char* warning;
    } cases[] = {
        {"disallow_group(-1)", 4096, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, nullptr},
        {"disallow_group(-1)\nallow_group(-1)", 0, {}, nullptr},
        {"disallow_group(3)\ndisallow_group(7)", 2, {3, 7}, nullptr},
        {"disallow_group(-1)\nallow_group(0)", 4095, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, nullptr},
        {"disallow_group(8)", 0, {}, "SCRIPT WARNING: wrong group index in disallow_group!"},
        {"disallow_group(2)\nallow_group(-2)", 1, {2}, "SCRIPT WARNING: wrong group index in allow_group!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        CommandRig rig(Program(ScriptCallbackNote, c.body));
        ASSERT_EQ("", Text(rig.script.errorText));
        rig.Run(ScriptCallbackNote);
        size_t count = 0;
        std::vector<int32_t> low;
        for (int32_t g = 0; g < 4096; ++g) {
            // Each mask word holds 32 groups: group 37 is bit 5 of word 1.
            if ((rig.note.groupMask[g >> 5] >> (g & 31) & 1) == 0)
                continue;
            ++count;
            if (g < 16)
                low.push_back(g);
        }
        EXPECT_EQ(c.count, count);
        EXPECT_EQ(c.low, low);
        // A null warning in the table stands for no post at all, so a command that warns without
        // need fails too.
        EXPECT_EQ(c.warning != nullptr ? std::vector<std::string>{c.warning} : std::vector<std::string>{},
                  rig.host.posts);
    }
}

// What play_note queues: the note of the checked key and velocity at the
// event's time, its offset in frames, its link to the note it follows, and
// its end by the tick law.
TEST(ScriptNoteCommands, PlayNoteQueuesTheCheckedNoteAndItsEnd)
{
    // -1 is free as a marker because a real end is at least one tick after the start.
    constexpr int32_t None = -1;
    const struct {
        int32_t callback;
        const char* call;
        float rate;
        bool parentHeld;
        // Values before and after the check: -1 passes for key and velocity without a warning,
        // while other values below 0 become -1 with one. A velocity of 0 becomes 1, and values
        // over 127 become 127. The offset is in frames, cut: 999 µs at 44100 Hz are 44.06 frames,
        // so 44, and a negative offset becomes 0.
        int32_t key, velocity, offset;
        // The note's end in ticks after its start; None: no end.
        int64_t end;
        // The note it ends with; 0: none.
        int32_t endsWith;
        std::vector<std::string> warnings;
    } cases[] = {
        {ScriptCallbackNote, "play_note(60, 0, 0, 0)", 44100, true, 60, 1, 0, None, 0,
         Warnings({"play_note: 'velocity' parameter out of range!"})},
        {ScriptCallbackNote, "play_note(200, 100, 0, 0)", 44100, true, 127, 100, 0, None, 0,
         Warnings({"play_note: 'note' parameter out of range!"})},
        {ScriptCallbackNote, "play_note(-1, -1, 0, 0)", 44100, true, -1, -1, 0, None, 0, {}},
        {ScriptCallbackNote, "play_note(-5, 300, 0, 0)", 44100, true, -1, 127, 0, None, 0,
         Warnings({"play_note: 'velocity' parameter out of range!", "play_note: 'note' parameter out of range!"})},
        {ScriptCallbackNote, "play_note(60, -9, 0, 0)", 44100, true, 60, -1, 0, None, 0,
         Warnings({"play_note: 'velocity' parameter out of range!"})},
        // 16-bit values: 65596 is 60.
        {ScriptCallbackNote, "play_note(65596, 100, 0, 0)", 44100, true, 60, 100, 0, None, 0, {}},
        {ScriptCallbackNote, "play_note(60, 100, -1000, 0)", 44100, true, 60, 100, 0, None, 0, {}},
        {ScriptCallbackNote, "play_note(60, 100, 1000000, 0)", 44100, true, 60, 100, 44100, None, 0, {}},
        {ScriptCallbackNote, "play_note(60, 100, 999, 0)", 44100, true, 60, 100, 44, None, 0, {}},
        // 1000 µs at 44100 Hz: 45158.4 ticks, cut, less one.
        {ScriptCallbackNote, "play_note(60, 100, 0, 1000)", 44100, true, 60, 100, 0, 45157, 0, {}},
        {ScriptCallbackNote, "play_note(60, 100, 0, 1)", 44100, true, 60, 100, 0, 44, 0, {}},
        // 27.5625 frames: 28224 whole ticks, as wait counts them; one
        // millionth in single precision would fall just short of them.
        {ScriptCallbackNote, "play_note(60, 100, 0, 625)", 44100, true, 60, 100, 0, 28223, 0, {}},
        // Never less than one tick.
        {ScriptCallbackNote, "play_note(60, 100, 0, 1)", 100, true, 60, 100, 0, 1, 0, {}},
        // 60 s: past what the 32-bit time holds.
        {ScriptCallbackNote, "play_note(60, 100, 0, 60000000)", 44100, true, 60, 100, 0, 2709503999, 0, {}},
        {ScriptCallbackNote, "play_note(60, 100, 0, -1)", 44100, true, 60, 100, 0, None, EventId, {}},
        {ScriptCallbackRelease, "play_note(60, 100, 0, -1)", 44100, true, 60, 100, 0, None, 0, {}},
        {ScriptCallbackController, "play_note(60, 100, 0, -1)", 44100, false, 60, 100, 0, None, 0, {}},
        {ScriptCallbackUiControl, "play_note(60, 100, 0, -1)", 44100, false, 60, 100, 0, None, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " at " + std::to_string(c.rate) + " in " + CallbackName(c.callback));
        // Storing the result in $id uses play_note as a value, so the id it returns can be
        // compared with the id of the queued note.
        CommandRig rig(Program(c.callback, std::string("$id := ") + c.call));
        ASSERT_EQ("", Text(rig.script.errorText));
        // The rate is set after compiling and before the run, so the offsets and lengths checked
        // below must be worked out when the command runs.
        rig.host.sampleRate = c.rate;
        // Marks the event's note as still held. play_note with length -1 in a note callback needs
        // this, or it starts nothing.
        if (c.parentHeld)
            rig.host.heldIds.insert(EventId);
        // Sets the bit of group 36 (word 1, bit 4) in the note record only. Controller and
        // ui_control callbacks run on other records, so their new note must show 0 there.
        rig.note.groupMask[1] = 0x10;
        const int32_t flags = rig.Run(c.callback);
        EXPECT_EQ(c.warnings, rig.host.posts);
        // Must hold before the first note is read: with an empty queue, notes[0] would reach past
        // the end.
        ASSERT_EQ(1u, rig.host.notes.size());
        const NoteRecord& note = rig.host.notes[0];
        EXPECT_EQ(1000, note.id);
        EXPECT_EQ(1000, rig.Value("$id")) << "the value is the new note's id";
        EXPECT_EQ(3, flags) << "ran to its end and started a note";
        EXPECT_EQ(c.key, note.key);
        EXPECT_EQ(c.velocity, note.velocity);
        EXPECT_EQ(c.offset, note.startOffset);
        // The start offset is not added to the time: the note keeps the event's tick time, and the
        // offset stays in its own field.
        EXPECT_EQ(EventTime, note.time);
        EXPECT_EQ(Channel, note.channel);
        EXPECT_EQ(0, note.address);
        EXPECT_EQ(3, note.scriptSlot);
        // -1 means that no script ignores the new note; the number of a script slot here would
        // mean that script does.
        EXPECT_EQ(-1, note.ignoringScript);
        EXPECT_EQ(c.callback == ScriptCallbackNote ? EventId : 0, note.parentRef) << "the note it follows";
        // The flag is set only for length -1 inside a note callback. In the release, controller
        // and ui_control rows the same call plays a note with neither an end nor a note to end
        // with.
        EXPECT_EQ(c.endsWith != 0, note.HasFlag(NoteEndsWithFollowed));
        EXPECT_EQ(c.callback == ScriptCallbackNote ? EventId : 0, note.parentId);
        // A note started from a release callback carries this flag from the start; notes from the
        // other callbacks do not.
        EXPECT_EQ(c.callback == ScriptCallbackRelease, note.HasFlag(NoteReleaseCallbacksStarted));
        EXPECT_EQ(c.callback == ScriptCallbackNote || c.callback == ScriptCallbackRelease ? 0x10u : 0u,
                  note.groupMask[1])
            << "the group mask of note and release events goes with the note";
        if (c.end == None) {
            // Without a length there must be no release at all, neither in the host's queue nor
            // linked from the note.
            EXPECT_TRUE(rig.host.releases.empty());
            EXPECT_EQ(nullptr, note.release);
            continue;
        }
        ASSERT_EQ(1u, rig.host.releases.size());
        const ReleaseRecord& release = rig.host.releases[0];
        // Note and release point at each other. The addresses are compared, so the link must lead
        // to the very record in the host's queue, not to a copy.
        EXPECT_EQ(&release, note.release);
        EXPECT_EQ(&note, release.note);
        // The release time is split: what the 32-bit time cannot hold goes into laterTicks. Only
        // the sum is checked, and the cast makes it a 64-bit sum, since 10540 + 2709503999 would
        // overflow 32 bits.
        EXPECT_EQ(EventTime + c.end, int64_t(release.time) + release.laterTicks);
        EXPECT_EQ(c.key, release.key);
        EXPECT_EQ(-1, release.channel);
        EXPECT_EQ(0, release.releaseVelocity);
        EXPECT_EQ(0, release.skipCallbacks);
    }
}

// A note played in the callback of a note that itself follows another
// follows that first note too: it ends with it and needs it held.
TEST(ScriptNoteCommands, PlayNoteFollowsTheChainOfItsEvent)
{
    // First and Origin differ from each other and from the event's id 5, so the checks can tell
    // which of the three ids ended up in which field of the new note.
    constexpr int32_t First = 77, Origin = 66;
    const struct {
        const char* call;
        // 0 means the event's note follows nothing, so the new note follows the event's note
        // itself, id 5.
        int32_t parentRef;
        // Only length -1 depends on held: the third row starts nothing, while the fourth, with
        // length 0, starts its note although the followed one is gone.
        bool held, starts, endsWith;
    } cases[] = {
        {"play_note(60, 100, 0, -1)", First, true, true, true},
        {"play_note(60, 100, 0, 0)", First, true, true, false},
        {"play_note(60, 100, 0, -1)", First, false, false, false},
        {"play_note(60, 100, 0, 0)", First, false, true, false},
        {"play_note(60, 100, 0, -1)", 0, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " following " + std::to_string(c.parentRef) + (c.held ? " held" : ""));
        CommandRig rig(Program(ScriptCallbackNote, c.call));
        rig.note.parentRef = c.parentRef;
        rig.note.parentId = c.parentRef != 0 ? Origin : 0;
        // Holds the note that will be followed, 77 or 5. In the rows with 77 the event's own id is
        // never held, so a check against the wrong note would start nothing.
        if (c.held)
            rig.host.heldIds.insert(c.parentRef != 0 ? c.parentRef : EventId);
        rig.Run(ScriptCallbackNote);
        ASSERT_EQ(c.starts ? 1u : 0u, rig.host.notes.size());
        if (!c.starts)
            continue;
        const NoteRecord& note = rig.host.notes[0];
        // Both links are taken over from the event's note when it follows another: parentRef 77
        // and parentId 66. Only a note that follows nothing passes on its own id, for both.
        EXPECT_EQ(c.parentRef != 0 ? c.parentRef : EventId, note.parentRef);
        EXPECT_EQ(c.parentRef != 0 ? Origin : EventId, note.parentId);
        EXPECT_EQ(c.endsWith, note.HasFlag(NoteEndsWithFollowed));
    }
}

TEST(ScriptNoteCommands, PlayNoteOfAGoneNoteOrAFullQueueStartsNothing)
{
    // Following a note that is no longer held: nothing at all.
    for (const char* body : {"play_note(60, 100, 0, -1)", "$id := 7 + play_note(60, 100, 0, -1)"}) {
        SCOPED_TRACE(body);
        // heldIds stays empty here, so the event's note counts as gone.
        CommandRig rig(Program(ScriptCallbackNote, body));
        rig.Run(ScriptCallbackNote);
        EXPECT_TRUE(rig.host.notes.empty());
        EXPECT_TRUE(rig.host.posts.empty());
        EXPECT_EQ(1000, rig.host.nextId) << "no id is taken";
        // Unlike a full queue, a gone note is no error: there is no warning and the callback runs
        // on to its end.
        EXPECT_EQ(1, rig.Value("$after"));
    }
    CommandRig gone(Program(ScriptCallbackNote, "$id := 7 + play_note(60, 100, 0, -1)"));
    gone.Run(ScriptCallbackNote);
    // The refused play_note counts as 0 in the sum, so the statement still completes with 7 + 0.
    EXPECT_EQ(7, gone.Value("$id"));

    // A full queue ends the callback: a statement at once, a value (0)
    // after the statement that holds it, so that a loop asking again and
    // again stops at the first refusal.
    const struct {
        const char* body;
        int32_t id, after, flags;
    } cases[] = {
        {"play_note(60, 100, 0, 0)", 0, 0, 1},
        {"$id := 7 + play_note(60, 100, 0, 0)", 7, 0, 1},
        {"while (1 = 1)\ninc($turns)\n$id := play_note(60, 100, 0, 0)\nend while", 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        CommandRig rig(Program(ScriptCallbackNote, c.body));
        // With no room for a single note, the first play_note already meets the full queue.
        rig.host.noteCapacity = 0;
        // The result is 1 where a run that started its note gives 3.
        EXPECT_EQ(c.flags, rig.Run(ScriptCallbackNote));
        EXPECT_EQ(Warnings({"event queue overflow!"}), rig.host.posts);
        // In the second row $id is 7 while $after stays 0: the assignment was finished with 0 as
        // the note's id, and the callback ended before the next statement.
        EXPECT_EQ(c.id, rig.Value("$id"));
        EXPECT_EQ(c.after, rig.Value("$after"));
        // The loop condition is always true, so only the refusal can end it. One pass is allowed,
        // because inc runs before the call that is refused.
        EXPECT_LE(rig.Value("$turns"), 1);
    }

    // A full release pool leaves the note without an end, silently.
    CommandRig noEnd(Program(ScriptCallbackNote, "play_note(60, 100, 0, 5000)"));
    // Notes and releases have separate limits: the note finds its place here and only its end does
    // not.
    noEnd.host.releaseCapacity = 0;
    noEnd.Run(ScriptCallbackNote);
    ASSERT_EQ(1u, noEnd.host.notes.size());
    EXPECT_EQ(nullptr, noEnd.host.notes[0].release);
    EXPECT_TRUE(noEnd.host.posts.empty());
    EXPECT_EQ(1, noEnd.Value("$after"));
}

TEST(ScriptNoteCommands, PlayNoteTakesTheSlotsChannelForAnEventWithoutOne)
{
    // The slot's setting: 1..64 a channel, 0 omni, negative every channel.
    const struct {
        // The setting counts from 1 and the note's channel from 0, so 5 gives 4 and 64 gives 63.
        // Both 0 and negative settings leave the note at -1, without a channel.
        int32_t slotChannel, channel;
    } cases[] = {{5, 4}, {1, 0}, {64, 63}, {0, -1}, {-1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slotChannel);
        CommandRig rig(Program(ScriptCallbackController, "play_note(60, 100, 0, 0)"));
        // Overrides the channel 2 the rig gave the event; with a channel of its own the event
        // would not need the slot's setting.
        rig.controller.channel = -1;
        rig.host.slotChannel = c.slotChannel;
        rig.Run(ScriptCallbackController);
        ASSERT_EQ(1u, rig.host.notes.size());
        EXPECT_EQ(c.channel, rig.host.notes[0].channel);
    }
}

// Operands run first, in argument order: a play_note among them starts its
// note before the command checks anything.
TEST(ScriptNoteCommands, OperandsRunInArgumentOrderBeforeAnyCheck)
{
    // The ids given out are 1000, 1001 and 1002. change_note gets 1000 as its key, warns that it
    // is out of range, and is then refused for the event -1. change_velo gets event 1001 and
    // velocity 1002, which is cut to 127. So three notes start although just one command reaches
    // its service.
    CommandRig rig(Program(ScriptCallbackNote, "change_note(-1, play_note(61, 100, 0, 0))\n"
                                               "change_velo(play_note(62, 100, 0, 0), play_note(63, 100, 0, 0))"));
    ASSERT_EQ("", Text(rig.script.errorText));
    rig.Run(ScriptCallbackNote);
    ASSERT_EQ(3u, rig.host.notes.size());
    EXPECT_EQ(61, rig.host.notes[0].key);
    EXPECT_EQ(62, rig.host.notes[1].key);
    EXPECT_EQ(63, rig.host.notes[2].key);
    EXPECT_EQ(std::vector<std::string>{"ChangeNoteVelocity(1001, 0, 127)"}, rig.host.calls);
    EXPECT_EQ(Warnings({"change_note: 'note' parameter out of range!",
                        "change_note: event adressing via marks not allowed!",
                        "change_velo: 'velo' parameter out of range!"}),
              rig.host.posts);
}

// Every command of more than one operand, with a play_note in each place:
// the notes start in argument order.
TEST(ScriptNoteCommands, EveryCommandRunsItsOperandsInArgumentOrder)
{
    // Each capital P is a place for an operand. The command names hold no capital P, so the
    // replacement below cannot touch them.
    const char* const calls[] = {
        "play_note(P, P, P, P)", "change_tune(P, P, P)",      "change_pan(P, P, P)",   "change_vol(P, P, P)",
        "change_note(P, P)",     "change_velo(P, P)",         "fade_in(P, P)",         "fade_out(P, P, P)",
        "set_event_par(P, P, P)", "set_event_mark(P, P)",     "set_kill_priority(P, P)", "set_controller(P, P)",
        "set_rpn(P, P)",         "set_nrpn(P, P)",            "_redirect_output(P, P, P)",
    };
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        std::string body;
        int32_t key = 61;
        // Copies the call letter by letter and puts a play_note with the next key, from 61 up, at
        // each P. fade_in(P, P) thus plays 61 and 62, and the order of the keys shows the order of
        // evaluation.
        for (const char* c = call; *c != '\0'; ++c)
            body += *c == 'P' ? "play_note(" + std::to_string(key++) + ", 100, 0, 0)" : std::string(1, *c);
        CommandRig rig(Program(ScriptCallbackNote, body));
        ASSERT_EQ("", Text(rig.script.errorText));
        rig.Run(ScriptCallbackNote);
        std::vector<int32_t> keys, expected;
        for (const NoteRecord& note : rig.host.notes)
            keys.push_back(note.key);
        for (int32_t k = 61; k < key; ++k)
            expected.push_back(k);
        // The outer play_note starts a fifth note after its four operands. Its key is the first
        // operand's note id, 1000, which the check cuts to 127.
        if (std::string(call).rfind("play_note", 0) == 0)
            expected.push_back(127);
        EXPECT_EQ(expected, keys);
    }

    // A multi script has no play_note: random's draws, which start afresh
    // on each thread, show the order instead.
    const struct {
        // The expected call is built from the drawn values, since they are not known beforehand.
        // For redirect_midi the second and third draws make one address: slot * 128 + sub-index.
        const char* call;
        std::function<std::string(const std::vector<int32_t>&)> expected;
    } multi[] = {
        {"set_midi(random(0, 63), random(0, 255), random(0, 127), random(0, 127))",
         [](const std::vector<int32_t>& d) {
             return "ScriptSetMidi(3, " + std::to_string(d[0]) + ", " + std::to_string(d[1]) + ", " +
                    std::to_string(d[2]) + ", " + std::to_string(d[3]) + ", 10540)";
         }},
        {"redirect_midi(random(1, 1000), random(0, 63), random(0, 127))",
         [](const std::vector<int32_t>& d) {
             return "RedirectMidi(" + std::to_string(d[0]) + ", " + std::to_string(d[1] * 128 + d[2]) + ")";
         }},
    };
    for (const auto& m : multi) {
        SCOPED_TRACE(m.call);
        // The same draws, one statement each.
        std::string one = m.call;
        std::string draws = "on init\ndeclare %d[4]\nend on\non midi_in\n";
        // Cuts each "random(...)" out of the call, up to its first closing bracket, and gives it a
        // statement of its own, such as "%d[0] := random(0, 63)". This needs operands without
        // inner brackets.
        for (size_t at = one.find("random("), k = 0; at != std::string::npos; at = one.find("random(", at + 1), ++k)
            draws += "%d[" + std::to_string(k) + "] := " + one.substr(at, one.find(')', at) + 1 - at) + "\n";
        draws += "end on\n";
        std::vector<int32_t> d;
        // Each run gets a new thread, so both begin with the same sequence of draws; on one thread
        // the second run would go on where the first stopped. The join comes before d is read.
        std::thread([&] {
            CommandRig rig(draws, true);
            ASSERT_EQ("", Text(rig.script.errorText));
            rig.Run(ScriptCallbackMidiIn);
            // All four elements are read even for redirect_midi, which draws only three times; its
            // expected text does not use the last one.
            for (int32_t k = 0; k < 4; ++k)
                d.push_back(rig.script.ReadVariable(rig.script.FindVariable("%d"), k, 0));
        }).join();
        std::vector<std::string> calls;
        std::thread([&] {
            CommandRig rig("on midi_in\n" + one + "\nend on\n", true);
            ASSERT_EQ("", Text(rig.script.errorText));
            // Makes all 64 * 128 = 8192 addresses exist, so whatever target is drawn,
            // redirect_midi reaches its service and does not stop with a warning.
            for (int32_t address = 0; address < 64 * 128; ++address)
                rig.host.instruments.insert(address);
            rig.Run(ScriptCallbackMidiIn);
            // The rig lives only inside the thread's function, so its calls are copied out before
            // it goes.
            calls = rig.host.calls;
        }).join();
        // A failed ASSERT inside the thread's lambda leaves only that lambda. d then stays empty,
        // and this check stops the test before the expected text reads d[0].
        ASSERT_EQ(4u, d.size());
        EXPECT_EQ(std::vector<std::string>{m.expected(d)}, calls);
    }
}

// In a multi script no instrument answers: the queries answer as for a
// group that does not exist.
TEST(ScriptNoteCommands, QueriesOfAMultiScriptAnswerAsForAMissingGroup)
{
    // Written out without Program, because the queries need a variable each. The loop indexes 9
    // and -1 lie outside 0 to 7 on purpose.
    CommandRig rig("on init\ndeclare $group\ndeclare $slices\ndeclare $start\ndeclare $length\ndeclare $loop\n"
                   "declare $end\ndeclare $count\nend on\non midi_in\n"
                   "$group := find_group(\"one\")\n$slices := _num_slices(0)\n$start := _slice_start(0, 0)\n"
                   "$length := _slice_length(0, 0)\n$loop := _slice_idx_loop_start(0, 9)\n"
                   "$end := _slice_idx_loop_end(0, -1)\n$count := _slice_loop_count(0, 0)\nend on\n",
                   true);
    ASSERT_EQ("", Text(rig.script.errorText));
    rig.Run(ScriptCallbackMidiIn);
    for (const char* name : {"$group", "$slices", "$start", "$length", "$loop", "$end", "$count"})
        EXPECT_EQ(0, rig.Value(name)) << name;
    // Only find_group warns; the slice queries answer 0 without a word.
    EXPECT_EQ(Warnings({"group name not found in 'find_group()' statement!!!"}), rig.host.posts);
}

// A zone has loops 0..7; an index past them answers as a missing loop.
TEST(ScriptNoteCommands, LoopQueriesOutsideTheZonesLoopsAnswerAsForAMissingLoop)
{
    const struct {
        const char* query;
        int32_t value;
    } cases[] = {
        {"_slice_idx_loop_start(0, 0)", 1},   {"_slice_idx_loop_end(0, 7)", 72},
        {"_slice_loop_count(0, 7)", 73},      {"_slice_idx_loop_start(0, 8)", 0},
        {"_slice_idx_loop_end(0, -1)", 0},    {"_slice_loop_count(0, 2147483647)", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        CommandRig rig(Program(ScriptCallbackNote, std::string("$id := ") + c.query));
        ASSERT_EQ("", Text(rig.script.errorText));
        rig.Run(ScriptCallbackNote);
        EXPECT_EQ(c.value, rig.Value("$id"));
    }
}

} // namespace script_note_commands_test
