/*
 * Gives the host tests their build paths, scratch folders and private settings; PrivateSettings
 * builds its folders with TestFolder and leads the module to them through environment variables.
 */
#include "tests/host/HostTestSupport.h"

#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/ExternalTools.h"

#include <cstdlib>
#include <filesystem>

std::string ModulePath() { return VANTREL_MODULE_PATH; }

std::string HostProgram() { return VANTREL_HOST_PATH; }

std::string TestFolder(const std::string& name)
{
    std::string folder = ProcessScratchFile(name);
    // Clears what an earlier call with the same name left behind.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// root_ must stay declared before installDir_, whose default is built from it.
PrivateSettings::PrivateSettings(const std::string& name, const std::string& installDir)
    : root_(TestFolder(name)), installDir_(installDir.empty() ? root_ + "/install" : installDir)
{
    std::filesystem::create_directories(root_ + "/user");
    std::filesystem::create_directories(root_ + "/machine");
    std::filesystem::create_directories(installDir_);
    // The installation folder is the machine's setting.
    WriteBytes(root_ + "/machine/settings.conf", "[Vantrel2]\nInstallDir=sz:" + installDir_ + "\n");
    // The environment belongs to the whole process, so two of these objects must not live at once.
    setenv("VANTREL_SETTINGS_DIR", (root_ + "/user").c_str(), 1);
    setenv("VANTREL_MACHINE_SETTINGS_DIR", (root_ + "/machine").c_str(), 1);
}

PrivateSettings::~PrivateSettings()
{
    unsetenv("VANTREL_SETTINGS_DIR");
    unsetenv("VANTREL_MACHINE_SETTINGS_DIR");
    std::filesystem::remove_all(root_);
}

int CountThreads()
{
    int count = 0;
    // Linux lists one entry per thread here.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}
