#pragma once
// Helpers for the file tests: paths from native texts, whole-file reads and
// writes, and running the command-line oracles (sox, sndfile-info, find).

#include "gp/src/Common/Path.h"

#include <string>

// A path from a UTF-8 slash-style text, as the system's file functions take it.
Path DiskPath(const std::string& nativeText);
// A folder path (the text gets its trailing '/').
Path DiskFolder(const std::string& nativeText);

std::string ReadBytes(const std::string& nativeText);
void WriteBytes(const std::string& nativeText, const std::string& bytes);

// Runs a shell command and answers what it printed; a failing command fails
// the calling test.
std::string RunCommand(const std::string& command);
