#include "engine/ParameterJobs.h"

#include "engine/Engine.h"
#include "gp/src/Common/Event.h"
#include "gp/src/Common/Thread.h"

#include <atomic>
#include <mutex>

namespace {

// The priority level of the worker: below normal, so that it never competes
// with the audio.
constexpr int WorkerPriorityLevel = 6;

std::mutex tableMutex;
ParameterJob jobTable[ParameterJobCount];

class ParameterJobThread final : public OV::GP::Thread {
public:
    void Run() override;

    OV::GP::Event wake;
    std::atomic<bool> stop{false};
};

ParameterJobThread* worker = nullptr;

// The worker sleeps until a job is posted or it is told to stop; no kind of
// job is defined yet, so a wake-up finds nothing to run.
void ParameterJobThread::Run()
{
    while (!stop.load()) {
        wake.Wait();
    }
}

} // namespace

void StartParameterJobWorker()
{
    if (worker != nullptr)
        return;
    auto* thread = new ParameterJobThread;
    thread->wake.Create(false);
    thread->priority.Set(WorkerPriorityLevel);
    if (!thread->handle.Start(thread, thread->priority.value, 0, false)) {
        thread->wake.Destroy();
        delete thread;
        return;
    }
    worker = thread;
}

void StopParameterJobWorker()
{
    if (worker == nullptr)
        return;
    worker->stop.store(true);
    worker->wake.Set();
    worker->handle.Wait();
    worker->handle.Close();
    worker->wake.Destroy();
    delete worker;
    worker = nullptr;
}

bool IsParameterJobWorkerRunning() { return worker != nullptr; }

void DropParameterJobs(const Engine* engine)
{
    std::lock_guard<std::mutex> guard(tableMutex);
    for (ParameterJob& job : jobTable)
        if (job.used && job.target == engine)
            job = ParameterJob();
}
