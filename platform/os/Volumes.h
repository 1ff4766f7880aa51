#pragma once
// The machine's volumes: the root "/" and every mounted device or network
// filesystem, in the order the kernel lists its mounts.

#include <string>
#include <string_view>
#include <vector>

namespace os {

// Kinds of volume, numbered as the drive-type answers that callers expect.
enum class VolumeType : int {
    Unknown = 0,
    NoRootDir = 1,
    Removable = 2,
    Fixed = 3,
    Remote = 4,
    CdRom = 5,
    RamDisk = 6,
};

struct Volume {
    std::string root; // mount point, slash style
    VolumeType type;
};

// The mounts of a mountinfo text that are volumes a user keeps files on:
// network filesystems (Remote) and filesystems on a device under /dev
// (CdRom for the optical-disc filesystems, else Fixed). Pseudo filesystems
// and the squashfs images of packaged programs are left out; a mount point
// listed twice is taken once.
std::vector<Volume> ParseMountInfo(std::string_view text);

// "/" first, then the parsed mounts of /proc/self/mountinfo whose mount point
// is a folder (a file bound over another is no volume).
std::vector<Volume> ListVolumes();

// The device a mountinfo text mounts at the mount point (slash style, a
// trailing slash ignored): the source field of the last such mount when it
// is a device under /dev, else empty.
std::string MountDevice(std::string_view text, std::string_view mountPoint);

// Ejects the medium of the device mounted at the mount point: the device
// opened for reading without waiting for a medium and asked to eject.
// False when no device is mounted there or any step fails.
bool EjectMountedMedium(const std::string& mountPoint);
// The same for a device named directly ("/dev/sr0").
bool EjectDevice(const std::string& device);

} // namespace os
