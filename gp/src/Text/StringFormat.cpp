// printf-style formatting of String and its display formatters.

#include "gp/src/Text/String.h"

#include "gp/src/Text/ClassicLocale.h"
#include "gp/src/Common/CriticalSection.h"

#include <cstdarg>
#include <cstdio>

namespace {

// One buffer for every Format call in the process, used only under its lock.
constexpr std::size_t FormatBufferSize = String::FormatLimit + 1;
char* formatBuffer = nullptr;
OV::GP::CriticalSection formatLock;

// Large enough for "%.2f" of any double and "%.1f" of any float.
constexpr std::size_t DisplayBufferSize = 400;

} // namespace

void String::InitFormatBuffer()
{
    formatBuffer = new char[FormatBufferSize];
    formatLock.Create();
}

void String::ExitFormatBuffer()
{
    formatLock.Destroy();
    delete[] formatBuffer;
    formatBuffer = nullptr;
}

void String::Format(const char* format, ...)
{
    OV::GP::ScopedLock lock(formatLock);
    // The last byte terminates the text whatever the formatter does; a longer
    // result is cut at FormatLimit characters. The target changes only after
    // the whole result is in the buffer, so its own text may be an argument.
    formatBuffer[FormatBufferSize - 1] = 0;
    {
        OV::GP::ScopedClassicLocale classic;
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(formatBuffer, FormatBufferSize, format, arguments);
        va_end(arguments);
    }
    *this = String(formatBuffer);
}

void String::FormatValueWithKiloSuffix(float value)
{
    char text[DisplayBufferSize];
    FormatValueWithKiloSuffix(value, text, sizeof text);
    *this = String(text);
}

void String::FormatValueWithKiloSuffix(float value, char* text, std::size_t capacity)
{
    if (text == nullptr || capacity == 0)
        return;
    OV::GP::ScopedClassicLocale classic;
    if (value >= 1000)
        std::snprintf(text, capacity, "%5.1fk", value * 0.001);
    else if (value >= 1)
        std::snprintf(text, capacity, "%5.1f", double(value));
    else
        std::snprintf(text, capacity, "%5.2f", double(value));
}

void String::FormatDuration(float seconds)
{
    char text[DisplayBufferSize];
    OV::GP::ScopedClassicLocale classic;
    if (seconds < 0.5f) {
        std::snprintf(text, sizeof text, "%.1fms", seconds * 1000);
    } else if (seconds < 60) {
        std::snprintf(text, sizeof text, "%.2fs", seconds);
    } else {
        // Whole minutes through a single-precision 1/60; the remaining
        // seconds may print as 60.0 and are not carried into the minutes.
        int minutes = int(seconds * (1.0f / 60.0f));
        std::snprintf(text, sizeof text, "%dm%.1fs", minutes, seconds - 60 * minutes);
    }
    *this = String(text);
}

void String::FormatByteSize(double bytes, bool noGigabytes)
{
    char text[DisplayBufferSize];
    OV::GP::ScopedClassicLocale classic;
    if (bytes > 536870912 && !noGigabytes)
        std::snprintf(text, sizeof text, "%.2f GB", bytes / 1073741824);
    else if (bytes > 524288)
        std::snprintf(text, sizeof text, "%.2f MB", bytes / 1048576);
    else if (bytes > 1024)
        std::snprintf(text, sizeof text, "%.2f kB", bytes / 1024);
    else
        std::snprintf(text, sizeof text, "%d", int(bytes));
    *this = String(text);
}
