// The scripts' tests run after the start-up the module does before any
// engine exists: the base library, the heaps, the text formatting that
// the diagnostics use and the values of the predefined constants.

#include "tests/support/HeapsEnvironment.h"

#include "gp/src/Text/String.h"
#include "script/ScriptBuiltinNames.h"

namespace {

class ScriptEnvironment : public HeapsEnvironment {
public:
    void SetUp() override
    {
        HeapsEnvironment::SetUp();
        String::InitFormatBuffer();
        InitBuiltinConstantTable();
    }
    void TearDown() override
    {
        String::ExitFormatBuffer();
        HeapsEnvironment::TearDown();
    }
};

const auto* environment = ::testing::AddGlobalTestEnvironment(new ScriptEnvironment);

} // namespace
