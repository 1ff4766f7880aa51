// Sample::Load: the choice of reader, the channel requirement, header-only
// loads, imported (volatile) samples, samples inside monolith containers,
// samples converted by the converter library, and the bookkeeping of
// streamed samples.

#include "gp/src/Files/ByteOrder.h"
#include "gp/src/Paths/ConverterBinding.h"
#include "gp/src/Paths/ConverterLocation.h"
#include "gp/src/Files/File.h"
#include "gp/src/Files/FileSystemFunctions.h"
#include "gp/src/Paths/InstallFolder.h"
#include "gp/src/Common/MessageBox.h"
#include "gp/src/Files/MonolithEntryHeader.h"
#include "gp/src/Files/MonolithReader.h"
#include "gp/src/Files/PatchHeader.h"
#include "samples/core/Sample.h"
#include "samples/files/SampleFileLoader.h"
#include "samples/core/SampleFiles.h"
#include "samples/core/SampleLoadResult.h"
#include "samples/core/SharedStreamFile.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/samples/SampleTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Two sox files are copied under names that contradict or hide their content, so the expected
// reader can only come from the bytes. Each sound lasts 0.01 s, which at 44.1 kHz is the 441
// frames checked below.
TEST(SampleLoad, ChoosesTheReaderByHintExtensionAndContent)
{
    ScratchFolder folder;
    Sox("-b 16 -c 1 " + folder / "a.aiff" + " synth 0.01 sine 440");
    Sox("-b 16 -c 1 " + folder / "a.wav" + " synth 0.01 sine 440");
    for (const char* name : {"aiff-named.wav", "aiff.dat"})
        std::filesystem::copy_file(folder / "a.aiff", folder / name);
    for (const char* name : {"wav-named.aif", "wav.dat"})
        std::filesystem::copy_file(folder / "a.wav", folder / name);
    std::ofstream(folder / "noise.dat") << std::string(200, 'x');
    RunFixturePython("F.write('" + folder / "a.snd" + "', F.snd(F.pcm16(441, 1), start=0, end=441, rate=44100))\n");
    // A file the chosen reader does not recognise is offered to the WAV,
    // the AIFF and the SND reader in turn; a hint takes the place of the
    // extension.
    const struct {
        const char* name;
        // Goes into fileTypeHint before the load; 0 leaves the first choice of reader to the
        // extension.
        int32_t hint;
        int32_t result;
        // Expected fileTypeHint after the load: 1 for WAV, 2 for AIFF, 3 for SND, 0 when no reader
        // took the file.
        int32_t readBy;
    } cases[] = {
        {"aiff-named.wav", 0, SampleLoadOk, 2}, {"aiff.dat", 0, SampleLoadOk, 2},
        {"aiff.dat", 2, SampleLoadOk, 2},       {"wav-named.aif", 0, SampleLoadOk, 1},
        {"wav.dat", 0, SampleLoadOk, 1},        {"a.wav", 2, SampleLoadOk, 1},
        {"a.snd", 1, SampleLoadOk, 3},
        {"noise.dat", 0, SampleLoadNotThisFormat, 0},
    };
    for (const auto& c : cases) {
        Sample sample;
        // The field works both ways: it carries the wish into Load and afterwards holds the reader
        // that succeeded. "a.wav" goes in with 2 and must come out with 1.
        sample.fileTypeHint = c.hint;
        EXPECT_EQ(sample.Load(NativePath(folder / c.name), 0, false, 0), c.result) << c.name << " " << c.hint;
        EXPECT_EQ(sample.fileTypeHint, c.readBy) << c.name << " " << c.hint;
        EXPECT_EQ(sample.frameCount, c.result == SampleLoadOk ? 441 : 0) << c.name << " " << c.hint;
    }
    Sample empty;
    EXPECT_EQ(empty.Load(Path(), 0, false, 0), SampleLoadCannotOpen);
}

// A requirement of 0 accepts any layout. A requirement of 2 also accepts mono, while 1 and 4
// accept nothing but their own count.
TEST(SampleLoad, ChecksTheRequiredChannelCount)
{
    ScratchFolder folder;
    for (int channels : {1, 2, 4})
        Sox("-b 16 -c " + std::to_string(channels) + " " + folder / (std::to_string(channels) + ".wav") +
            " synth 0.01 sine 440");
    const struct {
        int32_t required;
        int32_t channels;
        int32_t result;
    } cases[] = {
        {0, 4, SampleLoadOk}, {2, 1, SampleLoadOk}, {2, 2, SampleLoadOk}, {2, 4, SampleLoadWrongChannelCount},
        {1, 1, SampleLoadOk}, {1, 2, SampleLoadWrongChannelCount}, {4, 4, SampleLoadOk},
        {4, 2, SampleLoadWrongChannelCount},
    };
    for (const auto& c : cases) {
        Sample sample;
        EXPECT_EQ(sample.Load(NativePath(folder / (std::to_string(c.channels) + ".wav")), c.required, false, 0),
                  c.result)
            << c.required << " " << c.channels;
        // A refused file must leave no trace: neither sample data nor a path that would make the
        // object look loaded. The sample is new for each case, so nothing here is left over from
        // an earlier one.
        EXPECT_EQ(sample.HasData(), c.result == SampleLoadOk);
        EXPECT_EQ(sample.filePath.IsEmpty(), c.result != SampleLoadOk);
    }
}

// One Sample object goes through a header-only load and then a full load of another file, which
// shows both what the header alone fills in and what a reload has to reset.
TEST(SampleLoad, HeaderOnlyAndReloading)
{
    ScratchFolder folder;
    RunFixturePython("F.write('" + folder / "loops.wav" + "', F.riff([F.fmt(2, 16), F.chunk(b'data', F.pcm16(100, 2)), "
              "F.smpl([(10, 49, 0)], note=40)]))\n"
              "F.write('" + folder / "plain.wav" + "', F.riff([F.fmt(1, 16), F.chunk(b'data', F.pcm16(10, 1))]))\n");
    Sample sample;
    ASSERT_EQ(sample.Load(NativePath(folder / "loops.wav"), 0, true, 0), SampleLoadOk);
    EXPECT_FALSE(sample.HasData());
    EXPECT_EQ(sample.format, SampleFormatNone);
    EXPECT_EQ(sample.frameCount, 100);
    EXPECT_EQ(sample.channelCount, 2);
    EXPECT_EQ(sample.rootKey, 40);
    // The chunk's loop end is inclusive, so 10..49 gives 49 - 10 + 1 = 40 frames. The root key of
    // 40 comes separately, from the note.
    EXPECT_EQ(sample.fileLoops[0].loopLength, 40);

    // A reload from a file without loops keeps none of the earlier file's.
    ASSERT_EQ(sample.Load(NativePath(folder / "plain.wav"), 0, false, 7), SampleLoadOk);
    EXPECT_TRUE(sample.HasData());
    // Load's last argument is kept as the stream start even though this sample was not set up for
    // streaming.
    EXPECT_EQ(sample.streamStart, 7);
    EXPECT_EQ(sample.rootKey, 0);
    EXPECT_EQ(sample.fileLoops[0].mode, SampleLoopOff);
    EXPECT_TRUE(sample.filePath.Equals(NativePath(folder / "plain.wav")));

    // The pool's loader is the same load.
    SampleFileLoader loader;
    Sample pooled;
    // The file is stereo, so a requirement of 1 fails. The same object then loads with 2, so a
    // refused load does not block a later one.
    EXPECT_EQ(loader.Load(pooled, NativePath(folder / "loops.wav"), 1, false, 0), SampleLoadWrongChannelCount);
    EXPECT_EQ(loader.Load(pooled, NativePath(folder / "loops.wav"), 2, false, 0), SampleLoadOk);
}

// The installation folder the tests give the program.
Path installFolder;
// The source function takes no argument, so the folder has to reach it through the variable above.
Path TestInstallFolder() { return installFolder; }

// Installs the folder for the length of a block, including when a failed ASSERT leaves the test
// early. The destructor clears the source instead of restoring an earlier one, so these scopes
// must not be nested.
class InstallFolderScope {
public:
    explicit InstallFolderScope(const std::string& folder)
    {
        installFolder = NativePath(folder + "/");
        InstallFolderSource = TestInstallFolder;
    }
    ~InstallFolderScope()
    {
        InstallFolderSource = nullptr;
        installFolder.Clear();
    }
};

// Whether a sample counts as volatile is settled during Load from the installation folder, so the
// scope has to exist before the loads.
TEST(SampleLoad, SamplesInTheTemporaryConversionsFolderAreVolatile)
{
    ScratchFolder folder;
    std::filesystem::create_directories(folder / "Temporary Conversions/x");
    // The file lies one folder deeper, so the whole tree below the conversions folder has to
    // count. The inner quotes keep the space in the folder's name from splitting the sox command.
    Sox("-b 16 '" + folder / "Temporary Conversions/x/a.wav" + "' synth 0.01 sine 440");
    Sox("-b 16 " + folder / "b.wav" + " synth 0.01 sine 440");
    InstallFolderScope install(folder.Path());
    Sample imported;
    ASSERT_EQ(imported.Load(NativePath(folder / "Temporary Conversions/x/a.wav"), 0, false, 0), SampleLoadOk);
    EXPECT_EQ(imported.isVolatile, 1);
    Sample other;
    // This file lies directly in the installation folder, which is not enough to make it volatile.
    ASSERT_EQ(other.Load(NativePath(folder / "b.wav"), 0, false, 0), SampleLoadOk);
    EXPECT_EQ(other.isVolatile, 0);
}

// A container reader that knows one member: its entry lies at a fixed place
// behind the directory start it is given.
class OneMemberReader : public MonolithReader {
public:
    // Registers itself as the program's monolith reader and withdraws on destruction, so it must
    // outlive the loads that use it, and two of them must not be alive at once.
    OneMemberReader(std::string member, uint32_t entry) : member_(std::move(member)), entry_(entry)
    {
        SetMonolithReader(this);
    }
    ~OneMemberReader() override { SetMonolithReader(nullptr); }

    // The offset goes in as the start of the directory and comes out as the start of the entry: 0
    // becomes 100 for an entry at 100. For an unknown member it stays untouched.
    bool HasEntry(File&, const Path& member, uint32_t& offset) override
    {
        if (member.ToNativeText() != member_)
            return false;
        directoryStart = offset;
        offset += entry_;
        return true;
    }
    // The remaining queries find nothing; the tests here reach their member through HasEntry.
    bool OpenPatchEntry(File&, const Path&, uint32_t&, uint32_t&) override { return false; }
    bool ListFolder(File&, const Path&, uint32_t, MonolithListing&) override { return false; }
    bool NextFolderEntry(MonolithListing&, MonolithListingEntry&, bool, bool) override { return false; }

    // The offset given to the last successful lookup. It lets a test see whether the load skipped
    // a patch header in front of the directory.
    uint32_t directoryStart = 0;

private:
    std::string member_;
    uint32_t entry_;
};

// A sample entry: its 31-byte header, the file and its overview record,
// then trailing bytes that belong to the next entry. The header gives the
// record's size, or overviewSize when that is 0 or more.
std::string SampleEntry(uint8_t kind, const std::string& file, bool bigEndian, const std::string& overview = "",
                        int64_t overviewSize = -1)
{
    // Bytes not set below stay 0. The multi-byte fields, the magic included, are written in the
    // entry's own byte order, so a reader has to handle both.
    unsigned char header[31] = {};
    // Writes four bytes from the given position: 255 becomes 00 00 00 FF in big-endian order and
    // FF 00 00 00 in little-endian order.
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            header[at + i] = uint8_t(bigEndian ? v >> (24 - 8 * i) : v >> (8 * i));
    };
    put32(0, MonolithSampleMagic);
    // Two bytes that form the 16-bit value 0x0110 in either order: 01 10 big-endian, 10 01
    // little-endian.
    header[bigEndian ? 4 : 5] = 0x01;
    header[bigEndian ? 5 : 4] = 0x10;
    put32(10, 255);
    header[14] = kind;
    put32(19, uint32_t(file.size()));
    // The stated size can differ from what is written: the overview's bytes follow in full either
    // way. With a smaller size, the surplus lies where the next entry would begin.
    put32(23, uint32_t(overviewSize >= 0 ? overviewSize : int64_t(overview.size())));
    // The length is given explicitly because the header contains zero bytes, at which a plain C
    // string would end.
    return std::string(reinterpret_cast<char*>(header), 31) + file + overview;
}

// Each case builds a container from an optional patch header, 100 zero bytes, the entry and a
// trailer. The member loaded from it is then compared with the same file loaded directly.
TEST(SampleLoad, ReadsSamplesInsideContainers)
{
    ScratchFolder folder;
    // A WAV whose RIFF and data sizes reach past its entry, into the bytes
    // of the entry behind it, and an AIFF.
    RunFixturePython("F.write('" + folder / "a.wav" + "', F.riff([F.fmt(1, 16), F.chunk(b'data', F.pcm16(50, 1), "
              "size=0x7FFFFFF0)], size=0x7FFFFFFF))\n");
    Sox("-b 24 -c 2 " + folder / "b.aif" + " synth 0.01 sine 440");
    // Bytes for an over-long read to run into. If the WAV's own sizes were followed, the 4000
    // bytes would add 2000 frames of 16-bit mono to the expected 50.
    const std::string trailer(4000, '\x55');
    const struct {
        const char* name;
        const char* file;
        uint8_t kind;
        bool patchHeader;
        bool bigEndian;
        int32_t frames;
    } cases[] = {
        {"wav", "a.wav", 1, false, false, 50},      {"wav of unknown kind", "a.wav", 0, true, true, 50},
        {"aiff", "b.aif", 2, false, true, 441},     {"aiff of unknown kind", "b.aif", 0, false, false, 441},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string prefix(100, '\0');
        // The header moves everything behind it, so the directory starts at
        // ContainerFileHeader::Size and the entry lies 100 bytes after that.
        if (c.patchHeader) {
            ContainerFileHeader header;
            header.InitInstrument();
            unsigned char bytes[ContainerFileHeader::Size];
            header.Write(bytes);
            prefix = std::string(reinterpret_cast<char*>(bytes), sizeof bytes) + prefix;
        }
        std::string container = folder / "lib.vqs";
        WriteBytes(container, prefix + SampleEntry(c.kind, ReadBytes(folder / c.file), c.bigEndian) + trailer);
        // The 100 matches the zero bytes put before the entry and counts from the directory start,
        // not from the start of the file.
        OneMemberReader reader("Samples/x", 100);
        Path member;
        ASSERT_TRUE(member.MakeContainerMember(NativePath(container), NativePath("Samples/x")));
        ASSERT_EQ(member.GetKind(), PathKind::ThroughContainer);
        // The container file changed under the same path: a new window.
        GetWindowSample()->loadMode = 1;
        Sample sample;
        ASSERT_EQ(sample.Load(member, 0, false, 0), SampleLoadOk);
        EXPECT_EQ(reader.directoryStart, c.patchHeader ? ContainerFileHeader::Size : 0u);
        EXPECT_EQ(sample.inContainer, 1);
        EXPECT_EQ(sample.frameCount, c.frames);
        Sample plain;
        ASSERT_EQ(plain.Load(NativePath(folder / c.file), 0, false, 0), SampleLoadOk);
        EXPECT_EQ(StoredValues(sample), StoredValues(plain));
        // Values read through a window come from the container too.
        EXPECT_EQ(sample.GetSampleFloat(7, 0, true), plain.GetSampleFloat(7, 0, false));
    }

    // A member that is not there, a kind that does not fit, no reader.
    OneMemberReader reader("Samples/x", 100);
    // The container from the last case is still on disk, so this failure comes from the lookup and
    // not from a missing file.
    Path missing;
    missing.MakeContainerMember(NativePath(folder / "lib.vqs"), NativePath("Samples/y"));
    Sample sample;
    EXPECT_EQ(sample.Load(missing, 0, false, 0), SampleLoadCannotOpen);
    // The entry header is well formed but its kind is 0 and the content fits no reader, so the
    // error is about the format and not about opening.
    WriteBytes(folder / "lib.vqs", std::string(100, '\0') + SampleEntry(0, "not a sample file", false));
    Path x;
    x.MakeContainerMember(NativePath(folder / "lib.vqs"), NativePath("Samples/x"));
    EXPECT_EQ(sample.Load(x, 0, false, 0), SampleLoadNotThisFormat);
    // Cut to 30 bytes, one less than the entry header needs, so the load stops before it reaches
    // any sample data.
    WriteBytes(folder / "lib.vqs", std::string(100, '\0') + SampleEntry(1, "short", false).substr(0, 30));
    EXPECT_EQ(sample.Load(x, 0, false, 0), SampleLoadCannotOpen);
}

// The overview record stored behind a sample in its entry is read with the
// sample; an entry without one, or with bytes that are no record, leaves
// the overview empty and the sample loaded.
TEST(SampleLoad, ReadsTheOverviewStoredInAContainerEntry)
{
    ScratchFolder folder;
    Sox("-b 16 -c 2 " + folder / "c.wav" + " synth 0.05 sine 300 sine 500");
    Sample plain;
    // The contained sample below gets the same target rate, so that frame counts and overview
    // entries can be compared one to one.
    plain.targetRate = 44100;
    ASSERT_EQ(plain.Load(NativePath(folder / "c.wav"), 0, false, 0), SampleLoadOk);
    // Building the overview also writes it to a file beside the sample, c.vqo for c.wav. Those
    // bytes then serve as the record inside the container.
    plain.BuildWaveformOverview();
    const std::string record = ReadBytes(folder / "c.vqo");
    ASSERT_FALSE(record.empty());
    // A damaged entry may give its record fewer bytes than the record
    // claims; the bytes behind it belong to the next entry and are no part
    // of this overview, whatever they hold.
    const int64_t whole = -1;
    const struct {
        const char* name;
        std::string overview;
        // Size stated in the entry header; -1 states the true length of the bytes. The case cut
        // short really lacks its last 4 bytes, while in the case after it they are present but lie
        // outside the stated size.
        int64_t entrySize;
        bool loaded;
    } cases[] = {
        {"with its overview", record, whole, true},
        {"without overview", "", whole, false},
        {"bytes that are no record", std::string(40, '\x11'), whole, false},
        {"a record cut short", record.substr(0, record.size() - 4), whole, false},
        {"a record longer than its entry, the next entry behind it", record, int64_t(record.size()) - 4, false},
        {"an entry too short for the record's extension", record, 32, false},
        {"an entry too short for the record's header", record, 20, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string container = folder / "lib.vqs";
        WriteBytes(container, std::string(100, '\0') +
                                  SampleEntry(1, ReadBytes(folder / "c.wav"), false, c.overview, c.entrySize));
        OneMemberReader reader("Samples/x", 100);
        Path member;
        ASSERT_TRUE(member.MakeContainerMember(NativePath(container), NativePath("Samples/x")));
        GetWindowSample()->loadMode = 1;
        Sample sample;
        sample.targetRate = 44100;
        // The load has to succeed in all cases: a damaged overview costs the overview, not the
        // sample.
        ASSERT_EQ(sample.Load(member, 0, false, 0), SampleLoadOk);
        EXPECT_EQ(sample.frameCount, plain.frameCount);
        EXPECT_EQ(sample.overview.loaded, c.loaded);
        // A rejected record must leave no entries at all, not the part that could be read before
        // the damage.
        ASSERT_EQ(sample.overview.entries.GetCount(), c.loaded ? plain.overview.entries.GetCount() : 0u);
        for (uint32_t i = 0; i < sample.overview.entries.GetCount(); ++i)
            ASSERT_EQ(*sample.overview.entries.GetElement(i), *plain.overview.entries.GetElement(i)) << i;
        // Freeing the data empties the overview with it.
        sample.FreeBuffers();
        EXPECT_EQ(sample.overview.entries.GetCount(), 0u);
        EXPECT_FALSE(sample.overview.loaded);
    }
}

// The converter stand-in: extracts the prepared file into the destination
// folder and reports it with its file type, or reports nothing.
std::string preparedFile;
int32_t preparedType = 0;
// Reset just before the load whose calls are counted, because an earlier load in the test has
// already reached the converter.
int calls = 0;

int FakeConverter(void*, SamplerObject* request, ConversionOptions* options, StringListCallback, ProgressCallback,
                  ObjectListCallback objects, void* context)
{
    ++calls;
    // These checks run inside the converter, so they cover the request of each load that gets this
    // far, including the one that yields no file.
    EXPECT_EQ(request->Translate, 1);
    EXPECT_EQ(options->words[8], 36);
    // An empty list still goes through the callback, and its result is passed on. The load then
    // reports that there is no converted file.
    if (preparedFile.empty())
        return objects(nullptr, 0, context);
    Path destination;
    // The request holds its folder in the converter's notation, so it is parsed with the
    // converter's separators before its native text is used on disk.
    destination.Parse(request->DestSamplePath, ConverterSourceSeparators);
    std::string target = destination.ToNativeText() + "/extracted.wav";
    // copy_file throws when the target exists, so one scratch folder serves a single successful
    // conversion.
    std::filesystem::copy_file(preparedFile, target);
    // A file that is written but not reported. The load is expected to remove it and keep the
    // reported one.
    WriteBytes(destination.ToNativeText() + "/notes.txt", "not audio");
    Path extracted = NativePath(target);
    std::u16string text;
    extracted.BuildText(text, ConverterSourceSeparators);
    // The first item has a different type and a path outside the destination folder, so the load
    // has to pass over it and pick the second.
    SamplerObject items[2] = {};
    ConverterLocation::SetText(items[0].SourcePath, u"/elsewhere/program.exs");
    items[0].FileType = 225;
    ConverterLocation::SetText(items[1].SourcePath, text);
    items[1].FileType = preparedType;
    // The path texts must stay alive until the callback returns. They are freed right after it, so
    // a receiver has to copy what it wants to keep.
    int result = objects(items, 2, context);
    delete[] items[0].SourcePath;
    delete[] items[1].SourcePath;
    return result;
}

std::vector<std::string> messages;
std::vector<int> icons;
// Takes the place of the message box, so the test runs without a user. Text and icon of one
// message share the same index in the two lists.
int CaptureMessage(const char*, const char* text, const int*, int, int, int icon)
{
    messages.push_back(text);
    icons.push_back(icon);
    return OV::GP::AnswerOk;
}

// The loads remove one obstacle at a time: no converter, no installation folder, no conversions
// folder, no resulting file, and finally success. Their order matters, since each relies on what
// was set up before it.
TEST(SampleLoad, ConvertsThroughTheConverterLibrary)
{
    ScratchFolder folder;
    Sox("-b 16 -c 2 " + folder / "converted.aiff" + " synth 0.01 sine 440");
    Path location;
    ConverterLocation where;
    ConverterLocation::SetText(where.SourcePath, u"/cd/bank.akp");
    where.FileType = 210;
    location.SetConverterLocation(where);
    OV::GP::SetMessagePresenter(CaptureMessage);
    messages.clear();
    icons.clear();

    Sample sample;
    // Without a converter entry the load fails silently, which the next line checks; the messages
    // compared at the end come from later loads.
    EXPECT_EQ(sample.Load(location, 0, false, 0), SampleLoadConverterUnavailable);
    EXPECT_TRUE(messages.empty());

    ConverterEntry = FakeConverter;
    EXPECT_EQ(sample.Load(location, 0, false, 0), SampleLoadConverterUnavailable);
    {
        InstallFolderScope install(folder.Path());
        // The installation folder is known now but has no "Temporary Conversions" in it, so the
        // result stays the same until the next line creates it.
        EXPECT_EQ(sample.Load(location, 0, false, 0), SampleLoadConverterUnavailable);
        std::filesystem::create_directories(folder / "Temporary Conversions");
        preparedFile.clear();
        EXPECT_EQ(sample.Load(location, 0, false, 0), SampleLoadNoConvertedFile);

        // An AIFF result is read as AIFF, whatever its name says.
        preparedFile = folder / "converted.aiff";
        // The type reported with the file leads to the AIFF reader although the extracted file is
        // named .wav, as the hint of 2 below shows.
        preparedType = 199;
        calls = 0;
        ASSERT_EQ(sample.Load(location, 2, false, 0), SampleLoadOk);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(sample.fileTypeHint, 2);
        EXPECT_EQ(sample.channelCount, 2);
        EXPECT_EQ(sample.isVolatile, 1);
        // The sample keeps the converter location as its path, not that of the extracted file,
        // although it is volatile because of where that file lies.
        EXPECT_TRUE(sample.filePath.Equals(location));
        EXPECT_TRUE(std::filesystem::exists(folder / "Temporary Conversions/extracted.wav"));
        EXPECT_FALSE(std::filesystem::exists(folder / "Temporary Conversions/notes.txt"));
    }
    EXPECT_EQ(messages, (std::vector<std::string>{"Installation error - Please check InstallDir!",
                                                  "Could not write to temporary folder"}));
    EXPECT_EQ(icons, (std::vector<int>{OV::GP::IconStop, OV::GP::IconStop}));
    // Converter and message presenter are shared by the whole program, so both are taken back for
    // the tests that follow.
    ConverterEntry = nullptr;
    OV::GP::SetMessagePresenter(nullptr);
}

// Turns streaming on until the end of the enclosing block, and off again even when a failed ASSERT
// returns early.
class StreamingScope {
public:
    StreamingScope() { SampleStreamingAvailable = true; }
    ~StreamingScope() { SampleStreamingAvailable = false; }
};

TEST(SampleLoad, StreamsSamplesLargerThanTheirPreloadOnlyWhileStreamingIsAvailable)
{
    ScratchFolder folder;
    // The "s" suffix counts samples, so the file has exactly 10000 frames, or 20000 bytes per
    // 16-bit channel.
    Sox("-b 16 -c 2 -r 44100 " + folder / "a.wav" + " synth 10000s sine 440");
    Sox("-b 8 -c 1 -r 44100 " + folder / "u8.wav" + " synth 10000s sine 440");
    Path path = NativePath(folder / "a.wav");

    // With streaming unavailable the small preload has no effect: the sample is held in memory and
    // converted to the target rate.
    Sample inMemory;
    inMemory.preloadBytes = 1024;
    inMemory.targetRate = 48000;
    ASSERT_EQ(inMemory.Load(path, 0, false, 0), SampleLoadOk);
    EXPECT_EQ(inMemory.streamed, 0);
    EXPECT_EQ(inMemory.sampleRate, 48000);

    // Has to come after the load above, which depends on streaming being off, and stays in force
    // for the rest of the test.
    StreamingScope streaming;
    Sample a, b;
    for (Sample* sample : {&a, &b}) {
        sample->preloadBytes = 1024;
        sample->targetRate = 48000;
        ASSERT_EQ(sample->Load(path, 0, false, 300), SampleLoadOk);
        EXPECT_EQ(sample->streamed, 1);
        EXPECT_EQ(sample->frameCount, 10000);
        // A streamed sample keeps the file's rate instead of being converted. The playback ratio
        // makes up for it: 44100 / 48000 = 0.91875.
        EXPECT_EQ(sample->sampleRate, 44100);
        EXPECT_DOUBLE_EQ(sample->playbackRatio, 0.91875);
        EXPECT_EQ(sample->streamStart, 300);
        int32_t held = sample->buffers16.GetElement(1)->FrameCount();
        // The preload counts bytes per channel: 1024 bytes at 2 bytes a value are 512 frames.
        // Counting whole stereo frames would give 256.
        EXPECT_EQ(held, 512);
    }
    // Both share one open stream file.
    ASSERT_GE(a.sharedFileIndex, 0);
    EXPECT_EQ(a.sharedFileIndex, b.sharedFileIndex);
    // Both samples are still alive here, and each counts as one user of the shared file.
    EXPECT_EQ(GetSharedStreamFile(a.sharedFileIndex).useCount, 2);

    // A preload as large as the data loads the whole sample.
    Sample whole;
    // Exactly the size of one channel, 10000 frames of 2 bytes, so nothing would be left to
    // stream.
    whole.preloadBytes = 20000;
    ASSERT_EQ(whole.Load(path, 0, false, 0), SampleLoadOk);
    EXPECT_EQ(whole.streamed, 0);
    // 8-bit data is never streamed, and a window never of a streamed sample.
    Sample eightBit;
    eightBit.preloadBytes = 1024;
    // The file is a valid WAV with more data than the preload, yet it is refused instead of being
    // loaded whole.
    EXPECT_EQ(eightBit.Load(NativePath(folder / "u8.wav"), 0, false, 0), SampleLoadNotThisFormat);
    Sample window;
    window.preloadBytes = 1024;
    // Makes this sample a window, which cannot be combined with streaming: the load is refused
    // with a result of its own.
    window.loadMode = 1;
    EXPECT_EQ(window.Load(path, 0, false, 0), SampleLoadNotForStreamed);
}

} // namespace
