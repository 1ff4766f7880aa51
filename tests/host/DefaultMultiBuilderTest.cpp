// vdefault as make render runs it, from a folder of its own with relative
// paths: it writes the multi and says only that; its scratch folder is gone
// afterwards, and a folder a killed run left (its process gone) goes with
// the next run, while folders that are not such leftovers stay. However
// many programs a song plays, the bank's samples are extracted once, and
// each program gets its own preset, also from a bank with a preset that
// converts to nothing.
#include "tests/host/HostTestSupport.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

namespace {

std::set<std::string> Entries(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Whether the multi holds, by program number, the bank's presets at the
// (bank, program) pairs of the Python tuple, and nothing else; the names come
// from the SoundFont's preset records and the multi's document. The answer
// is "True" or "False", then the bank's sample record count and the programs
// held.
std::string CheckPrograms(const std::string& bank, const std::string& multi, const std::string& wanted)
{
    return RunPython("bank, multi, wanted = '" + bank + "', '" + multi + "', " + wanted + "\n" + R"py(import re, struct, zlib
data = open(bank, 'rb').read()
def chunks(start, end):
    while start + 8 <= end:
        size = struct.unpack_from('<I', data, start + 4)[0]
        yield start, data[start:start + 4], size
        start += 8 + size + (size & 1)
samples, names = 0, {}
for at, kind, size in chunks(12, len(data)):
    if kind == b'LIST' and data[at + 8:at + 12] == b'pdta':
        for c, sub, length in chunks(at + 12, at + 8 + size):
            if sub == b'shdr':
                samples = length // 46 - 1
            if sub == b'phdr':
                for r in range(c + 8, c + 8 + length - 38, 38):
                    program, number = struct.unpack_from('<HH', data, r + 20)
                    names[(number, program)] = data[r:r + 20].split(b'\0')[0].decode('latin-1').rstrip()
def document(stored):
    for at in range(len(stored)):
        try:
            text = zlib.decompressobj().decompress(stored[at:])
        except zlib.error:
            continue
        if len(text) > 100:
            return text.decode('latin-1')
held = sorted(re.findall(r'<V2_Program index="(\d+)" name="([^"]*)"', document(open(multi, 'rb').read())))
print(held == sorted((str(p), names[(b, p)]) for b, p in wanted), samples, held)
)py");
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

TEST(DefaultMultiBuilder, ExtractsTheBankOnceAndGivesEachProgramItsPreset)
{
    const std::string folder = TestFolder("vdefault_once");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/temp");
    // Three programs on one channel, in an order unlike the bank's records,
    // and a kit on the drum channel.
    RunPython("import mido\n"
              "song = mido.MidiFile(ticks_per_beat=480)\n"
              "track = mido.MidiTrack(); song.tracks.append(track)\n"
              "for channel, program in ((0, 40), (0, 0), (0, 1), (9, 0)):\n"
              "    track.append(mido.Message('program_change', channel=channel, program=program, time=0))\n"
              "    track.append(mido.Message('note_on', channel=channel, note=60, velocity=100, time=0))\n"
              "    track.append(mido.Message('note_off', channel=channel, note=60, velocity=0, time=480))\n"
              "song.save('" + folder + "/song.mid')\n");
    const std::string bank = "/usr/share/sounds/sf2/TimGM6mb.sf2", notes = folder + "/notes";
    const std::string command = "cd '" + folder + "' && TMPDIR='" + folder + "/temp' VANTREL_CONVERSION_NOTES='" +
                                notes + "' '" + VANTREL_DEFAULTS_PATH + "' multi.vqm '" +
                                VANTREL_COUNTING_CONVERTER_PATH + "' '" + bank + "' song.mid >/dev/null 2>'" + folder +
                                "/stderr'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadBytes(folder + "/stderr");

    // The samples the conversions extracted, from the notes, against the
    // bank's sample records.
    const std::string check = CheckPrograms(bank, folder + "/multi.vqm", "((0, 40), (0, 0), (0, 1), (128, 0))");
    std::istringstream fields(check), lines(ReadBytes(notes));
    std::string same;
    long samples = 0, extracted = 0;
    fields >> same >> samples;
    EXPECT_EQ(same, "True") << check;
    EXPECT_GT(samples, 0);
    int type = 0;
    for (long count = 0; lines >> type >> count;)
        extracted += count;
    EXPECT_EQ(extracted, samples) << ReadBytes(notes);
    EXPECT_EQ(Entries(folder + "/temp"), std::set<std::string>{});
    std::filesystem::remove_all(folder);
}

TEST(DefaultMultiBuilder, GivesEachProgramItsPresetWhenAPresetWritesNoInstrument)
{
    const std::string folder = TestFolder("vdefault_empty_preset");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/temp");
    // The first preset record's zones name an instrument the bank lacks, so
    // that preset converts to nothing; the song plays another one.
    RunPython("bank, out, song = '/usr/share/sounds/sf2/TimGM6mb.sf2', '" + folder + "/bank.sf2', '" + folder +
              "/song.mid'\n" + R"py(import struct, mido
data = bytearray(open(bank, 'rb').read())
def chunks(start, end):
    while start + 8 <= end:
        size = struct.unpack_from('<I', data, start + 4)[0]
        yield start, bytes(data[start:start + 4]), size
        start += 8 + size + (size & 1)
parts = {}
for at, kind, size in chunks(12, len(data)):
    if kind == b'LIST' and data[at + 8:at + 12] == b'pdta':
        parts = {sub: c + 8 for c, sub, length in chunks(at + 12, at + 8 + size)}
phdr, pbag, pgen = parts[b'phdr'], parts[b'pbag'], parts[b'pgen']
assert struct.unpack_from('<H', data, phdr + 20)[0] != 0
first, last = struct.unpack_from('<H', data, phdr + 24)[0], struct.unpack_from('<H', data, phdr + 38 + 24)[0]
for bag in range(first, last):
    generators = struct.unpack_from('<HH', data, pbag + 4 * bag)[0], struct.unpack_from('<HH', data, pbag + 4 * bag + 4)[0]
    for g in range(*generators):
        if struct.unpack_from('<H', data, pgen + 4 * g)[0] == 41:
            struct.pack_into('<H', data, pgen + 4 * g + 2, 0xFFFF)
open(out, 'wb').write(data)
song_file = mido.MidiFile(ticks_per_beat=480)
track = mido.MidiTrack(); song_file.tracks.append(track)
track.append(mido.Message('program_change', channel=0, program=0, time=0))
track.append(mido.Message('note_on', channel=0, note=60, velocity=100, time=0))
track.append(mido.Message('note_off', channel=0, note=60, velocity=0, time=480))
song_file.save(song)
)py");
    const std::string command = "cd '" + folder + "' && TMPDIR='" + folder + "/temp' '" + VANTREL_DEFAULTS_PATH +
                                "' multi.vqm '" + VANTREL_CONVERTER_PATH + "' bank.sf2 song.mid >'" + folder +
                                "/stdout' 2>'" + folder + "/stderr'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadBytes(folder + "/stderr");
    EXPECT_EQ(ReadBytes(folder + "/stdout"), folder + "/multi.vqm\n");
    EXPECT_EQ(ReadBytes(folder + "/stderr"), "");
    const std::string check = CheckPrograms(folder + "/bank.sf2", folder + "/multi.vqm", "((0, 0),)");
    EXPECT_EQ(check.substr(0, 5), "True ") << check;
    EXPECT_EQ(Entries(folder + "/temp"), std::set<std::string>{});
    std::filesystem::remove_all(folder);
}

} // namespace
