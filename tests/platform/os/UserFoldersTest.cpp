#include "platform/os/UserFolders.h"

#include "tests/gp/Common/ScratchFolder.h"
#include "tests/platform/registry/TemporarySettings.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using os::UserFolder;

// The desktop's file as it writes it: comments, quotes, "$HOME" and
// escapes; a relative value is no place, and the last setting wins.
TEST(UserFolders, UserDirsValues)
{
    const struct {
        const char* text;
        UserFolder folder;
        const char* path;
    } cases[] = {
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", UserFolder::Desktop, "/home/u/Desktop"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n", UserFolder::Documents, "/home/u/My \"Docs\""},
        {"XDG_DESKTOP_DIR=\"/data/desk\"\nXDG_DOCUMENTS_DIR=\"/data/docs\"", UserFolder::Documents, "/data/docs"},
        {"XDG_DESKTOP_DIR=\"/a\"\nXDG_DESKTOP_DIR=\"/b\"\n", UserFolder::Desktop, "/b"},
        {"XDG_DESKTOP_DIR=\"relative\"\n", UserFolder::Desktop, ""},
        {"XDG_DOCUMENTS_DIR=\"/docs\"\n", UserFolder::Desktop, ""},
        {"", UserFolder::Desktop, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(os::ParseUserDirs(c.text, c.folder, "/home/u"), c.path) << c.text;
}

// The file's folder when it exists, else the usual name under home when
// that exists, else none.
TEST(UserFolders, FoundOnlyWhenTheFolderExists)
{
    ScratchFolder home;
    std::filesystem::create_directories(home / "config");
    std::filesystem::create_directories(home / "Work");
    std::filesystem::create_directories(home / "Documents");
    home.WriteFile("config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Work\"\nXDG_DOCUMENTS_DIR=\"$HOME/Gone\"\n");
    const testing_support::ScopedEnvironment homeVariable("HOME", home.Path().c_str());
    const testing_support::ScopedEnvironment config("XDG_CONFIG_HOME", (home.Path() + "/config").c_str());
    EXPECT_EQ(os::FindUserFolder(UserFolder::Desktop), home.Path() + "/Work");
    EXPECT_EQ(os::FindUserFolder(UserFolder::Documents), "") << "the file names a folder that does not exist";
    home.WriteFile("config/user-dirs.dirs", "");
    EXPECT_EQ(os::FindUserFolder(UserFolder::Documents), home.Path() + "/Documents");
    EXPECT_EQ(os::FindUserFolder(UserFolder::Desktop), "") << "no Desktop folder";
}

} // namespace
