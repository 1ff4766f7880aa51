#pragma once
// The offline host's own settings root: a temporary folder for the user
// and machine settings of the module (so that a render never touches the
// user's settings), with the installation folder preference set to the
// given folder or to a temporary one. Everything temporary goes with the
// object.

#include <string>

class HostSettings {
public:
    HostSettings() = default;
    HostSettings(const HostSettings&) = delete;
    HostSettings& operator=(const HostSettings&) = delete;
    ~HostSettings();

    // False with the reason when the folders or the settings cannot be made.
    bool Create(const std::string& installDir, std::string& error);
    const std::string& InstallDir() const { return installDir_; }

private:
    std::string root_;
    std::string installDir_;
};
