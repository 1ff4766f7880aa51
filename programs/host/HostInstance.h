#pragma once
// The plug-in instance as both of vhost's modes start and end it: its own
// settings root, the module loaded with one process, the starting multi or
// patch, the sample rate, the restored state chunk; at the end the state
// chunk saved.

#include "programs/host/HostOptions.h"
#include "programs/host/HostSettings.h"
#include "programs/host/PlugInHost.h"
#include "programs/host/StartingPatch.h"

#include <cstdint>
#include <string>
#include <vector>

struct HostInstance {
    HostSettings settings;
    PlugInHost host;
    StartingPatch starting;
};

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

// False with the file the failure concerns and its cause.
bool StartInstance(const HostOptions& options, const std::vector<uint8_t>& state, HostInstance& instance,
                   std::string& file, std::string& error);

// Restores the state chunk into the started instance; false with the file
// the failure concerns and its cause.
bool RestoreState(const HostOptions& options, const std::vector<uint8_t>& state, HostInstance& instance,
                  std::string& file, std::string& error);

// Writes the process's state chunk to the file, whole or not at all.
bool SaveState(const HostInstance& instance, const std::string& path, std::string& error);
