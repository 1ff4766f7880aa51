// The module's start-up before the tests and its shut-down after them, with
// a private settings root whose installation folder exists and the built
// converter library.
#include "rtas/ModuleMain.h"
#include "samples/files/ConverterLibrary.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

const char ModuleToken = 0;

class ModuleEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // One folder per test process: ctest runs tests side by side.
        root_ = std::string(VANTREL_TEST_BINARY_DIR) + "/module_settings." + std::to_string(getpid());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ + "/user");
        std::filesystem::create_directories(root_ + "/machine");
        std::filesystem::create_directories(root_ + "/install");
        // The installation folder is the machine's setting.
        WriteBytes(root_ + "/machine/settings.conf", "[Vantrel2]\nInstallDir=sz:" + root_ + "/install\n");
        setenv("VANTREL_SETTINGS_DIR", (root_ + "/user").c_str(), 1);
        setenv("VANTREL_MACHINE_SETTINGS_DIR", (root_ + "/machine").c_str(), 1);
        // The module's code lies in the test program here, so the converter
        // library its engines bind lies beside the built module, not beside
        // the program.
        SetConverterLibraryFolder(VCONVERT_FOLDER);
        ASSERT_TRUE(DllMain(&ModuleToken, ModuleProcessAttach));
    }
    void TearDown() override
    {
        DllMain(&ModuleToken, ModuleProcessDetach);
        std::filesystem::remove_all(root_);
    }

private:
    std::string root_;
};

const auto* environment = ::testing::AddGlobalTestEnvironment(new ModuleEnvironment);

} // namespace
