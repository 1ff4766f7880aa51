// Roland S-7xx disks converted whole through the built converter library:
// a python-made disk (tests/support/roland_media.py) given as an image, as
// its "Performances" folder and as an ".sdk" file holding the disk.

#include "converter/drivers/ConverterDialogs.h"
#include "converter/drivers/Translation.h"
#include "converter/dispatch/Dispatch.h"

#include "tests/converter/BulkConversionSupport.h"
#include "tests/converter/ConverterCancelSupport.h"
#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Patches ZERO, ALLKEYS and SPLIT, and the performance LAYERS that layers
// ALLKEYS and SPLIT on one channel and plays ZERO alone on another.
const char* const PatchesAndPerformanceDisk = R"(
import sys, shutil
sys.path.insert(0, r'@SUPPORT@')
from roland_media import *
d = Disk(clusters=40)
d.volume(0, 'VOLUME', [2])
d.performance(2, 'LAYERS', [2, 5, 0], extra={48: 0x00, 49: 0x01, 64: 0x80, 65: 0x80, 66: 0x80})
d.patch(2, 'ALLKEYS', [7] * 88)
d.patch(5, 'SPLIT', [3] * 44 + [EMPTY] * 4 + [7] * 40)
d.patch(0, 'ZERO', [3, 7, 7, 3])
d.partial(7, 'P7', [10])
d.partial(3, 'P3', [11])
d.sample(10, sample_record('RAMP', 0, 50, 3000), [(i * 7) % 30000 - 15000 for i in range(4000)], [2, 3])
d.sample(11, sample_record('SAW', 0, 50, 2000), [(i * 11) % 30000 - 15000 for i in range(3000)], [4, 5])
d.save(r'@FOLDER@/disk.img', counts=(1, 1, 3, 2, 2))
shutil.copy(r'@FOLDER@/disk.img', r'@FOLDER@/disk.sdk')
)";

class RolandBulk : public BulkLibraryTest {
protected:
    void SetUp() override
    {
        BulkLibraryTest::SetUp();
        std::string script = PatchesAndPerformanceDisk;
        script.replace(script.find("@SUPPORT@"), 9, VANTREL_SOURCE_DIR "/tests/support");
        for (std::size_t at; (at = script.find("@FOLDER@")) != std::string::npos;)
            script.replace(at, 8, scratch.Os());
        RunPython(script);
    }

    ScratchFolder scratch;
    const std::string medium = "{" + scratch.Os("disk.img") + "}";
};

TEST_F(RolandBulk, ADiskConvertsItsPatchesAndItsPerformancesFolderItsPerformances)
{
    const struct {
        std::string source;
        FileType type;
        const char* display;
        const char* tree;
    } cases[] = {
        {medium, 14, "Disk",
         "Disk/Roland CD/ALLKEYS/ALLKEYS.vqi\nDisk/Roland CD/SPLIT/SPLIT.vqi\nDisk/Roland CD/ZERO/ZERO.vqi\n"},
        {medium + "\\Performances", 66, "Performances",
         "Performances/Roland CD/LAYERS/LAYERS MIDI 1.vqi\nPerformances/Roland CD/LAYERS/ZERO.vqi\n"},
        // A disk in an ".sdk" file is walked as the disk.
        {scratch.Os("disk.sdk"), 264, "disk",
         "disk/Roland CD/ALLKEYS/ALLKEYS.vqi\ndisk/Roland CD/SPLIT/SPLIT.vqi\ndisk/Roland CD/ZERO/ZERO.vqi\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display);
        const std::string out = scratch.Os("out" + std::to_string(&c - cases));
        std::vector<std::string> paths;
        ASSERT_EQ(ConvertMedium(c.source, c.type, c.display, out, paths), 2);
        EXPECT_EQ(WrittenTree(out), c.tree);
    }
}

// Two patches of one name, ALLKEYS on sample RAMP and a second ALLKEYS on
// SAW and RAMP: each keeps a folder of its own, numbered after the first,
// so that neither overwrites the other's instrument, on the disk walked
// as an image and as an ".sdk" file; converted into one folder (the folder
// option 0), each keeps a file of its own there.
TEST_F(RolandBulk, PatchesOfOneNameKeepAFolderEach)
{
    std::string script = PatchesAndPerformanceDisk;
    script.replace(script.find("@SUPPORT@"), 9, VANTREL_SOURCE_DIR "/tests/support");
    script.replace(script.find("'SPLIT'"), 7, "'ALLKEYS'");
    for (std::size_t at; (at = script.find("@FOLDER@/disk")) != std::string::npos;)
        script.replace(at, 13, scratch.Os("same"));
    RunPython(script);
    const struct {
        std::string source;
        FileType type;
        const char* display;
        int32_t folderOption;
    } cases[] = {
        {"{" + scratch.Os("same.img") + "}", 14, "Disk", 1},
        {scratch.Os("same.sdk"), 264, "same", 1},
        {"{" + scratch.Os("same.img") + "}", 14, "Disk", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.display) + " folder option " + std::to_string(c.folderOption));
        const std::string out = scratch.Os("same" + std::to_string(&c - cases));
        std::vector<std::string> paths;
        ASSERT_EQ(ConvertMedium(c.source, c.type, c.display, out, paths, 0, 0, 0, c.folderOption), 2);
        const std::string cd = std::string(c.display) + "/Roland CD/";
        if (c.folderOption == 0) {
            EXPECT_EQ(WrittenTree(out), cd + "ALLKEYS 1.vqi\n" + cd + "ALLKEYS.vqi\n" + cd + "ZERO.vqi\n");
            EXPECT_EQ(ZoneSampleFiles(out + "/" + cd + "ALLKEYS.vqi"), "RAMP.wav\n");
            EXPECT_EQ(ZoneSampleFiles(out + "/" + cd + "ALLKEYS 1.vqi"), "RAMP.wav\nSAW.wav\n");
            continue;
        }
        EXPECT_EQ(WrittenTree(out),
                  cd + "ALLKEYS 1/ALLKEYS.vqi\n" + cd + "ALLKEYS/ALLKEYS.vqi\n" + cd + "ZERO/ZERO.vqi\n");
        EXPECT_EQ(SampleFilesIn(out + "/" + cd + "ALLKEYS"), "RAMP.wav\n");
        EXPECT_EQ(SampleFilesIn(out + "/" + cd + "ALLKEYS 1"), "RAMP.wav\nSAW.wav\n");
    }
}

// Patches whose samples are different sounds of one name, TONE: converted
// into one folder (the folder option 0), each patch plays a file of its
// own, the longer sound's file larger, and converting the disk again
// replaces the same two files; so too when the first patches play one
// sound only and a later patch only the other, whose name their file took.
TEST_F(RolandBulk, DifferentSamplesOfOneNameKeepAFileEach)
{
    for (const bool splitOnSaw : {false, true}) {
        SCOPED_TRACE(splitOnSaw ? "ZERO plays RAMP only, SPLIT SAW only" : "ZERO and SPLIT play both");
        std::string script = PatchesAndPerformanceDisk;
        script.replace(script.find("@SUPPORT@"), 9, VANTREL_SOURCE_DIR "/tests/support");
        script.replace(script.find("'RAMP'"), 6, "'TONE'");
        script.replace(script.find("'SAW'"), 5, "'TONE'");
        if (splitOnSaw) {
            script.replace(script.find("[3] * 44 + [EMPTY] * 4 + [7] * 40"), 33, "[3] * 88");
            script.replace(script.find("[3, 7, 7, 3]"), 12, "[7, 7, 7, 7]");
        }
        const std::string name = splitOnSaw ? "saw" : "tone";
        for (std::size_t at; (at = script.find("@FOLDER@/disk")) != std::string::npos;)
            script.replace(at, 13, scratch.Os(name));
        RunPython(script);
        const std::string out = scratch.Os(name + "s");
        const std::string cd = out + "/Disk/Roland CD/";
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass);
            std::vector<std::string> paths;
            ASSERT_EQ(ConvertMedium("{" + scratch.Os(name + ".img") + "}", 14, "Disk", out, paths, 0, 0, 0, 0), 2);
            const std::string allKeys = ZoneSampleFiles(cd + "ALLKEYS.vqi");
            const std::string zero = ZoneSampleFiles(cd + "ZERO.vqi");
            const std::string samples = SampleFilesIn(cd);
            ASSERT_EQ(std::count(samples.begin(), samples.end(), '\n'), 2) << samples;
            ASSERT_EQ(std::count(allKeys.begin(), allKeys.end(), '\n'), 1) << allKeys;
            EXPECT_NE(zero.find(allKeys), std::string::npos) << "ZERO plays ALLKEYS's sound";
            EXPECT_EQ(std::count(zero.begin(), zero.end(), '\n'), splitOnSaw ? 1 : 2) << zero;
            const std::string other = samples.substr(0, allKeys.size()) == allKeys
                                          ? samples.substr(allKeys.size())
                                          : samples.substr(0, samples.find('\n') + 1);
            EXPECT_GT(std::filesystem::file_size(cd + allKeys.substr(0, allKeys.size() - 1)),
                      std::filesystem::file_size(cd + other.substr(0, other.size() - 1)))
                << "ALLKEYS plays the longer sound";
            if (splitOnSaw)
                EXPECT_EQ(ZoneSampleFiles(cd + "SPLIT.vqi"), other) << "SPLIT plays the shorter sound";
        }
    }
}

// A patch conversion that fails.
int rolandBulkPatchCalls = 0;
int FailEveryPatch(TranslationCall&)
{
    ++rolandBulkPatchCalls;
    return ResultFailed;
}

TEST_F(RolandBulk, AFailedPatchEndsTheWalkAndTheRequestFails)
{
    CSamplerObject request;
    request.SetPathAndName(u"Disk", FromOsPath(medium));
    const std::u16string out = FromOsPath(scratch.Os("failed"));
    request.DestProgramPath = DuplicateString(out.c_str());
    request.FileType = 14;
    request.Translate = 1;
    ConversionOptions options{};
    ProgressSink sink{};
    rolandBulkPatchCalls = 0;
    SetTranslationDriver(62, FailEveryPatch);
    const int result = DispatchTranslation(nullptr, request, &options, nullptr, nullptr, nullptr, sink, nullptr);
    SetTranslationDriver(62, BuiltInDriver(DriverId::Roland));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(rolandBulkPatchCalls, 1);
}

// A cancel confirmed at any report of a patch's conversion (the first
// report is the request's own) asks once, ends the walk and fails the
// request.
TEST_F(RolandBulk, ACancelAtAnyReportEndsTheWalkAndTheRequestFails)
{
    CSamplerObject request;
    request.SetPathAndName(u"Disk", FromOsPath(medium));
    const std::u16string out = FromOsPath(scratch.Os("cancelled"));
    request.DestProgramPath = DuplicateString(out.c_str());
    request.FileType = 14;
    request.Translate = 1;
    ConversionOptions options{};
    ExpectACancelAtAnyReportFailsTheRequest(request, options, 3);
}

} // namespace
