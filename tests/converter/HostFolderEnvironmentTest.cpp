// A test run from a shell that names the host program's folder (where the
// user's own "vconvert.ini" lives) writes nothing there: the tests write
// and remove that file, and the converter writes its logs beside it.
#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

TEST(HostFolderEnvironment, AHostFolderTheShellGivesIsLeftAsItWas)
{
    ScratchFolder user;
    const std::string ini = "; the user's own\r\nShowTopLevelContainerFiles=no\r\n";
    user.Write("vconvert.ini", ini);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // A test that writes and removes the host folder's ini file, and one
    // that writes a session log into it.
    const std::string output = RunCommand(
        "env -u VANTREL_TEST_HOST_FOLDER VANTREL_HOST_FOLDER='" + user.Os() + "' VCONVERT_HOST_INI_CHILD=1 '" + self +
        "' --gtest_filter='IniSettingsChild.TheHostFoldersFileIsReadOnce:SessionLog.LinesOfAProcessGoToOneFileInTheCodePage' "
        "2>&1");
    EXPECT_NE(output.find("[  PASSED  ] 2 tests."), std::string::npos) << output;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(user.Os()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"vconvert.ini"});
    EXPECT_EQ(ReadBytes(user.Os("vconvert.ini")), ini);
}

} // namespace
