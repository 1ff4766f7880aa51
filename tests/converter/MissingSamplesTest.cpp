/*
 * Runs the search for a sample whose stored path is stale, against real files in a scratch folder
 * and a scripted file box. Most tests pass LocateMissingSample a request, a path and a list of
 * folders, then check the code it returns, the path and result it rewrites, the folders it
 * remembers and the log. A result of 2 means a reference to use came back, 3 that the user
 * cancelled. The later tests reach into conversion of a found file to the expected sample type,
 * and into the two helpers for disc roots and channel order.
 */
#include "converter/drivers/MissingSamples.h"

#include "converter/drivers/ConverterDialogs.h"
#include "converter/samples/SampleHeaders.h"
#include "converter/files/SessionLog.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <vector>

namespace {

// Answers the file-open box with the queued paths (empty: cancel) and
// keeps what it was asked.
class FileBoxAnswers : public ConverterDialogs {
public:
    // Says yes without keeping a record, as ChooseFolder gives an empty folder without one, so the
    // tests can count file boxes but not these two questions.
    bool AskYesNo(void*, std::u16string_view, std::u16string_view) override { return true; }
    std::u16string ChooseFolder(void*, std::u16string_view) override { return {}; }
    std::u16string ChooseFile(void*, std::u16string_view title, std::u16string_view fileName,
                              std::u16string_view filters) override
    {
        // One entry goes into each of the three lists per call, before an answer is picked, so the
        // same index in titles, names and filters belongs to one question even when it is
        // cancelled.
        titles.push_back(N(title));
        names.push_back(N(fileName));
        // The parameter hides the member of the same name, hence the explicit this.
        this->filters.push_back(N(filters));
        // Answers are used up from the front, one per box; an empty queue gives the empty string
        // that stands for cancel.
        std::u16string answer = answers.empty() ? std::u16string() : answers.front();
        if (!answers.empty())
            answers.erase(answers.begin());
        return answer;
    }
    std::vector<std::u16string> answers;
    std::vector<std::string> titles, names, filters;
};

// A WAV file of two 16-bit mono frames.
std::string TinyWavFile()
{
    // Low byte first: le(8000, 4) gives 40 1F 00 00.
    const auto le = [](uint32_t value, int width) {
        std::string bytes;
        for (int i = 0; i < width; ++i)
            bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
        return bytes;
    };
    // The RIFF size of 40 is 4 for "WAVE", 8 + 16 for the format chunk and 8 + 4 for the data. The
    // four sample bytes hold no zero, which would end the literal early when it is appended as a C
    // string.
    return "RIFF" + le(40, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(8000, 4) + le(16000, 4) + le(2, 2) +
           le(16, 2) + "data" + le(4, 4) + "\x01\x02\x03\x04";
}

class MissingSamples : public testing::Test {
protected:
    // The process's log holds what earlier tests, and earlier passes of a
    // repeated run, logged: a test reads only what it gained since.
    void SetUp() override
    {
        // The converter is handed the address of a member of this fixture, so TearDown has to take
        // it back before the fixture is destroyed.
        SetConverterDialogs(&box);
        logPath = SessionLogPath();
        logStart = ReadBytes(ToOsPath(logPath)).size();
    }
    void TearDown() override { SetConverterDialogs(nullptr); }

    // The expected type decides what the found file must be: in these tests 198 leads to a .wav,
    // 199 to a .aif and 303 to a .ebl. Display name and sample number go into the names of
    // converted files.
    MissingSampleRequest Request(FileType source, FileType target, FileType expected = 198) const
    {
        MissingSampleRequest request;
        request.displayName = u"Grand C3";
        request.sampleNumber = 7;
        request.outputFolder = scratch.Path("out");
        request.sourceFolder = scratch.Path("lib");
        request.programPath = scratch.Path("lib/Grand.exs");
        request.sourceType = source;
        request.targetType = target;
        request.expectedSampleType = expected;
        return request;
    }
    std::string LogText() const
    {
        const std::u16string path = SessionLogPath();
        // A log that has moved to another path since SetUp is read from its start. While the path
        // stays the same the file must not shrink below logStart, or substr throws.
        return ReadBytes(ToOsPath(path)).substr(path == logPath ? logStart : 0);
    }

    ScratchFolder scratch;
    FileBoxAnswers box;
    std::u16string logPath;
    std::size_t logStart = 0;
};

TEST_F(MissingSamples, LikelyPlacesInOrderAndTheFoldersFoundRemembered)
{
    scratch.Write("lib/Samples/C3.wav", TinyWavFile());
    scratch.Write("lib/Samples/D3.wav", TinyWavFile());
    scratch.Write("lib/Grand/E3.wav", TinyWavFile());
    scratch.Write("lib/Grand Samples/F3.wav", TinyWavFile());
    scratch.Write("lib/G3.wav", TinyWavFile());
    // A second G3.wav in a folder that is also searched: the first stale case below must still end
    // at lib/G3.wav, which pins the order of the places.
    scratch.Write("lib/Grand Samples/G3.wav", "not this one" + TinyWavFile());
    scratch.Write("Lib2/Piano/A3.wav", TinyWavFile());
    WriteLogLine(u"start");
    TextList folders;
    // Where the program says: at once, nothing logged or remembered.
    std::u16string path = scratch.Path("lib/G3.wav"), result;
    EXPECT_EQ(LocateMissingSample(Request(225, 271), path, result, folders), 2);
    EXPECT_EQ(N(result), N(scratch.Path("lib/G3.wav")));
    EXPECT_TRUE(folders.empty());
    EXPECT_EQ(LogText().find("G3.wav"), std::string::npos);

    // The order of the rows matters: the list of folders is empty before them, and the check of
    // folders[1] further down relies on C3 being the second sample found.
    const struct {
        const char* stale;
        const char* found;
    } cases[] = {
        {"C:\\old\\lib\\G3.wav", "lib/G3.wav"},
        {"C:\\old\\lib\\C3.wav", "lib/Samples/C3.wav"},
        {"C:\\old\\lib\\E3.wav", "lib/Grand/E3.wav"},
        {"C:\\old\\lib\\F3.wav", "lib/Grand Samples/F3.wav"},
    };
    for (const auto& c : cases) {
        // Set anew on each pass, since a successful search overwrites path with the place found.
        path = U(c.stale);
        ASSERT_EQ(LocateMissingSample(Request(251, 200), path, result, folders), 2) << c.stale;
        EXPECT_EQ(N(path), N(scratch.Path(c.found))) << c.stale;
        EXPECT_EQ(N(result), N(scratch.Path(c.found))) << c.stale;
        EXPECT_NE(LogText().find(std::string(c.stale) + " found in " + N(scratch.Path(c.found))), std::string::npos);
    }
    // A remembered folder finds the next sample of the library.
    ASSERT_GE(folders.size(), 2u);
    EXPECT_EQ(N(folders[1]), N(scratch.Path("lib/Samples/")));
    // Only the source folder changes; programPath still names lib/Grand.exs.
    MissingSampleRequest elsewhere = Request(251, 200);
    elsewhere.sourceFolder = scratch.Path("nowhere");
    path = u"C:\\old\\D3.wav";
    EXPECT_EQ(LocateMissingSample(elsewhere, path, result, folders), 2);
    EXPECT_EQ(N(result), N(scratch.Path("lib/Samples/D3.wav")));
    // Another drive letter: the one root of the file system.
    path = u"E" + scratch.Path("Lib2/Piano/A3.wav").substr(1);
    // The path differs from the real one in its first character alone, and the result must come
    // back with the original one.
    EXPECT_EQ(LocateMissingSample(elsewhere, path, result, folders), 2);
    EXPECT_EQ(N(result), N(scratch.Path("Lib2/Piano/A3.wav")));
    EXPECT_TRUE(box.titles.empty()) << "no file box while the places hold the samples";

    // Pass-through sources for the system's own target keep a reference
    // that is nowhere, and ask nobody.
    path = u"C:\\gone\\B3.wav";
    // Here 2 does not mean that the file exists: the result is the stale reference, unchanged.
    EXPECT_EQ(LocateMissingSample(Request(278, 271), path, result, folders), 2);
    EXPECT_EQ(N(result), "C:\\gone\\B3.wav");
    EXPECT_TRUE(box.titles.empty());
}

// A sample named in another case than its file has is referred to as the
// file system spells it, whether it stays where it is or was searched for.
TEST_F(MissingSamples, AFoundFileIsReferredToAsTheFileSystemSpellsIt)
{
    scratch.Write("lib/CASE/Kick.WAV", TinyWavFile());
    TextList folders;
    // 278 is a pass-through source that keeps its reference, 251 one that is searched for; both
    // must give up the spelling asked for in favour of the one on disk.
    for (const FileType source : {278, 251}) {
        std::u16string path = scratch.Path("lib/case/kick.wav"), result;
        ASSERT_EQ(LocateMissingSample(Request(source, 271), path, result, folders), 2) << source;
        EXPECT_EQ(N(result), N(scratch.Path("lib/CASE/Kick.WAV"))) << source;
    }
}

TEST_F(MissingSamples, TheUserIsAskedLastAndMayCancel)
{
    TextList folders;
    // The result starts with a marker, so that a cancelled search can be seen to leave both it and
    // the path alone.
    std::u16string path = u"C:\\gone\\Pad.wav", result = u"kept";
    EXPECT_EQ(LocateMissingSample(Request(251, 200), path, result, folders), 3);
    EXPECT_EQ(N(path), "C:\\gone\\Pad.wav");
    EXPECT_EQ(N(result), "kept");
    ASSERT_EQ(box.titles.size(), 1u);
    EXPECT_EQ(box.titles[0], "Locate Pad.wav");
    EXPECT_EQ(box.names[0], "Pad.wav");
    // Labels and patterns alternate, each ended by a zero byte. The length is given because a
    // string built from the pointer alone would stop after "This Sample"; less 1 drops the
    // literal's own terminator but keeps the last written zero.
    static constexpr char filters[] = "This Sample\0Pad.wav\0.WAV Files\0*.wav\0All Files (*.*)\0*.*\0";
    EXPECT_EQ(box.filters[0], std::string(filters, sizeof filters - 1));
    EXPECT_NE(LogText().find("C:\\gone\\Pad.wav not found!"), std::string::npos);

    scratch.Write("chosen/Pad.wav", TinyWavFile());
    // The path is still the stale one from the cancelled call, and the single folder expected
    // afterwards shows that the cancelled call remembered none.
    box.answers = {scratch.Path("chosen/Pad.wav")};
    EXPECT_EQ(LocateMissingSample(Request(251, 200), path, result, folders), 2);
    EXPECT_EQ(N(result), N(scratch.Path("chosen/Pad.wav")));
    EXPECT_EQ(N(path), N(scratch.Path("chosen/Pad.wav")));
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(N(folders[0]), N(scratch.Path("chosen/")));
}

// A found AIFF where a WAV is expected becomes a WAV named after the
// sample in the output folder: the same frames, and a sampler chunk.
TEST_F(MissingSamples, AFoundFileOfAnotherKindIsConverted)
{
    // Two different ramps, so that swapped channels or shifted frames would show. The values times
    // 256 fill the upper 24 bits of each 32-bit integer, the part that PCM_24 stores.
    RunPython("import soundfile, numpy, os\n"
              "os.makedirs('" + scratch.Os("lib") + "')\n"
              "os.makedirs('" + scratch.Os("out") + "')\n"
              "d = numpy.stack([numpy.arange(500) * 113 - 20000, 9000 - numpy.arange(500) * 17], axis=1)\n"
              "soundfile.write('" + scratch.Os("lib/C3.aif") + "', d.astype(numpy.int16), 32000, format='AIFF')\n"
              "soundfile.write('" + scratch.Os("lib/D3.wav") + "', (d * 256).astype(numpy.int32), 32000,"
              " subtype='PCM_24')\n");
    TextList folders;
    std::u16string path = u"C:\\old\\C3.aif", result;
    ASSERT_EQ(LocateMissingSample(Request(251, 200, 198), path, result, folders), 2);
    EXPECT_EQ(N(result), N(scratch.Path("out/Grand C3.wav")));
    MissingSampleRequest toAiff = Request(251, 200, 199);
    toAiff.displayName = u"Grand D3";
    path = u"C:\\old\\D3.wav";
    ASSERT_EQ(LocateMissingSample(toAiff, path, result, folders), 2);
    EXPECT_EQ(N(result), N(scratch.Path("out/Grand D3.aif")));
    // Standard error is merged in so that complaints written there are searched too; the search
    // minds case, hence both spellings of two of the words.
    const std::string report = RunCommand("sndfile-info '" + scratch.Os("out/Grand C3.wav") + "' '" +
                                          scratch.Os("out/Grand D3.aif") + "' 2>&1");
    for (const char* complaint : {"Warning", "warning", "Error", "error", "Should", "Unknown"})
        EXPECT_EQ(report.find(complaint), std::string::npos) << complaint << "\n" << report;
    // Reading as int32 scales 16-bit and 24-bit samples to the same full range, so source and copy
    // compare directly. One line of four words is printed per pair, then one for the sampler
    // chunk, and the reads below must follow that order.
    std::istringstream oracle(RunPython(
        "import soundfile\n"
        "for a, b in (('lib/C3.aif', 'out/Grand C3.wav'), ('lib/D3.wav', 'out/Grand D3.aif')):\n"
        "    s, sr = soundfile.read('" + scratch.Os() + "/' + a, dtype='int32')\n"
        "    m, mr = soundfile.read('" + scratch.Os() + "/' + b, dtype='int32')\n"
        "    print(sr == mr, s.shape == m.shape, bool((s == m).all()), soundfile.info('" + scratch.Os() +
        "/' + b).subtype)\n"
        "print(b'smpl' in open('" + scratch.Os("out/Grand C3.wav") + "', 'rb').read())\n"));
    // The C3 pair comes first, then D3: each copy keeps the sample width of its source.
    for (const char* expectedSubtype : {"PCM_16", "PCM_24"}) {
        std::string rate, shape, frames, subtype;
        oracle >> rate >> shape >> frames >> subtype;
        EXPECT_EQ(rate + shape + frames, "TrueTrueTrue") << expectedSubtype;
        EXPECT_EQ(subtype, expectedSubtype);
    }
    std::string sampler;
    oracle >> sampler;
    EXPECT_EQ(sampler, "True");
}

// An E-mu target gets a numbered sample file with the left frames first.
TEST_F(MissingSamples, AnE5TargetGetsANumberedSampleWithItsChannelsApart)
{
    // Built from a list of characters, so zero bytes stay in the string; -1 becomes FF FF.
    const auto le16 = [](int value) {
        return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8 & 0xFF)};
    };
    const auto le32 = [&](int value) { return le16(value & 0xFFFF) + le16(value >> 16 & 0xFFFF); };
    const std::string frames = le16(1) + le16(-1) + le16(2) + le16(-2) + le16(3) + le16(-3);
    std::filesystem::create_directories(scratch.Os("lib"));
    std::filesystem::create_directories(scratch.Os("out"));
    const std::string format = le16(1) + le16(2) + le32(8000) + le32(32000) + le16(4) + le16(16);
    WriteBytes(scratch.Os("lib/E3.wav"),
               "RIFF" + le32(36 + 12) + "WAVEfmt " + le32(16) + format + "data" + le32(12) + frames);
    TextList folders;
    std::u16string path = u"C:\\old\\E3.wav", result;
    ASSERT_EQ(LocateMissingSample(Request(251, 200, 303), path, result, folders), 2);
    // The name is the display name, "SL" and the sample number padded to three digits: 7 gives
    // 007.
    EXPECT_EQ(N(result), N(scratch.Path("out/Grand C3SL007.ebl")));
    CWAVFileInfo info;
    GetWAVInfoFromFile(result, info, 303);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.sampleRate, 8000);
    // Counts both channels: 3 frames of 2 channels at 2 bytes each.
    EXPECT_EQ(info.dataLength, 12);
    EXPECT_EQ(ReadBytes(scratch.Os("out/Grand C3SL007.ebl")).substr(info.dataOffset, 12),
              le16(1) + le16(2) + le16(3) + le16(-1) + le16(-2) + le16(-3));
}

// The root is that of the deepest mount holding the path, if it is a disc: /mnt/dvd/inner/Lib lies
// on ext4 inside a udf disc and gives nothing. Matches end at whole folder names, so "cd romX" is
// not "cd rom". The table writes a space as \040, and a line with too few fields is passed over.
TEST(MissingSampleParts, DiscRootsFromTheMountTable)
{
    const std::string table = "/dev/sda1 / ext4 rw 0 0\n"
                              "/dev/sr0 /media/cd\\040rom iso9660 ro 0 0\n"
                              "/dev/sr1 /mnt/dvd udf ro 0 0\n"
                              "/dev/sdb1 /mnt/dvd/inner ext4 rw 0 0\n"
                              "broken line\n";
    const struct {
        const char *path, *root;
    } cases[] = {
        {"/media/cd rom/Lib/Piano", "/media/cd rom"},
        {"/media/cd rom", "/media/cd rom"},
        {"/media/cd romX/Lib", ""},
        {"/mnt/dvd/Lib", "/mnt/dvd"},
        {"/mnt/dvd/inner/Lib", ""},
        {"/home/user", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindDiscRoot(table, c.path), c.root) << c.path;
}

// Left samples go to the first half and right ones to the second. In swap, 1 reverses the bytes of
// the left samples, 2 those of the right, and 3 both: with 1, aA bB cC dD becomes Aa Cc bB dD.
// Data shorter than a frame stays as it is.
TEST(MissingSampleParts, StereoFramesDeinterleaved)
{
    const struct {
        std::string data;
        int bits, swap;
        std::string expected;
    } cases[] = {
        {"aAbBcCdD", 16, 0, "aAcCbBdD"},
        {"aAbBcCdD", 16, 3, "AaCcBbDd"},
        {"aAbBcCdD", 16, 1, "AaCcbBdD"},
        {"aAbBcCdD", 16, 2, "aAcCBbDd"},
        {"123456abcdef", 24, 0, "123abc456def"},
        {"x", 16, 0, "x"},
    };
    for (const auto& c : cases) {
        ByteBuffer data = BufferOf(c.data);
        DeinterleaveStereo(data, c.bits, c.swap);
        EXPECT_EQ(BytesOf(data), c.expected) << c.data << " " << c.swap;
    }
}

} // namespace
