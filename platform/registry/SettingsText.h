#pragma once
// The text form of a settings file: plain ASCII lines, one "[key\path]"
// line opening each key (every key is listed, also one without values),
// then one "name=dword:0000002A" or "name=sz:text" line per value. Values
// before the first key line belong to the root. Names and texts escape every
// byte that could be mistaken for the syntax, and every byte outside
// printable ASCII, as %XX, so that any name and any text survive the file.

#include "platform/registry/KeyTree.h"

#include <string>
#include <string_view>

namespace registry {

std::string FormatSettings(const KeyNode& root);

// Lines that cannot be read are skipped, and so are the value lines below a
// key line that cannot be read; everything else is kept.
KeyNode ParseSettings(std::string_view text);

} // namespace registry
