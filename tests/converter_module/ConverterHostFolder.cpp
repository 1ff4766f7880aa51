#include "tests/converter_module/ConverterHostFolder.h"

#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

ConverterHostFolder::ConverterHostFolder(const std::string& folder, const std::string& ini)
{
    if (const char* current = std::getenv("VANTREL_HOST_FOLDER")) {
        previous_ = current;
        hadPrevious_ = true;
    }
    std::filesystem::create_directories(folder);
    if (!ini.empty())
        WriteBytes(folder + "/vconvert.ini", ini);
    setenv("VANTREL_HOST_FOLDER", folder.c_str(), 1);
}

ConverterHostFolder::~ConverterHostFolder()
{
    if (hadPrevious_)
        setenv("VANTREL_HOST_FOLDER", previous_.c_str(), 1);
    else
        unsetenv("VANTREL_HOST_FOLDER");
}

namespace {

// The process's own host folder, a scratch folder removed at the end, so
// that what the converter writes outside a test's own folder stays out of
// the program's folder.
class ProcessHostFolder : public ::testing::Environment {
public:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vconvert-module-host-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        setenv("VANTREL_HOST_FOLDER", folder_.c_str(), 1);
    }
    void TearDown() override
    {
        if (folder_.empty())
            return;
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

private:
    std::string folder_;
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new ProcessHostFolder);

} // namespace
