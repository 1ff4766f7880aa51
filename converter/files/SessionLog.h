#pragma once
// The session log: one plain-text file per process in the folder
// "VConvert Logs" beside the host program, named "vconvertlog " and the
// start time, in Windows-1252 with CR LF. A conversion writes dozens of
// lines per zone, so lines are gathered in memory and appended in one write
// when enough have gathered or a moment has passed since the last write, and
// at the end of every call into the library, whenever the log's path is asked
// for and when the library is unloaded. The lines go to the file the log's
// path names when they are written: a log file removed is made again by the
// next write. Writing never fails loudly: lines that cannot be written are
// lost.

#include <ctime>
#include <string>
#include <string_view>

void WriteLogLine(std::u16string_view text);

// While one is alive, the lines its thread writes are also kept in it, in
// order, for a caller that writes the same lines again later without
// repeating the work that wrote them. Every capture alive on the thread
// gets the lines.
class LogLineCapture {
public:
    LogLineCapture();
    ~LogLineCapture();
    LogLineCapture(const LogLineCapture&) = delete;
    LogLineCapture& operator=(const LogLineCapture&) = delete;

    // Each line as its length in two units (the high half first), then its
    // text: one string for many lines.
    std::u16string lines;

private:
    friend void WriteLogLine(std::u16string_view text);
    LogLineCapture* outer;
};

// Writes every line of a capture's lines, in order.
void WriteLogLines(std::u16string_view captured);

// Starts the log as of a given start time: prints the time to stderr and
// makes the file of that time the log, replacing a file of an earlier
// process of the same second. The first WriteLogLine of a process starts the
// log with the current time.
void StartSessionLog(std::time_t startTime);
// At the start of every call into the library: a log whose folder has gone
// (the host program's folder renamed, or the log folder removed) goes on
// under the same name in the host program's folder as it is now, its
// folder made again there; until then its lines are lost. A host folder
// removed is not made again: the lines are lost until a call finds it.
void ResumeSessionLog();
// The log file of this process, every line written so far in it; empty
// before the log has started.
std::u16string SessionLogPath();
// Appends the gathered lines to the file now.
void FlushSessionLog();
