#pragma once
// Callbacks made by calling a Script's builders as the grammar's actions
// do, for the commands a test needs whatever the grammar parses.

#include "script/Script.h"

#include <cstring>
#include <initializer_list>
#include <string>

// Appends a callback (the grammar's code: 'n' note, 'r' release, 'c'
// controller, 'u' ui_control, 'm' midi_in) whose statements make(script)
// builds, and measures the program as a compilation's end does.
template <typename Make>
void AddBuiltCallback(Script& script, char code, const char* control, Make make)
{
    ScriptCallback* callback = script.BeginCallback(code, control);
    ScriptStatement* body = make(script);
    script.AppendCallback(script.EndCallback(callback, body));
    script.MeasureProgram();
}

// Builder shorthands, as the grammar's actions call them.
inline ScriptStatement* Join(Script& s, std::initializer_list<ScriptStatement*> list)
{
    ScriptStatement* all = nullptr;
    for (ScriptStatement* statement : list)
        all = s.JoinStatements(all, statement);
    return all;
}
inline ScriptExpression* Number(Script& s, int32_t value) { return s.BuildConstant(value); }
inline ScriptExpression* Read(Script& s, const char* name) { return s.BuildVariableRead(name, nullptr, false); }
inline ScriptStatement* Wait(Script& s, ScriptExpression* time) { return s.BuildCommand('w', nullptr, time, nullptr); }
inline ScriptStatement* Exit(Script& s) { return s.BuildCommand('e', nullptr, nullptr, nullptr); }
inline ScriptStatement* Inc(Script& s, const char* name) { return s.BuildCommand('i', name, nullptr, nullptr); }
inline ScriptStatement* Dec(Script& s, const char* name) { return s.BuildCommand('d', name, nullptr, nullptr); }
inline ScriptStatement* Set(Script& s, const char* name, ScriptExpression* value)
{
    return s.BuildCommand('a', name, nullptr, value);
}
inline ScriptStatement* Message(Script& s, const std::string& text)
{
    char* literal = new char[text.size() + 1];
    std::memcpy(literal, text.c_str(), text.size() + 1);
    return s.BuildMessage(s.BuildStringExpression('s', literal, nullptr, nullptr, nullptr));
}
inline ScriptStatement* While(Script& s, ScriptExpression* condition, ScriptStatement* body)
{
    return s.BuildControlStatement('h', condition, body, nullptr);
}
inline ScriptExpression* Less(Script& s, ScriptExpression* a, ScriptExpression* b)
{
    return s.BuildBinaryExpression('<', a, b);
}
