#pragma once
// The file names in a "text/uri-list", the form in which other programs
// hand over dropped files: one URI a line (CR LF, or LF alone), lines
// starting with '#' are comments. Each line is taken on its own: a local
// file URI ("file:///dir/name", "file://localhost/dir/name", "file:/dir/name";
// the scheme in any letter case) gives its percent-decoded absolute name,
// and every other line is left out: other schemes, other hosts, relative
// names, bad or NUL escapes, a raw query or fragment mark or control
// byte, a name that is
// not UTF-8 (it could not be opened again from the program's UTF-16
// names) and a name longer than the system takes. The last line needs no
// line end.

#include <string>
#include <string_view>
#include <vector>

namespace window {

// The longest decoded name taken, in bytes (the system's path limit less
// its terminating zero).
constexpr size_t MaxDroppedNameBytes = 4095;

// The names in the list's order, UTF-8, each starting with '/'; a name
// that ended with '/' keeps it.
std::vector<std::string> ParseUriList(std::string_view list);

} // namespace window
