/*
 * Binds a Script to a ScriptTestHost, clears it and compiles the text at once, so a test begins
 * with the outcome in hand and walks the callback and statement lists through their next links.
 * Small helpers build the source texts.
 */
#pragma once
// Compiling a text into a fresh Script, and reading what was built.

#include "tests/script/ScriptTestHost.h"

#include <string>

struct CompiledScript {
    explicit CompiledScript(const std::string& text, bool multi = false, ScriptStringList* conditions = nullptr)
    {
        BindScript(script, host, multi);
        script.strings = conditions;
        script.ClearProgram();
        result = script.Compile(text.c_str());
    }

    std::string Error() const { return Text(script.errorText); }
    int CallbackCount() const
    {
        int n = 0;
        for (const ScriptCallback* c = script.callbacks; c != nullptr; c = c->next)
            ++n;
        return n;
    }
    // The first of that kind in list order, or null; a text may hold several ui_control callbacks.
    const ScriptCallback* Callback(int kind) const
    {
        for (const ScriptCallback* c = script.callbacks; c != nullptr; c = c->next)
            if (c->kind == kind)
                return c;
        return nullptr;
    }
    static int Count(const ScriptStatement* s)
    {
        int n = 0;
        for (; s != nullptr; s = s->next)
            ++n;
        return n;
    }

    // Comes before script, so it is constructed first and destroyed last: the script stays bound
    // to a living host.
    ScriptTestHost host;
    Script script;
    int result = 0;
};

inline std::string Repeat(const std::string& text, int n)
{
    std::string all;
    all.reserve(text.size() * std::size_t(n));
    for (int i = 0; i < n; ++i)
        all += text;
    return all;
}

// The body inside an init callback.
inline std::string Init(const std::string& body) { return "on init\n" + body + "end on\n"; }
