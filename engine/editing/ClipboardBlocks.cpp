/*
 * Turns a ClipboardContents holder into the bytes of a zone or group block and back. Writing sizes
 * a zeroed buffer from the holder's counts and fills it in order, so bytes passed over with Seek
 * stay zero. A group block ends in the same two sections a zone block consists of, which is why
 * both kinds share WriteZoneSections and ReadZoneSections. Reading checks the counts against the
 * block's size, then the records' values, and last the slice stream, which needs the records in
 * place. Each write function must keep the field order of its read counterpart.
 */
#include "engine/editing/ClipboardBlocks.h"

#include "engine/editing/ClipboardContents.h"
#include "engine/editing/GroupClipImageCodec.h"

#include <cmath>

namespace {

// Where zoneVolume starts in a record. The fields before it take 4 + 320 + 2 * 4 + 9 * 2 = 350
// bytes, so two bytes of padding follow the last fade. From here come 16 bytes and eight loops of
// 28, which gives 352 + 16 + 224 = 592, the ZoneClipRecordSize.
constexpr size_t VolumeOffset = 352;
constexpr size_t LoopSize = 28;

void WriteCount(ClipWriter& writer, size_t count)
{
    writer.I32(int32_t(count));
    for (int i = 0; i < 3; ++i)
        writer.U32(0);
}

void WriteLoop(ClipWriter& writer, const SampleLoop& loop)
{
    const size_t base = writer.Position();
    writer.I32(loop.loopStart);
    writer.I32(loop.loopLength);
    writer.I32(loop.loopCount);
    writer.Bool(loop.alternatingLoop);
    writer.U8(loop.mode);
    writer.U8(loop.changed);
    // Padding fills the gap between the small fields and offset 16, and two more bytes after
    // version bring the loop to its 28.
    writer.Seek(base + 16);
    writer.F32(loop.loopTuning);
    writer.I32(loop.xfadeLength);
    writer.U16(loop.version);
    writer.Seek(base + LoopSize);
}

void WriteZoneRecord(ClipWriter& writer, const ZoneClipRecord& record)
{
    const size_t base = writer.Position();
    writer.I32(record.groupImageIndex);
    writer.Text(record.location, sizeof record.location);
    writer.I32(record.sampleStart);
    writer.I32(record.sampleEnd);
    for (int16_t v : {record.lowKey, record.highKey, record.lowVelocity, record.highVelocity, record.rootKey,
                      record.fadeLowVelo, record.fadeHighVelo, record.fadeLowKey, record.fadeHighKey})
        writer.I16(v);
    writer.Seek(base + VolumeOffset);
    writer.F32(record.zoneVolume);
    writer.F32(record.zonePan);
    writer.F32(record.zoneTune);
    writer.I32(record.frameCount);
    for (const SampleLoop& loop : record.loops)
        WriteLoop(writer, loop);
}

void WriteZoneSections(ClipWriter& writer, const ClipboardContents& contents)
{
    WriteCount(writer, contents.zoneRecords.size());
    for (const auto& record : contents.zoneRecords)
        WriteZoneRecord(writer, *record);
    WriteCount(writer, contents.sliceEntries.size());
    for (const ClipSliceEntry& entry : contents.sliceEntries) {
        writer.I32(entry.first);
        writer.I32(entry.second);
    }
}

bool ReadLoop(ClipReader& reader, SampleLoop& loop)
{
    const size_t base = reader.Position();
    loop.loopStart = reader.I32();
    loop.loopLength = reader.I32();
    loop.loopCount = reader.I32();
    loop.alternatingLoop = reader.Bool();
    loop.mode = reader.U8();
    loop.changed = reader.U8();
    reader.Seek(base + 16);
    loop.loopTuning = reader.F32();
    loop.xfadeLength = reader.I32();
    loop.version = reader.U16();
    reader.Seek(base + LoopSize);
    // Any loop count plays (none above 0 loops without end), and the loop
    // edits store it unchecked, so it is taken as it comes.
    return loop.loopStart >= 0 && loop.loopLength >= 0 && loop.xfadeLength >= 0 &&
           loop.mode <= SampleLoopUntilRelease && std::isfinite(loop.loopTuning);
}

bool IsMidiValue(int16_t v) { return v >= 0 && v <= 127; }
// A fade spans at most the whole range of 128 keys or velocities.
bool IsFade(int16_t v) { return v >= 0 && v <= 128; }

bool ReadZoneRecord(ClipReader& reader, ZoneClipRecord& record)
{
    const size_t base = reader.Position();
    record.groupImageIndex = reader.I32();
    bool good = reader.Text(record.location, sizeof record.location);
    record.sampleStart = reader.I32();
    record.sampleEnd = reader.I32();
    for (int16_t* v : {&record.lowKey, &record.highKey, &record.lowVelocity, &record.highVelocity, &record.rootKey,
                       &record.fadeLowVelo, &record.fadeHighVelo, &record.fadeLowKey, &record.fadeHighKey})
        *v = reader.I16();
    reader.Seek(base + VolumeOffset);
    record.zoneVolume = reader.F32();
    record.zonePan = reader.F32();
    record.zoneTune = reader.F32();
    record.frameCount = reader.I32();
    // ReadLoop stands left of && so that it runs for each loop even after a failure; the other way
    // round, one bad loop would leave the reader short of the record's end.
    for (SampleLoop& loop : record.loops)
        good = ReadLoop(reader, loop) && good;
    // The bounds have opposite signs: sampleStart must be zero or above, sampleEnd zero or below.
    // The isfinite tests keep NaN and infinity out of values that ApplyZoneRecord copies into the
    // zone unchanged.
    return good && reader.Good() && record.sampleStart >= 0 && record.sampleEnd <= 0 && record.frameCount >= 0 &&
           IsMidiValue(record.lowKey) && IsMidiValue(record.highKey) && IsMidiValue(record.lowVelocity) &&
           IsMidiValue(record.highVelocity) && IsMidiValue(record.rootKey) && IsFade(record.fadeLowVelo) &&
           IsFade(record.fadeHighVelo) && IsFade(record.fadeLowKey) && IsFade(record.fadeHighKey) &&
           std::isfinite(record.zoneVolume) && std::isfinite(record.zonePan) && std::isfinite(record.zoneTune);
}

// A count at the reader's position followed by its 12 reserved bytes.
bool ReadCount(ClipReader& reader, int64_t& count)
{
    count = reader.I32();
    reader.Skip(12);
    return reader.Good() && count >= 0;
}

// The slice stream: each header names a record once, and its slices lie in
// ascending order between 0 and the record's frame count.
bool ValidSliceStream(const ClipboardContents& contents)
{
    const std::vector<ClipSliceEntry>& entries = contents.sliceEntries;
    std::vector<bool> named(contents.zoneRecords.size(), false);
    for (size_t e = 0; e < entries.size();) {
        const int32_t record = entries[e].first;
        const int32_t count = entries[e].second;
        // The subtraction cannot wrap, as e is below the size here, and the comparison keeps the
        // inner loop inside the entries. With {0,2} {0,f} {500,f} {1,0}, the first header asks for
        // 2 of the 3 entries left, e moves to 3, and the last header asks for 0 of 0.
        if (record < 0 || size_t(record) >= named.size() || named[size_t(record)] || count < 0 ||
            size_t(count) > entries.size() - e - 1)
            return false;
        named[size_t(record)] = true;
        const int32_t frames = contents.zoneRecords[size_t(record)]->frameCount;
        // Starting at 0 refuses a negative first position. Equal neighbours pass, and so does a
        // position equal to the frame count.
        int32_t previous = 0;
        for (size_t k = e + 1; k <= e + size_t(count); ++k) {
            const int32_t position = entries[k].first;
            if (position < previous || position > frames)
                return false;
            previous = position;
        }
        e += 1 + size_t(count);
    }
    return true;
}

// Reads the zone records and slice entries from position on; the block
// must end right after them. groupCount bounds the records' group indexes
// (negative: a zone block, whose indexes are not read).
bool ReadZoneSections(std::span<const uint8_t> block, size_t position, ClipboardContents& contents,
                      int64_t groupCount)
{
    ClipReader reader(block, position);
    int64_t n = 0, m = 0;
    // Dividing the bytes left by the record size, instead of multiplying n, keeps a huge count
    // from overflowing and bounds the reserve below.
    if (!ReadCount(reader, n) || int64_t(block.size() - reader.Position()) / int64_t(ZoneClipRecordSize) < n)
        return false;
    // A second reader goes ahead to the slice count, so the whole size is proved before a record
    // is allocated. For n = 2 and m = 3 in a zone block, that count lies at 16 + 2 * 592 = 1200,
    // the entries start at 1216, and the block must be 1216 + 3 * 8 = 1240 bytes long.
    const size_t slicesAt = reader.Position() + size_t(n) * ZoneClipRecordSize;
    ClipReader counts(block, slicesAt);
    if (!ReadCount(counts, m) || block.size() - counts.Position() != size_t(m) * ClipSliceEntrySize)
        return false;
    contents.zoneRecords.reserve(size_t(n));
    for (int64_t i = 0; i < n; ++i) {
        auto record = std::make_unique<ZoneClipRecord>();
        if (!ReadZoneRecord(reader, *record))
            return false;
        if (groupCount >= 0 && (record->groupImageIndex < 0 || record->groupImageIndex >= groupCount))
            return false;
        contents.zoneRecords.push_back(std::move(record));
    }
    contents.sliceEntries.resize(size_t(m));
    for (ClipSliceEntry& entry : contents.sliceEntries) {
        entry.first = counts.I32();
        entry.second = counts.I32();
    }
    // Runs after the records are read, since the check needs their number and frame counts. A
    // false return can leave the holder part filled; ReadZoneBlock and ReadGroupBlock clear it.
    return counts.Good() && ValidSliceStream(contents);
}

} // namespace

std::vector<uint8_t> WriteZoneBlock(const ClipboardContents& contents)
{
    // sliceEntries counts the headers as well as the slices, so one zone with three slices takes
    // 32 + 592 + 4 * 8 = 656 bytes.
    std::vector<uint8_t> block(2 * ClipCountHeaderSize + contents.zoneRecords.size() * ZoneClipRecordSize +
                               contents.sliceEntries.size() * ClipSliceEntrySize);
    ClipWriter writer(block, 0);
    WriteZoneSections(writer, contents);
    return block;
}

std::vector<uint8_t> WriteGroupBlock(const ClipboardContents& contents)
{
    std::vector<uint8_t> block(3 * ClipCountHeaderSize + contents.groupImages.size() * GroupClipImageSize +
                               contents.zoneRecords.size() * ZoneClipRecordSize +
                               contents.sliceEntries.size() * ClipSliceEntrySize);
    ClipWriter writer(block, 0);
    WriteCount(writer, contents.groupImages.size());
    for (const auto& image : contents.groupImages)
        WriteGroupClipImage(writer, *image);
    WriteZoneSections(writer, contents);
    return block;
}

bool ReadZoneBlock(std::span<const uint8_t> block, ClipboardContents& contents)
{
    contents.Clear();
    if (ReadZoneSections(block, 0, contents, -1))
        return true;
    contents.Clear();
    return false;
}

bool ReadGroupBlock(std::span<const uint8_t> block, ClipboardContents& contents)
{
    contents.Clear();
    ClipReader reader(block, 0);
    int64_t g = 0;
    bool good = ReadCount(reader, g) &&
                int64_t(block.size() - reader.Position()) / int64_t(GroupClipImageSize) >= g;
    for (int64_t k = 0; good && k < g; ++k) {
        auto image = std::make_unique<GroupClipImage>();
        good = ReadGroupClipImage(reader, *image);
        contents.groupImages.push_back(std::move(image));
    }
    // The zone sections begin where the last image left the reader, so ReadGroupClipImage must
    // consume exactly GroupClipImageSize bytes. Passing g makes each record name one of the images
    // just read.
    if (good && ReadZoneSections(block, reader.Position(), contents, g))
        return true;
    contents.Clear();
    return false;
}
