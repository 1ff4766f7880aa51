// The engine's services behind the script built-ins, on a sounding engine:
// which notes and voices a selector reaches, what each service writes, the
// events the scripts create, the list queries, far wait and release times,
// and the render code's questions about the editor's views.
#include "tests/engine/SoundingEngine.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace script_services_test {

// Ticks per sample frame. Wait and release times count in ticks while blocks are given in frames,
// so frame 7 of a block is time 7168.
constexpr int32_t Units = 1024;

// Adds to the inherited engine a second instrument and a short sample, plus shortcuts that put
// notes and voices straight into the pools without playing a note-on. A test can thus set up
// exactly the identifiers, addresses and marks it needs.
class Rig : public SoundingEngine {
public:
    Rig()
    {
        // An instrument address is slot * 128 + program, so 128 is program 0 of slot 1. The notes
        // and voices put there check that a service called for address 0 stays inside its own
        // instrument.
        other = AddInstrument(*engine, 128);
        sample = LoadSample(2, 4000, [](int32_t f, int32_t) { return float(f % 100) / 200.0f; });
    }

    // The record is not marked active, so a test that needs FindActiveNote to find it must set
    // NoteActive itself.
    NoteRecord& Note(int32_t address, int32_t id, int32_t marks = 0)
    {
        NoteRecord& note = NewNote();
        note.address = int16_t(address);
        note.id = id;
        note.eventMarks = marks;
        return note;
    }
    // The voice is tied to a note by its identifier alone. Calling this twice with one id gives
    // two voices of the same note, and the record need not exist.
    Voice& VoiceOf(int32_t address, int32_t id, int32_t marks = 0)
    {
        Voice& voice = *StartTestVoice(*engine, address);
        voice.noteId = id;
        voice.eventMarks = marks;
        return voice;
    }

    Instrument* other = nullptr;
    Sample* sample = nullptr;
};

// Collects identifiers into a set, so the order of the pool plays no part in the comparison.
std::set<int32_t> NoteIdsWhere(Engine& engine, const std::function<bool(const NoteRecord&)>& test)
{
    std::set<int32_t> ids;
    for (NoteRecord* note = engine.notePool.GetHead(); note != nullptr; note = note->next)
        if (test(*note))
            ids.insert(note->id);
    return ids;
}

// Two voices of one note give a single entry here, so a test that must check each of them has to
// look at the voices themselves.
std::set<int32_t> VoiceIdsWhere(Engine& engine, const std::function<bool(const Voice&)>& test)
{
    std::set<int32_t> ids;
    for (Voice* voice = engine.voicePool.GetHead(); voice != nullptr; voice = voice->next)
        if (test(*voice))
            ids.insert(voice->noteId);
    return ids;
}

// Zero selects nothing, a positive value is one identifier, and -1 is everything. With the top bit
// set, the lower bits are a mask: 0x80000003 reaches marks 1 and 2, since sharing one bit is
// enough, while 0x80000000 has an empty mask and reaches nothing.
TEST(ScriptServices, ASelectorReachesTheNotesAndVoicesOfTheCallersInstrumentOnly)
{
    const struct {
        uint32_t selector;
        std::set<int32_t> ids;
    } cases[] = {
        {0, {}},
        {0x80000000u, {}},
        {0xFFFFFFFFu, {1, 2, 3}},
        {1, {1}},
        {4, {}},
        {0x80000002u, {2}},
        {0x80000003u, {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selector);
        Rig rig;
        Engine& e = *rig.engine;
        // Note 3 has no marks, so only -1 or its own identifier can reach it. Note 4 would match
        // selector 4, -1 and 0x80000003, and stays out of every expected set because it belongs to
        // address 128.
        rig.Note(0, 1, 1), rig.Note(0, 2, 2), rig.Note(0, 3, 0), rig.Note(128, 4, 3);
        rig.VoiceOf(0, 1, 1), rig.VoiceOf(0, 2, 2), rig.VoiceOf(0, 3, 0), rig.VoiceOf(128, 4, 3);
        // The service returns 0 for all these selectors, even where it changed something, so what
        // it reached has to be read from the records. 0.25 is told apart from the untouched volume
        // of 1.
        EXPECT_EQ(0, e.ChangeVolTunePan(int32_t(c.selector), 0, 0, false, 0.25f));
        EXPECT_EQ(c.ids, NoteIdsWhere(e, [](const NoteRecord& n) { return n.volume == 0.25f; }));
        EXPECT_EQ(c.ids, VoiceIdsWhere(e, [](const Voice& v) { return v.volume == 0.25f; }));
        // No record starts with mark 0x100, so finding that bit shows the call arrived there. It
        // comes after the volume check, because changing marks first could change what a mask
        // selects.
        e.SetEventMarks(int32_t(c.selector), 0, 0x100);
        EXPECT_EQ(c.ids, NoteIdsWhere(e, [](const NoteRecord& n) { return (n.eventMarks & 0x100) != 0; }));
        EXPECT_EQ(c.ids, VoiceIdsWhere(e, [](const Voice& v) { return (v.eventMarks & 0x100) != 0; }));
    }
}

// Each case runs one service on identifier 5, which has one note and two voices, and keeps a note
// and a voice of identifier 6 as controls.
TEST(ScriptServices, ASingleIdentifierChangesItsNoteAndEveryVoiceStartedFromIt)
{
    const struct {
        const char* what;
        // The third argument of ChangeVolTunePan picks volume (0), pan (1) or tune (2), and the
        // fourth makes the change relative. Relative volume and tune multiply: from 1.0, a volume
        // change of 0.5 gives 0.5, not 1.5. Kind 3 must leave all three values alone.
        std::function<void(Engine&)> change;
        // A note holds a request in another form than its voices do. A fade-in of 30 ms is stored
        // as -30, so that the sign tells it from a fade-out, and an output stays in the script's
        // encoding.
        std::function<bool(const NoteRecord&)> noteChanged;
        // A voice holds the resolved output: the encoded 3 becomes 2, and the encoded 66, an aux
        // bus, becomes 4. An encoded 20 points past the existing outputs and falls back to 0,
        // although the note still holds 20.
        std::function<bool(const Voice&)> voiceChanged;
    } cases[] = {
        {"relative volume", [](Engine& e) { e.ChangeVolTunePan(5, 0, 0, true, 0.5f); },
         [](const NoteRecord& n) { return n.volume == 0.5f; }, [](const Voice& v) { return v.volume == 0.5f; }},
        {"absolute pan", [](Engine& e) { e.ChangeVolTunePan(5, 0, 1, false, 0.3f); },
         [](const NoteRecord& n) { return n.pan == 0.3f; }, [](const Voice& v) { return v.pan == 0.3f; }},
        {"relative tune", [](Engine& e) { e.ChangeVolTunePan(5, 0, 2, true, 2.0f); },
         [](const NoteRecord& n) { return n.tune == 2.0f; }, [](const Voice& v) { return v.tuneFactor == 2.0f; }},
        {"no such kind", [](Engine& e) { e.ChangeVolTunePan(5, 0, 3, false, 0.0f); },
         [](const NoteRecord& n) { return n.volume != 1.0f || n.pan != 0.0f || n.tune != 1.0f; },
         [](const Voice& v) { return v.volume != 1.0f || v.pan != 0.0f || v.tuneFactor != 1.0f; }},
        {"fade out and stop", [](Engine& e) { e.FadeOutEvents(5, 0, 20.0f, true); },
         [](const NoteRecord& n) { return n.fadeTime == 20.0f && n.HasFlag(NoteReleaseOwner); },
         [](const Voice& v) { return v.state == VoiceFadingOut && v.stopAfterFade && v.fadeTimeMs == 20.0f; }},
        {"fade in", [](Engine& e) { e.FadeInEvents(5, 0, 30.0f); },
         [](const NoteRecord& n) { return n.fadeTime == -30.0f; },
         [](const Voice& v) { return v.state == VoiceFadingIn && v.fadeTimeMs == 30.0f; }},
        {"marks", [](Engine& e) { e.SetEventMarks(5, 0, 0x30); },
         [](const NoteRecord& n) { return n.eventMarks == 0x30; }, [](const Voice& v) { return v.eventMarks == 0x30; }},
        {"kill priority", [](Engine& e) { e.SetKillPriority(5, 0, 7); },
         [](const NoteRecord& n) { return n.killPriority == 7; }, [](const Voice& v) { return v.stealPriority == 7; }},
        {"engine output 2", [](Engine& e) { e.RedirectOutput(5, 0, 3); },
         [](const NoteRecord& n) { return n.outputOverride == 3; },
         [](const Voice& v) { return v.outputOverride == 2; }},
        {"aux bus 1", [](Engine& e) { e.RedirectOutput(5, 0, 66); },
         [](const NoteRecord& n) { return n.outputOverride == 66; },
         [](const Voice& v) { return v.outputOverride == 4; }},
        {"an output past the existing ones", [](Engine& e) { e.RedirectOutput(5, 0, 20); },
         [](const NoteRecord& n) { return n.outputOverride == 20; },
         [](const Voice& v) { return v.outputOverride == 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        Engine& e = *rig.engine;
        NoteRecord &note = rig.Note(0, 5), &otherNote = rig.Note(0, 6);
        Voice &first = rig.VoiceOf(0, 5), &second = rig.VoiceOf(0, 5), &otherVoice = rig.VoiceOf(0, 6);
        c.change(e);
        // The label is compared as a std::string because comparing two char pointers would test
        // addresses, not text. For the unknown kind the predicates look for any departure from the
        // defaults, so they must be false.
        EXPECT_EQ(c.what != std::string("no such kind"), c.noteChanged(note));
        EXPECT_EQ(c.what != std::string("no such kind"), c.voiceChanged(first));
        EXPECT_EQ(c.what != std::string("no such kind"), c.voiceChanged(second));
        // The controls also prove the predicates themselves: if a fresh record already had the
        // expected value, the checks above would pass without the service doing anything, and this
        // one would fail.
        EXPECT_FALSE(c.noteChanged(otherNote));
        EXPECT_FALSE(c.voiceChanged(otherVoice));
    }
}

// The latency is added to the start delay the voice already has; it does not replace it.
TEST(ScriptServices, RedirectingAPlayingVoiceDelaysItByTheInstrumentsSendLatency)
{
    Rig rig;
    Engine& e = *rig.engine;
    rig.instrument->sendLatency = 64;
    Voice& voice = rig.VoiceOf(0, 9);
    voice.startDelay = 10;
    // An output of -1 means no override. It is passed on undecoded and adds no latency, so the
    // delay stays 10.
    e.RedirectOutput(9, 0, -1);
    EXPECT_EQ(-1, voice.outputOverride);
    EXPECT_EQ(10, voice.startDelay);
    // The encoded 2 resolves to output 1, and the delay becomes 10 + 64 = 74.
    e.RedirectOutput(9, 0, 2);
    EXPECT_EQ(1, voice.outputOverride);
    EXPECT_EQ(74, voice.startDelay);
}

TEST(ScriptServices, PanAndEventParameterBounds)
{
    Rig rig;
    Engine& e = *rig.engine;
    NoteRecord& note = rig.Note(0, 5);
    Voice& voice = rig.VoiceOf(0, 5);
    note.pan = voice.pan = 0.5f;
    // Relative pan adds, unlike volume and tune, and the sum is held to the range: 0.5 + 0.7 = 1.2
    // ends as 1.0.
    e.ChangeVolTunePan(5, 0, 1, true, 0.7f);
    EXPECT_EQ(1.0f, note.pan);
    EXPECT_EQ(1.0f, voice.pan);
    // An absolute pan is stored as given, even outside the range that the relative change keeps
    // to.
    e.ChangeVolTunePan(5, 0, 1, false, 3.0f);
    EXPECT_EQ(3.0f, note.pan);
    EXPECT_EQ(3.0f, voice.pan);

    // An index outside 0..3 is held to the nearest end, so -5 writes parameter 0 and 7 writes
    // parameter 3. A written value of -1 means no parameter changes. The result is 1 only for a
    // single identifier that was found: selector -1 writes, yet returns 0.
    const struct {
        int32_t selector, index, written, result;
    } cases[] = {{5, -5, 0, 1}, {5, 7, 3, 1}, {5, 1, 1, 1}, {-1, 2, 2, 0}, {6, 0, -1, 0}};
    for (const auto& c : cases) {
        // Cleared for each case, so that a value left by the case before cannot pass for a new
        // write.
        for (int32_t& value : note.noteParams)
            value = 0;
        EXPECT_EQ(c.result, e.SetEventPar(c.selector, 0, c.index, 42));
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(i == c.written ? 42 : 0, note.noteParams[i]) << c.selector << " " << c.index << " " << i;
    }

    // A multi script sets them on the queued MIDI events, by identifier or
    // all, never by marks.
    InputEvent* a = e.AllocateInputEvent();
    InputEvent* b = e.AllocateInputEvent();
    a->id = 11;
    b->id = 12;
    // Address -1 stands for the multi script. The index is held to the range here too, so 9 writes
    // parameter 3.
    EXPECT_EQ(1, e.SetEventPar(12, -1, 9, 5));
    EXPECT_EQ((std::vector<int32_t>{0, 0, 0, 0}), std::vector<int32_t>(a->noteParams, a->noteParams + 4));
    EXPECT_EQ((std::vector<int32_t>{0, 0, 0, 5}), std::vector<int32_t>(b->noteParams, b->noteParams + 4));
    EXPECT_EQ(0, e.SetEventPar(int32_t(0x80000001u), -1, 0, 6));
    // As with notes, writing to all events returns 0, so the result alone does not tell this call
    // from the refused one above.
    EXPECT_EQ(0, e.SetEventPar(-1, -1, 0, 7));
    EXPECT_EQ(7, a->noteParams[0]);
    EXPECT_EQ(7, b->noteParams[0]);
    // The last case of the table cleared the note's parameters and wrote none, so a 0 here shows
    // that the -1 selector did not spill over from the MIDI queue to the notes.
    EXPECT_EQ(0, note.noteParams[0]) << "a multi script reaches no note";
}

TEST(ScriptServices, ControllerEventsOfScripts)
{
    // A bend is value + 8192, split into its low and high seven bits: 100 gives 8292 = 64 * 128 +
    // 100, hence data 100 and 64. Its number is ignored, as -7 shows. Type 0xB0 takes numbers
    // 0..127 and type 0x101 takes numbers up to 0x3FFF; others are refused. Type 0x100 accepts
    // number 128, and its value of 300 is kept whole.
    const struct {
        int32_t type, number, value, result, data1, data2;
    } cases[] = {
        {0xE0, 0, 0, 1, 0, 64},        {0xE0, 0, -8192, 1, 0, 0},     {0xE0, 0, 8191, 1, 127, 127},
        // A script may ask for 8192; the highest bend is 8191.
        {0xE0, 0, 8192, 1, 127, 127},
        {0xE0, -7, 100, 1, 100, 64},   {0xB0, 7, 99, 1, 7, 99},       {0xB0, 128, 1, 0, 0, 0},
        {0xB0, -1, 1, 0, 0, 0},        {0x100, 128, 300, 1, 128, 300}, {0x101, 0x3FFF, 2, 1, 0x3FFF, 2},
        {0x101, 0x4000, 2, 0, 0, 0},
    };
    // Bit 1 of the mode decides whether a script's controller event is flagged for MIDI out: 3 >>
    // 1 & 1 is 1, while 1 >> 1 & 1 is 0.
    for (int32_t mode : {3, 1}) {
        GetPreferences().midiOutMode = mode;
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.type << " " << c.number << " " << c.value);
            Rig rig;
            Engine& e = *rig.engine;
            // Asking for an identifier uses one up, so the script's event gets before + 1 and the
            // next request gives before + 2. This holds for refused events as well.
            int32_t before = e.NewEventId();
            EXPECT_EQ(c.result, e.ScriptSetController(9, 0, 2, c.type, c.number, c.value, 3000));
            EXPECT_EQ(before + 2, e.NewEventId()) << "a refused event used its identifier";
            // The result doubles as the expected number of records: a refused event must leave the
            // pool empty, not just return 0.
            ASSERT_EQ(c.result, e.controllerPool.GetCount());
            if (c.result == 0)
                continue;
            const ControllerRecord& r = *e.controllerPool.GetHead();
            // The values follow the order of the fields listed below them. Of the arguments, 9 is
            // the channel, 0 the address, 2 the script slot and 3000 the time; -1 means that no
            // script slot ignores the event yet.
            EXPECT_EQ((std::vector<int32_t>{3000, mode >> 1 & 1, 9, before + 1, 0, 2, -1, 0, 0, c.type, c.data1, c.data2,
                                            1}),
                      (std::vector<int32_t>{r.time, r.midiOut, r.channel, r.id, r.address, r.scriptSlot,
                                            r.ignoringScript, r.handled, r.pendingUses, r.type, r.data1, r.data2,
                                            r.isNew}));
        }
    }
    // The mode belongs to the preferences and not to a rig, so the 1 of the last pass would
    // otherwise stay in force for the code that follows.
    GetPreferences().midiOutMode = 3;

    Rig rig;
    Engine& e = *rig.engine;
    // A MIDI event made by a multi script belongs to no instrument, so its address and its target
    // address are both -1. Its midiOut is 0 although the mode is 3, which set that flag on the
    // controller events above.
    EXPECT_EQ(1, e.ScriptSetMidi(3, 17, 0x90, 60, 90, 512));
    const InputEvent& m = *e.midiEventPool.GetHead();
    EXPECT_EQ((std::vector<int32_t>{512, 0, 17, -1, 3, -1, 0, 0, 0x90, 60, 90, -1, 0, 1}),
              (std::vector<int32_t>{m.time, m.midiOut, m.channel, m.address, m.scriptSlot, m.ignoringScript,
                                    m.handled, m.pendingUses, m.type, m.data1, m.data2, m.targetAddress,
                                    m.waiting, m.isNew}));
    EXPECT_GT(m.id, 0);
}

TEST(ScriptServices, NotesByIdentifier)
{
    Rig rig;
    Engine& e = *rig.engine;
    NoteRecord& note = rig.Note(0, 5);
    note.key = 60;
    rig.Note(128, 6);
    EXPECT_EQ(1, e.ChangeNoteKey(5, 0, 64));
    // The second change checks that scriptKey is saved once: it must still hold 60, the key before
    // the first change, and not the 64 in between.
    EXPECT_EQ(1, e.ChangeNoteKey(5, 0, 67));
    EXPECT_EQ(67, note.key);
    EXPECT_EQ(60, note.scriptKey) << "the key it was played with";
    EXPECT_EQ(1, e.ChangeNoteVelocity(5, 0, 33));
    EXPECT_EQ(33, note.velocity);
    // Only a single identifier of the caller's instrument.
    EXPECT_EQ(0, e.ChangeNoteKey(-1, 0, 1));
    // A mask is refused even where it could match, because key and velocity changes take one
    // identifier only. Note 6 is refused in the next call because it lives at address 128.
    EXPECT_EQ(0, e.ChangeNoteVelocity(int32_t(0x80000001u), 0, 1));
    EXPECT_EQ(0, e.ChangeNoteKey(6, 0, 1));
    EXPECT_EQ(67, note.key);

    EXPECT_EQ(1, e.IgnoreEvent(5, 0, 3));
    EXPECT_EQ(3, note.ignoringScript);
    EXPECT_EQ(0, e.IgnoreEvent(6, 0, 3));
    EXPECT_EQ(1, e.DontUseMachineMode(-1, 0));
    // The two parts combine to 0xFFFFFFFF, which is -1, the selector for everything. Below, the
    // top bit alone is an empty mask, and the call returns 0.
    EXPECT_EQ(1, e.WillNeverTerminate(int32_t(0x80000000u | 0x7FFFFFFFu), 0)) << "every note";
    EXPECT_EQ(0, e.WillNeverTerminate(int32_t(0x80000000u), 0));
    EXPECT_TRUE(note.HasFlag(NoteVoiceFlag));
    EXPECT_TRUE(note.HasFlag(NoteFlag5));

    // Being in the pool is not enough: the note is found by FindActiveNote only once NoteActive is
    // set.
    EXPECT_EQ(nullptr, e.FindActiveNote(5));
    note.SetFlag(NoteActive, true);
    EXPECT_EQ(&note, e.FindActiveNote(5));
    // The status depends neither on the instrument nor on the active flag. Note 6 is at address
    // 128 and was never made active, yet it counts as a note, status 1.
    EXPECT_EQ(1, e.GetEventStatus(6));
    ControllerRecord* controller = e.controllerPool.Allocate();
    controller->id = 20;
    ScriptUiRecord* ui = e.uiEventPool.Allocate();
    ui->id = 21;
    InputEvent* input = e.AllocateInputEvent();
    input->id = 22;
    // The status names the pool that holds the identifier: 2 for controller events, 3 for
    // interface events, 4 for queued MIDI events, and 0 when none has it.
    EXPECT_EQ((std::vector<int32_t>{2, 3, 4, 0}),
              (std::vector<int32_t>{e.GetEventStatus(20), e.GetEventStatus(21), e.GetEventStatus(22),
                                    e.GetEventStatus(23)}));
}

TEST(ScriptServices, NoteOffsOfScripts)
{
    Rig rig;
    Engine& e = *rig.engine;
    NoteRecord& note = rig.Note(0, 5);
    note.key = 62;
    note.channel = 3;
    note.ignoringScript = 2;
    note.inputTime = 100;
    NoteRecord& late = rig.Note(0, 6);
    late.inputTime = 5000;

    // A release time before the note began makes no release.
    EXPECT_EQ(1, e.ScriptNoteOff(6, 0, 4000, false, false));
    EXPECT_EQ(nullptr, late.release);
    EXPECT_EQ(1, e.ScriptNoteOff(5, 0, 2048, false, true));
    // A note-off also ends the ignoring that was set on the note, taking its slot from 2 back to
    // -1.
    EXPECT_EQ(-1, note.ignoringScript);
    ASSERT_NE(nullptr, note.release);
    const ReleaseRecord& r = *note.release;
    // Key 62 and channel 3 are copied from the note. The fifth argument of the call becomes
    // skipCallbacks.
    EXPECT_EQ((std::vector<int32_t>{2048, 62, 3, 100, 1, 1}),
              (std::vector<int32_t>{r.time, r.key, r.channel, r.releaseVelocity, r.skipCallbacks, r.isNew}));
    // The link goes both ways: the note points to its release, and the release points back to the
    // note.
    EXPECT_EQ(&note, r.note);
    // A second note-off makes no second release; inside a release callback
    // it still marks the callbacks started.
    EXPECT_FALSE(note.HasFlag(NoteReleaseCallbacksStarted));
    // Selector -1 reaches both notes, and neither gets a new release: the first has one already,
    // and 3000 lies before the start of the late one. Both are still marked, since the fourth
    // argument says the call comes from a release callback. The result is 0 because the selector
    // is not a single identifier.
    EXPECT_EQ(0, e.ScriptNoteOff(-1, 0, 3000, true, false));
    EXPECT_EQ(1, e.releasePool.GetCount());
    EXPECT_TRUE(note.HasFlag(NoteReleaseCallbacksStarted));
    EXPECT_TRUE(late.HasFlag(NoteReleaseCallbacksStarted));
    // No note has identifier 7, so this 0 means not found, unlike the 1 for the late note that got
    // no release.
    EXPECT_EQ(0, e.ScriptNoteOff(7, 0, 3000, false, false));
}

TEST(ScriptServices, ReleaseTriggerTimeRestartsAtTheEventsFrame)
{
    Rig rig;
    Engine& e = *rig.engine;
    EXPECT_EQ(1, e.ResetReleaseTriggerCounter(0, 64, 441));
    // 441 frames are 10 ms at 44.1 kHz. The elapsed time starts below zero by that much, so it
    // reaches zero at the event's frame and not at the start of the block.
    EXPECT_EQ(-10.0f, e.keyElapsedMs[64]);
    // Keys just outside the MIDI range 0..127 still give a result of 1.
    EXPECT_EQ(1, e.ResetReleaseTriggerCounter(0, 128, 441));
    EXPECT_EQ(1, e.ResetReleaseTriggerCounter(0, -1, 441));
}

// The time is divided by the playback rate, so a time meant for the sample stays right when it
// plays faster or slower. A playing voice gives the rate; without one it is worked out from the
// note's key and zone.
TEST(ScriptServices, TimesScaleByThePitchOfTheVoiceOrOfTheNotesZone)
{
    Rig rig;
    Engine& e = *rig.engine;
    Zone* zone = rig.AddZone(rig.sample, 0, 127, 60);
    rig.group->keyTracking = 1;
    int32_t result = 0;
    // The expected values come from adding 0.5 and cutting toward zero. 1001 / 2 = 500.5 becomes
    // 501, and -1001 * 2 = -2002 becomes -2001.5 and then -2001. A zone tune of 0.25 makes the
    // time four times longer, so the extreme inputs would overflow and are held to the int32_t
    // limits.
    const struct {
        const char* what;
        int32_t key;
        float zoneTune;
        int32_t time, expected;
    } cases[] = {
        {"an octave above the root", 72, 1.0f, 1001, 501},
        {"the root", 60, 1.0f, 1001, 1001},
        {"an octave below, rounded toward zero", 48, 1.0f, -1001, -2001},
        {"a slow zone holds to the range", 60, 0.25f, INT_MAX, INT_MAX},
        {"a slow zone holds to the range downwards", 60, 0.25f, INT_MIN, INT_MIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        zone->zoneTune = c.zoneTune;
        // The identifier comes from the key, so the three cases at key 60 all use id 100. That
        // does no harm, because those records share one key and one zone, and whichever is found
        // gives the same rate.
        NoteRecord& note = rig.Note(0, 40 + c.key);
        note.key = int16_t(c.key);
        EXPECT_EQ(1, e.ScaleTimeWithPitch(40 + c.key, 0, c.time, result));
        EXPECT_EQ(c.expected, result);
    }
    // The last cases left the zone slow; the voice started below would take on that pitch and miss
    // the expected 501.
    zone->zoneTune = 1.0f;

    // A voice of the event answers first, by its own rate.
    NoteRecord& played = rig.Note(0, 90);
    played.key = 72;
    Voice& voice = rig.StartVoiceOf(played);
    ASSERT_EQ(90, voice.noteId);
    EXPECT_EQ(1, e.ScaleTimeWithPitch(90, 0, 1001, result));
    EXPECT_EQ(501, result);
    // The octave already doubles the rate, so a tune factor of 4 makes it 8, and 1001 / 8 =
    // 125.125 gives 125. The note's own key and zone would still give 501, which shows that the
    // voice is asked first.
    voice.tuneFactor = 4.0f;
    EXPECT_EQ(1, e.ScaleTimeWithPitch(90, 0, 1001, result));
    EXPECT_EQ(125, result);

    // Nothing plays: the time itself and 0.
    for (int32_t selector : {91, -1, 0, int32_t(0x80000001u)}) {
        result = 0;
        EXPECT_EQ(0, e.ScaleTimeWithPitch(selector, 0, 777, result));
        EXPECT_EQ(777, result);
    }
    // A key with no zone, and one beyond the key map's head.
    NoteRecord& high = rig.Note(0, 92);
    high.key = 300;
    EXPECT_EQ(0, e.ScaleTimeWithPitch(92, 0, 777, result));
}

// A slot hears a channel if its own channel value allows it or if the mask of its current
// instrument has that channel's bit. A channel value of 0 hears everything, and n hears channel n
// - 1, so slot 1 with value 3 hears channel 2.
TEST(ScriptServices, SlotsAffectedListTheSlotsThatHearTheChannel)
{
    Rig rig;
    Engine& e = *rig.engine;
    // Slot 0 omni, slot 1 (instrument 128) on channel value 3.
    AddInstrument(e, 2 * 128);
    // The mask adds to the slot's own channel: slot 3 has value 1 and hears channel 0, and through
    // bit 5 it hears channel 5 too.
    AddInstrument(e, 3 * 128)->midiChannelMask = uint64_t(1) << 5;
    e.rack.ActivateSlot(4);
    AddInstrument(e, 4 * 128 + 7);
    // The mask is read from the slot's current program. This instrument is program 7, so slot 4
    // must be switched to it before bit 6 can count.
    e.rack.GetSlot(4)->SetCurrentProgram(7);
    e.rack.GetInstrument(4 * 128 + 7)->midiChannelMask = uint64_t(1) << 6;
    e.rack.midiChannel[0] = 0;
    e.rack.midiChannel[1] = 3;
    // With -1 the slot adds no channel of its own but leaves it to the instrument. Slot 2 keeps
    // its default mask and appears in every expected list; slot 5 has the same value and no
    // instrument, and appears in none.
    e.rack.midiChannel[2] = -1;
    e.rack.midiChannel[3] = 1;
    e.rack.midiChannel[4] = 1;
    e.rack.midiChannel[5] = -1; // empty
    const struct {
        int32_t channel;
        std::vector<int16_t> slots;
    } cases[] = {
        {0, {0, 2, 3, 4}}, {2, {0, 1, 2}}, {5, {0, 2, 3}}, {6, {0, 2, 4}}, {63, {0, 2}},
    };
    for (const auto& c : cases) {
        // Starts at a value that cannot be right, so a count that was not written cannot pass
        // unnoticed.
        int16_t count = -1;
        int16_t slots[InstrumentRack::SlotCount];
        e.GetSlotsAffected(c.channel, count, slots);
        EXPECT_EQ(c.slots, std::vector<int16_t>(slots, slots + count)) << "channel " << c.channel;
    }
}

TEST(ScriptServices, GroupsAffectedAreListedOnceEachAndNeverPastTheBuffer)
{
    Rig rig;
    Engine& e = *rig.engine;
    Instrument& in = *rig.instrument;
    for (int32_t g = 1; g < 4; ++g)
        in.AddGroup(-1);
    ASSERT_EQ(4, in.GetGroupCount());
    // A group's channel is counted from one as well: 5 means channel 4, which is why group 3 is
    // missing for channel 0 and listed for channel 4.
    in.GetGroup(3)->midiChannel = 5;
    // Key 60: three zones of group 0, then groups 2 and 1; group 1's zone
    // takes velocities up to 63 only. Keys 70..71: group 3 on channel 4.
    for (int32_t i = 0; i < 3; ++i)
        rig.AddZone(rig.sample, 50, 60, 60, 0);
    // Group 2 gets its zone before group 1. The expected order 0, 2, 1 therefore shows that groups
    // are listed in the order their zones were added, not by index.
    rig.AddZone(rig.sample, 60, 60, 60, 2);
    // With a limit of 63, velocity 40 includes the group and 100 leaves it out. A velocity of 256
    // + 40 = 296 counts as 40, its low byte, and -1 skips the check.
    rig.AddZone(rig.sample, 60, 65, 60, 1)->highVelocity = 63;
    rig.AddZone(rig.sample, 70, 71, 70, 3);

    const struct {
        const char* what;
        int32_t channel, key, velocity, capacity;
        std::vector<int16_t> groups;
    } cases[] = {
        {"every zone of the key", 0, 60, 40, 4, {0, 2, 1}},
        {"above the velocity range", 0, 60, 100, 4, {0, 2}},
        {"any velocity", 0, 60, -1, 4, {0, 2, 1}},
        {"velocity by its low byte", 0, 60, 256 + 40, 4, {0, 2, 1}},
        {"a buffer of one group", 0, 60, 40, 1, {0}},
        {"a buffer of two groups", 0, 60, 40, 2, {0, 2}},
        {"a group on another channel", 0, 70, 40, 4, {}},
        {"a group on its channel", 4, 70, 40, 4, {3}},
        {"a keyless note from the lowest covered key on", 4, -1, -1, 4, {0, 2, 1, 3}},
        {"a key no zone covers", 0, 90, 40, 4, {}},
        {"a key beyond the map's head", 0, 200, 40, 4, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The buffer sits between canaries that must stay untouched.
        std::vector<int16_t> memory(size_t(c.capacity) + 16, int16_t(0x5A5A));
        int16_t count = 99;
        e.GetGroupsAffected(0, c.channel, c.key, c.velocity, count, memory.data() + 8, c.capacity);
        // These two must stop the test, because the count is used next to build an iterator range:
        // a wrong one would read outside the vector.
        ASSERT_GE(count, 0);
        ASSERT_LE(count, c.capacity);
        EXPECT_EQ(c.groups, std::vector<int16_t>(memory.begin() + 8, memory.begin() + 8 + count));
        // Eight words on either side of the buffer must keep their pattern. With a capacity of 1,
        // a second group written would land in word 9 and show up here.
        for (size_t i = 0; i < memory.size(); ++i)
            if (i < 8 || i >= size_t(8 + c.capacity)) {
                EXPECT_EQ(int16_t(0x5A5A), memory[i]) << "word " << i;
            }
    }

    // No key map, no instrument: an empty list, whatever the count was.
    for (int32_t address : {128, 1000}) {
        // Address 128 has an instrument without zones, and address 1000 has no instrument at all.
        // The count starts at 7 to prove that it is set to zero and not just left alone.
        int16_t count = 7, groups[4] = {};
        e.GetGroupsAffected(address, 0, 60, 40, count, groups, 4);
        EXPECT_EQ(0, count) << address;
    }
}

TEST(ScriptServices, RecordAddersCopyThePayloadAndKeepThePoolsTrailer)
{
    Rig rig;
    Engine& e = *rig.engine;
    NoteRecord payload;
    payload.Reset();
    payload.id = 77;
    payload.key = 61;
    payload.eventMarks = 9;
    // This index and the self link below are deliberately wrong. If they were copied with the
    // payload, the record would carry a foreign index and a walk along the list would circle on it
    // forever.
    payload.poolIndex = 5000;
    payload.next = &payload;
    NoteRecord* first = e.AddNoteRecord(payload);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(0, first->poolIndex);
    EXPECT_EQ(nullptr, first->next);
    EXPECT_EQ(0, first->poolFree);
    EXPECT_EQ(1, first->isNew);
    EXPECT_EQ((std::vector<int32_t>{77, 61, 9}), (std::vector<int32_t>{first->id, first->key, first->eventMarks}));
    NoteRecord* second = e.AddNoteRecord(payload);
    // New records go to the end of the list, so the same payload added twice gives two separate
    // records in the order of the calls.
    EXPECT_EQ(second, first->next);
    EXPECT_EQ(e.notePool.GetTail(), second);

    ScriptWaitRecord wait;
    wait.Reset();
    for (int32_t i = 0; i < Engine::WaitPoolCapacity; ++i)
        ASSERT_NE(nullptr, e.AddScriptWaitRecord(wait));
    EXPECT_EQ(nullptr, e.AddScriptWaitRecord(wait)) << "a full pool creates nothing";
    EXPECT_EQ(Engine::WaitPoolCapacity, e.waitPool.GetCount());

    ReleaseRecord release;
    release.Reset();
    release.key = 3;
    // For each remaining kind of record, one field with a value of its own shows that the payload
    // arrived.
    EXPECT_EQ(3, e.AddReleaseRecord(release)->key);
    ControllerRecord controller;
    controller.Reset();
    controller.data2 = 12;
    EXPECT_EQ(12, e.AddControllerRecord(controller)->data2);
    ScriptUiRecord ui;
    ui.Reset();
    ui.value = 8;
    EXPECT_EQ(8, e.AddScriptUiRecord(ui)->value);
    InputEvent input;
    input.Reset();
    input.targetAddress = 130;
    EXPECT_EQ(130, e.QueueInputEvent(input)->targetAddress);
}

// Two events queued in this order, of ids 30 and 31.
std::pair<InputEvent*, InputEvent*> QueueEvents30And31(Engine& e)
{
    InputEvent* a = e.AllocateInputEvent();
    InputEvent* b = e.AllocateInputEvent();
    a->id = 30;
    b->id = 31;
    return {a, b};
}

TEST(ScriptServices, QueuedMidiEventsAreRedirectedAndHeldForLoadingSlots)
{
    Rig rig;
    Engine& e = *rig.engine;
    const auto [a, b] = QueueEvents30And31(e);
    b->channel = 2;
    EXPECT_EQ(1, e.RedirectMidi(31, 256));
    EXPECT_EQ((std::vector<int32_t>{-1, 256}), (std::vector<int32_t>{a->targetAddress, b->targetAddress}));
    // Selector -1 redirects every queued event, replacing the 256 set before, but returns 0, since
    // it names no single event.
    EXPECT_EQ(0, e.RedirectMidi(-1, 5));
    EXPECT_EQ((std::vector<int32_t>{5, 5}), (std::vector<int32_t>{a->targetAddress, b->targetAddress}));
    EXPECT_EQ(0, e.RedirectMidi(32, 6));

    // Value 9 means channel 8, so no slot hears the event on channel 2 until the three lines below
    // give slots 1, 40 and 63 a fitting value.
    for (int16_t& value : e.rack.midiChannel)
        value = 9;
    e.rack.midiChannel[1] = 0;
    e.rack.midiChannel[40] = 3;
    e.rack.midiChannel[63] = 3;
    EXPECT_EQ(1, e.DelayEventForLoadingSlots(31));
    // The set holds one bit for each slot that hears the event. The shifts need a 64-bit one,
    // because slots 40 and 63 lie beyond the width of an int.
    EXPECT_EQ((uint64_t(1) << 1) | (uint64_t(1) << 40) | (uint64_t(1) << 63), b->slotSet);
    EXPECT_EQ(0u, a->slotSet);
    EXPECT_EQ(0, e.DelayEventForLoadingSlots(33));
}

// The event whose midi_in callbacks run is found as itself; another id the
// callback names is still looked for in the queue.
TEST(ScriptServices, TheCallbacksOwnEventAndAnotherQueuedOneAreBothHeldBack)
{
    Rig rig;
    Engine& e = *rig.engine;
    // With every slot hearing every channel, the expected set is all 64 bits.
    for (int16_t& value : e.rack.midiChannel)
        value = 0;
    const auto [a, b] = QueueEvents30And31(e);
    // Puts the engine in the state of a running callback for event 31, while 30 is just another
    // event in the queue.
    e.midiInEvent = b;
    EXPECT_EQ(1, e.DelayEventForLoadingSlots(30));
    // Identifier 30 must reach the first event and leave the callback's own at 0; handing back the
    // callback's event for any id would swap the two.
    EXPECT_EQ((std::vector<uint64_t>{~uint64_t(0), 0}), (std::vector<uint64_t>{a->slotSet, b->slotSet}));
    EXPECT_EQ(0, e.DelayEventForLoadingSlots(32));
    EXPECT_EQ(1, e.DelayEventForLoadingSlots(31));
    EXPECT_EQ(~uint64_t(0), b->slotSet);
    e.midiInEvent = nullptr;
}

// So are the events a callback redirects or gives a parameter: its own as
// itself, another by its id, an unknown id none.
TEST(ScriptServices, TheCallbacksOwnEventAndAnotherQueuedOneAreBothRedirectedAndGivenParameters)
{
    Rig rig;
    Engine& e = *rig.engine;
    const auto [a, b] = QueueEvents30And31(e);
    e.midiInEvent = b;
    EXPECT_EQ(1, e.RedirectMidi(30, 7));
    EXPECT_EQ(1, e.SetEventPar(30, -1, 1, 9));
    // The fields of both events are compared together, so a write that went to the callback's
    // event instead of the named one fails here too.
    EXPECT_EQ((std::vector<int32_t>{7, -1, 9, 0}),
              (std::vector<int32_t>{a->targetAddress, b->targetAddress, a->noteParams[1], b->noteParams[1]}));
    EXPECT_EQ(0, e.RedirectMidi(32, 8));
    EXPECT_EQ(0, e.SetEventPar(32, -1, 1, 10));
    EXPECT_EQ(1, e.RedirectMidi(31, 5));
    EXPECT_EQ(1, e.SetEventPar(31, -1, 1, 4));
    EXPECT_EQ((std::vector<int32_t>{7, 5, 9, 4}),
              (std::vector<int32_t>{a->targetAddress, b->targetAddress, a->noteParams[1], b->noteParams[1]}));
    e.midiInEvent = nullptr;
}

// A wait or a note's duration past 2^31 ticks (48.7 s at 44.1 kHz) falls due
// at its frame, in whatever blocks the time passes.
TEST(ScriptServices, FarWaitsAndReleasesFallDueAtTheirFrame)
{
    for (int32_t block : {1024, 999}) {
        SCOPED_TRACE(block);
        Rig rig;
        Engine& e = *rig.engine;
        // 60 seconds are 2,646,000 frames or 2,709,504,000 ticks, more than an int32_t can hold.
        // The products below need the 64-bit type.
        const int64_t frames = 60LL * 44100;
        ScriptWaitRecord wait;
        wait.Reset();
        wait.scriptSlot = 0;
        // SetFarTime is given the whole 64-bit time and spreads it over the record's time and
        // laterTicks, because time alone could not hold it.
        SetFarTime(wait, frames * Units);
        ASSERT_NE(nullptr, e.AddScriptWaitRecord(wait));
        ReleaseRecord release;
        release.Reset();
        SetFarTime(release, (frames + 7) * Units);
        ASSERT_NE(nullptr, e.AddReleaseRecord(release));

        // Counts the full blocks before the wait's frame. With blocks of 1024 these are 2583
        // blocks or 2,644,992 frames, which leaves frame 1008 of the next one; with blocks of 999
        // it is frame 648 after 2648 blocks.
        const int64_t lastBlock = frames / block;
        for (int64_t n = 0; n < lastBlock; ++n)
            e.ProcessEvents(block);
        ASSERT_EQ(1, e.waitPool.GetCount()) << "due only in the block that holds its frame";
        // Times are rebased as blocks pass, so by now the time counts from the start of the coming
        // block: 1008 * 1024 ticks in the first run. Nothing may be left in laterTicks, since the
        // event is now near.
        EXPECT_EQ((frames - lastBlock * block) * Units, e.waitPool.GetHead()->time);
        EXPECT_EQ(0, e.waitPool.GetHead()->laterTicks);
        EXPECT_EQ((frames + 7 - lastBlock * block) * Units, e.releasePool.GetHead()->time);
        // The release comes 7 frames after the wait and could fall into the following block for
        // other block lengths, so its block is worked out separately. For both lengths used here
        // it is the same block.
        int64_t releaseBlock = (frames + 7) / block;
        for (int64_t n = lastBlock; n <= releaseBlock; ++n) {
            e.ProcessEvents(block);
            EXPECT_EQ(0, e.waitPool.GetCount());
            EXPECT_EQ(n < releaseBlock ? 1 : 0, e.releasePool.GetCount()) << "block " << n;
        }
    }
}

TEST(ScriptServices, MeterHistoriesComeBackToTheirStartAfter32Steps)
{
    Rig rig;
    Engine& e = *rig.engine;
    std::vector<PeakMeter*> meters;
    for (int32_t c = 0; c < EngineBase::VoiceMeters; ++c)
        meters.push_back(&e.GetVoiceMeter(c));
    for (int32_t k = 0; k < EngineBase::SendMeters; ++k)
        meters.push_back(&e.GetSendMeter(k));
    for (int32_t c = 0; c < EngineBase::PannerMeters; ++c)
        meters.push_back(&e.GetPannerMeter(c));
    for (PeakMeter& meter : e.meterHistories)
        meters.push_back(&meter);
    ASSERT_EQ(48u, meters.size());
    const float ones[64] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                            1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                            1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::vector<int32_t> starts;
    for (PeakMeter* meter : meters) {
        // Fills the whole history with peaks of a full-scale signal, so a zero found later can
        // only come from the advancing.
        for (int32_t i = 0; i < PeakMeter::HistoryLength; ++i)
            meter->Process(ones, 64, 0, 1.0f, true);
        starts.push_back(meter->GetPosition());
    }
    // As many steps as the history has entries lead each position once around the ring. The
    // position must be back where it was and every entry cleared on the way; a meter left out
    // would keep its ones.
    for (int32_t step = 0; step < PeakMeter::HistoryLength; ++step)
        e.AdvanceMeterHistories();
    for (size_t m = 0; m < meters.size(); ++m) {
        EXPECT_EQ(starts[m], meters[m]->GetPosition()) << "meter " << m;
        for (int32_t i = 0; i < PeakMeter::HistoryLength; ++i)
            EXPECT_EQ(0.0f, meters[m]->GetHistory(i)) << "meter " << m << " entry " << i;
    }
}

// A voice is in focus only when three things agree: the edited address is its instrument's, the
// active group is its group, and the mix view is open. Each failing case breaks one of them.
TEST(ScriptServices, TheViewQueriesFollowTheEditorsViews)
{
    Rig rig;
    Engine& e = *rig.engine;
    Instrument& in = *rig.instrument;
    Voice& voice = rig.VoiceOf(0, 1);
    voice.groupIndex = 0;
    const struct {
        const char* what;
        int32_t edited, active;
        bool open;
        bool upDownMix;
    } cases[] = {
        {"the group shown with its mix view", 0, 0, true, true},
        {"the mix view closed", 0, 0, false, false},
        {"another group shown", 0, 1, true, false},
        {"another instrument shown", 128, 0, true, false},
        {"nothing shown", -1, 0, true, false},
    };
    // All three settings are written for every case, so sharing one rig lets nothing carry over.
    for (const auto& c : cases) {
        e.rack.editedAddress = c.edited;
        in.activeGroupIdx = c.active;
        in.upDownMixOpenGroup = c.open;
        EXPECT_EQ(c.upDownMix, e.IsVoiceInFocus(voice)) << c.what;
    }
}

// What the services do on the audio thread takes no lock and allocates
// nothing.
TEST(ScriptServices, ServicesTakeNoLockAndAllocateNothing)
{
    Rig rig;
    Engine& e = *rig.engine;
    rig.AddZone(rig.sample, 0, 127, 60);
    // The marks equal the identifier, so the mask 3 used below matches all of these except 4, 8
    // and 12, whose two lowest bits are clear.
    for (int32_t id = 1; id <= 12; ++id) {
        rig.Note(0, id, id);
        rig.VoiceOf(0, id, id);
    }
    e.AllocateInputEvent()->id = 100;
    // Serves both list queries. It has room for every slot, while the group query is limited to
    // one entry.
    int16_t list[InstrumentRack::SlotCount];
    int16_t count = 0;
    int32_t result = 0;
    // Both counters are read after all the setup, which may allocate freely, so the differences at
    // the end cover the services alone.
    long allocations = AllocationCount();
    long locks = LockCount();
    CountLocks(true);
    // One selector of each form, everything, a single identifier and a mask, since each finds its
    // records in its own way.
    for (int32_t selector : {-1, 5, int32_t(0x80000003u)}) {
        e.ChangeVolTunePan(selector, 0, 0, true, 0.9f);
        e.FadeOutEvents(selector, 0, 5.0f, false);
        e.FadeInEvents(selector, 0, 5.0f);
        e.RedirectOutput(selector, 0, 2);
        e.SetEventMarks(selector, 0, 4);
        e.SetKillPriority(selector, 0, 3);
        e.IgnoreEvent(selector, 0, 1);
        e.SetEventPar(selector, 0, 1, 2);
        e.ScriptNoteOff(selector, 0, 0, true, false);
        e.ScaleTimeWithPitch(selector, 0, 1000, result);
        e.ChangeNoteKey(selector, 0, 50);
        e.GetGroupsAffected(0, 0, 60, 100, count, list, 1);
        e.GetSlotsAffected(0, count, list);
        // This call and the next create new records in every pass, so they check that making an
        // event takes its memory from the pools.
        e.ScriptSetController(0, 0, 0, 0xB0, 1, 2, 0);
        e.ScriptSetMidi(0, 0, 0x90, 60, 1, 0);
        e.RedirectMidi(selector, 3);
        e.DelayEventForLoadingSlots(100);
        e.GetEventStatus(100);
    }
    CountLocks(false);
    EXPECT_EQ(0, LockCount() - locks);
    EXPECT_EQ(0, AllocationCount() - allocations);
}

} // namespace script_services_test

namespace script_services_test {

// A playing voice moved to another output sounds there from the next block
// on; one moved past the existing outputs sounds in output 0.
TEST(ScriptServices, ARedirectedVoicePlaysIntoItsNewOutput)
{
    // The encoded 2 resolves to output 1, heard on host channels 2 and 3. The encoded 40 lies past
    // the existing outputs and stays in output 0.
    const struct {
        int32_t encoded;
        int32_t heard;
    } cases[] = {{2, 1}, {40, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoded);
        Rig rig;
        // A constant signal gives the same level at any frame, and 200000 frames outlast both
        // stretches of 2048 played here. Played at its root key, it keeps its own pitch.
        Sample* flat = rig.LoadSample(2, 200000, [](int32_t, int32_t) { return 0.5f; });
        rig.AddZone(flat, 0, 127, 60);
        std::vector<std::vector<float>> before = rig.PlayHost({NoteOn(0, 60)}, 2048, {1024}, 4);
        ASSERT_EQ(0.5f, before[0][1500]);
        ASSERT_EQ(0.0f, before[2][1500]);
        Voice* voice = rig.engine->voicePool.GetHead();
        ASSERT_NE(nullptr, voice);
        // The voice was started by a real note-on, so its identifier was given out by the engine
        // and has to be read from the voice.
        rig.engine->RedirectOutput(voice->noteId, 0, c.encoded);
        // No events are passed, so the note is still held and the same voice plays on. Frame 1500
        // lies in the second block of 1024, well after the change.
        std::vector<std::vector<float>> after = rig.PlayHost({}, 2048, {1024}, 4);
        // Each output is a stereo pair, so h / 2 gives the output of host channel h. Checking all
        // four shows that the sound has moved and is not doubled in the old output.
        for (int32_t h = 0; h < 4; ++h)
            EXPECT_EQ(h / 2 == c.heard ? 0.5f : 0.0f, after[size_t(h)][1500]) << "host channel " << h;
    }
}

} // namespace script_services_test
