// Instruments of Debian's General MIDI banks, drums among them, converted
// by the built converter library in the first-generation dialect and in the
// current one, each played by the offline host on one channel of the
// opening seconds of tttheme2.mid: ten of TimGM6mb and a few of
// FluidR3_GM, from the whole banks' conversions the field comparison
// shares. Each converted file is the default multi of a test installation
// folder of its own; the module is installed in a folder of its own with the converter
// library beside it, as an installation has it, but without the
// disk-streaming library, so that the first generation's alternate magic
// leaves its groups in sampler mode. The two renders of each instrument
// are the same: the converter writes a group's level as 1 in the first
// generation and 0.5 in the current dialect, and the zones' levels make up
// for the dialect's own, so both renders reach the outputs at the same
// level at the same master volume, every gain behind a voice has the same
// ceiling in both, and their released voices end on the same blocks and
// steal alike. (The first-generation reader also marks every volume
// envelope with the older offset behaviour, which at the converter's full
// envelope intensity gives the same gain, and binds filter targets to the
// group's filter itself, which the current dialect's file names.)
#include "tests/converter_module/ConvertedBank.h"

#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string RenderedSong = "/usr/share/games/openttd/baseset/openmsx/tttheme2.mid";

struct RenderedInstrument {
    const char* preset; // the converted file's name without its extension
    int channel;        // the song's channel it plays, 1..16
};

struct SongBank {
    const char* name; // the shared conversion's name
    const char* bank;
    std::vector<RenderedInstrument> rendered;
};

// Every channel that plays in the opening seconds, two of them twice; the
// standard kit plays the drum channel.
const SongBank TimSongBank{"TimGM6mb",
                           "/usr/share/sounds/sf2/TimGM6mb.sf2",
                           {{"Fingered Bass", 1},
                            {"Guitar Mutes", 2},
                            {"DistortionGuitar", 2},
                            {"Jazz Guitar", 3},
                            {"Tenor Sax (TB) v2.3", 5},
                            {"Piano 1", 6},
                            {"Strings CLP", 6},
                            {"Clavinet", 9},
                            {"Standard", 10},
                            {"Fretless Bass", 13}}};
// A larger bank's samples take longer to load: a bass, a guitar, a sax and
// the standard kit.
const SongBank FluidSongBank{"FluidR3",
                             "/usr/share/sounds/sf2/FluidR3_GM.sf2",
                             {{"Fingered Bass", 1}, {"Jazz Guitar", 3}, {"Tenor Sax", 5}, {"Standard", 10}}};

// The song's first seconds, every channel kept.
constexpr double SongSeconds = 7.0;

std::string FindConverted(const ConvertedBank& bank, const std::string& preset)
{
    for (const std::string& file : bank.instruments)
        if (std::filesystem::path(file).stem() == preset)
            return file;
    return "";
}

// The file as the default multi of an installation folder of its own, a
// link to it, as vhost places a patch it is given (the plug-in takes a
// linked file's type from the file it leads to: an instrument loads into
// the first slot; a first-generation one is written anew in the current
// format over the link, the file itself left as it was), played by the
// offline host on the song's channel. What the plug-in says (its message
// boxes answer themselves and write their text to the error stream) goes
// to a file. The master volume is the user's setting, prepared at unity
// (3600) in a settings folder of the render's own.
int RenderWithHost(const std::string& module, const std::string& install, const std::string& patch, int channel,
                   const std::string& song, const std::string& out, const std::string& said)
{
    std::filesystem::create_directories(install + "/default");
    std::filesystem::create_symlink(patch, install + "/default/vantrel_def.vqm");
    const std::string settings = install + "-settings";
    std::filesystem::create_directories(settings + "/user");
    WriteBytes(settings + "/user/settings.conf", "[Vantrel2]\nmasterVolume=dword:00000E10\n");
    const std::string command = "'" VANTREL_HOST_PATH "' --quiet --tail 1 --install-dir '" + install +
        "' --settings-dir '" + settings + "' --module '" + module + "' --channel " + std::to_string(channel) + " '" +
        song + "' '" + out + "' 2>'" + said + "'";
    return std::system(command.c_str());
}

class ConvertedSongRender : public ::testing::TestWithParam<SongBank> {};

TEST_P(ConvertedSongRender, BothDialectsRenderTheSameSong)
{
    const SongBank& c = GetParam();
    ASSERT_TRUE(std::filesystem::exists(c.bank)) << "scripts/setup installs it";
    ASSERT_TRUE(std::filesystem::exists(RenderedSong)) << "scripts/setup installs it";
    ScratchFolder folder;
    const SharedConversions converted = ConvertShared(c.bank, c.name);
    const ConvertedBank &first = converted.first, &current = converted.current;

    // The module and the converter it loads by name from its own folder;
    // no streaming library beside them.
    const std::string module = folder / "module/Vantrel2.so";
    std::filesystem::create_directories(folder / "module");
    std::filesystem::copy_file(VANTREL_MODULE_PATH, module);
    std::filesystem::copy_file(VCONVERT_LIBRARY, folder / "module/vconvert.so");
    const std::string song = folder / "song.mid";
    RunPython("import mido\n"
              "song = mido.MidiFile('" + RenderedSong + "')\n"
              "cut = mido.MidiFile(type=0, ticks_per_beat=song.ticks_per_beat)\n"
              "track = mido.MidiTrack(); cut.tracks.append(track)\n"
              "seconds, ticks, tempo, last = 0.0, 0, 500000, 0\n"
              "for message in mido.merge_tracks(song.tracks):\n"
              "    seconds += mido.tick2second(message.time, song.ticks_per_beat, tempo)\n"
              "    ticks += message.time\n"
              "    if seconds > " + std::to_string(SongSeconds) + ": break\n"
              "    if message.type == 'set_tempo': tempo = message.tempo\n"
              "    if message.type == 'end_of_track': continue\n"
              // Channel volume is the instruments' generated controller
              // script's, the same in both dialects and measured on its own;
              // here it would only push quiet parts under the audible floor.
              "    if message.type == 'control_change' and message.control == 7: continue\n"
              "    track.append(message.copy(time=ticks - last)); last = ticks\n"
              "cut.save('" + song + "')\n");

    std::string list;
    int n = 0;
    for (const RenderedInstrument& r : c.rendered) {
        SCOPED_TRACE(r.preset);
        const std::string firstFile = FindConverted(first, r.preset), currentFile = FindConverted(current, r.preset);
        ASSERT_FALSE(firstFile.empty() || currentFile.empty()) << "not converted";
        const std::string stem = folder / std::to_string(n++);
        const std::pair<std::string, const char*> renders[] = {{firstFile, "first"}, {currentFile, "current"}};
        for (const auto& [file, dialect] : renders) {
            const std::string said = stem + "-" + dialect + ".txt", install = stem + "-" + dialect;
            const std::string bytes = ReadBytes(file);
            ASSERT_EQ(RenderWithHost(module, install, file, r.channel, song, stem + "-" + dialect + ".wav", said), 0);
            EXPECT_EQ(ReadBytes(said), "") << dialect;
            EXPECT_FALSE(std::filesystem::exists(install + "/default/vantrel_def.vqm.bad-1"))
                << dialect << ": the plug-in could not read it";
            EXPECT_TRUE(ReadBytes(file) == bytes) << dialect << ": the shared conversion changed";
        }
        list += "('" + std::string(r.preset) + "', '" + stem + "'),";
    }
    // Each pair: the current render audible, the first-generation render
    // the same, the difference within float rounding of the pans, which the
    // first generation stores with six decimals before doubling them.
    const std::string report = RunPython("import numpy as np, soundfile as sf\n"
                                         "bad = []\n"
                                         "for name, stem in [" + list + "]:\n"
                                         "    a, rate = sf.read(stem + '-first.wav', dtype='float32')\n"
                                         "    b, rate = sf.read(stem + '-current.wav', dtype='float32')\n"
                                         "    peak = np.abs(b).max()\n"
                                         "    if len(a) != len(b) or peak < 0.01:\n"
                                         "        bad.append('%s: %d and %d frames, peak %g' % (name, len(a), len(b), peak)); continue\n"
                                         "    gain = 20 * np.log10(np.abs(a).max() / peak)\n"
                                         "    rest = np.abs(a.astype(np.float64) - b).max() / peak\n"
                                         "    print('%s: %+.4f dB, residue %.3g' % (name, gain, rest))\n"
                                         "    if rest > 1e-5: bad.append('%s: residue %.3g of the peak' % (name, rest))\n"
                                         "print('; '.join(bad) if bad else 'ok')\n");
    EXPECT_EQ(report.substr(report.rfind('\n', report.size() - 2) + 1), "ok\n") << report;
    std::cout << report;
}

INSTANTIATE_TEST_SUITE_P(Banks, ConvertedSongRender, ::testing::Values(TimSongBank, FluidSongBank),
                         [](const ::testing::TestParamInfo<SongBank>& info) { return std::string(info.param.name); });

} // namespace
