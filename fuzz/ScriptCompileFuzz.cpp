// Compiles arbitrary bytes as a script: as an instrument script with a
// condition list and as a multi script, each twice with a clear between.
// The second compilation must give the same diagnostics and the same
// callbacks as the first (a compilation leaves nothing behind in the
// scanner), and the scanner must hold no name afterwards. Between the two,
// every line of the bytes is applied to the first program as a persistent
// entry, and the program's variables made persistent must give entries that
// apply to the second program as they read.

#include "gp/src/Common/Init_GP.h"
#include "gp/src/Common/String.h"
#include "script/Script.h"
#include "script/ScriptBuiltinNames.h"
#include "script/ScriptHost.h"
#include "script/ScriptLexer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static const bool started = [] {
        OV::GP::Init(OV::GP::LibraryVersion, OV::GP::LibraryBuild);
        String::InitFormatBuffer();
        InitBuiltinConstantTable();
        return true;
    }();
    (void)started;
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
    return 0;
}
