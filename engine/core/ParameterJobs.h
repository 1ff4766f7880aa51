#pragma once
// The module-wide parameter-job worker: the work that script callbacks hand
// off instead of doing it on the audio thread (patch loads into rack slots,
// slot unloads, voice resets, impulse-response loads and asynchronous
// parameter writes), and a new rate the audio thread finds in the host's
// time information and the chain rebuild a new tempo asks for, waits as a job in one table of 256 entries that every
// engine of the module shares, and one worker thread carries the jobs out.
// The first engine starts the worker (Engine::StartWorkerThread), the last
// one stops it (Engine::StopWorkerThread), and each engine's destructor
// cancels its own jobs.
//
// Threads: posting may come from any thread, the audio thread included; it
// takes only the table lock and allocates only the copy of a Path. A post
// that must not wait at all tries the lock instead, and a script's path it
// copies as text into the entry, which the worker makes into a Path. The
// worker holds no lock while a job runs, so that a job that waits (for the
// audio thread, or for an editor's answer) never holds up a poster or the
// cancelling of another engine's jobs. A job that throws ends alone, as one
// that failed, and is reported on the engine's status line and in a box;
// the worker goes on with the next.

#include "engine/parametertable/ParameterWriteCall.h"
#include "gp/src/Paths/Path.h"

#include <cstddef>
#include <cstdint>
#include <mutex>

class Engine;

constexpr int32_t ParameterJobCount = 256;
// The longest path text a script's job holds, in bytes: the scripts' texts
// are cut to this length, so every path a script can give fits.
constexpr std::size_t ScriptJobPathLimit = 320;

// The kinds beside the engine parameter ids; any other kind is a parameter
// write. No parameter id is negative.
enum ParameterJobKind : int32_t {
    // The rate the audio thread handed on (Engine::HandOnSampleRate).
    JobApplySampleRate = -1,
    // The tempo-synchronised chains' rebuild for a tempo the audio thread
    // set (Engine::SetTempo).
    JobRebuildTempoSyncedChains = -2,
    JobLoadPatch = 213,
    JobResetVoices = 214,
    JobUnloadSlot = 215,
    JobLoadImpulseResponse = 290,
};

struct ParameterJob {
    // The entry holds a job that has not finished.
    bool inUse = false;
    Engine* engine = nullptr;
    // The patch or impulse-response file; empty for the other kinds.
    Path path;
    // By kind: a parameter write's group index, sub-index and third index;
    // the rack slot (-1: all) of the slot kinds; the effect slot and the
    // chain (non-zero: insert) of an impulse-response load.
    int32_t firstIndex = 0;
    int32_t secondIndex = 0;
    int32_t thirdIndex = 0;
    int32_t kind = 0;
    // The parameter value: a float, or an integer's bit pattern.
    float value = 0.0f;
    // The posting script's instrument address (-1 for a multi script), or
    // 8192 + output channel for the output section.
    int32_t address = 0;
    // How a parameter write is made: the script runtime's asynchronous
    // writes give a fader position for the given group alone, and load at
    // once for the convolution ids 128..136; a write the audio thread hands
    // on keeps the form, the group choice and the load-now flag its caller
    // gave.
    ValueForm form = ValueForm::Normalized;
    bool singleGroup = true;
    bool loadNow = false;
    // A load posted by a script: the status text the worker shows, instead
    // of loading, when the file does not exist; null for every other job.
    const char* missingFileWarning = nullptr;
    // A script's load: the path as the script gave it, which the worker
    // makes into `path` before the job runs.
    char pathText[ScriptJobPathLimit + 1] = {};
    // The worker is carrying the job out: nobody else frees the entry.
    bool running = false;
    // The place of a job the audio thread handed on (a write it must not
    // make, a script's job) among those it handed on (from 1), which the
    // worker carries out in that order; 0 for every other job.
    uint64_t handOnSequence = 0;
    // The job is a handed-on write, counted in the engine's handedOnWrites.
    bool handedOnWrite = false;
};

// A job a script callback posts (Engine::PostScriptJob): the job's fields,
// with the path as a zero-terminated text, so that it is copied without
// allocating.
struct ScriptJob {
    int32_t kind = 0;
    int32_t address = 0;
    int32_t firstIndex = 0;
    int32_t secondIndex = 0;
    int32_t thirdIndex = 0;
    float value = 0.0f;
    // Empty for the kinds without a file.
    char path[ScriptJobPathLimit + 1] = {};
    // As ParameterJob's; null for the kinds without a file.
    const char* missingFileWarning = nullptr;
};

// What became of a post that does not wait.
enum class JobPost {
    Taken,
    // Another thread held the table: nothing was taken.
    Busy,
    // All entries are in use: the job is dropped, as a waiting post drops it.
    Full,
};

// Takes a job into the lowest free entry and wakes the worker; false when all
// 256 entries are in use and the job is dropped (without a message).
bool PostParameterJob(Engine* engine, int32_t kind, int32_t address, const Path& path, int32_t firstIndex,
                      int32_t secondIndex, int32_t thirdIndex, float value);
// As PostParameterJob for a job without path or further arguments, on a
// thread that must not wait: false, the job not taken, when another thread
// holds the table meanwhile or all entries are in use. When the worker
// cannot be woken at once the wake-up is owed: the next post gives it, or
// RetryParameterJobWakeUp. Allocates nothing.
bool TryPostParameterJob(Engine* engine, int32_t kind, int32_t address, int32_t firstIndex);
// Gives an owed wake-up when it can, without waiting; nothing else.
void RetryParameterJobWakeUp();
// For the tests of an owed wake-up: the next count wake-ups that a post or
// RetryParameterJobWakeUp tries without waiting fail, as while another
// thread holds the worker's event.
void FailNextParameterJobWakeUps(int32_t count);
// A script's job. A patch or impulse-response load (kinds 213 and 290) has
// its file tested by the worker before loading, which shows the warning (a
// text that lives as long as the module) when it is missing; the poster
// never touches the file system. A post that may wait waits for the table
// and gives Taken or Full. One that may not (the audio thread's) only tries
// the table's lock and the worker's event, as TryPostParameterJob, and
// allocates nothing; the job it takes keeps its place behind the jobs and
// writes the audio thread handed on before it.
JobPost PostScriptJobRecord(Engine* engine, const ScriptJob& job, bool mayWait);
// A parameter write that the audio thread must not make itself, posted as a
// parameter job that the worker makes as the call says. The post never
// waits, as TryPostParameterJob's: false, the write not taken, when another
// thread holds the table meanwhile or all entries are in use. Allocates
// nothing.
bool TryPostParameterWrite(Engine* engine, const ParameterWriteCall& call);
// The lock over the table, which every post, cancel and step of the
// worker's sweep holds briefly; one holding it makes the posts that may not
// wait find the table busy.
std::mutex& ParameterJobTableLock();
// The entries in use now, read without the lock: a value another thread's
// post or the worker may change at once.
int32_t ParameterJobsInUse();
// Frees every pending job of the engine, then waits while one of its jobs
// runs; never for another engine's job. The engine's destructor calls it
// after letting its editor go, so that a job of its own waiting for an
// answer gets the default one.
void CancelParameterJobs(Engine* engine);
// The body of the worker thread: sweeps the table whenever a job was posted;
// returns once the worker is told to stop.
void ParameterJobWorker();
bool IsParameterJobWorkerRunning();
