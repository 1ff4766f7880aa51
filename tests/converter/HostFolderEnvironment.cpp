// Every test process gets its own scratch folder as the host program's
// folder, where the converter looks for its ini file and writes its log.
#include "tests/converter/ConverterTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

class HostFolderEnvironment : public ::testing::Environment {
public:
    void SetUp() override { setenv("VANTREL_HOST_FOLDER", HostFolder().c_str(), 1); }
    void TearDown() override { std::filesystem::remove_all(HostFolder()); }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new HostFolderEnvironment);

} // namespace
