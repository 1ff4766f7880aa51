#pragma once
// The session log: one plain-text file per process in the folder
// "VConvert Logs" beside the host program, named "vconvertlog " and the
// start time. Every line is appended at once (the file is opened and closed
// for each), in Windows-1252 with CR LF. Writing never fails loudly: a line
// that cannot be written is lost.

#include <ctime>
#include <string>
#include <string_view>

void WriteLogLine(std::u16string_view text);

// Starts the log as of a given start time: prints the time to stderr and
// makes the file of that time the log, replacing a file of an earlier
// process of the same second. The first WriteLogLine of a process starts the
// log with the current time.
void StartSessionLog(std::time_t startTime);
// The log file of this process; empty before the log has started.
std::u16string SessionLogPath();
