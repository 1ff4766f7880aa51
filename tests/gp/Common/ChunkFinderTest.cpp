// The RIFF/IFF chunk finders against files made by sox and read by
// libsndfile's sndfile-info, with chunks of odd size followed by others.
#include "gp/src/Files/File.h"
#include "gp/src/Common/ResultCode.h"
#include "tests/support/ExternalTools.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

namespace {

// The "name : size" lines of sndfile-info, chunk by chunk.
std::map<std::string, uint32_t> SndfileChunkSizes(const std::string& file)
{
    std::map<std::string, uint32_t> sizes;
    std::istringstream lines(RunCommand("sndfile-info '" + file + "'"));
    std::string line;
    while (std::getline(lines, line)) {
        // A top-level line ("RIFF : 66") or a chunk of a form (" SSND : 11").
        std::string rest = !line.empty() && line[0] == ' ' ? line.substr(1) : line;
        if (rest.size() < 8 || rest.compare(4, 3, " : ") != 0 || rest[0] == ' ')
            continue;
        std::string number = rest.substr(7);
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
            continue;
        sizes[rest.substr(0, 4)] = static_cast<uint32_t>(std::stoul(number));
    }
    return sizes;
}

// Appends a chunk behind a sox file (after the pad byte of an odd last
// chunk) and corrects the container size, so that an odd chunk is followed
// by another.
void AppendChunk(const std::string& file, const std::string& id, const std::string& contents, bool bigEndian)
{
    std::string bytes = ReadBytes(file);
    if (bytes.size() % 2)
        bytes += '\0';
    auto word = [&](uint32_t value) {
        std::string out(4, '\0');
        for (int i = 0; i < 4; ++i)
            out[bigEndian ? 3 - i : i] = static_cast<char>(value >> (8 * i));
        return out;
    };
    bytes += id + word(static_cast<uint32_t>(contents.size())) + contents;
    if (contents.size() % 2)
        bytes += '\0';
    bytes.replace(4, 4, word(static_cast<uint32_t>(bytes.size() - 8)));
    WriteBytes(file, bytes);
}

std::string ReadAt(File& file, uint32_t position, uint32_t size)
{
    std::string bytes(size, '\0');
    EXPECT_EQ(file.Seek(static_cast<int32_t>(position), false), ResultOk);
    EXPECT_EQ(file.Read(bytes.data(), size), size);
    return bytes;
}

struct SoxCase {
    const char* name;
    const char* soxFormat; // output options
    bool aiff;
};

TEST(ChunkFinder, AgreesWithSndfileInfoOnSoxFilesWithOddChunks)
{
    const SoxCase cases[] = {
        {"odd8.wav", "-b 8 -c 1", false},
        {"s16.wav", "-b 16 -c 2", false},
        {"s24.wav", "-b 24 -c 1", false},
        {"odd8.aiff", "-b 8 -c 1", true},
        {"s16.aiff", "-b 16 -c 2", true},
    };
    for (const SoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        std::string path = scratch / c.name;
        // 3 frames: the 8-bit mono sound chunks have odd sizes.
        RunCommand(std::string("sox -n -r 8000 ") + c.soxFormat + " '" + path + "' synth 3s sine 440 trim 0 3s");
        // The sound as the file stores it: AIFF big-endian, WAV little-endian.
        std::string samples = RunCommand("sox '" + path + "' -t raw " + (c.aiff ? "-B" : "-L") + " -");
        AppendChunk(path, c.aiff ? "ANNO" : "LIST", c.aiff ? "hello" : "INFOabc", c.aiff);
        std::map<std::string, uint32_t> expected = SndfileChunkSizes(path);

        File file;
        ASSERT_EQ(file.Open(NativePath(path), false, false, false, NoFileType), ResultOk);
        ChunkLocator form;
        form.id = FourCharCode(c.aiff ? "FORM" : "RIFF");
        form.formType = FourCharCode(c.aiff ? "AIFF" : "WAVE");
        ASSERT_EQ(file.FindFormChunk(form, c.aiff, c.aiff ? 2 : 0), 1);
        EXPECT_EQ(form.position, 12u);
        EXPECT_EQ(form.size, expected[c.aiff ? "FORM" : "RIFF"]);
        EXPECT_EQ(form.size, file.GetSize() - 8);

        const char ids[][5] = {"fmt ", "data", "COMM", "SSND", "LIST"};
        for (const auto& id : ids) {
            if (!expected.count(id))
                continue;
            ChunkLocator chunk;
            chunk.id = FourCharCode(id);
            ASSERT_EQ(file.FindSubChunk(chunk, form, c.aiff, false, 2), 1) << id;
            EXPECT_EQ(chunk.size, expected[id]) << id;
            if (std::string(id) == "data") {
                EXPECT_EQ(ReadAt(file, chunk.position, chunk.size), samples);
            } else if (std::string(id) == "SSND") { // offset and block size words, then the sound
                EXPECT_EQ(ReadAt(file, chunk.position + 8, chunk.size - 8), samples);
            }
        }
        // The chunk behind the odd one is found only with the alignment.
        ChunkLocator appended;
        appended.id = FourCharCode(c.aiff ? "ANNO" : "LIST");
        ASSERT_EQ(file.FindSubChunk(appended, form, c.aiff, false, 2), 1);
        EXPECT_EQ(ReadAt(file, appended.position, appended.size), c.aiff ? "hello" : "INFOabc");
        if (samples.size() % 2) {
            EXPECT_EQ(file.FindSubChunk(appended, form, c.aiff, false, 0), 0);
        }
    }
}

TEST(ChunkFinder, SkipsOtherContainersAndFindsFormTypedSubChunks)
{
    ScratchFolder scratch;
    // Two containers in one stream: a "RIFF" "AVI " is skipped (odd size,
    // padded), the "RIFF" "WAVE" behind it is found. Its chunks carry form
    // types: a "LIST" "adtl" of odd size is skipped, and the "LIST" "INFO"
    // behind it is found by id and form type.
    std::string avi = std::string("RIFF") + std::string("\x05\0\0\0", 4) + "AVI " + "x" + std::string(1, '\0');
    std::string adtl = std::string("LIST") + std::string("\x07\0\0\0", 4) + "adtl" + "xyz" + std::string(1, '\0');
    std::string info = std::string("LIST") + std::string("\x08\0\0\0", 4) + "INFO" + "abcd";
    std::string wave = std::string("RIFF") + std::string(4, '\0') + "WAVE" + adtl + info;
    wave[4] = static_cast<char>(wave.size() - 8);
    WriteBytes(scratch / "two.bin", avi + wave);

    File file;
    ASSERT_EQ(file.Open(NativePath(scratch / "two.bin"), false, false, false, NoFileType), ResultOk);
    ChunkLocator form{FourCharCode("RIFF"), FourCharCode("WAVE"), 0, 0};
    ASSERT_EQ(file.FindFormChunk(form, false, 2), 1);
    EXPECT_EQ(form.position, avi.size() + 12);
    ChunkLocator found{FourCharCode("LIST"), FourCharCode("INFO"), 0, 0};
    ASSERT_EQ(file.FindSubChunk(found, form, false, true, 2), 1);
    EXPECT_EQ(found.size, 4u) << "the form type is not counted";
    EXPECT_EQ(ReadAt(file, found.position, found.size), "abcd");
    ChunkLocator missing{FourCharCode("LIST"), FourCharCode("wavl"), 0, 0};
    EXPECT_EQ(file.FindSubChunk(missing, form, false, true, 2), 0);
    ChunkLocator other{FourCharCode("RIFF"), FourCharCode("RMID"), 0, 0};
    ASSERT_EQ(file.Seek(0, false), ResultOk);
    EXPECT_EQ(file.FindFormChunk(other, false, 2), 0);
}

TEST(ChunkFinder, DamagedSizesNeitherLoopNorReachPastTheEnd)
{
    ScratchFolder scratch;
    // A truncated recording: the data chunk claims far more than the file
    // holds, and is reported cut to what is there.
    std::string header = std::string("RIFF") + std::string("\xF0\xFF\x00\x00", 4) + "WAVE";
    std::string data = std::string("data") + std::string("\x00\x00\x01\x00", 4) + "12345";
    WriteBytes(scratch / "cut.wav", header + data);
    // A negative size ends the search.
    std::string negative = std::string("RIFF") + std::string("\x10\x00\x00\x80", 4) + "WAVE" + data;
    WriteBytes(scratch / "negative.wav", negative);
    // Sub chunks of size zero still advance.
    std::string zeros = std::string("RIFF") + std::string("\x1c\0\0\0", 4) + "WAVE" +
                        std::string("aaaa\0\0\0\0bbbb\0\0\0\0cccc\0\0\0\0", 24);
    WriteBytes(scratch / "zeros.wav", zeros);

    File file;
    ASSERT_EQ(file.Open(NativePath(scratch / "cut.wav"), false, false, false, NoFileType), ResultOk);
    ChunkLocator form{FourCharCode("RIFF"), FourCharCode("WAVE"), 0, 0};
    ASSERT_EQ(file.FindFormChunk(form, false, 0), 1);
    EXPECT_EQ(form.size, file.GetSize() - 8);
    ChunkLocator chunk{FourCharCode("data"), 0, 0, 0};
    ASSERT_EQ(file.FindSubChunk(chunk, form, false, false, 2), 1);
    EXPECT_EQ(chunk.size, 5u);
    ChunkLocator absent{FourCharCode("smpl"), 0, 0, 0};
    EXPECT_EQ(file.FindSubChunk(absent, form, false, false, 2), 0);
    file.Close();

    ASSERT_EQ(file.Open(NativePath(scratch / "negative.wav"), false, false, false, NoFileType), ResultOk);
    EXPECT_EQ(file.FindFormChunk(form, false, 0), 0);
    file.Close();

    ASSERT_EQ(file.Open(NativePath(scratch / "zeros.wav"), false, false, false, NoFileType), ResultOk);
    ASSERT_EQ(file.FindFormChunk(form, false, 0), 1);
    ChunkLocator last{FourCharCode("cccc"), 0, 0, 0};
    ASSERT_EQ(file.FindSubChunk(last, form, false, false, 2), 1);
    EXPECT_EQ(last.position, 12u + 24u);
    EXPECT_EQ(file.FindSubChunk(absent, form, false, false, 2), 0);
}

} // namespace
