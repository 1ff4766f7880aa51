/*
 * Turns the window system's volume events into the base library's drive notices, naming the drive
 * by the root made from the event's text; the result tells the caller whether the event was one of
 * these.
 */
#include "uia/src/windows/VolumeChanges.h"

#include "gp/src/Paths/Drives.h"

namespace OV::UIA {

bool ReportVolumeChange(const window::Event& event)
{
    if (event.kind != window::EventKind::VolumeArrived && event.kind != window::EventKind::VolumeRemoved)
        return false;
    OV::GP::DriveInfo drive;
    drive.root = OV::GP::DriveRootText(event.text);
    OV::GP::NotifyDriveChange(event.kind == window::EventKind::VolumeArrived ? OV::GP::DriveArrived
                                                                             : OV::GP::DriveRemoved,
                              drive);
    return true;
}

} // namespace OV::UIA
