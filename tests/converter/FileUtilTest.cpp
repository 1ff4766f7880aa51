/*
 * Exercises the file helpers on real files: temporary names, folders, whole and ranged reads,
 * positioned reads, appends, copies and the free-space check. Outcomes are judged by the return
 * value, by what is left in the buffer or on disk, and for refusals also by the session log, which
 * LogText reads back. Several buffers hold "old" before a read that should yield nothing, so that
 * an empty buffer afterwards proves the call cleared it. The writing helpers answer with codes
 * rather than a bool: 2 for a completed write, 1 when nothing was written, 4 when the volume lacks
 * the space.
 */
#include "converter/files/FileUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/samples/ExtractedSamples.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/converter/Unprivileged.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

// Without a session log path the result is empty text, so a search for a line in it fails instead
// of a file being opened under an empty name.
std::string LogText()
{
    const std::u16string path = SessionLogPath();
    return path.empty() ? std::string() : ReadBytes(ToOsPath(path));
}

// Byte i has the value i, so the first byte of a range tells the position it was read from. The
// values stop at 99, below 128, so comparing them does not depend on whether char is signed.
std::string Hundred()
{
    std::string bytes;
    for (int i = 0; i < 100; ++i)
        bytes.push_back(static_cast<char>(i));
    return bytes;
}

TEST(FileUtil, FoldersAndNames)
{
    EXPECT_EQ(N(GetModuleFolder()), N(FromOsPath(HostFolder())) + "\\");
    const std::u16string temporary = GetTempFolder();
    EXPECT_TRUE(temporary.ends_with(u"\\"));
    const std::u16string made = FileUtil::MakeTempFileName();
    ASSERT_TRUE(made.starts_with(temporary)) << N(made);
    EXPECT_TRUE(made.substr(temporary.size()).starts_with(u"xvt"));
    // Size 0 alone proves little, because a missing file also gives 0; the FileExists check after
    // it shows that making the name also creates the file.
    EXPECT_EQ(FileUtil::GetFileSize64(made), 0);
    EXPECT_TRUE(FileUtil::FileExists(made));
    FileUtil::DeleteFile(made);
    EXPECT_FALSE(FileUtil::FileExists(made));
    // Deleting a file that is already gone must pass quietly.
    FileUtil::DeleteFile(made);

    ScratchFolder scratch;
    FileUtil::CreateFolderTree(scratch.Path("one/two/three"), true);
    EXPECT_TRUE(std::filesystem::is_directory(scratch.Os("one/two/three")));
    // The parent "a" does not exist yet, so this call makes neither level. The next call, for "a"
    // itself, succeeds because its parent is the scratch folder.
    FileUtil::CreateFolder(scratch.Path("a/b"));
    EXPECT_FALSE(FileUtil::FileExists(scratch.Path("a"))) << "without parents only the last level";
    FileUtil::CreateFolder(scratch.Path("a"));
    EXPECT_EQ(FileUtil::GetAttributes(scratch.Path("a")), uint32_t(FileUtil::AttributeFolder));
    scratch.Write("plain", "x");
    EXPECT_EQ(FileUtil::GetAttributes(scratch.Path("plain")), uint32_t(FileUtil::AttributeNormal));
    ::chmod(scratch.Os("plain").c_str(), 0444);
    // Taking away the write permission replaces the normal attribute; the two are not combined.
    EXPECT_EQ(FileUtil::GetAttributes(scratch.Path("plain")), uint32_t(FileUtil::AttributeReadOnly));
    EXPECT_EQ(FileUtil::GetAttributes(scratch.Path("missing")), 0u);
}

TEST(FileUtil, WholeFilesAndRanges)
{
    ScratchFolder scratch;
    scratch.Write("data.bin", Hundred());
    ByteBuffer buffer;
    EXPECT_TRUE(FileUtil::ReadFileToBuffer(buffer, scratch.Path("data.bin")));
    EXPECT_EQ(BytesOf(buffer), Hundred());
    // A length of -1 means up to the end, and a longer length is cut there: from position 10 both
    // -1 and 200 give 100 - 10 = 90 bytes. A start at the end (100) or past it (250) is still a
    // success, with an empty buffer.
    struct Case {
        int64_t position, length;
        int32_t expectedSize;
    } cases[] = {{10, -1, 90}, {10, 200, 90}, {10, 5, 5}, {100, 5, 0}, {250, -1, 0}};
    for (const Case& c : cases) {
        EXPECT_TRUE(FileUtil::ReadFileRange(scratch.Path("data.bin"), buffer, c.position, c.length));
        EXPECT_EQ(buffer.Size(), c.expectedSize) << c.position << " " << c.length;
        // An empty buffer has no first byte to compare.
        if (c.expectedSize > 0) {
            EXPECT_EQ(buffer.Data()[0], c.position);
        }
    }
    EXPECT_EQ(FileUtil::GetFileSize64(scratch.Path("data.bin")), 100);
    EXPECT_EQ(FileUtil::GetFileSize64(scratch.Path("missing")), 0);

    buffer = BufferOf("old");
    // A missing file counts as an empty one and the read succeeds; only a file that exists and
    // cannot be read is refused, as the next test shows.
    EXPECT_TRUE(FileUtil::ReadFileToBuffer(buffer, scratch.Path("missing")));
    EXPECT_TRUE(buffer.IsEmpty());
}

TEST(FileUtil, AnUnreadableFileIsLoggedAndRefused)
{
    ScratchFolder scratch;
    // A folder under the file's name exists but has no bytes to read, so it takes the refusal path
    // and not that of a missing file.
    std::filesystem::create_directories(scratch.Os("folder.bin"));
    ByteBuffer buffer = BufferOf("old");
    EXPECT_FALSE(FileUtil::ReadFileToBuffer(buffer, scratch.Path("folder.bin")));
    EXPECT_TRUE(buffer.IsEmpty());
    EXPECT_NE(LogText().find(N(scratch.Path("folder.bin")) + " could not be read!\r\n"), std::string::npos);

    // As the file's owner without the override of the superuser, a file
    // without read permission cannot be opened.
    scratch.Write("locked.bin", "secret");
    ::chmod(scratch.Os("locked.bin").c_str(), 0);
    // Both checks are folded into one bool, which comes back as the int 1 when they hold.
    EXPECT_EQ(RunUnprivileged([&] {
                  ByteBuffer locked;
                  return !FileUtil::ReadFileToBuffer(locked, scratch.Path("locked.bin")) &&
                         FileUtil::GetFileSize64(scratch.Path("locked.bin")) == 0;
              }),
              1);
}

TEST(FileUtil, MoreThanABufferHoldsIsRefusedWithTheLogLine)
{
    ScratchFolder scratch;
    scratch.Write("huge.img", "head");
    // Grows the file to 2147483658 bytes, more than a signed 32-bit size can count (2147483647).
    // The added bytes read as zeros.
    std::filesystem::resize_file(scratch.Os("huge.img"), (uint64_t(1) << 31) + 10);
    ByteBuffer buffer = BufferOf("old");
    EXPECT_FALSE(FileUtil::ReadFileToBuffer(buffer, scratch.Path("huge.img")));
    EXPECT_TRUE(buffer.IsEmpty());
    EXPECT_NE(LogText().find(N(scratch.Path("huge.img")) + " could not be read!\r\n"), std::string::npos);
    // A range of it is read at its 64-bit position.
    EXPECT_TRUE(FileUtil::ReadFileRange(scratch.Path("huge.img"), buffer, (int64_t(1) << 31) + 6, -1));
    // From 2^31 + 6 to the end at 2^31 + 10 there are 4 bytes, all from the zero-filled part.
    EXPECT_EQ(BytesOf(buffer), std::string(4, '\0'));
    EXPECT_TRUE(FileUtil::ReadFileRange(scratch.Path("huge.img"), buffer, 0, 4));
    EXPECT_EQ(BytesOf(buffer), "head");
}

TEST(FileUtil, TextFilesBelowTheLimitWidenEachByte)
{
    ScratchFolder scratch;
    // The length 12 is given because the text holds a zero byte, where a plain literal would end.
    // Reading stops at that byte, so "after" is dropped, while 0xE9 becomes U+00E9 and 0x80 the
    // euro sign U+20AC.
    scratch.Write("text.txt", std::string("caf\xE9 \x80\0after", 12));
    EXPECT_EQ(FileUtil::ReadTextFile(scratch.Path("text.txt")), u"caf\u00E9 \u20AC");
    EXPECT_EQ(FileUtil::ReadTextFile(scratch.Path("missing.txt")), u"");
    std::filesystem::resize_file(scratch.Os("text.txt"), 32000000);
    EXPECT_EQ(FileUtil::ReadTextFile(scratch.Path("text.txt")), u"") << "32,000,000 bytes are too many";
    // One byte below the limit is accepted. The padding is zeros behind the first zero byte, so
    // the text is the same as that of the short file.
    std::filesystem::resize_file(scratch.Os("text.txt"), 31999999);
    EXPECT_EQ(FileUtil::ReadTextFile(scratch.Path("text.txt")), u"caf\u00E9 \u20AC");
}

TEST(FileUtil, PositionedReadsOfFilesAndStreams)
{
    ScratchFolder scratch;
    // The literal is split because "f" is a hex digit and would be taken into the escape \x04. The
    // file has 13 bytes: the four numbers at 0 to 3, "fmt" from 4, two blanks, and "tail" from 9.
    scratch.Write("data.bin", "\x01\x02\x03\x04" "fmt  tail");
    std::unique_ptr<os::NativeFile> file = FileUtil::OpenForRead(scratch.Path("data.bin"));
    ASSERT_TRUE(file && file->IsOpen());
    int32_t value = 0;
    int16_t shortValue = 0;
    EXPECT_TRUE(FileUtil::ReadInt32LEAt(*file, 0, value));
    EXPECT_EQ(value, 0x04030201);
    EXPECT_TRUE(FileUtil::ReadInt32BEAt(*file, 0, value));
    EXPECT_EQ(value, 0x01020304);
    EXPECT_TRUE(FileUtil::ReadInt16LEAt(*file, 1, shortValue));
    EXPECT_EQ(shortValue, 0x0302);
    // Only 2 of the 4 bytes are left at position 11. The read fails and sets the value to 0
    // instead of leaving the earlier number in it.
    EXPECT_FALSE(FileUtil::ReadInt32LEAt(*file, 11, value));
    EXPECT_EQ(value, 0);
    // The four bytes at 4 are "fmt" and a blank, and the trailing blank is dropped. The next read
    // asks for four bytes where two are left and gets those two.
    EXPECT_EQ(N(FileUtil::ReadTextAt(4, *file, 4)), "fmt");
    EXPECT_EQ(N(FileUtil::ReadTextAt(11, *file, 4)), "il");
    // A missing file gives no object, whereas a folder gives an object that is not open, so a
    // caller has to test both, as done for data.bin above.
    EXPECT_EQ(FileUtil::OpenForRead(scratch.Path("missing")), nullptr);
    std::filesystem::create_directories(scratch.Os("folder"));
    auto folder = FileUtil::OpenForRead(scratch.Path("folder"));
    ASSERT_NE(folder, nullptr);
    EXPECT_FALSE(folder->IsOpen());

    FileUtil::Stream stream = FileUtil::OpenStream(scratch.Path("data.bin"));
    ASSERT_TRUE(stream);
    uint8_t byte = 0;
    EXPECT_TRUE(FileUtil::ReadByteAt(2, stream.get(), byte));
    EXPECT_EQ(byte, 3);
    EXPECT_TRUE(FileUtil::ReadInt32At(0, stream.get(), value));
    EXPECT_EQ(value, 0x04030201);
    EXPECT_TRUE(FileUtil::ReadBigEndian32At(0, stream.get(), value));
    EXPECT_EQ(value, 0x01020304);
    EXPECT_EQ(N(FileUtil::ReadTextAtStream(stream.get(), 4, 4)), "fmt");
    EXPECT_FALSE(FileUtil::ReadByteAt(99, stream.get(), byte));
    EXPECT_FALSE(FileUtil::OpenStream(scratch.Path("missing")));
}

TEST(FileUtil, AppendingAndCopying)
{
    ScratchFolder scratch;
    const std::u16string target = scratch.Path("out.bin");
    EXPECT_EQ(FileUtil::AppendBufferToFile(target, BufferOf("abc")), 2);
    EXPECT_EQ(FileUtil::AppendBufferToFile(target, BufferOf("de")), 2);
    EXPECT_EQ(ReadBytes(scratch.Os("out.bin")), "abcde");
    EXPECT_EQ(FileUtil::AppendBufferToFile(scratch.Path("no folder/out.bin"), BufferOf("x")), 1);
    EXPECT_EQ(FileUtil::AppendBufferToFile(target, ByteBuffer()), 1) << "nothing written";
    FileUtil::AppendBytesToTextFile(scratch.Path("log.txt"), "line\r\n");
    FileUtil::AppendBytesToTextFile(scratch.Path("log.txt"), "more\r\n");
    EXPECT_EQ(ReadBytes(scratch.Os("log.txt")), "line\r\nmore\r\n");

    // Mode "r+b" updates the file in place; a mode that truncates would lose "abcde" before the
    // write.
    FileUtil::Stream stream(std::fopen(scratch.Os("out.bin").c_str(), "r+b"));
    // The position counts from one: the bytes 61 62 63 64, "abcd", go in from the second byte on
    // and turn "abcde" into "aabcd".
    EXPECT_TRUE(FileUtil::WriteInt32LEAt(0x64636261, stream.get(), 2));
    // Closing the stream flushes the bytes, which must happen before the file is read back.
    stream.reset();
    EXPECT_EQ(ReadBytes(scratch.Os("out.bin")), "aabcd");

    scratch.Write("copy.bin", "previous");
    // The target comes first and the source second. "previous" is longer than the new content, so
    // leftover bytes of it would show.
    FileUtil::CopyFile(scratch.Path("copy.bin"), target);
    EXPECT_EQ(ReadBytes(scratch.Os("copy.bin")), "aabcd");
    FileUtil::CopyFile(scratch.Path("copy.bin"), scratch.Path("missing"));
    EXPECT_EQ(ReadBytes(scratch.Os("copy.bin")), "aabcd") << "a failed copy keeps the target";
    // The three entries are out.bin, log.txt and copy.bin; the refused append did not make "no
    // folder" either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.Os()), {}), 3) << "no copy left behind";
}

// A file of the longest name the file systems take is still written
// beside it under a temporary name first: a copy and a sample file alike,
// the temporary cut where the suffix would pass the limit (inside a
// two-byte character for the second name), none left behind.
TEST(FileUtil, FilesOfTheLongestNamesAreWrittenWhole)
{
    // 127 characters of two bytes each plus the "x" added below make 255 bytes, the same length as
    // the plain name.
    std::string twoByte;
    for (int i = 0; i < 127; ++i)
        twoByte += "\xC3\xA9";
    for (const std::string& name : {std::string(255, 'n'), twoByte + "x"}) {
        SCOPED_TRACE(name.size());
        ScratchFolder scratch;
        scratch.Write("source.bin", "whole");
        FileUtil::CopyFile(scratch.Path(name), scratch.Path("source.bin"));
        EXPECT_EQ(ReadBytes(scratch.Os(name)), "whole");
        // The copy is removed so that the sample file has to be created anew and cannot pass on
        // the earlier content.
        std::filesystem::remove(scratch.Os(name));
        EXPECT_EQ(WriteSampleFile(scratch.Path(name), BufferOf("HEAD"), BufferOf("DATA"), ByteBuffer(), 198), 2);
        EXPECT_EQ(ReadBytes(scratch.Os(name)), "HEADDATA");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.Os()), {}), 2) << "no temporary left";
    }
}

TEST(FileUtil, TooLittleSpaceIsLoggedBeforeAnythingIsWritten)
{
    ScratchFolder scratch;
    EXPECT_TRUE(FileUtil::CheckFreeSpace(scratch.Path("x"), 1));
    EXPECT_FALSE(FileUtil::CheckFreeSpace(scratch.Path("x"), INT64_MAX));
    // The search stops before the figure for the free space, which differs from machine to
    // machine.
    EXPECT_NE(LogText().find("Out of space writing '" + N(scratch.Path("x")) + "', 9223372036854775807 bytes required, "),
              std::string::npos);

    // On a volume of 64 KB a buffer of 128 KB does not fit.
    std::filesystem::create_directories(scratch.Os("small"));
    // kept.bin is written inside the callback, where the folder is the small volume. Code 4 with
    // the content unchanged shows that the space is checked before the existing file is touched.
    const int result = RunOnSmallVolume(scratch.Os("small"), [&] {
        WriteBytes(scratch.Os("small/kept.bin"), "kept");
        ByteBuffer big;
        big.Allocate(128 * 1024);
        return FileUtil::AppendBufferToFile(scratch.Path("small/kept.bin"), big) == 4 &&
               ReadBytes(scratch.Os("small/kept.bin")) == "kept";
    });
    // This has to come before the check of the result, so that a system that cannot set up the
    // volume skips the test instead of failing it.
    if (result == ChildCannotStart)
        GTEST_SKIP() << "no mount namespace for a small volume here";
    EXPECT_EQ(result, 1);
}

} // namespace
