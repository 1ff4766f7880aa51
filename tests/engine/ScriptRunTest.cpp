// Scripts running in the engine's event processing: a wait resumes at its
// tick in the chunk that holds it, whatever the rate and the chunk sizes;
// hostile scripts (endless loops, huge bodies, thousands of callbacks
// waiting a microsecond) neither change the sound nor make a chunk do more
// work than its budget, and callbacks allocate nothing.
#include "script/ScriptWorkBudget.h"
#include "tests/engine/SoundingEngine.h"
#include "tests/script/ScriptBuilders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace script_run_test {

constexpr int64_t Units = 1024;

// A script in slot 0 of the rig's instrument, its init callback run as
// the engine runs it after compiling.
Script& InstallScript(SoundingEngine& rig, const std::string& text, int32_t slot = 0)
{
    EXPECT_TRUE(rig.instrument->PrepareScript(slot));
    Script& script = *rig.instrument->scripts[slot];
    script.Compile(text.c_str());
    EXPECT_EQ(nullptr, script.errorText.Text()) << script.errorText.Text();
    NoteRecord own;
    own.Reset();
    script.RunCallback(ScriptCallbackInit, own);
    return script;
}

int32_t ValueOf(Script& script, const char* name) { return script.ReadVariable(script.FindVariable(name), 0, 0); }

// Chunk sizes taken in turn: a fixed size, or a random run of 1..1024.
std::vector<int32_t> Chunks(int32_t size, uint32_t seed)
{
    if (size > 0)
        return {size};
    std::mt19937 random(seed);
    std::vector<int32_t> sizes(97);
    for (int32_t& n : sizes)
        n = int32_t(random() % 1024) + 1;
    return sizes;
}

// A note callback that waits, then marks that it went on.
void AddWaitingNoteCallback(Script& script, int32_t microseconds)
{
    AddBuiltCallback(script, 'n', nullptr, [&](Script& s) {
        return Join(s, {Wait(s, Number(s, microseconds)), Set(s, "$resumed", Number(s, 1))});
    });
}

struct Resumption {
    int64_t chunkStart = -1;
    int32_t chunkFrames = 0;
    // The note's time, in ticks from the chunk's start, when it resumed.
    int64_t time = -1;
};

// Processes events chunk by chunk (no audio) from a note-on at frame
// noteFrame until the waiting callback has gone on.
Resumption RunUntilResumed(SoundingEngine& rig, Script& script, int64_t noteFrame, const std::vector<int32_t>& chunks,
                           int64_t lastFrame)
{
    Engine& e = *rig.engine;
    Resumption found;
    bool sent = false;
    for (int64_t done = 0, b = 0; done < lastFrame; ++b) {
        int32_t frames = chunks[size_t(b) % chunks.size()];
        if (!sent && noteFrame < done + frames) {
            e.ReceiveMidiEvent(0x90, 60, 100, 0, int32_t((noteFrame - done) * Units));
            sent = true;
        }
        e.DispatchDueInputEvents(frames);
        e.ProcessEvents(frames);
        if (ValueOf(script, "$resumed") != 0) {
            found.chunkStart = done;
            found.chunkFrames = frames;
            for (NoteRecord* note = e.notePool.GetHead(); note != nullptr; note = note->next)
                if (note->key == 60)
                    found.time = note->time;
            return found;
        }
        done += frames;
    }
    return found;
}

TEST(ScriptRun, AWaitResumesAtItsTickInTheChunkThatHoldsIt)
{
    const int64_t noteFrame = 1000;
    for (int32_t rate : {44100, 48000, 96000}) {
        // 1000 µs: 45,158.4 ticks at 44.1 kHz, cut toward zero.
        const int64_t ticks = int64_t(1000 * 0.000001 * 1024 * double(rate));
        for (int32_t size : {32, 100, 1024, 0}) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, chunks of " + std::to_string(size));
            SoundingEngine rig(rate);
            Script& script = InstallScript(rig, "on init\ndeclare $resumed\nend on\n");
            AddWaitingNoteCallback(script, 1000);
            Resumption r = RunUntilResumed(rig, script, noteFrame, Chunks(size, uint32_t(rate + size)), 20000);
            const int64_t due = noteFrame * Units + ticks;
            ASSERT_GE(r.chunkStart, 0) << "never resumed";
            EXPECT_LE(r.chunkStart * Units, due);
            EXPECT_LT(due, (r.chunkStart + r.chunkFrames) * Units);
            EXPECT_EQ(due - r.chunkStart * Units, r.time);
        }
    }
}

TEST(ScriptRun, ASixtySecondWaitResumesAfter2646000Frames)
{
    for (int32_t size : {1024, 0}) {
        SCOPED_TRACE(size);
        SoundingEngine rig(44100);
        Script& script = InstallScript(rig, "on init\ndeclare $resumed\nend on\n");
        AddWaitingNoteCallback(script, 60000000);
        Resumption r = RunUntilResumed(rig, script, 0, Chunks(size, 7), 2700000);
        ASSERT_GE(r.chunkStart, 0) << "never resumed";
        EXPECT_LE(r.chunkStart, 2646000);
        EXPECT_LT(2646000, r.chunkStart + r.chunkFrames);
        EXPECT_EQ((2646000 - r.chunkStart) * Units, r.time);
    }
}

// More callbacks wait in one chunk than the chunk makes event passes: each
// still resumes at its own tick, in the chunk that holds it.
TEST(ScriptRun, EveryCallbackOfAChordThatWaitsResumesAtItsTick)
{
    const int32_t notes = 20, noteFrame = 1000;
    const int64_t due = noteFrame * Units + 45158;
    for (int32_t size : {32, 1024, 0}) {
        SCOPED_TRACE("chunks of " + std::to_string(size));
        SoundingEngine rig(44100);
        Script& script = InstallScript(rig, "on init\ndeclare $resumed\nend on\n");
        AddBuiltCallback(script, 'n', nullptr, [](Script& s) {
            return Join(s, {Wait(s, Number(s, 1000)), Inc(s, "$resumed")});
        });
        Engine& e = *rig.engine;
        const std::vector<int32_t> chunks = Chunks(size, 11);
        bool checked = false;
        for (int64_t done = 0, b = 0; done < 20000 && !checked; ++b) {
            const int32_t frames = chunks[size_t(b) % chunks.size()];
            if (noteFrame >= done && noteFrame < done + frames)
                for (int32_t k = 0; k < notes; ++k)
                    e.ReceiveMidiEvent(0x90, 40 + k, 100, 0, int32_t((noteFrame - done) * Units));
            e.DispatchDueInputEvents(frames);
            e.ProcessEvents(frames);
            const bool holdsDue = done * Units <= due && due < (done + frames) * Units;
            if (!holdsDue) {
                ASSERT_EQ(due < done * Units ? notes : 0, ValueOf(script, "$resumed")) << "chunk at " << done;
            } else {
                EXPECT_EQ(notes, ValueOf(script, "$resumed"));
                int32_t atTick = 0;
                for (NoteRecord* note = e.notePool.GetHead(); note != nullptr; note = note->next)
                    atTick += note->key >= 40 && note->key < 40 + notes && note->time == due - done * Units;
                EXPECT_EQ(notes, atTick);
                checked = true;
            }
            done += frames;
        }
        EXPECT_TRUE(checked);
    }
}

// A callback that waits again as it goes on finds a record even when the
// engine's pool is otherwise full: its own is free by then.
TEST(ScriptRun, AResumedCallbackWaitsAgainInAFullPool)
{
    SoundingEngine rig(44100);
    Script& script = InstallScript(rig, "on init\ndeclare $turns\nend on\n");
    AddBuiltCallback(script, 'n', nullptr, [](Script& s) {
        return While(s, s.BuildBinaryExpression('=', Number(s, 1), Number(s, 1)),
                     Join(s, {Wait(s, Number(s, 1000)), Inc(s, "$turns")}));
    });
    Engine& e = *rig.engine;
    // Records of no callback, far in the future, hold all but one.
    for (int32_t k = 0; k + 1 < Engine::WaitPoolCapacity; ++k) {
        ScriptWaitRecord filler;
        filler.Reset();
        filler.time = FarTimeLimit;
        ASSERT_NE(nullptr, e.AddScriptWaitRecord(filler));
    }
    e.ReceiveMidiEvent(0x90, 60, 100, 0, 0);
    for (int32_t b = 0; b < 20; ++b) {
        e.DispatchDueInputEvents(512);
        e.ProcessEvents(512);
    }
    // 20 chunks of 512 frames hold 226 waits of 1000 µs.
    EXPECT_GE(ValueOf(script, "$turns"), 200);
}

// A callback stopped because a chunk's work was spent goes on before
// anything else of the next chunk, even a note at its first tick.
TEST(ScriptRun, AWalkStoppedForSpentWorkGoesOnFirstInTheNextChunk)
{
    SoundingEngine rig(44100);
    Script& script = InstallScript(rig, "on init\ndeclare $order\nend on\non note\n$order := $order * 10 + 2\n"
                                        "end on\non release\n$order := $order * 10 + 1\nend on\n");
    const ScriptCallback* release = script.callbacks;
    while (release != nullptr && release->kind != ScriptCallbackRelease)
        release = release->next;
    ASSERT_NE(nullptr, release);
    Engine& e = *rig.engine;
    NoteRecord& held = rig.NewNote(50);
    held.handled = 1;
    held.pendingUses = 1;
    ScriptWaitRecord wait;
    wait.Reset();
    wait.event = &held;
    wait.statementPosition = release->statements;
    wait.callbackType = ScriptCallbackRelease;
    wait.address = 0;
    wait.scriptSlot = 0;
    wait.workSuspended = 1;
    ASSERT_NE(nullptr, e.AddScriptWaitRecord(wait));
    e.ReceiveMidiEvent(0x90, 60, 100, 0, 0);
    e.DispatchDueInputEvents(512);
    e.ProcessEvents(512);
    EXPECT_EQ(12, ValueOf(script, "$order"));
    EXPECT_EQ(0, held.pendingUses);
}

// A note callback that asks for notes in an endless loop, the note used as
// a value: the first note the full pool refuses ends the callback, as it
// ends a play_note statement, instead of every held key's loop asking again
// up to the loop's turn limit.
TEST(ScriptRun, ANoteLoopEndsAtTheFirstNoteTheFullPoolRefuses)
{
    SoundingEngine rig(44100);
    Script& script = InstallScript(rig, "on init\ndeclare $turns\ndeclare $id\ndeclare $after\nend on\n"
                                        "on note\nwhile (1 = 1)\ninc($turns)\n$id := play_note(60, 100, 0, 0)\n"
                                        "end while\n$after := 1\nend on\n");
    Engine& e = *rig.engine;
    constexpr int32_t held = 16;
    for (int32_t k = 0; k < held; ++k)
        e.ReceiveMidiEvent(0x90, uint8_t(40 + k), 100, 0, 0);
    for (int32_t chunk = 0; chunk < 20; ++chunk) {
        e.DispatchDueInputEvents(512);
        e.ProcessEvents(512);
    }
    // The held keys' records and the notes played fill the pool; each
    // callback made one turn more, whose note was refused.
    EXPECT_GE(ValueOf(script, "$turns"), Engine::NotePoolCapacity - held);
    EXPECT_LE(ValueOf(script, "$turns"), Engine::NotePoolCapacity + held);
    EXPECT_EQ(0, ValueOf(script, "$id")) << "the refused note's value";
    EXPECT_EQ(0, ValueOf(script, "$after")) << "a callback went on after the refusal";
}

// An endless loop of plain arithmetic takes a chunk's steps in every
// chunk; the steps grow with the chunk's frames, so a host calling with
// small blocks gets as small a share of script work per call.
TEST(ScriptRun, AnEndlessLoopTakesNoMoreStepsInAChunkThanItsFramesAllow)
{
    std::string body;
    for (int32_t i = 0; i < 200; ++i)
        body += "$x := $x + " + std::to_string(i % 7 + 1) + "\n";
    for (int32_t frames : {64, 512, 1024}) {
        SCOPED_TRACE(frames);
        SoundingEngine rig(44100);
        Script& script = InstallScript(rig, "on init\ndeclare $x\nend on\non note\nwhile (1 = 1)\n" + body +
                                                "end while\nend on\n");
        Engine& e = *rig.engine;
        e.ReceiveMidiEvent(0x90, 60, 100, 0, 0);
        int32_t last = 0;
        for (int32_t chunk = 0; chunk < 8; ++chunk) {
            e.DispatchDueInputEvents(frames);
            e.ProcessEvents(frames);
            const int32_t x = ValueOf(script, "$x");
            EXPECT_GT(x, last) << "the loop went on in chunk " << chunk;
            last = x;
        }
        EXPECT_GT(e.scriptWorkBudget.MostStepsInAChunk(), ScriptWorkBudget::StepsFor(frames) / 2);
        EXPECT_LE(e.scriptWorkBudget.MostStepsInAChunk(), ScriptWorkBudget::StepsFor(frames));
    }
}

// Work far dearer than a simple step, done on every turn of an endless
// loop: each chunk does no more of it than its frames pay for at its price
// in steps, and enough of it to show that the loop runs. $n counts the
// turns; a turn's price is the dear work alone.
struct DearWork {
    const char* what;
    // The scripts of slots 0 and on.
    std::vector<std::string> scripts;
    int32_t keys;
    // The steps of one turn's dear work, with the engine as the chunk left
    // it; 0 while the chunk's price is not yet known.
    int64_t (*turnSteps)(const Engine&);
    // How far past its budget a chunk may end: a walk's charge is known
    // only once it is done.
    int64_t overrun;
};

TEST(ScriptRun, DearWorkInALoopIsChargedAtItsPrice)
{
    using B = ScriptWorkBudget;
    const std::string player = "on init\ndeclare $n\nend on\non note\nwhile (1 = 1)\nplay_note(60, 100, 0, 0)\n"
                               "inc($n)\nend while\nend on\n";
    const DearWork cases[] = {
        {"notes played", {player}, 16, [](const Engine&) -> int64_t { return B::EventRecordSteps; }, 0},
        {"warnings",
         {"on init\ndeclare $n\ndeclare %a[2]\nend on\non note\nwhile (1 = 1)\n%a[-1] := 1\ninc($n)\nend while\n"
          "end on\n"},
         1,
         [](const Engine&) -> int64_t { return B::WarningSteps; },
         0},
        {"texts of five nodes",
         {"on init\ndeclare $n\ndeclare @s\ndeclare @t\n@s := \"" + std::string(300, 'x') +
          "\"\nend on\non note\nwhile (1 = 1)\n@t := @s & $n & @s\ninc($n)\nend while\nend on\n"},
         1,
         [](const Engine&) -> int64_t { return 5 * B::TextNodeSteps; },
         0},
        {"engine parameters written, read and shown",
         {"on init\ndeclare $n\ndeclare $x\ndeclare @s\nend on\non note\nwhile (1 = 1)\n"
          "_set_engine_par($ENGINE_PAR_VOLUME, 500000, 0, -1, -1)\n$x := _get_engine_par($ENGINE_PAR_VOLUME, 0, -1, -1)\n"
          "@s := _get_engine_par_disp($ENGINE_PAR_VOLUME, 0, -1, -1)\ninc($n)\nend while\nend on\n"},
         1,
         [](const Engine&) -> int64_t { return 3 * B::EngineParameterSteps; },
         0},
        {"changes of every note in the pool",
         {"on init\ndeclare $n\ndeclare polyphonic $i\nend on\non note\nwhile ($i < 500)\nplay_note(60, 100, 0, 0)\n"
          "inc($i)\n"
          "end while\nwhile (1 = 1)\nchange_tune(-1, 1, 1)\ninc($n)\nend while\nend on\n"},
         16,
         [](const Engine& e) -> int64_t {
             // Priced once the pool is full: while it fills, a walk is
             // shorter than the pool at the chunk's end.
             const int32_t notes = e.notePool.GetCount();
             return notes >= 16 * 501 ? int64_t(notes) * B::RecordVisitSteps : 0;
         },
         int64_t(Engine::NotePoolCapacity) * B::RecordVisitSteps},
        {"callbacks resumed after a microsecond",
         {"on init\ndeclare polyphonic $i\nend on\non note\nwhile ($i < 128)\nplay_note(60, 100, 0, 0)\ninc($i)\n"
          "end while\nend on\n",
          "on init\ndeclare $n\nend on\non note\nwhile (1 = 1)\nwait(1)\ninc($n)\nend while\nend on\n"},
         16,
         [](const Engine&) -> int64_t { return B::CallbackEntrySteps; },
         0},
    };
    for (const auto& c : cases) {
        for (int32_t frames : {64, 512}) {
            SCOPED_TRACE(std::string(c.what) + ", chunks of " + std::to_string(frames));
            SoundingEngine rig(44100);
            std::vector<Script*> scripts;
            for (size_t slot = 0; slot < c.scripts.size(); ++slot)
                scripts.push_back(&InstallScript(rig, c.scripts[slot], int32_t(slot)));
            Script& counting = *scripts.back();
            Engine& e = *rig.engine;
            for (int32_t k = 0; k < c.keys; ++k)
                e.ReceiveMidiEvent(0x90, uint8_t(40 + k), 100, 0, 0);
            int64_t most = 0;
            int32_t last = 0;
            for (int32_t chunk = 0; chunk < 8192 / frames * 8; ++chunk) {
                e.DispatchDueInputEvents(frames);
                e.ProcessEvents(frames);
                const int32_t turns = ValueOf(counting, "$n") - last;
                last += turns;
                const int64_t work = turns * c.turnSteps(e);
                EXPECT_LE(work, B::StepsFor(frames) + c.overrun) << "chunk " << chunk << ", " << turns << " turns";
                most = std::max(most, work);
            }
            EXPECT_GE(most, B::StepsFor(frames) / 4) << "the loop hardly ran";
        }
    }
}

// The rig's instrument sounds a ramp on key 60 of channel 1; each case's
// MIDI plays through it with and without the script.
struct Hostile {
    const char* what;
    std::string text;
    // Adds callbacks made by the builders (the commands the text lacks).
    void (*build)(Script&);
    std::vector<MidiEvent> midi;
    // A multi script (its midi_in callback sees every event) instead of
    // the instrument's.
    bool multi = false;
};

// A sum of $x leaves as a balanced tree: 2 × leaves - 1 nodes, shallow.
ScriptExpression* BalancedSum(Script& s, int32_t leaves)
{
    if (leaves <= 1)
        return Read(s, "$x");
    return s.BuildBinaryExpression('+', BalancedSum(s, leaves / 2), BalancedSum(s, leaves - leaves / 2));
}

std::vector<MidiEvent> Chord(int32_t count)
{
    std::vector<MidiEvent> events;
    for (int32_t i = 0; i < count; ++i)
        events.push_back({i % 7, uint8_t(0x90 | (i / 128 % 16)), uint8_t(i % 128), 100});
    return events;
}

// The 999 statements of 1000-node expressions, run turns times: each turn
// takes about a quarter of a chunk's work.
ScriptStatement* HugeBody(Script& s, int32_t turns)
{
    ScriptStatement* body = Inc(s, "$n");
    for (int32_t i = 0; i < 999; ++i)
        body = s.JoinStatements(body, Set(s, "$x", BalancedSum(s, 500)));
    return While(s, Less(s, Read(s, "$n"), Number(s, turns)), body);
}

// Waits that many microseconds in an endless loop.
ScriptStatement* LoopWaiting(Script& s, int32_t microseconds)
{
    return While(s, s.BuildBinaryExpression('=', Number(s, 1), Number(s, 1)),
                 Join(s, {Wait(s, Number(s, microseconds)), Set(s, "$x", Read(s, "$x")),
                          Set(s, "$x", s.BuildBinaryExpression('+', Read(s, "$x"), Number(s, 1)))}));
}
ScriptStatement* WaitingLoop(Script& s) { return LoopWaiting(s, 1); }
// A wait of 0 warns on every turn and waits the shortest time.
ScriptStatement* ZeroWaitingLoop(Script& s) { return LoopWaiting(s, 0); }

TEST(ScriptRun, HostileScriptsNeitherChangeTheSoundNorOverrunTheChunksWork)
{
    const int32_t rate = 44100, tenSeconds = 10 * rate;
    const std::string endless = "while (1 = 1)\n$x := $x + 1\nend while\n";
    const Hostile cases[] = {
        {"an endless loop without a wait", "on init\ndeclare $x\nend on\non note\n" + endless + "end on\n",
         nullptr, {NoteOn(100, 60), NoteOn(30000, 64), NoteOff(200000, 60)}},
        {"loops sharing the limit",
         "on init\ndeclare $x\ndeclare $y\nend on\non note\nwhile ($x < 40000)\n$x := $x + 1\nend while\n"
         "while (1 = 1)\n$y := $y + 1\nwhile (1 = 1)\n$x := $x - 1\nend while\nend while\nend on\n"
         "on release\nwhile (1 = 1)\n$y := $y + 1\nend while\nend on\n",
         nullptr,
         {NoteOn(100, 60), NoteOn(101, 62), NoteOff(50000, 60), NoteOn(300000, 60)}},
        {"999 statements of 1000-node expressions in a loop", "on init\ndeclare $n\ndeclare $x\nend on\n",
         [](Script& script) { AddBuiltCallback(script, 'n', nullptr, [](Script& s) { return HugeBody(s, 12); }); },
         {NoteOn(100, 60), NoteOn(20000, 72)}},
        {"an endless loop waiting 1 µs", "on init\ndeclare $x\nend on\n",
         [](Script& script) { AddBuiltCallback(script, 'n', nullptr, WaitingLoop); },
         {NoteOn(100, 60), NoteOn(5000, 61)}},
        {"an endless loop waiting 0 µs", "on init\ndeclare $x\nend on\n",
         [](Script& script) { AddBuiltCallback(script, 'n', nullptr, ZeroWaitingLoop); },
         {NoteOn(100, 60), NoteOn(5000, 61)}},
        {"2048 note callbacks waiting 1 µs in loops", "on init\ndeclare $x\nend on\n",
         [](Script& script) { AddBuiltCallback(script, 'n', nullptr, WaitingLoop); }, Chord(2048)},
        {"an endless loop searching a 512-cell array",
         "on init\ndeclare $x\ndeclare %a[512]\nend on\non note\nwhile (1 = 1)\n$x := search(%a, 1)\n"
         "end while\nend on\n",
         nullptr, {NoteOn(100, 60), NoteOn(30000, 64)}},
        {"texts stored and warnings written on every note",
         "on init\ndeclare $x\ndeclare @s\ndeclare !t[4]\ndeclare %a[2]\ndeclare ui_knob $k (0, 9, 1)\nend on\n"
         "on note\nwhile ($x < 3000)\ninc($x)\n@s := \"note \" & $x & !t[1]\n!t[$x mod 4] := @s & @s\n"
         "$x := $x + %a[5]\nmove_control($k, $x, 9)\nend while\n$x := 0\nend on\n",
         nullptr, {NoteOn(100, 60), NoteOn(20000, 64), NoteOn(20001, 65)}},
        {"a MIDI callback looping endlessly", "on init\ndeclare $x\nend on\non midi_in\n" + endless + "end on\n",
         nullptr, {NoteOn(100, 60), NoteOn(30000, 64), NoteOff(200000, 60)}, true},
        {"999 statements in a MIDI callback", "on init\ndeclare $n\ndeclare $x\nend on\n",
         [](Script& script) { AddBuiltCallback(script, 'm', nullptr, [](Script& s) { return HugeBody(s, 12); }); },
         {NoteOn(100, 60)}, true},
        {"2048 MIDI callbacks waiting 1 µs in loops", "on init\ndeclare $x\nend on\n",
         [](Script& script) { AddBuiltCallback(script, 'm', nullptr, WaitingLoop); }, Chord(2048), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto render = [&](bool withScript, long* allocations, int64_t* mostSteps) {
            SoundingEngine rig(rate);
            Sample* ramp = rig.LoadSample(2, 4000, [](int32_t f, int32_t ch) { return float(f % 200 + ch) / 400.0f; });
            // One key of one channel sounds: the mix of three or more voices
            // is not bit-exact from one render to the next.
            rig.AddZone(ramp, 60, 60, 60);
            rig.group->midiChannel = 1;
            // The instrument hears every channel: a chord of 2048 reaches
            // 2048 note callbacks.
            rig.engine->rack.midiChannel[0] = 0;
            if (withScript) {
                Script* script = nullptr;
                if (c.multi) {
                    rig.engine->SetScriptSource(-1, 0, c.text.c_str(), true);
                    script = &rig.engine->rack.multiScripts[0];
                    EXPECT_EQ(nullptr, script->errorText.Text()) << script->errorText.Text();
                } else {
                    script = &InstallScript(rig, c.text);
                }
                if (c.build != nullptr)
                    c.build(*script);
            }
            StereoOut out = rig.Play(c.midi, tenSeconds, {1024, 333, 64});
            *allocations = rig.allocationsInEngine;
            *mostSteps = rig.engine->scriptWorkBudget.MostStepsInAChunk();
            return out;
        };
        long allocations = 0, scriptAllocations = 0;
        int64_t steps = 0, scriptSteps = 0;
        StereoOut plain = render(false, &allocations, &steps);
        StereoOut scripted = render(true, &scriptAllocations, &scriptSteps);
        EXPECT_TRUE(plain.left == scripted.left && plain.right == scripted.right) << "the sound changed";
        EXPECT_GT(scriptSteps, 0);
        EXPECT_LE(scriptSteps, ScriptWorkBudget::StepsPerChunk);
        EXPECT_EQ(allocations, scriptAllocations) << "the callbacks allocated";
    }
}

} // namespace script_run_test
