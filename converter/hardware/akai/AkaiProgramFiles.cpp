/*
 * Rebuilds a stand-alone Akai program file, and the sample files lying beside it, as a volume
 * image in memory. The image starts with a directory whose entry 0 is the program or multi; the
 * program follows at ImageDirectorySize, and the samples come after it, each padded to whole
 * blocks. ReadAkaiMesaFile first decodes the file's records into plain bytes, while ReadPulsar
 * takes the file's bytes as they are. Both then walk the four zones of each keygroup, look for a
 * file for each new sample name, report it through AddSourceObject and append the converted sample
 * with its directory entry.
 */
#include "converter/hardware/akai/AkaiProgramFiles.h"

#include "converter/samples/AkaiNames.h"
#include "converter/files/FileUtil.h"
#include "converter/sources/FolderSearch.h"
#include "converter/samples/OutputSamples.h"
#include "converter/files/PathUtil.h"
#include "converter/samples/SampleHeaders.h"
#include "converter/files/SessionLog.h"
#include "converter/sources/SourceDetection.h"
#include "converter/text/TextUtil.h"
#include "converter/hardware/akai/AkaiDisk.h"

#include <algorithm>

namespace akai {

namespace {

constexpr int MaxMultiRecords = 101;
// The directory slots of a program file's samples end with the S1000
// directory.
constexpr int32_t LastSlot = S1000DirectoryBytes - EntrySize;

int Byte(const ByteBuffer& buffer, int64_t offset)
{
    return offset >= 0 && offset < buffer.Size() ? buffer.Data()[offset] : 0;
}

// The first keygroup starts with the byte 2, so finding it at 150 means the shorter S1000 records;
// anything else there counts as S3000.
int ProgramType(const ByteBuffer& program, int32_t at) { return Byte(program, at + 150) == 2 ? S1000Program : S3000Program; }
int32_t Stride(int type) { return type == S1000Program ? 150 : 192; }

bool Contains(const TextList& list, std::u16string_view name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

// A file beside the program for a name read from it, kept in its folder.
std::u16string Beside(std::u16string_view program, std::u16string_view name)
{
    return PathUtil::GetFolder(program) + PathUtil::MakePathComponent(name);
}

// Directory entries hold a block number, not a byte offset, so each object has to start on a block
// boundary. Padding after each one keeps the image's size ready as the start of the next.
void AppendObject(ByteBuffer& image, const ByteBuffer& object)
{
    object.AppendTo(image);
    image.PadToMultiple(BlockSize);
}

// A mono WAV or AIFF file as an Akai sample object named name: an Akai
// header, then the 16-bit words little-endian. False for a file that is
// not one channel.
bool AkaiSampleObject(const ByteBuffer& file, FileType type, std::u16string_view name, ByteBuffer& object)
{
    CWAVFileInfo info;
    GetWAVInfoFromBuffer(file, info, type);
    if (info.channels != 1)
        return false;
    info.name = std::u16string(name);
    ByteBuffer header, trailer;
    BuildOutputSample(header, trailer, 2, info, 201, 0);
    ByteBuffer data;
    // A negative length from the file's header counts as no data.
    data.Allocate(std::max(0, info.dataLength));
    ByteBuffer::CopyBytes(file, info.dataOffset, info.dataLength, data, 0);
    // Type 199 holds its words big-endian, so they are swapped; type 198 already has the order
    // wanted.
    if (type == 199)
        data.SwapSampleByteOrder(16);
    object = std::move(header);
    data.AppendTo(object);
    return true;
}

// Decodes the records of a MESA file into the bytes they carry.
ByteBuffer DecodeMesa(const ByteBuffer& file, bool multi)
{
    ByteBuffer decoded;
    // The two layouts differ throughout. A multi starts its records at byte 8 with little-endian
    // lengths and has no record count, so it ends at a length of 16 or less, or after
    // MaxMultiRecords. A program stores its last record's number big-endian at byte 8 and starts
    // the records at byte 12.
    int64_t at = multi ? 8 : 12;
    const int64_t records = multi ? MaxMultiRecords : int64_t(file.GetUInt32BE(8)) + 1;
    std::vector<uint8_t> bytes;
    for (int64_t r = 0; r < records && at + 4 <= file.Size(); ++r) {
        const uint32_t stored = multi ? static_cast<uint32_t>(file.GetInt32LE(int32_t(at))) : file.GetUInt32BE(int32_t(at));
        if (multi && stored <= 16)
            break;
        // An odd length in a program file is rounded down for decoding only; the step to the next
        // record still uses the stored length.
        const int64_t length = multi ? stored : stored & ~1u;
        const int64_t message = at + 4;
        const int header = Byte(file, message + 3) == 9 ? 8 : multi ? 12 : 7;
        // The header and the closing byte carry no data. With a length of 12 and a header of 7,
        // (12 - 2 - 7) / 2 + 1 gives 2 pairs, the bytes 7 to 10 of the message.
        if (length - 2 >= header) {
            // Decoding stops at the end of the file.
            const int64_t count = std::min((length - 2 - header) / 2 + 1, (file.Size() - message - header + 1) / 2);
            for (int64_t i = 0; i < count; ++i) {
                const int64_t pair = message + header + 2 * i;
                // Each byte travels as two nibbles, the low one first: 0x05 then 0x0A gives 0xA5.
                // If the file ends inside a pair, Byte supplies 0 for the high nibble.
                bytes.push_back(static_cast<uint8_t>((Byte(file, pair) & 0x0F) + 16 * (Byte(file, pair + 1) & 0x0F)));
            }
        }
        at = message + stored;
    }
    decoded.Allocate(static_cast<int32_t>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), decoded.Data());
    return decoded;
}

} // namespace

ByteBuffer DecodeAkaiMesaFile(std::u16string_view path)
{
    ByteBuffer file;
    FileUtil::ReadFileToBuffer(file, path);
    return DecodeMesa(file, file.GetText(1, 0, 8) == u"MULTI001");
}

// Fills one directory entry at byte offset slot. dataOffset must be a multiple of BlockSize, as
// only the block number is kept, and a signature of 0 selects a default by type.
void WriteAkaiDirectoryEntry(ByteBuffer& image, int32_t slot, std::u16string_view name, int type, int32_t size,
                             int32_t dataOffset, int16_t signature)
{
    ByteBuffer entry;
    entry.Allocate(EntrySize);
    StringToAkaiName(entry, 0, TextUtil::Left(12, name));
    // Characters beyond the name are spaces, never the digit the encoding
    // gives characters without a code.
    for (std::size_t i = std::min<std::size_t>(name.size(), 12); i < 12; ++i)
        entry.Data()[i] = 10;
    for (int i = 12; i < 16; ++i)
        entry.Data()[i] = 0x20;
    entry.Data()[16] = static_cast<uint8_t>(type);
    entry.PutInt32LE(17, size & 0xFFFFFF);
    // Must come after the size: that write covers bytes 17 to 20 and so clears the low byte of the
    // block number.
    entry.PutInt16LE(20, static_cast<int16_t>(dataOffset / BlockSize));
    entry.PutInt16LE(22, signature != 0 ? signature : static_cast<int16_t>(type == S1000Program ? 2321 : 806));
    ByteBuffer::CopyBytes(entry, 0, EntrySize, image, slot);
}

// Returns 1 as soon as a named sample has no file, leaving the image and items as filled so far,
// and 2 otherwise.
int ReadAkaiMesaFile(std::u16string_view path, ByteBuffer& image, SamplerObjectList& items)
{
    ByteBuffer file;
    FileUtil::ReadFileToBuffer(file, path);
    const bool multi = file.GetText(1, 0, 8) == u"MULTI001";
    const ByteBuffer object = DecodeMesa(file, multi);
    image.Allocate(ImageDirectorySize);
    object.AppendTo(image);
    image.PadToMultiple(BlockSize);
    const int type = multi ? S3000Multi : ProgramType(image, ImageDirectorySize);
    // The object carries its own name at byte 3, already in Akai characters, so it is copied
    // without conversion.
    ByteBuffer::CopyBytes(image, ImageDirectorySize + 3, 12, image, 0);
    const uint8_t fixed[] = {1, 0, 0, 1};
    std::copy(fixed, fixed + 4, image.Data() + 12);
    image.Data()[16] = static_cast<uint8_t>(type);
    // The entry's size is the object's: the low byte alone would cut it.
    image.PutInt32LE(17, object.Size() & 0xFFFFFF);
    image.PutInt16LE(20, 2);
    image.Data()[22] = 0x11;
    image.Data()[23] = 0x04;
    // The zone walk below fits programs only, so a multi is complete here.
    if (multi)
        return 2;

    // Keygroup k starts k strides after the program, as the header takes up one stride itself:
    // with 150 bytes, keygroup 2 is at 300.
    const int32_t stride = Stride(type);
    const int keygroups = Byte(image, ImageDirectorySize + 42);
    TextList seen;
    int32_t slot = EntrySize;
    for (int k = 1; k <= keygroups; ++k)
        for (int z = 0; z < 4; ++z) {
            const int32_t zone = ImageDirectorySize + k * stride + 34 + EntrySize * z;
            // The limit is the decoded object's end, not the image's, so that the block padding is
            // not read as zones.
            if (zone + 12 > ImageDirectorySize + object.Size())
                return 2;
            const std::u16string name = AkaiNameToString(image, zone);
            // A sample shared by several zones is looked up and stored once.
            if (name.empty() || Contains(seen, name))
                continue;
            seen.push_back(name);
            TextList candidates = {name + u".wav"};
            const std::u16string suffix = TextUtil::Right(2, name);
            // A full-length name may be one side of a stereo pair: "PIANO     -L" also tries
            // "PIANO.wav". The candidates are tried in order and the first existing file is taken.
            if (name.size() == 12 && (suffix == u"-L" || suffix == u"-R"))
                candidates.push_back(TextUtil::TrimRight(TextUtil::Left(10, name)) + u".wav");
            candidates.insert(candidates.end(), {name + u".s", name, AkaiNameToStringUntrimmed(image, zone)});
            std::u16string sample;
            for (const std::u16string& candidate : candidates)
                if (FileUtil::FileExists(Beside(path, candidate))) {
                    sample = Beside(path, candidate);
                    break;
                }
            if (sample.empty()) {
                WriteLogLine(u"MESA sample not found: " + name);
                return 1;
            }
            const std::u16string extension = PathUtil::GetExtensionLower(sample);
            const FileType kind = extension == u".wav" ? 198 : extension == u".s" ? 201 : DetectFileType(sample);
            if (kind == 198 || kind == 199 || kind == 201)
                AddSourceObject(items, sample, -1);
            if (kind == 198 || kind == 199) {
                ByteBuffer bytes, converted;
                FileUtil::ReadFileToBuffer(bytes, sample);
                if (slot <= LastSlot && AkaiSampleObject(bytes, kind, name, converted)) {
                    // The entry is written before the object is appended because image.Size() is
                    // at this point the offset where the object will land.
                    WriteAkaiDirectoryEntry(image, slot, AkaiNameToString(converted, 3), type + 3, converted.Size(),
                                            image.Size(), 0);
                    AppendObject(image, converted);
                }
            }
            slot += EntrySize;
        }
    return 2;
}

// Unlike ReadAkaiMesaFile, goes on after a missing sample and returns 2 all the same. An ".sts"
// file gets no sample lookup at all.
int ReadPulsar(std::u16string_view path, ByteBuffer& image, SamplerObjectList& items)
{
    ByteBuffer file;
    FileUtil::ReadFileToBuffer(file, path);
    const bool sts = PathUtil::GetExtensionLower(path) == u".sts";
    const int type = ProgramType(file, 0);
    const int32_t stride = Stride(type);
    int keygroups = Byte(file, 42);
    // Whatever follows the last keygroup in an ".sts" file is cut off; a shorter file keeps its
    // size.
    if (sts)
        file.Resize(std::min(file.Size(), (keygroups + 1) * stride));
    image.Allocate(ImageDirectorySize);
    const int32_t program = ImageDirectorySize;
    file.AppendTo(image);
    if (sts)
        for (int32_t i = 160; i < 192; ++i)
            if (program + i < image.Size())
                image.Data()[program + i] = 0;
    ByteBuffer::CopyBytes(image, program + 3, 12, image, 0);
    for (int i = 12; i < 16; ++i)
        image.Data()[i] = 0x20;
    image.Data()[16] = static_cast<uint8_t>(type);
    image.PutInt32LE(17, ((keygroups + 1) * stride) & 0xFFFFFF);
    // A provisional block number: the pass at the end sets it from ImageDirectorySize.
    image.PutInt16LE(20, 1);
    image.Data()[22] = 0x11;
    image.Data()[23] = 0x09;
    image.PadToMultiple(BlockSize);
    // The program's keygroups end where the file does.
    keygroups = std::min(keygroups, file.Size() / stride - 1);
    // Rewrites the word at byte 1 of the header and of each keygroup. In an S1000 program it is
    // the offset of the record that follows: 150, 300, 450 and so on.
    for (int j = 0; j <= keygroups; ++j)
        image.PutInt16LE(program + j * stride + 1,
                         static_cast<int16_t>(type == S1000Program ? 150 * (j + 1) : 36876 + 12 * j));

    bool missed = false;
    if (!sts) {
        TextList seen;
        int32_t slot = EntrySize;
        // Taken from the program's entry so that the samples' entries carry the same bytes 22 and
        // 23.
        const int16_t signature = image.GetInt16LE(22);
        for (int k = 1; k <= keygroups; ++k)
            for (int z = 0; z < 4; ++z) {
                const int32_t zone = program + k * stride + 34 + EntrySize * z;
                const std::u16string name = AkaiNameToString(image, zone);
                if (name.empty() || Contains(seen, name))
                    continue;
                seen.push_back(name);
                std::u16string entryName = name;
                const std::u16string suffix = TextUtil::Right(2, name);
                // Moves the side suffix to the last two of the 12 characters: "KICK-L" becomes
                // "KICK", six spaces and "-L". The file is still sought under the name as it was
                // read.
                if (name.size() < 12 && (suffix == u"-L" || suffix == u"-R")) {
                    std::u16string stem = TextUtil::Left(int(name.size()) - 2, name);
                    stem.resize(10, u' ');
                    entryName = stem + suffix;
                    StringToAkaiName(image, zone, entryName);
                }
                std::u16string sample;
                for (const std::u16string& candidate : {name + u".s", name + u".wav"})
                    if (FileUtil::FileExists(Beside(path, candidate))) {
                        sample = Beside(path, candidate);
                        break;
                    }
                if (sample.empty()) {
                    WriteLogLine(u"PULSAR MISSING SAMPLE: " + name);
                    missed = true;
                    continue;
                }
                AddSourceObject(items, sample, -1);
                ByteBuffer bytes;
                FileUtil::ReadFileToBuffer(bytes, sample);
                // A WAV file becomes an Akai sample object; an Akai sample
                // file is taken as it is, named as the program names it.
                ByteBuffer object;
                if (PathUtil::GetExtensionLower(sample) == u".wav") {
                    // A WAV file of more than one channel has no Akai form.
                    if (!AkaiSampleObject(bytes, 198, entryName, object)) {
                        WriteLogLine(u"PULSAR SAMPLE NOT MONO: " + sample);
                        continue;
                    }
                } else {
                    object = std::move(bytes);
                    StringToAkaiName(object, 3, entryName);
                }
                // With the directory full, further samples stay out of the image, though they have
                // already been passed to AddSourceObject.
                if (slot > LastSlot)
                    continue;
                WriteAkaiDirectoryEntry(image, slot, entryName, type + 3, object.Size(), image.Size(), signature);
                slot += EntrySize;
                AppendObject(image, object);
            }
    }
    // Closes the gaps left by keygroups with four unnamed zones. If keygroup 2 of 3 is such a one,
    // keygroup 3 moves into its place and the count becomes 2. Walking upwards is essential: a
    // keygroup only moves down, onto a place already examined.
    if (missed) {
        int kept = 0;
        for (int k = 1; k <= keygroups; ++k) {
            const int32_t keygroup = program + k * stride;
            bool named = false;
            for (int z = 0; z < 4; ++z)
                named = named || !AkaiNameToString(image, keygroup + 34 + EntrySize * z).empty();
            if (!named)
                continue;
            ++kept;
            if (kept != k)
                ByteBuffer::MoveBytes(stride, keygroup, image, program + kept * stride, image);
        }
        keygroups = kept;
        image.Data()[program + 42] = static_cast<uint8_t>(keygroups);
        image.PutInt32LE(17, ((keygroups + 1) * stride) & 0xFFFFFF);
        // The size just written has cleared byte 20, so the block number is put back.
        image.PutInt16LE(20, 1);
    }
    // Gives each entry its start block by adding up the sizes before it, rounded up to whole
    // blocks: BlockSize + 1 bytes take two. It relies on the objects lying in directory order
    // without gaps, and stops at the first entry whose type byte is 0.
    int64_t position = ImageDirectorySize;
    for (int32_t entry = 0; entry < S1000DirectoryBytes && image.Data()[entry + 16] != 0; entry += EntrySize) {
        image.PutInt16LE(entry + 20, static_cast<int16_t>(position / BlockSize));
        position += (int64_t(image.GetIntLE(entry + 17, 3) & 0xFFFFFF) + BlockSize - 1) / BlockSize * BlockSize;
    }
    return 2;
}

} // namespace akai
