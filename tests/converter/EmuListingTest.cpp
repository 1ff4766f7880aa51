/*
 * Compares the items that EnumerateSource lists for disk images and bank files with rows printed
 * by the Python script that built those media. RunEmuWriter runs such a script, Lines or Parse
 * splits its output, and Listed turns the enumerated objects into the same text form, so that
 * whole listings compare as strings. The tests go down from disk to folder, bank and preset,
 * passing the positions found at one level in the request for the next. Both sides must keep the
 * same eight columns in the same order.
 */
#include "converter/dispatch/SourceEnumeration.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <vector>

namespace {

// The returned text is what the script prints, which makes the script the source of both the
// medium and its expected listing. The body can rely on folder, with its closing slash, and on
// struct and the emu_media helpers.
std::string RunEmuWriter(const ScratchFolder& folder, const std::string& body)
{
    return RunPython("import sys, struct\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/support')\n"
                     "from emu_media import *\nfolder = '" + folder.Os() + "/'\n" + body);
}

// One line per expected item: name|type|partition|volume|location|size|children|convertible.
std::vector<std::string> Lines(const std::string& text)
{
    // A closing newline adds no empty line at the end, so the tests can count on one element per
    // printed row.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The three numbers mean different things by type. A bank on a disk is asked for by its sector in
// location, while a preset takes its bank's sector in partition and its own offset in location. A
// source in braces is a disk image; a plain path is a bank file.
std::vector<std::string> Listed(std::u16string_view source, int32_t type, int32_t partition, int32_t location,
                                int32_t size, bool skipSamples = false, bool firstOnly = false)
{
    CSamplerObject request;
    request.SetPathAndName(u"request", source);
    request.FileType = type;
    request.LocatorP = partition;
    request.LocatorL = location;
    request.LocatorS = size;
    SamplerObjectList result;
    // The order of result is kept in the returned lines, so the comparisons check the order of the
    // items as well as their contents.
    EnumerateSource(result, request, skipSamples, firstOnly);
    std::vector<std::string> lines;
    for (const auto& item : result)
        lines.push_back(N(item->DisplayName) + "|" + std::to_string(item->FileType) + "|" + std::to_string(item->LocatorP) +
                        "|" + std::to_string(item->LocatorV) + "|" + std::to_string(item->LocatorL) + "|" +
                        std::to_string(item->LocatorS) + "|" + std::to_string(item->FlagH) + "|" +
                        std::to_string(item->IsFolder));
    return lines;
}

// Two folders, the first named as the disks of one maker name it; an
// Emulator III bank with two presets and three samples, an E4 bank with and
// one without a table of contents, and a bank too small to count.
const char* const TwoFolders = R"(
e3, e3t = e3_bank(1, [e3_preset('Strings', [(e3_voice(1, 1), e3_voice(4, 1))], 1),
                      e3_preset('Brass', [(e3_voice(4, 1), None), (None, e3_voice(0, 1))], 1)],
                  [e3_sample('Vln', [1] * 900), e3_sample('Vla', [2] * 900), None, None, e3_sample('Tpt', [3] * 900)])
chunks = [e4_preset(0, 'Lead', [e4_voice([e4_zone(1), e4_zone(0), e4_zone(1)])]), e4_sample(0, 'Wave A', [1] * 3000),
          e4_preset(7, 'Pad', [e4_voice([e4_zone(0)])]), e4_sample(1, 'Wave B', [2] * 3000)]
e4, e4e = e4_bank(chunks)
bare, bare_e = e4_bank(chunks, with_toc=False)
banks = [('Orchestra', e3, b'E3B0'), ('Synths', e4, b'E4B0'), ('Raw', bare, b'E4B0'), ('Tiny', b'EMULATOR THREE', b'E3B0')]
layout = disk(banks, exponent=0, folders=[('Designed by S&M.', [0, 3]), ('Second', [1, 2])], path=folder + 'disk.img')
disk([banks[0], banks[1]], exponent=0, path=folder + 'one.img')
open(folder + 'bank.e4b', 'wb').write(e4)
open(folder + 'bank.eos', 'wb').write(bytes(512) + e4)
open(folder + 'bare.e4b', 'wb').write(bare)
B = layout['banks']
def item(name, t, p, v, l, s, c=1, k=1):
    print('%s|%d|%d|%d|%d|%d|%d|%d' % (name, t, p, v, l, s, c, k))
print('medium')
item('Default Folder', 43, 0, 2, (0 + 1 * 16) * 32, 1)
item('Second', 43, 32, 3, (32 + 1 * 16) * 32, 1)
print('folder2')
for n in (1, 2):
    item(banks[n][0], 44, 32, 3 * 512 + B[n]['entry'] - 512, B[n]['sector'], len(banks[n][1]))
print('one')
for n in (0, 1):
    item(banks[n][0], 40 if n == 0 else 44, 0, 2 * 512 + 32 * n, B[n]['sector'], len(banks[n][1]))
print('e4')
for cid, size, off, index, nm in e4e:
    item(nm.rstrip(b'\0').decode(), 45 if cid == b'E4P1' else 46, B[1]['sector'], 0, off, size + 2, 0, int(cid == b'E4P1'))
print('bare')
for cid, size, off, index, nm in bare_e:
    item(nm.rstrip(b'\0').decode(), 45 if cid == b'E4P1' else 46, B[2]['sector'], 0, off, size, 0, int(cid == b'E4P1'))
print('e4preset')
for s in (1, 0):
    cid, size, off, index, nm = [e for e in e4e if e[0] == b'E3S1' and e[3] == s][0]
    item(nm.rstrip(b'\0').decode(), 42, B[1]['sector'], 0, off, size + 2, 0, 0)
print('e3')
for name, off in zip(('Strings', 'Brass'), e3t['presets']):
    item(name, 41, B[0]['sector'], 0, off, 0, 0, 1)
# A sample's size: its header and words, as far as its end position + 2.
for k, name in ((0, 'Vln'), (1, 'Vla'), (4, 'Tpt')):
    item(name, 42, B[0]['sector'], 0, e3t['samples'][k], 1800 + 100, 0, 0)
print('e3preset')
for k, name in ((4, 'Tpt'), (0, 'Vln')):
    item(name, 42, B[0]['sector'], 0, e3t['samples'][k], 1800 + 100, 0, 0)
print('file')
for want in (b'E4P1', b'E3S1'):
    for cid, size, off, index, nm in e4e:
        if cid == want:
            item(nm.rstrip(b'\0').decode(), 45 if cid == b'E4P1' else 42, 9, 0, off, size + 2,
                 int(cid == b'E4P1'), int(cid == b'E4P1'))
print('end')
print(B[0]['sector'], B[1]['sector'], e3t['presets'][1], [e[2] for e in e4e if e[0] == b'E4P1'][0])
)";

// Each vector holds one section of the output of TwoFolders and is named after that section's
// heading. The four numbers come from the line after "end" and serve as request positions, not as
// expected rows.
struct Expected {
    std::vector<std::string> medium, folder2, one, e4, bare, e4preset, e3, e3preset, file;
    int32_t e3Sector = 0, e4Sector = 0, brass = 0, lead = 0;
};

// A heading line selects the vector that receives the rows after it. The text must begin with a
// heading, since into is null until one has been read. Rows contain '|' and so are never taken for
// a heading.
Expected Parse(const std::string& text)
{
    Expected e;
    std::vector<std::string>* into = nullptr;
    bool end = false;
    for (const std::string& line : Lines(text)) {
        // The line after "end" holds the two bank sectors, then the offsets of the presets "Brass"
        // and "Lead", and nothing after it is read.
        if (end) {
            std::istringstream in(line);
            in >> e.e3Sector >> e.e4Sector >> e.brass >> e.lead;
            break;
        }
        if (line == "medium") into = &e.medium;
        else if (line == "folder2") into = &e.folder2;
        else if (line == "one") into = &e.one;
        else if (line == "e4") into = &e.e4;
        else if (line == "bare") into = &e.bare;
        else if (line == "e4preset") into = &e.e4preset;
        else if (line == "e3") into = &e.e3;
        else if (line == "e3preset") into = &e.e3preset;
        else if (line == "file") into = &e.file;
        else if (line == "end") end = true;
        else into->push_back(line);
    }
    return e;
}

// Starts at the medium and follows it down to the samples of single presets. The first folder is
// expected as "Default Folder" in place of the name stored on the disk, while the second keeps its
// own name.
TEST(EmuListing, MediaFoldersBanksAndPresetsListWhatTheWriterWrote)
{
    const ScratchFolder folder;
    const Expected want = Parse(RunEmuWriter(folder, TwoFolders));
    const std::u16string disk = u"{" + folder.Path("disk.img") + u"}";
    EXPECT_EQ(Listed(disk, 11, 0, 0, 0), want.medium);
    // The first folder's E3 bank is checked; the tiny bank is passed over.
    EXPECT_EQ(Listed(disk, 43, 0, 0, 1).size(), 1u);
    // Partition 32 and size 1 are the values in the row of the folder "Second". The same request
    // with size 0, below, has to list nothing.
    EXPECT_EQ(Listed(disk, 43, 32, 0, 1), want.folder2);
    EXPECT_TRUE(Listed(disk, 43, 32, 0, 0).empty());
    // A disk of one folder lists its banks at once, each bank of either
    // family with its own kind.
    EXPECT_EQ(Listed(u"{" + folder.Path("one.img") + u"}", 11, 0, 0, 0), want.one);
    EXPECT_EQ(Listed(disk, 44, 0, want.e4Sector, 0), want.e4);
    // With firstOnly set, one item is enough, although the full listing of this bank has two
    // presets and two samples.
    EXPECT_EQ(Listed(disk, 44, 0, want.e4Sector, 0, false, true).size(), 1u);
    // The zones of "Lead" name samples 1, 0 and 1. The expected rows are "Wave B" and then "Wave
    // A": order of first use, with the repeat dropped.
    EXPECT_EQ(Listed(disk, 45, want.e4Sector, want.lead, 0), want.e4preset);
    // The two unused sample slots of the bank give no rows. A listed size of 1900 is 900 words of
    // two bytes plus 100.
    EXPECT_EQ(Listed(disk, 40, 0, want.e3Sector, 0), want.e3);
    // Two rows remain, the presets "Strings" and "Brass", because skipSamples drops the three
    // samples.
    EXPECT_EQ(Listed(disk, 40, 0, want.e3Sector, 0, true).size(), 2u);
    // "Brass" uses sample 4 in its first zone and sample 0 in its second, so "Tpt" comes before
    // "Vln" although its number is higher.
    EXPECT_EQ(Listed(disk, 41, want.e3Sector, want.brass, 0), want.e3preset);
}

TEST(EmuListing, E4BanksWithoutTableAreWalkedButBankFilesWithoutOneListNothing)
{
    const ScratchFolder folder;
    const Expected want = Parse(RunEmuWriter(folder, TwoFolders));
    const std::u16string disk = u"{" + folder.Path("disk.img") + u"}";
    const std::vector<std::string> folder2 = Listed(disk, 43, 32, 0, 1);
    ASSERT_EQ(folder2.size(), 2u);
    // The four nested searches find the fourth '|', after which the location column begins, and
    // stoi stops at the next one. The sector is taken from the listing because Expected carries
    // only those of the first two banks; "Raw" is the second row of this folder.
    const int32_t bareSector = std::stoi(folder2[1].substr(folder2[1].find("|", folder2[1].find("|", folder2[1].find("|", folder2[1].find("|") + 1) + 1) + 1) + 1));
    // Without a table the sizes are those of the chunks themselves, whereas the rows of the bank
    // with a table are 2 larger.
    EXPECT_EQ(Listed(disk, 44, 0, bareSector, 0), want.bare);
    EXPECT_TRUE(Listed(folder.Path("bare.e4b"), 222, 0, 9, 0).empty());
}

// In a bank file the samples come after all presets, whatever their order in the bank, and have
// type 42 instead of the 46 used for a bank on a disk.
TEST(EmuListing, BankFilesListPresetsThenSamplesWithOffsetsOfTheirKind)
{
    const ScratchFolder folder;
    const Expected want = Parse(RunEmuWriter(folder, TwoFolders));
    // The 9 passed as location has to come back as the partition of each item, just as the items
    // of a bank on a disk carry that bank's sector.
    EXPECT_EQ(Listed(folder.Path("bank.e4b"), 222, 0, 9, 0), want.file);
    // In an ".eos" file every offset is shifted by its 512-byte header.
    std::vector<std::string> shifted;
    for (const std::string& line : want.file) {
        std::vector<std::string> f;
        std::istringstream in(line);
        for (std::string part; std::getline(in, part, '|');)
            f.push_back(part);
        // Column 4 is the location. Only this one moves: the sizes and the partition of 9 stay as
        // they are in the ".e4b" listing.
        f[4] = std::to_string(std::stoi(f[4]) + 512);
        shifted.push_back(f[0] + "|" + f[1] + "|" + f[2] + "|" + f[3] + "|" + f[4] + "|" + f[5] + "|" + f[6] + "|" + f[7]);
    }
    EXPECT_EQ(Listed(folder.Path("bank.eos"), 210, 0, 9, 0), shifted);
    EXPECT_EQ(Listed(folder.Path("bank.eos"), 210, 0, 9, 0, false, true).size(), 1u);
}

// The older banks: on a disk of one folder (whose second slot names sector
// 255, past the image) and in a file after a line of text. Prints the
// folder's item, then the listing of either, from the writer's tables.
const char* const OlderBanks = R"(
objects = {0: 0x81AC, 3: 700, 99: 5}
samples = {0: SAMPLE_MARK + 100, 7: SAMPLE_MARK + 5000, 9: 5, 4095: SAMPLE_MARK + 77}
def older(table_at):
    data = bytearray(table_at + 0x4000)
    for k, v in objects.items():
        struct.pack_into('<H', data, 2 * k, v)
    for n, v in samples.items():
        struct.pack_into('<I', data, table_at + 4 * n, v)
    return bytes(data)
bank = older(24 * 512)
layout = disk([('Old', bank, b'E2B0')], exponent=0, magic=b'EMX2', path=folder + 'older.img')
with open(folder + 'older.img', 'r+b') as f:
    f.seek(512 + 18 + 2)
    f.write(struct.pack('<h', 255))
open(folder + 'older.bank', 'wb').write(b'Older bank, saved\n' + older(12289))
sector = layout['banks'][0]['sector']
print('Old|47|0|%d|%d|%d|1|1' % (2 * 512, sector, len(bank)))
for partition in (sector, 0):
    for k in sorted(objects):
        print('Preset %d|48|%d|%d|%d|0|0|0' % (k, partition, k, objects[k]))
    for n in sorted(samples):
        if samples[n] >= SAMPLE_MARK:
            print('Sample %d|9|%d|%d|%d|0|0|0' % (n, partition, n, samples[n] - SAMPLE_MARK))
)";

// The disk and the file must give the same names and locations. In the file the bank follows 18
// bytes of text and its sample table lies at 12289 instead of 12288, yet neither shift may show in
// the rows.
TEST(EmuListing, OlderBanksOnMediaAndInFilesListTheirObjectsAndSamples)
{
    const ScratchFolder folder;
    const std::vector<std::string> want = Lines(RunEmuWriter(folder, OlderBanks));
    // One row for the bank, then six for each source: three objects and three samples. Sample 9
    // holds 5, which is below SAMPLE_MARK, and is left out.
    ASSERT_EQ(want.size(), 1u + 2 * 6);
    const std::u16string disk = u"{" + folder.Path("older.img") + u"}";
    const std::vector<std::string> medium = Listed(disk, 11, 0, 0, 0);
    ASSERT_EQ(medium, std::vector<std::string>(want.begin(), want.begin() + 1));
    // Again the text after the fourth '|', the location column, which for a bank is its sector.
    const int32_t sector = std::stoi(medium[0].substr(medium[0].find("|", medium[0].find("|", medium[0].find("|", medium[0].find("|") + 1) + 1) + 1) + 1));
    // Object 0 is stored as 0x81AC and must be listed at 33196; read as a signed 16-bit number it
    // would become -32340. Sample locations have SAMPLE_MARK taken off, so sample 7 is listed at
    // 5000.
    EXPECT_EQ(Listed(disk, 47, 0, sector, 0), std::vector<std::string>(want.begin() + 1, want.begin() + 7));
    EXPECT_EQ(Listed(folder.Path("older.bank"), 306, 0, 0, 0), std::vector<std::string>(want.begin() + 7, want.end()));
    EXPECT_EQ(Listed(disk, 47, 0, sector, 0, false, true).size(), 1u);
}

// The script overwrites the entry at 108 + 4 * 3 = 120, which is both the end of slot 2 and the
// start of slot 3. That one change removes "Third" from the listing and makes slot 3 appear.
TEST(EmuListing, AnEmulatorThreeBankListsThePresetSlotsItsConversionTakes)
{
    const ScratchFolder folder;
    // Slot 2's end lies before its start (the table steps down): the
    // conversion passes it over, so the listing does too.
    const std::vector<std::string> want = Lines(RunEmuWriter(folder, R"(
e3, t = e3_bank(1, [e3_preset('First', [(e3_voice(0, 1), None)], 1), e3_preset('Second', [(e3_voice(0, 1), None)], 1),
                    e3_preset('Third', [(e3_voice(0, 1), None)], 1)], [e3_sample('S', [1] * 900)])
e3 = bytearray(e3)
struct.pack_into('<I', e3, 108 + 4 * 3, 108286 + 10)
layout = disk([('Steps', bytes(e3), b'E3B0')], exponent=0, path=folder + 'steps.img')
sector = layout['banks'][0]['sector']
print(sector)
for name, off in zip(('First', 'Second'), t['presets']):
    print('%s|41|%d|0|%d|0|0|1' % (name, sector, off))
)"));
    ASSERT_EQ(want.size(), 3u);
    // Samples are skipped so that the count below is a count of presets alone.
    const std::vector<std::string> listed = Listed(u"{" + folder.Path("steps.img") + u"}", 40, 0, std::stoi(want[0]), 0, true);
    // Slot 3 steps up again from 10 and is listed, as it converts.
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(listed.begin(), listed.begin() + 2), std::vector<std::string>(want.begin() + 1, want.end()));
    // The stored value 108286 + 10 is listed at 1866 + 10 = 1876. The name is left unchecked,
    // because slot 3 starts at a place where the script wrote no preset of its own.
    EXPECT_NE(listed[2].find("|41|" + want[0] + "|0|" + std::to_string(1866 + 10) + "|"), std::string::npos) << listed[2];
}

// Banks whose objects lie beyond their first block, on a disk whose banks
// take every second block: an Emulator III bank of large samples and a
// preset of 90 voices (longer than 8 sectors) whose last voices name their
// own samples, and an E4 bank whose preset of 40 voices (longer than 20
// sectors) follows a large sample.
const char* const FragmentedBanks = R"(
big = [((i * 13) % 2000) - 1000 for i in range(20000)]
samples = [e3_sample('Big%d' % k, big) for k in range(3)] + [e3_sample('Late%d' % k, [k] * 50) for k in range(4)]
voices = [e3_voice(0, 3)] * 86 + [e3_voice(3 + k, 3) for k in range(4)]
zones = [(voices[2 * k], voices[2 * k + 1]) for k in range(45)]
e3, t = e3_bank(3, [e3_preset('Wide', zones, 3)], samples)
chunks = [e4_sample(0, 'Huge', big * 2)] + [e4_sample(1 + k, 'Tail%d' % k, [k] * 40) for k in range(3)]
chunks.append(e4_preset(0, 'Many', [e4_voice([e4_zone(0)])] * 37 + [e4_voice([e4_zone(1 + k)]) for k in range(3)]))
e4, e = e4_bank(chunks)
layout = disk([('Wide', e3, b'ESI0'), ('Many', e4, b'E4B0')], exponent=0, fragmented=(0, 1), path=folder + 'frag.img')
B = layout['banks']
assert len(B[0]['blocks']) > 2 and len(B[1]['blocks']) > 2
print(B[0]['sector'], B[1]['sector'], t['presets'][0], [x[2] for x in e if x[0] == b'E4P1'][0])
print('e3')
print('Wide|41|%d|0|%d|0|0|1' % (B[0]['sector'], t['presets'][0]))
for k, s in enumerate(samples):
    size = struct.unpack('<I', s[29:33])[0] + 2
    print('%s|42|%d|0|%d|%d|0|0' % ((['Big%d' % i for i in range(3)] + ['Late%d' % i for i in range(4)])[k], B[0]['sector'], t['samples'][k], size))
print('e3preset')
for k in [0, 3, 4, 5, 6]:
    s = samples[k]
    print('%s|42|%d|0|%d|%d|0|0' % ((['Big%d' % i for i in range(3)] + ['Late%d' % i for i in range(4)])[k], B[0]['sector'], t['samples'][k], struct.unpack('<I', s[29:33])[0] + 2))
print('e4preset')
for cid, size, off, index, nm in e[:4]:
    print('%s|42|%d|0|%d|%d|0|0' % (nm.rstrip(b'\0').decode(), B[1]['sector'], off, size + 2))
)";

// Reading straight on from a bank's first sector would run into blocks that are not its own. The
// voices naming the late samples stand at the end of each long preset, so they are found only if
// the reading follows the bank's blocks all the way.
TEST(EmuListing, ObjectsOfFragmentedBanksAreReadWhereTheirBlocksLie)
{
    const ScratchFolder folder;
    const std::vector<std::string> lines = Lines(RunEmuWriter(folder, FragmentedBanks));
    ASSERT_GT(lines.size(), 3u);
    std::istringstream head(lines[0]);
    int32_t e3Sector = 0, e4Sector = 0, wide = 0, many = 0;
    // The first line holds the two bank sectors and the offsets of the two presets, in the order
    // in which the script prints them.
    head >> e3Sector >> e4Sector >> wide >> many;
    std::map<std::string, std::vector<std::string>> want;
    std::string part;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // Item rows contain '|' and headings do not, so a line without one starts a new section,
        // and the rows after it are filed under that name.
        if (lines[i].find('|') == std::string::npos)
            part = lines[i];
        else
            want[part].push_back(lines[i]);
    }
    const std::u16string disk = u"{" + folder.Path("frag.img") + u"}";
    EXPECT_EQ(Listed(disk, 40, 0, e3Sector, 0), want["e3"]);
    // Of the 90 voices, 86 name sample 0 and the last four name samples 3 to 6. Five rows are
    // expected, and "Big1" and "Big2" are not among them.
    EXPECT_EQ(Listed(disk, 41, e3Sector, wide, 0), want["e3preset"]);
    // The 40 voices name sample 0 in the first 37 and samples 1 to 3 in the rest, so all four
    // samples are listed. The preset lies behind the 80000 bytes of words in "Huge", well past the
    // start of the bank.
    EXPECT_EQ(Listed(disk, 45, e4Sector, many, 0), want["e4preset"]);
}

} // namespace
