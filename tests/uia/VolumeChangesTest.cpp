#include "gp/src/Common/Drives.h"
#include "platform/window/HeadlessConnection.h"
#include "uia/src/VolumeChanges.h"

#include <gtest/gtest.h>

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

class Forwarder final : public window::EventHandler {
public:
    void OnEvent(const window::Event& event) override { forwarded += OV::UIA::ReportVolumeChange(event); }
    int forwarded = 0;
};

} // namespace

TEST(VolumeChanges, AVolumeMountedAndUnmountedReachesDriveListeners)
{
    MountedVolumes system;
    SetDriveSystem(&system);
    InitDrives();
    Heard listener;
    AddDriveListener(&listener);
    window::HeadlessConnection connection;
    Forwarder forwarder;
    connection.SetHandler(&forwarder);

    system.volumes.push_back({"/media/u/USB", os::VolumeType::Fixed});
    connection.InjectVolumeChange("/media/u/USB", true);
    connection.Dispatch();
    DriveInfo listed;
    EXPECT_TRUE(FindDrive("\\media\\u\\USB", listed)) << "the arrival lists the drive anew";
    system.volumes.pop_back();
    connection.InjectVolumeChange("/media/u/USB", false);
    connection.InjectFocus(0x100, true);
    connection.Dispatch();
    EXPECT_FALSE(FindDrive("\\media\\u\\USB", listed)) << "the removal takes it off the list";

    EXPECT_EQ(forwarder.forwarded, 2) << "other events are not volume changes";
    EXPECT_EQ(listener.changes,
              (std::vector<std::string>{"+\\media\\u\\USB " + std::to_string(FixedDriveBit),
                                        "-\\media\\u\\USB " + std::to_string(FixedDriveBit)}));
    RemoveDriveListener(&listener);
    ExitDrives();
    SetDriveSystem(nullptr);
}
