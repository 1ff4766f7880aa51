// MPC CDs converted whole through the built converter library: FAT16
// partitions made by mkfs.fat and mcopy (mpc_files.py) behind a CD's
// partition table, the first partition holding a sound but no program.

#include "converter/drivers/ConverterDialogs.h"
#include "converter/drivers/Translation.h"
#include "converter/dispatch/Dispatch.h"

#include "tests/converter/BulkConversionSupport.h"
#include "tests/converter/ConverterCancelSupport.h"
#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Partition A holds only the sound LONE.SND; B the program KIT with KICK;
// C the program BASS with LOW. Prints the sector where C starts.
const char* const ThreePartitionMpcCd = R"(
import sys
sys.path.insert(0, r'@MPC@')
from mpc_files import *
F = r'@FOLDER@/'
parts = []
for letter, programs in (('A', {}), ('B', {'KIT': 'KICK'}), ('C', {'BASS': 'LOW'})):
    vol = F + letter + '.img'
    make_mpc_volume(vol)
    open(F + 'LONE.SND', 'wb').write(snd('LONE', list(range(200))))
    copy_in(vol, F + 'LONE.SND', 'LONE.SND')
    for name, sound in programs.items():
        open(F + sound + '.SND', 'wb').write(snd(sound, [(i * 31) % 4000 - 2000 for i in range(800)]))
        open(F + name + '.PGM', 'wb').write(program([sound], {36: note(1)}, name=name))
        copy_in(vol, F + sound + '.SND', sound + '.SND')
        copy_in(vol, F + name + '.PGM', name + '.PGM')
    parts.append(open(vol, 'rb').read())
head = bytearray(512)
head[0] = 0xEB
head[3:11] = b'MPC2000 '
starts = [1]
for p in parts[:-1]:
    starts.append(starts[-1] + len(p) // 512)
struct.pack_into('<3I', head, 64, *starts)
open(F + 'cd.img', 'wb').write(bytes(head) + b''.join(parts))
print(starts[2])
)";

class MpcBulk : public BulkLibraryTest {
protected:
    void SetUp() override
    {
        BulkLibraryTest::SetUp();
        std::string script = ThreePartitionMpcCd;
        script.replace(script.find("@MPC@"), 5, VANTREL_SOURCE_DIR "/tests/converter/hardware/mpc");
        script.replace(script.find("@FOLDER@"), 8, scratch.Os());
        partitionC = std::stoi(RunPython(script));
    }

    ScratchFolder scratch;
    const std::string medium = "{" + scratch.Os("cd.img") + "}";
    int32_t partitionC = 0;
};

TEST_F(MpcBulk, AWholeCdPassesOverAPartitionWithoutPrograms)
{
    std::vector<std::string> paths;
    ASSERT_EQ(ConvertMedium(medium, 8, "CD", scratch.Os("out"), paths), 2);
    EXPECT_EQ(paths.size(), 2u);
    EXPECT_EQ(WrittenTree(scratch.Os("out")),
              "CD/Akai MPC CD/Partition B/KIT/KIT.vqi\nCD/Akai MPC CD/Partition C/BASS/BASS.vqi\n");
}

TEST_F(MpcBulk, OnePartitionWritesIntoPartitionA)
{
    std::vector<std::string> paths;
    ASSERT_EQ(ConvertMedium(medium + "\\Partition C", 326, "Partition C", scratch.Os("out"), paths, partitionC), 2);
    EXPECT_EQ(paths.size(), 1u);
    EXPECT_EQ(WrittenTree(scratch.Os("out")), "Partition C/Partition A/BASS/BASS.vqi\n");
}

// Programs whose names make one folder, "A       B" (a name whose first part
// is padded) and "AB", both "AB" without their blanks, each with a sound
// of its own: each keeps a folder of its own, numbered after the first,
// on the whole CD and on the partition alone; converted into the one
// folder of their partition (the folder option 0), each keeps a file of
// its own there.
TEST_F(MpcBulk, ProgramsWhoseNamesMakeOneFolderKeepAFolderEach)
{
    RunPython(R"(
import sys
sys.path.insert(0, r')" VANTREL_SOURCE_DIR R"(/tests/converter/hardware/mpc')
from mpc_files import *
F = r')" + scratch.Os() + R"(/'
vol = F + 'same.vol'
make_mpc_volume(vol)
for name, sound in (('A', 'KICK'), ('AB', 'LOW')):
    open(F + sound + '.SND', 'wb').write(snd(sound, [(i * 31) % 4000 - 2000 for i in range(800)]))
    open(F + name + '.PGM', 'wb').write(program([sound], {36: note(1)}, name=name))
    copy_in(vol, F + sound + '.SND', sound + '.SND')
    copy_in(vol, F + name + '.PGM', name + '.PGM')
set_long_name(vol, 'A       PGM', 'B')
head = bytearray(512)
head[0] = 0xEB
head[3:11] = b'MPC2000 '
struct.pack_into('<I', head, 64, 1)
open(F + 'same.img', 'wb').write(bytes(head) + open(vol, 'rb').read())
)");
    const std::string cd = "{" + scratch.Os("same.img") + "}";
    const struct {
        std::string source;
        FileType type;
        const char* display;
        int32_t location;
        int32_t folderOption;
        const char* folder;
    } cases[] = {
        {cd, 8, "CD", 0, 1, "CD/Akai MPC CD/Partition A/"},
        {cd + "\\Partition A", 326, "Partition A", 1, 1, "Partition A/Partition A/"},
        {cd, 8, "CD", 0, 0, "CD/Akai MPC CD/Partition A/"},
        {cd + "\\Partition A", 326, "Partition A", 1, 0, "Partition A/Partition A/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.display) + " folder option " + std::to_string(c.folderOption));
        const std::string out = scratch.Os("same" + std::to_string(&c - cases));
        std::vector<std::string> paths;
        ASSERT_EQ(ConvertMedium(c.source, c.type, c.display, out, paths, c.location, 0, 0, c.folderOption), 2);
        const std::string folder = out + "/" + c.folder;
        if (c.folderOption == 0) {
            EXPECT_EQ(WrittenTree(out), std::string(c.folder) + "AB 1.vqi\n" + c.folder + "AB.vqi\n");
            EXPECT_EQ(ZoneSampleFiles(folder + "AB.vqi") + ZoneSampleFiles(folder + "AB 1.vqi"), "KICK.wav\nLOW.wav\n");
            continue;
        }
        EXPECT_EQ(WrittenTree(out), std::string(c.folder) + "AB 1/AB.vqi\n" + c.folder + "AB/AB.vqi\n");
        const std::string first = SampleFilesIn(folder + "AB"), second = SampleFilesIn(folder + "AB 1");
        EXPECT_EQ(first + second, "KICK.wav\nLOW.wav\n") << first << second;
    }
}

// A program conversion that fails the second time it is called.
int mpcBulkProgramCalls = 0;
int FailSecondProgram(TranslationCall&)
{
    return ++mpcBulkProgramCalls == 2 ? ResultFailed : ResultDone;
}

TEST_F(MpcBulk, AFailedOrCancelledProgramEndsTheWalkAndTheRequestFails)
{
    const std::u16string source = FromOsPath(medium), out = FromOsPath(scratch.Os("direct"));
    CSamplerObject request;
    request.SetPathAndName(u"CD", source);
    request.DestProgramPath = DuplicateString(out.c_str());
    request.FileType = 8;
    request.Translate = 1;
    ConversionOptions options{};
    ProgressSink sink{};

    mpcBulkProgramCalls = 0;
    SetTranslationDriver(239, FailSecondProgram);
    const int failed = DispatchTranslation(nullptr, request, &options, nullptr, nullptr, nullptr, sink, nullptr);
    SetTranslationDriver(239, BuiltInDriver(DriverId::MPC));
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(mpcBulkProgramCalls, 2);

    // A cancel confirmed at any report of a program's conversion (the first
    // report is the request's own) asks once, ends the walk and fails the
    // request.
    ExpectACancelAtAnyReportFailsTheRequest(request, options, 2);
}

} // namespace
