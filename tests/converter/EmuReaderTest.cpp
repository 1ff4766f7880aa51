/*
 * Checks how Emulator III-family and E4 sampler banks are read from disk images, both as whole
 * banks and as images cut down to one preset. The usual path is that a Python script builds media
 * in a scratch folder and prints sectors and offsets, Numbers turns that output into integers,
 * ReadEmu builds an image in memory from them, and the test compares it with the raw bank bytes or
 * with positions worked out by hand. The images share one shape, a 512-byte header followed by the
 * bank, so a bank position appears as 512 plus its offset. The session log is the second output,
 * where cuts, refusals and left-out items are found by their text.
 */
#include "converter/hardware/emu/EmuBank.h"
#include "converter/hardware/emu/EmuDisk.h"
#include "converter/hardware/emu/EmuRead.h"

#include "converter/sources/CSamplerObject.h"
#include "converter/files/SessionLog.h"
#include "converter/dispatch/SourceEnumeration.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <vector>

namespace {

// The log file is read again on each call, so lines written by the read just before are seen.
// Tests only look for text that must be present; a line left by an earlier read in the same log
// would satisfy them too.
std::string EmuLogText() { return ReadBytes(ToOsPath(SessionLogPath())); }

// Runs a script with the media writers imported and the folder at hand.
std::string RunEmuPython(const ScratchFolder& folder, const std::string& body)
{
    // The body runs after this prelude, so scripts can call disk, e3_bank or e4_bank without
    // importing them, and can write folder + 'name' because folder already ends in a slash.
    // Whatever the body prints is the returned string.
    return RunPython("import sys, struct\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/support')\n"
                     "from emu_media import *\nfolder = '" + folder.Os() + "/'\n" + body);
}

std::vector<int64_t> Numbers(const std::string& text)
{
    // Extraction stops at the first token that is not an integer, so stray text in a script's
    // output shortens the list. Where a test checks the size first, that shows up there and not as
    // a wrong sector later.
    std::istringstream in(text);
    std::vector<int64_t> numbers;
    for (int64_t n; in >> n;)
        numbers.push_back(n);
    return numbers;
}

std::string Bytes(const ByteBuffer& buffer, int32_t from, int32_t count)
{
    // No range check is made: from and count must lie inside the buffer and count must not be
    // negative. The length is passed explicitly, so zero bytes are kept and binary pieces compare
    // in full.
    return std::string(reinterpret_cast<const char*>(buffer.Data()) + from, static_cast<std::size_t>(count));
}

int ReadFromImage(const ScratchFolder& folder, ByteBuffer& image, int64_t object, int64_t parent, FileType type)
{
    // The meaning of object depends on the type. For whole banks (40 and 44) it is the bank's
    // first sector; for one preset (41 and 45) it is the preset's byte offset within the bank, and
    // parent then carries the bank's sector.
    return ReadEmu(folder.Path("disk.img"), image, static_cast<int32_t>(object), static_cast<int32_t>(parent), type);
}

// Three Emulator III-family banks and two E4 banks, with and without a table
// of contents, contiguous and fragmented over several blocks.
const char* const FiveBanks = R"(
long = [((i * 37) % 4000) - 2000 for i in range(30000)]
e3 = [e3_bank(k, [e3_preset('Pre%d' % k, [(e3_voice(0, k), None)], k)],
              [e3_sample('Smp%d' % k, long if k == 2 else [1, 2, 3], header_kind=k)])[0] for k in (1, 2, 3)]
chunks = [e4_preset(0, 'Lead', [e4_voice([e4_zone(0)])]), e4_sample(0, 'Wave', long),
          e4_preset(1, 'Pad', [e4_voice([e4_zone(0), e4_zone(1)])]), e4_sample(1, 'Wave2', [5] * 700)]
e4 = e4_bank(chunks)[0]
bare, entries = e4_bank(chunks, with_toc=False)
banks = [('Three', e3[0], b'E3B0'), ('Threex', e3[1], b'E3X0'), ('ESI bank name 16', e3[2], b'ESI0'),
         ('Four', e4, b'E4B0'), ('NoToc', bare, b'E4B0')]
layout = disk(banks, exponent=0, fragmented=(1, 4), path=folder + 'disk.img')
for n, (name, data, tag) in enumerate(banks):
    open(folder + 'bank%d' % n, 'wb').write(data)
    b = layout['banks'][n]
    print(b['sector'], len(data), len(b['blocks']), b['blocks'][1] - b['blocks'][0] if len(b['blocks']) > 1 else 1)
for cid, size, off, index, nm in entries:
    print(off)
)";

TEST(EmuReader, WholeBanksFromAnImageAreTheirBytesAfterAHeaderOfTheirEntry)
{
    const ScratchFolder folder;
    const std::vector<int64_t> n = Numbers(RunEmuPython(folder, FiveBanks));
    // Each of the five banks prints its first sector, its length, its number of blocks and the
    // step between its first two blocks (1 if it has just one). Four chunk offsets of the bank
    // without a table follow. Bank b therefore starts at n[4 * b], and chunk c of the bare bank is
    // n[20 + c].
    ASSERT_EQ(n.size(), 5u * 4 + 4);
    const char* names[] = {"Three           ", "Threex          ", "ESI bank name 16", "Four            ",
                           "NoToc           "};
    // The fifth bank is left to the next test: it has no table of contents, so its image is not a
    // plain copy of its bytes.
    for (int bank = 0; bank < 4; ++bank) {
        SCOPED_TRACE(bank);
        const int64_t sector = n[4 * bank], size = n[4 * bank + 1];
        ByteBuffer image;
        // Parent is 7 here and 0 in the other whole-bank reads, so the result must not depend on
        // it for these types.
        ASSERT_EQ(ReadFromImage(folder, image, sector, 7, bank < 3 ? 40 : 44), 2);
        const std::string want = ReadBytes(folder.Os("bank" + std::to_string(bank)));
        ASSERT_EQ(image.Size(), size + 512);
        EXPECT_EQ(Bytes(image, 512, image.Size() - 512), want);
        EXPECT_EQ(Bytes(image, 0, 16), names[bank]);
        EXPECT_EQ(image.GetUInt16LE(20) != 0, true);
        EXPECT_EQ(image.Data()[26], 0x80);
        EXPECT_EQ(image.Data()[27], 0);
        // The size is spread over several header fields from byte 20 on, which GetFourIntelEmu
        // joins. It counts the bank alone, without the 512 bytes of header.
        EXPECT_EQ(GetFourIntelEmu(image, 20), size);
        EXPECT_EQ(GetEmuBankKind(image), bank < 3 ? bank + 1 : 4);
    }
    // Banks 1 and 4 lie in every second block.
    EXPECT_GT(n[4 * 1 + 2], 1);
    // A step of two means that a straight read from the first sector would pick up a foreign
    // block. Without these checks on the layout, the byte comparison above could pass although no
    // chain had to be followed.
    EXPECT_EQ(n[4 * 1 + 3], 2);
    EXPECT_NE(EmuLogText().find("EMU: Non-Contigious..."), std::string::npos);
    EXPECT_NE(EmuLogText().find("Out of Emu Read..."), std::string::npos);
}

TEST(EmuReader, AnE4BankWithoutTableGainsOneThatPointsAtTheMovedChunks)
{
    const ScratchFolder folder;
    const std::vector<int64_t> n = Numbers(RunEmuPython(folder, FiveBanks));
    const std::string bare = ReadBytes(folder.Os("bank4"));
    ByteBuffer image;
    ASSERT_EQ(ReadFromImage(folder, image, n[16], 0, 44), 2);
    ASSERT_GE(image.Size(), 600);
    EXPECT_EQ(Bytes(image, 512 + 12, 4), "TOC1");
    // The table's length field is at bank offset 16 and its entries start at 20, so s is where the
    // table ends. Five entries of 32 bytes give 20 + 160 = 180, and the chunks that were already
    // there move by 180 + 254 = 434 bytes.
    const int32_t s = static_cast<int32_t>(image.GetUInt32BE(512 + 16)) + 20;
    const int32_t inserted = s + 254;
    ASSERT_EQ(s, 20 + 32 * 5);  // the multimap and four chunks
    EXPECT_EQ(image.Size(), 512 + static_cast<int32_t>(bare.size()) + inserted);
    // The FORM length leaves out its own eight bytes of tag and length. It and the size in the
    // header must both grow with the insertion, or a later reader would stop before the last
    // chunks.
    EXPECT_EQ(image.GetUInt32BE(512 + 4), image.Size() - 512 - 8);
    EXPECT_EQ(GetFourIntelEmu(image, 20), static_cast<int64_t>(bare.size()) + inserted);
    // Entry 0 is the default multimap just after the table.
    EXPECT_EQ(Bytes(image, 512 + 20, 4), "E4Ma");
    EXPECT_EQ(static_cast<int32_t>(image.GetUInt32BE(512 + 28)), s);
    EXPECT_EQ(Bytes(image, 512 + s, 4), "E4Ma");
    for (int entry = 1; entry < 5; ++entry) {
        SCOPED_TRACE(entry);
        const int32_t at = 512 + 20 + 32 * entry;
        // Entry 0 has no chunk in the source bank, so entry 1 pairs with n[20] and entry 4 with
        // n[23].
        const int64_t original = n[20 + entry - 1];
        const int32_t offset = static_cast<int32_t>(image.GetUInt32BE(at + 8));
        EXPECT_EQ(offset, original + inserted);
        // The chunk's header, index and name where the table says.
        EXPECT_EQ(Bytes(image, 512 + offset, 26), bare.substr(static_cast<std::size_t>(original), 26));
        // An entry is the first 26 bytes of its chunk with a four-byte offset put in after the
        // eighth: tag and length fill bytes 0 to 7, the offset 8 to 11, index and name 12 to 29.
        // That is why the copy is compared in two pieces.
        EXPECT_EQ(Bytes(image, at, 8), bare.substr(static_cast<std::size_t>(original), 8));
        EXPECT_EQ(Bytes(image, at + 12, 18), bare.substr(static_cast<std::size_t>(original) + 8, 18));
    }
    // n[23] is the second sample, whose index is 1. The lookup gives a position in the image and
    // not in the bank, hence the added 512.
    EXPECT_EQ(FindE4TocEntry(image, 1, "E3S1"), 512 + static_cast<int32_t>(n[23]) + inserted);
    EXPECT_NE(EmuLogText().find("No TOC, build one"), std::string::npos);
}

TEST(EmuReader, ChainsAreFollowedForAThousandBlocks)
{
    const ScratchFolder folder;
    // Blocks of 32 KiB, each beginning with its number.
    const std::vector<int64_t> n = Numbers(RunEmuPython(folder, R"(
banks = []
for count in (1000, 1001):
    data = bytearray(count * 32768 - 100)
    data[0:14] = b'EMULATOR THREE'
    for i in range(1, count):
        struct.pack_into('<I', data, i * 32768, i)
    banks.append(('Chain%d' % count, bytes(data), b'E3B0'))
layout = disk(banks, exponent=0, fat_sectors=8, path=folder + 'disk.img')
for b in layout['banks']:
    print(b['sector'], b['size'])
)"));
    // The two banks take 2001 blocks together. A 512-byte sector holds 256 two-byte links, so
    // seven sectors (1792 links) would be too few for the script's allocation table, and its eight
    // (2048) are enough.
    ASSERT_EQ(n.size(), 4u);
    for (int bank = 0; bank < 2; ++bank) {
        SCOPED_TRACE(bank);
        ByteBuffer image;
        ASSERT_EQ(ReadFromImage(folder, image, n[2 * bank], 0, 40), 2);
        ASSERT_EQ(image.Size(), n[2 * bank + 1] + 512);
        // Block 0 begins with the bank's text instead of a number, so counting starts at 1. Since
        // each block carries its own number, a skipped or repeated link shows at the first block
        // it affects.
        for (int32_t block = 1; block < 1000; ++block)
            ASSERT_EQ(image.GetInt32LE(512 + block * 32768), block) << block;
        // The block beyond a thousand is not read: zeros to the entry's size.
        if (bank == 1) {
            // On the medium this block starts with the number 1000, so a zero proves that it was
            // not read, although the size checked above still counts it.
            EXPECT_EQ(image.GetInt32LE(512 + 1000 * 32768), 0);
        }
    }
}

TEST(EmuReader, OnePresetE3ImagesNumberTheirSamplesInOrderOfUse)
{
    const ScratchFolder folder;
    const std::vector<int64_t> n = Numbers(RunEmuPython(folder, R"(
out = []
banks = []
for k in (1, 2, 3):
    samples = [None] * (400 if k > 1 else 9)
    for s in (2, 5, 8):
        samples[s] = e3_sample('S%d' % s, [s * 100 + i for i in range(50 + s)], header_kind=1 + s % 3)
    used = [5, 2, 5, 8]
    if k > 1:
        samples[300] = e3_sample('High', list(range(333)))
        used.append(300)
    voices = [e3_voice(s, k) for s in used]
    zones = [(voices[0], voices[1]), (None, voices[2]), (voices[3], None)] + ([(voices[4], None)] if k > 1 else [])
    # Slot 3 is empty: its voice must not take over new slot 3.
    zones.append((e3_voice(3, k), None))
    presets = [e3_preset('Other', [(e3_voice(2, k), None)], k), e3_preset('Chosen %d' % k, zones, k)]
    # Kinds 2 and 3: the first preset does not start the preset area.
    bank, tables = e3_bank(k, presets, samples, first=0 if k == 1 else 40)
    banks.append(('B%d' % k, bank, b'E3B0'))
    out.append((tables['presets'][1], [tables['samples'][s] for s in (5, 2, 8, 300) if s in tables['samples']]))
layout = disk(banks, exponent=1, path=folder + 'disk.img')
for k, (preset, samples) in enumerate(out):
    print(layout['banks'][k]['sector'], preset, len(samples), *samples)
    open(folder + 'bank%d' % k, 'wb').write(banks[k][1])
)"));
    // The rows differ in length: sector, preset offset, number of samples, then that many sample
    // offsets. Kind 1 has no sample 300 and gives 6 numbers, kinds 2 and 3 give 7, so the position
    // moves on by 3 + count.
    std::size_t at = 0;
    for (int kind = 1; kind <= 3; ++kind) {
        SCOPED_TRACE(kind);
        const int64_t sector = n[at], preset = n[at + 1], count = n[at + 2];
        // The offsets come in the order 5, 2, 8, 300, which is the order in which the zones first
        // use the samples. Source s must therefore become sample s + 1 of the image.
        const std::vector<int64_t> sources(n.begin() + static_cast<long>(at) + 3, n.begin() + static_cast<long>(at + 3 + count));
        at += 3 + static_cast<std::size_t>(count);
        const std::string bank = ReadBytes(folder.Os("bank" + std::to_string(kind - 1)));
        ByteBuffer image;
        ASSERT_EQ(ReadFromImage(folder, image, preset, sector, 41), 2);
        ASSERT_EQ(GetEmuBankKind(image), kind);
        const E3BankTables t = E3TablesOfKind(kind);
        const int32_t area = 512 + t.presetArea;
        EXPECT_EQ(Bytes(image, 0, 8), "Chosen " + std::to_string(kind));
        EXPECT_EQ(Bytes(image, 512 + 16, 8), Bytes(image, 0, 8));
        EXPECT_EQ(image.Data()[28], 0x81);
        // The preset is preset 0, at the start of its area.
        EXPECT_EQ(image.GetInt32LE(512 + t.presetTable), t.presetBase);
        // The table's second value marks the end of preset 0. Less the base it is the preset's
        // length, so w is the image position where the sample data starts.
        const int32_t q = image.GetInt32LE(512 + t.presetTable + 4) - t.presetBase;
        const int32_t w = area + q;
        // Sample values become image positions through value - 0x400000 + this field + 75 + 512.
        // As 75 + 512 = 587, storing w - 587 places the value 0x400000 exactly at w.
        EXPECT_EQ(image.GetInt32LE(512 + 48), w - 587);
        for (std::size_t s = 0; s < sources.size(); ++s) {
            SCOPED_TRACE(s);
            const int32_t value = image.GetInt32LE(512 + t.sampleTable + 4 * static_cast<int32_t>(s + 1));
            const int32_t next = image.GetInt32LE(512 + t.sampleTable + 4 * static_cast<int32_t>(s + 2));
            const int32_t from = value - 0x400000 + image.GetInt32LE(512 + 48) + 75 + 512;
            // The last sample has no used slot after it, so its end comes from the end-of-samples
            // field. The length check below keeps the byte comparison from passing on an empty
            // piece.
            const int32_t length = (s + 1 == sources.size() ? image.GetInt32LE(512 + t.endOfSamples) : next) - value;
            ASSERT_GT(length, 92);
            EXPECT_EQ(Bytes(image, from, length), bank.substr(static_cast<std::size_t>(sources[s]), static_cast<std::size_t>(length)));
        }
        // Together with the lengths above, this shows that the sample data runs from w to the very
        // end of the image, with nothing left over.
        EXPECT_EQ(image.GetInt32LE(512 + t.endOfSamples) - 0x400000, image.Size() - w);
        // Voices in zone order: samples 5, 2, 5, 8 (and 300) became 1, 2, 1, 3
        // (and 4); the voice of the empty slot names the empty slot 0.
        const int32_t zones = image.Data()[area + 53];
        std::vector<int32_t> numbers;
        for (int32_t z = 0; z < zones; ++z)
            for (int side = 0; side < 2; ++side) {
                // Zone records of 4 bytes start at 142 and hold the voice numbers of the two sides
                // in their bytes 2 and 3, with 255 for a side without a voice. The 48-byte voices
                // follow the records: kind 1 has four zones, so its voice 0 lies at 142 + 16 =
                // 158.
                const int v = image.Data()[area + 144 + 4 * z + side];
                if (v != 255)
                    numbers.push_back(GetE3VoiceSampleNumber(image, area + 142 + 4 * zones + 48 * v, kind));
            }
        std::vector<int32_t> want = {1, 2, 1, 3};
        if (kind > 1)
            want.push_back(4);
        want.push_back(0);
        EXPECT_EQ(numbers, want);
        // Slot 0 has to stay empty, or the voice whose source slot was empty would now name a real
        // sample.
        EXPECT_EQ(image.GetInt32LE(512 + t.sampleTable), 0);
    }
}

// Presets: 0 links 1 and itself, 1 links 2, 2 links 1 (a cycle); 3 uses no
// sample; 4 holds zones naming samples -1 and 32767.
const char* const LinkedE4 = R"(
s = [e4_sample(i, 'W%d' % i, [i] * (40 + i)) for i in range(3)]
p0 = e4_preset(0, 'Top', [e4_voice([e4_zone(0)]), e4_voice([], link=1), e4_voice([], link=0)])
p1 = e4_preset(1, 'Mid', [e4_voice([e4_zone(1), e4_zone(2)]), e4_voice([], link=2)])
p2 = e4_preset(2, 'Low', [e4_voice([], link=1), e4_voice([e4_zone(2)])])
p3 = e4_preset(3, 'Silent', [e4_voice([])])
p4 = e4_preset(4, 'Odd', [e4_voice([e4_zone(-1), e4_zone(32767), e4_zone(1)])])
chunks = [p0, p1, p2, p3, p4] + s
for toc in (True, False):
    bank, entries = e4_bank(chunks, with_toc=toc)
    open(folder + ('toc' if toc else 'bare'), 'wb').write(bank)
    layout = disk([('Linked', bank, b'E4B0')], exponent=0, path=folder + ('toc.img' if toc else 'bare.img'))
    print(layout['banks'][0]['sector'], *[e[2] for e in entries])
)";

struct E4Image {
    ByteBuffer image;
    // Position of the preset chunk in the image, with the 512 header bytes counted in.
    int32_t presetAt = 0;
};

E4Image ReadE4Preset(const ScratchFolder& folder, const char* file, int64_t sector, int64_t offset)
{
    E4Image result;
    // An EXPECT is used because the ASSERT macros can only stand in functions that return void. A
    // failed read is reported, but the lines below still run.
    EXPECT_EQ(ReadEmu(folder.Path(file), result.image, static_cast<int32_t>(offset), static_cast<int32_t>(sector), 45), 2);
    // 572 is 512 + 20 + 32 + 8, the offset field of table entry 1; entry 0 belongs to the
    // multimap. The stored offset counts from the start of the bank.
    result.presetAt = 512 + static_cast<int32_t>(result.image.GetUInt32BE(572));
    return result;
}

TEST(EmuReader, OnePresetE4ImagesTakeInLinkedVoicesOnceAndOnlyTheirSamples)
{
    const ScratchFolder folder;
    const std::vector<int64_t> n = Numbers(RunEmuPython(folder, LinkedE4));
    // Each variant prints a sector and eight chunk offsets. In a row of nine, at[1] to at[5] are
    // presets 0 to 4 and at[6] to at[8] the samples. For the bare bank these are offsets on its
    // own medium, before any table is added.
    ASSERT_EQ(n.size(), 18u);
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        const char* file = variant == 0 ? "toc.img" : "bare.img";
        const int64_t* at = &n[static_cast<std::size_t>(9 * variant)];
        const E4Image top = ReadE4Preset(folder, file, at[0], at[1]);
        const ByteBuffer& image = top.image;
        EXPECT_EQ(Bytes(image, 0, 3), "Top");
        EXPECT_EQ(Bytes(image, 512 + 12, 4), "TOC1");
        // Own voice, then preset 1's, then preset 2's; preset 2's link back
        // to 1 and preset 0's link to itself add nothing.
        const int32_t p = top.presetAt;
        ASSERT_EQ(Bytes(image, p, 4), "E4P1");
        // Preset 0 keeps its three voices, including the two that only link, and gains the one
        // voice with zones from each of presets 1 and 2. The link voices of those two presets are
        // not taken along.
        EXPECT_EQ(image.Data()[p + 29], 3 + 2);
        std::vector<int32_t> zoneCounts, links;
        // Voices lie end to end from byte 92, and their length grows with their zones, so they
        // have to be walked and cannot be indexed. After the loop, voice is the end of the chunk,
        // which the two length checks below rely on.
        int32_t voice = p + 92;
        for (int v = 0; v < image.Data()[p + 29]; ++v) {
            zoneCounts.push_back(image.Data()[voice + 2]);
            links.push_back(image.Data()[voice + 24]);
            voice += E4VoiceLength(image, voice);
        }
        EXPECT_EQ(zoneCounts, (std::vector<int32_t>{1, 0, 0, 2, 1}));
        // The image holds one preset only, so a link left in a voice would point at a preset that
        // is not there.
        EXPECT_EQ(links, (std::vector<int32_t>(5, 0)));
        EXPECT_EQ(static_cast<int64_t>(image.GetUInt32BE(p + 4)) + 8, voice - p);
        // The size in table entry 1 includes the chunk's eight-byte head, while the chunk's own
        // length field leaves it out. The two numbers therefore differ by 8 for the same preset.
        EXPECT_EQ(static_cast<int64_t>(image.GetUInt32BE(568)), voice - p);
        // Samples 0, 1 and 2 follow the preset; each entry points at its chunk.
        const int32_t entries = static_cast<int32_t>(image.GetUInt32BE(528)) / 32;
        ASSERT_EQ(entries, 2 + 3);
        for (int32_t e = 2; e < entries; ++e) {
            // Entries start at 532, so entry e is at 564 + 32 * (e - 1), with its offset at byte 8
            // and its index at byte 12. Entry 2 is the first sample, hence the expected index e -
            // 2.
            const int32_t chunk = 512 + static_cast<int32_t>(image.GetUInt32BE(564 + 32 * (e - 1) + 8));
            EXPECT_EQ(Bytes(image, chunk, 4), "E3S1") << e;
            EXPECT_EQ(image.GetInt16BE(chunk + 8), e - 2) << e;
            EXPECT_EQ(image.GetInt16BE(564 + 32 * (e - 1) + 12), e - 2) << e;
        }
        EXPECT_EQ(FindE4TocEntry(image, 0, "E4P1"), p);
        EXPECT_EQ(image.GetUInt32BE(516), static_cast<uint32_t>(image.Size() - 520));

        // A preset without samples ends with the multimap and the preset.
        const E4Image silent = ReadE4Preset(folder, file, at[0], at[4]);
        // A table of 596 - 532 = 64 bytes is exactly two entries, the multimap and the preset.
        EXPECT_EQ(silent.image.GetUInt32BE(528), 596u - 532u);
        EXPECT_EQ(silent.image.Size(), silent.presetAt + static_cast<int32_t>(silent.image.GetUInt32BE(568)));
        EXPECT_EQ(Bytes(silent.image, 512 + static_cast<int32_t>(silent.image.GetUInt32BE(540)), 4), "E4Ma");

        // Sample numbers outside the table are left out with a log line.
        const E4Image odd = ReadE4Preset(folder, file, at[0], at[5]);
        // The table starts at 532, and the entries of multimap and preset end at 596; what
        // remains, divided by 32, is the number of sample entries. Of the zones naming -1, 32767
        // and 1, only the last brings in a sample.
        EXPECT_EQ((static_cast<int32_t>(odd.image.GetUInt32BE(528)) + 532 - 596) / 32, 1);
    }
    EXPECT_NE(EmuLogText().find("EMU: sample number 32767 left out"), std::string::npos);
    EXPECT_NE(EmuLogText().find("EMU: sample number -1 left out"), std::string::npos);
}

TEST(EmuReader, LongLinkChainsRunWithoutDeepCallsAndKeepTheVoiceCountInItsByte)
{
    const ScratchFolder folder;
    // Preset i links preset i + 1 and holds one voice of its own.
    const std::vector<int64_t> n = Numbers(RunEmuPython(folder, R"(
count = 1500
chunks = [e4_preset(i, 'P%d' % i, [e4_voice([], link=i + 1), e4_voice([e4_zone(0)])]) for i in range(count)]
chunks.append(e4_sample(0, 'W', [1, 2, 3]))
bank, entries = e4_bank(chunks)
layout = disk([('Chain', bank, b'E4B0')], exponent=2, fat_sectors=1, path=folder + 'disk.img')
print(layout['banks'][0]['sector'], entries[0][2])
)"));
    const E4Image image = ReadE4Preset(folder, "disk.img", n[0], n[1]);
    // The whole chain would give 1501 voices: two from preset 0 and one from each of the 1499
    // presets behind it. The count is a single byte, so the surplus must be dropped before it is
    // stored; 1501 would otherwise wrap to 221.
    EXPECT_EQ(image.image.Data()[image.presetAt + 29], 255);
    EXPECT_NE(EmuLogText().find("EMU: linked voices beyond 255 left out"), std::string::npos);
}

// Each bank on an image of its own, once contiguous and once on every
// second block: a large first sample puts the samples the preset uses (and
// an E4 bank's presets and links) past the bank's first block, so that the
// one-preset image of the scattered bank is the contiguous one's only when
// every read follows the chain.
TEST(EmuReader, OnePresetImagesOfFragmentedBanksEqualThoseOfContiguousOnes)
{
    const ScratchFolder folder;
    const std::string out = RunEmuPython(folder, R"(
big = [((i * 7) % 3000) - 1500 for i in range(40000)]
e3, t = e3_bank(3, [e3_preset('P', [(e3_voice(1, 3), e3_voice(0, 3))], 3)], [e3_sample('Big', big), e3_sample('Late', [5] * 60)])
chunks = [e4_sample(0, 'Big', big), e4_preset(0, 'A', [e4_voice([], link=1), e4_voice([e4_zone(0), e4_zone(2)])]),
          e4_sample(2, 'Late', [5] * 60), e4_preset(1, 'B', [e4_voice([e4_zone(2)])])]
toc, e = e4_bank(chunks)
bare, b = e4_bank(chunks, with_toc=False)
cases = [('e3', e3, b'ESI0', t['presets'][0], 41), ('toc', toc, b'E4B0', e[1][2], 45), ('bare', bare, b'E4B0', b[1][2], 45)]
for name, data, tag, offset, kind in cases:
    for frag in ('c', 'f'):
        d = disk([(name, data, tag)], exponent=0, fragmented=(0,) if frag == 'f' else (), path=folder + name + frag + '.img')
        assert frag == 'c' or len(d['banks'][0]['blocks']) >= 3
    print(name, d['banks'][0]['sector'], offset, kind)
)");
    std::istringstream lines(out);
    int cases = 0;
    for (std::string name; lines >> name;) {
        int32_t sector = 0, offset = 0;
        FileType type = 0;
        // The row is printed after both layouts are written, so the sector is that of the
        // scattered image. It serves the contiguous one too, which needs both to start the bank at
        // the same block. The row has sector before offset, while ReadEmu takes the offset first.
        lines >> sector >> offset >> type;
        SCOPED_TRACE(name);
        ++cases;
        ByteBuffer contiguous, fragmented;
        ASSERT_EQ(ReadEmu(folder.Path(name + "c.img"), contiguous, offset, sector, type), 2);
        ASSERT_EQ(ReadEmu(folder.Path(name + "f.img"), fragmented, offset, sector, type), 2);
        // The large sample is in the image.
        EXPECT_GT(contiguous.Size(), 80000);
        // The large sample has 40000 values of two bytes, which is where the 80000 above comes
        // from. It spans several blocks, so a read that went straight on would differ here.
        EXPECT_EQ(Bytes(fragmented, 0, fragmented.Size()), Bytes(contiguous, 0, contiguous.Size()));
    }
    // Guards against a loop that never ran: if the script printed nothing, no comparison above
    // would have been made.
    EXPECT_EQ(cases, 3);
}

TEST(EmuReader, MalformedMediaAreRefusedOrCutWithALogLine)
{
    const ScratchFolder folder;
    // The edits patch fixed places: the block size exponent at byte 40 of the medium, the
    // directory from sector 2 with 32 bytes per entry, and the allocation table from sector 6 with
    // two bytes per block. Within an entry, the first block is at byte 18, the block count at 20,
    // and a zero at 26 makes the reader pass the entry over.
    RunEmuPython(folder, R"(
bank = e3_bank(1, [e3_preset('P', [(e3_voice(0, 1), None)], 1)], [e3_sample('S', [1, 2, 3])])[0]
def edit(name, at, fmt, *values, fat=None):
    layout = disk([('Bank', bank, b'E3B0'), ('Next', bank, b'E3B0')], exponent=0, path=folder + name)
    with open(folder + name, 'r+b') as f:
        if at is not None:
            f.seek(at)
            f.write(struct.pack(fmt, *values))
        if fat is not None:
            f.seek(6 * 512 + 2 * layout['banks'][0]['first_block'])
            f.write(struct.pack('<H', fat))
    print(layout['banks'][0]['sector'])
edit('exp30.img', 40, '<B', 30)
edit('loop.img', None, None, fat=1)
edit('past.img', None, None, fat=3000)
edit('huge.img', 2 * 512 + 20, '<H', 60000)
edit('twin.img', 2 * 512 + 32 + 18, '<H', 1)
edit('orphan.img', 2 * 512 + 26, '<B', 0)
)");
    ByteBuffer image;
    // The script prints the sector, but its output is not used here. The fixed number holds only
    // while disk() puts the first bank's first block at sector 14.
    const int32_t sector = 14;
    // A refused read returns 1. The damaged chains and entries below still return 2, because the
    // part that can be reached is kept.
    EXPECT_EQ(ReadEmu(folder.Path("exp30.img"), image, sector, 0, 40), 1);
    EXPECT_NE(EmuLogText().find("EMU: block size exponent 30 refused"), std::string::npos);

    // A chain that links back to itself or leaves the table ends there.
    for (const char* file : {"loop.img", "past.img"}) {
        SCOPED_TRACE(file);
        ASSERT_EQ(ReadEmu(folder.Path(file), image, sector, 0, 40), 2);
        EXPECT_EQ(Bytes(image, 512, 14), "EMULATOR THREE");
    }
    EXPECT_NE(EmuLogText().find("EMU: chain loops back to block 1"), std::string::npos);
    EXPECT_NE(EmuLogText().find("EMU: chain leaves the allocation table at block 3000"), std::string::npos);

    // A directory size past the image keeps what the chain holds.
    ASSERT_EQ(ReadEmu(folder.Path("huge.img"), image, sector, 0, 40), 2);
    // The entry claims 60000 blocks, but the chain has a single one of 32 KiB, and the chain sets
    // the limit.
    EXPECT_EQ(image.Size(), 512 + 32768);
    EXPECT_NE(EmuLogText().find("past the bank, kept 32768"), std::string::npos);

    // Two entries naming the bank's first block: the first one names it.
    ASSERT_EQ(ReadEmu(folder.Path("twin.img"), image, sector, 0, 40), 2);
    EXPECT_EQ(Bytes(image, 0, 5), "Bank ");
    // Less than a full block means that the size came from the entry. If no entry had matched, the
    // chain's 32768 bytes would show, as they do for orphan.img below.
    EXPECT_LT(image.Size(), 512 + 32768);
    // Without an entry the bank keeps what its chain holds, and the header
    // its zeros.
    ASSERT_EQ(ReadEmu(folder.Path("orphan.img"), image, sector, 0, 40), 2);
    EXPECT_EQ(image.Size(), 512 + 32768);
    EXPECT_EQ(Bytes(image, 0, 16), std::string(16, '\0'));
    EXPECT_EQ(Bytes(image, 512, 14), "EMULATOR THREE");

    // Other kinds of object leave the target alone.
    image.Allocate(3);
    // The result is 2 here as well, so that value alone does not prove that an image was built.
    // The size of 3 set just before shows that the target was not touched.
    EXPECT_EQ(ReadEmu(folder.Path("loop.img"), image, sector, 0, 46), 2);
    EXPECT_EQ(image.Size(), 3);
}

// Small images whose tables reach far past their end: blocks of 8 MiB
// chained 1, 3, 5, ... over a medium of five sectors, and an Emulator III
// preset whose table step is 100 000 000 bytes.
const char* const HostileTables = R"(
def raw(path, exponent, links, bank, entry_blocks, data=b''):
    image = bytearray(4 * 512)
    image[0:4] = b'EMX2'
    image[8], image[12] = 1, 1
    struct.pack_into('<II', image, 16, 2, 1)
    image[24], image[28] = 3, 1
    struct.pack_into('<I', image, 32, 4)
    image[40] = exponent
    image[512 + 17] = 0x80
    struct.pack_into('<7h', image, 512 + 18, 2, -1, -1, -1, -1, -1, -1)
    e = 2 * 512
    image[e:e + 4] = b'Bank'
    struct.pack_into('<HHHH', image, e + 18, 1, entry_blocks, 1, 512)
    image[e + 26] = 0x80
    image[e + 28:e + 32] = b'E3B0'
    for a, b in links:
        struct.pack_into('<H', image, 3 * 512 + 2 * a, b)
    open(path, 'wb').write(bytes(image) + bank)
chain = [(b, b + 2) for b in range(1, 127, 2)] + [(127, 0x7FFF)]
raw(folder + 'fragmented.img', 8, chain, b'EMULATOR THREE'.ljust(512, b'\0'), 64)
head = bytearray(7 * 512)
head[0:14] = b'EMULATOR THREE'
struct.pack_into('<II', head, 108, 108286, 108286 + 100000000)
for k in range(2, 101):
    struct.pack_into('<I', head, 108 + 4 * k, 108286 + 100000000)
head[1866:1870] = b'Step'
raw(folder + 'step.img', 0, [(1, 0x7FFF)], bytes(head), 1)
)";

TEST(EmuReader, TablesReachingPastTheMediumAreCutToIt)
{
    const ScratchFolder folder;
    RunEmuPython(folder, HostileTables);
    ByteBuffer image;
    // The chain leaves the medium after its first block: the image holds
    // what the medium does, not 64 blocks of 8 MiB.
    ASSERT_EQ(ReadEmu(folder.Path("fragmented.img"), image, 4, 0, 40), 2);
    // The medium has four sectors of tables and one of data, so this bound is generous, while 64
    // blocks of 8 MiB would be 512 MiB. Block 3 would begin 16 MiB behind block 1, far past the
    // end.
    EXPECT_LE(image.Size(), 512 + 5 * 512);
    EXPECT_EQ(Bytes(image, 512, 14), "EMULATOR THREE");
    EXPECT_NE(EmuLogText().find("EMU: chain runs past the medium at block 3"), std::string::npos);
    // A preset whose size reaches past the medium is no preset of it.
    EXPECT_EQ(ReadEmu(folder.Path("step.img"), image, 1866, 4, 41), 1);
    // The size is the difference of the first two values in the preset table: 108286 + 100000000
    // less 108286.
    EXPECT_NE(EmuLogText().find("EMU: preset size 100000000 refused"), std::string::npos);
}

TEST(EmuReader, TablesOfContentsOfNoLengthOrHugeLengthAreCut)
{
    const ScratchFolder folder;
    const std::vector<int64_t> n = Numbers(RunEmuPython(folder, R"(
chunks = [e4_preset(0, 'A', [e4_voice([e4_zone(0)])]), e4_sample(0, 'W', [1, 2, 3])]
bank, entries = e4_bank(chunks)
for name, size in (('zero.img', 0), ('huge.img', 2 ** 31)):
    data = bytearray(bank)
    struct.pack_into('>I', data, 16, size)
    # A chunk size past the bank as well.
    struct.pack_into('>I', data, entries[1][2] + 4, 0x7FFFFF00)
    layout = disk([('T', bytes(data), b'E4B0')], exponent=0, path=folder + name)
print(layout['banks'][0]['sector'], entries[0][2])
)"));
    for (const char* file : {"zero.img", "huge.img"}) {
        SCOPED_TRACE(file);
        ByteBuffer image;
        // The preset is found by its offset on the medium, so the read still succeeds when the
        // table's length is zero and its entries cannot be used.
        ASSERT_EQ(ReadEmu(folder.Path(file), image, static_cast<int32_t>(n[1]), static_cast<int32_t>(n[0]), 45), 2);
        EXPECT_EQ(Bytes(image, 512, 4), "FORM");
        ASSERT_EQ(ReadEmu(folder.Path(file), image, static_cast<int32_t>(n[0]), 0, 44), 2);
    }
    // 2147483668 is 2^31 + 20, the length field plus the 20 bytes ahead of the entries. It does
    // not fit a signed 32-bit integer, so the sum needs a wider or unsigned type to be logged like
    // this.
    EXPECT_NE(EmuLogText().find("EMU: table of contents of 2147483668 bytes cut"), std::string::npos);
    EXPECT_NE(EmuLogText().find("cut to the medium"), std::string::npos);
}

TEST(EmuFormat, BankKindsTuningsAndChainShapes)
{
    struct KindCase {
        const char* head;
        int kind;
    };
    // The kind is decided by the text right after the 512-byte header. "EMULATOR" without a known
    // ending has a number of its own, 12, and is not treated like an unknown head, which gives 0.
    const KindCase kinds[] = {{"EMULATOR THREE", 1}, {"EMULATOR 3X", 2}, {"EMU SI-32 v3", 3}, {"FORM", 4},
                              {"\xAC\x81", 0},        {"EMULATOR", 12}};
    for (const KindCase& c : kinds) {
        ByteBuffer image;
        image.Allocate(600);
        image.PutTextAtOffset(c.head, 512);
        EXPECT_EQ(GetEmuBankKind(image), c.kind) << c.head;
    }
    struct TuningCase {
        int32_t rate, fine, coarse, cents;
    };
    // An octave of sample rate is 1200 cents, a coarse step 400, and 64 fine steps 100. In the
    // last case, 3 fine steps are 4.69 cents and 48000 against 44100 is 146.7; each part is cut to
    // a whole number on its own, giving 400 + 4 + 146 = 550, where cutting the sum would give 551.
    const TuningCase tunings[] = {{44100, 0, 0, 0}, {22050, 0, 0, -1200}, {88200, 0, 0, 1200},
                                  {44100, 64, 0, 100}, {44100, 0, -1, -400}, {48000, 3, 1, 400 + 4 + 146}};
    for (const TuningCase& c : tunings) {
        ByteBuffer bank;
        bank.Allocate(100);
        // The position handed to the function is that of the fine byte, 57. The rate lies in the
        // four bytes before it and the coarse byte right after, and both tuning bytes are read as
        // signed.
        bank.PutInt32LE(53, c.rate);
        bank.Data()[57] = static_cast<uint8_t>(c.fine);
        bank.Data()[58] = static_cast<uint8_t>(c.coarse);
        EXPECT_EQ(GetE3SampleTuning(bank, 57), c.cents) << c.rate << " " << c.fine << " " << c.coarse;
    }
    // Allocation tables: 1-2-3 end; 5-7 end; 9-10-11 end.
    ByteBuffer fat;
    fat.Allocate(64);
    const int links[][2] = {{1, 2}, {2, 3}, {3, 0x7FFF}, {5, 7}, {7, 0x7FFF}, {9, 10}, {10, 11}, {11, 0x7FFF}};
    for (const auto& l : links)
        fat.PutInt16LE(2 * l[0], static_cast<int16_t>(l[1]));
    EmuDiskHeader header;
    header.dataStart = 100;
    header.blockSize = 64;
    // Blocks are numbered from 1, so sector 100 is block 1 and 100 + 4 * 64 is block 5. The chain
    // 1-2-3 runs without a gap, while 5-7 skips block 6.
    EXPECT_FALSE(IsEmuChainFragmented(100, header, fat));
    EXPECT_TRUE(IsEmuChainFragmented(100 + 4 * 64, header, fat));
    IntArray sectors;
    // The result is true for a chain without gaps, the opposite sense of IsEmuChainFragmented.
    // With two sectors per block, block 5 starts at 100 + (5 - 1) * 2 = 108 and block 7 at 112.
    EXPECT_FALSE(CollectEmuChainSectors(5, fat, 2, 100, 1000, sectors));
    EXPECT_EQ(sectors, (IntArray{108, 109, 112, 113}));
    sectors.clear();
    EXPECT_TRUE(CollectEmuChainSectors(9, fat, 1, 0, 1000, sectors));
    EXPECT_EQ(sectors, (IntArray{8, 9, 10}));
    // No more sectors than the medium holds.
    sectors.clear();
    CollectEmuChainSectors(5, fat, 2, 100, 3, sectors);
    // The limit of 3 falls inside block 7: its sector 112 is kept and 113 is dropped, so the cut
    // is by sector and not by whole block.
    EXPECT_EQ(sectors, (IntArray{108, 109, 112}));
}

TEST(EmuFormat, ATableBuiltForABankEndsAtAChunkOffsetPastAnyBank)
{
    // The first chunk claims nearly 4 GB: the chunk after it would lie
    // past any bank, so the table holds the multimap and that chunk.
    ByteBuffer image;
    image.Allocate(512 + 200);
    image.PutTextAtOffset("FORM", 512);
    image.PutInt32BE(516, 192);
    image.PutTextAtOffset("E4B0", 520);
    image.PutTextAtOffset("E4P1", 524);
    // Stored through a signed call, but it has to be read back as unsigned. The next chunk would
    // start at 12 + 8 + 4294967040 = 4294967060, the number expected in the log; in 32-bit signed
    // arithmetic it would turn negative.
    image.PutInt32BE(528, static_cast<int32_t>(0xFFFFFF00u));
    // Two entries end the table at 20 + 2 * 32 = 84, and the same 254 is added as in the bank with
    // five entries. Entry 1 then starts at 20 + 32 = 52, which the next line reads.
    EXPECT_EQ(InsertE4Toc(image), 84 + 254);
    EXPECT_EQ(Bytes(image, 512 + 52, 4), "E4P1");
    EXPECT_NE(EmuLogText().find("EMU: chunk offset 4294967060 past any bank, table ends there"), std::string::npos);
}

TEST(EmuListing, ABankWithoutTableIsWalkedForAsManyChunksAsATableHolds)
{
    const ScratchFolder folder;
    const std::vector<int64_t> n = Numbers(RunEmuPython(folder, R"(
chunks = [e4_chunk(b'E4P1', i, 'P%d' % i, b'') for i in range(1700)]
bank = e4_bank(chunks, with_toc=False)[0]
layout = disk([('Walk', bank, b'E4B0')], exponent=0, path=folder + 'walk.img')
print(layout['banks'][0]['sector'])
)"));
    CSamplerObject request;
    request.SetPathAndName(u"request", u"{" + folder.Path("walk.img") + u"}");
    request.FileType = 44;
    // LocatorL carries the bank's first sector, the number that ReadEmu takes as its object for
    // type 44.
    request.LocatorL = static_cast<int32_t>(n[0]);
    SamplerObjectList items;
    EnumerateSource(items, request, false, false);
    // The bank has 1700 chunks, 100 more than the limit, so both the cut and its log line are
    // exercised.
    EXPECT_EQ(items.size(), 1600u);
    EXPECT_NE(EmuLogText().find("EMU: chunks beyond 1600 not listed"), std::string::npos);
}

TEST(EmuFormat, E4ZoneRangesAndTuningsEqualAModelOfTheirRules)
{
    const ScratchFolder folder;
    // Random voices of one or several zones; the model prints, per zone and
    // range mode, the four ranges and the tuning.
    const std::string out = RunEmuPython(folder, R"(
import random
random.seed(7)
def ranges(mode, v, z):
    zoned = v[2] > 1
    src = v[284 + 22 * z:] if zoned else v[12:]
    res = []
    for at in (0, 4):
        l, fi, fo, h = src[at:at + 4]
        if mode != 256:
            lo, hi = l, h
        else:
            lo, hi = l + fi, h - fo
            if hi < lo:
                lo = hi = int((h - l) / 2)
        res += [lo, hi]
    if zoned:
        if mode != 256 and res[0] == 1:
            res[0] = 0
        res = [max(res[0], v[12]), min(res[1], v[15]), max(res[2], v[16]), min(res[3], v[19])]
    if res[2] <= 3:
        res[2] = 0
    return res
def s8(b):
    return b - 256 if b > 127 else b
def tuning(v, z):
    semis = s8(v[33]) if v[36] else s8(v[32]) + s8(v[33])
    c = 100 * semis + int(1.5625 * s8(v[34]))
    if v[2] > 1:
        c += int(1.5625 * s8(v[284 + 22 * z + 11]))
    return c
blob = b''
for n in range(200):
    zones = random.choice([0, 1, 1, 2, 3, 5])
    v = bytearray(random.getrandbits(8) for _ in range(284 + 22 * zones))
    v[2] = zones
    blob += bytes(v)
    for z in range(max(zones, 1)):
        for mode in (0, 256):
            print(len(blob) - len(v), z, mode, *ranges(mode, v, z), tuning(v, z))
open(folder + 'voices', 'wb').write(blob)
)");
    // The script writes the voices one after another into a single file, and the first number of
    // each row is a voice's offset in it.
    const ByteBuffer voices = BufferOf(ReadBytes(folder.Os("voices")));
    const std::vector<int64_t> n = Numbers(out);
    // A row has eight numbers: voice offset, zone, mode, four range limits and the tuning. The 200
    // voices give at least one zone each in two modes, so 400 rows are the least to expect, and
    // the check for more than 300 catches a script that broke off.
    ASSERT_EQ(n.size() % 8, 0u);
    ASSERT_GT(n.size(), 8u * 300);
    for (std::size_t i = 0; i < n.size(); i += 8) {
        const int32_t voice = static_cast<int32_t>(n[i]), zone = static_cast<int32_t>(n[i + 1]);
        // In mode 256 the fades narrow a range: low 60, fade-in 5, fade-out 4 and high 72 give 65
        // to 68, while the other mode keeps 60 to 72. With more than one zone, the zone's result
        // is also clipped to the voice's own limits; with one or none, the voice's ranges are used
        // directly.
        const E4Ranges r = GetE4ZoneRanges(static_cast<int>(n[i + 2]), voices, voice, zone);
        ASSERT_EQ((std::vector<int64_t>{r.keyLow, r.keyHigh, r.velocityLow, r.velocityHigh}),
                  (std::vector<int64_t>(n.begin() + static_cast<long>(i) + 3, n.begin() + static_cast<long>(i) + 7)))
            << voice << " zone " << zone << " mode " << n[i + 2];
        // The tuning does not depend on the mode, so each value is checked twice. The last
        // argument points at the zone's record, 22 bytes per zone after the voice's 284; in the
        // model, its fine tuning is added only when the voice has more than one zone.
        ASSERT_EQ(GetE4VoiceTuning(voices, voice, voice + 284 + 22 * zone), n[i + 7]) << voice;
    }
}

} // namespace
