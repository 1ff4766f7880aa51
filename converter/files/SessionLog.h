#pragma once
// The session log: one plain-text file per process in the folder
// "VConvert Logs" beside the host program, named "vconvertlog " and the
// start time, in Windows-1252 with CR LF. A conversion writes dozens of
// lines per zone, so lines are gathered in memory and appended in one write
// when enough have gathered or a moment has passed since the last write, and
// at the end of every call into the library, whenever the log's path is asked
// for and when the library is unloaded. Writing never fails loudly: lines
// that cannot be written are lost.

#include <ctime>
#include <string>
#include <string_view>

void WriteLogLine(std::u16string_view text);

// Starts the log as of a given start time: prints the time to stderr and
// makes the file of that time the log, replacing a file of an earlier
// process of the same second. The first WriteLogLine of a process starts the
// log with the current time.
void StartSessionLog(std::time_t startTime);
// The log file of this process, every line written so far in it; empty
// before the log has started.
std::u16string SessionLogPath();
// Appends the gathered lines to the file now.
void FlushSessionLog();
