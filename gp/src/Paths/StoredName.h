#pragma once
// The escaping of names in stored path texts: every UTF-16 unit outside
// 0x20..0x7F becomes "%" and four lowercase hex digits, "%" is doubled, and
// everything else stands as itself, so that stored texts are plain ASCII and
// read back identically on any system.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The escaped text of a name. With a maximum length, only the leading units
// whose escaped form fits whole are written.
std::string EscapeStoredName(std::u16string_view name, std::size_t maximumLength = std::string::npos);

// Reads exactly the given characters back into a name. Escaped mode undoes
// EscapeStoredName (a "%0000" escape ends the name); raw mode takes the
// characters as Windows-1252 text.
std::u16string UnescapeStoredName(std::string_view characters, bool raw);

// The value of up to four hex digits (either case); reading stops at the
// first other character or at the end, after multiplying for that position.
uint16_t ParseHex4(std::string_view characters);
