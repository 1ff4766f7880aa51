// One note event through a 20-statement note-mapping callback
// (Script::RunCallback: built-in reads of the event, arithmetic, an array,
// if/else and select), beside Lua running the same program in the same run
// through lua_pcall, its variables chunk-level locals of the function.

#include "gp/src/Common/Init_GP.h"
#include "gp/src/Common/String.h"
#include "script/EventRecords.h"
#include "script/Script.h"
#include "script/ScriptHost.h"
#include "script/ScriptLexer.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

namespace {

class BenchHost final : public ScriptHost {
public:
    ScriptLexer& GetScriptLexer() override { return lexer; }
    void PostStatusText(const char*) override {}
    int32_t GetScriptController(int32_t, int32_t) const override { return 0; }
    bool IsScriptControllerTouched(int32_t, int32_t) const override { return false; }
    uint32_t GetKeyDurationCount(int32_t) const override { return 0; }
    ScriptTransport GetScriptTransport() const override { return {}; }
    int32_t GetSlotType(int32_t) const override { return 0; }
    int32_t GetScriptGroupCount(int32_t) const override { return 0; }
    int32_t GetScriptZoneCount(int32_t) const override { return 0; }
    int32_t GetPlayedVoices(int32_t, bool) const override { return 0; }
    ScriptLexer lexer;
};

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

void Start()
{
    static const bool started = [] {
        OV::GP::Init(OV::GP::LibraryVersion, OV::GP::LibraryBuild);
        String::InitFormatBuffer();
        return true;
    }();
    (void)started;
}

void ScriptNoteEvent(benchmark::State& state)
{
    Start();
    BenchHost host;
    Script script;
    script.Bind(&host, 0, 0);
    script.ClearProgram();
    script.Compile(ScriptText);
    if (script.errorText.Length() != 0) {
        state.SkipWithError(script.errorText.Text());
        return;
    }
    NoteRecord note;
    note.Reset();
    note.channel = 0;
    note.velocity = 90;
    note.scriptHandle = 0;
    int32_t key = 0;
    for (auto _ : state) {
        note.key = int16_t(key);
        key = (key + 7) & 127;
        benchmark::DoNotOptimize(script.RunCallback(ScriptCallbackNote, note));
    }
}

void LuaNoteEvent(benchmark::State& state)
{
    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    if (luaL_loadstring(lua, LuaText) != LUA_OK || lua_pcall(lua, 0, 1, 0) != LUA_OK) {
        state.SkipWithError(lua_tostring(lua, -1));
        lua_close(lua);
        return;
    }
    int32_t key = 0;
    for (auto _ : state) {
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

} // namespace

BENCHMARK(ScriptNoteEvent);
BENCHMARK(LuaNoteEvent);
