#pragma once
// The module-wide parameter-job worker: one thread that runs the deferred
// parameter and loading jobs of every engine outside the audio thread, and
// the table of pending jobs. The first engine starts the worker, the last
// one stops it.

#include <cstdint>

class Engine;

constexpr int32_t ParameterJobCount = 256;

struct ParameterJob {
    bool used = false;
    Engine* target = nullptr;
};

void StartParameterJobWorker();
// Signals the worker, waits until it has ended and closes its events.
void StopParameterJobWorker();
bool IsParameterJobWorkerRunning();
// Marks free, under the table lock, every pending job of the engine.
void DropParameterJobs(const Engine* engine);
