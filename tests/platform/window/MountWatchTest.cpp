/*
 * Feeds MountWatch mount tables written by hand and compares the volume changes it reports. Update
 * takes the text of a table, while Poll reads the table the watch was made for. The watch
 * remembers the volumes of the last table, so each result depends on the calls before it.
 */
#include "platform/window/MountWatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using window::MountWatch;
using window::VolumeChange;

namespace {

// Builds a line in the format of Linux's mountinfo. The optional field shared:1 stands before the
// lone dash; the proc and tmpfs lines below have none, so the type has to be found from the dash,
// not by counting fields.
std::string Mount(int id, const std::string& point, const std::string& type, const std::string& source)
{
    return std::to_string(id) + " 1 8:1 / " + point + " rw,relatime shared:1 - " + type + " " + source + " rw\n";
}

std::vector<std::string> Described(const std::vector<VolumeChange>& changes)
{
    std::vector<std::string> out;
    for (const VolumeChange& change : changes)
        out.push_back((change.arrived ? "+" : "-") + change.root);
    return out;
}

} // namespace

TEST(MountWatch, ChangesOfTheTableBecomeRemovalsThenArrivals)
{
    MountWatch watch("/nonexistent/mountinfo");
    EXPECT_TRUE(watch.Poll().empty()) << "a table that cannot be opened reports nothing";

    const std::string root = Mount(20, "/", "ext4", "/dev/sda1");
    const std::string proc = "21 20 0:20 / /proc rw - proc proc rw\n";
    // The table writes a space as the octal escape \040; the reported root has a real space.
    const std::string usb = Mount(30, "/media/u/USB\\040STICK", "vfat", "/dev/sdb1");
    const std::string disc = Mount(31, "/media/u/CD", "iso9660", "/dev/sr0");
    const std::string share = Mount(32, "/mnt/share", "cifs", "//server/share");
    const std::string tmp = "33 20 0:40 / /tmp/x rw - tmpfs tmpfs rw\n";

    struct Step {
        const char* name;
        std::string table;
        std::vector<std::string> changes;
    };
    // One watch runs through all steps, so their order matters: each lists only the differences
    // from the step before. The empty table at the end removes every volume, unlike a table that
    // cannot be opened.
    const Step steps[] = {
        {"the first look knows everything", root + proc, {"+/"}},
        {"a device and a disc arrive", root + proc + usb + disc, {"+/media/u/USB STICK", "+/media/u/CD"}},
        {"the same table again", root + proc + usb + disc, {}},
        {"memory and pseudo filesystems are no volumes", root + proc + usb + disc + tmp, {}},
        {"one goes while another comes", root + proc + disc + share, {"-/media/u/USB STICK", "+/mnt/share"}},
        {"a mount listed twice is one volume", root + disc + disc + share, {}},
        {"all go", "", {"-/", "-/media/u/CD", "-/mnt/share"}},
    };
    for (const Step& step : steps)
        EXPECT_EQ(Described(watch.Update(step.table)), step.changes) << step.name;
}

TEST(MountWatch, TheSystemTableReportsNothingWhileNothingIsMounted)
{
    MountWatch watch;
    // Volumes already mounted when the watch is made are not reported as arrivals, even by the
    // first Poll.
    EXPECT_TRUE(watch.Poll().empty());
    EXPECT_TRUE(watch.Poll().empty());
}
