/*
 * Keeps the list of mounted drives and tells listeners when one comes or goes. The volumes come
 * from the drive system in place, are turned into root text, letter and kind, and are listed if a
 * medium is present. One lock guards the drives and another the listeners, and both exist only
 * between InitDrives and ExitDrives. A change updates the list first and calls the listeners after
 * the drive lock is left.
 */
#include "gp/src/Paths/Drives.h"

#include "gp/src/Common/CriticalSection.h"
#include "gp/src/Common/FatalError.h"
#include "gp/src/Paths/GPPath.h"

#include <algorithm>
#include <atomic>

namespace OV::GP {

namespace {

class MachineDriveSystem final : public DriveSystem {
public:
    std::vector<os::Volume> Volumes() override { return os::ListVolumes(); }
    // A mounted volume has its medium; an empty drive is not mounted at all.
    bool MediaPresent(const DriveInfo&) override { return true; }
};

struct ListenerRecord {
    std::string rootFilter;
    char letterFilter;
    DriveListener* listener;
};

MachineDriveSystem machineSystem;
std::atomic<DriveSystem*> currentSystem{&machineSystem};

std::atomic<bool> initialised{false};
CriticalSection driveLock;
CriticalSection listenerLock;
std::vector<DriveInfo> drives;
std::vector<ListenerRecord> listeners;

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - ('a' - 'A')) : c; }

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), UpperAscii);
    return text;
}

bool IsLetterRoot(const std::string& root)
{
    return root.size() == 2 && root[1] == ':' && root[0] >= 'A' && root[0] <= 'Z';
}

uint32_t KindOf(os::VolumeType type, char letter)
{
    switch (type) {
    case os::VolumeType::NoRootDir:
        DebugPrint("DriveType DRIVE_NO_ROOT_DIR detected!?!\n");
        // Counted as fixed, so CheckMedia lets such a volume into the list without asking for its
        // medium.
        return FixedDriveBit;
    case os::VolumeType::Fixed:
    case os::VolumeType::RamDisk:
        return FixedDriveBit;
    case os::VolumeType::Removable:
        return letter == 'A' || letter == 'B' ? FloppyDriveBit : RemovableDriveBit;
    case os::VolumeType::Remote:
        return NetworkDriveBit;
    case os::VolumeType::CdRom:
        return CdRomDriveBit;
    default:
        DebugPrint("unknown DriveType: %d\n", int(type));
        return 0;
    }
}

bool IsSameDrive(const DriveInfo& listed, const DriveInfo& drive)
{
    // A letter alone decides, in either case: 'c' finds the drive listed as 'C' whatever root text
    // came with it. Without a letter the root texts must be equal.
    if (drive.letter != 0)
        return listed.letter == UpperAscii(drive.letter);
    return listed.letter == 0 && listed.root == drive.root;
}

// Whether a path text lies on the mount whose root text is given.
bool IsOnMount(const std::string& text, const std::string& root)
{
    // The root volume needs its own test, because in "\home" the character after "\" is 'h' and
    // not a separator.
    if (root == "\\")
        return text.starts_with('\\');
    return text.starts_with(root) && (text.size() == root.size() || text[root.size()] == '\\');
}

bool ScanDrivesLocked()
{
    // The caller must hold driveLock, since the list is empty or half filled until the loop ends.
    drives.clear();
    for (const os::Volume& volume : currentSystem.load()->Volumes()) {
        DriveInfo drive;
        drive.root = DriveRootText(volume.root);
        drive.letter = IsLetterRoot(drive.root) ? drive.root[0] : 0;
        drive.kind = KindOf(volume.type, drive.letter);
        // Asking a floppy drive for its medium would spin it up.
        if (drive.kind == FloppyDriveBit || CheckMedia(drive))
            drives.push_back(std::move(drive));
    }
    return !drives.empty();
}

} // namespace

std::string DriveRootText(const std::string& mountPoint)
{
    std::string root = mountPoint;
    std::replace(root.begin(), root.end(), '/', '\\');
    // Raises a drive letter, so "c:" is listed as "C:". A mount such as "/mnt/usb" now starts with
    // a backslash and is left as it is.
    if (!root.empty())
        root[0] = UpperAscii(root[0]);
    Path volumePath;
    volumePath.SetDrive(root);
    return volumePath.Drive().empty() ? volumePath.Text() : volumePath.Drive();
}

void SetDriveSystem(DriveSystem* system) { currentSystem = system ? system : &machineSystem; }

std::vector<os::Volume> ListDriveVolumes() { return currentSystem.load()->Volumes(); }

int InitDrives()
{
    // A second call keeps the existing locks and only scans again.
    if (!driveLock.IsCreated()) {
        driveLock.Create();
        listenerLock.Create();
    }
    initialised = true;
    ScopedLock lock(driveLock);
    ScanDrivesLocked();
    return 1;
}

void ExitDrives()
{
    if (!driveLock.IsCreated())
        return;
    // Calls that begin after this turn back before they reach a lock that is about to be
    // destroyed.
    initialised = false;
    {
        // Each list is emptied in a scope of its own, so that its lock is left before it is
        // destroyed.
        ScopedLock lock(driveLock);
        drives.clear();
    }
    {
        ScopedLock lock(listenerLock);
        listeners.clear();
    }
    driveLock.Destroy();
    listenerLock.Destroy();
}

bool ScanDrives()
{
    if (!initialised)
        return false;
    ScopedLock lock(driveLock);
    return ScanDrivesLocked();
}

bool FindDrive(const std::string& root, DriveInfo& out)
{
    if (!initialised)
        return false;
    ScopedLock lock(driveLock);
    auto found = std::find_if(drives.begin(), drives.end(),
                              [&](const DriveInfo& drive) { return drive.root == root; });
    if (found == drives.end())
        return false;
    out = *found;
    return true;
}

bool FindDriveOfPath(const Path& path, DriveInfo& out)
{
    // FindDrive takes driveLock itself, so this case is settled before the lock is taken here.
    if (!path.Drive().empty())
        return FindDrive(Upper(path.Drive()), out);
    if (!initialised)
        return false;
    ScopedLock lock(driveLock);
    const DriveInfo* best = nullptr;
    for (const DriveInfo& drive : drives)
        if (drive.letter == 0 && IsOnMount(path.Text(), drive.root) &&
            (!best || drive.root.size() > best->root.size()))
            best = &drive;
    if (!best)
        return false;
    out = *best;
    return true;
}

void AddDriveListener(DriveListener* listener, const std::string& rootFilter, char letterFilter)
{
    if (!listener || !initialised)
        return;
    ScopedLock lock(listenerLock);
    // The letter filter is raised because listed letters are upper case. The root filter is stored
    // as given and must match the listed text exactly.
    listeners.push_back({rootFilter, UpperAscii(letterFilter), listener});
}

void RemoveDriveListener(DriveListener* listener)
{
    if (!initialised)
        return;
    ScopedLock lock(listenerLock);
    // Drops every registration of this listener, whatever its filters.
    std::erase_if(listeners, [&](const ListenerRecord& record) { return record.listener == listener; });
}

void NotifyDriveChange(int event, const DriveInfo& drive)
{
    if (!initialised)
        return;
    // The caller's own record goes to the listeners when the list has no match, for instance when
    // an arrived drive has no medium.
    DriveInfo record = drive;
    {
        ScopedLock lock(driveLock);
        // An arrival scans before the search so that the new drive can be found. A removal
        // searches the old list, which may still hold the entry that a new scan would lose.
        if (event == DriveArrived)
            ScanDrivesLocked();
        auto listed = std::find_if(drives.begin(), drives.end(),
                                   [&](const DriveInfo& entry) { return IsSameDrive(entry, drive); });
        if (listed != drives.end()) {
            // Copied before the erase below, which would leave the listeners without the record.
            record = *listed;
            if (event == DriveRemoved)
                drives.erase(listed);
        }
    }
    ScopedLock lock(listenerLock);
    // A listener may remove listeners while it is called; the walk goes on
    // with those that remain before it.
    for (size_t i = listeners.size(); i > 0; i = std::min(i - 1, listeners.size())) {
        // A copy, because the call may erase entries and shift the vector under a reference. If
        // five listeners shrink to two during the first call, the walk goes on at min(4, 2) = 2,
        // which is listeners[1].
        const ListenerRecord entry = listeners[i - 1];
        if ((entry.rootFilter.empty() || entry.rootFilter == record.root) &&
            (entry.letterFilter == 0 || entry.letterFilter == record.letter))
            entry.listener->OnDriveChange(event, record);
    }
}

bool CheckMedia(const DriveInfo& drive)
{
    // Only the fixed bit answers without the drive system; a drive of unknown kind 0 is asked for
    // its medium like the others.
    if (drive.kind & FixedDriveBit)
        return true;
    return currentSystem.load()->MediaPresent(drive);
}

} // namespace OV::GP
