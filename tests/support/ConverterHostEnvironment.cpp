#include "tests/support/ConverterHostEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// The folder a test process made, handed to the processes it starts. The
// host folder's own variable is not enough to tell them: a shell may set it
// for the host program, and that folder holds the user's own ini file.
constexpr const char* StartedFromVariable = "VANTREL_TEST_HOST_FOLDER";

struct ProcessFolder {
    std::string path;
    bool own = false;
};

const ProcessFolder& Folder()
{
    static const ProcessFolder folder = [] {
        if (const char* inherited = std::getenv(StartedFromVariable); inherited && *inherited)
            return ProcessFolder{inherited, false};
        std::string pattern = (std::filesystem::temp_directory_path() / "vconvert-host-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            return ProcessFolder{};
        return ProcessFolder{pattern, true};
    }();
    return folder;
}

class ProcessHostFolder : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_FALSE(Folder().path.empty()) << "cannot make the host folder";
        setenv("VANTREL_HOST_FOLDER", Folder().path.c_str(), 1);
        setenv(StartedFromVariable, Folder().path.c_str(), 1);
    }
    void TearDown() override
    {
        if (!Folder().own)
            return;
        std::error_code ignored;
        std::filesystem::remove_all(Folder().path, ignored);
    }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new ProcessHostFolder);

} // namespace

const std::string& HostFolder() { return Folder().path; }
