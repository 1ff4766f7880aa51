// The offline host started from a first-generation instrument the converter
// wrote: the module loads it as its default multi and, because it is of the
// first generation, writes it anew in the current format over the host's
// link to it. The host takes that as loaded, takes a file moved aside as
// unreadable as not loaded, and the user's files stay byte for byte.
#include "tests/converter_module/ConvertedBank.h"

#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace {

struct HostRun {
    int status;
    std::string errors;
};

HostRun RunHost(const ScratchFolder& folder, const std::string& arguments)
{
    const std::string errors = folder / "errors";
    const std::string command = "'" VANTREL_HOST_PATH "' --quiet --module '" VANTREL_MODULE_PATH "' " + arguments +
        " 2>'" + errors + "'";
    int status = std::system(command.c_str());
    HostRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(errors)};
    std::filesystem::remove(errors);
    return run;
}

// Every file under the folder with its bytes; links by their target. The
// converter would write its session log beside the host program (here the
// bank's "host" folder) if anything asked it for a listing: a host without
// an editor window never does.
std::map<std::string, std::string> Contents(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_symlink())
            files[entry.path().string()] = "-> " + std::filesystem::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            files[entry.path().string()] = ReadBytes(entry.path().string());
    return files;
}

TEST(HostStartsFromConverted, AFirstGenerationInstrumentLoadsAndTheUsersFilesStayAsTheyWere)
{
    ScratchFolder folder;
    const ConvertedBank bank =
        ConvertBank("/usr/share/sounds/sf2/TimGM6mb.sf2", folder / "bank", FirstGenerationDialect);
    std::string bass;
    for (const std::string& file : bank.instruments)
        if (std::filesystem::path(file).stem() == "Fingered Bass")
            bass = file;
    ASSERT_FALSE(bass.empty());
    // The header of the converted file over a text that is no compressed
    // stream: a first-generation file the module cannot read.
    const std::string damaged = folder / "damaged.vqi";
    WriteBytes(damaged, ReadBytes(bass).substr(0, 36) + std::string(200, 'x'));
    RunPython("import mido\n"
              "song = mido.MidiFile(ticks_per_beat=480)\n"
              "track = mido.MidiTrack(); song.tracks.append(track)\n"
              "for note in (40, 43, 45):\n"
              "    track.append(mido.Message('note_on', channel=0, note=note, velocity=100, time=0))\n"
              "    track.append(mido.Message('note_off', channel=0, note=note, velocity=0, time=240))\n"
              "song.save('" + folder / "bass.mid" + "')\n");
    const std::map<std::string, std::string> before = Contents(folder / "bank");
    const std::string damagedBytes = ReadBytes(damaged);

    const std::string song = " '" + folder / "bass.mid" + "' '" + folder / "out.wav" + "'";
    const HostRun loaded = RunHost(folder, "--tail 1 --patch '" + bass + "' --channel 1" + song);
    EXPECT_EQ(loaded.status, 0) << loaded.errors;
    EXPECT_EQ(loaded.errors, "");
    const std::string peak = RunPython("import numpy as np, soundfile as sf\n"
                                       "audio, rate = sf.read('" + folder / "out.wav" + "')\n"
                                       "print('sounds' if np.abs(audio).max() > 0.01 else 'silent', end='')\n");
    EXPECT_EQ(peak, "sounds");
    std::filesystem::remove(folder / "out.wav");

    const HostRun refused = RunHost(folder, "--patch '" + damaged + "'" + song);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.errors.find("vhost: " + damaged + ": the plug-in could not load it"), std::string::npos)
        << refused.errors;
    // The user's file is left where it is: nothing is said of the link the
    // plug-in read it through, nor of keeping it aside.
    EXPECT_EQ(refused.errors.find("kept as"), std::string::npos) << refused.errors;
    EXPECT_EQ(refused.errors.find("vantrel_def.vqm"), std::string::npos) << refused.errors;
    EXPECT_FALSE(std::filesystem::exists(folder / "out.wav"));

    EXPECT_TRUE(Contents(folder / "bank") == before) << "the converted files are left as they were";
    EXPECT_TRUE(ReadBytes(damaged) == damagedBytes);
}

} // namespace
