#pragma once
// Included by exactly one source file of a test executable: every test of
// the engine model runs with the base library started and an engine memory
// heap in place, as after the program's global start-up.

#include "gp/src/Common/Init_GP.h"
#include "gp/src/Common/MemoryHeap.h"
#include "gp/src/Common/MemorySystem.h"

#include <gtest/gtest.h>

namespace {

class ModelHeapEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(OV::GP::Init(OV::GP::LibraryVersion, OV::GP::LibraryBuild), 1);
        ModelHeap = new MemoryHeap;
        ModelHeap->CreateLock();
        ModelHeap->AddChunk(0);
    }
    void TearDown() override
    {
        delete ModelHeap;
        ModelHeap = nullptr;
        OV::GP::Exit();
    }
};

const auto* modelHeapEnvironment = ::testing::AddGlobalTestEnvironment(new ModelHeapEnvironment);

} // namespace
