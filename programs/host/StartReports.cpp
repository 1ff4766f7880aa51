/*
 * Diverts the standard error stream into a temporary file and hands back what was written there.
 * Begin keeps a duplicate of the old descriptor and puts the file in its place; End restores it
 * and returns the text, which RetellReport can reword and ReportsScriptError can search. The
 * descriptor belongs to the whole process, so output from every thread lands in the file
 * meanwhile.
 */
#include "programs/host/StartReports.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

StartReports::~StartReports() { End(); }

bool StartReports::Begin(std::string& error)
{
    const char* temp = std::getenv("TMPDIR");
    // Only an absolute TMPDIR counts; an unset, empty or relative one gives /tmp.
    std::string folder = temp != nullptr && temp[0] == '/' ? temp : "/tmp";
    // An unnamed file: nothing is left behind whatever ends the host (a
    // file system without unnamed files gets one removed at once).
    file_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (file_ < 0) {
        std::string pattern = folder + "/vhost-reports.XXXXXX";
        file_ = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (file_ >= 0)
            ::unlink(pattern.c_str());
    }
    if (file_ < 0) {
        error = "cannot make a temporary file (" + std::string(std::strerror(errno)) + ")";
        return false;
    }
    // Text still buffered belongs to the old stream and has to leave before the descriptor
    // changes.
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    if (saved_ < 0 || ::dup2(file_, STDERR_FILENO) < 0) {
        // Built before End runs, whose own calls may change errno.
        error = "cannot take the error stream (" + std::string(std::strerror(errno)) + ")";
        End();
        return false;
    }
    return true;
}

std::string StartReports::End()
{
    std::string text;
    if (saved_ >= 0) {
        // Flushed while the descriptor still leads to the file, or the last reports would go to
        // the restored stream.
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    if (file_ >= 0) {
        char buffer[4096];
        // Read by explicit offset: the duplicated descriptor shares its file position, which the
        // writes have moved to the end.
        for (off_t at = 0;;) {
            ssize_t n = ::pread(file_, buffer, sizeof buffer, at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            text.append(buffer, size_t(n));
            at += n;
        }
        ::close(file_);
        file_ = -1;
    }
    return text;
}

std::string RetellReport(const std::string& report, const std::string& from, const std::string& to,
                         const std::string& dropped)
{
    std::istringstream lines(report);
    std::string told;
    for (std::string line; std::getline(lines, line);) {
        if (!dropped.empty() && line.find(dropped) != std::string::npos)
            continue;
        // The search goes on behind the inserted text, so a replacement that contains the original
        // ends: "a" to "aa" turns "ba" into "baa". An empty original replaces nothing.
        for (size_t at = from.empty() ? std::string::npos : line.find(from); at != std::string::npos;
             at = line.find(from, at + to.size())) {
            line.replace(at, from.size(), to);
        }
        told += line + "\n";
    }
    return told;
}

bool ReportsScriptError(const std::string& report)
{
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);)
        if (line.find(": ERROR (line ") != std::string::npos)
            return true;
    return false;
}
