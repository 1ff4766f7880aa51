/*
 * Turns the bytes of an instrument into checked numbers for the conversion. ReadExsChunks takes
 * the layout from LogEXSLayout and cuts its counts to what the file holds, so it must run before
 * NumberEXSPrograms, which loops over those counts. Zone and group fields are read through
 * ExsBytes, which settles the byte order once and answers 0 outside the file. LoadExsParams copies
 * the parameter bytes into a CEXSParams, whose entries FindEXSModSlot searches for a modulation
 * slot.
 */
#include "converter/readers/exs/ExsInstrument.h"

#include "converter/model/ModulationCodes.h"
#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Identifiers take bytes 88 to 187 of the chunk and their 16-bit values bytes 188 to 387, so entry
// n has its value at 188 + 2n.
constexpr int32_t FirstIdentifier = 88;
constexpr int32_t IdentifierCount = 100;
constexpr int32_t ExtendedIdentifier = 96;

// The values an instrument has for the identifiers its chunk leaves out.
constexpr std::pair<int, int> Defaults[] = {
    {7, -4},  {8, 0},   {3, 2},   {4, -1},  {10, 0},  {5, 64},  {20, 0},  {72, 0},  {73, 0},   {44, 0},  {243, 0},
    {30, 1000}, {29, 0}, {75, 100}, {46, 0}, {90, -60}, {89, 0}, {60, 0}, {61, 98}, {62, 0},  {64, 0},  {63, 34},
    {76, 0},  {77, 0},  {78, 0},  {79, 0},  {80, 9},  {92, 0},  {91, 0},  {82, 0},  {83, 55},  {84, 0},  {81, 127},
    {85, 17}, {95, 33}, {98, 0},  {97, 0},  {165, 1}, {167, 98}, {166, -1}, {172, 64}};

// The count of a kind cut to the chunks that begin inside the file.
int32_t CheckedCount(const ByteBuffer& file, const char16_t* kind, int32_t location, int32_t length, int32_t count)
{
    if (count == 0)
        return 0;
    int64_t fit = 0;
    // The last chunk counts when its 84-byte header is in the file, even if its data is cut off.
    // With chunks of 200 bytes from 1000 in a file of 1484 bytes, (1484 - 1000 - 84) / 200 + 1
    // gives 3, the last one beginning at 1400.
    if (location > 0 && int64_t(file.Size()) - location >= ExsChunkHeaderSize)
        fit = (int64_t(file.Size()) - location - ExsChunkHeaderSize) / length + 1;
    // A negative count becomes 0 here too, so loops and vector sizes built on it never see one.
    const int64_t kept = std::clamp<int64_t>(count, 0, fit);
    if (kept != count)
        WriteLogLine(u"EXS " + std::u16string(kind) + u" count " + TextUtil::IntToString(count) + u" cut to " +
                     TextUtil::IntToString(kept) + u": its chunks are not in the file");
    return static_cast<int32_t>(kept);
}

} // namespace

int32_t ExsBytes::Int32(int64_t offset) const
{
    if (offset < 0 || offset > file_.Size())
        return 0;
    const auto at = static_cast<int32_t>(offset);
    return littleEndian_ ? file_.GetInt32LE(at) : static_cast<int32_t>(file_.GetUInt32BE(at));
}

int ExsBytes::U8(int64_t offset) const
{
    return offset >= 0 && offset < file_.Size() ? file_.Data()[offset] : 0;
}

int ExsBytes::S8(int64_t offset) const { return static_cast<int8_t>(U8(offset)); }

std::u16string ExsBytes::Text(int64_t offset, int32_t length) const
{
    if (offset < 0 || offset >= file_.Size())
        return {};
    return file_.GetText(1, static_cast<int32_t>(offset), length);
}

void ReadExsChunks(const ByteBuffer& file, ExsChunks& chunks)
{
    LogEXSLayout(file, chunks.layout);
    const EXSLayout& l = chunks.layout;
    chunks.zones = CheckedCount(file, u"zone", l.zoneOffset, l.zoneChunkSize, l.zoneCount);
    chunks.groups = CheckedCount(file, u"group", l.groupOffset, l.groupChunkSize, l.groupCount);
    chunks.samples = CheckedCount(file, u"sample", l.sampleOffset, l.sampleChunkSize, l.sampleCount);
}

CEXSParams::CEXSParams()
{
    chunk_.Allocate(ExsParamChunkSize);
    uint8_t* c = chunk_.Data();
    c[0] = 1;
    c[1] = 1;
    c[3] = 4;
    chunk_.PutInt32LE(4, ExsParamChunkSize - ExsChunkHeaderSize);
    chunk_.PutTextAtOffset("TBOS", 16);
    chunk_.PutTextAtOffset("Default Param", 20);
    chunk_.PutInt32LE(84, IdentifierCount);
}

void CEXSParams::Load(const uint8_t* bytes, int32_t size)
{
    chunk_.Allocate(ExsParamChunkSize);
    if (bytes != nullptr && size > 0)
        std::memcpy(chunk_.Data(), bytes, static_cast<std::size_t>(std::min(size, ExsParamChunkSize)));
    bigEndian_ = chunk_.Data()[0] == 0;
    for (int32_t i = FirstIdentifier; i < FirstIdentifier + IdentifierCount; ++i)
        if (chunk_.Data()[i] >= ExtendedIdentifier)
            extended_ = true;
}

int CEXSParams::IdentifierAt(int n) const
{
    return n >= 0 && n < IdentifierCount ? chunk_.Data()[FirstIdentifier + n] : 0;
}

int CEXSParams::ValueAt(int n) const
{
    if (n < 0 || n >= IdentifierCount)
        return 0;
    const int32_t at = 2 * (FirstIdentifier + n) + 12;
    return bigEndian_ ? chunk_.GetInt16BE(at) : chunk_.GetInt16LE(at);
}

int CEXSParams::GetParam(int id) const
{
    // An entry that is present wins over the default even when its value is 0: identifier 7 reads
    // as -4 only when the chunk leaves it out.
    for (int n = 0; n < IdentifierCount; ++n)
        if (IdentifierAt(n) == id)
            return ValueAt(n);
    for (const auto& [identifier, value] : Defaults)
        if (identifier == id)
            return value;
    return 0;
}

ExsModSlot FindEXSModSlot(int wantedDestination, const CEXSParams& params)
{
    constexpr int FirstSlot = 173, LastSlot = 232, SlotFields = 6, FirstInvert = 233, FirstBypass = 244;
    ExsModSlot slot;
    // Goes through the entries in stored order, not by slot number. Destination identifiers are
    // 173 plus a multiple of 6, up to 227: 185 is slot 2, with its amount under 188, its invert
    // value under 235 and its bypass under 246.
    for (int n = 0; n < IdentifierCount; ++n) {
        const int d = params.IdentifierAt(n);
        if (d < FirstSlot || d > LastSlot || (d - FirstSlot) % SlotFields != 0)
            continue;
        if (MapModDestinationCode(params.ValueAt(n), ExsFileType) != wantedDestination)
            continue;
        const int k = (d - FirstSlot) / SlotFields;
        slot.amount = params.GetParam(d + 3);
        // The source is the entry that follows the destination's.
        slot.source = MapModSourceCode(params.ValueAt(n + 1), ExsFileType);
        // A slot with no amount, with its bypass set or with a source that maps to 0 does not end
        // the search, so a later slot can still be found.
        if (slot.amount != 0 && params.GetParam(FirstBypass + k) == 0 && slot.source != 0) {
            slot.extra = params.GetParam(FirstInvert + k);
            break;
        }
    }
    return slot;
}

void LoadExsParams(const ByteBuffer& file, const EXSLayout& layout, CEXSParams& params)
{
    // An offset past the end becomes the file's size, where no bytes are left to copy, so the
    // pointer passed on stays within the buffer.
    const int32_t at = std::clamp(layout.paramOffset, 0, file.Size());
    const int32_t available = std::min(file.Size() - at, ExsParamChunkSize);
    if (layout.paramOffset > 0 && available < ExsParamChunkSize)
        WriteLogLine(u"EXS parameter chunk cut short: " + TextUtil::IntToString(available) + u" of " +
                     TextUtil::IntToString(ExsParamChunkSize) + u" bytes");
    params.Load(file.IsEmpty() ? nullptr : file.Data() + at, available);
}

namespace {

struct SwitchEntry {
    bool keySwitch = false;
    int key = 0;
    // Equality is what merges zones into programs: groups with the same switch key compare equal,
    // and key stays 0 without a key switch so that such zones share one entry.
    bool operator==(const SwitchEntry&) const = default;
};

// The selection of a zone's group: its first key-switch slot, else none.
SwitchEntry SelectionOf(const ExsBytes& bytes, int64_t group)
{
    if (group == 0)
        return {};
    for (const int32_t slot : ExsGroup::Selections)
        if (bytes.U8(group + slot) == ExsGroup::KeySwitch)
            return {true, bytes.U8(group + ExsGroup::SwitchKey)};
    return {};
}

// The entry that becomes program 0: the first without key switch; else the
// one key switch at or above 128 that no later key tops, when there is
// exactly one such; else none (-1).
int32_t DefaultEntry(const std::vector<SwitchEntry>& entries)
{
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!entries[i].keySwitch)
            return static_cast<int32_t>(i);
    // Reached only when each entry is a key switch. Keys 140 then 130 give the entry of 140, since
    // 130 does not reach it; 130 then 140 count two candidates and give -1.
    int highest = 128, candidates = 0;
    int32_t candidate = -1;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].key >= highest) {
            highest = entries[i].key;
            candidate = static_cast<int32_t>(i);
            ++candidates;
        }
    return candidates == 1 ? candidate : -1;
}

} // namespace

int NumberEXSPrograms(const ByteBuffer& file, const ExsChunks& chunks, int32_t targetKind, bool split,
                      std::vector<int32_t>& numbers, int32_t& programCount)
{
    numbers.assign(static_cast<std::size_t>(chunks.zones), 0);
    const bool wholeKind = targetKind == 271 || targetKind == 272 || targetKind == 251 || targetKind == 192 ||
                           targetKind == 193;
    // Without groups no zone has a selection: the instrument is one
    // program, as every zone would share the one entry of no selection.
    if ((wholeKind && !split) || chunks.groups == 0) {
        programCount = 1;
        return 2;
    }
    const ExsBytes bytes(file);
    std::vector<SwitchEntry> entries;
    for (int32_t n = 0; n < chunks.zones; ++n) {
        const int64_t group = chunks.GroupOf(bytes.Int32(chunks.Zone(n) + ExsZone::GroupIndex));
        int32_t& number = numbers[static_cast<std::size_t>(n)];
        // The mark is a bit above the program index that is or-ed in below. An excluded zone still
        // adds its selection to the entries and so counts towards programCount.
        if (group != 0 && bytes.U8(group + ExsGroup::Exclude) == 1)
            number = ExsExcludedZone;
        const SwitchEntry selection = SelectionOf(bytes, group);
        auto found = std::find(entries.begin(), entries.end(), selection);
        if (found == entries.end()) {
            entries.push_back(selection);
            found = entries.end() - 1;
        }
        number |= static_cast<int32_t>(found - entries.begin());
    }
    const int32_t chosen = DefaultEntry(entries);
    // Swaps program 0 with the chosen one. Zones with key 60, no switch and key 60 are numbered 0,
    // 1, 0 and become 1, 0, 1. Excluded zones hold 65536 or more and match neither number.
    if (chosen > 0)
        for (int32_t& number : numbers) {
            if (number == 0)
                number = chosen;
            else if (number == chosen)
                number = 0;
        }
    programCount = static_cast<int32_t>(entries.size());
    return 2;
}

std::u16string ReadEXSSamplePath(const ByteBuffer& file, int32_t chunk, std::u16string& name)
{
    name = ExsBytes(file).Text(int64_t(chunk) + 20, 64);
    return GetEXSSamplePath(file, chunk);
}
