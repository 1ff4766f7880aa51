// The start-up the module does before any engine exists: the base library,
// the heaps and the text formatting that the diagnostics use.

#include "tests/support/HeapsEnvironment.h"

#include "gp/src/Text/String.h"

namespace {

class ScriptMemoryEnvironment : public HeapsEnvironment {
public:
    void SetUp() override
    {
        HeapsEnvironment::SetUp();
        String::InitFormatBuffer();
    }
    void TearDown() override
    {
        String::ExitFormatBuffer();
        HeapsEnvironment::TearDown();
    }
};

const auto* environment = ::testing::AddGlobalTestEnvironment(new ScriptMemoryEnvironment);

} // namespace
