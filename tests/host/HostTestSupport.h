#pragma once
// What the host tests share: the built module and host program, a private
// settings root with an installation folder, and the process's threads.

#include <string>

// The folder of the MIDI songs the host tests play (the openmsx set).
inline const std::string SongFolder = "/usr/share/games/openttd/baseset/openmsx";

std::string ModulePath();
std::string HostProgram();
// A fresh folder of the name in the process's scratch folder, which goes
// when the process ends.
std::string TestFolder(const std::string& name);

// Points the module's settings at a fresh folder whose installation folder
// preference names a fresh folder; both go with the object.
class PrivateSettings {
public:
    explicit PrivateSettings(const std::string& name, const std::string& installDir = "");
    ~PrivateSettings();
    const std::string& InstallDir() const { return installDir_; }

private:
    std::string root_;
    std::string installDir_;
};

// Threads of this process now.
int CountThreads();
