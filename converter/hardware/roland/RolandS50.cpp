/*
 * Turns the patches, tones and waves of an S-50 or S-550 disk into an object image with the
 * section layout used for S-7xx objects. ReadRolandS50 places the named patches, makes one partial
 * and one sample of each tone it keeps, renumbers the patches' keys to those partials and appends
 * the waves. RecomputeRolandObjectSizes then adds up the sizes from the samples upward. The steps
 * depend on that order, as each uses numbers or sizes the earlier ones settled. The other
 * functions read patch names, number patches and widen packed 12-bit waves.
 */
#include "converter/hardware/roland/RolandS50.h"

#include "converter/hardware/roland/RolandDisk.h"
#include "converter/hardware/roland/RolandImage.h"

#include "converter/files/FileUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"

#include <algorithm>
#include <array>
#include <set>

namespace {

constexpr int32_t Tones = 32;
constexpr int32_t ToneArea = 0x1200, ToneUse = 0x220D, WaveArea = 9216;
// Byte positions in the image's fixed part. The sections adjoin: 16 patch records of 512 bytes
// reach from 3072 to 0x2C00, and 32 partials of 128 bytes from there to 0x3C00, so more patches or
// tones would run into the next section. The sector table in ReadRolandS50 must agree: 0x2C00 /
// 512 = 22.
constexpr int32_t PatchDir = 512, PartialDir = 0x400, SampleDir = 0x800, PatchRecords = 3072,
                  PartialRecords = 0x2C00, SampleRecords = 0x3C00, FixedBytes = 0x4800;
constexpr uint8_t NoTone = 0xDF;

// Start values of each partial. ReadRolandS50 replaces only bytes 0 to 18, 21 and 22, so the other
// settings come from here whatever the tone holds.
constexpr std::array<uint8_t, 128> PartialTemplate = {
    0x47, 0x54, 0x52, 0x3A, 0x27, 0x46, 0x6C, 0x79, 0x20, 0x53, 0x74, 0x65, 0x65, 0x6C, 0x41, 0x43,
    0xFF, 0xFF, 0x08, 0x7F, 0x00, 0x00, 0x07, 0x01, 0x00, 0x7F, 0x00, 0x00, 0x00, 0x7F, 0x7F, 0xFF,
    0xFF, 0xFF, 0x08, 0x7F, 0x00, 0x00, 0x03, 0x01, 0x00, 0x7F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,
    0xFF, 0xFF, 0x08, 0x7F, 0x00, 0x00, 0x00, 0x01, 0x00, 0x7F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0xFF, 0xFF, 0x08, 0x7F, 0x00, 0x00, 0x00, 0x01, 0x00, 0x7F, 0x00, 0xFF, 0x7F, 0x00, 0x01, 0x00,
    0x00, 0x00, 0x00, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x78, 0x7F, 0x3F, 0x00, 0x3C, 0x00, 0x00, 0x00,
    0x01, 0x19, 0x00, 0x00, 0x7F, 0x7F, 0x7F, 0x01, 0x0A, 0x0A, 0x0A, 0x00, 0x3C, 0x00, 0x00, 0x00,
    0x00, 0x66, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
constexpr std::array<uint8_t, 16> PatchTemplate = {0x00, 0x7F, 0x00, 0x7F, 0xFF, 0x00, 0x00, 0x00,
                                                   0x00, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00};

int U8(const ByteBuffer& b, int64_t at) { return at >= 0 && at < b.Size() ? b.Data()[at] : 0; }
int32_t Be24(const ByteBuffer& b, int64_t at) { return U8(b, at) << 16 | U8(b, at + 1) << 8 | U8(b, at + 2); }
void Put24(ByteBuffer& b, int32_t at, int32_t v)
{
    for (int i = 0; i < 3; ++i)
        b.Data()[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// "S50:" and the first 12 characters of the name, padded with spaces.
void PutLabel(ByteBuffer& b, int32_t at, std::u16string_view name)
{
    b.PutTextAtOffset("S50:", at);
    std::u16string label(TextUtil::Left(12, name));
    label.resize(12, u' ');
    b.PutAnsiText(label, at + 4);
}

// count bytes from offset of the source; zeros past its end.
ByteBuffer Bytes(const ByteBuffer& source, int64_t offset, int32_t count)
{
    ByteBuffer bytes;
    bytes.Allocate(count);
    if (offset < source.Size())
        ByteBuffer::CopyBytes(source, static_cast<int32_t>(offset), count, bytes, 0);
    return bytes;
}

} // namespace

// Turns characters outside 32 to 125 into spaces and trims the end, so a record of zeros gets an
// empty name. The functions below take an empty name as the sign of an unused record.
std::u16string GetRolandS50Name(const ByteBuffer& buffer, int32_t position)
{
    std::u16string name;
    for (int i = 0; i < 16; ++i) {
        const int c = U8(buffer, int64_t(position) + i);
        name += c < 32 || c > 125 ? u' ' : static_cast<char16_t>(c);
    }
    return TextUtil::TrimRight(name);
}

// Gives the number under which ReadRolandS50 places a patch of 256 bytes, as both pass over
// unnamed records. With records 0 and 2 named and 1 blank, offset 512 gives 1. An offset between
// records, past the 16th or at a blank one gives -1.
int RolandS50PatchIndex(const ByteBuffer& area, int64_t offset)
{
    constexpr int32_t Records = 16, RecordBytes = 256;
    if (offset < 0 || offset % RecordBytes != 0 || offset / RecordBytes >= Records ||
        GetRolandS50Name(area, static_cast<int32_t>(offset)).empty())
        return -1;
    int index = 0;
    for (int32_t at = 0; at < offset; at += RecordBytes)
        if (!GetRolandS50Name(area, at).empty())
            ++index;
    return index;
}

// Three bytes hold two 12-bit samples, and each becomes the top of a 16-bit word. Hex bytes 12 34
// 56 give 0x1230 and 0x5640: the middle byte lends its high half to the first and its low half to
// the second. An incomplete last group is filled up with zeros, and the result is rounded up to
// whole clusters.
void UnpackRolandS50Samples(ByteBuffer& buffer)
{
    const int64_t groups = (int64_t(buffer.Size()) + 2) / 3;
    const int64_t size = (groups * 4 + RolandClusterBytes - 1) / RolandClusterBytes * RolandClusterBytes;
    ByteBuffer words;
    words.Allocate(static_cast<int32_t>(size));
    for (int64_t g = 0; g < groups; ++g) {
        const int b0 = U8(buffer, 3 * g), b1 = U8(buffer, 3 * g + 1), b2 = U8(buffer, 3 * g + 2);
        words.PutInt16LE(static_cast<int32_t>(4 * g), static_cast<int16_t>(b0 * 256 + (b1 & 0xF0)));
        words.PutInt16LE(static_cast<int32_t>(4 * g + 2), static_cast<int16_t>(b2 * 256 + (b1 & 0x0F) * 16));
    }
    buffer = std::move(words);
}

// Works from the bottom up, as each loop adds sizes that the one before it wrote at byte 30 of the
// directory entries. Section starts in the header count in sectors of 512 bytes. A sum keeps its
// low 16 bits.
void RecomputeRolandObjectSizes(ByteBuffer& image)
{
    const auto section = [&](int32_t at) { return int64_t(image.GetInt32LE(at)) * 512; };
    const auto count = [&](int32_t at) { return image.GetUInt16LE(at); };
    const auto size = [&](int32_t dirAt, int index) {
        return image.GetUInt16LE(static_cast<int32_t>(section(dirAt) + 32 * int64_t(index) + 30));
    };
    const auto setSize = [&](int32_t dirAt, int index, int value) {
        image.PutInt16LE(static_cast<int32_t>(section(dirAt) + 32 * int64_t(index) + 30), static_cast<int16_t>(value));
    };
    for (int r = 0; r < count(82); ++r) {
        int sum = 0;
        for (const int offset : {16, 32, 48, 64}) {
            const int s = image.GetInt16LE(static_cast<int32_t>(section(64) + 128 * int64_t(r) + offset));
            if (s >= 0)
                sum += size(48, s);
        }
        setSize(44, r, sum & 0xFFFF);
    }
    for (int q = 0; q < count(80); ++q) {
        // A partial counts once per patch however many keys play it: partials of 8 and 5 clusters
        // spread over 88 keys make 13. The other loops add each filled slot, repeats included.
        std::set<int> partials;
        int sum = 0;
        for (int k = 0; k < 88; ++k) {
            const int r = image.GetUInt16LE(static_cast<int32_t>(section(60) + 512 * int64_t(q) + 256 + 2 * k));
            if (r != RolandEmptySlot && partials.insert(r).second)
                sum += size(44, r);
        }
        setSize(40, q, sum & 0xFFFF);
    }
    for (int p = 0; p < count(78); ++p) {
        int sum = 0;
        for (int i = 0; i < 32; ++i) {
            const int q = image.GetUInt16LE(static_cast<int32_t>(section(56) + 512 * int64_t(p) + 256 + 2 * i));
            if (q != RolandEmptySlot)
                sum += size(40, q);
        }
        setSize(36, p, sum & 0xFFFF);
    }
    for (int v = 0; v < count(76); ++v) {
        int sum = 0;
        for (int i = 0; i < 64; ++i) {
            const int p = image.GetUInt16LE(static_cast<int32_t>(section(52) + 256 * int64_t(v) + 32 + 2 * i));
            if (p < 0x8000)
                sum += size(36, p);
        }
        setSize(32, v, sum & 0xFFFF);
    }
}

// With a path, source is filled from the file; without one it must already hold the disk's data.
// Answers 2 with source replaced by the image, or 1 when the file can't be read, is too short or
// no patch has a name; source then holds no image.
int ReadRolandS50(std::u16string_view path, std::u16string_view name, ByteBuffer& source)
{
    int patchCount = 16, patchBytes = 256;
    int32_t segment = 0x6000;
    const bool file = !path.empty();
    if (file) {
        if (!FileUtil::ReadFileToBuffer(source, path) || source.Size() <= RolandS50FileHeader) {
            WriteLogLine(std::u16string(path) + u": no S-50/S-550 data after its first 0xFC00 bytes");
            return 1;
        }
        if (source.GetText(1, 4, 6) == u"S-50 M") {
            patchCount = 8;
            patchBytes = 512;
        }
        source.RemoveRange(0, RolandS50FileHeader);
        // A file's waves are packed: 0x4800 bytes widen by 4 / 3 to 0x6000, the size of a segment
        // in a source given without a path.
        segment = 0x4800;
    }
    ByteBuffer image;
    image.Allocate(FixedBytes);
    PutLabel(image, 0, name);
    image.Data()[16] = 0x42;
    const std::pair<int32_t, int32_t> sections[] = {{40, 1}, {44, 2}, {48, 4}, {60, 6}, {64, 22}, {68, 30}, {72, 36}};
    for (const auto& [at, sector] : sections)
        image.PutInt32LE(at, sector);
    int placed = 0;
    for (int k = 0; k < patchCount; ++k) {
        const int32_t from = k * patchBytes;
        const std::u16string patchName = GetRolandS50Name(source, from);
        if (patchName.empty())
            continue;
        const int32_t record = PatchRecords + 512 * placed, entry = PatchDir + 32 * placed;
        PutLabel(image, record, patchName);
        ByteBuffer::CopyBytes(image, record, 16, image, entry);
        image.Data()[entry + 16] = 0x42;
        std::copy(PatchTemplate.begin(), PatchTemplate.end(), image.Data() + record + 16);
        // MapRolandZone reads 224 and 225 as the bend range down and up, 240 as a controller
        // number and 241 as its signed amount, where 0xF4 is -12.
        image.Data()[record + 224] = 2;
        image.Data()[record + 225] = 2;
        image.Data()[record + 240] = 1;
        image.Data()[record + 241] = 0xF4;
        for (int i = 0; i < 109; ++i) {
            int tone = patchBytes == 512 ? U8(source, int64_t(from) + 50 + i) : U8(source, int64_t(from) + 26 + i);
            if (patchBytes == 512 && tone >= 31)
                tone = NoTone;
            image.PutInt16LE(record + 256 + 2 * i, static_cast<int16_t>(tone == NoTone ? 0xFFFF : tone));
        }
        ++placed;
    }
    image.PutInt16LE(80, static_cast<int16_t>(placed));
    if (placed == 0)
        return 1;
    // Leads from a tone's number in the source to its number among the kept tones, or to -1 if it
    // was dropped. If tone 2 alone is dropped, tone 3 becomes 2.
    std::array<int, Tones> map{};
    int tones = 0;
    for (int t = 0; t < Tones; ++t) {
        const int32_t tone = ToneArea + 128 * t;
        map[static_cast<std::size_t>(t)] = -1;
        const std::u16string toneName = source.GetText(1, tone, 8);
        if (toneName.empty() || U8(source, ToneUse + 16 * t) >= 2)
            continue;
        const int n = tones++;
        map[static_cast<std::size_t>(t)] = n;
        const int32_t partial = PartialRecords + 128 * n;
        std::copy(PartialTemplate.begin(), PartialTemplate.end(), image.Data() + partial);
        std::u16string padded = toneName;
        padded.resize(16, u' ');
        image.PutAnsiText(padded, partial);
        image.PutInt16LE(partial + 16, static_cast<int16_t>(n));
        // MapRolandZone multiplies this signed byte by 12.5 for the key tracking amount, so a
        // source value of 1 is stored as 8 and gives 100. The next two bytes tune the slot in
        // semitones and cents.
        image.Data()[partial + 18] = static_cast<uint8_t>(U8(source, tone + 105) * 8);
        image.Data()[partial + 21] = static_cast<uint8_t>(U8(source, tone + 36));
        image.Data()[partial + 22] = static_cast<uint8_t>(U8(source, tone + 37));
        const std::u16string label = image.GetText(1, partial, 12);
        PutLabel(image, PartialDir + 32 * n, label);
        image.Data()[PartialDir + 32 * n + 16] = 0x43;
        PutLabel(image, SampleDir + 32 * n, label);
        image.Data()[SampleDir + 32 * n + 16] = 0x44;
        const int32_t sample = SampleRecords + 48 * n;
        PutLabel(image, sample, label);
        Put24(image, sample + 17, Be24(source, tone + 16));
        Put24(image, sample + 21, Be24(source, tone + 22));
        Put24(image, sample + 25, Be24(source, tone + 19));
        Put24(image, sample + 29, Be24(source, tone + 22));
        Put24(image, sample + 33, Be24(source, tone + 19));
        const int loop = U8(source, tone + 25);
        if (loop != 1 && loop != 2)
            WriteLogLine(u"S50 loop: " + TextUtil::IntToString(loop));
        // In MapRolandZone 2 means a sample without a loop, while 4 and 0 both fall to its looped
        // case.
        image.Data()[sample + 36] = static_cast<uint8_t>(loop == 2 ? 2 : loop == 1 ? 4 : 0);
        image.Data()[sample + 44] = 4;
        image.Data()[sample + 45] = static_cast<uint8_t>(U8(source, tone + 12));
    }
    image.PutInt16LE(82, static_cast<int16_t>(tones));
    image.PutInt16LE(84, static_cast<int16_t>(tones));
    for (int q = 0; q < placed; ++q)
        for (int k = 0; k < 88; ++k) {
            const int32_t slot = PatchRecords + 512 * q + 256 + 2 * k;
            const int tone = image.GetUInt16LE(slot);
            if (tone == RolandEmptySlot)
                continue;
            const int n = tone < Tones ? map[static_cast<std::size_t>(tone)] : -1;
            image.PutInt16LE(slot, static_cast<int16_t>(n < 0 ? 0xFFFF : n));
        }
    for (int t = 0; t < Tones; ++t) {
        const int n = map[static_cast<std::size_t>(t)];
        const int32_t tone = ToneArea + 128 * t;
        const int segments = U8(source, tone + 15);
        if (n < 0 || segments == 0)
            continue;
        // A tone finds its wave by a group of 18 segments and a segment within it. In a file,
        // group 1 and segment 2 give 9216 + 18432 * 20 = 377856.
        const int64_t at = WaveArea + int64_t(segment) * (18 * U8(source, tone + 13) + U8(source, tone + 14));
        // A tone keeps no more of its wave than the source holds, so that a
        // short file does not grow into megabytes of silence.
        const int64_t claimed = int64_t(segment) * segments;
        const int64_t held = std::clamp<int64_t>(source.Size() - at, 0, claimed);
        if (held < claimed)
            WriteLogLine(u"Roland: the wave of tone " + TextUtil::IntToString(t) + u" lies past the source; cut to it");
        if (held == 0)
            continue;
        ByteBuffer wave = Bytes(source, at, static_cast<int32_t>(held));
        if (file)
            UnpackRolandS50Samples(wave);
        wave.PadToMultiple(RolandClusterBytes);
        const int clusters = wave.Size() / RolandClusterBytes;
        // Taken before the wave is appended, as the image's present size is where the wave will
        // start. Padding each wave to whole clusters keeps the next start exact.
        image.PutInt16LE(SampleDir + 32 * n + 28, static_cast<int16_t>(image.Size() / RolandClusterBytes));
        image.PutInt16LE(SampleDir + 32 * n + 30, static_cast<int16_t>(clusters));
        image.PutInt16LE(SampleRecords + 48 * n + 42, static_cast<int16_t>(clusters));
        wave.AppendTo(image);
    }
    // Needs the patch and partial counts in the header and the cluster count of each sample, so it
    // comes after the waves.
    RecomputeRolandObjectSizes(image);
    source = std::move(image);
    return 2;
}
