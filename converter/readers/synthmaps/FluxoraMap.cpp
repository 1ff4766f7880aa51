/*
 * Turns the bytes of a sample map into a layout and a list of records that hold offsets into those
 * bytes; the frames stay where they are. ReadFluxoraMapLayout comes first, since the byte order,
 * first record and parameter size it settles steer the later calls. ListFluxoraRecords then walks
 * the records with ReadFluxoraSampleRef, each record's start following from the end of the one
 * before. The parameter and key functions work on the offsets that walk has checked against the
 * map's size.
 */
#include "converter/readers/synthmaps/FluxoraMap.h"

#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int32_t MagicOffset = 8;
constexpr int32_t MagicLength = 9;
constexpr int32_t MagicReference = 17;
constexpr int32_t PlainCount = 8;
constexpr int32_t PlainReference = 24;

// The sum is taken in 64 bits, so a stored length near the 32-bit limit cannot wrap round and
// pass. A negative length fails here too, which spares the callers a check of their own. An empty
// range at the very end of the map fits.
bool Fits(const ByteBuffer& map, int64_t offset, int64_t length)
{
    return offset >= 0 && length >= 0 && offset + length <= map.Size();
}

std::u16string Number(int64_t value) { return TextUtil::IntToString(value); }

void LogRecord(uint32_t index, std::u16string_view what)
{
    WriteLogLine(u"Sample map record " + Number(index) + u": " + std::u16string(what) +
                 u"; the map ends before it");
}

} // namespace

int32_t FluxoraMapBytes::Int32(int64_t offset) const
{
    // Offsets arrive in 64 bits; one that an int32_t cannot hold reads as 0 instead of being cut
    // down to some other place in the map.
    if (offset < 0 || offset > std::numeric_limits<int32_t>::max())
        return 0;
    const auto at = static_cast<int32_t>(offset);
    return bigEndian_ ? static_cast<int32_t>(map_.GetUInt32BE(at)) : map_.GetInt32LE(at);
}

float FluxoraMapBytes::Float(int64_t offset) const
{
    if (offset < 0 || offset > std::numeric_limits<int32_t>::max())
        return 0.0f;
    const auto at = static_cast<int32_t>(offset);
    return bigEndian_ ? map_.GetFloatBE(at) : map_.GetFloatLE(at);
}

// Each length is checked before the text it counts is read, and the position then moves past both.
// With position 24, an empty folder and a 5-byte name, the name length lies at 28, the name at 32
// and the value at 37, and the answer is 41.
int32_t ReadFluxoraSampleRef(const ByteBuffer& map, int32_t position, std::u16string_view defaultFolder,
                             std::u16string& path, int32_t& value, bool bigEndian)
{
    const FluxoraMapBytes bytes(map, bigEndian);
    int64_t at = position;
    if (!Fits(map, at, 4))
        return -1;
    const int32_t folderLength = bytes.Int32(at);
    if (!Fits(map, at + 4, folderLength))
        return -1;
    std::u16string folder =
        folderLength == 0 ? std::u16string(defaultFolder) : map.GetText(1, static_cast<int32_t>(at + 4), folderLength);
    at += 4 + folderLength;
    if (!Fits(map, at, 4))
        return -1;
    const int32_t nameLength = bytes.Int32(at);
    if (!Fits(map, at + 4, nameLength))
        return -1;
    path = nameLength == 0 ? std::u16string()
                           : PathUtil::AddTrailingSeparator(folder) +
                                 map.GetText(1, static_cast<int32_t>(at + 4), nameLength);
    at += 4 + nameLength;
    if (!Fits(map, at, 4))
        return -1;
    value = bytes.Int32(at);
    return static_cast<int32_t>(at + 4);
}

FluxoraParameters FluxoraParametersOf(const ByteBuffer& map, const FluxoraMapLayout& layout,
                                      const FluxoraRecord& record)
{
    FluxoraParameters fields;
    fields.tagged = map.GetText(1, record.parameters, 4) == u"entr";
    fields.base = record.parameters;
    // The 88-byte block is 4 bytes shorter than the 92-byte one, and moving the base back makes up
    // for it: the root key at base + 28 lies at byte 24 of the short block and at byte 28 of the
    // long one.
    if (fields.tagged && layout.parameterSize == 88)
        fields.base -= 4;
    return fields;
}

bool ReadFluxoraMapLayout(const ByteBuffer& map, std::u16string_view defaultFolder, FluxoraMapLayout& layout)
{
    layout = {};
    // 24 bytes cover the fixed reads below: the order bytes, the version at 4, and the magic at 8
    // to 16 or the plain count at 8.
    if (map.Size() < PlainReference) {
        WriteLogLine(u"Sample map of " + Number(map.Size()) + u" bytes: too short for its header");
        return false;
    }
    const uint8_t* head = map.Data();
    layout.bigEndian = head[0] == 1 || head[3] == 1;
    const FluxoraMapBytes bytes(map, layout.bigEndian);
    layout.version = bytes.Int32(4);
    layout.hasMagic = map.GetText(1, MagicOffset, MagicLength) == u"OVMapFile";
    std::u16string path;
    int32_t value = 0;
    const int32_t reference = ReadFluxoraSampleRef(map, layout.hasMagic ? MagicReference : PlainReference,
                                                   defaultFolder, path, value, layout.bigEndian);
    if (reference < 0) {
        WriteLogLine(u"Sample map: the header's sample reference runs past the data");
        return false;
    }
    if (layout.hasMagic) {
        // The record count is the last 4 bytes before the first record. With a reference ending at
        // 60, version 426 puts the first record at 88 and the count at 84; version 425 puts them
        // at 84 and 80. A first record exactly at the map's end passes, as a map without records
        // has it there.
        const int64_t first = int64_t(reference) + (layout.version >= 426 ? 28 : 24);
        if (first > map.Size()) {
            WriteLogLine(u"Sample map: the header runs past the data");
            return false;
        }
        layout.firstRecord = static_cast<int32_t>(first);
        layout.recordCount = static_cast<uint32_t>(bytes.Int32(first - 4));
        layout.parameterSize = layout.bigEndian && layout.version < 355 ? 88 : 92;
    } else {
        layout.firstRecord = reference;
        layout.recordCount = static_cast<uint32_t>(bytes.Int32(PlainCount));
        layout.parameterSize = 64;
    }
    return true;
}

std::vector<FluxoraRecord> ListFluxoraRecords(const ByteBuffer& map, const FluxoraMapLayout& layout,
                                              std::u16string_view defaultFolder)
{
    const FluxoraMapBytes bytes(map, layout.bigEndian);
    std::vector<FluxoraRecord> records;
    int32_t at = layout.firstRecord;
    for (uint32_t i = 0; i < layout.recordCount; ++i) {
        FluxoraRecord record;
        record.offset = at;
        int32_t unused = 0;
        const int32_t after = ReadFluxoraSampleRef(map, at, defaultFolder, record.path, unused, layout.bigEndian);
        if (after < 0 || !Fits(map, after, 4)) {
            LogRecord(i, u"its sample reference runs past the data");
            // The next record's start is worked out from this one's sizes, so the records after a
            // broken one cannot be found and the walk stops.
            break;
        }
        record.blockSize = bytes.Int32(after);
        record.block = after + 4;
        int64_t span = record.blockSize;
        // This read comes before the block is checked against the map. Past the data it gives 0,
        // which leaves the stored size to be turned away by the Fits call below.
        if (span > 0 && bytes.Int32(record.block + FluxoraBlock::Frames) == 1)
            span = FluxoraBlock::OneFrameSize;
        if (span < 0 || (span != 0 && span < FluxoraBlock::Overhead)) {
            LogRecord(i, u"its block size " + Number(record.blockSize) + u" cannot hold a sample");
            break;
        }
        if (!Fits(map, record.block, span + layout.parameterSize)) {
            LogRecord(i, u"its block size " + Number(record.blockSize) + u" runs past the data");
            break;
        }
        // Later readers see the span the block really takes up, not the stored size. A block at
        // 104 with a span of 140 puts the parameters at 244 and, with 92 parameter bytes, the next
        // record at 336.
        record.blockSize = static_cast<int32_t>(span);
        record.parameters = static_cast<int32_t>(record.block + span);
        at = record.parameters + layout.parameterSize;
        records.push_back(std::move(record));
    }
    if (records.size() < layout.recordCount)
        WriteLogLine(u"Sample map: " + Number(layout.recordCount) + u" records counted, " + Number(records.size()) +
                     u" read");
    return records;
}

void FluxoraRecordKeys(const ByteBuffer& map, const FluxoraMapLayout& layout,
                       const std::vector<FluxoraRecord>& records, std::size_t i, int& low, int& high)
{
    const FluxoraMapBytes bytes(map, layout.bigEndian);
    const int64_t p = records[i].parameters;
    if (layout.hasMagic) {
        low = bytes.Int32(p + 12);
        high = bytes.Int32(p + 16);
        return;
    }
    low = bytes.Int32(p);
    // Low keys 36 and 48 in two neighbouring records give the first one 36 to 47. Equal low keys
    // give a high key one below the low one. The subtraction runs in 64 bits because the smallest
    // 32-bit value less one would overflow.
    high = i + 1 < records.size()
               ? static_cast<int>(std::max<int64_t>(int64_t(bytes.Int32(records[i + 1].parameters)) - 1,
                                                    std::numeric_limits<int32_t>::min()))
               : 127;
}
