/*
 * Opens, reads, writes, seeks and closes FileStream on real files in a scratch folder, checking
 * what a caller can observe after each step. The fixture supplies the folder, a way to build typed
 * paths, and a reader that bypasses FileStream. Stream state carries over from one check to the
 * next within a test, so the order of reads and seeks matters. Where written bytes or file sizes
 * are compared with the disk, the stream is closed first.
 */
#include "gp/src/Streams/FileStream.h"

#include "gp/src/Paths/FileTypes.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {
// The names of this file, apart from those of the files it is compiled with.
namespace FileStreamTestScope {

using namespace OV::GP;

class FileStreamTest : public ::testing::Test {
protected:
    // Attaches the WAV file type that the creating modes depend on. In the OpenModes table a write
    // to an untyped path returns 0 and creates nothing, while the same mode on a typed path
    // succeeds.
    Path TypedPath(const std::string& name)
    {
        Path path(scratch / name);
        path.SetFileType(GetFileType(WavFileType));
        return path;
    }
    // Reads with the standard library so that the result does not depend on the class under test.
    // A file that cannot be opened gives an empty string.
    std::string Contents(const std::string& name)
    {
        std::ifstream file(scratch / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), {}};
    }

    ScratchFolder scratch;
};

TEST_F(FileStreamTest, OpenModes)
{
    scratch.WriteFile("there.wav", "abc");
    Path folder;
    folder.SetFolder(scratch / "sub");
    // Each row pairs an attempt with the resulting state and whether the path exists on disk
    // afterwards. A refused path or mode leaves StreamClosed, while an untyped path whose file is
    // missing gives StreamError in the read and update modes.
    struct Case {
        const char* name;
        Path path;
        int mode;
        int opened;
        int32_t state;
        bool exists;
    } cases[] = {
        {"read existing", Path(scratch / "there.wav"), StreamModeRead, 1, StreamOpen, true},
        {"read missing", Path(scratch / "gone.wav"), StreamModeRead, 0, StreamError, false},
        {"write untyped", Path(scratch / "new1.wav"), StreamModeWrite, 0, StreamClosed, false},
        {"write a folder", folder, StreamModeWrite, 0, StreamClosed, false},
        {"write typed", TypedPath("new2.wav"), StreamModeWrite, 1, StreamOpen, true},
        {"update creates", TypedPath("new3.wav"), StreamModeReadWrite, 1, StreamOpen, true},
        {"update untyped missing", Path(scratch / "new4.wav"), StreamModeReadWrite, 0, StreamError, false},
        {"mode 0", Path(scratch / "there.wav"), StreamModeClosed, 0, StreamClosed, true},
        {"mode 4", Path(scratch / "there.wav"), 4, 0, StreamClosed, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileStream stream;
        EXPECT_EQ(stream.Open(c.path, c.mode), c.opened);
        EXPECT_EQ(stream.State(), c.state);
        // After a failed open the mode and path are those of a closed stream, even where the state
        // is StreamError.
        EXPECT_EQ(stream.Mode(), c.opened ? c.mode : StreamModeClosed);
        EXPECT_EQ(stream.GetPath().Text(), c.opened ? c.path.Text() : "");
        EXPECT_EQ(std::filesystem::exists(c.path.OsText()), c.exists);
        unsigned char byte;
        if (!c.opened) {
            EXPECT_EQ(stream.Read(&byte, 1), 0u);
            EXPECT_EQ(stream.Tell(), -1) << "no file is touched";
        }
    }
    EXPECT_EQ(Contents("there.wav"), "abc");
}

TEST_F(FileStreamTest, ShortReadsAndTheEnd)
{
    scratch.WriteFile("data.wav", "0123456789");
    FileStream stream;
    ASSERT_EQ(stream.Open(Path(scratch / "data.wav"), StreamModeRead), 1);
    char buffer[16] = {};
    EXPECT_EQ(stream.Read(buffer, 4), 4u);
    EXPECT_EQ(stream.State(), StreamOpen);
    // 4 + 6 uses up the ten bytes exactly, so the count is complete and only the state tells that
    // the end was reached.
    EXPECT_EQ(stream.Read(buffer, 6), 6u);
    EXPECT_EQ(stream.State(), StreamAtEnd) << "a read that ends exactly at the end";
    EXPECT_EQ(stream.Tell(), 10);

    stream.Seek(7, SeekFromStart);
    // From position 7 only 10 - 7 = 3 bytes remain of the 8 asked for. Unlike the exact read
    // above, this short one leaves an error state.
    EXPECT_EQ(stream.Read(buffer, 8), 3u) << "a read past the end answers what it got";
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_EQ(stream.State(), StreamError);
    EXPECT_EQ(stream.Read(buffer, 1), 0u) << "reads stop in state 3";
    stream.Seek(0, SeekFromCurrent);
    EXPECT_EQ(stream.State(), StreamError) << "a seek from the current position needs a usable stream";
    // Two bytes before the end is position 8, so the next read gives "89".
    stream.Seek(-2, SeekFromEnd);
    EXPECT_EQ(stream.State(), StreamOpen) << "a successful seek makes it usable again";
    EXPECT_EQ(stream.Read(buffer, 2), 2u);
    EXPECT_EQ(std::string(buffer, 2), "89");
    stream.Seek(-1, SeekFromStart);
    EXPECT_EQ(stream.State(), StreamError);
    // The stream is already in StreamError here, so this shows that an unknown origin does not
    // make it usable again.
    stream.Seek(3, 9);
    EXPECT_EQ(stream.State(), StreamError) << "an unknown origin changes nothing";

    stream.Close();
    EXPECT_EQ(stream.State(), StreamClosed);
    EXPECT_EQ(stream.Mode(), StreamModeClosed);
    EXPECT_EQ(stream.GetPath().Text(), "");
    EXPECT_EQ(stream.Tell(), -1);
}

TEST_F(FileStreamTest, ReadingAndWritingInTurns)
{
    scratch.WriteFile("mixed.wav", "abcdef");
    FileStream stream;
    ASSERT_EQ(stream.Open(TypedPath("mixed.wav"), StreamModeReadWrite), 1);
    char buffer[8] = {};
    EXPECT_EQ(stream.Read(buffer, 2), 2u);
    // The read left the position at 2, so "XY" replaces "cd" and the next read gets 'e' at 4. "Z"
    // then replaces 'f' at 5, and "gh" extends the file from 6 to 8 bytes. No seek separates the
    // turns.
    EXPECT_EQ(stream.Write("XY", 2), 2u) << "a write right after a read lands at the position";
    EXPECT_EQ(stream.Read(buffer, 1), 1u);
    EXPECT_EQ(buffer[0], 'e');
    EXPECT_EQ(stream.Write("Z", 1), 1u);
    EXPECT_EQ(stream.Tell(), 6);
    EXPECT_EQ(stream.Write("gh", 2), 2u);
    stream.Seek(0, SeekFromStart);
    EXPECT_EQ(stream.Read(buffer, 8), 8u);
    EXPECT_EQ(std::string(buffer, 8), "abXYeZgh");
    EXPECT_EQ(stream.State(), StreamAtEnd);
    stream.Close();
    EXPECT_EQ(Contents("mixed.wav"), "abXYeZgh");
}

TEST_F(FileStreamTest, PositionsBeyondFourGigabytes)
{
    // This is 5368709123, above the 32-bit limit of 4294967296. Cut to 32 bits it would become
    // 1073741827, so a narrowed position would show up in Tell and in the file size.
    constexpr int64_t Far = (int64_t(5) << 30) + 3;
    FileStream stream;
    ASSERT_EQ(stream.Open(TypedPath("sparse.wav"), StreamModeWrite), 1);
    stream.Seek(Far, SeekFromStart);
    EXPECT_EQ(stream.Tell(), Far);
    EXPECT_EQ(stream.Write("!", 1), 1u);
    EXPECT_EQ(stream.Tell(), Far + 1);
    stream.Close();
    // One byte written at offset Far makes the size Far + 1; the skipped range before it counts
    // towards the size.
    EXPECT_EQ(std::filesystem::file_size(scratch / "sparse.wav"), uint64_t(Far + 1));

    ASSERT_EQ(stream.Open(Path(scratch / "sparse.wav"), StreamModeRead), 1);
    stream.Seek(-1, SeekFromEnd);
    EXPECT_EQ(stream.Tell(), Far);
    char byte = 0;
    EXPECT_EQ(stream.Read(&byte, 1), 1u);
    EXPECT_EQ(byte, '!');
    EXPECT_EQ(stream.State(), StreamAtEnd);
}

} // namespace FileStreamTestScope
} // namespace
