#pragma once
// The start-up most test executables need, as after the module's own: the
// base library and the global heaps. Executables that need more derive
// from it; the others link the registration in heaps_test_environment.

#include "gp/src/Settings/Init_GP.h"
#include "gp/src/Memory/MemorySystem.h"
#include "gp/src/Common/ResultCode.h"

#include <gtest/gtest.h>

class HeapsEnvironment : public ::testing::Environment {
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
