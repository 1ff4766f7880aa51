// The event, note, MIDI and array commands of running scripts allocate
// nothing on the audio thread: new notes, their ends and MIDI events go into
// the engine's pools, warnings into its status line, sorts into their own
// cells.
#include "tests/engine/SoundingEngine.h"

namespace {

// The text splits at wait(2000): what stands before it runs at the note's start, and fade_out and
// note_off run when the callback resumes. At 44100 Hz, 2000 µs are about 88 frames, so the
// callback resumes well before the host's note-off 400 frames after the note-on. The first
// play_note has a length of 5000 µs, about 220 frames, so $id still names a sounding note when
// note_off reaches it. The test reads $id after the run, so it must stay a declared variable that
// holds play_note's result.
const char* const InstrumentSource = "on init\n"
                                     "declare %a[512]\n"
                                     "declare %b[512]\n"
                                     "declare $i\n"
                                     "declare $id\n"
                                     "declare $same\n"
                                     "declare ui_table %t[16] (2, 2, 100)\n"
                                     "end on\n"
                                     "on note\n"
                                     "$id := play_note($EVENT_NOTE + 1, 100, 1000, 5000)\n"
                                     "play_note($EVENT_NOTE + 2, 90, 0, -1)\n"
                                     "change_vol($EVENT_ID, -600, 1)\n"
                                     "change_tune($EVENT_ID, 1000, 0)\n"
                                     "change_pan($EVENT_ID, 200, 1)\n"
                                     "change_note($id, 70)\n"
                                     "change_velo($id, 80)\n"
                                     "set_event_par($EVENT_ID, 1, 5)\n"
                                     "set_event_mark($EVENT_ID, 2)\n"
                                     "set_kill_priority($EVENT_ID, 0)\n"
                                     "disallow_group(-1)\n"
                                     "allow_group(0)\n"
                                     "dont_use_machine_mode($id)\n"
                                     "_will_never_terminate($id)\n"
                                     "_reset_rls_trig_counter($EVENT_NOTE)\n"
                                     "_redirect_output($id, 1, 70)\n"
                                     "fade_in($id, 1000)\n"
                                     "set_controller(1, 64)\n"
                                     "set_rpn(1, 2)\n"
                                     "set_nrpn(3, 4)\n"
                                     "$i := 0\n"
                                     "while ($i < 512)\n"
                                     "%a[$i] := random(-1000, 1000)\n"
                                     "inc($i)\n"
                                     "end while\n"
                                     "sort(%a, 1)\n"
                                     "sort(%t, 0)\n"
                                     "if (array_equal(%a, %b) or array_equal(%KEY_DOWN, %KEY_DOWN_OCT))\n"
                                     "ignore_event(by_marks(8))\n"
                                     "end if\n"
                                     "if (array_equal(%GROUPS_AFFECTED, %EVENT_PAR))\n"
                                     "$same := 1\n"
                                     "end if\n"
                                     "wait(2000)\n"
                                     "fade_out($EVENT_ID, 20000, 0)\n"
                                     "note_off($id)\n"
                                     "end on\n"
                                     "on release\n"
                                     "note_off_no_cb(by_marks(2))\n"
                                     "end on\n"
                                     "on controller\n"
                                     "ignore_controller\n"
                                     "end on\n";

// 176 is 0xB0, the status of the controller events the test queues. ignore_midi stands inside that
// branch because ignoring the notes too would keep them from the instrument script, whose
// callbacks would then never be measured. The 300 given to set_midi is past 127, the highest value
// of a MIDI data byte, so a value out of range is covered as well.
const char* const MultiSource = "on midi_in\n"
                                "set_event_par($EVENT_ID, 0, 1)\n"
                                "redirect_midi($EVENT_ID, 0, 0)\n"
                                "redirect_midi($EVENT_ID, 5, 0)\n"
                                "_delay_event_for_loading_slots($EVENT_ID)\n"
                                "if ($MIDI_COMMAND = 176)\n"
                                "set_midi(0, 176, 10, 300)\n"
                                "ignore_midi\n"
                                "end if\n"
                                "end on\n";

TEST(ScriptCommandAllocation, RunningCommandsAllocateNothingOnTheAudioThread)
{
    SoundingEngine s;
    // The voice count is set and the voices are allocated here, ahead of Play, so that this setup
    // is no part of the run being measured.
    s.engine->SetMaxVoiceCount(32);
    s.engine->AllocateVoices();
    // The sample is a ramp from 0 to 0.495 that starts again every 100 frames. The zone spans keys
    // 0 to 127, so the notes the script plays one and two keys above the host's find it too.
    s.AddZone(s.LoadSample(1, 3000, [](int32_t f, int32_t) { return float(f % 100) / 200.0f; }), 0, 127, 60);
    s.engine->SetScriptSource(0, 0, InstrumentSource, true);
    s.engine->SetScriptSource(-1, 0, MultiSource, true);
    Script* script = s.engine->FindCompiledScript(0, 0);
    ASSERT_NE(nullptr, script);
    // A script that failed to compile would run no commands and so allocate nothing. Both error
    // texts are therefore checked before the run, or the count of zero would prove nothing.
    ASSERT_EQ(0, script->errorText.Length());
    ASSERT_EQ(0, s.engine->FindCompiledScript(-1, 0)->errorText.Length());

    std::vector<MidiEvent> events;
    // The events must be queued in time order: each note-off, 400 frames after its note-on,
    // precedes the next note-on at 700. The last round, i = 11, gives a note-on at 7700, the
    // controller at 7800 and the note-off at 8100, on key 59 with controller value 110, still a
    // valid data byte.
    for (int32_t i = 0; i < 12; ++i) {
        events.push_back(NoteOn(i * 700, 48 + i));
        events.push_back({i * 700 + 100, 0xB0, 7, uint8_t(i * 10)});
        events.push_back(NoteOff(i * 700 + 400, 48 + i));
    }
    // The echoes of the scripts' controllers reach the host, whose record
    // of them is the test's, not the engine's.
    s.host.sent.reserve(1024);
    // 12000 frames leave 3900 after the last note-off at 8100, so the waits, fades and releases of
    // the last notes fall inside the measured run.
    s.Play(events, 12000, {256, 1024, 31});
    EXPECT_EQ(0, s.allocationsInEngine);
    // $id starts at 0 and event ids are positive, so a value above 0 shows that play_note ran and
    // queued a note. Without this check a run whose callbacks never started would also pass with
    // no allocations.
    EXPECT_GT(script->ReadVariable(script->FindVariable("$id"), 0, 0), 0) << "the note callbacks ran";
    EXPECT_FALSE(s.host.sent.empty()) << "the controllers the scripts sent went out";
}

} // namespace
