// Every test of the base library runs with the library started, as the
// program does after its global start-up.
#include "gp/src/Settings/Init_GP.h"

#include <gtest/gtest.h>

namespace {

class LibraryEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(OV::GP::Init(OV::GP::LibraryVersion, OV::GP::LibraryBuild), 1); }
    void TearDown() override { OV::GP::Exit(); }
};

const auto* environment = ::testing::AddGlobalTestEnvironment(new LibraryEnvironment);

} // namespace
