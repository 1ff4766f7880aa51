#pragma once
// The independent oracles every test executable may reach, without the base
// library: shell commands (sox, sndfile-info, find) and Debian's
// /usr/bin/python3, and the whole-file reads and writes their fixtures need.

#include <string>

// Runs a shell command and answers what it printed; a failing command fails
// the calling test.
std::string RunCommand(const std::string& command);
// Runs a script under /usr/bin/python3 and answers what it printed; a
// failing script fails the calling test.
std::string RunPython(const std::string& script);

std::string ReadBytes(const std::string& nativeText);
void WriteBytes(const std::string& nativeText, const std::string& bytes);
