#pragma once

// What the script benchmarks share: a host without an engine, whose
// built-in variables read as a fresh engine's, and the library start-up.

#include "programs/startup/EngineStartup.h"
#include "script/ScriptHost.h"
#include "script/ScriptLexer.h"
#include "script/ScriptWorkBudget.h"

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
    // The engine charges every walk on its processing thread to the chunk's
    // budget; a benchmark that runs callbacks starts a chunk per event.
    ScriptWorkBudget* GetScriptWorkBudget() override { return &budget; }
    ScriptLexer lexer;
    ScriptWorkBudget budget;
};

// The program's one start-up, shared with the benchmarks that run an
// engine.
inline void StartScriptLibrary() { StartEngineServices(); }
