#include "tests/host/HostTestSupport.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct HostRun {
    int status;
    std::string errors;
};

// Runs vhost with the arguments; its status and what it wrote on stderr.
HostRun RunHost(const std::string& arguments)
{
    // Tests run side by side: each keeps its own file.
    std::string errors = std::string(VANTREL_TEST_BINARY_DIR) + "/vhost_stderr." + std::to_string(getpid());
    std::string command = "'" + HostProgram() + "' " + arguments + " 2>'" + errors + "'";
    int status = std::system(command.c_str());
    HostRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(errors)};
    std::remove(errors.c_str());
    return run;
}

// sndfile-info's fields of a file.
std::map<std::string, std::string> FileInfo(const std::string& path)
{
    std::istringstream lines(RunCommand("sndfile-info '" + path + "'"));
    std::map<std::string, std::string> fields;
    for (std::string line; std::getline(lines, line);) {
        size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string key = line.substr(0, colon);
        key.erase(key.find_last_not_of(' ') + 1);
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        fields[key] = value;
    }
    return fields;
}

std::string LastLine(const std::string& text)
{
    std::string trimmed = text.substr(0, text.find_last_not_of('\n') + 1);
    size_t start = trimmed.rfind('\n');
    return start == std::string::npos ? trimmed : trimmed.substr(start + 1);
}

bool FolderHoldsOnly(const std::string& folder, size_t count)
{
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++entries;
    return entries == count;
}

} // namespace

TEST(Vhost, RendersSongsAtTheirLengthPlusTheTail)
{
    struct Case {
        const char* song;
        int rate;
        int outputs;
        int block;
    };
    const Case cases[] = {
        {"tttheme2.mid", 44100, 2, 512},
        {"5432gone_redfarn.mid", 48000, 16, 1000},
        {"ttsong_iii_imuh3.mid", 48000, 2, 64},
    };
    std::string script = "import mido\n";
    for (const Case& c : cases)
        script += "print(repr(mido.MidiFile('" + SongFolder + "/" + c.song + "').length))\n";
    std::istringstream lengths(RunPython(script));
    std::string folder = TestFolder("vhost_songs");
    for (const Case& c : cases) {
        double length = 0.0;
        lengths >> length;
        std::string out = folder + "/" + c.song + ".wav";
        HostRun run = RunHost("--quiet --rate " + std::to_string(c.rate) + " --outputs " + std::to_string(c.outputs) +
                          " --block " + std::to_string(c.block) + " '" + SongFolder + "/" + c.song + "' '" + out + "'");
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.errors, "");
        std::map<std::string, std::string> info = FileInfo(out);
        EXPECT_EQ(info["Sample Rate"], std::to_string(c.rate)) << c.song;
        EXPECT_EQ(info["Channels"], std::to_string(c.outputs)) << c.song;
        EXPECT_EQ(info["Format"], "0x00010006") << c.song; // WAV, 32-bit float
        // Silence ends the tail after one second.
        double expected = length * c.rate + 1.0 * c.rate;
        EXPECT_NEAR(std::stod(info["Frames"]), expected, c.block) << c.song;
        std::filesystem::remove(out);
    }
}

// A host may load the module through a link in a folder of its own: the
// module binds the converter library beside its own file all the same, as
// it finds its other libraries there, and says nothing of it.
TEST(Vhost, AModuleLoadedThroughALinkBindsTheConverterBesideItsOwnFile)
{
    PrivateSettings settings("vhost_link_settings");
    std::string folder = TestFolder("vhost_link");
    std::filesystem::create_symlink(ModulePath(), folder + "/Vantrel2.so");
    HostRun run = RunHost("--quiet --tail 0 --module '" + folder + "/Vantrel2.so' '" + SongFolder +
                          "/tttheme2.mid' '" + folder + "/out.wav'");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
}

TEST(Vhost, ASavedStateRestoresToTheSameChunk)
{
    std::string folder = TestFolder("vhost_state");
    std::string song = "'" + SongFolder + "/tttheme2.mid'";
    HostRun first = RunHost("--quiet --tail 0 --save-state '" + folder + "/first.chunk' " + song + " '" + folder + "/a.wav'");
    ASSERT_EQ(first.status, 0) << first.errors;
    HostRun second = RunHost("--quiet --tail 0 --state '" + folder + "/first.chunk' --save-state '" + folder +
                         "/second.chunk' " + song + " '" + folder + "/b.wav'");
    ASSERT_EQ(second.status, 0) << second.errors;
    std::string chunk = ReadBytes(folder + "/first.chunk");
    ASSERT_GE(chunk.size(), 56u);
    EXPECT_EQ(chunk, ReadBytes(folder + "/second.chunk"));
    EXPECT_EQ(chunk.substr(24, 14), std::string("\x0d") + "plug settings");
    uint32_t total = uint8_t(chunk[0]) | uint8_t(chunk[1]) << 8 | uint8_t(chunk[2]) << 16 | uint32_t(uint8_t(chunk[3])) << 24;
    EXPECT_EQ(total, chunk.size());
}

TEST(Vhost, FailuresNameTheFileAndTheCauseAndWriteNothing)
{
    std::string folder = TestFolder("vhost_failures");
    std::string song = SongFolder + "/tttheme2.mid";
    WriteBytes(folder + "/not.mid", "this is no MIDI file");
    WriteBytes(folder + "/short.chunk", std::string(20, '\0'));
    // A chunk whose size is right around a state the plug-in cannot read.
    std::string junk(56, '\0');
    junk[1] = 1; // 256 bytes in all
    WriteBytes(folder + "/junk.chunk", junk + std::string(200, 'x'));
    WriteBytes(folder + "/damaged.vqm", std::string(300, 'x'));
    WriteBytes(folder + "/font.sf2", "RIFF");
    struct Case {
        std::string arguments;
        std::string file;
        std::string cause;
        // What the plug-in said before (its loader's message), if anything.
        std::string message;
    };
    const Case cases[] = {
        {"--module /nonexistent/Vantrel2.so '" + song + "'", "/nonexistent/Vantrel2.so", "cannot open shared object", ""},
        {"'" + folder + "/not.mid'", folder + "/not.mid", "not a standard MIDI file", ""},
        {"'" + folder + "/missing.mid'", folder + "/missing.mid", "No such file", ""},
        {"--state '" + folder + "/short.chunk' '" + song + "'", folder + "/short.chunk", "refused the state chunk", ""},
        {"--state '" + folder + "/junk.chunk' '" + song + "'", folder + "/junk.chunk", "refused the state chunk",
         "The saved state of the plug-in could not be read."},
        {"--multi '" + folder + "/damaged.vqm' '" + song + "'", folder + "/damaged.vqm",
         "could not load it; the file is left as it was", ""},
        {"--patch '" + folder + "/font.sf2' '" + song + "'", folder + "/font.sf2", "could not load it",
         "filetype not recognized"},
        {"--multi '" + folder + "/missing.vqm' '" + song + "'", folder + "/missing.vqm", "No such file", ""},
        // An installation folder that cannot be written: the plug-in's
        // start-up gives up and refuses every instance.
        {"--install-dir /proc '" + song + "'", ModulePath(), "refused an instance", ""},
    };
    for (const Case& c : cases) {
        HostRun run = RunHost("--quiet " + c.arguments + " '" + folder + "/out.wav'");
        EXPECT_EQ(run.status, 1) << c.arguments;
        // One line of its own (the plug-in may have said why before it).
        std::string line = LastLine(run.errors);
        EXPECT_EQ(line.rfind("vhost: " + c.file + ": ", 0), 0u) << run.errors;
        EXPECT_NE(line.find(c.cause), std::string::npos) << run.errors;
        EXPECT_EQ(run.errors.find("vhost: "), run.errors.rfind("vhost: ")) << run.errors;
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
        // Nothing is said of the link through which the plug-in reads a
        // file given, nor of a new file taking the place of the user's.
        EXPECT_EQ(run.errors.find("vantrel_def.vqm"), std::string::npos) << run.errors;
        EXPECT_EQ(run.errors.find("takes its place"), std::string::npos) << run.errors;
        EXPECT_FALSE(std::filesystem::exists(folder + "/out.wav")) << c.arguments;
    }
    HostRun unwritable = RunHost("--quiet '" + song + "' /proc/out.wav");
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_EQ(unwritable.errors.rfind("vhost: /proc/out.wav: cannot be written", 0), 0u) << unwritable.errors;
    // The files given are left as they were.
    EXPECT_TRUE(FolderHoldsOnly(folder, 5));
    EXPECT_EQ(ReadBytes(folder + "/damaged.vqm"), std::string(300, 'x'));
}

// A multi that loads without samples, or not at all, renders nothing: the
// render would be silent or short of what the user asked for. The message
// names the user's file and what is wrong with it, and the user's files
// keep their bytes (an installation's default multi that cannot be read is
// moved aside whole by the plug-in).
TEST(Vhost, AMultiMissingItsSamplesOrUnreadableFailsNamingTheFileAndWhy)
{
    const std::string folder = TestFolder("vhost_missing");
    const std::string song = "'" + SongFolder + "/tttheme2.mid' '" + folder + "/out.wav'";
    const std::string built = std::string(VANTREL_DEFAULT_INSTALL_DIR) + "/default/vantrel_def.vqm";
    const std::string multi = ReadBytes(built);
    ASSERT_FALSE(multi.empty());
    // A user's multi in a folder without its samples.
    const std::string user = folder + "/my library/my multi.vqm";
    std::filesystem::create_directories(folder + "/my library");
    WriteBytes(user, multi);
    // Installations whose default multi misses its samples or is damaged.
    const std::string bare = folder + "/bare", damaged = folder + "/damaged";
    for (const std::string& install : {bare, damaged})
        std::filesystem::create_directories(install + "/default");
    WriteBytes(bare + "/default/vantrel_def.vqm", multi);
    const std::string junk(300, 'x');
    WriteBytes(damaged + "/default/vantrel_def.vqm", junk);
    struct Case {
        std::string arguments;
        std::string file;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"--multi '" + user + "'", user,
         {"\"" + user + "\" refers to files that are missing:", "/my library/vantrel_def Samples/",
          "the plug-in did not load it whole"}},
        {"--install-dir '" + bare + "'", bare + "/default/vantrel_def.vqm",
         {"\"" + bare + "/default/vantrel_def.vqm\" refers to files that are missing:",
          "/default/vantrel_def Samples/", "the plug-in did not load it whole"}},
        {"--install-dir '" + damaged + "'", damaged + "/default/vantrel_def.vqm",
         {"the plug-in could not read it; it is kept as " + damaged + "/default/vantrel_def.vqm.bad-1"}},
    };
    for (const Case& c : cases) {
        HostRun run = RunHost("--quiet " + c.arguments + " " + song);
        EXPECT_EQ(run.status, 1) << c.arguments << "\n" << run.errors;
        EXPECT_EQ(LastLine(run.errors).rfind("vhost: " + c.file + ": ", 0), 0u) << run.errors;
        for (const std::string& text : c.said)
            EXPECT_NE(run.errors.find(text), std::string::npos) << text << "\n" << run.errors;
        // Each missing file once, however many zones play it.
        std::istringstream lines(run.errors);
        std::set<std::string> named;
        for (std::string line; std::getline(lines, line);)
            if (line.size() > 4 && line.compare(line.size() - 4, 4, ".wav") == 0)
                EXPECT_TRUE(named.insert(line).second) << line << " named twice\n" << run.errors;
        EXPECT_EQ(run.errors.find("/tmp/vhost."), std::string::npos) << run.errors;
        EXPECT_FALSE(std::filesystem::exists(folder + "/out.wav")) << c.arguments;
    }
    // The user's files as they were.
    EXPECT_EQ(ReadBytes(user), multi);
    EXPECT_TRUE(FolderHoldsOnly(folder + "/my library", 1));
    EXPECT_EQ(ReadBytes(bare + "/default/vantrel_def.vqm"), multi);
    EXPECT_EQ(ReadBytes(damaged + "/default/vantrel_def.vqm.bad-1"), junk);
}

TEST(Vhost, StartsFromAMultiOrAPatchThePlugInLoadsWithTheSamplesBesideIt)
{
    std::string folder = TestFolder("vhost_start");
    // The build's default multi, saved by the plug-in with its samples
    // beside it, under a name of the user's in a folder of the user's.
    std::string install = folder + "/install";
    std::filesystem::copy(VANTREL_DEFAULT_INSTALL_DIR, install, std::filesystem::copy_options::recursive);
    std::string user = folder + "/my library";
    std::filesystem::copy(install + "/default", user, std::filesystem::copy_options::recursive);
    std::filesystem::rename(user + "/vantrel_def.vqm", user + "/my multi.vqm");
    // Its first rack slot as an instrument or bank file of its own: the
    // slot's element behind a header of that kind.
    std::string patch = RunPython(
        "import struct, zlib\n"
        "data = open('" + user + "/my multi.vqm', 'rb').read()\n"
        "text = zlib.decompress(data[170:])\n"
        "start = text.index(b'<V2_Container ')\n"
        "slot = text[start:text.index(b'</V2_Container>', start) + len(b'</V2_Container>')]\n"
        "bank = b'type=\"multi_program\"' in slot[:slot.index(b'>')]\n"
        "header = bytearray(170)\n"
        "struct.pack_into('<IIHIHII', header, 0, 0x7fa89012, 0, 256, 0x3e012a72, 2 if bank else 1, 0x02010101, "
        "0x56616e32)\n"
        "name = '" + user + "/my patch.' + ('vqb' if bank else 'vqi')\n"
        "open(name, 'wb').write(bytes(header) + zlib.compress(b'<?xml version=\"1.0\"?>\\n' + slot + b'\\n'))\n"
        "print(name, end='')\n");
    // A note on channel 1, then one on channel 2.
    RunPython("import mido\n"
              "song = mido.MidiFile(ticks_per_beat=480)\n"
              "track = mido.MidiTrack(); song.tracks.append(track)\n"
              "track.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))\n"
              "track.append(mido.Message('note_on', channel=0, note=60, velocity=100, time=0))\n"
              "track.append(mido.Message('note_off', channel=0, note=60, velocity=0, time=480))\n"
              "track.append(mido.Message('note_on', channel=1, note=67, velocity=100, time=480))\n"
              "track.append(mido.Message('note_off', channel=1, note=67, velocity=0, time=480))\n"
              "song.save('" + folder + "/two.mid')\n");
    auto listing = [&] {
        std::string files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(user))
            files += entry.path().string() + " " +
                (entry.is_regular_file() ? std::to_string(ReadBytes(entry.path().string()).size()) : "") + "\n";
        return files;
    };
    std::string before = listing();
    std::string song = "'" + folder + "/two.mid' '" + folder;
    HostRun reference = RunHost("--quiet --tail 1 --install-dir '" + install + "' " + song + "/reference.wav'");
    ASSERT_EQ(reference.status, 0) << reference.errors;
    HostRun multi = RunHost("--quiet --tail 1 --multi '" + user + "/my multi.vqm' " + song + "/multi.wav'");
    ASSERT_EQ(multi.status, 0) << multi.errors;
    EXPECT_EQ(multi.errors, "");
    EXPECT_TRUE(ReadBytes(folder + "/multi.wav") == ReadBytes(folder + "/reference.wav"))
        << "the same multi renders the same bytes";
    HostRun all = RunHost("--quiet --tail 1 --patch '" + patch + "' " + song + "/patch.wav'");
    ASSERT_EQ(all.status, 0) << all.errors;
    HostRun second = RunHost("--quiet --tail 1 --patch '" + patch + "' --channel 2 " + song + "/second.wav'");
    ASSERT_EQ(second.status, 0) << second.errors;
    // The song's channel is the host's choice, whatever the plug-in starts
    // from: the installation's multi and a multi file given hear channel 2
    // alone.
    HostRun installed =
        RunHost("--quiet --tail 1 --install-dir '" + install + "' --channel 2 " + song + "/installed.wav'");
    ASSERT_EQ(installed.status, 0) << installed.errors;
    HostRun multiSecond =
        RunHost("--quiet --tail 1 --multi '" + user + "/my multi.vqm' --channel 2 " + song + "/multi-second.wav'");
    ASSERT_EQ(multiSecond.status, 0) << multiSecond.errors;
    EXPECT_EQ(listing(), before) << "the user's folder is left as it was";

    // Peak levels of the first and the second note's half second.
    std::string levels = RunPython("import numpy as np, soundfile as sf\n"
                                   "for name in ['reference', 'patch', 'second', 'installed', 'multi-second']:\n"
                                   "    audio, rate = sf.read('" + folder + "/' + name + '.wav')\n"
                                   "    print(name, *('%s' % ('sounds' if np.abs(audio[int(t * rate):int((t + 0.5) * "
                                   "rate)]).max() > 0.01 else 'silent') for t in (0.0, 1.0)))\n");
    EXPECT_EQ(levels, "reference sounds sounds\npatch sounds sounds\nsecond silent sounds\ninstalled silent sounds\n"
                      "multi-second silent sounds\n");
}

TEST(Vhost, RefusesBadOptions)
{
    for (const char* arguments : {"--block 0 a.mid b.wav", "--block 16385 a.mid b.wav", "--outputs 4 a.mid b.wav",
                                  "--param 512=0.5 a.mid b.wav", "--param 3=1.5 a.mid b.wav", "--rate x a.mid b.wav",
                                  "--max-seconds 0 a.mid b.wav", "--max-seconds x a.mid b.wav", "only.mid",
                                  "--frobnicate a.mid b.wav", "--multi a.vqm --patch b.vqi a.mid b.wav",
                                  "--multi a.vqm --state s.chunk a.mid b.wav",
                                  "--patch a.vqi --install-dir d a.mid b.wav", "--channel x a.mid b.wav",
                                  "--patch a.vqi --channel 17 a.mid b.wav", "--patch a.vqi --channel 0 a.mid b.wav",
                                  "--multi", "--seconds 5 a.mid b.wav", "--editor a.mid b.wav",
                                  "--editor --seconds x", "--editor --seconds -1", "--editor --multi a.vqm --state s.chunk"}) {
        HostRun run = RunHost(arguments);
        EXPECT_EQ(run.status, 1) << arguments;
        EXPECT_EQ(run.errors.rfind("vhost: ", 0), 0u) << arguments;
    }
}

namespace {

// A run of vhost on its own: its status (minus the signal that ended it),
// what it wrote on stderr and its peak resident kilobytes.
// A file it writes stops at 256 MB and its CPU time at two minutes, so a
// song that never ends cannot fill the disk.
struct MeasuredRun {
    int status;
    std::string errors;
    long peakKilobytes;
};

MeasuredRun RunHostMeasured(const std::vector<std::string>& arguments)
{
    const std::string errors = std::string(VANTREL_TEST_BINARY_DIR) + "/vhost_measured." + std::to_string(getpid());
    const std::string program = HostProgram();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int descriptor = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(descriptor, STDERR_FILENO);
        const rlimit fileSize{256 << 20, 256 << 20};
        const rlimit cpu{120, 120};
        setrlimit(RLIMIT_FSIZE, &fileSize);
        setrlimit(RLIMIT_CPU, &cpu);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    MeasuredRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status), ReadBytes(errors),
                    usage.ru_maxrss};
    std::remove(errors.c_str());
    return run;
}

std::string HostileSmf(uint16_t division, const std::string& track)
{
    return std::string("MThd\0\0\0\6\0\0\0\1", 12) + char(division >> 8) + char(division & 0xFF) + "MTrk" +
           char(track.size() >> 24) + char(track.size() >> 16) + char(track.size() >> 8) + char(track.size()) + track;
}

std::string HostileBytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += char(v);
    return out;
}

} // namespace

TEST(Vhost, SongsThatWouldNotEndAreRefusedAndManyTempoChangesRenderInTime)
{
    const std::string folder = TestFolder("vhost_hostile");
    // 2.2 s with one note: what any song of that length costs.
    WriteBytes(folder + "/plain.mid",
               HostileSmf(1, HostileBytes({0x00, 0xFF, 0x51, 0x03, 0x21, 0x91, 0xC0, 0x00, 0x90, 60, 100, 0x01,
                                           0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00})));
    // 44 bytes: the slowest tempo and the longest delta make 4.5e9 s.
    const std::string endless = HostileSmf(1, HostileBytes({0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF, 0x00, 0x90,
                                                            60, 100, 0xFF, 0xFF, 0xFF, 0x7F, 0x80, 60, 0, 0x00,
                                                            0xFF, 0x2F, 0x00}));
    ASSERT_EQ(endless.size(), 44u);
    WriteBytes(folder + "/endless.mid", endless);
    WriteBytes(folder + "/tempo0.mid", HostileSmf(96, HostileBytes({0x00, 0x90, 60, 100, 0x60, 0xFF, 0x51, 0x03, 0,
                                                                    0, 0, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F,
                                                                    0x00})));
    // 1.2 MB of 2.2 s: a tempo change and a controller message at every
    // tick, 10 and 30 microseconds per quarter by turns.
    std::string changes;
    for (int j = 0; j < 110000; ++j)
        changes += HostileBytes({j == 0 ? 0x00 : 0x01, 0xFF, 0x51, 0x03, 0, 0, j % 2 == 0 ? 10 : 30, 0x00, 0xB0,
                                 0x07, 0x64});
    WriteBytes(folder + "/tempos.mid", HostileSmf(1, changes + HostileBytes({0x01, 0xFF, 0x2F, 0x00})));

    const std::string out = folder + "/out.wav";
    const MeasuredRun plain = RunHostMeasured({"--quiet", folder + "/plain.mid", out});
    ASSERT_EQ(plain.status, 0) << plain.errors;
    std::filesystem::remove(out);
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        // Empty: rendered.
        std::string cause;
    };
    const Case cases[] = {
        {"endless", {folder + "/endless.mid"},
         "the song lasts 4.5036e+09 s, longer than the limit of 10800 s (--max-seconds)"},
        {"over the limit given", {"--max-seconds", "2", folder + "/plain.mid"},
         "the song lasts 2.2 s, longer than the limit of 2 s (--max-seconds)"},
        {"tempo 0", {folder + "/tempo0.mid"}, "tempo of 0 microseconds per quarter note at tick 96"},
        {"many tempo changes", {folder + "/tempos.mid"}, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"--quiet"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        arguments.push_back(out);
        // What a song costs is its frames, checked below, and its tempo
        // map's lookups, which MidiFile.ManyTempoChangesAreScheduledInOnePass
        // counts; the processor time is bounded only by the child's ceiling,
        // which only a runaway reaches.
        const MeasuredRun run = RunHostMeasured(arguments);
        EXPECT_LT(run.peakKilobytes - plain.peakKilobytes, 200 * 1024) << c.name;
        if (c.cause.empty()) {
            EXPECT_EQ(run.status, 0) << c.name << ": " << run.errors;
            EXPECT_NEAR(std::stod(FileInfo(out)["Frames"]), (2.2 + 1.0) * 44100, 512) << c.name;
            std::filesystem::remove(out);
            continue;
        }
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.errors, "vhost: " + c.arguments.back() + ": " + c.cause + "\n") << c.name;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.name;
    }
}

// Paced, each render call waits for its block's time on the clock: the
// render takes the song's time and sounds as the bounce does.
TEST(Vhost, APacedRenderTakesTheSongsTimeAndSoundsAsTheBounce)
{
    const std::string folder = TestFolder("vhost_paced");
    const std::string install = folder + "/install";
    std::filesystem::copy(VANTREL_DEFAULT_INSTALL_DIR, install, std::filesystem::copy_options::recursive);
    // 2.2 s with one note.
    WriteBytes(folder + "/song.mid",
               HostileSmf(1, HostileBytes({0x00, 0xFF, 0x51, 0x03, 0x21, 0x91, 0xC0, 0x00, 0x90, 60, 100, 0x01,
                                           0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00})));
    const std::string common = "--quiet --tail 0 --install-dir '" + install + "' '" + folder + "/song.mid' '" + folder;
    const HostRun bounce = RunHost(common + "/bounce.wav'");
    ASSERT_EQ(bounce.status, 0) << bounce.errors;
    const auto start = std::chrono::steady_clock::now();
    const HostRun paced = RunHost("--paced " + common + "/paced.wav'");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(paced.status, 0) << paced.errors;
    EXPECT_GE(seconds, 2.2);
    EXPECT_GT(std::stod(RunPython("import numpy as np, soundfile as sf\n"
                                  "print(np.max(np.abs(sf.read('" + folder + "/bounce.wav')[0])))\n")),
              0.01);
    EXPECT_TRUE(ReadBytes(folder + "/paced.wav") == ReadBytes(folder + "/bounce.wav"));
}

// A script that does not compile would leave the song rendered without it.
// vhost tells every script's error and warning as the plug-in words them,
// with the script they belong to, and an error (from a multi or a state)
// stops the render; a warning alone does not.
TEST(Vhost, ScriptErrorsAndWarningsAreToldAndAnErrorRendersNothing)
{
    const std::string folder = TestFolder("vhost_script_diagnostics");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    RunPython("import mido\n"
              "song = mido.MidiFile(ticks_per_beat=480)\n"
              "track = mido.MidiTrack(); song.tracks.append(track)\n"
              "track.append(mido.Message('note_on', note=69, velocity=100, time=0))\n"
              "track.append(mido.Message('note_off', note=69, velocity=0, time=240))\n"
              "song.save('" + folder + "/note.mid')\n"
              "open('" + folder + "/instrument.txt', 'w').write('on init\\ndeclare $marker\\nend on\\n')\n"
              "open('" + folder + "/multi.txt', 'w').write('on init\\ndeclare %w[2] := (1, 2)\\nend on\\n')\n");
    const std::string clean = folder + "/clean.vqm";
    ASSERT_EQ(0, std::system(("'" VANTREL_SCRIPTED_SINES_PATH "' '" + clean + "' '" + folder + "/instrument.txt' '" +
                              folder + "/multi.txt'")
                                 .c_str()));
    const std::string song = "'" + folder + "/note.mid' '" + folder + "/out.wav'";
    HostRun cleanRun = RunHost("--quiet --multi '" + clean + "' --save-state '" + folder + "/clean.chunk' " + song);
    ASSERT_EQ(0, cleanRun.status) << cleanRun.errors;
    EXPECT_EQ("", cleanRun.errors);
    // The stored sources edited where the compressed text lies (a multi's
    // after its 170-byte header, a chunk's after its own heads): the multi
    // script given an initializer too many, the instrument's a syntax error.
    auto edited = [&](const std::string& from, const std::string& name, bool error) {
        const std::string path = folder + "/" + name;
        RunPython("import struct, zlib\n"
                  "data = open('" + from + "', 'rb').read()\n"
                  "def holds(p):\n"
                  "    try:\n"
                  "        return b'declare $marker' in zlib.decompress(data[p:])\n"
                  "    except zlib.error:\n"
                  "        return False\n"
                  "at = next(p for p in range(len(data)) if data[p:p+2] == b'\\x78\\x9c' and holds(p))\n"
                  "text = zlib.decompress(data[at:])\n"
                  "assert text.count(b'declare $marker') == 1 and text.count(b'(1, 2)') == 1\n" +
                  (error ? "text = text.replace(b'declare $marker', b'declare $marker ((')\n" : "") +
                  "text = text.replace(b'(1, 2)', b'(1, 2, 3)')\n"
                  "out = data[:at] + zlib.compress(text)\n"
                  "if " + (from.ends_with(".chunk") ? "True" : "False") + ":\n"
                  "    out = struct.pack('<I', len(out)) + out[4:]\n"
                  "open('" + path + "', 'wb').write(out)\n");
        return path;
    };
    const std::string warned = edited(clean, "warned.vqm", false);
    const std::string failed = edited(clean, "failed.vqm", true);
    const std::string failedState = edited(folder + "/clean.chunk", "failed.chunk", true);
    const std::string warning = "multi script 1: WARNING (line 3): ";
    const std::string error = "rack slot 1 program 1 \"";
    struct Case {
        std::string arguments;
        std::string file;
        bool renders;
    };
    const Case cases[] = {
        {"--multi '" + warned + "'", warned, true},
        {"--multi '" + failed + "'", failed, false},
        {"--state '" + failedState + "'", failedState, false},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(folder + "/out.wav");
        HostRun run = RunHost("--quiet " + c.arguments + " " + song);
        EXPECT_NE(std::string::npos, run.errors.find(warning)) << c.arguments << "\n" << run.errors;
        EXPECT_EQ(c.renders, std::filesystem::exists(folder + "/out.wav")) << c.arguments;
        if (c.renders) {
            EXPECT_EQ(0, run.status) << run.errors;
            EXPECT_EQ(std::string::npos, run.errors.find("ERROR")) << run.errors;
            continue;
        }
        EXPECT_EQ(1, run.status) << c.arguments << "\n" << run.errors;
        const size_t named = run.errors.find(error);
        ASSERT_NE(std::string::npos, named) << c.arguments << "\n" << run.errors;
        EXPECT_NE(std::string::npos, run.errors.find("\" script 1: ERROR (line 2): ", named)) << run.errors;
        EXPECT_EQ("vhost: " + c.file + ": a script of it does not compile (as it says above)", LastLine(run.errors));
    }
    std::filesystem::remove_all(folder);
}
