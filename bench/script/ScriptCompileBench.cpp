// Compiling a script of about 100 KB (declarations, then callbacks full of
// assignments over arithmetic, if/else, while loops, selects and string
// joins), beside Lua's luaL_loadbuffer over a Lua text of the same size and
// the same shape in the same run. Lua builds no tree; the script compiler
// makes a node per construct and copies each name, so the comparison shows
// what that costs.

#include "bench/script/BenchScriptHost.h"
#include "script/Script.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr std::size_t TextSize = 100 * 1024;
constexpr int Variables = 20;
// Blocks per callback: each line of an open statement list holds a parse
// stack entry, so callbacks are kept to a few hundred lines.
constexpr int BlocksPerCallback = 30;

int V(int i) { return i % Variables; }

// One block of statements, its numbers and variables chosen by i.
std::string ScriptBlock(int i)
{
    char text[512];
    std::snprintf(text, sizeof text,
                  "$v%d := ($v%d + %d) * $v%d - %%a[%d] / 3\n"
                  "if ($v%d > %d and $v%d # 2)\n$v%d := $v%d + 1\nelse\n@s := \"text %d\" & $v%d\nend if\n"
                  "while ($v%d < 100)\n$v%d := $v%d + 1\nend while\n"
                  "select ($v%d)\ncase 1\n$v%d := %d\ncase 2 to 4\n$v%d := $v%d mod 7\nend select\n",
                  V(i + 3), V(i + 1), i, V(i + 2), i % 16, V(i + 4), i, V(i + 5), V(i + 6), V(i + 6), i, V(i + 7),
                  V(i + 8), V(i + 8), V(i + 8), V(i + 9), V(i + 10), i, V(i + 11), V(i + 12));
    return text;
}

std::string LuaBlock(int i)
{
    char text[512];
    std::snprintf(text, sizeof text,
                  "v%d = (v%d + %d) * v%d - a[%d] // 3\n"
                  "if v%d > %d and v%d ~= 2 then\nv%d = v%d + 1\nelse\ns = \"text %d\" .. v%d\nend\n"
                  "while v%d < 100 do\nv%d = v%d + 1\nend\n"
                  "if v%d == 1 then\nv%d = %d\nelseif v%d >= 2 and v%d <= 4 then\nv%d = v%d %% 7\nend\n",
                  V(i + 3), V(i + 1), i, V(i + 2), i % 16, V(i + 4), i, V(i + 5), V(i + 6), V(i + 6), i, V(i + 7),
                  V(i + 8), V(i + 8), V(i + 8), V(i + 9), V(i + 10), i, V(i + 9), V(i + 9), V(i + 11), V(i + 12));
    return text;
}

// Declarations, then callbacks of blocks until the text holds TextSize
// bytes.
std::string ScriptText()
{
    std::string text = "on init\n";
    for (int i = 0; i < Variables; ++i)
        text += "declare $v" + std::to_string(i) + "\n";
    text += "declare %a[16]\ndeclare @s\ndeclare ui_knob $k (0, 100, 1)\nend on\n";
    for (int i = 0; text.size() < TextSize;) {
        text += "on ui_control($k)\n";
        for (int b = 0; b < BlocksPerCallback; ++b)
            text += ScriptBlock(i++);
        text += "end on\n";
    }
    return text;
}

std::string LuaText()
{
    std::string text = "local v0";
    for (int i = 1; i < Variables; ++i)
        text += ", v" + std::to_string(i);
    text += " = 0\n";
    text += "local a = {}\nlocal s = \"\"\nlocal k = 0\n";
    for (int i = 0, f = 0; text.size() < TextSize;) {
        text += "function ui_control_" + std::to_string(f++) + "()\n";
        for (int b = 0; b < BlocksPerCallback; ++b)
            text += LuaBlock(i++);
        text += "end\n";
    }
    return text;
}

void ScriptCompile(benchmark::State& state)
{
    StartScriptLibrary();
    const std::string text = ScriptText();
    BenchHost host;
    Script script;
    script.Bind(&host, 0, 0);
    for (auto _ : state) {
        script.ClearProgram();
        script.Compile(text.c_str());
        if (script.errorText.Length() != 0) {
            state.SkipWithError(script.errorText.Text());
            break;
        }
        benchmark::DoNotOptimize(script.callbacks);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["bytes"] = double(text.size());
}

void LuaLoad(benchmark::State& state)
{
    const std::string text = LuaText();
    lua_State* lua = luaL_newstate();
    for (auto _ : state) {
        if (luaL_loadbuffer(lua, text.data(), text.size(), "bench") != LUA_OK) {
            state.SkipWithError(lua_tostring(lua, -1));
            break;
        }
        lua_pop(lua, 1);
    }
    lua_close(lua);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["bytes"] = double(text.size());
}

} // namespace

BENCHMARK(ScriptCompile)->Unit(benchmark::kMillisecond);
BENCHMARK(LuaLoad)->Unit(benchmark::kMillisecond);
