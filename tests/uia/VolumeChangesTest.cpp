/*
 * Plays a mount and an unmount through the headless window connection and follows each to the
 * drive list and to a listener that writes down what it hears. The fake volume list changes before
 * the event is injected, so volumes read during the dispatch are the new ones. The listener's log
 * is compared as a whole, which fixes the order and rules out doubled reports.
 */
#include "gp/src/Paths/Drives.h"
#include "platform/window/HeadlessConnection.h"
#include "uia/src/windows/NativeDisplay.h"
#include "uia/src/windows/VolumeChanges.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace OV::GP;

// The machine's volumes as the test mounts them.
class MountedVolumes final : public DriveSystem {
public:
    std::vector<os::Volume> Volumes() override { return volumes; }
    bool MediaPresent(const DriveInfo&) override { return true; }
    std::vector<os::Volume> volumes{{"/", os::VolumeType::Fixed}};
};

class Heard final : public DriveListener {
public:
    void OnDriveChange(int event, const DriveInfo& drive) override
    {
        changes.push_back((event == DriveArrived ? "+" : "-") + drive.root + " " + std::to_string(drive.kind));
    }
    std::vector<std::string> changes;
};

} // namespace

// A volume mounted and unmounted, as the window system reports it to the
// layer, reaches the drive listeners.
TEST(VolumeChanges, AVolumeMountedAndUnmountedReachesDriveListeners)
{
    MountedVolumes system;
    SetDriveSystem(&system);
    InitDrives();
    Heard listener;
    AddDriveListener(&listener);
    auto headless = std::make_unique<window::HeadlessConnection>();
    window::HeadlessConnection* screen = headless.get();
    OV::UIA::SetNativeConnection(std::move(headless));

    system.volumes.push_back({"/media/u/USB", os::VolumeType::Fixed});
    screen->InjectVolumeChange("/media/u/USB", true);
    screen->Dispatch();
    DriveInfo listed;
    // Mounted as /media/u/USB, the volume is looked up by its root with backslashes.
    EXPECT_TRUE(FindDrive("\\media\\u\\USB", listed)) << "the arrival lists the drive anew";
    system.volumes.pop_back();
    screen->InjectVolumeChange("/media/u/USB", false);
    screen->Dispatch();
    EXPECT_FALSE(FindDrive("\\media\\u\\USB", listed)) << "the removal takes it off the list";
    EXPECT_EQ(listener.changes,
              (std::vector<std::string>{"+\\media\\u\\USB " + std::to_string(FixedDriveBit),
                                        "-\\media\\u\\USB " + std::to_string(FixedDriveBit)}));

    window::Event focus;
    focus.kind = window::EventKind::FocusGained;
    EXPECT_FALSE(OV::UIA::ReportVolumeChange(focus));
    EXPECT_EQ(listener.changes.size(), 2u);

    OV::UIA::SetNativeConnection(nullptr);
    // The listener and the fake system are locals registered by address, so both are withdrawn
    // before the test returns.
    RemoveDriveListener(&listener);
    ExitDrives();
    SetDriveSystem(nullptr);
}
