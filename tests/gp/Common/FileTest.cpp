// The disk file and the stream helpers: result codes, soft failure when
// closed, the text writers and stream copies.
#include "gp/src/Paths/ConverterLocation.h"
#include "gp/src/Files/File.h"
#include "gp/src/Common/ResultCode.h"
#include "tests/support/ExternalTools.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>
#include <sys/stat.h>

namespace {

TEST(File, OpenResultCodes)
{
    ScratchFolder scratch;
    WriteBytes(scratch / "a.bin", "abc");
    File file;
    // The three flags are, in order, write, create and direct. With all of them false the file
    // must already exist, and the system's error stays readable through GetLastError.
    EXPECT_EQ(file.Open(NativePath(scratch / "missing.bin"), false, false, false, NoFileType), ResultRefusedBySystem);
    EXPECT_NE(file.GetLastError(), 0);
    EXPECT_FALSE(file.IsOpen());
    ASSERT_EQ(file.Open(NativePath(scratch / "a.bin"), false, false, false, NoFileType), ResultOk);
    EXPECT_EQ(file.GetLastError(), 0);
    EXPECT_TRUE(file.GetPath().Equals(NativePath(scratch / "a.bin")));
    // An open file refuses a second Open, even for the same path; it has to be closed first.
    EXPECT_EQ(file.Open(NativePath(scratch / "a.bin"), false, false, false, NoFileType), ResultAlreadyOpen);
    file.Close();
    EXPECT_TRUE(file.GetPath().IsEmpty());

    // Paths that are no plain file-system paths never reach the disk.
    Path container = NativePath(scratch / "kit.vqs");
    Path member;
    // Neither kit.vqs nor a container reader is set up here, as the path must be refused by its
    // kind before any container is looked at.
    member.MakeContainerMember(container, NativePath("a.bin"));
    // Builds a library path directly from components: a library root followed by a file name.
    PathComponent root, name;
    root.kind = ComponentKind::LibraryRoot;
    name.kind = ComponentKind::File;
    name.name = u"a.bin";
    Path library = Path::FromComponents({root, name});
    Path converter;
    converter.SetConverterLocation(ConverterLocation());
    for (const Path& path : {member, library, converter, Path()})
        EXPECT_EQ(file.Open(path, false, false, false, NoFileType), ResultNotPlainPath);

    // A folder is no file, and neither is a pipe (which would block a read).
    EXPECT_EQ(file.Open(NativeFolder(scratch.Path()), false, false, false, NoFileType), ResultRefusedBySystem);
    // Opening a pipe for reading normally waits for a writer. As none exists here, an Open that
    // did so would hang the test instead of failing it.
    ASSERT_EQ(mkfifo((scratch / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(file.Open(NativePath(scratch / "pipe"), false, false, false, NoFileType), ResultRefusedBySystem);
}

TEST(File, ReadWriteSeekAndSoftFailureWhenClosed)
{
    ScratchFolder scratch;
    File file;
    // A closed file answers each call with a fixed failure value instead of crashing. IsAtEnd is
    // true, so a loop that reads until the end stops.
    EXPECT_EQ(file.Tell(), 0xFFFFFFFFu);
    EXPECT_EQ(file.Seek(0, false), ResultSeekFailed);
    EXPECT_EQ(file.GetSize(), 0u);
    EXPECT_TRUE(file.IsAtEnd());
    char buffer[16];
    EXPECT_EQ(file.Read(buffer, 4), 0u);
    EXPECT_EQ(file.Write("x", 1), 0u);
    EXPECT_EQ(file.CountLines(0, 0), 0u);

    ASSERT_EQ(file.Open(NativePath(scratch / "f.bin"), true, true, false, NoFileType), ResultOk);
    EXPECT_EQ(file.Write("ignored", 0), 0u);
    EXPECT_EQ(file.Write("0123456789", 10), 10u);
    EXPECT_EQ(file.Tell(), 10u);
    // Ten bytes were written from position 0, so the position equals the size.
    EXPECT_TRUE(file.IsAtEnd());
    // Four bytes back from the end is position 6, so asking for 16 bytes yields only the 4 that
    // remain. The file was opened for writing, yet it can be read too.
    EXPECT_EQ(file.Seek(-4, true), ResultOk);
    EXPECT_EQ(file.Read(buffer, 16), 4u);
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_EQ(file.Seek(-1, false), ResultSeekFailed);
    EXPECT_EQ(file.Seek(2, false), ResultOk);
    EXPECT_FALSE(file.IsAtEnd());
    EXPECT_EQ(file.GetSize(), 10u);
    file.Close();

    // Write without create keeps the file; create empties it.
    ASSERT_EQ(file.Open(NativePath(scratch / "f.bin"), true, false, false, NoFileType), ResultOk);
    EXPECT_EQ(file.GetSize(), 10u);
    file.Close();
    ASSERT_EQ(file.Open(NativePath(scratch / "f.bin"), true, true, false, NoFileType), ResultOk);
    EXPECT_EQ(file.GetSize(), 0u);
    file.Close();
    // A file opened for reading takes no writes.
    ASSERT_EQ(file.Open(NativePath(scratch / "f.bin"), false, false, false, NoFileType), ResultOk);
    EXPECT_EQ(file.Write("x", 1), 0u);
}

// Positions past 2 and 4 GB, in a sparse file that costs no disk: the 64-bit
// seek reaches them and tells them whole, where the 32-bit forms cannot.
TEST(File, Seek64ReachesPositionsBeyondThe32BitSeek)
{
    ScratchFolder scratch;
    File file;
    EXPECT_EQ(file.Seek64(0), ResultSeekFailed);
    EXPECT_EQ(file.Tell64(), -1);
    const int64_t far = (int64_t(5) << 30) + 3; // 5 GB and 3 bytes
    ASSERT_EQ(file.Open(NativePath(scratch / "sparse.bin"), true, true, false, NoFileType), ResultOk);
    // The first position, 2147483649, is just past the signed 32-bit range; the second is past the
    // unsigned range as well.
    for (int64_t at : {(int64_t(1) << 31) + 1, far}) {
        ASSERT_EQ(file.Seek64(at), ResultOk);
        EXPECT_EQ(file.Tell64(), at);
        ASSERT_EQ(file.Write(at == far ? "far" : "mid", 3), 3u);
        EXPECT_EQ(file.Tell64(), at + 3);
    }
    EXPECT_EQ(file.GetSize64(), far + 3);
    EXPECT_EQ(file.Seek64(-1), ResultSeekFailed);
    // The refused seek leaves the position where the last write ended.
    EXPECT_EQ(file.Tell64(), far + 3);
    file.Close();

    ASSERT_EQ(file.Open(NativePath(scratch / "sparse.bin"), false, false, false, NoFileType), ResultOk);
    char bytes[3];
    // Reading both marks back shows that the bytes landed at the full offsets and not at shortened
    // ones.
    for (auto [at, text] : {std::pair<int64_t, const char*>{(int64_t(1) << 31) + 1, "mid"}, {far, "far"}}) {
        ASSERT_EQ(file.Seek64(at), ResultOk);
        ASSERT_EQ(file.Read(bytes, 3), 3u);
        EXPECT_EQ(std::string(bytes, 3), text);
    }
    // The stream forms answer in 32 bits: a position past 4 GB cannot be told.
    EXPECT_EQ(file.Tell(), 0xFFFFFFFFu);
}

TEST(File, DirectOpenIsRandomAccessAndReportsItsBlockSize)
{
    ScratchFolder scratch;
    WriteBytes(scratch / "d.bin", std::string(8192, 'd'));
    for (bool uncached : {false, true}) {
        // The setting belongs to the class, not to one file, so it is made before Open and put
        // back to false after the loop.
        File::SetDiskCacheDisabled(uncached);
        File file;
        ASSERT_EQ(file.Open(NativePath(scratch / "d.bin"), false, false, true, NoFileType), ResultOk);
        EXPECT_TRUE(file.IsDirect());
        EXPECT_GE(file.GetSectorSize(), 512);
        // Aligned reads work whether or not the filesystem bypasses its cache.
        int32_t block = file.GetSectorSize();
        // Reads that bypass the cache need a buffer aligned to the block size. aligned_alloc also
        // wants a size that is a multiple of the alignment: 8192 fits blocks of 512 or 4096 bytes.
        auto* aligned = static_cast<char*>(std::aligned_alloc(static_cast<std::size_t>(block), 8192));
        EXPECT_EQ(file.Read(aligned, 8192), 8192u);
        EXPECT_EQ(aligned[8191], 'd');
        std::free(aligned);
    }
    File::SetDiskCacheDisabled(false);
}

TEST(File, WriteTextKeepsAtMost1023CharactersAndTheZero)
{
    ScratchFolder scratch;
    File file;
    ASSERT_EQ(file.Open(NativePath(scratch / "t.bin"), true, true, false, NoFileType), ResultOk);
    // Three characters and the closing zero make 4 bytes.
    EXPECT_EQ(file.WriteText("abc"), 4u);
    // The text is cut to 1023 characters and the zero is still written, which makes 1024 and not
    // 2000.
    EXPECT_EQ(file.WriteText(std::string(2000, 'x').c_str()), 1024u);
    file.Close();
    std::string bytes = ReadBytes(scratch / "t.bin");
    ASSERT_EQ(bytes.size(), 4u + 1024u);
    // The explicit length keeps the zero in the expected string; without it the string would end
    // after "abc".
    EXPECT_EQ(bytes.substr(0, 4), std::string("abc\0", 4));
    EXPECT_EQ(bytes.substr(4, 1023), std::string(1023, 'x'));
    EXPECT_EQ(bytes.back(), '\0');
}

TEST(File, IndentedLinesCapIndentationKeepLongTextsWholeAndFormatNumbersInTheCLocale)
{
    ScratchFolder scratch;
    File file;
    ASSERT_EQ(file.Open(NativePath(scratch / "l.txt"), true, true, false, NoFileType), ResultOk);
    Stream::WriteIndentedLine(file, 1, "<a v=\"%d\"/>", 7);
    // 70 levels at two spaces each would be 140, but the output has 128, so indentation stops at
    // 64 levels. The negative level on the next call counts as none.
    Stream::WriteIndentedLine(file, 70, "x");
    Stream::WriteIndentedLine(file, -3, "y");
    // Later lines use one space per level, so level 3 gives three spaces.
    file.SetIndentWidth(1);
    Stream::WriteIndentedLine(file, 3, "z");
    // A host that set a comma locale does not change the numbers written.
    const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    Stream::WriteIndentedLine(file, 0, "%.2f", 1.5);
    if (previous)
        std::setlocale(LC_NUMERIC, "C");
    // Longer than the first formatting buffer: the buffer grows.
    std::string longText(140'000, 'q');
    Stream::WriteIndentedLine(file, 0, "%s", longText.c_str());
    // One for each call, the very long line included.
    EXPECT_EQ(file.GetLinesWritten(), 6);
    file.Close();

    std::string expected = "  <a v=\"7\"/>\n" + std::string(128, ' ') + "x\ny\n   z\n1.50\n" +
                           longText + "\n";
    EXPECT_EQ(ReadBytes(scratch / "l.txt"), expected);
}

// The format attribute lets the compiler check the arguments against the format string. It sits on
// a separate declaration because GCC does not accept it in this place on a definition.
void AppendPrintfLine(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendPrintfLine(std::string& text, const char* format, ...)
{
    // vsnprintf cuts the text at 255 characters, so the lines compared through this helper must
    // stay shorter than that.
    char line[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    // The two spaces match indentation level 1 at the default width, which is what the macro below
    // passes to WriteIndentedLine.
    text += std::string("  ") + line + "\n";
}

// Tag lines are put together without printf where the conversions allow it;
// every line, put together or formatted, is printf's own bytes.
TEST(File, IndentedLinesAreThePrintfBytesWhateverTheConversions)
{
    ScratchFolder scratch;
    File file;
    ASSERT_EQ(file.Open(NativePath(scratch / "p.txt"), true, true, false, NoFileType), ResultOk);
    std::string expected;
    // Reading the pointer through a volatile variable hides from the compiler that it is null, so
    // it cannot warn about the %s or rewrite the call.
    const char* volatile none = nullptr;
    const char* noText = none;
// Hands identical arguments to the writer and to the reference, so the two cannot drift apart. It
// expands to two statements and must not be used as the unbraced body of an if or a loop.
#define VANTREL_PRINTF_LINE(...)                      \
    Stream::WriteIndentedLine(file, 1, __VA_ARGS__); \
    AppendPrintfLine(expected, __VA_ARGS__)
    // INT_MIN is the hard case for a hand-made conversion, because its positive counterpart does
    // not fit in an int.
    VANTREL_PRINTF_LINE("<V2_Zone index=\"%d\" groupIdx=\"%d\" version=\"%s\">", INT_MIN, INT_MAX, "1.0");
    VANTREL_PRINTF_LINE("<%s/>", noText);
    VANTREL_PRINTF_LINE("%x.%x %d", 0u, 0xFFFFFFFFu, 0);
    // Mixes literal percent signs with conversions and ends on an empty string; the text is "100%
    // -5%".
    VANTREL_PRINTF_LINE("100%% %d%%%s", -5, "");
    VANTREL_PRINTF_LINE("%d%d%d%d%d%d%d%d", 1, 2, 3, 4, 5, 6, 7, 8);
    VANTREL_PRINTF_LINE("%d%d%d%d%d%d%d%d%d", 1, 2, 3, 4, 5, 6, 7, 8, 9);
    // Brings in width, left alignment, a long long, upper-case hex and precision, giving "   42|a
    // |-1|ABC|2.500".
    VANTREL_PRINTF_LINE("%5d|%-3s|%lld|%X|%.3f", 42, "a", -1LL, 0xABCu, 2.5);
#undef VANTREL_PRINTF_LINE
    EXPECT_EQ(file.GetLinesWritten(), 7);
    file.Close();
    EXPECT_EQ(ReadBytes(scratch / "p.txt"), expected);
}

TEST(File, CountLinesFromAnOffsetKeepsThePosition)
{
    ScratchFolder scratch;
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "line " + std::to_string(i) + "\n";
    WriteBytes(scratch / "c.txt", text);
    File file;
    ASSERT_EQ(file.Open(NativePath(scratch / "c.txt"), false, false, false, NoFileType), ResultOk);
    // A position other than 0 is chosen so that a count that rewound the file and left it there
    // would be noticed.
    ASSERT_EQ(file.Seek(5, false), ResultOk);
    EXPECT_EQ(file.CountLines(0, 0), 3000u);
    EXPECT_EQ(file.Tell(), 5u);
    EXPECT_EQ(file.CountLines(static_cast<uint32_t>(text.size()) - 7, 0), 1u);
    EXPECT_EQ(file.Tell(), 5u);
}

TEST(File, CopyFromCopiesExactlyAndReportsShortReadsAndWrites)
{
    ScratchFolder scratch;
    std::string bytes;
    // The i / 251 term shifts the pattern as it goes on. With i * 7 alone the bytes would repeat
    // every 256, and a lost or repeated block of that size could go unseen by its content.
    for (int i = 0; i < 1'300'000; ++i)
        bytes += static_cast<char>(i * 7 + i / 251);
    WriteBytes(scratch / "src.bin", bytes);
    File source, destination;
    ASSERT_EQ(source.Open(NativePath(scratch / "src.bin"), false, false, false, NoFileType), ResultOk);
    EXPECT_EQ(destination.CopyFrom(source, 10), 0) << "destination closed";
    ASSERT_EQ(destination.Open(NativePath(scratch / "dst.bin"), true, true, false, NoFileType), ResultOk);
    EXPECT_EQ(destination.CopyFrom(source, 0), 1);
    // Also shows that the failed copy into the closed destination consumed nothing from the
    // source.
    EXPECT_EQ(source.Tell(), 0u) << "nothing read for n = 0";
    EXPECT_EQ(destination.CopyFrom(source, 1000), 1);
    // Takes the remaining 1299000 bytes, continuing from where the first 1000 ended.
    EXPECT_EQ(destination.CopyFrom(source, static_cast<int32_t>(bytes.size()) - 1000), 1);
    EXPECT_EQ(destination.CopyFrom(source, 1), 0) << "the source is exhausted";
    destination.Close();
    EXPECT_EQ(ReadBytes(scratch / "dst.bin"), bytes);

    // A destination that takes no writes makes the copy fail.
    File readOnly;
    ASSERT_EQ(readOnly.Open(NativePath(scratch / "dst.bin"), false, false, false, NoFileType), ResultOk);
    // The source was read to its end above. Without going back, the copies below would fail for
    // lack of data and prove nothing about the destination.
    ASSERT_EQ(source.Seek(0, false), ResultOk);
    EXPECT_EQ(readOnly.CopyFrom(source, 100), 0);
    // The refusal is checked for a large copy as well as a small one.
    EXPECT_EQ(readOnly.CopyFrom(source, 100'000), 0);
}

} // namespace
