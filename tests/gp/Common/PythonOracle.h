#pragma once
// Runs a script under Debian's /usr/bin/python3 as an independent oracle and
// answers what it printed; a failing script fails the calling test.

#include <string>

std::string RunPython(const std::string& script);
