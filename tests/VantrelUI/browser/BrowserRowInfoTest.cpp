// What the information box says of a selected row: a sample's header
// values and sizes, patch headers of the current format in both byte
// orders and of the first generation, each creator tag, the library
// picture number kept to its range, and the failures.
#include "VantrelUI/browser/BrowserRowInfo.h"
#include "VantrelUI/browser/BrowserViewFileList.h"
#include "gp/src/Files/PatchHeader.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace {

// Gives the low bytes of the value, lowest byte first, whatever the byte order of the host:
// Word(1024, 4) is 00 04 00 00. Higher bytes that do not fit the width are dropped.
std::string Word(uint32_t value, int bytes)
{
    std::string text;
    for (int i = 0; i < bytes; ++i)
        text += char((value >> (8 * i)) & 0xFF);
    return text;
}

// Builds a complete PCM file in memory: a 44-byte header followed by silent samples. The sizes in
// the header agree with the data, so a reader can derive the length from them.
std::string Wav(uint16_t channels, uint32_t rate, uint16_t bits, uint32_t frames)
{
    // One frame holds a sample of every channel, so 2 channels of 16 bits take 4 bytes and 88200
    // frames take 352800.
    const uint32_t block = channels * bits / 8u, data = frames * block;
    // The RIFF size leaves out its own 8 leading bytes, hence 36 of the 44 header bytes plus the
    // data.
    return "RIFF" + Word(36 + data, 4) + "WAVEfmt " + Word(16, 4) + Word(1, 2) + Word(channels, 2) + Word(rate, 4) +
           Word(rate * block, 4) + Word(block, 2) + Word(bits, 2) + "data" + Word(data, 4) + std::string(data, '\0');
}

FileRowData Row(const std::string& file, int16_t kind)
{
    FileRowData row;
    row.path.SetFromNativeText(file.c_str());
    row.kind = kind;
    return row;
}

// The fields of the 170-byte header with their widths, to write one in the
// other byte order.
const std::pair<int, int> HeaderFields[] = {
    {0, 4},  {4, 4},  {8, 2},  {10, 4}, {14, 2}, {16, 4}, {20, 4}, {24, 4}, {28, 2}, {30, 2}, {32, 2},
    {34, 2}, {36, 2}, {38, 4}, {42, 4}, {46, 4}, {50, 4}, {54, 4}, {154, 2}, {156, 2}, {158, 4},
};

// Swaps each listed field in place, so a second call restores the bytes. Bytes outside the table,
// such as 58 to 153, keep their order, as text must.
void Reverse(unsigned char* bytes)
{
    for (const auto& [offset, width] : HeaderFields)
        std::reverse(bytes + offset, bytes + offset + width);
}

// Packs the first four characters with the first in the highest byte: "Vnt2" becomes 0x566E7432.
// The text must have at least four characters; the casts through uint8_t keep a negative char from
// spreading its sign into the other bytes.
uint32_t Tag(const char* text)
{
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
           uint8_t(text[3]);
}

TEST(BrowserRowInfo, SamplesShowTheirHeaderValuesAndSize)
{
    ScratchFolder folder;
    // 88200 frames at 44100 per second give the 2.00s expected below, and 44 + 352800 = 352844
    // bytes divided by 1024 give 344.57 kB.
    folder.WriteFile("stereo.wav", Wav(2, 44100, 16, 88200));
    folder.WriteFile("broken.wav", "RIFF");
    const struct {
        const char* name;
        int16_t kind;
        const char* title;
        int32_t icon;
        const char* description;
    } cases[] = {
        {"stereo.wav", 2, "stereo.wav", 2,
         "channels: 2\nsample rate: 44100\nbit resolution: 16\nlength: 2.00s\nfile size: 344.57 kB"},
        {"broken.wav", 2, "broken.wav", 2,
         "channels: ???\nsample rate: ???\nbit resolution: ???\nlength: ???\nfile size: 4"},
        {"missing.wav", 2, "file access error", 0, ""},
        // An audio file's extension counts whatever the row's kind.
        {"stereo.wav", 0, "stereo.wav", 2,
         "channels: 2\nsample rate: 44100\nbit resolution: 16\nlength: 2.00s\nfile size: 344.57 kB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileRowData row = Row(folder / c.name, c.kind);
        BrowserRowInfo info = DescribeBrowserRow(&row);
        EXPECT_EQ(info.title, c.title);
        EXPECT_EQ(info.icon, c.icon);
        EXPECT_EQ(info.description, c.description);
        EXPECT_EQ(info.webAddress, "");
    }
    // A null row is a valid argument and stands for an empty selection.
    BrowserRowInfo none = DescribeBrowserRow(nullptr);
    EXPECT_EQ(none.title, "nothing selected");
    EXPECT_EQ(none.icon, 0);
    // The trailing slash leaves no file name after it, and the title is expected to be empty.
    FileRowData folderRow = Row(folder.Path() + "/", 46);
    EXPECT_EQ(DescribeBrowserRow(&folderRow).title, "");
}

TEST(BrowserRowInfo, PatchHeadersOfBothByteOrdersGiveTheSameTexts)
{
    struct Case {
        const char* name;
        uint16_t kind;
        uint32_t creator;
        uint32_t picture;
        const char* format;
        const char* createdBy;
        int32_t icon;
    };
    // Picture numbers up to 57 are added to 1000, and 58 falls back to 1000. The value 0xFFFFFFF0
    // would wrap to 984 if it were added before the range check. Multis and banks keep icon 1
    // although their picture is 5, and an unknown kind leaves the format empty.
    const Case cases[] = {
        {"instrument", InstrumentKind, Tag("Vnt2"), 5, "Instrument", "Vantrel V2.5.3.001", 1005},
        {"last picture", InstrumentKind, Tag("OvS2"), 57, "Instrument", "Vantrel V2.5.3.001", 1057},
        {"picture past the range", InstrumentKind, Tag("SvPi"), 58, "Instrument", "Sonvik Piano2.5.3.001", 1000},
        {"picture that wraps", InstrumentKind, Tag("ODS2"), 0xFFFFFFF0u, "Instrument", "Vantrel (DEBUG) V2.5.3.001",
         1000},
        {"multi", MultiKind, Tag("V2PL"), 5, "Multi", "3rd Party Conversion Tool (supported)", 1},
        {"bank", BankKind, Tag("VCVT"), 5, "Instrument Bank", "VConvert", 1},
        {"kind word 3", 3, Tag("Xyz1"), 5, "", "Unknown Tool (unsupported)", 1},
    };
    for (const Case& c : cases) {
        ContainerFileHeader header;
        header.InitInstrument();
        header.patchKind = c.kind;
        header.productCode = c.creator;
        // Each byte is one part of the version, the last padded to three digits: 02 05 03 01 reads
        // 2.5.3.001.
        header.writerVersion = 0x02050301;
        header.catIconIdx = c.picture;
        header.zoneCount = 12;
        header.groupCount = 3;
        header.instrumentCount = 1;
        // One byte above 1024, which is enough to be shown in kB; exactly 1024 still appears as a
        // plain number in the first generation test.
        header.sampleBytesLow = 1025;
        header.sampleBytesHigh = 0;
        // Copies the 15 characters without a terminator, so the end of the address rests on what
        // the url field already holds after them.
        std::memcpy(header.url, "www.example.org", 15);
        unsigned char bytes[ContainerFileHeader::Size] = {};
        header.Write(bytes);
        for (bool swapped : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (swapped ? " swapped" : ""));
            unsigned char written[ContainerFileHeader::Size];
            // Each pass starts from a fresh copy, so the swap never touches the bytes Write
            // produced.
            std::memcpy(written, bytes, sizeof written);
            if (swapped)
                Reverse(written);
            // Works on the bytes alone: no file named a.vqi exists, and the name only supplies the
            // title.
            BrowserRowInfo info = DescribePatchHeader(written, "a.vqi");
            EXPECT_EQ(info.title, "a.vqi");
            EXPECT_EQ(info.icon, c.icon);
            EXPECT_EQ(info.description, std::string("format: ") + c.format + "\ncreated by: " + c.createdBy +
                                            "\ntotal sample size: 1.00 kB\nlibrary: none\nnum. Instruments: 1"
                                            "\nnum. Groups: 3\nnum. Zones: 12");
            EXPECT_EQ(info.webAddress, "www.example.org");
        }
    }
    // The high word of the sample size counts 4 GiB.
    ContainerFileHeader large;
    large.InitMulti();
    large.sampleBytesHigh = 1;
    unsigned char bytes[ContainerFileHeader::Size] = {};
    large.Write(bytes);
    EXPECT_NE(DescribePatchHeader(bytes, "m.vqm").description.find("total sample size: 4.00 GB"), std::string::npos);
}

TEST(BrowserRowInfo, FirstGenerationAndUnreadHeaders)
{
    for (bool swapped : {false, true}) {
        for (uint32_t magic : {uint32_t(InstrumentMagic), uint32_t(MultiMagic), 0x12345678u}) {
            SCOPED_TRACE(std::to_string(magic) + (swapped ? " swapped" : ""));
            unsigned char bytes[ContainerFileHeader::Size] = {};
            // The older layout needs just two words here, the magic at offset 0 and the sample
            // size at offset 28; the rest stays zero.
            std::string word = Word(magic, 4), size = Word(1024, 4);
            if (swapped) {
                std::reverse(word.begin(), word.end());
                std::reverse(size.begin(), size.end());
            }
            std::memcpy(bytes, word.data(), 4);
            std::memcpy(bytes + 28, size.data(), 4);
            // An empty format marks the word that is no magic. The byte order cannot be told from
            // it, so a swapped 1024 is read as 0x00040000, which is 262144 bytes or 256.00 kB.
            const char* format = magic == InstrumentMagic ? "Instrument" : magic == MultiMagic ? "Multi" : "";
            BrowserRowInfo info = DescribePatchHeader(bytes, "old.vt2");
            EXPECT_EQ(info.icon, 1);
            // A word that is no magic reads the size as stored.
            EXPECT_EQ(info.description, std::string("format: ") + format +
                                            "\ncreated by: Vantrel 1.x familiy\ntotal sample size: " +
                                            (swapped && *format == 0 ? "256.00 kB" : "1024") +
                                            "\nlibrary: -\nnum. Instruments: ???\nnum. Groups: ???\nnum. Zones: ???");
        }
    }
    // A file of 22 bytes, less than the 170 of a header, and one that does not exist must give the
    // same text. Both keep their file name as title, unlike a missing sample.
    ScratchFolder folder;
    folder.WriteFile("short.vqi", "too short for a header");
    for (const char* name : {"short.vqi", "missing.vqm"}) {
        SCOPED_TRACE(name);
        // The first letter picks the kind, 9 for the short file and 40 for the missing one, so
        // both kinds are seen to take the patch path.
        FileRowData row = Row(folder / name, name[0] == 's' ? 9 : 40);
        BrowserRowInfo info = DescribeBrowserRow(&row);
        EXPECT_EQ(info.title, name);
        EXPECT_EQ(info.icon, 1);
        EXPECT_EQ(info.description, "format: ???\ncreated by: ???\ntotal sample size: ???");
    }
}

} // namespace
