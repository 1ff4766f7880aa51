// The Akai drivers called directly: cancel answers at every progress point,
// the items they list, a volume file pruned to one program, omni programs,
// and the S5000 driver's table, progress and missing samples.

#include "converter/drivers/ConverterDialogs.h"
#include "converter/drivers/Translation.h"
#include "converter/hardware/akai/AkaiDrivers.h"

#include "tests/converter/ConverterCancelSupport.h"
#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace akai;

std::string Writer(const ScratchFolder& scratch)
{
    return std::string("import sys, struct, os, zlib\nsys.path.insert(0, '") + VANTREL_SOURCE_DIR +
           "/tests/support')\nfrom akai_media import *\nimport numpy as np, soundfile as sf\nf = r'" +
           scratch.Os() + "/'\n"
           "def sample_entry(name, k):\n"
           "    data = sample_object(name, [(i * k) % 900 - 450 for i in range(2000)])\n"
           "    return dict(name=name, type=S1000_SAMPLE, size=len(data), signature=0x0100, data=data)\n"
           "def program_entry(name, groups, number, channel):\n"
           "    data = program_object(name, groups, program_number=number, channel=channel)\n"
           "    return dict(name=name, type=S1000_PROGRAM, size=len(data), signature=0x0100, data=data)\n"
           "def zone_count(path):\n"
           "    data = open(path, 'rb').read()\n"
           "    for at in range(len(data)):\n"
           "        try:\n"
           "            data = zlib.decompress(data[at:])\n"
           "            break\n"
           "        except zlib.error:\n"
           "            pass\n"
           "    return data.count(b'<V2_Zone ') + data.count(b'<OvSS_Zone ')\n";
}

// One direct driver call on a source with its own destinations.
struct DriverRun {
    CSamplerObject request;
    ConversionOptions options{};
    int32_t targetKind = 271;
    SamplerObjectList written;
    ProgressSeen seen;
    std::string programs, samples;
    WrittenSamples* record = nullptr; // the request's, when it converts more than this

    int Run(int (*driver)(TranslationCall&), const ScratchFolder& scratch, const std::string& source, FileType type,
            const std::string& folder, int32_t location = 0, int cancelAt = -1)
    {
        request.SetPathAndName(u"item", scratch.Path(source));
        request.FileType = type;
        request.LocatorV = location;
        programs = scratch.Os(folder + "/p");
        samples = scratch.Os(folder + "/s");
        ProgressEntry* entries = CreateProgressEntries(1, 256);
        seen.cancelAt = cancelAt;
        ProgressSink sink{1, entries, SeeProgressAndCancel, &seen, 256};
        TranslationCall call;
        call.request = &request;
        call.sourcePath = scratch.Path(source);
        call.fileType = type;
        call.position = &request.LocatorL;
        call.programFolder = scratch.Path(folder + "/p");
        call.sampleFolder = scratch.Path(folder + "/s");
        call.targetKind = &targetKind;
        call.options = &options;
        call.sink = &sink;
        call.written = &written;
        call.writtenSamples = record;
        const int result = driver(call);
        FreeProgressEntries(entries, 1);
        return result;
    }

    std::vector<std::string> Items(FileType type) const
    {
        std::vector<std::string> names;
        for (const auto& item : written)
            if (item->FileType == type)
                names.push_back(N(item->DisplayName ? item->DisplayName : u""));
        std::sort(names.begin(), names.end());
        return names;
    }
};

std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (std::filesystem::exists(folder))
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

const char* const Volume = R"(
samples = [sample_entry(n, k) for k, n in enumerate(['KICK', 'SNARE', 'HAT'], 3)]
programs = [program_entry('PIANO A', [['KICK']], 0, 0), program_entry('PIANO B', [['SNARE', 'HAT']], 0, 0),
            program_entry('SOLO', [['HAT']], 7, 4)]
open(f + 'vol.ak1', 'wb').write(volume_image(programs + samples))
open(f + 'empty.ak1', 'wb').write(volume_image(samples))
omni = [program_entry('OMNI', [['KICK']], 0, 255), program_entry('CH1', [['SNARE']], 0, 0),
        program_entry('CH2', [['HAT'], ['KICK']], 0, 1)]
open(f + 'omni.ak1', 'wb').write(volume_image(omni + samples))
open(f + 'alone.ak1', 'wb').write(volume_image(omni[:1] + samples))
skipped = [program_entry('OMNI', [['KICK']], 0, 255), program_entry('CH1', [['GONE']], 0, 0)]
open(f + 'skipped.ak1', 'wb').write(volume_image(skipped + samples))
others = [sample_entry(n, k) for k, n in enumerate(['KICK', 'SNARE', 'HAT'], 11)]
open(f + 'other.ak1', 'wb').write(volume_image(programs + others))
)";

// Reading, after reading, after extraction, one report per program of a
// pass (three), and cleaning up: a cancel at any of them leaves neither
// samples nor instruments.
TEST(AkaiDriver, ACancelAtAnyProgressPointEndsWithOneAndTakesBackTheSamples)
{
    const ScratchFolder scratch;
    RunPython(Writer(scratch) + Volume);
    YesDialogs dialogs;
    SetConverterDialogs(&dialogs);
    for (int cancelAt = 0; cancelAt <= 7; ++cancelAt) {
        SCOPED_TRACE(cancelAt);
        DriverRun run;
        const std::string folder = "c" + std::to_string(cancelAt);
        const int result = run.Run(ConvertAkai, scratch, "vol.ak1", 208, folder, 0, cancelAt);
        EXPECT_EQ(run.seen.calls, cancelAt == 0 ? 7 : cancelAt);
        EXPECT_EQ(result, cancelAt == 0 ? 2 : 1);
        if (cancelAt == 0) {
            EXPECT_EQ(FilesIn(run.samples), (std::vector<std::string>{"HAT.wav", "KICK.wav", "SNARE.wav"}));
            EXPECT_EQ(run.Items(271), (std::vector<std::string>{"SOLO", "vol Cmbd 1"}));
        } else {
            EXPECT_TRUE(FilesIn(run.samples).empty()) << FilesIn(run.samples).size();
            // Nor an instrument written before the cancel, naming them.
            EXPECT_TRUE(FilesIn(run.programs).empty()) << FilesIn(run.programs).front();
            EXPECT_TRUE(run.Items(271).empty());
        }
    }
    SetConverterDialogs(nullptr);
}

// A volume cancelled at any report, then another whose samples bear the
// same names converted into the same folders for the same request: the
// files the cancel took back no longer hold their names, so the second
// volume's samples take them unnumbered.
TEST(AkaiDriver, ACancelledVolumesSampleNamesAreFreeAgainForTheRequest)
{
    const ScratchFolder scratch;
    RunPython(Writer(scratch) + Volume);
    YesDialogs dialogs;
    SetConverterDialogs(&dialogs);
    for (int cancelAt = 1; cancelAt <= 7; ++cancelAt) {
        SCOPED_TRACE(cancelAt);
        WrittenSamples record;
        DriverRun cancelled, next;
        cancelled.record = next.record = &record;
        const std::string folder = "c" + std::to_string(cancelAt);
        EXPECT_EQ(cancelled.Run(ConvertAkai, scratch, "vol.ak1", 208, folder, 0, cancelAt), 1);
        ASSERT_EQ(next.Run(ConvertAkai, scratch, "other.ak1", 208, folder), 2);
        EXPECT_EQ(FilesIn(next.samples), (std::vector<std::string>{"HAT.wav", "KICK.wav", "SNARE.wav"}));
        EXPECT_EQ(record.Count(), 3u);
    }
    SetConverterDialogs(nullptr);
}

TEST(AkaiDriver, ListsSamplesAndGroupsOmniPrograms)
{
    const ScratchFolder scratch;
    RunPython(Writer(scratch) + Volume);
    // No program: no sample written, no instrument, success; every
    // sample entry listed with its place in the image.
    DriverRun empty;
    ASSERT_EQ(empty.Run(ConvertAkai, scratch, "empty.ak1", 208, "empty"), 2);
    EXPECT_TRUE(FilesIn(empty.samples).empty());
    EXPECT_EQ(empty.Items(37), (std::vector<std::string>{"HAT", "KICK", "SNARE"}));
    ASSERT_EQ(empty.written.size(), 3u);
    const CSamplerObject& kick = *empty.written[0];
    EXPECT_EQ(kick.LocatorP, 0);
    EXPECT_EQ(kick.LocatorL, 16384);
    EXPECT_EQ(kick.LocatorV, 16384);
    EXPECT_EQ(kick.LocatorS, 4150);
    EXPECT_EQ(N(kick.SourcePath), N(scratch.Path("empty.ak1")));

    struct Case {
        const char* file;
        std::vector<std::string> instruments;
        std::vector<int> zones;
    } cases[] = {
        // The omni program joins each instrument that a channel program ends.
        {"omni.ak1", {"omni Cmbd 1", "omni Cmbd 2"}, {2, 3}},
        // Alone, it makes one of its own.
        {"alone.ak1", {"OMNI"}, {1}},
        // A channel program none of whose zones is added ends no
        // instrument: the omni program is as good as alone.
        {"skipped.ak1", {"OMNI"}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        DriverRun run;
        ASSERT_EQ(run.Run(ConvertAkai, scratch, c.file, 208, std::string("d-") + c.file), 2);
        EXPECT_EQ(run.Items(271), c.instruments);
        std::string script = Writer(scratch);
        for (const std::string& name : c.instruments)
            script += "print(zone_count(r'" + run.programs + "/" + name + ".vqi'))\n";
        const std::string counts = RunPython(script);
        std::string want;
        for (int n : c.zones)
            want += std::to_string(n) + "\n";
        EXPECT_EQ(counts, want);
    }
}

// A program of a volume file alone: its own name, and only the samples it
// names written.
TEST(AkaiDriver, AProgramOfAVolumeFileIsPrunedToItsSamples)
{
    const ScratchFolder scratch;
    RunPython(Writer(scratch) + Volume);
    DriverRun run;
    ASSERT_EQ(run.Run(ConvertAkai, scratch, "vol.ak1", 208, "one", 3 * 8192), 2);
    EXPECT_EQ(run.Items(271), (std::vector<std::string>{"PIANO B"}));
    EXPECT_EQ(FilesIn(run.samples), (std::vector<std::string>{"HAT.wav", "SNARE.wav"}));

    ByteBuffer image = BufferOf(ReadBytes(scratch.Os("vol.ak1")));
    // Samples that cannot be written (their folder would lie below a file)
    // end the conversion with the write's code, before any instrument.
    DriverRun unwritable;
    EXPECT_EQ(unwritable.Run(ConvertAkai, scratch, "vol.ak1", 208, "vol.ak1"), 1);
    EXPECT_TRUE(unwritable.Items(271).empty());

    std::u16string name = u"kept";
    PruneAkaiImageToProgram(image, 5 * 8192, name);
    EXPECT_EQ(name, u"kept") << "no program starts there";
    EXPECT_TRUE(BytesOf(image).substr(0, 12240) == std::string(12240, '\0'));
}

// Ten named zones of which two share a sample: one located file each, the
// parsing reports at 50 % up to the last zone, which reports 90 %.
TEST(AkaiDriver, S5000ProgramsLocateEachSampleOnceAndReportTheirParsing)
{
    const ScratchFolder scratch;
    RunPython(Writer(scratch) + R"(
names = ['S%d' % i for i in range(9)]
for n in names:
    sf.write(f + n + '.wav', np.arange(100, dtype='int16'), 44100, subtype='PCM_16')
zones = names + ['S0']
open(f + 'ten.akp', 'wb').write(akp_program([zones[k:k + 4] for k in (0, 4, 8)]))
open(f + 'lost.akp', 'wb').write(akp_program([['S1', 'NOWHERE']]))
open(f + 'multi.akm', 'wb').write(akm_multi(['ten']))
os.makedirs(f + 'inner')
sf.write(f + 'out.wav', np.arange(100, dtype='int16'), 44100, subtype='PCM_16')
open(f + 'inner/climb.akp', 'wb').write(akp_program([['../out']]))
)");
    YesDialogs dialogs;
    SetConverterDialogs(&dialogs);
    DriverRun run;
    ASSERT_EQ(run.Run(ConvertAkaiS5000, scratch, "ten.akp", 232, "ten"), 2);
    EXPECT_EQ(run.Items(271), (std::vector<std::string>{"ten"}));
    const std::vector<float> parsing(run.seen.fractions.begin() + 3, run.seen.fractions.end() - 1);
    std::vector<float> want(9, 0.5f);
    want.push_back(0.9f);
    EXPECT_EQ(parsing, want);
    EXPECT_EQ(RunPython(Writer(scratch) + "print(zone_count(r'" + run.programs + "/ten.vqi'))\n"), "10\n");

    // Reading, referencing, parsing, one report per zone and writing: a
    // cancel at any of them ends with 1 and no instrument.
    for (int cancelAt = 1; cancelAt <= 14; ++cancelAt) {
        SCOPED_TRACE(cancelAt);
        DriverRun cancelled;
        EXPECT_EQ(cancelled.Run(ConvertAkaiS5000, scratch, "ten.akp", 232, "c" + std::to_string(cancelAt), 0, cancelAt),
                  1);
        EXPECT_EQ(cancelled.seen.calls, cancelAt);
        EXPECT_TRUE(cancelled.Items(271).empty());
    }

    // A sample found nowhere asks the user, who gives none: the
    // conversion ends with that answer and writes nothing.
    DriverRun lost;
    EXPECT_NE(lost.Run(ConvertAkaiS5000, scratch, "lost.akp", 232, "lost"), 2);
    EXPECT_EQ(dialogs.chosen, 1);
    EXPECT_TRUE(lost.Items(271).empty());
    // A zone's name is a file beside the program: "../out" does not reach
    // the sample one folder up, so it is lost like any other.
    DriverRun climb;
    EXPECT_NE(climb.Run(ConvertAkaiS5000, scratch, "inner/climb.akp", 232, "climb"), 2);
    EXPECT_TRUE(climb.Items(271).empty());
    // A multi has no program chunk.
    DriverRun multi;
    EXPECT_EQ(multi.Run(ConvertAkaiS5000, scratch, "multi.akm", 233, "multi"), 1);
    SetConverterDialogs(nullptr);
}

// Counts and sizes that run past the bytes are cut there: each case
// converts what lies inside the file, and nothing beyond it is read.
TEST(AkaiDriver, MalformedProgramsConvertWhatLiesInsideTheirBytes)
{
    const ScratchFolder scratch;
    RunPython(Writer(scratch) + R"(
sf.write(f + 'S0.wav', np.arange(100, dtype='int16'), 44100, subtype='PCM_16')
good = akp_program([['S0', 'S0']])
kgrp = good.index(b'kgrp')
zone = good.index(b'zone')
def patched(at, fmt, value, data=good):
    data = bytearray(data)
    struct.pack_into(fmt, data, at, value)
    return bytes(data)
files = {'kz.akp': patched(kgrp + 4, '<I', 0), 'kn.akp': patched(kgrp + 4, '<I', 0xFFFFFFFF),
         'zn.akp': patched(zone + 4, '<I', 0xFFFFFFFF), 'pc.akp': patched(good.index(b'prg ') + 10, 'B', 255),
         'cut.akp': good[:zone + 20], 'zz.akp': patched(zone + 4, '<I', 0)}
for name, data in files.items():
    open(f + name, 'wb').write(data)
samples = [sample_entry('KICK', 3)]
prog = program_entry('LONG', [['KICK']], 0, 0)
prog['data'] = patched(42, '<H', 255, prog['data'])
high = program_entry('HIGH', [['KICK']], 0, 1)
high['name'] = 'HIGH'
image = bytearray(volume_image([prog, high] + samples))
image[24:36] = bytes(range(200, 212))
struct.pack_into('<H', image, 24 * 3 + 20, 60000)
image[24 * 3 + 16] = S1000_PROGRAM
open(f + 'bad.ak1', 'wb').write(bytes(image))
)");
    struct Case {
        const char* file;
        FileType type;
        std::vector<std::string> instruments;
    } cases[] = {
        {"kz.akp", 232, {"kz"}},
        {"kn.akp", 232, {"kn"}},
        {"zn.akp", 232, {"zn"}},
        {"pc.akp", 232, {"pc"}},
        // The zone's velocities lie past the end: a zone of no velocity.
        {"cut.akp", 232, {}},
        {"zz.akp", 232, {"zz"}},
        // 255 keygroups of which one lies in the image, a name of high
        // bytes, and a program entry whose data lies past the image.
        {"bad.ak1", 208, {"LONG", "_"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        DriverRun run;
        const int result = run.Run(c.type == 232 ? ConvertAkaiS5000 : ConvertAkai, scratch, c.file, c.type,
                                   std::string("d-") + c.file);
        EXPECT_EQ(result, 2);
        EXPECT_EQ(run.Items(271), c.instruments);
    }
}

} // namespace
