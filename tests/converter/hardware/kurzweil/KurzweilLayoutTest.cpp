// The lookups over a Kurzweil file's blocks, segments and keymaps, and the
// FAT directory-entry rules, on small files built here byte by byte; every
// damaged walk ends inside the buffer.

#include "converter/hardware/kurzweil/FatVolume.h"
#include "converter/hardware/kurzweil/KurzweilFile.h"

#include "tests/converter/ConverterTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A file image: "PRAM", the object-area end, then blocks of the given
// sizes, each a negative block word, the hash (type byte, then the ID in
// its low 10 bits, which reach into the type byte), data offset 20 and the
// name.
struct KurzweilImage {
    ByteBuffer file;
    // The position of each block, in the order of the objects given, for tests to compare with or
    // to damage.
    std::vector<int32_t> blocks;

    KurzweilImage(std::initializer_list<std::pair<int, int>> objects, int32_t blockSize = 64)
    {
        // 64 zero bytes follow the last block, so a walk that runs past the area end meets a zero
        // word still inside the buffer.
        file.Allocate(KurzweilFirstBlock + blockSize * static_cast<int32_t>(objects.size()) + 64);
        file.PutTextAtOffset("PRAM", 0);
        file.PutInt32BE(4, KurzweilFirstBlock + blockSize * static_cast<int32_t>(objects.size()));
        int32_t at = KurzweilFirstBlock;
        for (const auto& [type, id] : objects) {
            // The word is the block's length, negated; the next block starts that many bytes
            // further on.
            file.PutInt32BE(at, -blockSize);
            // The ID may overlap the type byte: type 0x94 with ID 300 (0x12C) gives 0x952C, whose
            // low 10 bits are still 300.
            file.PutInt16BE(at + 4, static_cast<int16_t>((type << 8) | id));
            // The offset counts from its own position, so the data starts at block + 8 + 20 =
            // block + 28.
            file.PutInt16BE(at + 8, 20);
            file.PutTextAtOffset("OBJECT " + std::to_string(id) + "   ", at + 10);
            blocks.push_back(at);
            at += blockSize;
        }
    }
};

TEST(KurzweilLayout, ObjectsAreFoundByTypeAndIdAlongTheBlockChain)
{
    // The last object shows the overlap: 0x9B05 has 0x305 in its low 10 bits and 0x98 in the bits
    // above, so it is found as type 0x98 with ID 0x305 and not as ID 5. ID 300 occurs under two
    // types, so the type has to decide.
    KurzweilImage image({{0x90, 1}, {0x94, 300}, {0x98, 300}, {0x9B, 5}});
    const ByteBuffer& file = image.file;
    struct Case {
        int id, type;
        int32_t block;
    } cases[] = {
        {1, 0x90, image.blocks[0]}, {300, 0x94, image.blocks[1]}, {300, 0x98, image.blocks[2]},
        {0x305, 0x98, image.blocks[3]}, {5, 0x98, 0}, {2, 0x90, 0}, {300, 0x90, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindKurzweilObject(file, c.id, c.type), c.block) << c.id << " " << c.type;
    EXPECT_EQ(FindKurzweilSample(file, 300), image.blocks[2]);
    // The name was written with three trailing blanks, which are dropped.
    EXPECT_EQ(KurzweilObjectName(file, image.blocks[1]), u"OBJECT 300");
    EXPECT_EQ(KurzweilDataStart(file, image.blocks[1]), image.blocks[1] + 28);
}

// Each case damages the second block's word or the area end, and whether the third block is still
// found tells where the walk stopped. In the last case the area ends 5 bytes into the third block,
// which must then not count.
TEST(KurzweilLayout, DamagedBlockChainsEndTheWalk)
{
    struct Case {
        const char* what;
        int32_t word;           // the second block's word
        int64_t areaEnd;        // -1: as built
        bool thirdFound;
    } cases[] = {
        {"intact", -64, -1, true},
        {"zero word", 0, -1, false},
        {"positive word", 64, -1, false},
        {"word past the area", -0x7FFFFFFF, -1, false},
        {"area end past the buffer", -64, 0x7FFFFFFF, true},
        {"area end before the third", -64, KurzweilFirstBlock + 128 + 5, false},
    };
    for (const Case& c : cases) {
        KurzweilImage image({{0x90, 1}, {0x94, 2}, {0x98, 3}});
        image.file.PutInt32BE(image.blocks[1], c.word);
        if (c.areaEnd >= 0)
            image.file.PutInt32BE(4, static_cast<int32_t>(c.areaEnd));
        EXPECT_EQ(FindKurzweilSample(image.file, 3) != 0, c.thirdFound) << c.what;
        int visits = 0;
        ForEachKurzweilBlock(image.file, [&](int32_t block) {
            EXPECT_GE(block, 0);
            EXPECT_LT(block, image.file.Size());
            // Returning false ends the walk, so a walk that never ended by itself would stop after
            // 100 visits and fail the check below.
            return ++visits < 100;
        });
        // Three blocks were built; one more visit is allowed for the zero bytes behind them.
        EXPECT_LE(visits, 4) << c.what;
    }
    KurzweilImage image({{0x90, 1}});
    // One offset leads past the end of the buffer and the next one before its start; both must
    // give -1 instead of a position.
    image.file.PutInt16BE(image.blocks[0] + 8, 0x7FFF);
    EXPECT_EQ(KurzweilDataStart(image.file, image.blocks[0]), -1);
    image.file.PutInt16BE(image.blocks[0] + 8, -0x8000);
    EXPECT_EQ(KurzweilDataStart(image.file, image.blocks[0]), -1);
}

TEST(KurzweilLayout, SegmentSizesFollowTheTagTable)
{
    // All 256 values of a tag byte are checked. The size covers the whole segment including its
    // tag, and 0 stands for a tag without a known length, which a search cannot step over.
    for (int tag = 0; tag < 256; ++tag) {
        int32_t expected = 0;
        if (tag == 8 || tag == 9 || (tag >= 32 && tag <= 35) || tag == 39 || (tag >= 80 && tag <= 83))
            expected = 16;
        else if (tag == 11 || (tag >= 15 && tag <= 17) || tag == 20 || tag == 21 || tag == 104 || tag == 105)
            expected = 8;
        else if (tag == 19 || (tag >= 24 && tag <= 27))
            expected = 4;
        else if (tag == 64 || tag >= 120)
            expected = 32;
        EXPECT_EQ(KurzweilSegmentSize(tag), expected) << tag;
    }
}

TEST(KurzweilLayout, SegmentSearchSkipsByLengthAndFindsNothingPastTheList)
{
    // A program: 8, 9, 32, 64, 9, 64, then the case's closing bytes.
    struct Case {
        const char* what;
        int closingTag;
        int32_t size;           // of the whole data, -1: room for the closing segment
        int32_t thirdLayer, tag35;
    } cases[] = {
        {"zero tag", 0, -1, -1, -1},
        {"unknown tag", 7, -1, -1, -1},
        {"third layer", 9, -1, 128, -1},
        {"segment cut by the end", 9, 136, -1, -1},
        {"tag 35 last", 35, -1, -1, 128},
    };
    // By their sizes the segments start at 0, 16, 32, 48, 80 and 96, and the closing one at 128.
    // With 136 bytes in all, a closing segment of 16 would end at 144, so it is not found although
    // its tag is there.
    for (const Case& c : cases) {
        const int tags[] = {8, 9, 32, 64, 9, 64, c.closingTag};
        ByteBuffer data;
        data.Allocate(c.size >= 0 ? c.size : 160);
        int32_t at = 0;
        for (int tag : tags) {
            if (at < data.Size())
                data.Data()[at] = static_cast<uint8_t>(tag);
            at += KurzweilSegmentSize(tag);
        }
        const int32_t first = FindKurzweilSegment(data, 0, KurzweilLayerTag);
        EXPECT_EQ(first, 16) << c.what;
        EXPECT_EQ(FindKurzweilSegment(data, first, KurzweilCalibrationTag), 48) << c.what;
        // A search begins after the segment it is given: from the layer at 16 it finds the next
        // one at 80, not the same one again. This lets a caller go from layer to layer.
        const int32_t second = FindKurzweilSegment(data, first, KurzweilLayerTag);
        EXPECT_EQ(second, 80) << c.what;
        EXPECT_EQ(FindKurzweilSegment(data, second, KurzweilLayerTag), c.thirdLayer) << c.what;
        EXPECT_EQ(FindKurzweilSegment(data, second, 35), c.tag35) << c.what;
        EXPECT_EQ(FindKurzweilSegment(data, 0, 83), -1) << c.what;
        // A start past the end or before the beginning finds nothing instead of reading outside
        // the buffer.
        EXPECT_EQ(FindKurzweilSegment(data, data.Size() + 5, 9), -1) << c.what;
        EXPECT_EQ(FindKurzweilSegment(data, -3, 9), -1) << c.what;
    }
}

TEST(KurzweilLayout, VelocityLevelsAndTheirTables)
{
    // Each of the eight words counts from its own position, 12 + 2 * i. Offsets falling from 16 to
    // 2 therefore all lead to 28, one table shared by all levels, while eight equal offsets lead
    // to eight different places. The second case misses by one byte in its last word.
    struct Case {
        std::vector<int16_t> offsets;
        bool single;
    } cases[] = {
        {{16, 14, 12, 10, 8, 6, 4, 2}, true},
        {{16, 14, 12, 10, 8, 6, 4, 3}, false},
        {{2, 4, 6, 8, 10, 12, 14, 16}, false},
        {{16, 16, 16, 16, 16, 16, 16, 16}, false},
    };
    for (const Case& c : cases) {
        ByteBuffer keymap;
        keymap.Allocate(28 + 128 * 2);
        for (int i = 0; i < 8; ++i)
            keymap.PutInt16BE(12 + 2 * i, c.offsets[static_cast<std::size_t>(i)]);
        EXPECT_EQ(HasSingleVelocityLevel(keymap, 12), c.single);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(KurzweilLevelTable(keymap, 0, i), 12 + 2 * i + c.offsets[static_cast<std::size_t>(i)]);
    }
    // 26 bytes hold only seven of the eight words. Those seven all lead to 28, yet an incomplete
    // set must not pass as a single level.
    ByteBuffer cut;
    cut.Allocate(26);
    for (int i = 0; i < 7; ++i)
        cut.PutInt16BE(12 + 2 * i, static_cast<int16_t>(16 - 2 * i));
    EXPECT_FALSE(HasSingleVelocityLevel(cut, 12));
    ByteBuffer keymap;
    keymap.Allocate(40);
    // 12 + 32767 lies past the 40 bytes and 14 - 100 before the start. For a keymap at 30 the
    // offset word itself, at 42, is already outside.
    keymap.PutInt16BE(12, 0x7FFF);
    keymap.PutInt16BE(14, -100);
    EXPECT_EQ(KurzweilLevelTable(keymap, 0, 0), -1);
    EXPECT_EQ(KurzweilLevelTable(keymap, 0, 1), -1);
    EXPECT_EQ(KurzweilLevelTable(keymap, 30, 0), -1);
}

TEST(KurzweilLayout, DirectoryEntryNamesAndTheEntriesListed)
{
    // A size of 0 or less leaves the name as its raw 11 bytes, as for folders, but does not keep
    // an entry off the list. Hidden, system and label attributes do, as do the dot entries, a
    // first byte of 0xE5 or 5, and an extension such as TXT.
    struct Case {
        std::string name;   // the 11 name bytes
        int attributes;
        int32_t size;
        std::u16string shown;
        bool listed;
    } cases[] = {
        {"PIANO   KRZ", 0x20, 100, u"PIANO.krz", true},
        {"STRINGS K25", 0x00, 5, u"STRINGS.k25", true},
        {"ORGAN   K26", 0x01, 5, u"ORGAN.k26", true},
        {"MACROS  MAC", 0x00, 5, u"MACROS.mac", true},
        {"README  TXT", 0x00, 5, u"README.txt", false},
        {"SOUNDS     ", 0x10, 0, u"SOUNDS     ", true},
        {"EMPTY   KRZ", 0x00, 0, u"EMPTY   KRZ", true},
        {"NEGATIVEKRZ", 0x00, -1, u"NEGATIVEKRZ", true},
        {"HIDDEN  KRZ", 0x02, 5, u"HIDDEN.krz", false},
        {"SYSTEM  KRZ", 0x04, 5, u"SYSTEM.krz", false},
        {"LABEL      ", 0x08, 0, u"LABEL      ", false},
        {".          ", 0x10, 0, u".          ", false},
        {"..         ", 0x10, 0, u"..         ", false},
        {"\xE5" "ELETED KRZ", 0x00, 5, u"\u00E5ELETED.krz", false},
        {"\x05" "LEAD   KRZ", 0x00, 5, u"\u0020LEAD.krz", false},
    };
    for (const Case& c : cases) {
        ByteBuffer directory;
        directory.Allocate(64);
        // The entry under test is the second of two, so a function that ignored the offset would
        // read the zeros before it.
        directory.PutTextAtOffset(c.name, 32);
        directory.Data()[32 + 11] = static_cast<uint8_t>(c.attributes);
        directory.PutInt32LE(32 + 28, c.size);
        EXPECT_EQ(IsListableFatEntry(directory, 32), c.listed) << c.name;
        // The entry starting with byte 5 is checked for being listed, not for its shown name.
        if (c.name[0] != '\x05') {
            EXPECT_EQ(GetFatEntryName(directory, 32), c.shown) << c.name;
        }
        // An entry that runs past the directory is never listed.
        EXPECT_FALSE(IsListableFatEntry(directory, 40)) << c.name;
        EXPECT_EQ(GetFatEntryName(directory, 200), u"");
    }
}

// The prefix is always 512 bytes: at most 8 characters of the name, then zeros, then the untouched
// content. AVERYLONGNAME is cut to AVERYLON, and empty content gives the prefix alone.
TEST(KurzweilLayout, ThePrefixHoldsTheNameBeforeTheFile)
{
    struct Case {
        std::string content;
        std::u16string name;
        std::string head;
    } cases[] = {
        {"PRAM....", u"PIANO", "PIANO"},
        {"xyz", u"AVERYLONGNAME", "AVERYLON"},
        {"", u"E", "E"},
    };
    for (const Case& c : cases) {
        ByteBuffer buffer = BufferOf(c.content);
        AddKurzweilPrefix(buffer, c.name);
        const std::string bytes = BytesOf(buffer);
        // The size must be right before the parts are cut out below, as substr throws when it
        // starts past the end.
        ASSERT_EQ(bytes.size(), 512 + c.content.size());
        EXPECT_EQ(bytes.substr(0, c.head.size()), c.head);
        EXPECT_EQ(bytes.substr(c.head.size(), 512 - c.head.size()), std::string(512 - c.head.size(), '\0'));
        EXPECT_EQ(bytes.substr(512), c.content);
    }
}

} // namespace
