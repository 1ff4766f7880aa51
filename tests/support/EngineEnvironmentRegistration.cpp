// Every engine test runs after the steps of the module start-up that the
// engine relies on: the base library, the global heaps, the SSE flag, the
// clock scale, the sample loader's buffers, and the text formatting and
// predefined constants its script compilations use. The engines bind the built
// converter library, which lies beside the module, not beside the tests.
#include "engine/kernels/HighResolutionCounter.h"
#include "gp/src/Text/String.h"
#include "script/ScriptBuiltinNames.h"
#include "samples/files/ConverterLibrary.h"
#include "samples/core/SampleFiles.h"
#include "tests/support/HeapsEnvironment.h"

namespace {

class EngineEnvironment : public HeapsEnvironment {
public:
    void SetUp() override
    {
        HeapsEnvironment::SetUp();
        InitSseFlag();
        InitClockScale();
        SampleFilesStartup();
        String::InitFormatBuffer();
        InitBuiltinConstantTable();
        SetConverterLibraryFolder(VCONVERT_FOLDER);
    }
    void TearDown() override
    {
        String::ExitFormatBuffer();
        SampleFilesShutdown();
        HeapsEnvironment::TearDown();
    }
};

const auto* environment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

} // namespace
