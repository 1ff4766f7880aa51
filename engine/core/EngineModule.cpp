#include "engine/core/EngineModule.h"

#include "effects/convolution/ConvolutionExtension.h"
#include "engine/core/DfdBinding.h"
#include "engine/core/Engine.h"
#include "modulation/OctaveTable.h"
#include "samples/files/ConverterLibrary.h"

#include <atomic>
#include <mutex>

namespace {

// Engines are created and destroyed by the host's instances, possibly on
// different threads: the count and the first and last engine's work are
// kept under one lock.
std::mutex engineCountMutex;
int32_t engineCount = 0;

std::atomic<float> moduleSampleRate{0.0f};

} // namespace

void Engine::GlobalStartup()
{
    std::lock_guard<std::mutex> guard(engineCountMutex);
    if (engineCount++ != 0)
        return;
    // The module's tables, built before the first engine renders; no
    // engine reads them while none exists.
    InitOctaveTable();
    // A library that is missing or does not match reports itself; what
    // needs it stays unavailable.
    DfdBinding::Load();
    LoadConvolutionExtension();
    LoadConverterLibrary();
    StartWorkerThread();
}

void Engine::GlobalShutdown()
{
    std::lock_guard<std::mutex> guard(engineCountMutex);
    if (engineCount == 0 || --engineCount != 0)
        return;
    StopWorkerThread();
    DfdBinding::Unload();
    UnloadConvolutionExtension();
    UnloadConverterLibrary();
}

int32_t Engine::GetEngineCount()
{
    std::lock_guard<std::mutex> guard(engineCountMutex);
    return engineCount;
}

float GetModuleSampleRate() { return moduleSampleRate.load(); }

void SetModuleSampleRate(float rate) { moduleSampleRate.store(rate); }
