#pragma once
// Runs an action in a child process and measures what it costs there: the
// processor time it took (user and system, so that a loaded machine does not
// count against it) and how far it raised the child's peak resident memory.
// A fresh child's peak starts at what it holds when forked, so only what the
// action makes counts, the sanitizers' shadow and quarantine of it included.
// A child that runs past the processor time allowed is killed, so a runaway
// case fails its test instead of eating the machine.

#include <cstdio>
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

    std::string Text() const
    {
        char text[160];
        std::snprintf(text, sizeof text, "%s, %.2f s, %.1f MB more at the peak",
                      !ended ? "killed or crashed" : passed ? "checks passed" : "checks failed", seconds, megabytes);
        return text;
    }
};

inline double ProcessorSeconds(const rusage& usage)
{
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

inline RunawayCost MeasureInChild(const std::function<bool()>& action, int killAfterSeconds)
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
        bool passed = action();
        ::getrusage(RUSAGE_SELF, &after);
        double seconds = ProcessorSeconds(after) - ProcessorSeconds(before);
        // ru_maxrss is in kilobytes.
        double measures[3] = {passed ? 1.0 : 0.0, seconds, double(after.ru_maxrss - before.ru_maxrss) / 1024.0};
        ssize_t written = ::write(channel[1], measures, sizeof measures);
        ::_exit(written == ssize_t(sizeof measures) ? 0 : 1);
    }
    ::close(channel[1]);
    double measures[3] = {};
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
    return cost;
}
