// Two programs, each beside Lua running the same program in the same run
// through lua_pcall, its variables chunk-level locals of the function:
// one note event through a 20-statement note-mapping callback
// (Script::RunCallback: built-in reads of the event, arithmetic, an array,
// if/else and select), and a callback whose while loop turns 1,000 times
// over an array, reported per turn.

#include "bench/script/BenchScriptHost.h"
#include "script/EventRecords.h"
#include "script/Script.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

namespace {

// 20 statements run per event: 18 on the path through the if and the
// select, the if and the select themselves.
const char* const ScriptText = "on init\n"
                               "declare %map[128]\ndeclare $note\ndeclare $velo\ndeclare $octave\n"
                               "declare $degree\ndeclare $out\ndeclare $gain\ndeclare $count\ndeclare $spread\n"
                               "end on\n"
                               "on note\n"
                               "$note := $EVENT_NOTE\n"
                               "$velo := $EVENT_VELOCITY\n"
                               "$octave := $note / 12\n"
                               "$degree := $note mod 12\n"
                               "$out := %map[$note]\n"
                               "if ($velo > 100)\n$gain := $velo * 2 - 100\nelse\n$gain := $velo + 10\nend if\n"
                               "select ($degree)\ncase 0 to 3\n$out := $out + 1\ncase 4 to 7\n$out := $out + 2\n"
                               "case 8 to 11\n$out := $out - 1\nend select\n"
                               "$out := $out + $octave * 12 - $note\n"
                               "$count := $count + 1\n"
                               "$spread := ($count * 7 + $degree) mod 5\n"
                               "$gain := $gain + $spread\n"
                               "$out := ($out + $gain) mod 128\n"
                               "%map[$note] := $out\n"
                               "$velo := ($velo * 3 + $gain) / 4\n"
                               "$note := $note + $spread - 2\n"
                               "$octave := $note / 12\n"
                               "$degree := $note mod 12\n"
                               "$count := $count mod 1000\n"
                               "end on\n";

// The outer chunk runs once and returns the inner function, whose variables are upvalues, so map
// and count carry over from one event to the next. map is filled from 0 to 127 first because
// arithmetic on a nil cell would raise an error. The select becomes range tests. First event, key
// 0 and velocity 90: out is 1 after the range test, spread is 7 % 5 = 2, gain is 100 + 2 = 102,
// and map[0] becomes 103.
const char* const LuaText = "local map = {}\nfor i = 0, 127 do map[i] = 0 end\n"
                            "local note, velo, octave, degree, out, gain, count, spread = 0, 0, 0, 0, 0, 0, 0, 0\n"
                            "return function(eventNote, eventVelocity)\n"
                            "note = eventNote\n"
                            "velo = eventVelocity\n"
                            "octave = note // 12\n"
                            "degree = note % 12\n"
                            "out = map[note]\n"
                            "if velo > 100 then gain = velo * 2 - 100 else gain = velo + 10 end\n"
                            "if degree >= 0 and degree <= 3 then out = out + 1\n"
                            "elseif degree >= 4 and degree <= 7 then out = out + 2\n"
                            "elseif degree >= 8 and degree <= 11 then out = out - 1 end\n"
                            "out = out + octave * 12 - note\n"
                            "count = count + 1\n"
                            "spread = (count * 7 + degree) % 5\n"
                            "gain = gain + spread\n"
                            "out = (out + gain) % 128\n"
                            "map[note] = out\n"
                            "velo = (velo * 3 + gain) // 4\n"
                            "note = note + spread - 2\n"
                            "octave = note // 12\n"
                            "degree = note % 12\n"
                            "count = count % 1000\n"
                            "end\n";

constexpr int32_t ChunkFrames = 512;

// Each turn: the loop's condition, then four statements reading and
// writing an array cell.
constexpr int LoopTurns = 1000;

// The 1000 in the loop condition has to equal LoopTurns, or the time per turn comes out wrong. The
// index runs over 500 cells, so one callback visits each cell twice. The two mod operations bound
// the values however many callbacks run: a cell stays below 1000, and $sum reaches at most 65535 +
// 999 * 3 = 68532 before its mod.
const char* const ScriptLoopText = "on init\n"
                                   "declare %cells[500]\ndeclare $i\ndeclare $j\ndeclare $sum\n"
                                   "end on\n"
                                   "on note\n"
                                   "$i := 0\n"
                                   "while ($i < 1000)\n"
                                   "$j := $i mod 500\n"
                                   "%cells[$j] := (%cells[$j] + $i) mod 1000\n"
                                   "$sum := ($sum + %cells[$j] * 3) mod 65536\n"
                                   "inc($i)\n"
                                   "end while\n"
                                   "end on\n";

// i is an upvalue that still holds 1000 after a call, so without the reset every later call would
// skip the loop. The 1000 here is also tied to LoopTurns.
const char* const LuaLoopText = "local cells = {}\nfor k = 0, 499 do cells[k] = 0 end\n"
                                "local i, j, sum = 0, 0, 0\n"
                                "return function()\n"
                                "i = 0\n"
                                "while i < 1000 do\n"
                                "j = i % 500\n"
                                "cells[j] = (cells[j] + i) % 1000\n"
                                "sum = (sum + cells[j] * 3) % 65536\n"
                                "i = i + 1\n"
                                "end\n"
                                "end\n";

// A note-on of velocity 90 on the first channel, as the events of both
// programs arrive.
NoteRecord BenchNote(int16_t key)
{
    NoteRecord note;
    note.Reset();
    note.channel = 0;
    note.key = key;
    // Not above 100, so the note-mapping program always takes its else branch. LuaNoteEvent passes
    // the same number as a literal; change both together.
    note.velocity = 90;
    note.scriptHandle = 0;
    return note;
}

// Compiles a text into a Script bound to the host; false, with the
// benchmark told why, when it does not compile.
bool CompileInto(benchmark::State& state, Script& script, BenchHost& host, const char* text)
{
    script.Bind(&host, 0, 0);
    script.ClearProgram();
    script.Compile(text);
    // Failure is read from the error text: an empty one means the program compiled.
    if (script.errorText.Length() != 0) {
        state.SkipWithError(script.errorText.Text());
        return false;
    }
    return true;
}

// The Lua chunk run once: its result, the function, stays on the stack.
lua_State* LoadLua(benchmark::State& state, const char* text)
{
    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    // Loading pushes the chunk, and the call replaces it with its one result, the function to be
    // timed. If either step fails, an error message is on top of the stack instead.
    if (luaL_loadstring(lua, text) != LUA_OK || lua_pcall(lua, 0, 1, 0) != LUA_OK) {
        // The message belongs to the Lua state, so it is read before lua_close frees it.
        state.SkipWithError(lua_tostring(lua, -1));
        lua_close(lua);
        return nullptr;
    }
    return lua;
}

// The time of one loop turn, from the time of one callback.
void CountTurns(benchmark::State& state)
{
    // The rate is turns per second, and the inversion makes it seconds per turn: 10 iterations are
    // 10,000 turns, and if they take 0.1 s the counter shows 10 microseconds.
    state.counters["turn"] = benchmark::Counter(double(state.iterations()) * LoopTurns,
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void ScriptNoteEvent(benchmark::State& state)
{
    StartScriptLibrary();
    // The script is bound to this host's address, so the host is declared first and destroyed
    // last.
    BenchHost host;
    Script script;
    if (!CompileInto(state, script, host, ScriptText))
        return;
    NoteRecord note = BenchNote(0);
    int32_t key = 0;
    for (auto _ : state) {
        note.key = int16_t(key);
        // 7 and 128 share no factor, so the keys run through all 128 values before one repeats (0,
        // 7, ... 126, 5, ...), which spreads the events over the cells and the select's cases.
        key = (key + 7) & 127;
        // A new chunk for each event keeps the charges of earlier events from adding up in one
        // budget. Its cost is part of the measured time.
        host.budget.BeginChunk(ChunkFrames);
        benchmark::DoNotOptimize(script.RunCallback(ScriptCallbackNote, note));
    }
}

// Sends the same sequence of keys as ScriptNoteEvent, pushed as integers so that Lua's // and %
// stay integer operations.
void LuaNoteEvent(benchmark::State& state)
{
    lua_State* lua = LoadLua(state, LuaText);
    if (lua == nullptr)
        return;
    int32_t key = 0;
    for (auto _ : state) {
        // lua_pcall consumes the function and its arguments, so a copy is called and the original
        // stays on the stack for the next iteration.
        lua_pushvalue(lua, -1);
        lua_pushinteger(lua, key);
        lua_pushinteger(lua, 90);
        key = (key + 7) & 127;
        if (lua_pcall(lua, 2, 0, 0) != LUA_OK) {
            state.SkipWithError(lua_tostring(lua, -1));
            break;
        }
    }
    lua_close(lua);
}

void ScriptLoopTurn(benchmark::State& state)
{
    StartScriptLibrary();
    BenchHost host;
    Script script;
    if (!CompileInto(state, script, host, ScriptLoopText))
        return;
    // The loop program reads nothing of the event, so one unchanged record serves every callback.
    NoteRecord note = BenchNote(60);
    for (auto _ : state) {
        host.budget.BeginChunk(ChunkFrames);
        benchmark::DoNotOptimize(script.RunCallback(ScriptCallbackNote, note));
    }
    CountTurns(state);
}

void LuaLoopTurn(benchmark::State& state)
{
    lua_State* lua = LoadLua(state, LuaLoopText);
    if (lua == nullptr)
        return;
    for (auto _ : state) {
        // Again a copy, since the call removes it; with no results asked for, the stack is back to
        // the one function after each call.
        lua_pushvalue(lua, -1);
        if (lua_pcall(lua, 0, 0, 0) != LUA_OK) {
            state.SkipWithError(lua_tostring(lua, -1));
            break;
        }
    }
    lua_close(lua);
    CountTurns(state);
}

} // namespace

BENCHMARK(ScriptNoteEvent);
BENCHMARK(LuaNoteEvent);
// The unit applies to a whole callback of 1,000 turns; the time of one turn is in the "turn"
// counter.
BENCHMARK(ScriptLoopTurn)->Unit(benchmark::kMicrosecond);
BENCHMARK(LuaLoopTurn)->Unit(benchmark::kMicrosecond);
