#pragma once
// What a Script needs of the engine that holds it. The engine implements it;
// a Script reaches its engine only through this, so the script folder stays
// below the engine's.

class ScriptLexer;

class ScriptHost {
public:
    // The engine's one scanner, shared by every compilation of its scripts
    // one at a time under the scanner's lock.
    virtual ScriptLexer& GetScriptLexer() = 0;
    // Shows a text (at most 255 characters are kept) in the engine's status
    // line and marks it changed for the editor.
    virtual void PostStatusText(const char* text) = 0;

protected:
    ~ScriptHost() = default;
};
