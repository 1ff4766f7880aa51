// Every effects test runs with the base library and the global heaps
// started, as after the module's start-up.
#include "gp/src/Common/Init_GP.h"
#include "gp/src/Common/MemorySystem.h"
#include "gp/src/Common/ResultCode.h"

#include <gtest/gtest.h>

namespace {

class EffectsEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(OV::GP::Init(OV::GP::LibraryVersion, OV::GP::LibraryBuild), 1);
        ASSERT_EQ(InitMemorySystem(), ResultOk);
    }
    void TearDown() override
    {
        ExitMemorySystem();
        OV::GP::Exit();
    }
};

const auto* environment = ::testing::AddGlobalTestEnvironment(new EffectsEnvironment);

} // namespace
