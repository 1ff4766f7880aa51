// Every test of the base library runs with the library started and the
// format buffer in place, as the program has them after its global start-up.
#include "gp/src/Common/Init_GP.h"
#include "gp/src/Common/String.h"

#include <gtest/gtest.h>

namespace {

class LibraryEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(OV::GP::Init(OV::GP::LibraryVersion, OV::GP::LibraryBuild), 1);
        String::InitFormatBuffer();
    }
    void TearDown() override
    {
        String::ExitFormatBuffer();
        OV::GP::Exit();
    }
};

const auto* environment = ::testing::AddGlobalTestEnvironment(new LibraryEnvironment);

} // namespace
