/*
 * Checks how an output sample gets its name and its place on disk. MakeOutputSampleName takes a
 * name, a request and a counter and hands its results back through its arguments, among them the
 * path, the extension, the next counter and a status word. MakeNumberedSamplePath finds that
 * counter again from the files already in a folder. The scan test needs sox on the machine to make
 * real WAV files.
 */
#include "converter/samples/SampleNaming.h"
#include "converter/files/PathUtil.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(SampleNaming, LengthLimitsAndLeftFiles)
{
    // Code 198 shows that target and flag both count: target 0x104 gives 20, target 6 gives 16,
    // the flag with target 0 gives 27, and neither gives 0.
    const struct { FileType code; int target; bool flag; int limit; } limits[] = {
        {303, 4, true, 32}, {206, 0, false, 20}, {198, 0x104, false, 20}, {201, 0, false, 12},
        {198, 6, false, 16}, {217, 0, false, 16}, {210, 0, false, 16}, {198, 0, true, 27}, {198, 0, false, 0}};
    for (const auto& c : limits)
        EXPECT_EQ(GetMaxSampleNameLength(c.code, c.target, c.flag), c.limit) << c.code << " " << c.target;

    // For code 201 the 8 characters of "PIANO C3" are padded to 10, so that "-L" ends at the limit
    // of 12. Code 217 adds the suffix without padding, and a name of 15 characters stays whole and
    // comes out at 17.
    const struct { FileType code; int target; const char16_t* name; const char* expected; } names[] = {
        {201, 0, u"PIANO C3", "PIANO C3  -L"},
        {217, 0, u"PIANO C3", "PIANO C3-L"},
        {217, 0, u"FIFTEEN CHARS..", "FIFTEEN CHARS..-L"},
    };
    ScratchFolder scratch;
    for (const auto& c : names) {
        std::u16string name = c.name, path, extension;
        CWAVFileInfo info;
        info.channels = 2;
        SampleNameRequest request;
        request.folder = scratch.Path("");
        request.code = c.code;
        request.targetCode = c.target;
        request.stereoPair = true;
        int counter = 0, status = 0;
        MakeOutputSampleName(name, path, request, info, counter, extension, status);
        EXPECT_EQ(N(name), c.expected);
        EXPECT_EQ(N(info.name), c.expected);
    }
}

TEST(SampleNaming, NumberedEmuAndEmbeddedPaths)
{
    ScratchFolder scratch;
    // The file number is the counter plus one, so 41 gives 0042. A mono file moves the counter on
    // by one, a stereo file by two, to 43. The slash in the base name becomes an underscore, and a
    // file named after its sample leaves the counter alone.
    const struct {
        FileType code;
        int target, channels, counter;
        const char16_t* emuBase;
        const char* file;
        int next;
    } cases[] = {
        {198, 6, 1, 41, u"", "0042.wav", 42},
        {198, 11, 2, 41, u"", "smpl0042.wav", 43},
        {303, 0, 1, 0, u"Strings/1", "Strings_1SL001.ebl", 1},
        {198, 0, 1, 5, u"", "Take.wav", 5},
    };
    for (const auto& c : cases) {
        std::u16string name = u"Take", path, extension;
        CWAVFileInfo info;
        info.channels = c.channels;
        SampleNameRequest request;
        // Named files go into the folder as the caller gives it, separator
        // included.
        request.folder = scratch.Path("") + u"\\";
        request.emuBaseName = c.emuBase;
        request.code = c.code;
        request.targetCode = c.target;
        int counter = c.counter, status = 0;
        MakeOutputSampleName(name, path, request, info, counter, extension, status);
        EXPECT_EQ(N(path), N(scratch.Path(c.file))) << c.file;
        EXPECT_EQ(counter, c.next) << c.file;
    }
    std::u16string name = u"Pad", path, extension;
    CWAVFileInfo info;
    SampleNameRequest request;
    request.code = 206;
    int counter = 0, status = 0;
    MakeOutputSampleName(name, path, request, info, counter, extension, status);
    EXPECT_TRUE(path.empty());
    EXPECT_EQ(N(extension), ".sf2");
}

// A file named after its sample is made free (status 8 on entry deletes
// what is there instead); targets 2 and 8 ask for short unique names
// whatever the caller's flags.
TEST(SampleNaming, NamedFilesAndTheStatusWord)
{
    // Status 8 stays 8, while the other rows end with 6. Target 0x108 counts as target 8, and both
    // short forms keep the first 8 characters, "Long Sam".
    const struct {
        const char* what;
        int target;
        int32_t flags;
        int statusIn;
        const char16_t* name;
        const char* file;
        int statusOut;
        bool keptOld;
    } cases[] = {
        {"deleted on status 8", 0, OutputNameUnique, 8, u"Take", "Take.wav", 8, false},
        {"made unique", 0, OutputNameUnique, 0, u"Take", "Take 1.wav", 6, true},
        {"the caller's flags", 0, 0, 0, u"Long Sample Name", "Long Sample Name.wav", 6, true},
        {"short names for target 2", 2, 0, 0, u"Long Sample Name", "Long Sam.wav", 6, true},
        {"short names for target 8", 0x108, 0, 0, u"Long Sample Name", "Long Sam.wav", 6, true},
    };
    for (const auto& c : cases) {
        ScratchFolder scratch;
        scratch.Write("Take.wav", "old");
        std::u16string name = c.name, path, extension;
        CWAVFileInfo info;
        SampleNameRequest request;
        request.folder = scratch.Path("") + u"\\";
        request.targetCode = c.target;
        request.flags = c.flags;
        int counter = 3, status = c.statusIn;
        MakeOutputSampleName(name, path, request, info, counter, extension, status);
        EXPECT_EQ(N(path), N(scratch.Path(c.file))) << c.what;
        EXPECT_EQ(status, c.statusOut) << c.what;
        EXPECT_EQ(counter, 3) << c.what;
        // The call picks a path but writes no file there, so a missing Take.wav means the old one
        // was deleted.
        EXPECT_EQ(std::filesystem::exists(scratch.Os("Take.wav")), c.keptOld) << c.what;
    }
}

TEST(SampleNaming, TheScanFindsTheEndOfTheRunItsWriterMakes)
{
    ScratchFolder scratch;
    EXPECT_EQ(MakeNumberedSamplePath(scratch.Path(""), 11), 0);
    ASSERT_EQ(RunCommand("sox -n -b 16 -c 1 '" + scratch.Os("smpl0001.wav") + "' synth 10s sine 300 && echo ok"), "ok\n");
    EXPECT_EQ(MakeNumberedSamplePath(scratch.Path(""), 11), 1);
    EXPECT_EQ(MakeNumberedSamplePath(scratch.Path(""), 6), 0) << "plain numbers for code 6";
    // The stereo file replaces the mono one under the same name, so the scan has to look at the
    // channels as well as the number to get 2 instead of 1.
    ASSERT_EQ(RunCommand("sox -n -b 16 -c 2 '" + scratch.Os("smpl0001.wav") + "' synth 10s sine 300 && echo ok"), "ok\n");
    EXPECT_EQ(MakeNumberedSamplePath(scratch.Path(""), 11), 2) << "a stereo file took two numbers";
    EXPECT_EQ(MakeNumberedSamplePath(scratch.Path(""), 7), 0);
}

} // namespace
