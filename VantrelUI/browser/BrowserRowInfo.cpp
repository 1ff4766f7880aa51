/*
 * Builds the text, icon and web address of the information box from a row's path, opening the file
 * anew for each request. DescribeBrowserRow picks the route: samples go to DescribeSample, which
 * combines the data size with what the sample loader reads from the header; patches go through
 * ReadPatchHeader to DescribePatchHeader, which works on the bytes alone. Both routes accept a
 * plain file or a member inside a monolith container. Failures end in placeholder text, not in an
 * error passed to the caller.
 */
#include "VantrelUI/browser/BrowserRowInfo.h"

#include "VantrelUI/base/ContentLibraries.h"
#include "VantrelUI/browser/BrowserFileKinds.h"
#include "VantrelUI/browser/BrowserViewFileList.h"
#include "formats/containers/MonolithContainerReader.h"
#include "gp/src/Files/MonolithEntryHeader.h"
#include "gp/src/Common/ResultCode.h"
#include "gp/src/Files/File.h"
#include "gp/src/Files/FileTypeDetection.h"
#include "gp/src/Files/PatchHeader.h"
#include "gp/src/Text/String.h"
#include "samples/core/Sample.h"
#include "samples/core/SampleLoadResult.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int32_t SampleIcon = 2, PatchIcon = 1, LibraryIconBase = 1000;
// Library pictures run from 0 to this; any other number shows the plain
// instrument picture of the information box.
constexpr uint32_t LastLibraryPicture = 57;

// A String may hold a null pointer, from which a std::string must not be built; it becomes empty
// text here.
std::string Text(const String& text) { return text.Text() != nullptr ? text.Text() : ""; }

std::string ByteSize(double bytes)
{
    String text;
    text.FormatByteSize(bytes, false);
    return Text(text);
}

std::string FileName(const Path& path) { return Text(path.GetFileNamePath().ToText(SlashSeparators)); }

// The bytes 12 34 56 78 (hex) give 0x12345678 when read as big-endian and 0x78563412 otherwise.
// The casts come before the shifts so that a high byte does not shift into the sign bit of an int.
uint32_t Word(const unsigned char* bytes, bool bigEndian)
{
    return bigEndian ? uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3]
                     : uint32_t(bytes[3]) << 24 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[1]) << 8 | bytes[0];
}

std::string CreatorText(uint32_t tag, uint32_t version)
{
    const struct {
        const char* tag;
        const char* text;
        bool versioned;
    } creators[] = {
        {"Vnt2", "Vantrel V", true},          {"OvS2", "Vantrel V", true},
        {"SvPi", "Sonvik Piano", true},       {"ODS2", "Vantrel (DEBUG) V", true},
        {"V2PL", "3rd Party Conversion Tool (supported)", false}, {"VCVT", "VConvert", false},
    };
    for (const auto& c : creators) {
        // The tag's first character lands in the top byte, so "Vnt2" compares as 0x566E7432. Going
        // through uint8_t keeps a character above 127 from being sign-extended.
        const uint32_t code = uint32_t(uint8_t(c.tag[0])) << 24 | uint32_t(uint8_t(c.tag[1])) << 16 |
                              uint32_t(uint8_t(c.tag[2])) << 8 | uint8_t(c.tag[3]);
        if (code != tag)
            continue;
        if (!c.versioned)
            return c.text;
        char text[64];
        std::snprintf(text, sizeof text, "%s%d.%d.%d.%03d", c.text, int(version >> 24), int(version >> 16 & 0xFF),
                      int(version >> 8 & 0xFF), int(version & 0xFF));
        return text;
    }
    return "Unknown Tool (unsupported)";
}

std::string Describe(const std::string& format, const std::string& creator, double sampleBytes,
                     const std::string& library, const std::string& instruments, const std::string& groups,
                     const std::string& zones)
{
    return "format: " + format + "\ncreated by: " + creator + "\ntotal sample size: " + ByteSize(sampleBytes) +
           "\nlibrary: " + library + "\nnum. Instruments: " + instruments + "\nnum. Groups: " + groups +
           "\nnum. Zones: " + zones;
}

// The size of a sample file, or of a container member's sample data;
// false when it cannot be found.
bool SampleSize(const Path& path, double& size)
{
    // For a container member the size comes from the entry's header, since the size of the opened
    // file would be that of the whole container.
    File file;
    if (path.GetKind() == PathKind::ThroughContainer) {
        Path containerPath, member;
        if (!path.SplitContainerPath(containerPath, member) ||
            file.Open(containerPath, false, false, false, NoFileType) != ResultOk)
            return false;
        MonolithContainerReader reader(false);
        MonolithEntryHeader header;
        uint32_t offset = 0;
        if (!reader.OpenEntry(file, member, offset, MonolithSampleMagic, header))
            return false;
        size = header.dataSize;
        return true;
    }
    if (file.Open(path, false, false, false, NoFileType) != ResultOk)
        return false;
    size = double(file.GetSize64());
    return true;
}

// The first 170 bytes of a patch file or container member; false when the
// file or the entry cannot be opened or holds fewer.
bool ReadPatchHeader(const Path& path, unsigned char* header)
{
    File file;
    if (path.GetKind() == PathKind::ThroughContainer) {
        Path containerPath, member;
        if (!path.SplitContainerPath(containerPath, member) ||
            file.Open(containerPath, false, false, false, NoFileType) != ResultOk)
            return false;
        MonolithContainerReader reader(false);
        MonolithEntryHeader entry;
        uint32_t offset = 0;
        // OpenEntry supplies the offset at which the member is read; without the seek the read
        // below would not be sure to start at the member's own header.
        if (!reader.OpenEntry(file, member, offset, MonolithPatchMagic, entry) || file.Seek64(offset) != ResultOk)
            return false;
    } else if (file.Open(path, false, false, false, NoFileType) != ResultOk) {
        return false;
    }
    // A short read counts as failure, so the caller does not interpret a header that is only
    // partly filled.
    return file.Read(header, ContainerFileHeader::Size) == uint32_t(ContainerFileHeader::Size);
}

BrowserRowInfo DescribeSample(const Path& path)
{
    BrowserRowInfo info;
    double size = 0;
    // Without a size the file could not be reached at all, so only the title is set; icon and
    // description keep their defaults.
    if (!SampleSize(path, size)) {
        info.title = "file access error";
        return info;
    }
    const std::string sizeText = ByteSize(size);
    Sample sample;
    // The header tells all the box shows: the data is not read.
    if (sample.Load(path, 0, true, 0) == SampleLoadOk && sample.sampleRate > 0) {
        String length;
        // Frames divided by rate give seconds: 88200 frames at 44100 make 2 seconds.
        length.FormatDuration(float(sample.frameCount) * float(1.0 / sample.sampleRate));
        char text[256];
        std::snprintf(text, sizeof text,
                      "channels: %d\nsample rate: %d\nbit resolution: %d\nlength: %s\nfile size: %s",
                      sample.channelCount, int(double(sample.sampleRate) * sample.fileFramesPerStoredFrame),
                      sample.bitsPerSample, Text(length).c_str(), sizeText.c_str());
        info.description = text;
    } else {
        info.description =
            "channels: ???\nsample rate: ???\nbit resolution: ???\nlength: ???\nfile size: " + sizeText;
    }
    info.title = FileName(path);
    info.icon = SampleIcon;
    return info;
}

} // namespace

BrowserRowInfo DescribePatchHeader(const unsigned char* header, const std::string& title)
{
    BrowserRowInfo info;
    info.title = title;
    info.icon = PatchIcon;
    // Title and icon are already set, so an unreadable patch still appears under its name with the
    // patch picture.
    if (header == nullptr) {
        info.description = "format: ???\ncreated by: ???\ntotal sample size: ???";
        return info;
    }
    // A header of the current format in whichever byte order it was
    // written; else a first-generation one.
    ContainerFileHeader fields;
    if (!ContainerFileHeader::Recognise(header, fields)) {
        std::string format;
        bool bigEndian = false;
        // The magic word is tried as little-endian first, then as big-endian, and the order that
        // matches is used again for the sample size at byte 28. If neither matches, the format
        // text stays empty and the size is read as little-endian.
        for (bool swapped : {false, true}) {
            const uint32_t word = Word(header, swapped);
            if (word == InstrumentMagic || word == MultiMagic) {
                format = word == InstrumentMagic ? "Instrument" : "Multi";
                bigEndian = swapped;
                break;
            }
        }
        info.description = Describe(format, "Vantrel 1.x familiy", Word(header + 28, bigEndian), "-", "???", "???", "???");
        return info;
    }
    std::string format;
    switch (fields.patchKind) {
    case InstrumentKind:
        format = "Instrument";
        // Only instruments replace the plain patch icon. Picture 12 gives icon 1012, while 58 or
        // more falls back to 1000.
        info.icon = LibraryIconBase + (fields.catIconIdx <= LastLibraryPicture ? int32_t(fields.catIconIdx) : 0);
        break;
    case MultiKind:
        format = "Multi";
        break;
    case BankKind:
        format = "Instrument Bank";
        break;
    default:
        break;
    }
    const std::string library = fields.libraryID == 0 ? "none" : Text(GetContentLibraryName(fields.libraryID));
    // The total is stored as two 32-bit halves: a high half of 1 and a low half of 0 mean
    // 4294967296 bytes. A double holds such whole numbers exactly up to 2 to the 53rd.
    const double sampleBytes = double(fields.sampleBytesLow) + double(fields.sampleBytesHigh) * 4294967296.0;
    info.description = Describe(format, CreatorText(fields.productCode, fields.writerVersion), sampleBytes, library,
                                std::to_string(fields.instrumentCount), std::to_string(fields.groupCount),
                                std::to_string(fields.zoneCount));
    // The address field may fill its array without a terminating zero, so the length search is
    // bounded by the array's size.
    info.webAddress.assign(reinterpret_cast<const char*>(fields.url), strnlen(reinterpret_cast<const char*>(fields.url), sizeof fields.url));
    return info;
}

bool IsSampleRow(const FileRowData& row)
{
    // The row's kind decides first; the path is examined only for other kinds, and a converter
    // location is ruled out before its file type is asked for.
    return IsSampleKind(row.kind) ||
           (row.path.GetKind() != PathKind::ConverterLocation && GetAudioFileType(row.path, false));
}

BrowserRowInfo DescribeBrowserRow(const FileRowData* row)
{
    if (row == nullptr)
        return {"nothing selected", 0, {}, {}};
    if (IsSampleRow(*row))
        return DescribeSample(row->path);
    if (row->kind != BrowserKindInstrument && row->kind != BrowserKindMulti && row->kind != BrowserKindBank)
        return {};
    unsigned char header[ContainerFileHeader::Size] = {};
    const bool read = ReadPatchHeader(row->path, header);
    // The null pointer, not the zeroed buffer, tells DescribePatchHeader that reading failed;
    // zeros would be taken for a first-generation header or whatever else they matched.
    return DescribePatchHeader(read ? header : nullptr, FileName(row->path));
}
