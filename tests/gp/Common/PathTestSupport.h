#pragma once
// Helpers for the path tests: paths from texts and a readable form of their
// components, so that failures show structure rather than text.

#include "gp/src/Paths/Path.h"

#include <string>

// Parses a narrow text in the given style (Windows by default).
Path ParsedPath(const char* text, PathSeparatorStyle style = WindowsSeparators);

// The components, '|'-separated: "V:C|D:Samples|F:Piano.wav", ".." for a
// parent step, "<LIB2>" for a library root, "M:kit.vqs" for a container file,
// "?" for a reset component; extensions and file numbers, when set, follow
// as "[ext]" and "#12". Names are shown in UTF-8.
std::string Describe(const Path& path);

std::string Utf8(const std::u16string& text);
