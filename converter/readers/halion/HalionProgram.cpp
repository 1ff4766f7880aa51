/*
 * Finds the chunks of a file by their stored sizes, works out where the fields of a zone record
 * lie and ranks the zones into programs. ReadHALionRecord turns the end of the names and the point
 * counts into absolute positions; NumberHALionPrograms goes through KeySwitchValue, which lays out
 * each chunk's record and reads its selection. Numbers come through the bounded reads, so a
 * position past the end yields 0, while -1 marks a part that was not laid out.
 */
#include "converter/readers/halion/HalionProgram.h"

#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"
#include "converter/model/ZoneSteps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace {

constexpr int32_t PointSize = 24;
constexpr int32_t KeySwitchController = 122;

bool Inside(const ByteBuffer& file, int64_t at, int64_t count) { return at >= 0 && at + count <= file.Size(); }

// The last key-switch selection's value of a chunk: trunc(lower bound *
// 127) + 1; 0 without one.
int KeySwitchValue(const ByteBuffer& file, int32_t chunk)
{
    std::u16string path, name;
    const HalionRecord record = ReadHALionRecord(file, chunk, path, name);
    const int layout = record.layout;
    if (record.selection < 0)
        return 0;
    const int entries = layout == 0 ? 3 : 4;
    int value = 0;
    for (int i = 0; i < entries; ++i) {
        const int kind = HalionInt32(file, record.selection + 36 + 4 * i);
        if (kind < 5 || kind > 7)
            continue;
        // The three 12-byte triples fill the 36 bytes before the kinds. Layout 0 pairs entry i
        // with triple i; the others pick the triple by kind, so kind 6 reads the one at selection
        // + 12.
        const int64_t triple = record.selection + 12 * (layout == 0 ? i : kind - 5);
        // The loop goes on after a match, so a later one replaces it. A lower bound of 0.5 gives
        // trunc(63.5) + 1 = 64, and one of 0 gives 1, which keeps it apart from the 0 for no
        // selection.
        if (HalionInt32(file, triple + 8) == KeySwitchController)
            value = HalionTrunc(HalionFloat(file, triple) * 127.0f) + 1;
    }
    return value;
}

} // namespace

int32_t HalionInt32(const ByteBuffer& file, int64_t at)
{
    return Inside(file, at, 4) ? static_cast<int32_t>(file.GetUInt32BE(static_cast<int32_t>(at))) : 0;
}

int HalionInt16(const ByteBuffer& file, int64_t at)
{
    return Inside(file, at, 2) ? file.GetInt16BE(static_cast<int32_t>(at)) : 0;
}

float HalionFloat(const ByteBuffer& file, int64_t at)
{
    return Inside(file, at, 4) ? file.GetFloatBE(static_cast<int32_t>(at)) : 0.0f;
}

double HalionDouble(const ByteBuffer& file, int64_t at)
{
    return Inside(file, at, 8) ? file.GetDoubleBE(static_cast<int32_t>(at)) : 0.0;
}

int32_t HalionTrunc(double value)
{
    if (std::isnan(value))
        return 0;
    // Converting a real outside the 32-bit range is undefined, hence the clamp before the cast; a
    // NaN would pass through the clamp, hence the test above.
    return static_cast<int32_t>(std::clamp(std::trunc(value), double(INT32_MIN), double(INT32_MAX)));
}

bool IsHALionChunk(const ByteBuffer& file, int32_t position, const char* id)
{
    return Inside(file, position, 4) && std::memcmp(file.Data() + position, id, 4) == 0;
}

std::vector<int32_t> WalkHALionChunks(const ByteBuffer& file)
{
    std::vector<int32_t> chunks;
    int64_t position = HalionFirstChunk;
    while (position < int64_t(file.Size()) - 4) {
        chunks.push_back(static_cast<int32_t>(position));
        // The sum is 64-bit, so a large size cannot wrap it. Size 100 at 60 leads to 168; a size
        // of -8 or less would stay or go back and repeat the walk for ever.
        const int64_t next = position + int64_t(HalionInt32(file, position + 4)) + 8;
        if (next <= position) {
            WriteLogLine(u"HALion chunk at " + TextUtil::IntToString(position) + u": its size " +
                         TextUtil::IntToString(HalionInt32(file, position + 4)) + u" ends the walk");
            break;
        }
        position = next;
    }
    return chunks;
}

int GetHALionVersionCode(const ByteBuffer& file, int32_t chunk)
{
    const int32_t version = HalionInt32(file, int64_t(chunk) + 8);
    return version < 4111 ? 0 : version == 4111 ? 1 : 2;
}

int64_t HalionRecord::Slot(int k) const
{
    if (k < 0 || k > 11)
        return -1;
    // Layout 0 keeps the slots in two runs, so slot 7 is at names + 992; in the others they are
    // contiguous and slot 7 is at ampEnvelope + 274.
    if (layout == 0)
        return k < 6 ? names + 512 + 12 * k : names + 980 + 12 * (k - 6);
    return ampEnvelope < 0 ? -1 : ampEnvelope + 190 + 12 * k;
}

int64_t HalionRecord::Amount(int j) const
{
    if (j < 22 || j > 33)
        return -1;
    if (layout == 0)
        return j <= 25 ? names + 732 + 4 * (j - 22) : names + 948 + 4 * (j - 26);
    return ampEnvelope < 0 ? -1 : ampEnvelope + 336 + 4 * (j - 22);
}

HalionRecord ReadHALionRecord(const ByteBuffer& file, int32_t chunk, std::u16string& path, std::u16string& name)
{
    HalionRecord r;
    r.version = HalionInt32(file, int64_t(chunk) + 8);
    r.layout = GetHALionVersionCode(file, chunk);
    r.names = ReadHALionSampleNames(file, chunk, path, name);
    if (r.layout == 0) {
        r.loop = r.names;
        r.selection = r.names + 1260;
        return r;
    }
    // Each point count places the rest of the record: a count that puts it
    // past the end leaves the rest unread.
    const auto cut = [&](const char16_t* what, int32_t count) {
        // The copy returned keeps what was set before the failed test, the rejected count
        // included, so a caller has to go by the position and not by the count.
        WriteLogLine(u"HALion zone at " + TextUtil::IntToString(chunk) + u": " + what + u" count " +
                     TextUtil::IntToString(count) + u" places its record past the end of the file");
        return r;
    };
    r.filterPoints = HalionInt32(file, r.names + 68);
    const int64_t filter = r.names + 72 + int64_t(PointSize) * r.filterPoints;
    // A negative count is refused by itself because its position could still be inside the file:
    // -1 gives names + 48. The 44 bytes must fit since the amplitude count is their last word.
    if (r.filterPoints < 0 || !Inside(file, filter, 44))
        return cut(u"filter point", r.filterPoints);
    r.filterEnvelope = filter;
    r.ampPoints = HalionInt32(file, filter + 40);
    const int64_t amp = filter + 44 + int64_t(PointSize) * r.ampPoints;
    if (r.ampPoints < 0 || !Inside(file, amp, 4))
        return cut(u"amplitude point", r.ampPoints);
    r.ampEnvelope = amp;
    r.zone = amp + (r.layout == 1 ? 592 : 640);
    r.loop = r.zone + 26;
    r.selection = r.zone + 318;
    r.curves = r.zone + 392;
    return r;
}

int NumberHALionPrograms(const ByteBuffer& file, const std::vector<int32_t>& chunks,
                         std::vector<int32_t>& numbers, int32_t& highest, int32_t targetKind, bool split)
{
    numbers.assign(chunks.size(), 0);
    highest = 0;
    const bool wholeKind = targetKind == 271 || targetKind == 272 || targetKind == 225 || targetKind == 192 ||
                           targetKind == 193;
    if (wholeKind && !split)
        return 2;
    std::vector<int> values;
    for (const int32_t chunk : chunks)
        values.push_back(KeySwitchValue(file, chunk));
    std::map<int, int32_t> ranks;
    for (const int value : values)
        if (value >= 0 && value <= 128)
            ranks.emplace(value, 0);
    int32_t next = 0;
    // The map runs in ascending order, so the ranks have no gaps: values 64, 0, 64, 200 give the
    // numbers 1, 0, 1, -1 and highest 1.
    for (auto& [value, rank] : ranks)
        rank = next++;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto found = ranks.find(values[i]);
        numbers[i] = found == ranks.end() ? -1 : found->second;
    }
    highest = std::max<int32_t>(next - 1, 0);
    return 2;
}
