// Every sample test runs with the base library, the global heaps and the
// sample unit's scratch buffers started, as after the module's start-up.
#include "samples/core/SampleFiles.h"
#include "tests/support/HeapsEnvironment.h"

namespace {

class SamplesEnvironment : public HeapsEnvironment {
public:
    void SetUp() override
    {
        HeapsEnvironment::SetUp();
        SampleFilesStartup();
    }
    void TearDown() override
    {
        SampleFilesShutdown();
        HeapsEnvironment::TearDown();
    }
};

const auto* environment = ::testing::AddGlobalTestEnvironment(new SamplesEnvironment);

} // namespace
