#pragma once
// The compile diagnostics of every script of an engine's rack as one text,
// for a host with no editor to show them in.

#include <cstdint>
#include <string>

class Engine;

// The compile errors and warnings of the rack's scripts, a line each that
// names the script: the multi scripts, then the scripts of every used
// program in rack-slot order. Answers how many scripts have an error.
int32_t ListScriptDiagnostics(Engine& engine, std::string& lines);
