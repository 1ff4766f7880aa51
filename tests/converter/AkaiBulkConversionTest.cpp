// Akai CDs and partitions converted whole through the built converter
// library: python-made media (tests/support/akai_media.py) whose first
// partition is empty, the written folders mirroring "Akai CD", the
// partitions and the volumes, or flat with "WriteFlat" on.

#include "converter/drivers/ConverterDialogs.h"
#include "converter/drivers/Translation.h"
#include "converter/dispatch/Dispatch.h"

#include "tests/converter/BulkConversionSupport.h"
#include "tests/converter/ConverterCancelSupport.h"
#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Four partitions: A without volumes, B with two volumes (one named ".."),
// C with one, D without volumes again. Prints the sector where partition B
// starts.
const char* const ThreePartitionCd = R"(
import sys
sys.path.insert(0, r'@SUPPORT@')
from akai_media import *
disk = Disk([128, 256, 128, 128])
ramp = [((i * 37) % 65536) - 32768 for i in range(1500)]
def volume(partition, name, program, sample, channel):
    v = disk.partitions[partition].volume(name, 1)
    v.add(sample, S1000_SAMPLE, sample_object(sample, ramp))
    v.add(program, S1000_PROGRAM, program_object(program, [[sample]], channel=channel))
volume(1, 'STRINGS', 'VIOLA', 'VIOLA C3', 0)
volume(1, '..', 'ESCAPE', 'ESC SAMPLE', 1)
volume(2, 'LAST', 'BASS', 'BASS C1', 2)
disk.write(r'@IMAGE@')
print(disk.starts()[1])
)";

class AkaiBulk : public BulkLibraryTest {
protected:
    // Writes the CD; answers the sector where partition B starts.
    int32_t WriteCd()
    {
        std::string script = ThreePartitionCd;
        script.replace(script.find("@SUPPORT@"), 9, VANTREL_SOURCE_DIR "/tests/support");
        script.replace(script.find("@IMAGE@"), 7, image);
        return std::stoi(RunPython(script));
    }

    ScratchFolder scratch;
    const std::string image = scratch.Os("cd.img");
    const std::string medium = "{" + image + "}";
};

TEST_F(AkaiBulk, AWholeCdPassesOverItsEmptyFirstPartition)
{
    WriteCd();
    std::vector<std::string> paths;
    ASSERT_EQ(ConvertMedium(medium, 10, "CD", scratch.Os("out"), paths), 2);
    EXPECT_EQ(paths.size(), 3u);
    // Each volume's programs in a folder of its own below its partition's;
    // the volume named ".." writes inside its partition's folder; the empty
    // last partition leaves no folder.
    EXPECT_EQ(WrittenTree(scratch.Os("out")), "CD/Akai CD/Partition B/STRINGS/VIOLA.vqi\n"
                                              "CD/Akai CD/Partition B/_/ESCAPE.vqi\n"
                                              "CD/Akai CD/Partition C/LAST/BASS.vqi\n");
    EXPECT_TRUE(std::filesystem::is_directory(scratch.Os("out/CD/Akai CD/Partition C")));
    EXPECT_FALSE(std::filesystem::exists(scratch.Os("out/CD/Akai CD/Partition D")));
}

// The request's name becomes the output folder once a program's or
// sample's extension is gone, and "_" when that leaves ".."; that folder is
// the partition's, with no second one of its name inside it.
TEST_F(AkaiBulk, APartitionWritesIntoOneFolderOfItsNameInsideTheDestination)
{
    const int32_t partitionB = WriteCd();
    // The whole CD converted just before, from the start of a second: the
    // first partition request's session shares its second, and so its log
    // file, as when the tests run in one process; those lines are none of
    // the request's.
    for (const std::time_t now = std::time(nullptr); std::time(nullptr) == now;)
        ::usleep(1000);
    std::vector<std::string> whole;
    ASSERT_EQ(ConvertMedium(medium, 10, "CD", scratch.Os("whole"), whole), 2);
    NewLibraryLogLines();
    const struct {
        const char* name;
        const char* tree;
    } cases[] = {
        {"B", "out/B/STRINGS/VIOLA.vqi\nout/B/_/ESCAPE.vqi\n"},
        {"Partition B", "out/Partition B/STRINGS/VIOLA.vqi\nout/Partition B/_/ESCAPE.vqi\n"},
        {"..", "out/_/STRINGS/VIOLA.vqi\nout/_/_/ESCAPE.vqi\n"},
        {"...pgm", "out/_/STRINGS/VIOLA.vqi\nout/_/_/ESCAPE.vqi\n"},
        {".. .wav", "out/_/STRINGS/VIOLA.vqi\nout/_/_/ESCAPE.vqi\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReloadWithIni("");
        const std::string dest = scratch.Os("dest" + std::to_string(&c - cases));
        std::vector<std::string> paths;
        ASSERT_EQ(ConvertMedium(medium + "\\Partition B", 32, c.name, dest + "/out", paths, partitionB), 2);
        EXPECT_EQ(paths.size(), 2u);
        EXPECT_EQ(WrittenTree(dest), c.tree);
        // A partition request names no CD, partition or volume it enters.
        const std::string log = NewLibraryLogLines();
        EXPECT_NE(log.find("Converting Akai Bulk"), std::string::npos);
        EXPECT_EQ(log.find("Converting Akai CD"), std::string::npos);
        EXPECT_EQ(log.find("Converting Akai Partition: "), std::string::npos);
        EXPECT_EQ(log.find("Converting Akai Volume: "), std::string::npos);
    }
}

// "WriteFlat" as "vconvert.ini" gives it: off, every volume below "Akai
// CD" and its partition; on, straight into the destination folder.
TEST_F(AkaiBulk, WriteFlatPutsEveryVolumeIntoTheDestination)
{
    const int32_t partitionB = WriteCd();
    const char* const nested = "CD/Akai CD/Partition B/STRINGS/VIOLA.vqi\nCD/Akai CD/Partition B/_/ESCAPE.vqi\n"
                               "CD/Akai CD/Partition C/LAST/BASS.vqi\n";
    const char* const flat = "CD/LAST/BASS.vqi\nCD/STRINGS/VIOLA.vqi\nCD/_/ESCAPE.vqi\n";
    const struct {
        const char* line;
        const char* tree;
        bool logged;
    } cases[] = {
        {"", nested, false},          {"WriteFlat=no\r\n", nested, false}, {"WriteFlat=0\r\n", nested, false},
        {"writeflat = yes\r\n", flat, true}, {"WriteFlat=1\r\n", flat, true},
    };
    // The log names the medium as the caller's drive-letter path.
    std::string source = "{C:" + image + "}";
    std::replace(source.begin(), source.end(), '/', '\\');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ReloadWithIni(c.line);
        const std::string out = scratch.Os("out" + std::to_string(&c - cases));
        std::vector<std::string> paths;
        ASSERT_EQ(ConvertMedium(medium, 10, "CD", out, paths), 2);
        EXPECT_EQ(WrittenTree(out), c.tree);
        const std::string log = NewLibraryLogLines();
        EXPECT_EQ(log.find("Writing Akai flat") != std::string::npos, c.logged);
        // The walk names what it enters, flat or not.
        for (const std::string& line :
             {std::string("Converting Akai Bulk"), std::string("Converting Akai CD"),
              "Converting Akai Partition: " + source + "\\Partition B",
              "Converting Akai Volume: " + source + "\\Partition B\\STRINGS",
              "Converting Akai Volume: " + source + "\\Partition C\\LAST"})
            EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    // A partition request writes flat too: no folder of the partition's
    // name below the request's own.
    ReloadWithIni("WriteFlat=1\r\n");
    std::vector<std::string> paths;
    ASSERT_EQ(ConvertMedium(medium + "\\Partition B", 32, "B", scratch.Os("partition"), paths, partitionB), 2);
    EXPECT_EQ(WrittenTree(scratch.Os("partition")), "B/STRINGS/VIOLA.vqi\nB/_/ESCAPE.vqi\n");
    ReloadWithIni("");
}

// Volumes whose names make one folder (".." and "." both "_", beside a
// volume named "_"), each with a program and a sample of the same names:
// each keeps a folder of its own, numbered after the first, flat or not.
TEST_F(AkaiBulk, VolumesWhoseNamesMakeOneFolderKeepAFolderEach)
{
    RunPython(R"(
import sys
sys.path.insert(0, r')" VANTREL_SOURCE_DIR R"(/tests/support')
from akai_media import *
disk = Disk([256])
for name, length in (('..', 1500), ('.', 900), ('_', 700)):
    v = disk.partitions[0].volume(name, 1)
    v.add('PIANO C3', S1000_SAMPLE, sample_object('PIANO C3', [(i * 37) % 30000 for i in range(length)]))
    v.add('PIANO', S1000_PROGRAM, program_object('PIANO', [['PIANO C3']], channel=0))
disk.write(r')" + image + R"(')
)");
    const struct {
        const char* ini;
        const char* folder;
    } cases[] = {{"", "CD/Akai CD/Partition A/"}, {"WriteFlat=1\r\n", "CD/"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        ReloadWithIni(c.ini);
        const std::string out = scratch.Os("out" + std::to_string(&c - cases));
        std::vector<std::string> paths;
        ASSERT_EQ(ConvertMedium(medium, 10, "CD", out, paths), 2);
        const std::string folder = c.folder;
        EXPECT_EQ(WrittenTree(out), folder + "_ 1/PIANO.vqi\n" + folder + "_ 2/PIANO.vqi\n" + folder + "_/PIANO.vqi\n");
        // Each sample file beside its program, of its own volume's length.
        std::vector<std::uintmax_t> sizes;
        for (const char* volume : {"_", "_ 1", "_ 2"})
            sizes.push_back(std::filesystem::file_size(out + "/" + folder + volume + "/PIANO C3.wav"));
        EXPECT_GT(sizes[0], sizes[1]);
        EXPECT_GT(sizes[1], sizes[2]);
    }
    ReloadWithIni("");
}

// Volumes converted into the one folder of their partition (the folder
// option 0), each with a program PIANO on a sample of its own: the second
// volume's program gets a numbered file instead of writing over the
// first's, and each plays its own volume's sample, flat or not.
TEST_F(AkaiBulk, VolumesSharingAFolderKeepProgramsOfOneNameApart)
{
    RunPython(R"(
import sys
sys.path.insert(0, r')" VANTREL_SOURCE_DIR R"(/tests/support')
from akai_media import *
disk = Disk([256])
for name in ('ONE', 'TWO'):
    v = disk.partitions[0].volume(name, 1)
    v.add(name + ' C3', S1000_SAMPLE, sample_object(name + ' C3', [(i * 37) % 30000 for i in range(900)]))
    v.add('PIANO', S1000_PROGRAM, program_object('PIANO', [[name + ' C3']], channel=0))
disk.write(r')" + image + R"(')
)");
    const struct {
        const char* ini;
        const char* folder;
    } cases[] = {{"", "CD/Akai CD/Partition A/"}, {"WriteFlat=1\r\n", "CD/"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        ReloadWithIni(c.ini);
        const std::string out = scratch.Os("shared" + std::to_string(&c - cases));
        std::vector<std::string> paths;
        ASSERT_EQ(ConvertMedium(medium, 10, "CD", out, paths, 0, 0, 0, 0), 2);
        const std::string folder = c.folder;
        EXPECT_EQ(WrittenTree(out), folder + "PIANO 1.vqi\n" + folder + "PIANO.vqi\n");
        EXPECT_EQ(ZoneSampleFiles(out + "/" + folder + "PIANO.vqi"), "ONE C3.wav\n");
        EXPECT_EQ(ZoneSampleFiles(out + "/" + folder + "PIANO 1.vqi"), "TWO C3.wav\n");
    }
    ReloadWithIni("");
}

// Volumes of two partitions converted into shared folders (the folder
// option 0), each with a sample "PIANO C3" of a length of its own: a sample
// whose file an earlier volume of the request wrote into the folder gets
// the next free number instead of writing over it, so that each program
// plays its own volume's sample; per partition only the volumes of one
// partition share a folder, flat all three. Converted again into the same
// folder, the request replaces its own files.
TEST_F(AkaiBulk, VolumesSharingAFolderKeepSamplesOfOneNameApart)
{
    RunPython(R"(
import sys
sys.path.insert(0, r')" VANTREL_SOURCE_DIR R"(/tests/support')
from akai_media import *
disk = Disk([256, 256])
for partition, name, program, length in ((0, 'ONE', 'FIRST', 900), (0, 'TWO', 'SECOND', 600), (1, 'THREE', 'THIRD', 300)):
    v = disk.partitions[partition].volume(name, 1)
    v.add('PIANO C3', S1000_SAMPLE, sample_object('PIANO C3', [(i * 37) % 30000 for i in range(length)]))
    v.add(program, S1000_PROGRAM, program_object(program, [['PIANO C3']], channel=0))
disk.write(r')" + image + R"(')
)");
    const struct {
        const char* ini;
        const char* first;  // the folder of the first partition's volumes
        const char* second; // the folder of the second's
        const char* third;  // the sample file the third program plays
        const char* samples;  // the sample files of the first folder
    } cases[] = {
        {"", "CD/Akai CD/Partition A/", "CD/Akai CD/Partition B/", "PIANO C3.wav",
         "PIANO C3 1.wav\nPIANO C3.wav\n"},
        {"WriteFlat=1\r\n", "CD/", "CD/", "PIANO C3 2.wav", "PIANO C3 1.wav\nPIANO C3 2.wav\nPIANO C3.wav\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        ReloadWithIni(c.ini);
        const std::string out = scratch.Os("samples" + std::to_string(&c - cases));
        const std::string first = out + "/" + c.first, second = out + "/" + c.second;
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass);
            std::vector<std::string> paths;
            ASSERT_EQ(ConvertMedium(medium, 10, "CD", out, paths, 0, 0, 0, 0), 2);
            EXPECT_EQ(SampleFilesIn(first), c.samples);
            if (second != first)
                EXPECT_EQ(SampleFilesIn(second), "PIANO C3.wav\n");
            EXPECT_EQ(ZoneSampleFiles(first + "FIRST.vqi"), "PIANO C3.wav\n");
            EXPECT_EQ(ZoneSampleFiles(first + "SECOND.vqi"), "PIANO C3 1.wav\n");
            EXPECT_EQ(ZoneSampleFiles(second + "THIRD.vqi"), std::string(c.third) + "\n");
            EXPECT_GT(std::filesystem::file_size(first + "PIANO C3.wav"),
                      std::filesystem::file_size(first + "PIANO C3 1.wav"));
            EXPECT_GT(std::filesystem::file_size(first + "PIANO C3 1.wav"),
                      std::filesystem::file_size(second + c.third));
        }
    }
    ReloadWithIni("");
}

// Volumes of one partition converted into one folder (the folder option
// 0): ONE and TWO hold the same sample "PIANO C3", THREE another of that
// name. TWO's program plays the file ONE wrote, unwritten; THREE's sample
// takes the next free number, so that the folder holds each sound once.
void WriteSharedSampleCd(const std::string& image)
{
    RunPython(R"(
import sys
sys.path.insert(0, r')" VANTREL_SOURCE_DIR R"(/tests/support')
from akai_media import *
disk = Disk([256])
for name, program, length in (('ONE', 'FIRST', 900), ('TWO', 'SECOND', 900), ('THREE', 'THIRD', 300)):
    v = disk.partitions[0].volume(name, 1)
    v.add('PIANO C3', S1000_SAMPLE, sample_object('PIANO C3', [(i * 37) % 30000 for i in range(length)]))
    v.add(program, S1000_PROGRAM, program_object(program, [['PIANO C3']], channel=0))
disk.write(r')" + image + R"(')
)");
}

TEST_F(AkaiBulk, VolumesSharingAFolderShareTheFileOfTheSameSample)
{
    WriteSharedSampleCd(image);
    const std::string out = scratch.Os("shared");
    const std::string folder = out + "/CD/Akai CD/Partition A/";
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        std::vector<std::string> paths;
        ASSERT_EQ(ConvertMedium(medium, 10, "CD", out, paths, 0, 0, 0, 0), 2);
        EXPECT_EQ(SampleFilesIn(folder), "PIANO C3 1.wav\nPIANO C3.wav\n");
        EXPECT_EQ(ZoneSampleFiles(folder + "FIRST.vqi"), "PIANO C3.wav\n");
        EXPECT_EQ(ZoneSampleFiles(folder + "SECOND.vqi"), "PIANO C3.wav\n");
        EXPECT_EQ(ZoneSampleFiles(folder + "THIRD.vqi"), "PIANO C3 1.wav\n");
        EXPECT_GT(std::filesystem::file_size(folder + "PIANO C3.wav"),
                  std::filesystem::file_size(folder + "PIANO C3 1.wav"));
    }
}

// Volumes of one partition converted into one folder: TWO holds ONE's
// sample "PIANO C3" and a second, shorter sample of that name. The first
// plays ONE's file; the second takes the next free number, the one the
// shared sample did not need.
TEST_F(AkaiBulk, ASharedSampleLeavesNoGapInItsVolumesNumbers)
{
    RunPython(R"(
import sys
sys.path.insert(0, r')" VANTREL_SOURCE_DIR R"(/tests/support')
from akai_media import *
disk = Disk([256])
for name, program, lengths in (('ONE', 'FIRST', (900,)), ('TWO', 'SECOND', (900, 300))):
    v = disk.partitions[0].volume(name, 1)
    for length in lengths:
        v.add('PIANO C3', S1000_SAMPLE, sample_object('PIANO C3', [(i * 37) % 30000 for i in range(length)]))
    v.add(program, S1000_PROGRAM, program_object(program, [['PIANO C3']], channel=0))
disk.write(r')" + image + R"(')
)");
    const std::string out = scratch.Os("gap");
    const std::string folder = out + "/CD/Akai CD/Partition A/";
    std::vector<std::string> paths;
    ASSERT_EQ(ConvertMedium(medium, 10, "CD", out, paths, 0, 0, 0, 0), 2);
    EXPECT_EQ(SampleFilesIn(folder), "PIANO C3 1.wav\nPIANO C3.wav\n");
    EXPECT_GT(std::filesystem::file_size(folder + "PIANO C3.wav"),
              std::filesystem::file_size(folder + "PIANO C3 1.wav"));
}

// The CD above cancelled at each of its reports: a volume's cancel takes
// back the sample files it wrote, but not the file an earlier volume wrote
// and it shares, so that every instrument left finds the file it plays
// (as the uncancelled conversion shows them).
TEST_F(AkaiBulk, ACancelledVolumeKeepsTheFileAnEarlierVolumeSharesWithIt)
{
    WriteSharedSampleCd(image);
    YesDialogs dialogs;
    SetConverterDialogs(&dialogs);
    const auto run = [&](int cancelAt, const std::string& out) {
        std::u16string folder = FromOsPath(out);
        CSamplerObject request;
        request.SetPathAndName(u"CD", FromOsPath(medium));
        request.DestProgramPath = DuplicateString(folder.c_str());
        request.FileType = 10;
        request.Translate = 1;
        ConversionOptions options{};
        ProgressSeen seen;
        seen.cancelAt = cancelAt;
        ProgressSink sink{};
        DispatchTranslation(nullptr, request, &options, nullptr, SeeProgressAndCancel, nullptr, sink, &seen);
        return seen.calls;
    };
    const char* const plays[][2] = {
        {"FIRST.vqi", "PIANO C3.wav"}, {"SECOND.vqi", "PIANO C3.wav"}, {"THIRD.vqi", "PIANO C3 1.wav"}};
    const std::string whole = scratch.Os("whole") + "/CD/Akai CD/Partition A/";
    const int reports = run(0, scratch.Os("whole"));
    ASSERT_GT(reports, 6);
    for (const auto& [instrument, sample] : plays) {
        ASSERT_TRUE(std::filesystem::exists(whole + instrument)) << instrument;
        ASSERT_TRUE(std::filesystem::exists(whole + sample)) << sample;
    }
    int instruments = 0;
    for (int cancelAt = 2; cancelAt <= reports; ++cancelAt) {
        SCOPED_TRACE(cancelAt);
        const std::string out = scratch.Os("cancel" + std::to_string(cancelAt));
        run(cancelAt, out);
        const std::string folder = out + "/CD/Akai CD/Partition A/";
        for (const auto& [instrument, sample] : plays) {
            if (!std::filesystem::exists(folder + instrument))
                continue;
            ++instruments;
            EXPECT_TRUE(std::filesystem::exists(folder + sample)) << instrument << " plays " << sample;
        }
    }
    SetConverterDialogs(nullptr);
    EXPECT_GT(instruments, 0) << "no cancel came after the first volume";
}

// A CD whose one partition holds a volume without programs converts
// nothing: the folders the walk made for the CD and the partition are
// removed again when the walk ends, while a partition's folder that was
// there before the request stays.
TEST_F(AkaiBulk, ACdThatConvertsNothingLeavesNoFolderOfItsWalk)
{
    RunPython(R"(
import sys
sys.path.insert(0, r')" VANTREL_SOURCE_DIR R"(/tests/support')
from akai_media import *
disk = Disk([256])
v = disk.partitions[0].volume('SAMPLES', 1)
v.add('LONE C3', S1000_SAMPLE, sample_object('LONE C3', [(i * 37) % 30000 for i in range(900)]))
disk.write(r')" + image + R"(')
)");
    for (const int32_t folderOption : {0, 1}) {
        for (const bool before : {false, true}) {
            SCOPED_TRACE(std::to_string(folderOption) + (before ? " folder there before" : ""));
            const std::string out =
                scratch.Os("nothing" + std::to_string(folderOption) + (before ? "-before" : ""));
            if (before)
                std::filesystem::create_directories(out + "/CD/Akai CD/Partition A");
            std::vector<std::string> paths;
            ConvertMedium(medium, 10, "CD", out, paths, 0, 0, 0, folderOption);
            EXPECT_TRUE(paths.empty());
            EXPECT_TRUE(std::filesystem::is_directory(out + "/CD"));
            EXPECT_EQ(std::filesystem::exists(out + "/CD/Akai CD"), before);
            EXPECT_EQ(std::filesystem::is_directory(out + "/CD/Akai CD/Partition A"), before);
            if (before)
                EXPECT_TRUE(std::filesystem::is_empty(out + "/CD/Akai CD/Partition A"));
        }
    }
}

// A partition request named with trailing blanks whose folder the walk
// makes (the dispatcher names none where option word 14 is set): the
// folder loses the blanks, as the volumes' conversions trim them from
// their program folders, so that each program lies beside its samples
// whether the volumes share the folder or get one each.
TEST_F(AkaiBulk, APartitionFolderNamedWithTrailingBlanksHoldsProgramsAndSamplesAlike)
{
    const int32_t partitionB = WriteCd();
    const struct {
        int32_t folderOption;
        const char* tree;
        const char* viola;
        const char* samples;
        const char* sampleFiles;
    } cases[] = {
        {0, "B/ESCAPE.vqi\nB/VIOLA.vqi\n", "B/VIOLA.vqi", "B", "ESC SAMPLE.wav\nVIOLA C3.wav\n"},
        {1, "B/STRINGS/VIOLA.vqi\nB/_/ESCAPE.vqi\n", "B/STRINGS/VIOLA.vqi", "B/STRINGS", "VIOLA C3.wav\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folderOption);
        const std::string dest = scratch.Os("blanks" + std::to_string(&c - cases));
        std::u16string source = U(medium + "\\Partition B"), display = u"B  ", programs = U(dest);
        SamplerObject request{};
        request.SourcePath = source.data();
        request.DisplayName = display.data();
        request.DestProgramPath = programs.data();
        request.DestSamplePath = programs.data();
        request.FileType = 32;
        request.LocatorL = partitionB;
        request.Translate = 1;
        ConversionOptions options{};
        options.words[2] = c.folderOption;
        options.words[14] = 1;
        std::vector<std::string> paths;
        ASSERT_EQ(entry(nullptr, &request, &options, nullptr, nullptr, CollectWrittenInstruments, &paths), 2);
        EXPECT_EQ(WrittenTree(dest), c.tree);
        EXPECT_EQ(ZoneSampleFiles(dest + "/" + c.viola), "VIOLA C3.wav\n");
        EXPECT_EQ(SampleFilesIn(dest + "/" + c.samples), c.sampleFiles);
        EXPECT_FALSE(std::filesystem::exists(dest + "/B  "));
    }
}

// A volume conversion that writes one instrument the first time it is
// called and fails the second time.
int akaiBulkVolumeCalls = 0;
int FailSecondVolume(TranslationCall& call)
{
    if (++akaiBulkVolumeCalls == 2)
        return ResultFailed;
    auto written = std::make_unique<CSamplerObject>();
    written->SetPathAndName(u"FIRST", u"/written/FIRST.vqi");
    written->FileType = 271;
    call.written->push_back(std::move(written));
    return ResultDone;
}

TEST_F(AkaiBulk, AFailedOrCancelledVolumeEndsTheWalkAndTheRequestFails)
{
    WriteCd();
    const std::u16string source = FromOsPath(medium), display = u"CD", out = FromOsPath(scratch.Os("direct"));
    CSamplerObject request;
    request.SetPathAndName(display, source);
    request.DestProgramPath = DuplicateString(out.c_str());
    request.FileType = 10;
    request.Translate = 1;
    ConversionOptions options{};
    ProgressSink sink{};

    // What the walk wrote before the failure stays on disk, and the caller
    // hears of it.
    akaiBulkVolumeCalls = 0;
    SetTranslationDriver(33, FailSecondVolume);
    std::vector<std::string> handed;
    const int failed = DispatchTranslation(nullptr, request, &options, nullptr, nullptr, CollectWrittenInstruments,
                                           sink, &handed);
    SetTranslationDriver(33, BuiltInDriver(DriverId::Akai));
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(akaiBulkVolumeCalls, 2);
    EXPECT_EQ(handed, std::vector<std::string>{"/written/FIRST.vqi"});

    // A cancel confirmed at any report of a volume's conversion (the first
    // report is the request's own) asks once, ends the walk and fails the
    // request.
    ExpectACancelAtAnyReportFailsTheRequest(request, options, 6);
}

} // namespace
