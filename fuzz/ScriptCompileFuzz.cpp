// Compiles arbitrary bytes as a script: as an instrument script with a
// condition list and as a multi script, each twice with a clear between.
// The second compilation must give the same diagnostics and the same
// callbacks as the first (a compilation leaves nothing behind in the
// scanner), and the scanner must hold no name afterwards. Between the two,
// every line of the bytes is applied to the first program as a persistent
// entry, and the program's variables made persistent must give entries that
// apply to the second program as they read.
//
// Then the bytes run as the engine runs them: compiled into an instrument's
// slot and a multi slot of an engine, whose init callbacks run as they
// compile, and played a few chunks of events that reach every other
// callback kind (note, release, controller, rpn, nrpn, midi_in, and the
// ui_control callback of every control). The chunks' script work bounds
// each input's run; no chunk may do more.

#include "engine/core/Engine.h"
#include "engine/model/Instrument.h"
#include "gp/src/Settings/Init_GP.h"
#include "gp/src/Text/String.h"
#include "programs/startup/EngineStartup.h"
#include "script/Script.h"
#include "script/ScriptBuiltinNames.h"
#include "script/ScriptHost.h"
#include "script/ScriptLexer.h"
#include "script/ScriptWorkBudget.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

class FuzzHost final : public ScriptHost {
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

struct Diagnostics {
    std::string error;
    std::string warning;
    int32_t errorLine = 0;
    int32_t warningLine = 0;
    std::vector<int32_t> callbacks;
    std::size_t variables = 0;

    bool operator==(const Diagnostics&) const = default;
};

std::string Text(const String& text) { return text.Text() != nullptr ? text.Text() : ""; }

Diagnostics CompileOnce(FuzzHost& host, Script& script, const std::string& text)
{
    if (script.strings != nullptr)
        script.strings->clear();
    script.ClearProgram();
    script.errorLine = 0;
    script.warningLine = 0;
    script.Compile(text.c_str());
    Diagnostics d{Text(script.errorText), Text(script.warningText), script.errorLine, script.warningLine, {},
                  script.variables.size()};
    for (const ScriptCallback* c = script.callbacks; c != nullptr; c = c->next)
        d.callbacks.push_back(c->kind);
    if (host.lexer.PendingNameCount() != 0)
        std::abort();
    return d;
}

// Each line of the bytes (to its first zero byte) as a persistent entry.
void ApplyLines(Script& script, const std::string& text)
{
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        script.ApplyPersistentText(line.c_str());
        start = end + 1;
    }
}

bool SameEntries(const std::vector<String>& a, const std::vector<String>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Text(a[i]) != Text(b[i]))
            return false;
    return true;
}

// An engine with one instrument (one group) at address 0, whose host MIDI
// reaches it.
Engine& ScriptEngine()
{
    static const std::unique_ptr<Engine> engine = [] {
        auto made = std::make_unique<Engine>();
        made->SetHostMidiInputs();
        made->SetSampleRate(44100);
        made->rack.SetDefaultOutputs();
        made->rack.CreateInstrument(0, false);
        made->rack.GetInstrument(0)->EnsureGroup();
        return made;
    }();
    return *engine;
}

// The MIDI of each chunk: a note, a controller, an rpn and an nrpn, then
// the note's release.
void SendChunkEvents(Engine& engine, int32_t chunk)
{
    constexpr uint8_t Messages[][3] = {{0x90, 60, 100}, {0xB0, 1, 64},  {0xB0, 101, 0}, {0xB0, 100, 1},
                                       {0xB0, 6, 64},   {0xB0, 99, 1},  {0xB0, 98, 2},  {0xB0, 6, 10}};
    if (chunk == 0)
        for (const auto& m : Messages)
            engine.ReceiveMidiEvent(m[0], m[1], m[2], 0, 0);
    if (chunk == 2)
        engine.ReceiveMidiEvent(0x80, 60, 64, 0, 100);
}

void RunOnEngine(const std::string& text)
{
    Engine& engine = ScriptEngine();
    engine.SetScriptSource(0, 0, text.c_str(), true);
    engine.SetScriptSource(-1, 0, text.c_str(), true);
    std::vector<float> left(512), right(512);
    float* outputs[Engine::HostOutputCount] = {left.data(), right.data()};
    for (int32_t chunk = 0; chunk < 6; ++chunk) {
        SendChunkEvents(engine, chunk);
        if (chunk == 1) {
            for (int32_t address : {0, -1})
                for (int32_t kind = ScriptControlButton; kind <= ScriptControlTable; ++kind)
                    for (int32_t index = 0; index < 64; ++index)
                        engine.TriggerScriptControl(address, 0, kind, index);
        }
        engine.FlushControllerChanges();
        engine.DispatchDueInputEvents(512);
        engine.ProcessEvents(512);
        engine.ProcessBlock(outputs, 0, 512);
        if (engine.scriptWorkBudget.MostStepsInAChunk() > ScriptWorkBudget::StepsPerChunk)
            std::abort();
    }
    // Empty slots leave nothing waiting for the next input.
    engine.SetScriptSource(0, 0, "", true);
    engine.SetScriptSource(-1, 0, "", true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    StartEngineServices();
    static FuzzHost host;
    const std::string text(reinterpret_cast<const char*>(data), size);
    ScriptStringList conditions;
    Script instrument;
    instrument.Bind(&host, 0, 0);
    instrument.strings = &conditions;
    Script multi;
    multi.Bind(&host, -1, 0);
    for (Script* script : {&instrument, &multi}) {
        Diagnostics first = CompileOnce(host, *script, text);
        ApplyLines(*script, text);
        for (const auto& variable : script->variables)
            variable->persistent = true;
        std::vector<String> entries;
        script->GetPersistentVariables(entries);
        Diagnostics second = CompileOnce(host, *script, text);
        if (!(first == second))
            std::abort();
        script->pendingPersistentValues = entries;
        script->ApplyPendingPersistentValues();
        std::vector<String> again;
        for (const auto& variable : script->variables)
            variable->persistent = true;
        script->GetPersistentVariables(again);
        if (!SameEntries(entries, again))
            std::abort();
        script->ClearProgram();
    }
    RunOnEngine(text);
    return 0;
}
