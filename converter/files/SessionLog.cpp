#include "converter/files/SessionLog.h"

#include "converter/files/FileUtil.h"
#include "converter/files/OsPath.h"
#include "converter/files/PathUtil.h"

#include "platform/os/Utf8.h"
#include "platform/os/Windows1252.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

// Lines gathered beyond this many bytes are written at once.
constexpr std::size_t PendingLimit = 64 * 1024;
// Lines older than this are written with the next line.
constexpr long long PendingNanoseconds = 50'000'000;

// Read for every line: the coarse clock (a few milliseconds' steps) is
// enough for a 50 ms rule and costs a fraction of the precise one.
long long MonotonicNanoseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

struct LogState {
    std::mutex mutex;
    bool started = false;
    // The log's file name, its folder and the whole path in the converter's
    // form and in the system's.
    std::u16string name;
    std::u16string folder;
    std::u16string path;
    std::string osPath;
    // The line that opens the session's lines, for a file made again.
    std::string startLine;
    // Opened at the first write and kept while it is the file at the path.
    int descriptor = -1;
    // Lines not yet in the file, and when the oldest of them was gathered.
    std::string pending;
    long long pendingSince = 0;

    ~LogState() { Flush(); }

    void Close()
    {
        if (descriptor >= 0)
            ::close(descriptor);
        descriptor = -1;
    }

    // The log's place in the host program's folder as it is now; its
    // folder is made, with the folders above it at the session's start
    // only: a host folder the user removed later is not made again to hold
    // a log.
    void Place(bool parents)
    {
        Close();
        folder = GetModuleFolder() + u"VConvert Logs";
        path = folder + u"\\" + name;
        osPath = ToOsPath(path);
        FileUtil::CreateFolderTree(folder, parents);
    }

    // Whether the open file is still the one the path names: one removed or
    // moved since it was opened takes no more lines.
    bool OpenFileAtPath() const
    {
        struct stat opened {};
        struct stat named {};
        return ::fstat(descriptor, &opened) == 0 && ::stat(osPath.c_str(), &named) == 0 &&
               opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
    }

    // Appends the gathered lines in one write (the caller holds the mutex)
    // to the file at the log's path, as though it were opened for every
    // write. Lines that cannot be written are lost; the next write opens the
    // file anew.
    void Flush()
    {
        if (pending.empty())
            return;
        if (descriptor >= 0 && !OpenFileAtPath())
            Close();
        if (descriptor < 0)
            descriptor = osPath.empty() ? -1 : ::open(osPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        const char* at = pending.data();
        std::size_t left = pending.size();
        while (descriptor >= 0 && left > 0) {
            ssize_t done = ::write(descriptor, at, left);
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0) {
                Close();
                break;
            }
            at += done;
            left -= static_cast<std::size_t>(done);
        }
        pending.clear();
    }
};

LogState& State()
{
    static LogState state;
    return state;
}

thread_local LogLineCapture* activeCapture = nullptr;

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
    // Lines of the earlier log go to its own file.
    state.Flush();
    state.started = true;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::string time = TimeText(startTime);
    state.name = u"vconvertlog " + PathUtil::MakeValidFileName(os::Utf8ToUtf16(time)) + u".txt";
    state.Place(true);
    // The start time opens the session's lines in its log: the host's own
    // streams carry nothing of the converter's.
    char line[96];
    std::snprintf(line, sizeof line, "The time is %.19s.%hu %s\r\n", time.c_str(),
                  static_cast<unsigned short>(now.tv_nsec / 1000000), time.size() > 20 ? time.c_str() + 20 : "");
    state.startLine = line;
    if (state.pending.empty())
        state.pendingSince = MonotonicNanoseconds();
    state.pending += line;
    // Sessions that start in the same second share the name: each appends
    // its lines, so none loses those of another.
}

void ResumeSessionLog()
{
    LogState& state = State();
    std::lock_guard guard(state.mutex);
    if (!state.started || FileUtil::GetAttributes(state.folder) & FileUtil::AttributeFolder)
        return;
    state.Place(false);
    // In the folder made again the log opens with the session's start, as
    // the first did; a file removed from a folder still there is made
    // again by the next lines alone. Without its folder (the host's gone)
    // the lines are lost until a call finds the host folder again.
    if (!(FileUtil::GetAttributes(state.folder) & FileUtil::AttributeFolder))
        return;
    if (!FileUtil::FileExists(state.path)) {
        if (state.pending.empty())
            state.pendingSince = MonotonicNanoseconds();
        state.pending.insert(0, state.startLine);
    }
}

std::u16string SessionLogPath()
{
    LogState& state = State();
    std::lock_guard guard(state.mutex);
    state.Flush();
    return state.path;
}

void FlushSessionLog()
{
    LogState& state = State();
    std::lock_guard guard(state.mutex);
    state.Flush();
}

LogLineCapture::LogLineCapture() : outer(activeCapture)
{
    activeCapture = this;
}

LogLineCapture::~LogLineCapture()
{
    activeCapture = outer;
}

void WriteLogLine(std::u16string_view text)
{
    for (LogLineCapture* capture = activeCapture; capture; capture = capture->outer) {
        const std::size_t length = text.size();
        capture->lines += static_cast<char16_t>(length >> 16);
        capture->lines += static_cast<char16_t>(length & 0xFFFF);
        capture->lines += text;
    }
    LogState& state = State();
    std::unique_lock lock(state.mutex);
    if (!state.started) {
        lock.unlock();
        StartSessionLog(std::time(nullptr));
        lock.lock();
    }
    const long long now = MonotonicNanoseconds();
    if (state.pending.empty())
        state.pendingSince = now;
    // Most lines are ASCII, which the code page keeps as it is.
    if (std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit < 0x80; }))
        state.pending.append(text.begin(), text.end());
    else
        state.pending += os::Utf16ToWindows1252(text);
    state.pending += "\r\n";
    if (state.pending.size() >= PendingLimit || now - state.pendingSince >= PendingNanoseconds)
        state.Flush();
}

void WriteLogLines(std::u16string_view captured)
{
    while (captured.size() >= 2) {
        const std::size_t length = std::min<std::size_t>(
            (static_cast<std::size_t>(captured[0]) << 16 | captured[1]), captured.size() - 2);
        WriteLogLine(captured.substr(2, length));
        captured.remove_prefix(2 + length);
    }
}
