// SampleCell banks gathered from disk, their samples written out and their
// instruments laid onto the zone table, against python-written banks;
// damaged banks, instruments and sample files refused or cut, logged, with
// nothing read outside the bank buffer; and the driver's cancel.

#include "converter/files/ChunkFinder.h"
#include "converter/files/FileUtil.h"
#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/dispatch/SourceEnumeration.h"
#include "converter/drivers/Translation.h"
#include "converter/hardware/samplecell/SampleCellDriver.h"
#include "converter/hardware/samplecell/SampleCellFiles.h"
#include "converter/hardware/samplecell/SampleCellReader.h"
#include "converter/hardware/samplecell/SampleCellSamples.h"
#include "converter/hardware/samplecell/SampleCellZones.h"
#include "tests/converter/ConverterCancelSupport.h"
#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <vector>

namespace {

// Each test builds its own instance, so a test can overwrite or damage the files in "plain"
// without changing what another test reads. The folder member is constructed before the
// constructor body runs, so its path is ready for the script.
struct Banks {
    ScratchFolder folder;
    Banks()
    {
        // The source directory is a string literal joined to its neighbours at compile time;
        // putting it on sys.path lets Python import samplecell_banks from the source tree. The
        // scratch path lands between the single quotes of a Python string.
        RunPython("import sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR
                  "/tests/converter/hardware/samplecell')\nimport samplecell_banks as B\nB.write_plain('" +
                  folder.Os("plain") + "')\n");
    }
};

// What one bank yields: rows counts the file table rows that got a path, zones follows the order
// of the placements, and extracted keeps the extraction's result code, which is 2 for the
// undamaged bank.
struct Laid {
    std::size_t rows = 0;
    std::vector<std::size_t> zones; // per instrument of the bank
    int extracted = 0;
};

// Writes the bank buffer's samples into folder and lays every instrument.
Laid LayBank(const ByteBuffer& bank, const std::u16string& folder)
{
    Laid laid;
    FileTable files;
    FileType type = 198;
    std::u16string name;
    // Starts at a value that is neither the 0 the tests see after good writes nor the 1 they see
    // after a failed one.
    int failedWrite = -1;
    laid.extracted = ExtractSampleCellSamples(bank, folder, files, type, name, 0, failedWrite);
    // The table can hold rows without a file. A row counts as a written sample only when its first
    // field, the path, is filled.
    for (const FileTableRow& row : files)
        laid.rows += row[0].empty() ? 0 : 1;
    const SampleCellReaders read = SampleCellReadersOf(bank);
    // The search starts at 524, past the 512-byte name header and the 12 bytes of form id, size
    // and type that open the bank.
    const int64_t filp = FindChunkFrom(bank, u"FILP", 524, true);
    const int64_t placements = FindChunkFrom(bank, u"InsP", 524, true);
    SampleCellZoneTable table, copy;
    // The plain bank has two instruments, and entry b of both lists belongs to instrument b.
    // Records start 16 bytes into each chunk, 68 bytes apart in FILP and 18 in InsP, so the second
    // instrument is read at filp + 84 and placements + 34. Both passes share one zone table, so
    // cells left over from the first could show in the second's count.
    for (int b = 0; b < 2; ++b)
        laid.zones.push_back(LaySampleCellInstrument(read, int32_t(filp + 16 + 68 * b), int32_t(placements + 16 + 18 * b),
                                                     files, table, copy)
                                 .zones.size());
    return laid;
}

// Overwrites four bytes in big-endian order without changing the string's length, so offsets found
// earlier stay valid: 1000 becomes 00 00 03 E8. There is no bounds check; the caller must pass an
// offset with four bytes behind it, never the -1 of a failed search.
void Put32(std::string& bytes, int64_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[std::size_t(at + i)] = char(value >> (24 - 8 * i));
}

// Converts the source into the program and sample folders without a
// progress callback; answers the driver's result.
int ConvertQuietly(const std::u16string& source, const std::u16string& programs, const std::u16string& samples,
                   SamplerObjectList& written)
{
    // The call below holds pointers to this request and to the other locals, so they must all stay
    // in scope until ConvertSampleCell has returned.
    CSamplerObject request;
    request.SetPathAndName(PathUtil::GetFileName(source), source);
    ProgressEntry* entries = CreateProgressEntries(1, 256);
    // The first null is the place where the cancel test passes its callback, so nothing here can
    // interrupt the conversion.
    ProgressSink sink{1, entries, nullptr, nullptr, 256};
    ConversionOptions options{};
    int32_t targetKind = 271, zero = 0;
    TranslationCall call;
    call.request = &request;
    call.sourcePath = source;
    call.fileType = 227;
    call.position = &zero;
    call.programFolder = programs;
    call.sampleFolder = samples;
    call.targetKind = &targetKind;
    call.options = &options;
    call.sink = &sink;
    call.written = &written;
    // The result is kept in a variable because the progress entries, which the sink still points
    // to during the conversion, have to be freed before returning.
    const int result = ConvertSampleCell(call);
    FreeProgressEntries(entries, 1);
    return result;
}

// Sets the healthy numbers that the damage tests compare with: Keys brings two samples and Pad
// three, which makes 5 rows, and the instruments lay 6 and 3 zones.
TEST(SampleCellConversion, ABankOnDiskGathersItsInstrumentsAndSamples)
{
    const Banks banks;
    ByteBuffer bank;
    // An assertion rather than an expectation, since everything after it works on the bytes this
    // call gathers.
    ASSERT_EQ(ReadSampleCellFile(banks.folder.Path("plain/Bank"), bank), 2);
    const Laid laid = LayBank(bank, banks.folder.Path("out"));
    EXPECT_EQ(laid.extracted, 2);
    EXPECT_EQ(laid.rows, 5u);
    EXPECT_EQ(laid.zones, (std::vector<std::size_t>{6, 3}));
}

// A Mac name keeps its trailing spaces in a file list but not in the
// volume's catalog: the instrument's sample "Pad L " is found on the volume
// all the same, and all three of its samples are written.
TEST(SampleCellConversion, ASampleNamedWithATrailingSpaceIsFoundOnAVolume)
{
    const Banks banks;
    // The replacement turns length byte 5 into 6 and the zero after the name into a space, so the
    // instrument keeps its size and its later offsets hold; the assert makes sure exactly one
    // place is changed. Pointing HOME at the scratch folder keeps the HFS tools' record of the
    // mounted volume out of the user's home.
    RunPython("import os, subprocess, sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR
              "/tests/converter/hardware/samplecell')\nimport samplecell_banks as B\nF = '" +
              banks.folder.Os() + "/'\n" + R"py(
pad = B.instrument_bytes('Pad')
assert pad.count(b'\x05Pad L\x00') == 1
open(F + 'Pad', 'wb').write(pad.replace(b'\x05Pad L\x00', b'\x06Pad L '))
image = F + 'spaced.img'
with open(image, 'wb') as f:
    f.truncate(2 << 20)
env = dict(os.environ, HOME=F)
run = lambda *c: subprocess.run(c, env=env, check=True, capture_output=True)
run('hformat', '-l', 'Cells', image)
run('hmount', image)
for source, name, kind in ((F + 'Pad', 'Pad', 'SCsi'), (F + 'plain/Pad L.aif', 'Pad L ', 'AIFF'),
                           (F + 'plain/Pad R.aif', 'Pad R', 'AIFF'), (F + 'plain/Choir.aif', 'Choir.aif', 'AIFF')):
    run('hcopy', '-r', source, ':' + name)
    run('hattrib', '-t', kind, '-c', 'SCel', ':' + name)
run('humount')
)py");
    // Braces around the path mark it as an image to be opened as a volume, the form that
    // EnumerateSource and ReadSampleCell are both given here.
    const std::u16string device = u"{" + banks.folder.Path("spaced.img") + u"}";
    CSamplerObject request;
    request.SetPathAndName(u"", device);
    SamplerObjectList items;
    EnumerateSource(items, request, false, false);
    // Points into items, so the list has to live as long as pad is used. DisplayName can be null
    // and is tested before it is compared.
    const CSamplerObject* pad = nullptr;
    for (const auto& item : items)
        if (item->DisplayName && std::u16string_view(item->DisplayName) == u"Pad")
            pad = item.get();
    ASSERT_NE(pad, nullptr);
    ByteBuffer bank;
    // The path and locator come from the enumerated item, so the bank is gathered through the
    // volume's catalog and not from the files in "plain".
    ASSERT_EQ(ReadSampleCell(device, pad->SourcePath, pad->LocatorL, bank), 2);
    FileTable files;
    FileType type = 198;
    std::u16string name;
    int failedWrite = -1;
    FileUtil::CreateFolder(banks.folder.Path("out"));
    EXPECT_EQ(ExtractSampleCellSamples(bank, banks.folder.Path("out"), files, type, name, 0, failedWrite), 2);
    std::size_t rows = 0;
    for (const FileTableRow& row : files)
        rows += row[0].empty() ? 0 : 1;
    // Pad L, Pad R and Choir. A lookup that compared the trailing space strictly would leave the
    // row of Pad L empty and give 2.
    EXPECT_EQ(rows, 3u);
}

// A lone instrument file gets a bank of its own whose file-list entry
// holds at most 31 characters of its name; its file is found under that
// entry and laid whatever the length of the name on disk.
TEST(SampleCellConversion, ALoneInstrumentIsLaidWhateverItsNameLength)
{
    const Banks banks;
    const std::string keys = ReadBytes(banks.folder.Os("plain/Keys"));
    // The names are 4, 31 and 40 characters long: well under the limit, exactly at it, and nine
    // past it, where the list entry can no longer equal the name on disk.
    const std::string names[] = {"Keys", std::string(31, 'k'), "Grand Piano Soft Layer Velocity Three 40"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // The same instrument bytes are stored beside the samples under each name, so only the
        // name differs between passes. For "Keys" this rewrites the file with its own content.
        WriteBytes(banks.folder.Os("plain/" + name), keys);
        ByteBuffer bank;
        ASSERT_EQ(ReadSampleCellFile(banks.folder.Path("plain/" + name), bank), 2);
        FileTable files;
        FileType type = 198;
        std::u16string programName;
        int failedWrite = -1;
        EXPECT_EQ(ExtractSampleCellSamples(bank, banks.folder.Path("lone/" + name), files, type, programName, 0,
                                           failedWrite),
                  2);
        SampleCellZoneTable table, copy;
        // A lone instrument's bank is read at the first entry of both lists, 16 bytes into each
        // chunk, with no stride to add.
        const SampleCellInstrument laid =
            LaySampleCellInstrument(SampleCellReadersOf(bank), int32_t(FindChunkFrom(bank, u"FILP", 524, true) + 16),
                                    int32_t(FindChunkFrom(bank, u"InsP", 524, true) + 16), files, table, copy);
        // Checked apart from the zone count, so that an instrument whose file is not found under
        // the shortened entry is told from one that was found but laid wrongly.
        EXPECT_TRUE(laid.found);
        EXPECT_EQ(laid.zones.size(), 6u);
        SamplerObjectList written;
        // Runs the same file through the whole driver as well, because laying the zones directly
        // does not show that a patch gets written.
        EXPECT_EQ(ConvertQuietly(banks.folder.Path("plain/" + name), banks.folder.Path("programs/" + name),
                                 banks.folder.Path("samples/" + name), written),
                  2);
        EXPECT_EQ(written.size(), 1u);
    }
}

TEST(SampleCellConversion, DamagedBanksAreCutAndLogged)
{
    const Banks banks;
    ByteBuffer good;
    ASSERT_EQ(ReadSampleCellFile(banks.folder.Path("plain/Bank"), good), 2);
    const std::string bytes = BytesOf(good);
    // FindDfIDEntry answers the offset just behind the dfID chunk, where the file's own form
    // begins. Adding 12 skips that form's id, size and type, so the KeyP search below starts at
    // the instrument's first chunk.
    const int64_t keys = FindDfIDEntry(good, u"SCin", 2, u"Keys");
    const int64_t pad = FindDfIDEntry(good, u"SCsi", 2, u"Pad");
    const int64_t keyP = FindChunkFrom(good, u"KeyP", keys + 12, true);
    const int64_t sample = FindDfIDEntry(good, u"AIFF", 2, u"Piano G3");
    // A failed search answers -1, and the damage functions would then write at offsets that do not
    // belong to the entry, so the test stops here instead.
    ASSERT_GT(keys, 0);
    ASSERT_GT(pad, 0);
    ASSERT_GT(sample, 0);
    // The rows written and the zones of each instrument that keep a sample.
    struct Case {
        const char* what;
        // Edits a fresh copy of the healthy bytes in place. The captured offsets were found in the
        // undamaged buffer and hold because no case changes the length.
        std::function<void(std::string&)> damage;
        const char* logged;
        std::size_t rows;
        std::vector<std::size_t> zones;
    };
    // Read the expected values against the healthy 5 rows and {6, 3}. A bad sample setting or
    // velocity costs Keys one zone, a bad file index two, and the layer count 0x7FFF, which is
    // 32767, all six. Pad stays whole in these four, since only Keys is touched. In the last two
    // the walk cannot pass the damaged place, so one row and three zones of Keys remain and Pad
    // has none.
    const std::vector<Case> cases = {
        {"a layer naming a sample setting past its chunk", [&](std::string& b) { Put32(b, keyP + 20, 1000); },
         "sample setting 1000 of Keys lies outside its chunk", 5, {5, 3}},
        {"a layer count of 32767", [&](std::string& b) { b[std::size_t(keyP + 18)] = 0x7F, b[std::size_t(keyP + 19)] = char(0xFF); },
         "runs past the instrument; the key map ends there", 5, {0, 3}},
        {"a velocity low of 8 x 32767", [&](std::string& b) { b[std::size_t(keyP + 28)] = 0x7F, b[std::size_t(keyP + 29)] = char(0xFF); },
         "", 5, {5, 3}},
        {"a file-list index past the list", [&](std::string& b) { Put32(b, FindChunkFrom(good, u"KeyS", keys + 12, true) + 20, 0x7FFFFFFF); },
         "", 5, {4, 3}},
        {"a sample size past the buffer", [&](std::string& b) { Put32(b, sample + 4, 0x7FFFFFF0); },
         "file Piano G3 runs past the bank buffer", 1, {3, 0}},
        {"a dfID size past the buffer", [&](std::string& b) { Put32(b, sample - 4 - 8 - 10, 0xFFFFFFF0); },
         "runs past the bank buffer", 1, {3, 0}},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string damaged = bytes;
        c.damage(damaged);
        // Each case writes to a numbered folder of its own, so samples from an earlier case can
        // neither be reused nor push later ones to other names.
        const Laid laid = LayBank(BufferOf(damaged), banks.folder.Path("out" + std::to_string(n++)));
        EXPECT_EQ(laid.rows, c.rows) << c.what;
        EXPECT_EQ(laid.zones, c.zones) << c.what;
        // Tests the first character of the text, so cases that name no message skip the log check.
        if (*c.logged)
            EXPECT_NE(ReadBytes(ToOsPath(SessionLogPath())).find(c.logged), std::string::npos) << c.what;
    }
}

TEST(SampleCellConversion, DamagedFilesOnDiskAreCutOrHeldEmpty)
{
    const Banks banks;
    // The healthy bytes are held in memory because the cases overwrite the files themselves; each
    // damage function starts from these copies.
    const std::string bank = ReadBytes(banks.folder.Os("plain/Bank"));
    const std::string sample = ReadBytes(banks.folder.Os("plain/Piano G3.aif"));
    struct Case {
        const char* what;
        // Rewrites files in "plain" before the bank is gathered. The cases share that folder, so
        // each one has to put back what the one before it damaged.
        std::function<void()> damage;
        const char* logged;
        std::size_t rows;
    };
    // The value at offset 40 is the file list's entry count; cutting it to the entries present
    // loses nothing, so all 5 samples remain. The second case first restores the bank, then sets
    // the AIFF's form size, normally the file size less 8, to 100 more. That sample is held empty
    // and 4 rows are left.
    const std::vector<Case> cases = {
        {"a bank file list of 2^31 - 1 entries",
         [&] {
             std::string b = bank;
             Put32(b, 40, 0x7FFFFFFF);
             WriteBytes(banks.folder.Os("plain/Bank"), b);
         },
         "bank file list of 2147483647 entries cut to", 5},
        {"an AIFF whose form size runs 100 bytes past its file",
         [&] {
             std::string s = sample;
             Put32(s, 4, uint32_t(s.size() - 8 + 100));
             WriteBytes(banks.folder.Os("plain/Bank"), bank);
             WriteBytes(banks.folder.Os("plain/Piano G3.aif"), s);
         },
         "sample Piano G3 claims", 4},
    };
    int n = 0;
    for (const Case& c : cases) {
        c.damage();
        ByteBuffer gathered;
        // Still answers 2 for both cases: damage in a file list or a single sample does not make
        // gathering the bank fail.
        ASSERT_EQ(ReadSampleCellFile(banks.folder.Path("plain/Bank"), gathered), 2) << c.what;
        const Laid laid = LayBank(gathered, banks.folder.Path("disk" + std::to_string(n++)));
        EXPECT_EQ(laid.rows, c.rows) << c.what;
        EXPECT_NE(ReadBytes(ToOsPath(SessionLogPath())).find(c.logged), std::string::npos) << c.what;
    }
}

} // namespace

namespace {

// The files of a folder with their bytes.
std::map<std::string, std::string> FolderFiles(const std::string& folder)
{
    // The map sorts by file name, so two snapshots of a folder compare equal whatever order the
    // directory lists its entries in. Subfolders are not walked, and a folder that does not exist
    // makes the iterator throw.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] = ReadBytes(entry.path().string());
    return files;
}

TEST(SampleCellConversion, AiffCopiesKeepOnlyEqualFilesAndWritesAreChecked)
{
    const Banks banks;
    ByteBuffer bank;
    ASSERT_EQ(ReadSampleCellFile(banks.folder.Path("plain/Pad"), bank), 2);
    // Repeats one extraction into a folder of choice with a new table each time. With type 199 the
    // samples arrive as .aif files, which lets the test compare them byte for byte with their
    // sources.
    const auto extract = [&](const std::string& folder, FileTable& files) {
        FileType type = 199;
        std::u16string name;
        // Set to -1 so that the 0 expected below can only come from the call itself.
        int failedWrite = -1;
        const int result = ExtractSampleCellSamples(bank, banks.folder.Path(folder), files, type, name, 0, failedWrite);
        EXPECT_EQ(failedWrite, 0);
        return result;
    };
    FileTable first, second, third;
    ASSERT_EQ(extract("aiff", first), 2);
    const auto written = FolderFiles(banks.folder.Os("aiff"));
    EXPECT_EQ(written.size(), 3u);
    EXPECT_EQ(written.at("Pad L.aif"), ReadBytes(banks.folder.Os("plain/Pad L.aif")));
    // Again: the equal files are kept and their rows filled.
    ASSERT_EQ(extract("aiff", second), 2);
    EXPECT_EQ(FolderFiles(banks.folder.Os("aiff")), written);
    // The same path as in the first run, so the repeated extraction reused the file instead of
    // adding a numbered one.
    EXPECT_EQ(second[0][0], first[0][0]);
    // A different file of the name stays; the sample takes the next free name.
    WriteBytes(banks.folder.Os("aiff/Pad L.aif"), "another file");
    ASSERT_EQ(extract("aiff", third), 2);
    EXPECT_EQ(ReadBytes(banks.folder.Os("aiff/Pad L.aif")), "another file");
    // The file name gets the number, while the row's second field, checked two lines below, keeps
    // the plain sample name.
    EXPECT_EQ(N(PathUtil::GetFileName(third[0][0])), "Pad L 1.aif");
    EXPECT_EQ(ReadBytes(ToOsPath(third[0][0])), written.at("Pad L.aif"));
    EXPECT_EQ(N(third[0][1]), "Pad L");

    // A sample folder that cannot be made: the first failing write ends the
    // walk with its code and no row.
    WriteBytes(banks.folder.Os("blocked"), "a file");
    // "blocked" is an ordinary file, so no folder can be made beneath it, whatever rights the test
    // runs with. Both types are tried, so each way of writing has to report the failure.
    for (FileType type : {198, 199}) {
        FileTable files;
        std::u16string name;
        // Starts at 0, the value of a good write, so the 1 expected below has to be set by the
        // failing call.
        int failedWrite = 0;
        EXPECT_EQ(
            ExtractSampleCellSamples(bank, banks.folder.Path("blocked/samples"), files, type, name, 0, failedWrite), 1)
            << type;
        EXPECT_EQ(failedWrite, 1) << type;
        // The table has its first row even after a failure; the empty path is what tells later
        // steps that no sample was written.
        EXPECT_TRUE(files[0][0].empty()) << type;
    }
}

// A stereo sample split into halves keeps every file already in the
// folder: each half takes a free name of its own.
TEST(SampleCellConversion, SplitHalvesNeverReplaceEarlierFiles)
{
    const Banks banks;
    ByteBuffer bank;
    ASSERT_EQ(ReadSampleCellFile(banks.folder.Path("plain/Pad"), bank), 2);
    // The third case is the hardest: Choir-L and Choir-R are taken, and so is "Choir-R 1".
    // Numbering the right half from the left half's free name, without looking again, would
    // replace that file.
    const struct {
        const char* what;
        std::vector<std::string> earlier;
    } cases[] = {{"both halves there", {"Choir-L.wav", "Choir-R.wav"}},
                 {"the right half there", {"Choir-R.wav"}},
                 {"the left half and the right of its next name there", {"Choir-L.wav", "Choir-R.wav", "Choir-R 1.wav"}}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = "split" + std::to_string(n++);
        std::filesystem::create_directories(banks.folder.Os(folder));
        // Each earlier file holds its own name as text, so an overwritten file shows up, and so
        // does one exchanged for another.
        for (const std::string& file : c.earlier)
            WriteBytes(banks.folder.Os(folder + "/" + file), "earlier " + file);
        FileTable files;
        FileType type = 198;
        std::u16string name;
        int failedWrite = -1;
        // The 2 stands where the other tests pass 0; with it the stereo sample Choir comes out as
        // two rows, Choir-L and Choir-R.
        ASSERT_EQ(ExtractSampleCellSamples(bank, banks.folder.Path(folder), files, type, name, 2, failedWrite), 2);
        for (const std::string& file : c.earlier)
            EXPECT_TRUE(ReadBytes(banks.folder.Os(folder + "/" + file)) == "earlier " + file) << file << " replaced";
        std::vector<std::u16string> halves;
        // Halves are picked by the sample name in the row, because their file names may carry a
        // number.
        for (const FileTableRow& row : files)
            if (row[1] == u"Choir-L" || row[1] == u"Choir-R")
                halves.push_back(row[0]);
        // Has to hold before the two entries are indexed below.
        ASSERT_EQ(halves.size(), 2u);
        EXPECT_NE(halves[0], halves[1]);
        // The earlier files begin with "earl", so a leading "RIFF" shows that the row points to a
        // newly written WAV file and not to one that was already there.
        for (const std::u16string& half : halves)
            EXPECT_EQ(ReadBytes(ToOsPath(half)).substr(0, 4), "RIFF") << N(half);
    }
}

} // namespace

namespace {

TEST(SampleCellConversion, ZonesHoldTheValueTableOfTheirLayersAndGeneralParameters)
{
    const Banks banks;
    ByteBuffer bank;
    ASSERT_EQ(ReadSampleCellFile(banks.folder.Path("plain/Bank"), bank), 2);
    FileTable files;
    FileType type = 198;
    std::u16string name;
    int failedWrite = -1;
    // Extraction comes before laying and mapping, since both take the file table it fills.
    ASSERT_EQ(ExtractSampleCellSamples(bank, banks.folder.Path("out"), files, type, name, 0, failedWrite), 2);
    const SampleCellReaders read = SampleCellReadersOf(bank);
    const int64_t filp = FindChunkFrom(bank, u"FILP", 524, true);
    const int64_t placements = FindChunkFrom(bank, u"InsP", 524, true);
    // The table is reused for the second instrument, so an instrument's zones have to be mapped
    // inside the loop, before the next laying changes the cells they refer to.
    SampleCellZoneTable table, copy;
    std::vector<std::string> lines;
    for (int b = 0; b < 2; ++b) {
        const SampleCellInstrument instrument = LaySampleCellInstrument(
            read, int32_t(filp + 16 + 68 * b), int32_t(placements + 16 + 18 * b), files, table, copy);
        for (const SampleCellZone& rectangle : instrument.zones) {
            CVantrelStruct zone;
            ASSERT_EQ(MapSampleCellZone(read, zone, rectangle, table, files, instrument.general), 2);
            const CWAVFileInfo& s = zone.sample;
            char line[400];
            // The fields and their formats must match the Python format string below one for one.
            // A zone without a filter prints -1 as its cutoff, like the model's default, and the
            // last field is 1 only for loop mode 7 with the loop off, which the model calls
            // noLoop.
            std::snprintf(line, sizeof line, "%d-%d %d-%d %d %s %d %d %d %g %d %d %d %g %d %d %d %d %d", s.lowKey,
                          s.highKey, s.lowVelocity, s.highVelocity, s.rootKey, N(s.name).c_str(), s.coarseTune,
                          s.fineTune, zone.zonePan, zone.zoneVolume, zone.filterOn,
                          zone.filterOn ? zone.filterCutoff : -1, zone.keyTracking, double(zone.pitchBendUp),
                          s.sampleStart, s.sampleEnd, zone.lfos[0].waveform, zone.lfos[1].waveform,
                          s.loopMode == 7 && s.loopOn == 0 ? 1 : 0);
            lines.push_back(line);
        }
    }
    // Both sides are sorted, so the order in which zones are cut does not matter. Equal zones stay
    // as separate lines, so a missing or doubled zone still makes a difference.
    std::sort(lines.begin(), lines.end());
    std::string got;
    // A newline follows every line, the last one included, because Python's print ends the joined
    // text with one.
    for (const std::string& line : lines)
        got += line + "\n";
    // The raw string hands its \n to Python as written, while those in the ordinary literals
    // before it are real line breaks between statements.
    const std::string model = RunPython("import sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR
                                        "/tests/converter/hardware/samplecell')\nimport samplecell_banks as B\n" R"py(
lines = []
for zones in B.expected_programs('Bank').values():
    for z in zones:
        lines.append('%d-%d %d-%d %d %s %d %d %d %g %d %d %d %g %d %d %d %d %d' % (
            z['keys'] + z['velocities'] + (z['root'], z['sample'], z['coarse'], z['fine'], z['pan'], z['volume'],
            z['filterOn'], z.get('cutoff', -1), z['keyTracking'], z['bend'], z['sampleStart'], z['sampleEnd'],
            z['lfo1Waveform'], z['lfo2Waveform'], 1 if z['noLoop'] else 0)))
print('\n'.join(sorted(lines)))
)py");
    EXPECT_EQ(got, model);
}

// Frame fields no int can take apart are left unset with a log line,
// never wrapped into a negative offset or length.
TEST(SampleCellConversion, SampleFramesOutOfRangeAreLeftUnset)
{
    const Banks banks;
    ByteBuffer good;
    ASSERT_EQ(ReadSampleCellFile(banks.folder.Path("plain/Bank"), good), 2);
    FileTable files;
    FileType type = 198;
    std::u16string name;
    int failedWrite = -1;
    ASSERT_EQ(ExtractSampleCellSamples(good, banks.folder.Path("out"), files, type, name, 0, failedWrite), 2);
    const int64_t filp = FindChunkFrom(good, u"FILP", 524, true);
    const int64_t placements = FindChunkFrom(good, u"InsP", 524, true);
    // In the first case 0x40000000 is 2^30 frames, which at two bytes each is 2^31, one more than
    // an int holds. Read as signed numbers, the second runs from -2147483648 to 2147483647, a
    // length of 4294967295, and the third is the same distance backwards.
    const struct {
        const char* what;
        uint32_t start, end;
    } cases[] = {{"offset of 2^31 bytes", 0x40000000u, 0x7FFFFFFFu},
                 {"length past 2^31", 0x80000000u, 0x7FFFFFFFu},
                 {"negative length past -2^31", 0x7FFFFFFFu, 0x80000000u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Remembers how long the log is now. The search at the end starts there, so a message left
        // by an earlier case cannot satisfy this one.
        const std::size_t logged = ReadBytes(ToOsPath(SessionLogPath())).size();
        std::string bytes = BytesOf(good);
        SampleCellZoneTable table, copy;
        // Every setting the first instrument's zones use gets the frames.
        const SampleCellInstrument laid = LaySampleCellInstrument(SampleCellReadersOf(good), int32_t(filp + 16),
                                                                  int32_t(placements + 16), files, table, copy);
        ASSERT_FALSE(laid.zones.empty());
        for (const SampleCellZone& rectangle : laid.zones) {
            // The cell at the rectangle's low key and high velocity leads to the sample setting
            // its layer uses; start and end frame lie 10 and 14 bytes into it. Zones sharing a
            // setting write the same values twice, which changes nothing.
            const int64_t ks = table.At(rectangle.plane, rectangle.lowKey, rectangle.highVelocity).keyS;
            Put32(bytes, ks + 10, c.start);
            Put32(bytes, ks + 14, c.end);
        }
        const ByteBuffer damaged = BufferOf(bytes);
        const SampleCellReaders read = SampleCellReadersOf(damaged);
        // A new table, so the cells mapped below come from the damaged bytes and not from the
        // healthy laying above.
        SampleCellZoneTable again;
        const SampleCellInstrument instrument =
            LaySampleCellInstrument(read, int32_t(filp + 16), int32_t(placements + 16), files, again, copy);
        // Bad frames must not cost a zone: the instrument lays as many as before, and mapping each
        // still answers 2.
        ASSERT_EQ(instrument.zones.size(), laid.zones.size());
        for (const SampleCellZone& rectangle : instrument.zones) {
            CVantrelStruct zone;
            ASSERT_EQ(MapSampleCellZone(read, zone, rectangle, again, files, instrument.general), 2);
            EXPECT_EQ(zone.sample.dataOffset, 0);
            EXPECT_EQ(zone.sample.sampleEnd, 0);
        }
        EXPECT_NE(ReadBytes(ToOsPath(SessionLogPath())).find("has frames out of range; left unset", logged),
                  std::string::npos);
    }
}

} // namespace

namespace {

// The user cancels at a chosen report: reading, extracting, each of the 16
// channels' two instrument checks and its writing report, cleaning up.
TEST(SampleCellConversion, ACancelAtAnyReportEndsWithOneAndNoPatch)
{
    const Banks banks;
    YesDialogs dialogs;
    // The converter is given a pointer to a local object, so the reset at the end of the test has
    // to come before dialogs goes out of scope.
    SetConverterDialogs(&dialogs);
    // An uncancelled run makes 1 + 1 + 16 x 3 + 1 = 51 reports. Report 3 is the first channel's
    // first check, 5 its writing report and 51 the clean-up; 0 never cancels.
    const struct {
        int cancelAt;
        int reports;
        int result;
    } cases[] = {{0, 51, 2}, {1, 1, 1}, {3, 3, 1}, {5, 5, 1}, {51, 51, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cancelAt);
        // The dialogs object serves all cases, so its count starts again for each of them.
        dialogs.asked = 0;
        CSamplerObject request;
        request.SetPathAndName(u"Bank", banks.folder.Path("plain/Bank"));
        request.FileType = 227;
        ProgressEntry* entries = CreateProgressEntries(1, 256);
        ProgressSeen seen;
        seen.cancelAt = c.cancelAt;
        ProgressSink sink{1, entries, SeeProgressAndCancel, &seen, 256};
        ConversionOptions options{};
        int32_t targetKind = 271, zero = 0;
        SamplerObjectList written;
        TranslationCall call;
        call.request = &request;
        call.sourcePath = banks.folder.Path("plain/Bank");
        call.fileType = 227;
        call.position = &zero;
        call.programFolder = banks.folder.Path("p" + std::to_string(c.cancelAt));
        call.sampleFolder = banks.folder.Path("s" + std::to_string(c.cancelAt));
        call.targetKind = &targetKind;
        call.options = &options;
        call.sink = &sink;
        call.written = &written;
        EXPECT_EQ(ConvertSampleCell(call), c.result);
        FreeProgressEntries(entries, 1);
        // Equal to the cancelling report's number, so no further report follows once the user has
        // confirmed.
        EXPECT_EQ(seen.calls, c.reports);
        EXPECT_EQ(dialogs.asked, c.cancelAt == 0 ? 0 : 1);
        // Also holds for the cancel at report 51, after all channels have been written: nothing
        // may be handed on by then either.
        EXPECT_EQ(written.size(), c.result == 2 ? 1u : 0u);
        // The program folder holds the patch file alone.
        int patches = 0;
        const std::string programs = banks.folder.Os("p" + std::to_string(c.cancelAt));
        // An early cancel can come before the program folder is made, and iterating over a missing
        // folder would throw. Only regular files count, so empty folders left behind are accepted.
        if (std::filesystem::exists(programs))
            for (const auto& entry : std::filesystem::recursive_directory_iterator(programs))
                patches += entry.is_regular_file() ? 1 : 0;
        EXPECT_EQ(patches, c.result == 2 ? 1 : 0);
    }
    SetConverterDialogs(nullptr);
}

} // namespace

namespace {

// A sample that cannot be written ends the conversion with the write's
// code and no patch, instead of a patch that lacks the sample's zones.
TEST(SampleCellConversion, AFailedSampleWriteEndsTheConversion)
{
    const Banks banks;
    WriteBytes(banks.folder.Os("blocked"), "a file");
    SamplerObjectList written;
    EXPECT_EQ(ConvertQuietly(banks.folder.Path("plain/Bank"), banks.folder.Path("programs"),
                             banks.folder.Path("blocked/samples"), written),
              1);
    EXPECT_TRUE(written.empty());
    // The folder may be missing or empty; either way no patch was left behind.
    if (std::filesystem::exists(banks.folder.Os("programs")))
        EXPECT_TRUE(std::filesystem::is_empty(banks.folder.Os("programs")));
}

// A placement count past its chunk converts the instruments that lie in
// the bank's lists.
TEST(SampleCellConversion, APlacementCountPastTheBankIsCut)
{
    const Banks banks;
    std::string bank = ReadBytes(banks.folder.Os("plain/Bank"));
    // Finds the chunk by its id in the raw file, which is read here without the gathering step.
    // The count lies 8 bytes on, behind the id and the chunk size.
    const std::size_t placements = bank.find("InsP");
    ASSERT_NE(placements, std::string::npos);
    Put32(bank, int64_t(placements) + 8, 0x7FFFFFFF);
    WriteBytes(banks.folder.Os("plain/Bank"), bank);
    SamplerObjectList written;
    EXPECT_EQ(ConvertQuietly(banks.folder.Path("plain/Bank"), banks.folder.Path("programs"),
                             banks.folder.Path("samples"), written),
              2);
    // Both instruments of the bank go into a single patch file, so one object is expected and not
    // two.
    EXPECT_EQ(written.size(), 1u);
    EXPECT_NE(ReadBytes(ToOsPath(SessionLogPath())).find("2147483647 instruments cut to 2 that lie in the bank's lists"),
              std::string::npos);
}

} // namespace
