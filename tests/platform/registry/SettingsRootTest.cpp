/*
 * Checks which folders RootFolder picks for the user and machine roots from the environment. Each
 * test sets or clears the variables through ScopedEnvironment objects before it asks for a folder.
 */
#include "platform/registry/SettingsRoot.h"
#include "tests/platform/registry/TemporarySettings.h"

#include <gtest/gtest.h>

namespace {

using registry::Root;
using testing_support::ScopedEnvironment;

TEST(SettingsRoot, EnvironmentChoosesTheFolders)
{
    // The user folder is VANTREL_SETTINGS_DIR as it stands, else XDG_CONFIG_HOME, else HOME with
    // /.config, the last two with /Orvale added. An empty variable counts as unset, and so does a
    // relative XDG_CONFIG_HOME: "relative" with HOME /h gives /h/.config/Orvale.
    struct Case {
        const char* settingsDir;
        const char* xdgConfigHome;
        const char* home;
        const char* machineDir;
        const char* user;
        const char* machine;
    } cases[] = {
        {"/t/user", "/x", "/h", "/t/machine", "/t/user", "/t/machine"},
        {nullptr, "/x", "/h", nullptr, "/x/Orvale", "/etc/xdg/Orvale"},
        {"", "/x", "/h", "", "/x/Orvale", "/etc/xdg/Orvale"},
        {nullptr, nullptr, "/h", nullptr, "/h/.config/Orvale", "/etc/xdg/Orvale"},
        {nullptr, "relative", "/h", nullptr, "/h/.config/Orvale", "/etc/xdg/Orvale"},
        {nullptr, "", "/h", nullptr, "/h/.config/Orvale", "/etc/xdg/Orvale"},
    };
    for (const Case& c : cases) {
        ScopedEnvironment settings("VANTREL_SETTINGS_DIR", c.settingsDir);
        ScopedEnvironment xdg("XDG_CONFIG_HOME", c.xdgConfigHome);
        ScopedEnvironment home("HOME", c.home);
        ScopedEnvironment machine("VANTREL_MACHINE_SETTINGS_DIR", c.machineDir);
        EXPECT_EQ(registry::RootFolder(Root::User), c.user);
        EXPECT_EQ(registry::RootFolder(Root::Machine), c.machine);
    }
}

TEST(SettingsRoot, WithoutHomeVariableTheAccountHomeIsUsed)
{
    ScopedEnvironment settings("VANTREL_SETTINGS_DIR", nullptr);
    ScopedEnvironment xdg("XDG_CONFIG_HOME", nullptr);
    ScopedEnvironment home("HOME", nullptr);
    // The account's home differs between machines, so only the ending of the path and its leading
    // slash are checked.
    std::string folder = registry::RootFolder(Root::User);
    EXPECT_TRUE(folder.ends_with("/.config/Orvale")) << folder;
    EXPECT_EQ(folder.front(), '/');
}

} // namespace
