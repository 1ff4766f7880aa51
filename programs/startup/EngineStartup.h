#pragma once
// The steps of the module start-up that the engine relies on, for the
// programs that run engines outside the module and the test executables
// (vdefault, the benchmarks, the fuzz targets and the test fixture
// programs): the base library, the global heaps, the SSE flag, the
// clock scale, the sample loader's buffers, and the text formatting and
// predefined constants of script compilations. Message boxes answer with
// their default button and show nothing.

#include "engine/kernels/HighResolutionCounter.h"
#include "gp/src/Settings/Init_GP.h"
#include "gp/src/Memory/MemorySystem.h"
#include "gp/src/Common/MessageBox.h"
#include "gp/src/Text/String.h"
#include "samples/core/SampleFiles.h"
#include "script/ScriptBuiltinNames.h"

#include <cstdlib>

// Runs once per process, however many callers ask.
inline void StartEngineServices()
{
    static const bool started = [] {
        OV::GP::Init(OV::GP::LibraryVersion, OV::GP::LibraryBuild);
        InitMemorySystem();
        InitSseFlag();
        InitClockScale();
        SampleFilesStartup();
        // The sample loader's buffers go back to the sample heap through
        // the heap's lock, whose record lives in the base library's pool:
        // registered after that pool was made, this runs before the pool
        // goes at exit, where the buffers' own destruction would come after.
        std::atexit(SampleFilesShutdown);
        String::InitFormatBuffer();
        InitBuiltinConstantTable();
        OV::GP::SetMessagePresenter([](const char*, const char*, const int* buttons, int, int defaultButton, int) {
            return buttons[defaultButton];
        });
        return true;
    }();
    (void)started;
}
