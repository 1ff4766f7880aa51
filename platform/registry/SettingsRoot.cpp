/*
 * Picks the folder of a root from environment variables first, then from the account's home or a
 * fixed path. Nothing is created or checked on disk; an empty answer can come only from the user
 * root.
 */
#include "platform/registry/SettingsRoot.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace registry {

namespace {

constexpr const char* VendorFolder = "Orvale";

const char* Environment(const char* name)
{
    const char* value = std::getenv(name);
    // A variable set to an empty text counts as unset.
    return value && *value ? value : nullptr;
}

std::string AccountHome()
{
    long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when it knows no limit, hence the size to fall back on.
    std::vector<char> buffer(bufferSize > 0 ? size_t(bufferSize) : 16384);
    passwd entry;
    passwd* found = nullptr;
    // An unknown user gives 0 with a null found, so both are tested. The entry points into buffer,
    // so the path is copied out on return.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return {};
    return found->pw_dir;
}

std::string UserRootFolder()
{
    if (const char* folder = Environment("VANTREL_SETTINGS_DIR"))
        return folder;
    if (const char* config = Environment("XDG_CONFIG_HOME"); config && config[0] == '/')
        return std::string(config) + "/" + VendorFolder;
    std::string home;
    if (const char* variable = Environment("HOME"))
        home = variable;
    else
        home = AccountHome();
    if (home.empty())
        return {};
    return home + "/.config/" + VendorFolder;
}

} // namespace

std::string RootFolder(Root root)
{
    if (root == Root::User)
        return UserRootFolder();
    if (const char* folder = Environment("VANTREL_MACHINE_SETTINGS_DIR"))
        return folder;
    return std::string("/etc/xdg/") + VendorFolder;
}

} // namespace registry
