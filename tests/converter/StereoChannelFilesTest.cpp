/*
 * Checks the splitting of stereo sample files into files of one channel, and the removal of sample
 * files that belong to a bank. ExtractStereoChannelFile writes the new file beside its source and
 * enters its path and name in the FileTable row that the request gives. The results are read back
 * with libsndfile and Python, or byte by byte for an E5 image. The call returns 2 in these tests
 * whether or not a file was written, so the table and the folder have to tell.
 */
#include "converter/samples/StereoChannelFiles.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

// Stereo files made by python: a 16-bit WAV with a sampler chunk after its
// data, a 24-bit AIFF, and an 8-bit WAV of 5 frames (odd channel length).
void WriteStereoChannelFixtures(const ScratchFolder& scratch)
{
    // The ramps rise by 97 and 31 per frame, so a swapped or mixed channel would show. The fourth
    // number of the smpl chunk, 62, is the root key that is checked again after the split. The
    // AIFF values are 24-bit numbers times 256, which puts them in the top three bytes of an
    // int32, where soundfile expects them.
    RunPython("import soundfile, numpy, struct\n"
              "n = 300\n"
              "left = (numpy.arange(n) * 97 % 65536 - 32768).astype(numpy.int16)\n"
              "right = (numpy.arange(n) * 31 % 65536 - 32768).astype(numpy.int16)\n"
              "frames = numpy.stack([left, right], axis=1).tobytes()\n"
              "fmt = struct.pack('<HHIIHH', 1, 2, 22050, 22050 * 4, 4, 16)\n"
              "smpl = struct.pack('<9I', 0, 0, 45351, 62, 0, 0, 0, 0, 0)\n"
              "body = b'WAVE' + b'fmt ' + struct.pack('<I', 16) + fmt + b'data' + struct.pack('<I', len(frames))"
              " + frames + b'smpl' + struct.pack('<I', len(smpl)) + smpl\n"
              "open('" + scratch.Os("PIANO C3.wav") + "', 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)\n"
              "wide = numpy.stack([numpy.arange(n) * 40000 - 6000000, 7000000 - numpy.arange(n) * 30000], axis=1)\n"
              "soundfile.write('" + scratch.Os("Strings.aif") + "', (wide * 256).astype(numpy.int32), 48000,"
              " subtype='PCM_24', format='AIFF')\n"
              "narrow = numpy.array([[1, 2], [3, 4], [5, 6], [7, 8], [9, 10]], dtype=numpy.int16) * 2000\n"
              "soundfile.write('" + scratch.Os("Bell.wav") + "', narrow, 8000, subtype='PCM_U8')\n");
}

TEST(StereoChannelFiles, ChannelsOfWavAndAiffFilesReadBackThroughLibsndfile)
{
    ScratchFolder scratch;
    WriteStereoChannelFixtures(scratch);
    FileTable names(FileTableRows);
    // The written name is the source's stem filled with blanks to ten characters, then -L or -R
    // and the old extension. It keeps the spelling of the file, so Strings.aif gives Strings and
    // not the STRINGS of the display name.
    const struct {
        const char *source, *displayName;
        bool right;
        const char* written;
    } cases[] = {
        {"PIANO C3.wav", "PIANO C3  -R", true, "PIANO C3  -R.wav"},
        {"PIANO C3.wav", "PIANO C3  -L", false, "PIANO C3  -L.wav"},
        {"Strings.aif", "STRINGS   -L", false, "Strings   -L.aif"},
        {"Bell.wav", "BELL      -R", true, "Bell      -R.wav"},
    };
    int row = 0;
    for (const auto& c : cases) {
        ChannelFileRequest request{scratch.Path(c.source), U(c.displayName), &names, row, c.right};
        EXPECT_EQ(ExtractStereoChannelFile(request), 2) << c.source;
        EXPECT_EQ(N(names[static_cast<std::size_t>(row)][0]), N(scratch.Path(c.written))) << c.source;
        EXPECT_EQ(N(names[static_cast<std::size_t>(row)][1]),
                  std::string(c.displayName).substr(0, 10) + std::string(c.displayName).substr(10, 1) +
                      (c.right ? "R" : "L"))
            << c.source;
        ++row;
    }
    std::string files;
    for (const auto& c : cases)
        files += " '" + scratch.Os(c.written) + "'";
    const std::string report = RunCommand("sndfile-info" + files + " 2>&1");
    for (const char* complaint : {"Warning", "warning", "Error", "error", "Should", "Unknown"})
        EXPECT_EQ(report.find(complaint), std::string::npos) << complaint << "\n" << report;

    // Each new file holds exactly the chosen channel of its source, at its
    // rate, and the WAV keeps its sampler chunk after the shorter data.
    std::string script = "import soundfile, numpy\n";
    for (const auto& c : cases)
        script += "s, sr = soundfile.read('" + scratch.Os(c.source) + "', dtype='int32', always_2d=True)\n"
                  "m, mr = soundfile.read('" + scratch.Os(c.written) + "', dtype='int32', always_2d=True)\n"
                  "print(m.shape[1], m.shape[0] == s.shape[0], sr == mr, bool((m[:, 0] == s[:, " +
                  (c.right ? "1" : "0") + "]).all()))\n";
    // 300 frames of one 16-bit channel take 600 bytes after a 44-byte header, so smpl must begin
    // at byte 644. The root key is 20 bytes further: 8 for id and length, and 12 for the three
    // numbers before it.
    script += "b = open('" + scratch.Os("PIANO C3  -R.wav") + "', 'rb').read()\n"
              "print(b.find(b'smpl') == 44 + 600, b[b.find(b'smpl') + 20] == 62)\n";
    std::istringstream oracle(RunPython(script));
    for (const auto& c : cases) {
        int channels = 0;
        std::string sameLength, sameRate, sameFrames;
        oracle >> channels >> sameLength >> sameRate >> sameFrames;
        EXPECT_EQ(channels, 1) << c.written;
        EXPECT_EQ(sameLength + sameRate + sameFrames, "TrueTrueTrue") << c.written;
    }
    std::string trailerAfterData, rootKeyKept;
    oracle >> trailerAfterData >> rootKeyKept;
    EXPECT_EQ(trailerAfterData + rootKeyKept, "TrueTrue");
}

// An image of 292 header bytes and 2000 data bytes, the first 1000 for the left channel (0x11) and
// the rest for the right (0x22). Numbers are big-endian, and the total size stands at byte 4. The
// values at 182, 190, 198 and 206 differ, so the test can see where each ends up.
ByteBuffer E5StereoImage()
{
    ByteBuffer image;
    image.Allocate(2292);
    image.PutInt32BE(4, 2292);
    image.PutInt32BE(24, 5000);
    image.PutInt32BE(104, 3000);
    for (const int32_t offset : {182, 190, 198, 206})
        image.PutInt32BE(offset, offset * 10);
    image.Data()[224] = 2;
    for (int32_t i = 0; i < 2000; ++i)
        image.Data()[292 + i] = static_cast<uint8_t>(i < 1000 ? 0x11 : 0x22);
    return image;
}

TEST(StereoChannelFiles, E5SampleKeepsOneChannel)
{
    ScratchFolder scratch;
    const ByteBuffer source = E5StereoImage();
    WriteBytes(scratch.Os("PAD_ST001.ebl"), BytesOf(source));
    FileTable names(FileTableRows);
    for (const bool right : {false, true}) {
        // The file number is the row plus one in three digits: rows 6 and 41 give 007 and 042, so
        // the second split does not overwrite the first.
        ChannelFileRequest request{scratch.Path("PAD_ST001.ebl"), U("PAD STEREO -L"), &names, right ? 41 : 6,
                                   right};
        ASSERT_EQ(ExtractStereoChannelFile(request), 2);
        const std::string written = right ? "PAD_SL042.ebl" : "PAD_SL007.ebl";
        EXPECT_EQ(N(names[right ? 41u : 6u][0]), N(scratch.Path(written)));
        const ByteBuffer mono = BufferOf(ReadBytes(scratch.Os(written)));
        // One channel of 1000 bytes is gone, so 2292 becomes 1292, 5000 becomes 4000 and 3000
        // becomes 2000. The size is asserted because the checks below read up to byte 1291.
        ASSERT_EQ(mono.Size(), 1292);
        EXPECT_EQ(mono.GetUInt32BE(4), 1292u);
        EXPECT_EQ(mono.GetUInt32BE(24), 4000u);
        EXPECT_EQ(mono.GetUInt32BE(104), 2000u);
        // Each value moves four bytes on: 1820, stored at 182 in the source, is expected at 186,
        // for either channel.
        for (const int32_t offset : {182, 190, 198, 206})
            EXPECT_EQ(mono.GetUInt32BE(offset + 4), static_cast<uint32_t>(offset * 10)) << offset;
        EXPECT_EQ(mono.Data()[224], 1);
        EXPECT_EQ(mono.Data()[292], right ? 0x22 : 0x11);
        EXPECT_EQ(mono.Data()[1291], right ? 0x22 : 0x11);
    }
}

// What cannot be split writes nothing; a size field past the end of an E5
// image is not trusted.
TEST(StereoChannelFiles, FilesWithoutStereoDataWriteNothing)
{
    ScratchFolder scratch;
    RunPython("import soundfile, numpy\n"
              "soundfile.write('" + scratch.Os("mono.wav") + "', numpy.zeros(50, dtype=numpy.int16), 44100)\n");
    ByteBuffer e5 = E5StereoImage();
    e5.PutInt32BE(4, 90000);
    WriteBytes(scratch.Os("BADST001.ebl"), BytesOf(e5));
    scratch.Write("notes.txt", "text");
    FileTable names(FileTableRows);
    int row = 0;
    for (const char* source : {"mono.wav", "BADST001.ebl", "notes.txt"}) {
        ChannelFileRequest request{scratch.Path(source), U("SOMETHING -L"), &names, row, false};
        EXPECT_EQ(ExtractStereoChannelFile(request), 2) << source;
        // An empty path marks a row for which no file was written, while the name is still entered
        // as it was given.
        EXPECT_TRUE(names[static_cast<std::size_t>(row)][0].empty()) << source;
        EXPECT_EQ(N(names[static_cast<std::size_t>(row)][1]), "SOMETHING -L") << source;
        ++row;
    }
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(scratch.Os()))
        ++count;
    EXPECT_EQ(count, 3u);
    ChannelFileRequest outOfTable{scratch.Path("mono.wav"), U("MONO      -L"), &names, FileTableRows, false};
    EXPECT_EQ(ExtractStereoChannelFile(outOfTable), 2);
}

TEST(StereoChannelFiles, EmbeddedSampleFilesAreRemoved)
{
    ScratchFolder scratch;
    const struct {
        FileType kind;
        const char* file;
        bool removed;
        bool firstHandedOut;
    } cases[] = {
        {206, "Flute_1.sf2", true, false},
        {212, "Flute_1.krz", true, true},
        {258, "Flute_1.stw", true, true},
        {198, "Flute_1.wav", false, false},
    };
    for (const auto& c : cases) {
        // The file is found from the first name of the pair, with the colon turned into an
        // underscore, and the extension of the kind: Flute:1 and 212 give Flute_1.krz.
        scratch.Write(c.file, "x");
        SampleNamePair pair{u"Flute:1", u"Flute R"};
        // These start values and the 7 below are not expected as results, so what the call leaves
        // alone can be told from what it sets.
        std::u16string path, first = u"unset", second = u"unset";
        int result = 7;
        RemoveEmbeddedSampleFile(scratch.Path(), path, first, second, pair, c.kind, result);
        EXPECT_EQ(std::filesystem::exists(scratch.Os(c.file)), !c.removed) << c.file;
        if (!c.removed) {
            EXPECT_EQ(result, 7);
            EXPECT_EQ(N(pair.first), "Flute:1");
            continue;
        }
        EXPECT_EQ(result, 0);
        EXPECT_EQ(N(path), N(scratch.Path(c.file)));
        // Type 206 does not hand out the first name, though it does hand out the second. The pair
        // is emptied in each case where the file is removed.
        EXPECT_EQ(N(first), c.firstHandedOut ? "Flute:1" : "unset") << c.file;
        EXPECT_EQ(N(second), "Flute R");
        EXPECT_TRUE(pair.first.empty() && pair.second.empty());
    }
}

} // namespace
