// Extension tests, and the size and copy of files and container members.
#include "gp/src/Paths/ConverterBinding.h"
#include "gp/src/Files/File.h"
#include "gp/src/Files/FileTypeDetection.h"
#include "gp/src/Files/PatchHeader.h"
#include "gp/src/Common/ResultCode.h"
#include "platform/os/Utf8.h"
#include "tests/gp/Common/FakeMonolith.h"
#include "tests/support/ExternalTools.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds the path of an entry inside a container file from two native texts. A member text that
// ends in '/', such as "Samples/", names a folder entry.
Path Member(const std::string& container, const std::string& member)
{
    Path path;
    path.MakeContainerMember(NativePath(container), NativePath(member));
    return path;
}

// Each row gives a path and the answers expected from the five tests, in the order patch, multi,
// tga, container, audio. Only the last extension counts ("x.tar.tga" is a tga), the whole
// extension must match ("vqi2" is nothing), and a trailing '/' leaves no extension to match. A
// "vqm" is the one row with two answers set, being both patch and multi.
TEST(FileTypeDetection, ExtensionTestsUpperCaseAndCompareExactly)
{
    struct {
        const char* name;
        bool patch, multi, tga, container, audio;
    } const cases[] = {
        {"/a/b.vqi", true, false, false, false, false},  {"/a/b.VQI", true, false, false, false, false},
        {"/a/b.Vqi", true, false, false, false, false},  {"/a/b.vqm", true, true, false, false, false},
        {"/a/b.vqb", true, false, false, false, false},  {"/a/b.vqi2", false, false, false, false, false},
        {"/a/b", false, false, false, false, false},     {"/a/b.", false, false, false, false, false},
        {"/a/x.tar.tga", false, false, true, false, false}, {"/a/b.vqs", false, false, false, true, false},
        {"/a/b.VQX", false, false, false, true, false},  {"/a/b.wav", false, false, false, false, true},
        {"/a/b.aif", false, false, false, false, true},  {"/a/b.Aiff", false, false, false, false, true},
        {"/a/b.sd2", false, false, false, false, true},  {"/a/b.snd", false, false, false, false, true},
        {"/a/b.mp3", false, false, false, false, false}, {"/a/b.vqi/", false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Path path = NativePath(c.name);
        EXPECT_EQ(GetPatchFileType(path), c.patch);
        EXPECT_EQ(IsMultiFile(path), c.multi);
        EXPECT_EQ(IsTgaFile(path), c.tga);
        EXPECT_EQ(IsContainerFile(path), c.container);
        EXPECT_EQ(GetAudioFileType(path, false), c.audio);
    }
}

// A converter library that knows "prog.wav" as a sampler's program (229),
// "x.aif" as another sampler's own format (369) and "loop.aiff" as plain
// audio (12), and finds nothing in "unknown.wav".
int FakeGetSamplerObject(void*, SamplerObject* request, ConversionOptions*, StringListCallback, ProgressCallback,
                         ObjectListCallback objects, void* context)
{
    std::string source = os::Utf16ToUtf8(request->SourcePath ? request->SourcePath : u"");
    // With no '/' in the text, rfind gives npos and adding 1 wraps to 0, so the whole text is
    // taken; "/s/prog.wav" gives "prog.wav".
    std::string name = source.substr(source.rfind('/') + 1);
    if (name == "unknown.wav")
        return objects(nullptr, 0, context);
    SamplerObject item{};
    item.FileType = name == "prog.wav" ? 229 : name == "x.aif" ? 369 : 12;
    return objects(&item, 1, context);
}

// The second argument of GetAudioFileType turns the converter check on. Without it the extension
// decides alone, so "prog.wav" is audio with false and not with true. A file in which the
// converter finds nothing stays audio, and so does "prog.snd", which the fake reports as type 12.
TEST(FileTypeDetection, ConverterCheckTurnsSamplerOwnWavFilesAway)
{
    // ConverterEntry is global and outlives this test, so it has to be null again before the end,
    // or later tests would reach the fake. The last check relies on that null too: with no entry
    // to call, the extension's answer stands.
    ConverterEntry = FakeGetSamplerObject;
    EXPECT_FALSE(GetAudioFileType(NativePath("/s/prog.wav"), true));
    EXPECT_TRUE(GetAudioFileType(NativePath("/s/prog.wav"), false));
    EXPECT_FALSE(GetAudioFileType(NativePath("/s/x.aif"), true));
    EXPECT_TRUE(GetAudioFileType(NativePath("/s/loop.aiff"), true));
    EXPECT_TRUE(GetAudioFileType(NativePath("/s/unknown.wav"), true));
    EXPECT_TRUE(GetAudioFileType(NativePath("/s/prog.snd"), true));
    ConverterEntry = nullptr;
    EXPECT_TRUE(GetAudioFileType(NativePath("/s/prog.wav"), true)) << "no converter loaded";
}

// The match is case-sensitive and needs more than the two words: the 11 bytes of "short.txt" are
// not enough, while "yes.txt" goes on with a comma. A missing file answers false like a wrong one.
TEST(FileTypeDetection, VstSamplesSignature)
{
    ScratchFolder scratch;
    WriteBytes(scratch / "yes.txt", "vst samples,1,2\n");
    WriteBytes(scratch / "short.txt", "vst samples");
    WriteBytes(scratch / "no.txt", "VST samples,");
    EXPECT_TRUE(IsVstSamplesFile(NativePath(scratch / "yes.txt")));
    EXPECT_FALSE(IsVstSamplesFile(NativePath(scratch / "short.txt")));
    EXPECT_FALSE(IsVstSamplesFile(NativePath(scratch / "no.txt")));
    EXPECT_FALSE(IsVstSamplesFile(NativePath(scratch / "missing.txt")));
}

TEST(FileTypeDetection, SizeAndCopyOfFilesAndContainerMembersInBothByteOrders)
{
    // Scratch folder and monolith are made anew in each round, so the little-endian run leaves
    // nothing for the big-endian one to find.
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian);
        ScratchFolder scratch;
        FakeMonolith monolith("", bigEndian);
        monolith.AddFolder("Samples/");
        monolith.AddSample("Samples/a.wav", std::string(3001, 's'));
        monolith.AddPatch("kit.vqi", "patch text");
        monolith.AddFile("readme.txt", "hello");
        monolith.AddOversizedFile("broken.bin", 1'000'000);
        // The reader is not named again, but it lives to the end of the round and so spans every
        // member lookup below.
        FakeMonolithReader reader(monolith);
        WriteBytes(scratch / "lib.vqs", monolith.Bytes());
        WriteBytes(scratch / "plain.bin", std::string(777, 'p'));
        std::string vqs = scratch / "lib.vqs";

        EXPECT_EQ(GetFileSizeAtPath(NativePath(scratch / "plain.bin")), 777u);
        EXPECT_EQ(GetFileSizeAtPath(Member(vqs, "Samples/a.wav")), 3001u);
        EXPECT_EQ(GetFileSizeAtPath(Member(vqs, "kit.vqi")), 10u);
        EXPECT_EQ(GetFileSizeAtPath(Member(vqs, "readme.txt")), 5u);
        // Zero is the answer for folder entries, for oversized and missing members, for missing
        // files and for an empty path, so a caller cannot tell these from an empty file by the
        // size alone.
        EXPECT_EQ(GetFileSizeAtPath(Member(vqs, "Samples/")), 0u) << "a folder entry";
        EXPECT_EQ(GetFileSizeAtPath(Member(vqs, "broken.bin")), 0u) << "a size beyond the container";
        EXPECT_EQ(GetFileSizeAtPath(Member(vqs, "missing.wav")), 0u);
        EXPECT_EQ(GetFileSizeAtPath(NativePath(scratch / "missing.bin")), 0u);
        EXPECT_EQ(GetFileSizeAtPath(Path()), 0u);

        // CopyFileToPath takes the destination first and the source second, and answers 1 for
        // success and 0 for failure. The same destination serves all the copies, so each check
        // also sees what the one before left there.
        Path out = NativePath(scratch / "out.bin");
        EXPECT_EQ(CopyFileToPath(out, Member(vqs, "Samples/a.wav")), 1);
        EXPECT_EQ(ReadBytes(scratch / "out.bin"), std::string(3001, 's'));
        // The destination held 3001 bytes; comparing the whole content with "hello" would show any
        // tail left from the longer file.
        EXPECT_EQ(CopyFileToPath(out, Member(vqs, "readme.txt")), 1);
        EXPECT_EQ(ReadBytes(scratch / "out.bin"), "hello") << "an existing file is replaced";
        EXPECT_EQ(CopyFileToPath(out, NativePath(scratch / "plain.bin")), 1);
        EXPECT_EQ(ReadBytes(scratch / "out.bin"), std::string(777, 'p'));
        // Failures leave the previous file as it was.
        EXPECT_EQ(CopyFileToPath(out, Member(vqs, "broken.bin")), 0);
        EXPECT_EQ(CopyFileToPath(out, Member(vqs, "Samples/")), 0);
        EXPECT_EQ(CopyFileToPath(out, NativePath(scratch / "missing.bin")), 0);
        EXPECT_EQ(ReadBytes(scratch / "out.bin"), std::string(777, 'p'));
        // Copying a file onto itself succeeds and must not empty it, as opening the destination
        // for writing before reading the source would.
        EXPECT_EQ(CopyFileToPath(out, out), 1);
        EXPECT_EQ(ReadBytes(scratch / "out.bin"), std::string(777, 'p'));
        // The source is good in both of these cases; the copy fails because the destination is
        // empty or lies in a folder that does not exist.
        EXPECT_EQ(CopyFileToPath(Path(), out), 0);
        EXPECT_EQ(CopyFileToPath(NativePath(scratch / "no/such/folder.bin"), out), 0);
        // With -A the listing includes names that start with a dot, so a hidden leftover would add
        // a line and fail the comparison.
        EXPECT_EQ(RunCommand("ls -A '" + scratch.Path() + "'"), "lib.vqs\nout.bin\nplain.bin\n")
            << "no temporary file is left behind";
    }
}

// CheckPatchFileMagic is true just for a member stored as a patch whose header is first
// generation. The two headers differ in byte 9 alone, and that is enough to turn the answer
// around.
TEST(FileTypeDetection, MonolithPatchMembersAreCheckedForFirstGenerationHeaders)
{
    ScratchFolder scratch;
    std::string first(36, '\0');
    first[0] = '\x01', first[1] = '\xef', first[2] = '\x85', first[3] = '\xab'; // multi, little-endian
    first[8] = 100;
    std::string current = first;
    current[9] = 1; // version 256
    ContainerFileHeader header;
    header.InitInstrument();
    // The flag has to be set before Write, which puts the header's fields into the buffer; the
    // buffer is given its full size first because Write only gets a bare pointer.
    header.monolithFlag = 1;
    std::string headerBytes(ContainerFileHeader::Size, '\0');
    header.Write(reinterpret_cast<unsigned char*>(headerBytes.data()));

    // A monolith patch: its container follows the patch header.
    FakeMonolith monolith(headerBytes, false);
    monolith.AddPatch("old.vqi", first + "text");
    monolith.AddPatch("new.vqi", current + "text");
    // The bytes are those of "old.vqi", but AddFile stores them as a plain entry, so the entry's
    // kind decides here and not its content or extension.
    monolith.AddFile("plain.vqi", first + "text");
    FakeMonolithReader reader(monolith);
    WriteBytes(scratch / "mono.vqi", monolith.Bytes());
    std::string mono = scratch / "mono.vqi";
    EXPECT_TRUE(IsMonolithPatchFile(NativePath(mono)));
    EXPECT_TRUE(CheckPatchFileMagic(Member(mono, "old.vqi")));
    EXPECT_FALSE(CheckPatchFileMagic(Member(mono, "new.vqi")));
    EXPECT_FALSE(CheckPatchFileMagic(Member(mono, "plain.vqi"))) << "not a patch entry";
    EXPECT_FALSE(CheckPatchFileMagic(Member(mono, "missing.vqi")));
    EXPECT_FALSE(CheckPatchFileMagic(Member(scratch / "missing.vqs", "old.vqi")));
}

TEST(FileTypeDetection, DiskSpaceOfAFolderAsStatvfsTellsIt)
{
    ScratchFolder scratch;
    // Starting from -1 makes an output that was never written fail the checks below.
    double total = -1, free = -1;
    EXPECT_EQ(GetDiskSpace(NativeFolder(scratch.Path()), total, free), 1);
    std::string answer = RunPython("import os\n"
                                   "s = os.statvfs('" + scratch.Path() + "')\n"
                                   "print(s.f_blocks * s.f_frsize)\n");
    EXPECT_EQ(std::to_string(static_cast<long long>(total)) + "\n", answer);
    // Free space can change between two calls, so it is only held between zero and the total,
    // while the total is compared exactly with Python's statvfs.
    EXPECT_GT(free, 0.0);
    EXPECT_LE(free, total);

    WriteBytes(scratch / "f.bin", "x");
    // A path to a file and a relative folder are refused with 0, and the file's case shows both
    // outputs set to zero. A missing absolute folder is different: the call answers 1, and only
    // the zero total tells that nothing was learned.
    EXPECT_EQ(GetDiskSpace(NativePath(scratch / "f.bin"), total, free), 0);
    EXPECT_EQ(total, 0.0);
    EXPECT_EQ(free, 0.0);
    EXPECT_EQ(GetDiskSpace(NativeFolder("relative"), total, free), 0);
    EXPECT_EQ(GetDiskSpace(NativeFolder(scratch / "missing"), total, free), 1) << "the system cannot tell";
    EXPECT_EQ(total, 0.0);
}

} // namespace
