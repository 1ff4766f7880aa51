// Every engine test runs after the steps of the module start-up that the
// engine relies on: the base library, the global heaps, the SSE flag, the
// clock scale and the sample loader's buffers.
#include "engine/HighResolutionCounter.h"
#include "gp/src/Common/Init_GP.h"
#include "gp/src/Common/MemorySystem.h"
#include "gp/src/Common/ResultCode.h"
#include "samples/SampleFiles.h"

#include <gtest/gtest.h>

namespace {

class EngineEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(OV::GP::Init(OV::GP::LibraryVersion, OV::GP::LibraryBuild), 1);
        ASSERT_EQ(InitMemorySystem(), ResultOk);
        InitSseFlag();
        InitClockScale();
        SampleFilesStartup();
    }
    void TearDown() override
    {
        SampleFilesShutdown();
        ExitMemorySystem();
        OV::GP::Exit();
    }
};

const auto* environment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

} // namespace
