#pragma once
// Documents and web addresses opened with the program the desktop chose
// for them, and programs started on a file.

#include <future>

namespace os {

// Runs xdg-open with the text (UTF-8) as its one argument, never through a
// shell, so no character of the text is interpreted. A null or empty text,
// and one starting with '-' that xdg-open would take for an option, are
// refused without running anything.
//
// xdg-open may run the chosen program in the foreground and last as long as
// it does, so the caller never waits for it to end: a thread of its own
// reaps it (no SIGCHLD handler is taken from the host). StartWithDesktop
// answers whether xdg-open started. OpenWithDesktop waits at most
// DesktopAnswerSeconds for its exit status and answers whether it reported
// success; one still running then has found a program and runs it, which
// counts as success.
bool StartWithDesktop(const char* text);
bool OpenWithDesktop(const char* text);

// Long enough for xdg-open to look the text up and report that nothing
// opens it (it answers within a fraction of a second when it hands over to
// a program that forks away), short enough that the GUI thread's stall stays
// a blink.
constexpr int DesktopAnswerSeconds = 2;

// Starts the program (a path, UTF-8; never looked up in PATH) with the
// argument as its one argument, never through a shell, so neither text is
// interpreted. False for a null or empty program or one that cannot be
// started. Else `ended` becomes ready once the program has ended, with
// whether it reported success; a thread of its own reaps it, so the caller
// may stop waiting at any time.
bool StartProgram(const char* program, const char* argument, std::future<bool>& ended);

} // namespace os
