#pragma once
// Documents and web addresses opened with the program the desktop chose
// for them.

namespace os {

// Runs xdg-open with the text as its one argument (never through a shell,
// so no character of the text is interpreted) and waits for it. A null or
// empty text, and one starting with '-' that xdg-open would take for an
// option, are refused without running anything. Answers whether xdg-open
// ran and reported success.
bool OpenWithDesktop(const char* text);

} // namespace os
