// Linked into the test executables that reach the converter: the process
// gets a scratch host folder of its own, removed at the end, so that what the
// converter writes there (its logs, its temporary folder) stays out of the
// program's folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

class ProcessHostFolder : public ::testing::Environment {
public:
    void SetUp() override
    {
        // A process this program started (a death test's, or one run again
        // with a filter) writes into the folder of the one that started it,
        // which removes it.
        if (const char* inherited = std::getenv("VANTREL_HOST_FOLDER"); inherited && *inherited)
            return;
        std::string pattern = (std::filesystem::temp_directory_path() / "vconvert-host-XXXXXX").string();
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
