#pragma once
// Fatal-error report (the end of every failed assertion), the out-of-memory
// report and debugger output.

namespace OV::GP {

// Shows "Error <file>:<line>\n\n<message>" (without the blank line and the
// message when message is null) and ends the process with exit code 1. A
// second report that starts while one is shown waits for the first to end
// the process.
[[noreturn]] void FatalError(const char* file, int line, const char* message);

// Shows "Out of memory:\n<message>\n" or "Out of memory!"; the process goes on.
void ReportOutOfMemory(const char* message);

// printf-style text (at most 511 characters) to the debugger output, which is
// stderr here.
void DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace OV::GP

// An assertion of the program: a failed condition ends in the fatal report.
#define OV_GP_ASSERT(condition, message)                                                           \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ::OV::GP::FatalError(__FILE__, __LINE__, message);                                     \
    } while (0)
