// Every sample test runs with the base library, the global heaps and the
// sample unit's scratch buffers started, as after the module's start-up.
#include "gp/src/Common/Init_GP.h"
#include "gp/src/Common/MemorySystem.h"
#include "gp/src/Common/ResultCode.h"
#include "samples/SampleFiles.h"

#include <gtest/gtest.h>

namespace {

class SamplesEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(OV::GP::Init(OV::GP::LibraryVersion, OV::GP::LibraryBuild), 1);
        ASSERT_EQ(InitMemorySystem(), ResultOk);
        SampleFilesStartup();
    }
    void TearDown() override
    {
        SampleFilesShutdown();
        ExitMemorySystem();
        OV::GP::Exit();
    }
};

const auto* environment = ::testing::AddGlobalTestEnvironment(new SamplesEnvironment);

} // namespace
