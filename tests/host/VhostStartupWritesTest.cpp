// What a render writes besides its output: each settings file is put in
// place once when its values change, the quick-search database only when
// it is made, and a render that changes no setting writes neither, as the
// kernel sees the files renamed into place and as their stamps tell.
#include "tests/host/HostTestSupport.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {
// The names of this file, apart from those of the files it is compiled with.
namespace VhostStartupWritesScope {

// The files renamed into place in some folders since the watch began: every
// save of a settings file or of the database ends so.
class PlacedFiles {
public:
    explicit PlacedFiles(const std::vector<std::string>& folders) : descriptor_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        for (const std::string& folder : folders) {
            const int watch = inotify_add_watch(descriptor_, folder.c_str(), IN_MOVED_TO);
            EXPECT_GE(watch, 0) << folder;
            folders_[watch] = std::filesystem::path(folder).filename().string();
        }
    }
    ~PlacedFiles() { close(descriptor_); }
    PlacedFiles(const PlacedFiles&) = delete;
    PlacedFiles& operator=(const PlacedFiles&) = delete;

    // "folder/name count" for each file placed, in name order.
    std::string Take()
    {
        std::map<std::string, int> counts;
        alignas(inotify_event) char buffer[65536];
        for (ssize_t n; (n = read(descriptor_, buffer, sizeof buffer)) > 0;)
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len != 0)
                    ++counts[folders_[event->wd] + "/" + event->name];
                at += sizeof(inotify_event) + event->len;
            }
        std::string text;
        for (const auto& [name, count] : counts)
            text += name + " " + std::to_string(count) + "\n";
        return text;
    }

private:
    int descriptor_;
    std::map<int, std::string> folders_;
};

// The file's identity and time: a file written again, even with the same
// bytes, is a new file.
std::string PlacedStamp(const std::string& path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return "missing";
    return std::to_string(status.st_ino) + " " + std::to_string(status.st_mtim.tv_sec) + "." +
           std::to_string(status.st_mtim.tv_nsec);
}

int RenderWith(const std::string& settings, const std::string& install, const std::string& folder)
{
    const std::string command = "'" + HostProgram() + "' --quiet --tail 0 --settings-dir '" + settings +
                                "' --install-dir '" + install + "' '" + folder + "/note.mid' '" + folder +
                                "/out.wav'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(VhostStartupWrites, SettingsAndTheDatabaseAreWrittenOnlyWhenTheyChange)
{
    const std::string folder = TestFolder("vhost_startup_writes");
    RunPython("import mido\n"
              "song = mido.MidiFile(ticks_per_beat=480)\n"
              "track = mido.MidiTrack(); song.tracks.append(track)\n"
              "track.append(mido.Message('note_on', channel=0, note=60, velocity=100, time=0))\n"
              "track.append(mido.Message('note_off', channel=0, note=60, velocity=0, time=240))\n"
              "song.save('" + folder + "/note.mid')\n");
    const std::string settings = folder + "/settings";
    const std::string install = folder + "/install", moved = folder + "/moved";
    std::filesystem::copy(VANTREL_DEFAULT_INSTALL_DIR, install, std::filesystem::copy_options::recursive);
    std::filesystem::remove(install + "/QuickAccess.db");
    for (const char* root : {"/user", "/machine"})
        std::filesystem::create_directories(settings + root);
    const std::string files[] = {settings + "/user/settings.conf", settings + "/machine/settings.conf",
                                 install + "/QuickAccess.db"};
    auto stamps = [&] {
        std::string text;
        for (const std::string& file : files)
            text += PlacedStamp(file) + "\n";
        return text;
    };

    {
        // Every setting new: the host's values, then the plug-in's at its
        // shut-down, each file once; the database made at the start.
        PlacedFiles placed({settings + "/user", settings + "/machine", install});
        ASSERT_EQ(RenderWith(settings, install, folder), 0);
        EXPECT_EQ(placed.Take(), "install/QuickAccess.db 1\nmachine/settings.conf 2\nuser/settings.conf 2\n");
    }
    std::filesystem::copy(install, moved, std::filesystem::copy_options::recursive);
    const std::string before = stamps();
    {
        PlacedFiles placed({settings + "/user", settings + "/machine", install});
        ASSERT_EQ(RenderWith(settings, install, folder), 0);
        EXPECT_EQ(placed.Take(), "") << "nothing changed";
        EXPECT_EQ(stamps(), before);
    }
    {
        // Another installation folder: the machine's setting, written once.
        PlacedFiles placed({settings + "/user", settings + "/machine", moved});
        ASSERT_EQ(RenderWith(settings, moved, folder), 0);
        EXPECT_EQ(placed.Take(), "machine/settings.conf 1\n");
        EXPECT_NE(ReadBytes(settings + "/machine/settings.conf").find("InstallDir=sz:" + moved + "\n"),
                  std::string::npos);
    }
    std::filesystem::remove_all(folder);
}

} // namespace VhostStartupWritesScope
} // namespace
