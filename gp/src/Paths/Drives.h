#pragma once
// The list of the machine's drives with a media check, and the listeners told
// when a drive arrives or goes. On Linux a drive is a mounted volume: its root
// text is the mount point in the library's backslash style ("\" for the root
// volume, "\mnt\usb") and it has no letter (0). A lettered root ("C:") is
// still understood, so that callers and tests can name drives that way.

#include "platform/os/Volumes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace OV::GP {

class Path;

enum DriveKindBits : uint32_t {
    FixedDriveBit = 1, // fixed or RAM disk
    CdRomDriveBit = 2,
    FloppyDriveBit = 4, // removable drive A or B
    RemovableDriveBit = 8,
    NetworkDriveBit = 16,
};

struct DriveInfo {
    std::string root;
    uint32_t kind = 0;
    char letter = 0; // upper case, 0 for a drive without a letter
};

enum DriveEvent {
    DriveArrived = 0,
    DriveRemoved = 1,
};

class DriveListener {
public:
    virtual void OnDriveChange(int event, const DriveInfo& drive) = 0;
    virtual ~DriveListener() = default;
};

// What the drive list asks of the machine. The machine's own answers list
// os::ListVolumes and find a medium in every mounted volume; tests put their
// own in place.
class DriveSystem {
public:
    virtual ~DriveSystem() = default;
    virtual std::vector<os::Volume> Volumes() = 0;
    // Whether the device of a drive that is not fixed holds a medium.
    virtual bool MediaPresent(const DriveInfo& drive) = 0;
};

// The root text of the drive a volume mounted there is listed under.
std::string DriveRootText(const std::string& mountPoint);

// Null puts the machine's own system back.
void SetDriveSystem(DriveSystem* system);
// The volumes of the system in place, as it lists them.
std::vector<os::Volume> ListDriveVolumes();

// Creates the two locks once and scans the drives; answers 1.
int InitDrives();
// Empties the drive and listener lists and deletes the locks.
void ExitDrives();
// Lists the drives anew; answers whether any drive is listed.
bool ScanDrives();
// Answers the listed drive with exactly this root text.
bool FindDrive(const std::string& root, DriveInfo& out);
// A path with a drive part finds the drive of that root (compared in upper
// case); a path without one finds the mount that holds it, the longest root
// that is a folder prefix of its text.
bool FindDriveOfPath(const Path& path, DriveInfo& out);

// Listeners are told of every drive whose root text equals the root filter
// (empty for all) and whose letter equals the letter filter (0 for all).
// Null is ignored.
void AddDriveListener(DriveListener* listener, const std::string& rootFilter = {},
                      char letterFilter = 0);
void RemoveDriveListener(DriveListener* listener);
// Event 0: a drive arrived (the drives are scanned again); event 1: a drive
// was removed (its entry leaves the list). The listeners are then called,
// the last added first, with the listed record of the drive when there is
// one. Nothing happens before InitDrives.
void NotifyDriveChange(int event, const DriveInfo& drive);
// Fixed drives always have their medium.
bool CheckMedia(const DriveInfo& drive);

} // namespace OV::GP
