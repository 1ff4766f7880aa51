#pragma once
// An engine stand-in for compiling scripts: its own scanner, and the last
// status text the scripts posted.

#include "script/Script.h"
#include "script/ScriptHost.h"
#include "script/ScriptLexer.h"

#include <string>

class ScriptTestHost final : public ScriptHost {
public:
    ScriptLexer& GetScriptLexer() override { return lexer; }
    void PostStatusText(const char* text) override { statusText = text; }

    ScriptLexer lexer;
    std::string statusText;
};

// A Script bound to the host: an instrument script at address 0, slot 0, or
// a multi script when multi.
inline void BindScript(Script& script, ScriptTestHost& host, bool multi)
{
    script.Bind(&host, multi ? -1 : 0, 0);
}

inline std::string Text(const String& text) { return text.Text() != nullptr ? text.Text() : ""; }
