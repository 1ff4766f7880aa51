// vdefault as make render runs it, from a folder of its own with relative
// paths: it writes the multi and says only that; its scratch folder is gone
// afterwards, and a folder a killed run left (its process gone) goes with
// the next run, while folders that are not such leftovers stay. However
// many programs a song plays, the bank's samples are extracted once, and
// each program gets its own preset, also from a bank with a preset that
// converts to nothing and records in another order than their programs. A
// run that fails removes its scratch folder too, and one that was killed
// leaves its folder to the next run.
#include "tests/host/HostTestSupport.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

// A SoundFont of one looped sine sample and one instrument, for the Python
// list of presets given as (name, bank, program, whether its zone names the
// instrument) in the order of their records; a preset whose zone names no
// instrument of the bank converts to nothing.
std::string SmallSoundFont(const std::string& file, const std::string& presets)
{
    return RunPython("file, presets = '" + file + "', " + presets + "\n" + R"py(import math, struct
def chunk(kind, body):
    return kind + struct.pack('<I', len(body)) + body + (b'\0' if len(body) % 2 else b'')
def riff_list(kind, parts):
    return chunk(b'LIST', kind + b''.join(parts))
frames = 2000
sine = b''.join(struct.pack('<h', int(12000 * math.sin(2 * math.pi * k / 100))) for k in range(frames))
sdta = riff_list(b'sdta', [chunk(b'smpl', sine + b'\0' * 92)])
phdr, pbag, pgen = b'', b'', b''
for k, (name, bank, program, named) in enumerate(presets):
    phdr += struct.pack('<20sHHHIII', name.encode('latin-1'), program, bank, k, 0, 0, 0)
    pbag += struct.pack('<HH', k, 0)
    pgen += struct.pack('<HH', 41, 0 if named else 0xFFFF)
phdr += struct.pack('<20sHHHIII', b'EOP', 0, 0, len(presets), 0, 0, 0)
pbag += struct.pack('<HH', len(presets), 0)
pgen += struct.pack('<HH', 0, 0)
pdta = riff_list(b'pdta', [
    chunk(b'phdr', phdr), chunk(b'pbag', pbag), chunk(b'pmod', b'\0' * 10), chunk(b'pgen', pgen),
    chunk(b'inst', struct.pack('<20sH', b'Sine', 0) + struct.pack('<20sH', b'EOI', 1)),
    chunk(b'ibag', struct.pack('<HHHH', 0, 0, 2, 0)), chunk(b'imod', b'\0' * 10),
    chunk(b'igen', struct.pack('<HHHhHH', 54, 1, 53, 0, 0, 0)),
    chunk(b'shdr', struct.pack('<20sIIIIIBbHH', b'Sine', 0, frames, 100, frames - 100, 44100, 69, 0, 0, 1) +
                   struct.pack('<20sIIIIIBbHH', b'EOS', 0, 0, 0, 0, 0, 0, 0, 0, 0))])
info = riff_list(b'INFO', [chunk(b'ifil', struct.pack('<HH', 2, 1)), chunk(b'isng', b'EMU8000\0'),
                           chunk(b'INAM', b'Small\0')])
body = b'sfbk' + info + sdta + pdta
open(file, 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)
print('ok')
)py");
}

// A song that selects, in order, each (channel, program) of the Python
// list and plays a note after each.
void WriteSong(const std::string& file, const std::string& programs)
{
    RunPython("import mido\n"
              "song = mido.MidiFile(ticks_per_beat=480)\n"
              "track = mido.MidiTrack(); song.tracks.append(track)\n"
              "for channel, program in " + programs + ":\n"
              "    track.append(mido.Message('program_change', channel=channel, program=program, time=0))\n"
              "    track.append(mido.Message('note_on', channel=channel, note=60, velocity=100, time=0))\n"
              "    track.append(mido.Message('note_off', channel=channel, note=60, velocity=0, time=480))\n"
              "song.save('" + file + "')\n");
}

// The presets of a bank whose records lie in another order than their
// banks and programs, one of them converting to nothing, each come from the
// one conversion of the whole bank, found by the names the conversion
// gives their files: the bank's sample is extracted once.
TEST(DefaultMultiBuilder, FindsEachPresetOfTheWholeBanksConversionByItsName)
{
    const std::string folder = TestFolder("vdefault_small_bank");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/temp");
    ASSERT_EQ(SmallSoundFont(folder + "/bank.sf2", "[('Organ', 0, 16, True), ('Broken', 0, 5, False), "
                                                   "('Piano', 0, 0, True), ('Kit', 128, 0, True), "
                                                   "('Strings', 0, 48, True)]"),
              "ok\n");
    WriteSong(folder + "/song.mid", "((0, 48), (0, 0), (0, 16), (9, 0))");
    const std::string notes = folder + "/notes";
    const std::string command = "cd '" + folder + "' && TMPDIR='" + folder + "/temp' VANTREL_CONVERSION_NOTES='" +
                                notes + "' '" + VANTREL_DEFAULTS_PATH + "' multi.vqm '" +
                                VANTREL_COUNTING_CONVERTER_PATH + "' bank.sf2 song.mid >/dev/null 2>'" + folder +
                                "/stderr'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadBytes(folder + "/stderr");
    const std::string check =
        CheckPrograms(folder + "/bank.sf2", folder + "/multi.vqm", "((0, 48), (0, 0), (0, 16), (128, 0))");
    EXPECT_EQ(check.substr(0, 7), "True 1 ") << check;
    EXPECT_EQ(ReadBytes(notes), "206 1\n");
    EXPECT_EQ(Entries(folder + "/temp"), std::set<std::string>{});
    std::filesystem::remove_all(folder);
}

// A run killed after it made its scratch folder (it waits, there, on a
// converter library that never arrives: a pipe no one writes to) leaves the
// folder; the next run removes it when it starts, and a run that fails (its
// song plays a preset that converts to nothing) removes its own.
TEST(DefaultMultiBuilder, AFailedRunLeavesNoScratchAndTheNextRunRemovesAKilledOnes)
{
    const std::string folder = TestFolder("vdefault_failed");
    std::filesystem::remove_all(folder);
    const std::string temp = folder + "/temp";
    std::filesystem::create_directories(temp);
    ASSERT_EQ(SmallSoundFont(folder + "/bank.sf2", "[('Piano', 0, 0, True), ('Broken', 0, 5, False)]"), "ok\n");
    WriteSong(folder + "/song.mid", "((0, 5),)");
    ASSERT_EQ(::mkfifo((folder + "/never.so").c_str(), 0600), 0);

    // The child's environment is made before the fork: after it, the child
    // only changes its folder and runs vdefault.
    std::vector<std::string> environment = {"TMPDIR=" + temp};
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::string(*entry).rfind("TMPDIR=", 0) != 0)
            environment.push_back(*entry);
    std::vector<char*> pointers;
    for (std::string& entry : environment)
        pointers.push_back(entry.data());
    pointers.push_back(nullptr);
    const pid_t killed = ::fork();
    if (killed == 0) {
        if (::chdir(folder.c_str()) == 0)
            ::execle(VANTREL_DEFAULTS_PATH, VANTREL_DEFAULTS_PATH, "multi.vqm", "never.so", "bank.sf2", "song.mid",
                     static_cast<char*>(nullptr), pointers.data());
        ::_exit(127);
    }
    ASSERT_GT(killed, 0);
    const std::string stem = "vdefault-" + std::to_string(killed) + ".";
    const auto scratchOfKilled = [&] {
        for (const std::string& name : Entries(temp))
            if (name.rfind(stem, 0) == 0)
                return name;
        return std::string();
    };
    // Only a run that hangs before its scratch folder reaches the ceiling.
    for (int wait = 0; wait < 6000 && scratchOfKilled().empty(); ++wait)
        ::usleep(10000);
    const std::string left = scratchOfKilled();
    ::kill(killed, SIGKILL);
    int status = 0;
    ::waitpid(killed, &status, 0);
    ASSERT_FALSE(left.empty());
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(Entries(temp), std::set<std::string>{left});

    const std::string command = "cd '" + folder + "' && TMPDIR='" + temp + "' '" + VANTREL_DEFAULTS_PATH +
                                "' multi.vqm '" + VANTREL_CONVERTER_PATH + "' bank.sf2 song.mid >'" + folder +
                                "/stdout' 2>'" + folder + "/stderr'";
    status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(ReadBytes(folder + "/stderr"), "vdefault: preset 0:5 not converted\n");
    EXPECT_FALSE(std::filesystem::exists(folder + "/multi.vqm"));
    EXPECT_EQ(Entries(temp), std::set<std::string>{});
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
