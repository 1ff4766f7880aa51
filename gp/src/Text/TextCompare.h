#pragma once
// Comparison of narrow texts as the base library's paths and file types do
// it: case-insensitively by default, the case folded in ASCII only so that
// the answer never depends on the process locale.

#include <string_view>

namespace OV::GP {

// Compares the upper-case forms character by character and answers their
// difference (as unsigned characters) at the first mismatch, 0 when equal. The
// end of the shorter text counts as a character 0.
int CompareTextNoCase(std::string_view a, std::string_view b);

// Without caseSensitive as CompareTextNoCase; with it a plain byte comparison
// answering -1, 0 or 1.
int CompareText(std::string_view a, std::string_view b, bool caseSensitive);

} // namespace OV::GP
