// The note commands of a compiled script against a real engine: what the
// note events and the engine's pools hold after a note callback ran.
#include "script/ScriptNodes.h"
#include "tests/engine/SoundingEngine.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

namespace {

struct CommandEngine : SoundingEngine {
    explicit CommandEngine(const std::string& body)
    {
        const std::string source = "on init\ndeclare $id\ndeclare $next\nend on\non note\n" + body + "\nend on\n";
        engine->SetScriptSource(0, 0, source.c_str(), true);
        script = engine->FindCompiledScript(0, 0);
    }
    // A held note of the instrument, run through the script's note callback.
    NoteRecord& RunNote(int32_t id)
    {
        NoteRecord& note = NewNote();
        note.id = id;
        note.channel = 0;
        note.time = 3 * 1024;
        note.SetFlag(NoteActive, true);
        script->RunCallback(ScriptCallbackNote, note);
        return note;
    }
    int32_t Value(const char* name) { return script->ReadVariable(script->FindVariable(name), 0, 0); }
    NoteRecord* FindNote(int32_t id)
    {
        for (NoteRecord* note = engine->notePool.GetHead(); note != nullptr; note = note->next)
            if (note->id == id)
                return note;
        return nullptr;
    }

    Script* script = nullptr;
};

TEST(ScriptNoteCommandsEngine, ChangesReachTheNoteEventAsTheEngineHoldsThem)
{
    CommandEngine e("change_pan($EVENT_ID, 800, 0)\nchange_pan($EVENT_ID, 500, 1)\nchange_pan($EVENT_ID, 500, 1)\n"
                    "change_vol($EVENT_ID, 6000, 0)\nchange_vol($EVENT_ID, -6000, 1)\nchange_vol($EVENT_ID, -6000, 1)\n"
                    "change_tune($EVENT_ID, 1200000, 0)\n"
                    "set_event_par($EVENT_ID, 7, 11)\nset_event_par($EVENT_ID, -2, 22)\n"
                    "set_kill_priority($EVENT_ID, 5000)\nset_event_mark($EVENT_ID, 6)\n"
                    "change_note($EVENT_ID, 130)\nchange_velo($EVENT_ID, 0)\nfade_in($EVENT_ID, 3000)");
    ASSERT_NE(nullptr, e.script);
    ASSERT_EQ(0, e.script->errorText.Length());
    NoteRecord& note = e.RunNote(40);
    EXPECT_EQ(1.0f, note.pan) << "a relative pan stops at the right";
    EXPECT_EQ(0.5f, note.volume);
    EXPECT_EQ(2.0f, note.tune);
    EXPECT_EQ(11, note.noteParams[3]);
    EXPECT_EQ(22, note.noteParams[0]);
    EXPECT_EQ(1000, note.killPriority);
    EXPECT_EQ(6, note.eventMarks);
    EXPECT_EQ(127, note.key);
    EXPECT_EQ(60, note.scriptKey) << "the played key still matches the note-off";
    EXPECT_EQ(1, note.velocity);
    EXPECT_EQ(-(3000.0f * 0.001f), note.fadeTime) << "milliseconds in single precision";
}

TEST(ScriptNoteCommandsEngine, PlayNoteQueuesANoteWithIdsThatWrapAndItsEnd)
{
    CommandEngine e("$id := play_note(64, 90, 0, 1000)\n$next := play_note(65, 90, 0, 0)");
    ASSERT_EQ(0, e.script->errorText.Length());
    e.engine->nextEventId = INT_MAX - 1;
    e.RunNote(40);
    EXPECT_EQ(INT_MAX, e.Value("$id"));
    EXPECT_EQ(1, e.Value("$next")) << "ids go on at 1";
    NoteRecord* echo = e.FindNote(INT_MAX);
    ASSERT_NE(nullptr, echo);
    EXPECT_EQ(64, echo->key);
    EXPECT_EQ(90, echo->velocity);
    EXPECT_EQ(0, echo->scriptSlot);
    EXPECT_EQ(0, echo->address);
    ASSERT_NE(nullptr, echo->release);
    EXPECT_EQ(echo, echo->release->note);
    // 1000 µs at 44100 Hz: 45158 ticks, less one, after the note's time.
    EXPECT_EQ(3 * 1024 + 45157, echo->release->time);
    NoteRecord* open = e.FindNote(1);
    ASSERT_NE(nullptr, open);
    EXPECT_EQ(nullptr, open->release);
}

// A script's full bend up reaches the channel and the MIDI out as the
// highest bend, never with a status byte among its data.
TEST(ScriptNoteCommandsEngine, AScriptsFullBendUpIsTheHighestBend)
{
    CommandEngine e("set_controller(128, 8192)");
    ASSERT_EQ(0, e.script->errorText.Length());
    GetPreferences().midiOutMode = 3;
    e.host.sent.reserve(16);
    e.Play({NoteOn(0, 60)}, 1024);
    auto bend = std::find_if(e.host.sent.begin(), e.host.sent.end(),
                             [](const SentMidi& m) { return (m.status & 0xF0) == 0xE0; });
    ASSERT_NE(e.host.sent.end(), bend);
    EXPECT_EQ(127, bend->data1);
    EXPECT_EQ(127, bend->data2);
    EXPECT_EQ(8191, e.engine->scriptPitchBend[bend->status & 0x0F]);
}

// However far a script turns a note up or down, the volume stays a number
// and the render stays finite.
TEST(ScriptNoteCommandsEngine, ExtremeVolumeChangesKeepTheRenderFinite)
{
    const struct {
        const char* body;
        bool sounds;
    } cases[] = {
        {"change_vol($EVENT_ID, 2147483647, 0)", true},
        {"change_vol($EVENT_ID, 2147483647, 0)\nchange_vol($EVENT_ID, 2147483647, 1)", true},
        {"change_vol($EVENT_ID, 2147483647, 0)\nchange_vol($EVENT_ID, -2147483647, 1)", false},
        {"change_vol($EVENT_ID, -2147483647, 0)\nchange_vol($EVENT_ID, 2147483647, 1)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        CommandEngine e(c.body);
        ASSERT_EQ(0, e.script->errorText.Length());
        e.AddZone(e.LoadSample(1, 4096, [](int32_t f, int32_t) { return 0.5f * std::sin(float(f) * 0.05f); }), 0,
                  127, 60);
        const StereoOut out = e.Play({NoteOn(0, 60)}, 2048);
        float loudest = 0.0f;
        for (const std::vector<float>* channel : {&out.left, &out.right})
            for (float v : *channel) {
                ASSERT_TRUE(std::isfinite(v));
                loudest = std::max(loudest, std::fabs(v));
            }
        if (c.sounds)
            EXPECT_GT(loudest, 1000.0f) << "the note is turned far up";
        else
            EXPECT_EQ(0.0f, loudest);
    }
}

// One block of this many frames for a flood: the script work it has covers
// each callback's entry and statement, not a walk of the waiting events on
// each.
constexpr int32_t FloodFrames = 512;
constexpr int32_t FloodVoices = 256;

// Gives the engine the multi script, marks slot 0 as loading and gives it a
// queue's worth of host notes, dispatched and processed in one block.
void FloodWhileSlotLoads(Engine& engine, const std::string& multiScript)
{
    engine.SetScriptSource(-1, 0, multiScript.c_str(), true);
    ASSERT_NE(nullptr, engine.FindCompiledScript(-1, 0));
    ASSERT_EQ(0, engine.FindCompiledScript(-1, 0)->errorText.Length());
    engine.loadingSlotsMask = 1;
    for (int32_t i = 0; i < Engine::InputEventPoolCapacity; ++i)
        engine.ReceiveMidiEvent(0x90, uint8_t(i % 128), 100, 0, 0);
    ASSERT_EQ(Engine::InputEventPoolCapacity, engine.midiEventPool.GetCount());
    engine.DispatchDueInputEvents(FloodFrames);
    engine.ProcessEvents(FloodFrames);
}

// The slot loaded, the next block.
void FinishSlotLoad(Engine& engine)
{
    engine.loadingSlotsMask = 0;
    engine.DispatchDueInputEvents(FloodFrames);
    engine.ProcessEvents(FloodFrames);
}

// A queue's worth of host notes in one block while the slot they reach
// loads: the multi script holds every one back, however many already wait
// before it, and they all play once the slot has loaded.
TEST(ScriptNoteCommandsEngine, AFloodWhileASlotLoadsIsHeldBackWhole)
{
    SoundingEngine s;
    Engine& engine = *s.engine;
    ASSERT_NO_FATAL_FAILURE(
        FloodWhileSlotLoads(engine, "on midi_in\n_delay_event_for_loading_slots($EVENT_ID)\nend on\n"));
    int32_t waiting = 0;
    for (const InputEvent* event = engine.midiEventPool.GetHead(); event != nullptr; event = event->next)
        waiting += event->waiting;
    EXPECT_EQ(Engine::InputEventPoolCapacity, waiting) << "an event went through while its slot loads";
    EXPECT_TRUE(engine.notePool.IsEmpty()) << "a note played on the instrument the slot is loading over";
    EXPECT_TRUE(engine.waitPool.IsEmpty()) << "a callback ran out of the block's script work";

    FinishSlotLoad(engine);
    EXPECT_TRUE(engine.midiEventPool.IsEmpty()) << "the held events wait on once the slot has loaded";
    EXPECT_FALSE(engine.notePool.IsEmpty());
}

// The commands that name a queued event by its id find the callback's own
// event as cheaply as the delay does: a flood that each callback redirects
// or marks before holding it back is still held back whole, each event
// changed, and plays as changed once the slot has loaded.
TEST(ScriptNoteCommandsEngine, AFloodRedirectedOrMarkedWhileASlotLoadsIsHeldBackWhole)
{
    struct Case {
        const char* name;
        const char* command;
        int16_t targetAddress;
        int32_t parameter;
    };
    for (const Case& c : {Case{"redirect_midi", "redirect_midi($EVENT_ID, 0, 0)", 0, 0},
                          Case{"set_event_par", "set_event_par($EVENT_ID, 2, 77)", -1, 77}}) {
        SCOPED_TRACE(c.name);
        SoundingEngine s;
        Engine& engine = *s.engine;
        ASSERT_NO_FATAL_FAILURE(FloodWhileSlotLoads(
            engine, std::string("on midi_in\n") + c.command + "\n_delay_event_for_loading_slots($EVENT_ID)\nend on\n"));
        int32_t waiting = 0, changed = 0;
        for (const InputEvent* event = engine.midiEventPool.GetHead(); event != nullptr; event = event->next) {
            waiting += event->waiting;
            changed += event->targetAddress == c.targetAddress && event->noteParams[2] == c.parameter;
        }
        EXPECT_EQ(Engine::InputEventPoolCapacity, waiting) << "an event went through while its slot loads";
        EXPECT_EQ(Engine::InputEventPoolCapacity, changed) << "an event was held back unchanged";
        EXPECT_TRUE(engine.notePool.IsEmpty()) << "a note played on the instrument the slot is loading over";
        EXPECT_TRUE(engine.waitPool.IsEmpty()) << "a callback ran out of the block's script work";

        FinishSlotLoad(engine);
        EXPECT_TRUE(engine.midiEventPool.IsEmpty()) << "the held events wait on once the slot has loaded";
        int32_t notes = 0, played = 0;
        for (const NoteRecord* note = engine.notePool.GetHead(); note != nullptr; note = note->next) {
            ++notes;
            played += note->address == 0 && note->noteParams[2] == c.parameter;
        }
        EXPECT_LT(0, notes);
        EXPECT_EQ(notes, played) << "a note lost the change made while it waited";
    }
}

// A selector that selects nothing changes nothing and costs no walk: a
// multi script's marks (there are none on queued events) and selector 0
// given to set_event_par or redirect_midi,
// or an instrument script's mark selector without marks and selector 0,
// given by every callback of a queue's worth of host notes in one block of
// 4096 frames. That block's script work holds the callbacks' entries and
// statements many times over; a walk of the queue, of the notes or of the
// voices the notes before started on each would spend it, and the
// callbacks after it would run out of it: a multi script's would let their
// events through to the slot that loads.
TEST(ScriptNoteCommandsEngine, AFloodWhoseCallbacksGiveAParameterToNoEventRunsWhole)
{
    constexpr int32_t Frames = 4096;
    struct Case {
        bool multi;
        const char* command;
    };
    for (const Case& c : {Case{true, "set_event_par(by_marks(1), 2, 77)"},
                          Case{true, "set_event_par(by_marks(0), 2, 77)"},
                          Case{true, "set_event_par(0, 2, 77)"},
                          Case{true, "redirect_midi(by_marks(1), 0, 0)"},
                          Case{true, "redirect_midi(0, 0, 0)"},
                          Case{false, "set_event_par(by_marks(0), 2, 77)"},
                          Case{false, "set_event_par(0, 2, 77)"},
                          Case{false, "change_vol(0, -6000, 0)"},
                          Case{false, "fade_out(by_marks(0), 100, 0)"}}) {
        SCOPED_TRACE(std::string(c.multi ? "multi script, " : "instrument script, ") + c.command);
        SoundingEngine s;
        Engine& engine = *s.engine;
        const std::string command = std::string(c.command) + "\n";
        if (c.multi) {
            const std::string source =
                "on midi_in\n" + command + "_delay_event_for_loading_slots($EVENT_ID)\nend on\n";
            engine.SetScriptSource(-1, 0, source.c_str(), true);
            ASSERT_NE(nullptr, engine.FindCompiledScript(-1, 0));
            ASSERT_EQ(0, engine.FindCompiledScript(-1, 0)->errorText.Length());
            engine.loadingSlotsMask = 1;
        } else {
            const std::string source = "on note\n" + command + "end on\n";
            engine.SetScriptSource(0, 0, source.c_str(), true);
            ASSERT_NE(nullptr, engine.FindCompiledScript(0, 0));
            ASSERT_EQ(0, engine.FindCompiledScript(0, 0)->errorText.Length());
            // Every note starts a voice, up to 256 of them, each of which a
            // voice walk would visit.
            s.AddZone(s.LoadSample(1, 64, [](int32_t, int32_t) { return 0.5f; }), 0, 127, 60);
            engine.SetMaxVoices(0, false, 256);
        }
        for (int32_t i = 0; i < Engine::InputEventPoolCapacity; ++i)
            engine.ReceiveMidiEvent(0x90, uint8_t(i % 128), 100, 0, 0);
        ASSERT_EQ(Engine::InputEventPoolCapacity, engine.midiEventPool.GetCount());
        engine.DispatchDueInputEvents(Frames);
        engine.ProcessEvents(Frames);
        EXPECT_TRUE(engine.waitPool.IsEmpty()) << "a callback ran out of the block's script work";
        int32_t waiting = 0, changed = 0;
        for (const InputEvent* event = engine.midiEventPool.GetHead(); event != nullptr; event = event->next) {
            waiting += event->waiting;
            changed += event->noteParams[2] == 77 || event->targetAddress != -1;
        }
        int32_t notes = 0;
        for (const NoteRecord* note = engine.notePool.GetHead(); note != nullptr; note = note->next) {
            ++notes;
            changed += note->noteParams[2] == 77 || note->volume != 1.0f || note->fadeTime != 0.0f;
        }
        EXPECT_EQ(0, changed);
        if (c.multi) {
            EXPECT_EQ(Engine::InputEventPoolCapacity, waiting) << "an event went through while its slot loads";
            EXPECT_EQ(0, notes) << "a note played on the instrument the slot is loading over";
        } else {
            EXPECT_EQ(Engine::InputEventPoolCapacity, notes) << "every note's callback ran";
            EXPECT_FALSE(engine.voicePool.IsEmpty()) << "no voice for the walks to visit";
        }
    }
}


// A note callback that names its own note by its id finds it without a
// walk of the notes before it: a queue's worth of host notes in one block of
// 4096 frames runs every callback there, each note changed as asked. A walk
// from the first note on each would cost the square of the notes.
TEST(ScriptNoteCommandsEngine, AFloodWhoseCallbacksNameTheirOwnNoteRunsWhole)
{
    constexpr int32_t Frames = 4096;
    struct Case {
        const char* command;
        bool (*changed)(const NoteRecord&);
    };
    for (const Case& c :
         {Case{"change_tune($EVENT_ID, 1000, 0)", [](const NoteRecord& n) { return n.tune != 1.0f; }},
          Case{"set_event_par($EVENT_ID, 2, 77)", [](const NoteRecord& n) { return n.noteParams[2] == 77; }},
          Case{"ignore_event($EVENT_ID)", [](const NoteRecord& n) { return n.ignoringScript == 0; }}}) {
        SCOPED_TRACE(c.command);
        SoundingEngine s;
        Engine& engine = *s.engine;
        const std::string source = std::string("on note\n") + c.command + "\nend on\n";
        engine.SetScriptSource(0, 0, source.c_str(), true);
        ASSERT_NE(nullptr, engine.FindCompiledScript(0, 0));
        ASSERT_EQ(0, engine.FindCompiledScript(0, 0)->errorText.Length());
        for (int32_t i = 0; i < Engine::InputEventPoolCapacity; ++i)
            engine.ReceiveMidiEvent(0x90, uint8_t(i % 128), 100, 0, 0);
        engine.DispatchDueInputEvents(Frames);
        engine.ProcessEvents(Frames);
        int32_t handled = 0, changed = 0;
        for (const NoteRecord* note = engine.notePool.GetHead(); note != nullptr; note = note->next) {
            handled += note->handled;
            changed += note->handled && c.changed(*note);
        }
        EXPECT_EQ(Engine::InputEventPoolCapacity, handled) << "every note's callback runs in its block";
        EXPECT_EQ(handled, changed);
    }
}

// An instrument script that counts its note and release callbacks, and the
// release callbacks that found their note's callback run, given a queue's
// worth of host events (notes, or notes each followed by its note-off) in
// one block of 512 frames, more than that block's script work runs.
struct CallbackFlood {
    CallbackFlood(const char* noteBody, bool withNoteOffs, const char* declarations = "")
        : notes(withNoteOffs ? Engine::InputEventPoolCapacity / 2 : Engine::InputEventPoolCapacity),
          callbacks(withNoteOffs ? 2 * notes : notes)
    {
        Engine& engine = *s.engine;
        const std::string source = std::string("on init\ndeclare $notes\ndeclare $releases\ndeclare $inOrder\n"
                                               "declare polyphonic $started\n") +
                                   declarations + "end on\non note\n" + noteBody +
                                   "$started := 1\ninc($notes)\nend on\n"
                                   "on release\ninc($releases)\nif ($started = 1)\ninc($inOrder)\nend if\nend on\n";
        engine.SetScriptSource(0, 0, source.c_str(), true);
        script = engine.FindCompiledScript(0, 0);
        s.AddZone(s.LoadSample(1, 64, [](int32_t, int32_t) { return 0.5f; }), 0, 127, 60);
        engine.SetMaxVoices(0, false, FloodVoices);
        for (int32_t i = 0; i < notes; ++i) {
            engine.ReceiveMidiEvent(0x90, uint8_t(i % 128), 100, 0, 0);
            if (withNoteOffs)
                engine.ReceiveMidiEvent(0x80, uint8_t(i % 128), 64, 0, 0);
        }
    }
    int32_t Value(const char* name) { return script->ReadVariable(script->FindVariable(name), 0, 0); }
    int32_t Ran() { return Value("$notes") + Value("$releases"); }
    void Block(int32_t frames = FloodFrames)
    {
        s.engine->DispatchDueInputEvents(frames);
        s.engine->ProcessEvents(frames);
    }

    SoundingEngine s;
    const int32_t notes;
    const int32_t callbacks;
    Script* script = nullptr;
};

// A flood whose short callbacks cost more than its block's script work,
// though less than twice it, runs each of them whole in that block, before
// its note sounds: a note the callback keeps from sounding never sounds,
// no callback is lost for want of a record to wait in, and a note-off
// never overtakes its note-on's callback. The chunks after it owe what it
// overspent. The notes let go cost their releases' walks of the voices:
// they get a longer block.
TEST(ScriptNoteCommandsEngine, AFloodsShortCallbacksRunBeforeTheirNotesSound)
{
    struct Case {
        const char* name;
        const char* body;
        bool withNoteOffs;
        bool sounds;
        int32_t frames;
    };
    for (const Case& c : {Case{"every note played", "", false, true, FloodFrames},
                          Case{"every note played and let go", "", true, true, 4 * FloodFrames},
                          Case{"no note may sound", "disallow_group(0)\n", false, false, FloodFrames},
                          Case{"no note may sound, each let go", "disallow_group(0)\n", true, false, FloodFrames}}) {
        SCOPED_TRACE(c.name);
        CallbackFlood f(c.body, c.withNoteOffs);
        ASSERT_NE(nullptr, f.script);
        ASSERT_EQ(0, f.script->errorText.Length());
        f.Block(c.frames);
        EXPECT_LT(ScriptWorkBudget::StepsFor(c.frames), f.s.engine->scriptWorkBudget.MostStepsInAChunk())
            << "the flood's callbacks fit the block's work: it tests nothing";
        EXPECT_EQ(f.notes, f.Value("$notes")) << "a note callback was lost";
        EXPECT_EQ(c.withNoteOffs ? f.notes : 0, f.Value("$releases")) << "a release callback was lost";
        EXPECT_EQ(f.Value("$releases"), f.Value("$inOrder")) << "a note-off overtook its note-on's callback";
        if (c.sounds)
            EXPECT_LT(0, f.s.instrument->voiceStartCount);
        else
            EXPECT_EQ(0, f.s.instrument->voiceStartCount) << "a note sounded before its callback kept it silent";
        // The ceiling only stops a walk that never goes on.
        for (int32_t block = 0; block < 64 && !f.s.engine->waitPool.IsEmpty(); ++block)
            f.Block();
        EXPECT_TRUE(f.s.engine->waitPool.IsEmpty()) << "a callback waits for good";
    }
}

// A multi script that ignores every event of a queue's worth in one block
// of 256 frames, whose script work holds most but not all of their
// callbacks: each callback runs before its event goes on, and no event
// reaches the instrument.
TEST(ScriptNoteCommandsEngine, AMultiScriptIgnoresEveryEventOfAFloodPastItsBlocksWork)
{
    constexpr int32_t Frames = 256;
    SoundingEngine s;
    Engine& engine = *s.engine;
    engine.SetScriptSource(-1, 0, "on init\ndeclare $seen\nend on\non midi_in\nignore_midi\ninc($seen)\nend on\n", true);
    Script* multi = engine.FindCompiledScript(-1, 0);
    ASSERT_NE(nullptr, multi);
    ASSERT_EQ(0, multi->errorText.Length());
    s.AddZone(s.LoadSample(1, 64, [](int32_t, int32_t) { return 0.5f; }), 0, 127, 60);
    for (int32_t i = 0; i < Engine::InputEventPoolCapacity; ++i)
        engine.ReceiveMidiEvent(0x90, uint8_t(i % 128), 100, 0, 0);
    engine.DispatchDueInputEvents(Frames);
    engine.ProcessEvents(Frames);
    EXPECT_LT(ScriptWorkBudget::StepsFor(Frames), engine.scriptWorkBudget.MostStepsInAChunk())
        << "the flood's callbacks fit the block's work: it tests nothing";
    EXPECT_EQ(Engine::InputEventPoolCapacity, multi->ReadVariable(multi->FindVariable("$seen"), 0, 0));
    EXPECT_TRUE(engine.notePool.IsEmpty()) << "an event went on before its callback ignored it";
    EXPECT_EQ(0, s.instrument->voiceStartCount);
}

// The dearest statement a script's callbacks of that kind begin with.
int64_t FirstStatementCost(const Script& script, int32_t kind)
{
    int64_t dearest = 0;
    for (const ScriptCallback* callback = script.callbacks; callback != nullptr; callback = callback->next)
        if (callback->kind == kind && callback->statements != nullptr)
            dearest = std::max<int64_t>(dearest, callback->statements->cost);
    return dearest;
}

// The steps the dearest chunk took, its block's steps and those of the
// dearest statement the flood may run past its headway: the dearest its
// callbacks begin with, or one whose service walks every note and voice
// of the flood, charged once it is done.
struct FloodSteps {
    int64_t mostSteps = 0;
    int64_t blockSteps = 0;
    int64_t dearStatement = 0;
};

FloodSteps InstrumentFloodSteps(const char* body, bool withNoteOffs, const char* declarations)
{
    CallbackFlood f(body, withNoteOffs, declarations);
    EXPECT_NE(nullptr, f.script);
    if (f.script == nullptr)
        return {};
    EXPECT_EQ(0, f.script->errorText.Length());
    f.Block();
    return {f.s.engine->scriptWorkBudget.MostStepsInAChunk(), ScriptWorkBudget::StepsFor(FloodFrames),
            std::max({FirstStatementCost(*f.script, ScriptCallbackNote),
                      FirstStatementCost(*f.script, ScriptCallbackRelease),
                      int64_t(ScriptWorkBudget::RecordVisitSteps) * (f.notes + FloodVoices)})};
}

// A flood past its block's script work, however dear its callbacks'
// statements, spends at most twice the block's steps in that block, past
// them only one dear statement and two callback entries: the headway that
// lets its callbacks run before their notes sound ends there, and the
// first walk the block resumes runs its first statement whatever it costs.
TEST(ScriptNoteCommandsEngine, AFloodsWorkInOneBlockStaysWithinTwiceItsSteps)
{
    struct Case {
        const char* name;
        FloodSteps (*run)();
    };
    for (const Case& c :
         {Case{"notes whose first statement sorts a large array",
               [] { return InstrumentFloodSteps("sort(%a, 0)\n", false, "declare %a[512]\n"); }},
          Case{"notes let go, with voices and release callbacks", [] { return InstrumentFloodSteps("", true, ""); }},
          Case{"a multi script's input callbacks", [] {
                   constexpr int32_t Frames = 64;
                   SoundingEngine s;
                   Engine& engine = *s.engine;
                   engine.SetScriptSource(-1, 0, "on midi_in\nignore_midi\nend on\n", true);
                   const Script* multi = engine.FindCompiledScript(-1, 0);
                   EXPECT_NE(nullptr, multi);
                   if (multi == nullptr)
                       return FloodSteps{};
                   s.AddZone(s.LoadSample(1, 64, [](int32_t, int32_t) { return 0.5f; }), 0, 127, 60);
                   for (int32_t i = 0; i < Engine::InputEventPoolCapacity; ++i)
                       engine.ReceiveMidiEvent(0x90, uint8_t(i % 128), 100, 0, 0);
                   engine.DispatchDueInputEvents(Frames);
                   engine.ProcessEvents(Frames);
                   return FloodSteps{engine.scriptWorkBudget.MostStepsInAChunk(), ScriptWorkBudget::StepsFor(Frames),
                                  FirstStatementCost(*multi, ScriptCallbackMidiIn)};
               }}}) {
        SCOPED_TRACE(c.name);
        const FloodSteps m = c.run();
        EXPECT_LT(m.blockSteps, m.mostSteps) << "the flood fits its block's work: it tests nothing";
        EXPECT_GE(2 * m.blockSteps + 2 * ScriptWorkBudget::CallbackEntrySteps + m.dearStatement, m.mostSteps);
    }
}

// A note callback dearer than a whole block goes on in the blocks after
// its own, split over them as its statements fall, though a multi script
// spends most of every block's work first: it is not stopped for as long
// as input comes, nor every later event with it: its note sounds, and a
// later note's callback runs. Records stopped before it that resume
// nothing (their script or event gone) do not take its turn.
TEST(ScriptNoteCommandsEngine, ANoteCallbackDearerThanABlockRunsThoughInputComesEveryBlock)
{
    // The multi script's input callback of that many statements: the larger
    // ones leave less than a callback's entry of each 1-frame block.
    struct Case {
        int32_t inputStatements;
        int32_t emptyWaits;
    };
    for (const Case& c : {Case{0, 0}, Case{460, 0}, Case{470, 0}, Case{475, 0}, Case{470, 1000}}) {
        SCOPED_TRACE(testing::Message() << c.inputStatements << " statements, " << c.emptyWaits << " empty waits");
        const int32_t inputStatements = c.inputStatements;
        SoundingEngine s;
        Engine& engine = *s.engine;
        std::string input = "on init\ndeclare $y\nend on\non midi_in\n";
        for (int32_t i = 0; i < inputStatements; ++i)
            input += "inc($y)\n";
        input += "end on\n";
        engine.SetScriptSource(-1, 0, input.c_str(), true);
        ASSERT_NE(nullptr, engine.FindCompiledScript(-1, 0));
        ASSERT_EQ(0, engine.FindCompiledScript(-1, 0)->errorText.Length());
        std::string source = "on init\ndeclare $x\ndeclare $notes\ndeclare $later\nend on\non note\n"
                             "if ($EVENT_NOTE = 62)\ninc($later)\nexit\nend if\n";
        for (int32_t i = 0; i < 1500; ++i)
            source += "inc($x)\n";
        source += "inc($notes)\nend on\n";
        engine.SetScriptSource(0, 0, source.c_str(), true);
        Script* script = engine.FindCompiledScript(0, 0);
        ASSERT_NE(nullptr, script);
        ASSERT_EQ(0, script->errorText.Length());
        s.AddZone(s.LoadSample(1, 64, [](int32_t, int32_t) { return 0.5f; }), 0, 127, 60);
        for (int32_t i = 0; i < c.emptyWaits; ++i) {
            ScriptWaitRecord* wait = engine.waitPool.Allocate();
            ASSERT_NE(nullptr, wait);
            wait->Reset();
            wait->scriptSlot = 0;
            wait->workSuspended = 1;
        }
        engine.ReceiveMidiEvent(0x90, 60, 100, 0, 0);
        auto notes = [&] { return script->ReadVariable(script->FindVariable("$notes"), 0, 0); };
        auto later = [&] { return script->ReadVariable(script->FindVariable("$later"), 0, 0); };
        // One frame's work holds a few hundred of the statements: the
        // callback ends within tens of blocks, and only a stall reaches the
        // ceiling.
        int32_t block = 0;
        for (; block < 1000 && (notes() == 0 || later() == 0); ++block) {
            engine.ReceiveMidiEvent(0x80, 61, 64, 0, 0);
            if (block == 1)
                engine.ReceiveMidiEvent(0x90, 62, 100, 0, 0);
            engine.DispatchDueInputEvents(1);
            engine.ProcessEvents(1);
        }
        EXPECT_EQ(1, notes()) << "the dear callback is stopped while input comes";
        EXPECT_EQ(1, later()) << "a later note's callback is held behind the dear one";
        EXPECT_LT(0, s.instrument->voiceStartCount) << "the dear callback's note never sounds";
    }
}

} // namespace
