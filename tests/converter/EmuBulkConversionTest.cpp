// E-mu media converted whole through the built converter library:
// python-made disks (tests/support/emu_media.py) whose folders hold E4
// banks, the first folder empty, written as "Emu CD", a folder per
// partition and a folder per bank.

#include "converter/drivers/ConverterDialogs.h"
#include "converter/drivers/Translation.h"
#include "converter/dispatch/Dispatch.h"

#include "tests/converter/BulkConversionSupport.h"
#include "tests/converter/ConverterCancelSupport.h"
#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Four folders: "Empty" without banks, "Strings" with the banks "Violins"
// and "..", ".." with "Solo", and "Drums" with "Kit"; and a second disk of
// one folder with "Violins" and "..".
const char* const FolderedEmuDisk = R"(
import sys
sys.path.insert(0, r'@SUPPORT@')
from emu_media import *
def bank(preset):
    sample = e4_sample(0, 'Tone', [((i * 37) % 2000) - 1000 for i in range(3000)])
    return e4_bank([e4_preset(0, preset, [e4_voice([e4_zone(0)])]), sample])[0]
banks = [('Violins', bank('Bowed'), b'E4B0'), ('..', bank('Up'), b'E4B0'), ('Solo', bank('Lead'), b'E4B0'),
         ('Kit', bank('Snare'), b'E4B0')]
disk(banks, folders=[('Empty', []), ('Strings', [0, 1]), ('..', [2]), ('Drums', [3])], path=r'@IMAGE@')
disk(banks[:2], path=r'@IMAGE@.one')
)";

class EmuBulk : public BulkLibraryTest {
protected:
    void SetUp() override
    {
        BulkLibraryTest::SetUp();
        std::string script = FolderedEmuDisk;
        script.replace(script.find("@SUPPORT@"), 9, VANTREL_SOURCE_DIR "/tests/support");
        for (std::size_t at; (at = script.find("@IMAGE@")) != std::string::npos;)
            script.replace(at, 7, image);
        RunPython(script);
    }

    // Writes a disk whose folder "Strings" holds the banks first and second,
    // and a disk of one folder with both: each bank a preset "Same" on a
    // sample "Tone", 3000 frames long in the first and 2000 in the second.
    // Gives the first disk's path.
    std::string TwoBanksOfOnePreset(const char* file, const char* first, const char* second)
    {
        const std::string other = scratch.Os(file);
        RunPython(std::string(R"(
import sys
sys.path.insert(0, r')" VANTREL_SOURCE_DIR R"(/tests/support')
from emu_media import *
def bank(preset, length):
    sample = e4_sample(0, 'Tone', [((i * 37) % 2000) - 1000 for i in range(length)])
    return e4_bank([e4_preset(0, preset, [e4_voice([e4_zone(0)])]), sample])[0]
banks = [(')") + first + R"(', bank('Same', 3000), b'E4B0'), (')" + second + R"(', bank('Same', 2000), b'E4B0')]
disk(banks, folders=[('Empty', []), ('Strings', [0, 1])], path=r')" + other + R"(')
disk(banks, path=r')" + other + R"(.one')
)");
        return other;
    }

    ScratchFolder scratch;
    const std::string image = scratch.Os("emu.img");
    const std::string medium = "{" + image + "}";
};

TEST_F(EmuBulk, AWholeDiskWritesAFolderPerPartitionAndBank)
{
    std::vector<std::string> paths;
    ASSERT_EQ(ConvertMedium(medium, 11, "Disk", scratch.Os("out"), paths), 2);
    EXPECT_EQ(paths.size(), 4u);
    // Each bank's folder is the one its own conversion writes into, with no
    // second folder of the bank's name inside it.
    EXPECT_EQ(WrittenTree(scratch.Os("out")), "Disk/Emu CD/Drums/Kit/Snare.vqi\n"
                                              "Disk/Emu CD/Strings/Violins/Bowed.vqi\n"
                                              "Disk/Emu CD/Strings/_/Up.vqi\n"
                                              "Disk/Emu CD/_/Solo/Lead.vqi\n");
    for (const char* sample : {"Drums/Kit", "Strings/Violins", "Strings/_", "_/Solo"})
        EXPECT_TRUE(std::filesystem::is_regular_file(scratch.Os("out/Disk/Emu CD/") + sample + "/Tone.wav")) << sample;
}

TEST_F(EmuBulk, ADiskOfOneFolderConvertsItsBanksWithoutFoldersOfTheirOwn)
{
    std::vector<std::string> paths;
    ASSERT_EQ(ConvertMedium("{" + image + ".one}", 11, "One", scratch.Os("out"), paths), 2);
    EXPECT_EQ(paths.size(), 2u);
    EXPECT_EQ(WrittenTree(scratch.Os("out")), "One/Emu CD/Violins/Bowed.vqi\nOne/Emu CD/_/Up.vqi\n");
}

// The request's folder is the partition's, "_" for a name of "..", with
// no second one of its name inside it; below it each bank's conversion
// makes the bank's folder.
TEST_F(EmuBulk, APartitionWritesIntoOneFolderOfItsNameInsideTheDestination)
{
    const struct {
        const char* folder;
        const char* name;
        int32_t parent, banks;
        const char* tree;
    } cases[] = {
        {"/..", "..", 64, 1, "out/_/Solo/Lead.vqi\n"},
        {"/Strings", "Strings", 32, 2, "out/Strings/Violins/Bowed.vqi\nout/Strings/_/Up.vqi\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dest = scratch.Os("dest" + std::to_string(&c - cases));
        std::vector<std::string> paths;
        ASSERT_EQ(ConvertMedium(medium + c.folder, 43, c.name, dest + "/out", paths, 0, c.parent, c.banks), 2);
        EXPECT_EQ(paths.size(), std::size_t(c.banks));
        EXPECT_EQ(WrittenTree(dest), c.tree);
    }
}

// Banks whose names make one folder (".." and "." both "_"), each with a
// preset and a sample of the same names: each keeps a folder of its own,
// numbered after the first.
TEST_F(EmuBulk, BanksWhoseNamesMakeOneFolderKeepAFolderEach)
{
    const std::string other = TwoBanksOfOnePreset("same.img", "..", ".");
    // The whole disk, its one partition alone, and a disk of one folder,
    // whose banks' conversions make the banks' folders.
    const struct {
        const char* source;
        FileType type;
        const char* name;
        int32_t parent, banks;
        const char* folder;
    } cases[] = {
        {"", 11, "Disk", 0, 0, "Disk/Emu CD/Strings/"},
        {"/Strings", 43, "Strings", 32, 2, "Strings/"},
        {".one", 11, "One", 0, 0, "One/Emu CD/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dest = scratch.Os("same" + std::to_string(&c - cases));
        const std::string source = c.source[0] == '/' ? "{" + other + "}" + c.source : "{" + other + c.source + "}";
        std::vector<std::string> paths;
        ASSERT_EQ(ConvertMedium(source, c.type, c.name, dest, paths, 0, c.parent, c.banks), 2);
        const std::string folder = c.folder;
        EXPECT_EQ(WrittenTree(dest), folder + "_ 1/Same.vqi\n" + folder + "_/Same.vqi\n");
        EXPECT_GT(std::filesystem::file_size(dest + "/" + folder + "_/Tone.wav"),
                  std::filesystem::file_size(dest + "/" + folder + "_ 1/Tone.wav"));
    }
}

// A bank listed under its number ("B.001 Keys") gets the folder its own
// conversion names it by ("Keys") on every way to it: the whole disk, its
// partition alone and a disk of one folder.
TEST_F(EmuBulk, ABankNamedByNumberGetsTheFolderOfItsConversionsName)
{
    const std::string other = scratch.Os("numbered.img");
    RunPython(R"(
import sys
sys.path.insert(0, r')" VANTREL_SOURCE_DIR R"(/tests/support')
from emu_media import *
sample = e4_sample(0, 'Tone', [((i * 37) % 2000) - 1000 for i in range(3000)])
banks = [('B.001 Keys', e4_bank([e4_preset(0, 'Piano', [e4_voice([e4_zone(0)])]), sample])[0], b'E4B0')]
disk(banks, folders=[('Empty', []), ('Strings', [0])], path=r')" + other + R"(')
disk(banks, path=r')" + other + R"(.one')
)");
    const struct {
        std::string source;
        FileType type;
        const char* name;
        int32_t parent, banks;
        const char* tree;
    } cases[] = {
        {"{" + other + "}", 11, "Disk", 0, 0, "Disk/Emu CD/Strings/Keys/Piano.vqi\n"},
        {"{" + other + "}/Strings", 43, "Strings", 32, 1, "Strings/Keys/Piano.vqi\n"},
        {"{" + other + ".one}", 11, "One", 0, 0, "One/Emu CD/Keys/Piano.vqi\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dest = scratch.Os("numbered" + std::to_string(&c - cases));
        std::vector<std::string> paths;
        ASSERT_EQ(ConvertMedium(c.source, c.type, c.name, dest, paths, 0, c.parent, c.banks), 2);
        EXPECT_EQ(WrittenTree(dest), c.tree);
    }
}

// Banks converted into one folder (the folder option 0), each with a
// preset "Same" on a sample "Tone" of a length of its own: the second
// bank's preset and sample get numbered files instead of writing over the
// first bank's, and each preset plays its own bank's sample.
TEST_F(EmuBulk, BanksSharingAFolderKeepPresetsOfOneNameApart)
{
    const std::string other = TwoBanksOfOnePreset("shared.img", "First", "Second");
    const struct {
        std::string source;
        FileType type;
        const char* name;
        int32_t parent, banks;
        const char* folder;
    } cases[] = {
        {"{" + other + "}/Strings", 43, "Strings", 32, 2, "Strings/"},
        {"{" + other + ".one}", 11, "One", 0, 0, "One/Emu CD/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dest = scratch.Os("shared" + std::to_string(&c - cases));
        std::vector<std::string> paths;
        ASSERT_EQ(ConvertMedium(c.source, c.type, c.name, dest, paths, 0, c.parent, c.banks, 0), 2);
        const std::string folder = c.folder;
        EXPECT_EQ(WrittenTree(dest), folder + "Same 1.vqi\n" + folder + "Same.vqi\n");
        EXPECT_EQ(SampleFilesIn(dest + "/" + folder), "Tone 1.wav\nTone.wav\n");
        EXPECT_EQ(ZoneSampleFiles(dest + "/" + folder + "Same.vqi"), "Tone.wav\n");
        EXPECT_EQ(ZoneSampleFiles(dest + "/" + folder + "Same 1.vqi"), "Tone 1.wav\n");
        EXPECT_GT(std::filesystem::file_size(dest + "/" + folder + "Tone.wav"),
                  std::filesystem::file_size(dest + "/" + folder + "Tone 1.wav"));
    }
}

// Emulator III banks converted into one folder (the folder option 0),
// each with a preset "Same" on a sample "Tone" of a length of its own: the
// second bank's preset gets a numbered file instead of writing over the
// first bank's, and each plays its own bank's sample.
TEST_F(EmuBulk, EmulatorThreeBanksSharingAFolderKeepPresetsOfOneNameApart)
{
    const std::string other = scratch.Os("e3.img");
    RunPython(R"(
import sys
sys.path.insert(0, r')" VANTREL_SOURCE_DIR R"(/tests/support')
from emu_media import *
def bank(length):
    tone = e3_sample('Tone', [((i * 37) % 2000) - 1000 for i in range(length)])
    return e3_bank(3, [e3_preset('Same', [(e3_voice(0, 3), None)], 3)], [tone])[0]
disk([('First', bank(3000), b'E3B0'), ('Second', bank(2000), b'E3B0')], path=r')" + other + R"(')
)");
    std::vector<std::string> paths;
    ASSERT_EQ(ConvertMedium("{" + other + "}", 11, "One", scratch.Os("e3"), paths, 0, 0, 0, 0), 2);
    const std::string folder = scratch.Os("e3/One/Emu CD/");
    EXPECT_EQ(WrittenTree(scratch.Os("e3")), "One/Emu CD/Same 1.vqi\nOne/Emu CD/Same.vqi\n");
    const std::string first = ZoneSampleFiles(folder + "Same.vqi"), second = ZoneSampleFiles(folder + "Same 1.vqi");
    ASSERT_NE(first, second);
    ASSERT_FALSE(first.empty() || second.empty());
    EXPECT_GT(std::filesystem::file_size(folder + first.substr(0, first.size() - 1)),
              std::filesystem::file_size(folder + second.substr(0, second.size() - 1)));
}

// A disk whose one partition holds only a bank whose one preset has no
// voice, so that it writes nothing: the folders the walk made for the disk
// and the partition are removed again when the walk ends, whether the bank
// shares the partition's folder or gets one of its own, while a
// partition's folder that was there before the request stays.
TEST_F(EmuBulk, ADiskThatConvertsNothingLeavesNoFolderOfItsWalk)
{
    const std::string broken = scratch.Os("broken.img");
    RunPython(R"(
import sys
sys.path.insert(0, r')" VANTREL_SOURCE_DIR R"(/tests/support')
from emu_media import *
silent = e4_bank([e4_preset(0, 'Silent', [])])[0] + bytes(5000)
disk([('Bad', silent, b'E4B0')], folders=[('Empty', []), ('Broken', [0])], path=r')" + broken + R"(')
)");
    for (const int32_t folderOption : {0, 1}) {
        for (const bool before : {false, true}) {
            SCOPED_TRACE(std::to_string(folderOption) + (before ? " folder there before" : ""));
            const std::string out = scratch.Os("broken" + std::to_string(folderOption) + (before ? "-before" : ""));
            if (before)
                std::filesystem::create_directories(out + "/Disk/Emu CD/Broken");
            std::vector<std::string> paths;
            ConvertMedium("{" + broken + "}", 11, "Disk", out, paths, 0, 0, 0, folderOption);
            EXPECT_TRUE(paths.empty());
            EXPECT_TRUE(std::filesystem::is_directory(out + "/Disk"));
            EXPECT_EQ(std::filesystem::exists(out + "/Disk/Emu CD"), before);
            EXPECT_EQ(std::filesystem::is_directory(out + "/Disk/Emu CD/Broken"), before);
            if (before)
                EXPECT_TRUE(std::filesystem::is_empty(out + "/Disk/Emu CD/Broken"));
        }
    }
}

// A bank conversion that fails the second time it is called.
int emuBulkBankCalls = 0;
int FailSecondBank(TranslationCall&)
{
    return ++emuBulkBankCalls == 2 ? ResultFailed : ResultDone;
}

TEST_F(EmuBulk, AFailedOrCancelledBankEndsTheWalkAndTheRequestFails)
{
    const std::u16string source = FromOsPath(medium), out = FromOsPath(scratch.Os("direct"));
    CSamplerObject request;
    request.SetPathAndName(u"Disk", source);
    request.DestProgramPath = DuplicateString(out.c_str());
    request.FileType = 11;
    request.Translate = 1;
    ConversionOptions options{};
    ProgressSink sink{};

    emuBulkBankCalls = 0;
    SetTranslationDriver(44, FailSecondBank);
    const int failed = DispatchTranslation(nullptr, request, &options, nullptr, nullptr, nullptr, sink, nullptr);
    SetTranslationDriver(44, BuiltInDriver(DriverId::EmuE4Bank));
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(emuBulkBankCalls, 2);

    // A cancel confirmed at any report of a bank's conversion (the first
    // report is the request's own) asks once, ends the walk and fails the
    // request.
    ExpectACancelAtAnyReportFailsTheRequest(request, options, 4);
}

// A bank conversion that converts the first bank it is given and fails at
// once on the next, writing nothing.
int emuBulkConvertedBanks = 0;
int ConvertFirstBankOnly(TranslationCall& call)
{
    return ++emuBulkConvertedBanks == 1 ? BuiltInDriver(DriverId::EmuE4Bank)(call) : ResultFailed;
}

constexpr const char* FailedBankChildVariable = "VANTREL_EMU_FAILED_BANK_CHILD";

// The failing bank's conversion is this process's own driver table's, so
// the request runs in this process rather than in the loaded library; the
// converter reads "vconvert.ini" once per process, and the instruments are
// written in the current dialect only where the fixture's file is the first
// one read. So the request runs in a process of its own.
TEST(EmuBulkFailedBank, LeavesNoEmptyFolderInAFreshProcess)
{
    ExpectPassesInFreshProcess(FailedBankChildVariable, "EmuBulkFailedBankChild.*");
}

class EmuBulkFailedBankChild : public EmuBulk {
protected:
    void SetUp() override
    {
        if (!std::getenv(FailedBankChildVariable))
            GTEST_SKIP() << "runs in the process its parent test starts";
        EmuBulk::SetUp();
    }
};

// The bank that fails leaves no folder behind: the walk made it for the
// bank and removes it again when the bank's conversion left it empty; the
// bank converted before keeps its folder, and so does an empty folder of
// the failing bank's name that was there before the request.
TEST_F(EmuBulkFailedBankChild, ABankThatFailsLeavesNoEmptyFolder)
{
    const struct {
        std::string source;
        FileType type;
        const char* name;
        int32_t parent, banks;
        const char* folder;
    } cases[] = {
        {medium, 11, "Disk", 0, 0, "Disk/Emu CD/Strings/"},
        {medium + "/Strings", 43, "Strings", 32, 2, "Strings/"},
        {"{" + image + ".one}", 11, "One", 0, 0, "One/Emu CD/"},
    };
    for (const auto& c : cases) {
        for (const bool before : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (before ? " folder there before" : ""));
            const std::string dest = scratch.Os("failed" + std::to_string(&c - cases) + (before ? "-before" : ""));
            const std::string folder = c.folder;
            if (before)
                std::filesystem::create_directories(dest + "/" + folder + "_");
            const std::u16string source = FromOsPath(c.source), out = FromOsPath(dest);
            CSamplerObject request;
            request.SetPathAndName(FromOsPath(c.name), source);
            request.DestProgramPath = DuplicateString(out.c_str());
            request.FileType = c.type;
            request.LocatorP = c.parent;
            request.LocatorS = c.banks;
            request.Translate = 1;
            ConversionOptions options{};
            options.words[2] = 1;
            ProgressSink sink{};
            emuBulkConvertedBanks = 0;
            SetTranslationDriver(44, ConvertFirstBankOnly);
            const int result =
                DispatchTranslation(nullptr, request, &options, nullptr, nullptr, nullptr, sink, nullptr);
            SetTranslationDriver(44, BuiltInDriver(DriverId::EmuE4Bank));
            EXPECT_EQ(result, 1);
            EXPECT_EQ(emuBulkConvertedBanks, 2);
            EXPECT_EQ(WrittenTree(dest), folder + "Violins/Bowed.vqi\n");
            EXPECT_EQ(std::filesystem::is_directory(dest + "/" + folder + "_"), before);
        }
    }
}

} // namespace
