#pragma once
// Opening a document or web address with the desktop's preferred program.

#include <string>

namespace os {

// Runs xdg-open with the text as its one argument, directly (no shell sees
// the text), and waits for it to hand the text on. False when the text is
// empty or starts with "-" (xdg-open would read it as an option), when
// xdg-open cannot be started, or when it reports a failure.
bool OpenWithDesktop(const std::string& text);

} // namespace os
