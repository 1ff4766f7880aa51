#pragma once
// The offline host's own settings root: a folder for the user and machine
// settings of the module (so that a render never touches the user's
// settings), with the installation folder preference set to the given
// folder or to one inside the root. The root is the folder given, kept at
// the end (a run can be prepared and read afterwards), or a temporary one
// that goes with the object.

#include <string>

class HostSettings {
public:
    HostSettings() = default;
    HostSettings(const HostSettings&) = delete;
    HostSettings& operator=(const HostSettings&) = delete;
    ~HostSettings();

    // False with the reason when the folders or the settings cannot be made.
    // An empty settingsDir makes a temporary root.
    bool Create(const std::string& installDir, const std::string& settingsDir, std::string& error);
    const std::string& InstallDir() const { return installDir_; }

private:
    std::string root_;
    bool temporary_ = false;
    std::string installDir_;
};
