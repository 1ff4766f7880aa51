#pragma once
// The python rig of the script render tests: it writes songs with mido and
// scripts and settings for vsines, has vsines and vhost render them, and
// holds the renders against each other or against the laws of a change.

#include <string>

// Runs one test's python (the rig's functions, then the body) in a folder
// of its own; answers "ok\n" or what the body found wrong.
std::string MeasureScriptRender(const std::string& name, const std::string& body);
