#pragma once
// Runs an action in a child process and measures what it costs there: the
// work it did, by counts that no load of the machine changes (the read calls
// and bytes the kernel counted for the child, and a counter of the caller's
// own), and how far it raised the child's peak resident memory. A fresh
// child's peak starts at what it holds when forked, so only what the action
// makes counts, the sanitizers' shadow and quarantine of it included. The
// processor time it took is told, never bounded: a child that runs past the
// processor time allowed, a ceiling only a hang reaches, is killed, so a
// runaway case fails its test instead of eating the machine.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

struct RunawayCost {
    // The child ended by itself (not killed, not crashed).
    bool ended = false;
    // What the action answered.
    bool passed = false;
    double seconds = 0.0;
    double megabytes = 0.0;
    // The read calls and the bytes they read, as the kernel counted them.
    uint64_t readCalls = 0;
    uint64_t readBytes = 0;
    // What the caller's counter rose by.
    uint64_t work = 0;

    std::string Text() const
    {
        char text[256];
        std::snprintf(text, sizeof text,
                      "%s, %.2f s, %.1f MB more at the peak, %llu reads of %llu bytes, %llu counted",
                      !ended ? "killed or crashed" : passed ? "checks passed" : "checks failed", seconds, megabytes,
                      static_cast<unsigned long long>(readCalls), static_cast<unsigned long long>(readBytes),
                      static_cast<unsigned long long>(work));
        return text;
    }
};

// The kernel's count of this process's read calls (syscr) and of the bytes
// they read (rchar).
inline void ReadCounts(uint64_t& calls, uint64_t& bytes)
{
    calls = bytes = 0;
    std::ifstream io("/proc/self/io");
    std::string key;
    for (uint64_t value = 0; io >> key >> value;) {
        if (key == "syscr:")
            calls = value;
        else if (key == "rchar:")
            bytes = value;
    }
}

inline double ProcessorSeconds(const rusage& usage)
{
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

inline RunawayCost MeasureInChild(const std::function<bool()>& action, int killAfterSeconds,
                                  const std::function<uint64_t()>& counter = nullptr)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return {};
    pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        rusage before{}, after{};
        ::getrusage(RUSAGE_SELF, &before);
        rlim_t limit = rlim_t(ProcessorSeconds(before)) + rlim_t(killAfterSeconds);
        rlimit processor{limit, limit};
        ::setrlimit(RLIMIT_CPU, &processor);
        uint64_t callsBefore = 0, bytesBefore = 0, callsAfter = 0, bytesAfter = 0;
        const uint64_t counted = counter ? counter() : 0;
        ReadCounts(callsBefore, bytesBefore);
        bool passed = action();
        ReadCounts(callsAfter, bytesAfter);
        const uint64_t work = counter ? counter() - counted : 0;
        ::getrusage(RUSAGE_SELF, &after);
        double seconds = ProcessorSeconds(after) - ProcessorSeconds(before);
        // ru_maxrss is in kilobytes. The counts are exact as doubles up to
        // 2^53.
        double measures[6] = {passed ? 1.0 : 0.0,
                              seconds,
                              double(after.ru_maxrss - before.ru_maxrss) / 1024.0,
                              double(callsAfter - callsBefore),
                              double(bytesAfter - bytesBefore),
                              double(work)};
        ssize_t written = ::write(channel[1], measures, sizeof measures);
        ::_exit(written == ssize_t(sizeof measures) ? 0 : 1);
    }
    ::close(channel[1]);
    double measures[6] = {};
    ssize_t got = child > 0 ? ::read(channel[0], measures, sizeof measures) : 0;
    ::close(channel[0]);
    int status = 0;
    if (child > 0)
        ::waitpid(child, &status, 0);
    RunawayCost cost;
    cost.ended = got == ssize_t(sizeof measures) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    cost.passed = measures[0] != 0.0;
    cost.seconds = measures[1];
    cost.megabytes = measures[2];
    cost.readCalls = uint64_t(measures[3]);
    cost.readBytes = uint64_t(measures[4]);
    cost.work = uint64_t(measures[5]);
    return cost;
}
