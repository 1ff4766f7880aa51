// Compiling a script of about 100 KB (declarations, then callbacks full of
// assignments over arithmetic, if/else, while loops, selects and string
// joins), beside Lua's luaL_loadbuffer over a Lua text of the same size and
// the same shape in the same run. Lua builds no tree; the script compiler
// makes a node per construct and copies each name, so the comparison shows
// what that costs.

#include "gp/src/Common/Init_GP.h"
#include "gp/src/Common/String.h"
#include "script/Script.h"
#include "script/ScriptHost.h"
#include "script/ScriptLexer.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdlib>
#include <string>

namespace {

constexpr std::size_t TextSize = 100 * 1024;
constexpr int Variables = 20;
// Blocks per callback: each line of an open statement list holds a parse
// stack entry, so callbacks are kept to a few hundred lines.
constexpr int BlocksPerCallback = 30;

class BenchHost final : public ScriptHost {
public:
    ScriptLexer& GetScriptLexer() override { return lexer; }
    void PostStatusText(const char*) override {}
    ScriptLexer lexer;
};

std::string V(int i)
{
    std::string name = "v";
    name += std::to_string(i % Variables);
    return name;
}

std::string ScriptBlock(int i)
{
    const std::string n = std::to_string(i);
    return "$" + V(i + 3) + " := ($" + V(i + 1) + " + " + n + ") * $" + V(i + 2) + " - %a[" +
           std::to_string(i % 16) + "] / 3\n" + "if ($" + V(i + 4) + " > " + n + " and $" + V(i + 5) +
           " # 2)\n$" + V(i + 6) + " := $" + V(i + 6) + " + 1\nelse\n@s := \"text " + n + "\" & $" + V(i + 7) +
           "\nend if\nwhile ($" + V(i + 8) + " < 100)\n$" + V(i + 8) + " := $" + V(i + 8) +
           " + 1\nend while\nselect ($" + V(i + 9) + ")\ncase 1\n$" + V(i + 10) + " := " + n +
           "\ncase 2 to 4\n$" + V(i + 11) + " := $" + V(i + 12) + " mod 7\nend select\n";
}

std::string LuaBlock(int i)
{
    const std::string n = std::to_string(i);
    return V(i + 3) + " = (" + V(i + 1) + " + " + n + ") * " + V(i + 2) + " - a[" + std::to_string(i % 16) +
           "] // 3\n" + "if " + V(i + 4) + " > " + n + " and " + V(i + 5) + " ~= 2 then\n" + V(i + 6) + " = " +
           V(i + 6) + " + 1\nelse\ns = \"text " + n + "\" .. " + V(i + 7) + "\nend\nwhile " + V(i + 8) +
           " < 100 do\n" + V(i + 8) + " = " + V(i + 8) + " + 1\nend\nif " + V(i + 9) + " == 1 then\n" +
           V(i + 10) + " = " + n + "\nelseif " + V(i + 9) + " >= 2 and " + V(i + 9) + " <= 4 then\n" +
           V(i + 11) + " = " + V(i + 12) + " % 7\nend\n";
}

// Declarations, then callbacks of blocks until the text holds TextSize
// bytes.
std::string ScriptText()
{
    std::string text = "on init\n";
    for (int i = 0; i < Variables; ++i)
        text += "declare $" + V(i) + "\n";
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
    std::string text = "local ";
    for (int i = 0; i < Variables; ++i)
        text += V(i) + (i + 1 < Variables ? ", " : " = 0\n");
    text += "local a = {}\nlocal s = \"\"\nlocal k = 0\n";
    for (int i = 0, f = 0; text.size() < TextSize;) {
        text += "function ui_control_" + std::to_string(f++) + "()\n";
        for (int b = 0; b < BlocksPerCallback; ++b)
            text += LuaBlock(i++);
        text += "end\n";
    }
    return text;
}

void Start()
{
    static const bool started = [] {
        OV::GP::Init(OV::GP::LibraryVersion, OV::GP::LibraryBuild);
        String::InitFormatBuffer();
        return true;
    }();
    (void)started;
}

void ScriptCompile(benchmark::State& state)
{
    Start();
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
