/*
 * Formats short reports into stack buffers, cutting off text that does not fit, and shows them.
 * FatalError lets one thread report and end the process while others wait, ReportOutOfMemory
 * returns to its caller, and DebugPrint writes to stderr without a box.
 */
#include "gp/src/Common/FatalError.h"

#include "gp/src/Common/MessageBox.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <unistd.h>

namespace OV::GP {

namespace {
std::atomic<int> fatalReportGuard{1};
constexpr int FatalTextCapacity = 1024;
constexpr int OutOfMemoryTextCapacity = 2048;
constexpr int DebugTextCapacity = 512;
} // namespace

void FatalError(const char* file, int line, const char* message)
{
    // fetch_sub answers the old value: the first caller gets 1 - 1 = 0 and reports, a second gets
    // 0 - 1 = -1, restores its count and waits.
    if (fatalReportGuard.fetch_sub(1) - 1 < 0) {
        fatalReportGuard.fetch_add(1);
        // Another report is on screen and will end the process.
        for (;;)
            ::pause();
    }
    char text[FatalTextCapacity];
    if (message)
        std::snprintf(text, sizeof text, "Error %s:%d\n\n%s", file, line, message);
    else
        std::snprintf(text, sizeof text, "Error %s:%d", file, line);
    ShowMessageBox(text, ButtonsOk, AnswerNoDefault);
    // _exit flushes no stdio buffers, so this must come before it.
    std::fflush(nullptr);
    ::_exit(1);
}

void ReportOutOfMemory(const char* message)
{
    char text[OutOfMemoryTextCapacity];
    if (message)
        std::snprintf(text, sizeof text, "Out of memory:\n%s\n", message);
    else
        std::snprintf(text, sizeof text, "Out of memory!");
    ShowMessageBox(text, ButtonsOk, AnswerNoDefault);
}

void DebugPrint(const char* format, ...)
{
    char text[DebugTextCapacity];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    std::fputs(text, stderr);
}

} // namespace OV::GP
