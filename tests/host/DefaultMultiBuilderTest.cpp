// vdefault as make render runs it, from a folder of its own with relative
// paths: it writes the multi and says only that; its scratch folder is gone
// afterwards, and a folder a killed run left (its process gone) goes with
// the next run, while folders that are not such leftovers stay.
#include "tests/host/HostTestSupport.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace {

std::set<std::string> Entries(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(DefaultMultiBuilder, TakesRelativePathsSaysWhatItWroteAndLeavesNoScratch)
{
    const std::string folder = TestFolder("vdefault_run");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/work/out");
    std::filesystem::create_directories(folder + "/temp");
    RunPython("import mido\n"
              "song = mido.MidiFile(ticks_per_beat=480)\n"
              "track = mido.MidiTrack(); song.tracks.append(track)\n"
              "track.append(mido.Message('program_change', channel=0, program=0, time=0))\n"
              "track.append(mido.Message('note_on', channel=0, note=60, velocity=100, time=0))\n"
              "track.append(mido.Message('note_off', channel=0, note=60, velocity=0, time=480))\n"
              "song.save('" + folder + "/work/song.mid')\n");
    std::filesystem::copy_file("/usr/share/sounds/sf2/TimGM6mb.sf2", folder + "/work/bank.sf2");
    // A killed run's folder (no process has that number: above the
    // kernel's largest), a running one's (this process's parent), and
    // names of that form that are not such folders.
    const std::string temp = folder + "/temp";
    std::filesystem::create_directories(temp + "/vdefault-99999999.AbCdEf/0-0");
    WriteBytes(temp + "/vdefault-99999999.AbCdEf/0-0/piano.wav", "left");
    const std::string running = "vdefault-" + std::to_string(getppid()) + ".GhIjKl";
    std::filesystem::create_directories(temp + "/" + running);
    WriteBytes(temp + "/vdefault-99999998.MnOpQr", "a file");
    std::filesystem::create_directories(temp + "/elsewhere");
    std::filesystem::create_directory_symlink(temp + "/elsewhere", temp + "/vdefault-99999997.StUvWx");
    std::filesystem::create_directories(temp + "/vdefault-mine");

    const std::string output = folder + "/stdout", errors = folder + "/stderr";
    const std::string command = "cd '" + folder + "/work' && TMPDIR='" + temp + "' '" + VANTREL_DEFAULTS_PATH +
                                "' out/multi.vqm '" + VANTREL_CONVERTER_PATH + "' bank.sf2 song.mid >'" + output +
                                "' 2>'" + errors + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadBytes(errors);
    EXPECT_EQ(ReadBytes(output), folder + "/work/out/multi.vqm\n");
    EXPECT_EQ(ReadBytes(errors), "");
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/work/out/multi.vqm"));
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/work/out/multi Samples"));
    EXPECT_EQ(Entries(temp), (std::set<std::string>{running, "vdefault-99999998.MnOpQr", "elsewhere",
                                                    "vdefault-99999997.StUvWx", "vdefault-mine"}));
    std::filesystem::remove_all(folder);
}

} // namespace
