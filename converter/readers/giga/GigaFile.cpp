/*
 * Reads the RIFF chunks of GigaStudio files and turns wave pool indexes into file positions.
 * ReadGiga fills a GigaFileInfo with the slot count, pool table and wave pool, and
 * ReadGigaInstrumentList loads the instrument list into one buffer. The instrument, region and
 * dimension functions then pass positions in that buffer along: instrument, region, its "3lnk"
 * chunk, dimension region. The slot count has to be known before a region is read, because it
 * decides where the pool indexes start. Waves are reached through a GigaPoolCursor, which holds
 * one sample file open at a time and needs OpenGigaWavePool or LocateGigaWave first.
 */
#include "converter/readers/giga/GigaFile.h"

#include "converter/files/ChunkFinder.h"
#include "converter/files/FileUtil.h"
#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"

#include <algorithm>
#include <climits>

namespace {

// Distance between two entries of the extension file list; only the first 128 bytes of an entry
// are read, as its name.
constexpr int32_t XfilEntrySize = 144;
constexpr int32_t XfilNameSize = 128;
constexpr int32_t WaveNameBytes = 128;
// Marks a wave that no release region has reached. It is also the starting value of a minimum, so
// a stored start offset of 2001 or more leaves it standing and ends up as 0.
constexpr int32_t ReleaseUnset = 2001;

// An open file and its size.
struct OpenFile {
    std::unique_ptr<os::NativeFile> file;
    int64_t size = 0;
    bool Usable() const { return file && file->IsOpen(); }
};

// The size stays 0 when the file can't be opened, so callers test Usable() before they read.
OpenFile Open(std::u16string_view path)
{
    OpenFile open;
    open.file = FileUtil::OpenForRead(path);
    if (open.Usable())
        open.size = open.file->Size();
    return open;
}

// Finds a tag at a nested level too, where TopLevelSearch sees one level only. Callers take the
// result as the position of the chunk or list header: size at +4, a list's first child at +12. 0
// means not found, which can't be mistaken for a hit because the searches start at 12 or later.
int64_t DeepSearch(OpenFile& f, std::u16string_view id, int64_t start)
{
    return f.Usable() ? FindTag(*f.file, id, start, f.size, false) : 0;
}

// Walks the chunks at one level: a list of the wanted type or a chunk of
// the wanted id is found; every other one is stepped over, padded to even.
int64_t TopLevelSearch(OpenFile& f, std::u16string_view id, int64_t start)
{
    if (!f.Usable())
        return 0;
    ByteBuffer head;
    // Callers start at 12, behind the file's own RIFF header of tag, size and form type. The
    // 64-bit position keeps a size near 4 GB from wrapping.
    for (int64_t p = start; p >= 0 && p + 8 <= f.size;) {
        head.Allocate(12);
        FileUtil::ReadBufferAt(*f.file, p, head);
        const std::u16string name = head.GetText(1, 0, 4);
        if (name.empty())
            return 0;
        // A list is matched by its type at +8, since its tag is "LIST" like that of its siblings;
        // the position returned is still that of the "LIST" tag.
        if (name == u"LIST" ? head.GetText(1, 8, 4) == id : name == id)
            return p;
        const uint32_t size = static_cast<uint32_t>(head.GetInt32LE(4));
        // The stored size leaves out the 8 header bytes and the pad byte: a chunk of size 5 is
        // stepped over with 8 + 5 + 1 = 14 bytes.
        p += 8 + int64_t(size) + size % 2;
    }
    return 0;
}

// The size is returned unsigned, so a chunk of 2 GB or more doesn't turn negative when the caller
// widens it to 64 bits.
uint32_t ChunkSizeAt(OpenFile& f, int64_t position)
{
    int32_t size = 0;
    FileUtil::ReadInt32LEAt(*f.file, position, size);
    return static_cast<uint32_t>(size);
}

// length bytes at position, cut at the end of the file with a log line.
void ReadCut(OpenFile& f, int64_t position, int64_t length, ByteBuffer& buffer, std::u16string_view what)
{
    // Freed before the checks, so a range that can't be read leaves an empty buffer instead of the
    // previous chunk's bytes.
    buffer.Free();
    if (!f.Usable() || position < 0 || position >= f.size || length <= 0)
        return;
    if (length > f.size - position) {
        WriteLogLine(std::u16string(what) + u" reaches past the end of the file; cut at " +
                     TextUtil::IntToString(f.size));
        length = f.size - position;
    }
    // The buffer's size is an int32, so a longer chunk is held only up to that limit.
    if (length > INT32_MAX)
        length = INT32_MAX;
    buffer.Allocate(static_cast<int32_t>(length));
    FileUtil::ReadBufferAt(*f.file, position, buffer);
}

// The whole chunk or list at position, header included.
void ReadWholeChunk(OpenFile& f, int64_t position, ByteBuffer& buffer, std::u16string_view what)
{
    // Takes the "not found" 0 of the searches directly, so callers can nest a search in the call
    // and get an empty buffer for an absent chunk.
    if (position <= 0) {
        buffer.Free();
        return;
    }
    ReadCut(f, position, int64_t(ChunkSizeAt(f, position + 4)) + 8, buffer, what);
}

// Version 3 files may give each pool entry 8 bytes (sample file index, then
// offset) or, when all samples lie in the ".gig" file, 4 (the offset alone,
// as in version 2): the table's own size tells which.
int32_t PoolStride(const ByteBuffer& table, int32_t slotCount)
{
    // The table has its header at 0, the entry count at 12 and the entries from 16 on. With 100
    // entries, a table of 816 bytes gives 800 / 100 = 8, one of 416 bytes gives 4. The test for a
    // count above 0 also keeps the division defined.
    const int64_t count = uint32_t(table.GetInt32LE(12));
    return slotCount == 8 && count > 0 && (table.Size() - 16) / count >= 8 ? 8 : 4;
}

// The entry count at +12, cut to the entries the table holds.
int32_t PoolEntryCount(const ByteBuffer& table, int32_t slotCount)
{
    if (table.Size() < 16)
        return 0;
    const int32_t stored = table.GetInt32LE(12);
    const int32_t present = (table.Size() - 16) / PoolStride(table, slotCount);
    if (stored < 0 || stored > present) {
        WriteLogLine(u"GigaStudio pool table lists " + TextUtil::IntToString(uint32_t(stored)) +
                     u" entries but holds " + TextUtil::IntToString(present));
        // A negative count is one above the int32 range, so it says nothing useful and the entries
        // present are taken. A count of 100 in a version 2 table of 216 bytes is cut to (216 - 16)
        // / 4 = 50.
        return std::max(0, std::min(stored < 0 ? present : stored, present));
    }
    return stored;
}

// A file name read from the file, kept inside the ".gig" file's folder.
std::u16string ExtensionPath(std::u16string_view gigPath, const ByteBuffer& names, int32_t offset)
{
    const std::u16string name = TextUtil::Trim(names.GetText(1, offset, XfilNameSize));
    return PathUtil::GetFolder(gigPath) + PathUtil::MakePathComponent(name);
}

// Loads the pool table and wave pool of one sample file into the cursor.
bool LoadPoolOf(GigaPoolCursor& cursor, std::u16string_view path)
{
    OpenFile f = Open(path);
    cursor.path = std::u16string(path);
    // All that belongs to the previous file is cleared before the new one is tested, so a failed
    // load can't pair an old table or wave pool with the new path. The file index isn't touched
    // here; the caller sets it to match.
    cursor.poolTable.Free();
    cursor.wavePoolBase = cursor.poolSize = cursor.ptblPosition = 0;
    cursor.file.reset();
    cursor.fileSize = f.size;
    if (!f.Usable())
        return false;
    cursor.ptblPosition = DeepSearch(f, u"ptbl", 12);
    ReadWholeChunk(f, cursor.ptblPosition, cursor.poolTable, u"GigaStudio pool table");
    // The search starts at the pool table, or at 12 when there is none and the position is 0.
    const int64_t wvpl = DeepSearch(f, u"wvpl", std::max<int64_t>(cursor.ptblPosition, 12));
    if (wvpl > 0) {
        // Pool table offsets count from here, the first byte behind the list's tag, size and type
        // (4 bytes each).
        cursor.wavePoolBase = wvpl + 12;
        cursor.poolSize = ChunkSizeAt(f, wvpl + 4);
    }
    // Handed over only now because the searches above still read through f. The cursor keeps the
    // file open even when no wave pool was found and false is returned.
    cursor.file = std::move(f.file);
    return wvpl > 0;
}

// A bit count that keeps 2 to its power inside an int32.
int32_t DimensionBits(const ByteBuffer& list, int32_t record)
{
    // A dimension record starts with its type byte, followed by this bit count.
    return std::min<int32_t>(list.Data()[record + 1], 30);
}

} // namespace

void ReadGiga(std::u16string_view path, GigaFileInfo& info)
{
    OpenFile f = Open(path);
    if (f.file && !f.file->IsOpen())
        return;
    const int64_t vers = TopLevelSearch(f, u"vers", 12);
    int16_t major = 0;
    int32_t instruments = 0;
    if (vers > 0) {
        // The version is stored as two 32-bit values from +8 on, the major number in the upper
        // half of the first, hence +10. With its 8 bytes of data the chunk ends at +16, so +24 is
        // the first value of the chunk right behind it, used as the instrument count.
        FileUtil::ReadInt16LEAt(*f.file, vers + 10, major);
        FileUtil::ReadInt32LEAt(*f.file, vers + 24, instruments);
    }
    // Each slot is an 8-byte dimension record in "3lnk", so this number moves the pool indexes
    // behind them.
    info.slotCount = major == 3 ? 8 : 5;
    info.instrumentCount = std::max(instruments, 0);

    ReadWholeChunk(f, TopLevelSearch(f, u"3gri", 12), info.groupInfo, u"GigaStudio group list");
    const int64_t ptbl = TopLevelSearch(f, u"ptbl", 12);
    ReadWholeChunk(f, ptbl, info.poolTable, u"GigaStudio pool table");
    // Counted from the ".gig" file's own table, before an extension file's table may replace it
    // below; the count isn't taken again after that.
    info.poolEntryCount = PoolEntryCount(info.poolTable, info.slotCount);

    if (info.slotCount == 8 && ptbl > 0) {
        const int64_t xfil = DeepSearch(f, u"xfil", ptbl);
        if (xfil > ptbl) {
            ByteBuffer names;
            ReadCut(f, xfil + 12, XfilNameSize, names, u"GigaStudio extension file list");
            // A temporary cursor reads the first extension file. Its table is moved out and its
            // file closes with the cursor at the end of the block.
            GigaPoolCursor first;
            LoadPoolOf(first, ExtensionPath(path, names, 0));
            info.sampleFile = first.path;
            info.poolTable = std::move(first.poolTable);
            info.wavePoolBase = first.wavePoolBase;
            info.poolSize = first.poolSize;
            return;
        }
    }
    info.sampleFile = std::u16string(path);
    const int64_t wvpl = DeepSearch(f, u"wvpl", std::max<int64_t>(ptbl, 12));
    if (wvpl > 0) {
        info.wavePoolBase = wvpl + 12;
        info.poolSize = ChunkSizeAt(f, wvpl + 4);
    }
}

void ReadGigaInstrumentList(std::u16string_view path, GigaFileInfo& info)
{
    OpenFile f = Open(path);
    if (!f.Usable())
        return;
    const int64_t colh = DeepSearch(f, u"colh", 12);
    if (colh > 0) {
        int32_t count = 0;
        FileUtil::ReadInt32LEAt(*f.file, colh + 8, count);
        info.instrumentCount = std::max(count, 0);
    }
    const int64_t lins = DeepSearch(f, u"lins", std::max<int64_t>(colh, 12));
    if (lins <= 0)
        return;
    // A list's size includes its 4-byte type, which lies before +12, hence the - 4. The buffer
    // therefore begins with the first instrument's own header, and position 0 is the first
    // instrument.
    ReadCut(f, lins + 12, int64_t(ChunkSizeAt(f, lins + 4)) - 4, info.instrumentList, u"GigaStudio instrument list");
    // Added to a buffer position, this gives the file offset; with the list at 1000, buffer
    // position 50 lies at 1062 in the file.
    info.instrumentListBase = lins + 12;
}

std::u16string GigaInstrumentName(const ByteBuffer& list, int32_t instrument)
{
    const int64_t inam = FindChunk(list, u"INAM", instrument);
    return inam < 0 ? std::u16string() : list.GetText(1, int32_t(inam + 8), list.GetInt32LE(int32_t(inam + 4)));
}

std::vector<int32_t> GigaInstrumentPositions(const GigaFileInfo& info)
{
    std::vector<int32_t> positions;
    const ByteBuffer& list = info.instrumentList;
    for (int64_t p = 0; p + 12 <= list.Size() && int32_t(positions.size()) < info.instrumentCount;) {
        // The size is read as unsigned, so next lies at least 8 bytes past p and the walk can't
        // stall or run backwards.
        const int64_t next = p + 8 + uint32_t(list.GetInt32LE(int32_t(p + 4)));
        if (next > list.Size()) {
            WriteLogLine(u"GigaStudio instrument at " + TextUtil::IntToString(p) + u" reaches past the instrument list");
            // The next instrument's start is known only from this one's size, so the walk can't go
            // on behind a broken one.
            break;
        }
        positions.push_back(int32_t(p));
        p = next;
    }
    return positions;
}

std::vector<int32_t> GigaRegionPositions(const ByteBuffer& list, int32_t instrument)
{
    std::vector<int32_t> positions;
    const int64_t insh = FindChunk(list, u"insh", instrument);
    const int64_t lrgn = FindChunk(list, u"lrgn", instrument);
    if (insh < 0 || lrgn < 0)
        return positions;
    // The region count comes from the instrument's header chunk, while the list only bounds the
    // walk. A zero or negative count yields no regions.
    const int32_t count = list.GetInt32LE(int32_t(insh + 8));
    // The region list's end is cut to the buffer, so a wrong list size can't lead the walk outside
    // it.
    const int64_t end = std::min<int64_t>(list.Size(), lrgn + 8 + uint32_t(list.GetInt32LE(int32_t(lrgn + 4))));
    for (int64_t p = lrgn + 12; p + 12 <= end && int32_t(positions.size()) < count;) {
        const int64_t next = p + 8 + uint32_t(list.GetInt32LE(int32_t(p + 4)));
        if (next > end) {
            WriteLogLine(u"GigaStudio region at " + TextUtil::IntToString(p) + u" reaches past its region list; skipped");
            break;
        }
        positions.push_back(int32_t(p));
        p = next;
    }
    return positions;
}

GigaRegionLinks ReadGigaRegionLinks(const ByteBuffer& list, int32_t region, int32_t slotCount)
{
    GigaRegionLinks links;
    const int64_t at = FindChunk(list, u"3lnk", region);
    // Requires room for the chunk header, the count and all slot records. ReadGigaDimensions
    // relies on this when it reads those records straight from the buffer's data.
    if (at < 0 || at + 12 + 8 * slotCount > list.Size())
        return links;
    // Set before the next lines because PoolIndexOffset counts from it.
    links.position = int32_t(at);
    const int64_t end = std::min<int64_t>(list.Size(), at + 8 + uint32_t(list.GetInt32LE(links.position + 4)));
    // The pool indexes, 4 bytes each, follow the slot records: at +52 with 5 slots, at +76 with 8.
    // A version 3 chunk with 324 bytes of data ends at +332 and so holds (332 - 76) / 4 = 64 of
    // them.
    const int64_t present = std::max<int64_t>(0, (end - links.PoolIndexOffset(slotCount, 0)) / 4);
    const int32_t stored = list.GetInt32LE(links.position + 8);
    links.count = int32_t(std::clamp<int64_t>(stored, 0, present));
    if (links.count != stored)
        WriteLogLine(u"GigaStudio region lists " + TextUtil::IntToString(stored) + u" dimension regions but holds " +
                     TextUtil::IntToString(present));
    return links;
}

GigaDimensionSet ReadGigaDimensions(const ByteBuffer& list, int32_t region, int32_t slotCount, bool version3)
{
    GigaDimensionSet set;
    // Limited to the same slot count as the loop below, so the size check made there covers every
    // record read here and the set's arrays aren't overrun.
    const GigaRegionLinks links = ReadGigaRegionLinks(list, region, std::min(slotCount, GigaMaxSlots));
    if (links.position < 0)
        return set;
    for (int32_t s = 0; s < std::min(slotCount, GigaMaxSlots); ++s) {
        const int32_t record = links.position + 12 + 8 * s;
        const int32_t type = list.Data()[record];
        // Unused slots leave no gap in the set, so a position in it is the rank among the used
        // dimensions and not the slot number.
        if (type == 0)
            continue;
        const int32_t bits = DimensionBits(list, record);
        set.type[set.count] = type;
        set.bits[set.count] = bits;
        // 3 bits give 8 slots; the cap in DimensionBits keeps the shift inside an int32.
        set.slots[set.count] = int32_t(1) << bits;
        set.zones[set.count] = version3 ? list.GetInt32LE(record + 4) : set.slots[set.count];
        ++set.count;
    }
    return set;
}

std::vector<int32_t> GigaDimensionRegionPositions(const ByteBuffer& list, int32_t links, int32_t count)
{
    std::vector<int32_t> positions;
    const int64_t prg = FindChunk(list, u"3prg", links);
    if (prg < 0)
        return positions;
    // Entry d of the result belongs to pool index d of "3lnk". Stopping at the first broken list,
    // instead of leaving it out, keeps that pairing intact.
    for (int64_t p = prg + 12; p + 8 <= list.Size() && int32_t(positions.size()) < count;) {
        const int64_t next = p + 8 + uint32_t(list.GetInt32LE(int32_t(p + 4)));
        if (next > list.Size()) {
            WriteLogLine(u"GigaStudio dimension region at " + TextUtil::IntToString(p) +
                         u" reaches past the instrument list; skipped");
            break;
        }
        positions.push_back(int32_t(p));
        p = next;
    }
    return positions;
}

int32_t GigaDimensionRegionBase(const ByteBuffer& list, int32_t dimensionRegion)
{
    const int64_t end = std::min<int64_t>(list.Size(), dimensionRegion + 8 + uint32_t(list.GetInt32LE(dimensionRegion + 4)));
    const int64_t ewa = FindChunk(list, u"3ewa", dimensionRegion + 12);
    // The search may run on into the next dimension region, so a chunk that ends behind this
    // list's end is refused as not its own.
    if (ewa < 0 || ewa + 8 + uint32_t(list.GetInt32LE(int32_t(ewa + 4))) > end)
        return -1;
    // With the list at 1000 and its "3ewa" at 1040 this gives 984, so the field at +168 is read
    // from 1152, which is 112 bytes into the chunk wherever the chunk lies. The result may be
    // lower than the list's own position.
    return int32_t(ewa - GigaEwaOffset);
}

// The list of indexes isn't cleared, so calls for several instruments gather their waves in one
// list without duplicates, in the order first met.
void MarkGigaInstrumentSamples(int, int32_t instrument, const ByteBuffer& list, std::vector<int32_t>& indexes,
                               int32_t slotCount)
{
    for (const int32_t region : GigaRegionPositions(list, instrument)) {
        const GigaRegionLinks links = ReadGigaRegionLinks(list, region, slotCount);
        const GigaDimensionSet dims = ReadGigaDimensions(list, region, slotCount, slotCount == 8);
        // The first used dimension takes the lowest bits of a dimension region's number. When it
        // is the sample channel, odd numbers are the other channel of the even one before, and
        // only the even ones are looked at.
        const bool channels = dims.count > 0 && dims.type[0] == GigaDimSampleChannel;
        for (int32_t d = 0; d < links.count; ++d) {
            if (channels && d % 2 != 0)
                continue;
            const int32_t w = list.GetInt32LE(links.PoolIndexOffset(slotCount, d));
            // Negative entries name no wave.
            if (w >= 0 && std::find(indexes.begin(), indexes.end(), w) == indexes.end())
                indexes.push_back(w);
        }
    }
}

void GetGigaReleaseStartOffsets(std::u16string_view path, GigaFileInfo& info, std::vector<int32_t>& offsets)
{
    // Runs first because the slot count and the pool entry count it sets are used below.
    ReadGiga(path, info);
    if (info.instrumentList.IsEmpty())
        ReadGigaInstrumentList(path, info);
    offsets.assign(std::size_t(info.poolEntryCount), ReleaseUnset);
    const ByteBuffer& list = info.instrumentList;
    for (const int32_t instrument : GigaInstrumentPositions(info)) {
        for (const int32_t region : GigaRegionPositions(list, instrument)) {
            const GigaRegionLinks links = ReadGigaRegionLinks(list, region, info.slotCount);
            const GigaDimensionSet dims = ReadGigaDimensions(list, region, info.slotCount, info.slotCount == 8);
            // Only the first five used dimensions make up the index.
            const int32_t used = std::min(dims.count, 5);
            // A dimension region's number packs one zone number per dimension, the first used
            // dimension in the lowest bits. The loop adds up the bit counts to find where the
            // release trigger's bits start.
            int32_t release = -1, shift = 0, releaseShift = 0;
            for (int32_t k = 0; k < used; ++k) {
                if (dims.type[k] == GigaDimReleaseTrigger) {
                    release = k;
                    releaseShift = shift;
                }
                shift += dims.bits[k];
            }
            // Without a release trigger the region has nothing to add; more than 30 bits wouldn't
            // fit the int32 number.
            if (release < 0 || shift > 30)
                continue;
            // Only the release trigger's last zone counts. With 2 velocity bits followed by 1
            // release bit, releaseShift is 2 and highest is 1, so numbers 4 to 7 pass and 0 to 3
            // are skipped.
            const int32_t highest = dims.slots[release] - 1;
            const std::vector<int32_t> lists = GigaDimensionRegionPositions(list, links.position, links.count);
            for (int32_t d = 0; d < int32_t(lists.size()); ++d) {
                if (((d >> releaseShift) & highest) != highest)
                    continue;
                const int32_t w = list.GetInt32LE(links.PoolIndexOffset(info.slotCount, d));
                if (w < 0)
                    continue;
                if (w >= int32_t(offsets.size())) {
                    WriteLogLine(u"GigaStudio dimension region names wave " + TextUtil::IntToString(w) +
                                 u" beyond the pool of " + TextUtil::IntToString(int64_t(offsets.size())));
                    continue;
                }
                const int32_t base = GigaDimensionRegionBase(list, lists[std::size_t(d)]);
                // Several release regions may share a wave; the smallest of their start offsets is
                // kept.
                if (base >= 0)
                    offsets[std::size_t(w)] =
                        std::min<int32_t>(offsets[std::size_t(w)], list.GetInt16LE(base + GigaSampleStartOffsetField));
            }
        }
    }
    for (int32_t& offset : offsets)
        if (offset == ReleaseUnset)
            offset = 0;
}

std::u16string ReadGigaExtensionFiles(std::u16string_view path, std::vector<std::u16string>& files, int64_t start)
{
    files.clear();
    OpenFile f = Open(path);
    const int64_t xfil = DeepSearch(f, u"xfil", start);
    // Without an extension list the vector stays empty, which OpenGigaWavePool takes as "all
    // samples are in this file".
    if (xfil <= 0)
        return std::u16string(path);
    ByteBuffer chunk;
    ReadWholeChunk(f, xfil, chunk, u"GigaStudio extension file list");
    const int32_t stored = chunk.GetInt32LE(8);
    const int32_t present = std::max(0, (chunk.Size() - 12) / XfilEntrySize);
    const int32_t count = std::clamp(stored, 0, present);
    if (count != stored)
        WriteLogLine(u"GigaStudio extension file list names " + TextUtil::IntToString(stored) + u" files but holds " +
                     TextUtil::IntToString(present));
    // The ".gig" file itself takes place 0, so a file index from the pool table can be used on the
    // vector directly.
    files.push_back(std::u16string(path));
    for (int32_t n = 0; n < count; ++n)
        files.push_back(ExtensionPath(path, chunk, 12 + XfilEntrySize * n));
    // Behind the 8-byte header and the 4-byte count, entry 0 has its name at 12 and entry 1 at
    // 156.
    return std::u16string(path);
}

void OpenGigaWavePool(std::u16string_view path, const GigaFileInfo& info, GigaPoolCursor& cursor)
{
    cursor.slotCount = info.slotCount;
    cursor.poolEntryCount = info.poolEntryCount;
    ReadGigaExtensionFiles(path, cursor.files, 12);
    if (cursor.files.empty()) {
        cursor.fileIndex = 0;
        cursor.path = std::u16string(path);
        OpenFile f = Open(path);
        cursor.fileSize = f.size;
        cursor.file = std::move(f.file);
        // Copied rather than moved because the caller's info is const and keeps its table.
        cursor.poolTable.Allocate(info.poolTable.Size());
        ByteBuffer::CopyBytes(info.poolTable, 0, info.poolTable.Size(), cursor.poolTable, 0);
        cursor.wavePoolBase = info.wavePoolBase;
        cursor.poolSize = info.poolSize;
        return;
    }
    // The wave pool lies in the ".gig" file or in the first extension file.
    for (cursor.fileIndex = 0; cursor.fileIndex <= 1 && cursor.fileIndex < int32_t(cursor.files.size());
         ++cursor.fileIndex)
        if (LoadPoolOf(cursor, cursor.files[std::size_t(cursor.fileIndex)]))
            return;
}

int64_t GetGigaSamplePosition(GigaPoolCursor& cursor, int32_t index)
{
    if (index < 0 || index >= cursor.poolEntryCount) {
        WriteLogLine(u"GigaStudio wave " + TextUtil::IntToString(index) + u" lies beyond the pool of " +
                     TextUtil::IntToString(cursor.poolEntryCount));
        return -1;
    }
    // Only 8-byte entries name their file. With 4-byte entries the wave is looked up in the file
    // the cursor already has open.
    if (PoolStride(cursor.poolTable, cursor.slotCount) == 8) {
        // Without an extension file list only the ".gig" file exists.
        const int32_t files = std::max<int32_t>(int32_t(cursor.files.size()), 1);
        const int32_t f = cursor.poolTable.GetInt32LE(16 + 8 * index);
        if (f != cursor.fileIndex) {
            if (f < 0 || f >= files) {
                WriteLogLine(u"GigaStudio wave " + TextUtil::IntToString(index) + u" lies in extension file " +
                             TextUtil::IntToString(f) + u", which the file does not name");
                return -1;
            }
            // Switching reloads the pool table and wave pool, so reading waves of one file in a
            // row is much cheaper than jumping between files.
            cursor.fileIndex = f;
            LoadPoolOf(cursor, cursor.files[std::size_t(f)]);
        }
    }
    if (!cursor.file || !cursor.file->IsOpen()) {
        WriteLogLine(cursor.path + u" could not be read!");
        return -1;
    }
    // Taken again because the table may now be that of another file, with its own entry size.
    const int32_t stride = PoolStride(cursor.poolTable, cursor.slotCount);
    // The entry count checked at the top needn't come from this file's table, so the entry must
    // also lie inside the table at hand.
    if (16 + int64_t(stride) * (index + 1) > cursor.poolTable.Size()) {
        WriteLogLine(u"GigaStudio wave " + TextUtil::IntToString(index) + u" is missing from the pool table of " +
                     cursor.path);
        return -1;
    }
    // The offset is the last 4 bytes of an entry: for index 3 it lies at 16 + 24 + 4 = 44 with
    // 8-byte entries and at 16 + 12 = 28 with 4-byte ones.
    const uint32_t offset = uint32_t(cursor.poolTable.GetInt32LE(16 + stride * index + stride - 4));
    const int64_t position = cursor.wavePoolBase + offset;
    // Makes sure that the list header of 12 bytes can be read; the wave's data may still reach
    // past the end.
    if (position + 12 > cursor.fileSize) {
        WriteLogLine(u"GigaStudio wave " + TextUtil::IntToString(index) + u" lies past the end of " + cursor.path);
        return -1;
    }
    return position;
}

int64_t LocateGigaWave(GigaPoolCursor& cursor, std::u16string_view path, int32_t slotCount, int32_t index)
{
    cursor.slotCount = slotCount;
    if (!LoadPoolOf(cursor, path))
        return -1;
    // Here the count comes from the opened file's own table, not from a GigaFileInfo. Unlike
    // GetGigaSamplePosition, this ignores a file index in the entry and reports a missing wave by
    // -1 without a log line of its own.
    cursor.poolEntryCount = PoolEntryCount(cursor.poolTable, slotCount);
    if (index < 0 || index >= cursor.poolEntryCount)
        return -1;
    const int32_t stride = PoolStride(cursor.poolTable, slotCount);
    const int64_t position = cursor.wavePoolBase + uint32_t(cursor.poolTable.GetInt32LE(16 + stride * index + stride - 4));
    return position + 12 <= cursor.fileSize ? position : -1;
}

// The cursor's file must be open and the position must come from that same file: a later lookup
// may switch files and make an earlier position meaningless.
GigaWaveHead ReadGigaWaveHead(GigaPoolCursor& cursor, int64_t position)
{
    ByteBuffer head;
    head.Allocate(WaveNameBytes);
    FileUtil::ReadBufferAt(*cursor.file, position, head);
    // Starts behind the list header. A name chunk that begins after the bytes read isn't found,
    // and the name stays empty.
    const int64_t inam = FindChunk(head, u"INAM", 12);
    GigaWaveHead wave;
    if (inam >= 0)
        wave.name = TextUtil::Trim(head.GetText(1, int32_t(inam + 8), 64));
    wave.size = int64_t(uint32_t(head.GetInt32LE(4))) + 8;
    return wave;
}

void ReadGigaNames(std::u16string_view path, GigaFileInfo& info, uint32_t flags,
                   std::vector<std::u16string>& instruments, std::vector<std::u16string>& groups,
                   std::vector<std::u16string>& samples)
{
    instruments.clear();
    groups.clear();
    samples.clear();
    if (flags == 0)
        return;
    // An instrument list the caller has already loaded is reused, so info must belong to the same
    // path.
    if (info.instrumentList.IsEmpty())
        ReadGigaInstrumentList(path, info);
    ReadGiga(path, info);
    const ByteBuffer& list = info.instrumentList;
    if (flags & GigaInstrumentNames) {
        for (const int32_t instrument : GigaInstrumentPositions(info)) {
            instruments.push_back(GigaInstrumentName(list, instrument));
        }
    }
    if ((flags & GigaGroupNames) && info.groupInfo.Size() > 24) {
        const ByteBuffer& g = info.groupInfo;
        // A group name with size 0 still moves p on by its 8-byte header, so the walk ends at the
        // end of the buffer.
        for (int64_t p = 24; p + 8 <= g.Size(); p += 8 + int64_t(uint32_t(g.GetInt32LE(int32_t(p + 4)))))
            groups.push_back(g.GetText(1, int32_t(p + 8), g.GetInt32LE(int32_t(p + 4))));
    }
    if (flags & GigaSampleNames) {
        GigaPoolCursor cursor;
        OpenGigaWavePool(path, info, cursor);
        if (cursor.file && !cursor.file->IsOpen())
            return;
        // Sized before the loop, so a wave without a position keeps its empty place and later
        // names stay at their pool index.
        samples.assign(std::size_t(info.poolEntryCount), std::u16string());
        for (int32_t i = 0; i < info.poolEntryCount; ++i) {
            const int64_t position = GetGigaSamplePosition(cursor, i);
            if (position >= 0)
                samples[std::size_t(i)] = ReadGigaWaveHead(cursor, position).name;
        }
    }
}
