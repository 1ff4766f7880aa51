#include "converter/SessionLog.h"

#include "converter/FileUtil.h"
#include "converter/OsPath.h"
#include "converter/PathUtil.h"

#include "platform/os/Utf8.h"
#include "platform/os/Windows1252.h"

#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <time.h>
#include <unistd.h>

namespace {

struct LogState {
    std::mutex mutex;
    bool started = false;
    std::u16string path;
    // Opened at the first line and kept: each line is one appending write,
    // on disk as soon as it is written.
    int descriptor = -1;
};

LogState& State()
{
    static LogState state;
    return state;
}

// The C library's text of a time, without its final newline.
std::string TimeText(std::time_t time)
{
    char text[32] = {};
    ::ctime_r(&time, text);
    std::string line(text);
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    return line;
}

} // namespace

void StartSessionLog(std::time_t startTime)
{
    LogState& state = State();
    std::lock_guard guard(state.mutex);
    state.started = true;
    if (state.descriptor >= 0) {
        ::close(state.descriptor);
        state.descriptor = -1;
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::string time = TimeText(startTime);
    // The start time goes to the host's error stream, never to its output.
    std::fprintf(stderr, "The time is %.19s.%hu %s\n", time.c_str(), static_cast<unsigned short>(now.tv_nsec / 1000000),
                 time.size() > 20 ? time.c_str() + 20 : "");
    const std::u16string folder = GetModuleFolder() + u"VConvert Logs";
    state.path = folder + u"\\vconvertlog " + PathUtil::MakeValidFileName(os::Utf8ToUtf16(time)) + u".txt";
    FileUtil::CreateFolderTree(folder, true);
    FileUtil::DeleteFile(state.path);
}

std::u16string SessionLogPath()
{
    LogState& state = State();
    std::lock_guard guard(state.mutex);
    return state.path;
}

void WriteLogLine(std::u16string_view text)
{
    LogState& state = State();
    std::unique_lock lock(state.mutex);
    if (!state.started) {
        lock.unlock();
        StartSessionLog(std::time(nullptr));
        lock.lock();
    }
    std::string line = os::Utf16ToWindows1252(text);
    line += "\r\n";
    if (state.descriptor < 0) {
        const std::string os = ToOsPath(state.path);
        state.descriptor = os.empty() ? -1 : ::open(os.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    }
    // A line that cannot be written is lost; the next one opens the file anew.
    if (state.descriptor >= 0 && ::write(state.descriptor, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        ::close(state.descriptor);
        state.descriptor = -1;
    }
}
