#pragma once
// Points the installation folder, where the default multi and the output
// configuration live, at a scratch folder while it lives, with the patch
// file services installed.

#include "VantrelUI/base/Preferences.h"
#include "formats/PatchFileLayer.h"
#include "gp/src/Text/String.h"

#include <filesystem>
#include <string>

class InstallFolder {
public:
    explicit InstallFolder(const std::string& folder) : kept_(GetPreferences().installDir)
    {
        std::filesystem::create_directories(folder + "/default");
        GetPreferences().installDir = String((folder + "/").c_str());
        InstallPatchFileServices();
    }
    ~InstallFolder() { GetPreferences().installDir = kept_; }
    InstallFolder(const InstallFolder&) = delete;
    InstallFolder& operator=(const InstallFolder&) = delete;

private:
    String kept_;
};
