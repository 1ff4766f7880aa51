#pragma once
// The steps of the module start-up that the engine relies on, for the
// programs that run engines outside the test executables (benchmarks and
// fuzz targets): the base library, the global heaps, the SSE flag, the
// clock scale and the sample loader's buffers. Message boxes answer with
// their default button and show nothing.

#include "engine/HighResolutionCounter.h"
#include "gp/src/Common/Init_GP.h"
#include "gp/src/Common/MemorySystem.h"
#include "gp/src/Common/MessageBox.h"
#include "samples/SampleFiles.h"

// Runs once per process, however many callers ask.
inline void StartEngineServices()
{
    static const bool started = [] {
        OV::GP::Init(OV::GP::LibraryVersion, OV::GP::LibraryBuild);
        InitMemorySystem();
        InitSseFlag();
        InitClockScale();
        SampleFilesStartup();
        OV::GP::SetMessagePresenter([](const char*, const char*, const int* buttons, int, int defaultButton, int) {
            return buttons[defaultButton];
        });
        return true;
    }();
    (void)started;
}
