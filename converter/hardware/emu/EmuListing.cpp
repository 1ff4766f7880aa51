/*
 * Lists what an E-mu medium or bank file holds, one level per call: folders, banks, presets and
 * samples, or the samples a single preset uses. The request's FileType picks the level, and its
 * locator fields say where to read. The items made here carry the same fields, so an item handed
 * back as a request opens the next level; what one listing stores in them must match what the next
 * one reads. For a preset that is the bank's sector in LocatorP and the byte offset within the
 * bank in LocatorL.
 */
#include "converter/hardware/emu/EmuListing.h"

#include "converter/hardware/emu/EmuBank.h"
#include "converter/hardware/emu/EmuDisk.h"

#include "converter/files/FileUtil.h"
#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace {

using TextUtil::IntToString;

// Chunks a table-less E4 bank is walked over at most: more than a bank's
// table could ever list.
constexpr int32_t MaximumWalkedChunks = EmuMaximumTocBytes / 32;

// The bounds are tested before the bytes, so a tag reaching past the end of a short read counts as
// absent.
bool HasText(const ByteBuffer& buffer, int64_t at, std::string_view text)
{
    return at >= 0 && at + static_cast<int64_t>(text.size()) <= buffer.Size() &&
           std::memcmp(buffer.Data() + at, text.data(), text.size()) == 0;
}

std::u16string Name16(const ByteBuffer& buffer, int32_t at) { return buffer.GetText(1, at, 16); }

// The state of one enumeration, passed by reference through the listing functions. Add answers
// false once firstOnly has its item; a caller has to stop there, or the result would get more than
// one.
struct Listing {
    SamplerObjectList& result;
    const SamplerObject& request;
    bool skipSamples;
    bool firstOnly;

    std::u16string Path() const { return request.SourcePath ? request.SourcePath : u""; }

    // Adds an item; answers whether the listing goes on.
    bool Add(std::u16string_view name, FileType type, int64_t partition, int64_t volume, int64_t location,
             int64_t size, bool hasChildren, bool convertible)
    {
        const std::u16string path = Path();
        auto item = std::make_unique<CSamplerObject>();
        item->SetPathAndName(name, path + PathUtil::DetectSeparator(path) + PathUtil::MakePathComponent(name));
        item->FileType = type;
        item->LocatorP = static_cast<int32_t>(partition);
        item->LocatorV = static_cast<int32_t>(volume);
        item->LocatorL = static_cast<int32_t>(location);
        // Sizes here may be an unsigned 32-bit value plus 2, which can pass INT32_MAX; they are
        // held at the limit instead of turning negative.
        item->LocatorS = static_cast<int32_t>(std::clamp<int64_t>(size, INT32_MIN, INT32_MAX));
        item->FlagH = hasChildren ? 1 : 0;
        item->IsFolder = convertible ? 1 : 0;
        result.push_back(std::move(item));
        return !firstOnly;
    }
};

bool FolderInUse(const ByteBuffer& folders, int32_t entry)
{
    const int32_t flag = folders.GetIntLE(entry + 17, 1);
    return flag == 0x80 || flag == 0x40;
}

// The bank-directory sectors a folder names, up to the first that is none.
std::vector<int32_t> FolderSlots(const ByteBuffer& folders, int32_t entry)
{
    std::vector<int32_t> slots;
    // Seven 16-bit slots at bytes 18 to 30, low byte first. A set top bit ends the list: bytes 12
    // 00 in hex name sector 18, while FF FF stops the loop.
    for (int32_t slot = 18; slot <= 30; slot += 2) {
        if (folders.GetIntLE(entry + slot + 1, 1) & 0x80)
            break;
        slots.push_back(folders.GetUInt16LE(entry + slot));
    }
    return slots;
}

bool ListFolderBanks(Listing& listing, const EmuDiskHeader& header, const ByteBuffer& folders, int32_t entry)
{
    const std::u16string device = listing.Path();
    // The first bank of each family is checked and gives its kind to the
    // later ones of that family, so a folder of both families lists each
    // bank with its own kind.
    FileType acceptedKind[2] = {0, 0};
    for (const int32_t sector : FolderSlots(folders, entry)) {
        ByteBuffer directory;
        ReadEmuSectors(device, sector, 1, directory);
        for (int32_t at = 0; at + 32 <= directory.Size(); at += 32) {
            // A directory sector holds 16 entries of 32 bytes, and an entry without this bit in
            // byte 26 is passed over.
            if (!(directory.Data()[at + 26] & 0x80))
                continue;
            const int64_t size = GetEmuEntrySize(directory, at, int64_t(header.blockSize) * 512);
            if (size < 4001)
                continue;
            // The tag in the entry's last four bytes tells the E4 family from the older one. Byte
            // 17 is tested for the older family alone.
            const bool e4 = HasText(directory, at + 28, "E4B0") || HasText(directory, at + 28, "E4Br");
            if (!e4 && directory.Data()[at + 17] > 99)
                continue;
            const int32_t first = directory.GetUInt16LE(at + 18);
            const int64_t bankSector = EmuSectorOfBlock(header, first);
            FileType& accepted = acceptedKind[e4 ? 1 : 0];
            FileType kind = accepted;
            // Until a family has its kind, each candidate's own sector is checked, and a failed
            // check leaves the question open for the next entry. Later banks are listed without
            // being read, and one at block 0 is then skipped.
            if (accepted == 0) {
                if (!GetEmuBankKindAt(device, bankSector, kind))
                    continue;
                accepted = kind;
            } else if (first == 0) {
                continue;
            }
            // LocatorL takes the bank's first sector, where the bank listings start reading.
            // LocatorV takes the byte position of the directory entry: the one at 64 in sector 20
            // gives 20 * 512 + 64 = 10304.
            if (!listing.Add(Name16(directory, at), kind, listing.request.LocatorP, int64_t(sector) * 512 + at,
                             bankSector, size, true, true))
                return false;
        }
    }
    return true;
}

// Reads the medium's header and folder table, then lists the folders in use. A medium with a
// single such folder shows that folder's banks directly, without a level in between; one with none
// gives an empty list.
void ListMedium(Listing& listing)
{
    EmuDiskHeader header;
    ByteBuffer fat, folders;
    if (ReadEmuDiskHeader(listing.Path(), header, fat, folders) != 2)
        return;
    WriteLogLine(u"Emu Bank Start: " + IntToString(header.bankStart));
    WriteLogLine(u"Emu BlockSize: " + IntToString(header.blockSize));
    WriteLogLine(u"Emu DataStart: " + IntToString(header.dataStart));
    WriteLogLine(u"Emu FAT Len: " + IntToString(header.fatLen));
    WriteLogLine(u"Emu FolderLen: " + IntToString(header.folderLen));
    WriteLogLine(u"Emu FolderStart: " + IntToString(header.folderStart));
    std::vector<int32_t> used;
    for (int32_t at = 0; at + 32 <= folders.Size(); at += 32)
        if (FolderInUse(folders, at))
            used.push_back(at);
    if (used.size() == 1) {
        ListFolderBanks(listing, header, folders, used[0]);
        return;
    }
    if (used.size() < 2)
        return;
    for (const int32_t at : used) {
        std::u16string name = Name16(folders, at);
        if (name == u"Designed by S&M.")
            name = u"Default Folder";
        const int64_t location = (int64_t(at) + int64_t(header.folderStart) * 16) * 32;
        // LocatorP holds the entry's byte offset in the folder table and LocatorS the number of
        // directory sectors; ListFolder reads both back.
        if (!listing.Add(name, 43, at, folders.GetIntLE(at + 18, 1), location,
                         static_cast<int64_t>(FolderSlots(folders, at).size()), true, true))
            return;
    }
}

// Reads the medium again and finds the folder by the offset ListMedium stored. That offset is
// checked against the table just read, since a request may not fit the medium now present.
void ListFolder(Listing& listing)
{
    if (listing.request.LocatorS < 1)
        return;
    EmuDiskHeader header;
    ByteBuffer fat, folders;
    if (ReadEmuDiskHeader(listing.Path(), header, fat, folders) != 2)
        return;
    const int32_t entry = listing.request.LocatorP;
    if (entry < 0 || entry + 32 > folders.Size())
        return;
    ListFolderBanks(listing, header, folders, entry);
}

// The table of contents of the E4 bank at a sector, whole (cut at the
// largest table we accept); empty without one.
ByteBuffer ReadE4Table(const EmuBankSectors& bank)
{
    ByteBuffer head;
    bank.Read(0, 2, head);
    if (!HasText(head, 12, "TOC1"))
        return {};
    // The stored length counts the entries alone; 12 bytes of bank header and 8 of chunk header
    // stand before them. The buffer starts at the bank's start, so callers find the first entry at
    // byte 20.
    int64_t length = int64_t(head.GetUInt32BE(16)) + 20;
    if (length > EmuMaximumTocBytes) {
        WriteLogLine(u"EMU: table of contents of " + IntToString(length) + u" bytes cut");
        length = EmuMaximumTocBytes;
    }
    // The first read covers 1024 bytes, enough for 31 entries. A table of 40 needs 40 * 32 + 20 =
    // 1300 bytes, so three sectors are read and the 1536 bytes cut back to 1300.
    if (length > head.Size())
        bank.Read(0, (length + 511) / 512, head);
    head.Resize(static_cast<int32_t>(std::min<int64_t>(length, head.Size())));
    return head;
}

// Takes the presets and samples from the table of contents when the bank has one, and otherwise
// walks the chunks themselves. Both ways give items with the bank's sector in LocatorP and the
// chunk's offset in LocatorL, so a preset opens alike from either.
void ListE4Bank(Listing& listing)
{
    const std::u16string device = listing.Path();
    const int64_t sector = listing.request.LocatorL;
    const EmuBankSectors bank(device, sector);
    ByteBuffer table = ReadE4Table(bank);
    if (!table.IsEmpty()) {
        for (int32_t at = 20; at + 32 <= table.Size(); at += 32) {
            const bool preset = HasText(table, at, "E4P1");
            if (!preset && !HasText(table, at, "E3S1"))
                continue;
            // An entry holds the tag, the size at 4, the chunk's offset at 8, the object number at
            // 12 and the name at 14. Presets alone are offered for conversion.
            if (!listing.Add(Name16(table, at + 14), preset ? 45 : 46, sector, 0, table.GetUInt32BE(at + 8),
                             int64_t(table.GetUInt32BE(at + 4)) + 2, false, preset))
                return;
        }
        return;
    }
    ByteBuffer head;
    bank.Read(0, 1, head);
    const int64_t bankLength = head.GetUInt32BE(4);
    int64_t offset = 12;
    // The chunks start after the 12-byte bank header. The walk ends at the bank's stated length,
    // at the chunk limit or where the medium gives no more bytes.
    for (int32_t walked = 0; offset < bankLength; ++walked) {
        if (walked == MaximumWalkedChunks) {
            WriteLogLine(u"EMU: chunks beyond " + IntToString(MaximumWalkedChunks) + u" not listed");
            break;
        }
        ByteBuffer chunk;
        // Two sectors are read because a chunk head may cross a sector boundary. The 26 bytes
        // needed are 8 of tag and length, 2 of number and 16 of name.
        bank.Read(offset / 512, 2, chunk);
        const int32_t in = static_cast<int32_t>(offset % 512);
        if (chunk.Size() < in + 26)
            break;
        const int64_t length = chunk.GetUInt32BE(in + 4);
        const bool preset = HasText(chunk, in, "E4P1");
        if ((preset || HasText(chunk, in, "E3S1")) &&
            !listing.Add(Name16(chunk, in + 10), preset ? 45 : 46, sector, 0, offset, length, false, preset))
            return;
        // The length leaves out the 8 bytes of tag and length: a chunk at 12 with length 300 is
        // followed by one at 320. Even a length of 0 moves the walk on.
        offset += length + 8;
    }
}

// Lists the samples a preset's zones refer to, in the order of their first use. The zones give
// object numbers only, so names, offsets and sizes are looked up in the bank's table of contents.
void ListE4PresetSamples(Listing& listing)
{
    const std::u16string device = listing.Path();
    const int64_t sector = listing.request.LocatorP;
    const int64_t offset = listing.request.LocatorL;
    const EmuBankSectors bank(device, sector);
    ByteBuffer table = ReadE4Table(bank);
    // For a bank without a table, BuildE4Toc is given the first sector to build on; the lookup
    // below reads the result in the same layout, with 32-byte entries from byte 20.
    if (table.IsEmpty()) {
        bank.Read(0, 1, table);
        BuildE4Toc(bank, table);
    }
    // The whole chunk, however many voices it holds.
    ByteBuffer sectors;
    bank.Read(offset / 512, 20, sectors);
    const int32_t in = static_cast<int32_t>(offset % 512);
    int64_t length = int64_t(sectors.GetUInt32BE(in + 4)) + 8;
    // Twenty sectors are 10240 bytes. For a chunk of 12000 bytes starting at 100 in its sector, 2
    // + 12100 / 512 = 25 sectors are read, 12800 bytes, which cover it.
    if (in + length > sectors.Size())
        bank.Read(offset / 512, std::min<int64_t>(2 + (in + length) / 512, INT32_MAX / 512), sectors);
    // A chunk claiming more than the medium gave is cut to the bytes read, so the copy below stays
    // inside the buffer.
    length = std::min<int64_t>(length, std::max(sectors.Size() - in, 0));
    ByteBuffer preset;
    preset.Allocate(static_cast<int32_t>(length));
    if (length > 0)
        std::memcpy(preset.Data(), sectors.Data() + in, static_cast<std::size_t>(length));
    std::vector<bool> listed(EmuE4SampleSlots, false);
    const int32_t voices = preset.GetIntLE(29, 1);
    // The first voice record stands 92 bytes into the chunk. A record is 284 bytes, ending with 24
    // cords of 4 bytes from 188, and its zones of 22 bytes follow; E4VoiceLength steps over the
    // whole to the next voice.
    int64_t voice = 92;
    for (int32_t v = 0; v < voices && voice + 284 <= preset.Size(); ++v) {
        const int32_t at = static_cast<int32_t>(voice);
        const int32_t zones = preset.GetIntLE(at + 2, 1);
        for (int32_t z = 0; z < zones; ++z) {
            const int32_t s = preset.GetInt16BE(at + 284 + 22 * z + 8);
            if (s < 0 || s >= EmuE4SampleSlots || listed[static_cast<std::size_t>(s)])
                continue;
            // Marked before the lookup, so a number the table lacks is searched for once, however
            // many zones name it.
            listed[static_cast<std::size_t>(s)] = true;
            for (int32_t e = 20; e + 32 <= table.Size(); e += 32)
                if (HasText(table, e, "E3S1") && table.GetInt16BE(e + 12) == s) {
                    if (!listing.Add(Name16(table, e + 14), 42, sector, 0, table.GetUInt32BE(e + 8),
                                     int64_t(table.GetUInt32BE(e + 4)) + 2, false, false))
                        return;
                    break;
                }
        }
        voice += E4VoiceLength(preset, at);
    }
}

// The first 22 sectors of an Emulator III-family bank hold every table.
struct E3Head {
    ByteBuffer bytes;
    int kind = 3;
    E3BankTables tables{};
    int64_t anchor = 0;
};

E3Head ReadE3Head(const EmuBankSectors& bank)
{
    E3Head head;
    bank.Read(0, 22, head.bytes);
    // The kind decides through E3TablesOfKind where the tables lie and how many slots they have,
    // so it has to be settled first. A bank with neither of the two texts counts as kind 3.
    head.kind = TextUtil::Trim(head.bytes.GetText(1, 0, 15)) == u"EMULATOR THREE" ? 1 : 3;
    if (HasText(head.bytes, 0, "EMULATOR 3X"))
        head.kind = 2;
    head.tables = E3TablesOfKind(head.kind);
    head.anchor = head.bytes.GetInt32LE(48);
    return head;
}

// The bank offset of sample slot k; -1 for an empty slot.
int64_t E3SampleAt(const E3Head& head, int32_t k)
{
    // A value below the mark means an empty slot. Otherwise the rest counts from the anchor: the
    // mark plus 1000 with an anchor of 5000 gives offset 1000 + 5000 + 75 = 6075.
    const int64_t value = head.bytes.GetInt32LE(head.tables.sampleTable + 4 * k);
    return value < EmuSampleMark ? -1 : value - EmuSampleMark + head.anchor + 75;
}

struct E3SampleHead {
    std::u16string name;
    int64_t size = 0;
};

// The name and byte size of the sample at a bank offset; a sample whose
// header cannot be read is named by its number.
E3SampleHead E3SampleAtOffset(const EmuBankSectors& bank, int64_t offset, int32_t number)
{
    ByteBuffer header;
    if (offset >= 0)
        bank.Read(offset / 512, 2, header);
    // The name starts one byte into the header and may run into the second sector: offset 1020 is
    // byte 508 of sector 1, with its name at 509 to 524 of the buffer.
    const int32_t in = static_cast<int32_t>(offset % 512);
    if (offset < 0 || header.Size() < in + 17)
        return {u"{Sample " + IntToString(number) + u"}", 0};
    return {Name16(header, in + 1), GetE3SampleLength(header, in)};
}

void ListE3Bank(Listing& listing)
{
    const std::u16string device = listing.Path();
    const int64_t sector = listing.request.LocatorL;
    const EmuBankSectors bank(device, sector);
    const E3Head head = ReadE3Head(bank);
    const E3BankTables& t = head.tables;
    for (int32_t k = 0; k < t.presetSlots; ++k) {
        // A slot is a preset when the conversion takes it as one.
        const int64_t start = int64_t(head.bytes.GetInt32LE(t.presetTable + 4 * k)) - t.presetBase;
        // A preset ends where the next slot's starts, so the table is read one value past the last
        // slot. Starts of 0, 400 and 400 after taking off the base make slot 0 a preset and slot 1
        // an empty one.
        const int64_t end = int64_t(head.bytes.GetInt32LE(t.presetTable + 4 * (k + 1))) - t.presetBase;
        if (!(end > 0 && end > start))
            continue;
        const int64_t offset = t.presetArea + start;
        if (offset < 0)
            continue;
        ByteBuffer name;
        bank.Read(offset / 512, 2, name);
        if (!listing.Add(Name16(name, static_cast<int32_t>(offset % 512)), 41, sector, 0, offset, 0, false, true))
            return;
    }
    // Presets come first, so a caller that skips samples still gets all of them, and the sample
    // headers, read one by one from the medium, are spared.
    if (listing.skipSamples)
        return;
    for (int32_t k = 0; k < t.sampleSlots; ++k) {
        const int64_t offset = E3SampleAt(head, k);
        if (offset < 0)
            continue;
        const E3SampleHead sample = E3SampleAtOffset(bank, offset, k);
        if (!listing.Add(sample.name, 42, sector, 0, offset, sample.size, false, false))
            return;
    }
}

// Lists the samples behind a preset's voices, each slot once. The preset is read twice: first its
// head, to find the highest voice number its zones use, then as far as that voice's record
// reaches.
void ListE3PresetSamples(Listing& listing)
{
    const std::u16string device = listing.Path();
    const int64_t sector = listing.request.LocatorP;
    const int64_t offset = listing.request.LocatorL;
    const EmuBankSectors bank(device, sector);
    const E3Head head = ReadE3Head(bank);
    // The preset as far as its last voice record reaches.
    ByteBuffer preset;
    bank.Read(offset / 512, 2, preset);
    const int32_t p = static_cast<int32_t>(offset % 512);
    const int32_t zones = preset.GetIntLE(p + 53, 1);
    int32_t lastVoice = -1;
    for (int32_t k = 0; k < zones; ++k)
        for (int32_t side = 0; side < 2; ++side) {
            // Zone records of 4 bytes start at 142, and their last two bytes name a voice for
            // either side, 255 meaning none.
            const int32_t v = preset.GetIntLE(p + 144 + 4 * k + side, 1);
            if (v != 255)
                lastVoice = std::max(lastVoice, v);
        }
    // The voice records, 48 bytes each, follow the zone records. With p 100, 2 zones and last
    // voice 9 the end is 100 + 142 + 8 + 480 = 730, so 1 + 730 / 512 = 2 sectors are read.
    bank.Read(offset / 512, 1 + (p + 142 + 4 * zones + 48 * (lastVoice + 1)) / 512, preset);
    std::vector<bool> listed(static_cast<std::size_t>(head.tables.sampleSlots), false);
    for (int32_t k = 0; k < zones; ++k)
        for (int32_t side = 0; side < 2; ++side) {
            const int32_t v = preset.GetIntLE(p + 144 + 4 * k + side, 1);
            if (v == 255)
                continue;
            int32_t number = GetE3VoiceSampleNumber(preset, p + 142 + 4 * zones + 48 * v, head.kind);
            // A number above 255 whose slot is empty falls back to its low byte: 300 becomes 44.
            // This has to precede the range and duplicate tests, which go by the final slot.
            if (number >= 256 && E3SampleAt(head, number) < 0)
                number &= 0xFF;
            if (number >= head.tables.sampleSlots || listed[static_cast<std::size_t>(number)])
                continue;
            listed[static_cast<std::size_t>(number)] = true;
            const int64_t at = E3SampleAt(head, number);
            // Unlike in the bank's own listing, an empty slot still gives an item here, with
            // offset -1, size 0 and a name made of its number.
            const E3SampleHead sample = E3SampleAtOffset(bank, at, number);
            if (!listing.Add(sample.name, 42, sector, 0, at, sample.size, false, false))
                return;
        }
}

// The older banks: 100 16-bit values at the start of the data, each not 0
// an object, then a sample table of 32-bit values, each carrying the
// sample mark a sample. Nothing reads or converts these objects further,
// so none of them is offered with children or for conversion.
constexpr int32_t OlderBankObjects = 100;
// The data is 28672 bytes, or 56 sectors. On a medium the sample table is its tail: 24 * 512 +
// 16384 = 28672.
constexpr int32_t OlderBankBytes = 0x7000;
// Room for 4096 values of 4 bytes.
constexpr int32_t OlderSampleTableBytes = 0x4000;

// Numbers in the item names are slot numbers, kept in LocatorV as well, so gaps from empty slots
// remain visible. LocatorL takes the stored value, for samples with the mark taken off.
void ListOlderBank(Listing& listing, const ByteBuffer& data, const ByteBuffer& samples)
{
    const int64_t partition = listing.request.LocatorL;
    for (int32_t k = 0; k < OlderBankObjects; ++k) {
        const int32_t value = data.GetUInt16LE(2 * k);
        if (value != 0 && !listing.Add(u"Preset " + IntToString(k), 48, partition, k, value, 0, false, false))
            return;
    }
    // The bound follows the bytes really read, so a short file or medium gives fewer samples.
    for (int32_t n = 0; 4 * n + 4 <= samples.Size(); ++n) {
        const int64_t value = samples.GetInt32LE(4 * n);
        if (value >= EmuSampleMark &&
            !listing.Add(u"Sample " + IntToString(n), 9, partition, n, value - EmuSampleMark, 0, false, false))
            return;
    }
}

// An older bank on a medium: 56 sectors of data, the sample table in the
// 32 sectors from its 24th.
void ListOlderMediumBank(Listing& listing)
{
    const std::u16string device = listing.Path();
    ByteBuffer data, samples;
    ReadEmuSectors(device, listing.request.LocatorL, OlderBankBytes / 512, data);
    ReadEmuSectors(device, int64_t(listing.request.LocatorL) + 24, OlderSampleTableBytes / 512, samples);
    ListOlderBank(listing, data, samples);
}

// An older bank in a file, after a line of text within its first sector:
// the sample table lies 12289 bytes into the data.
void ListOlderBankFile(Listing& listing)
{
    const std::u16string path = listing.Path();
    ByteBuffer head;
    FileUtil::ReadFileRange(path, head, 0, 512);
    int32_t start = 0;
    while (start < head.Size() && head.Data()[start] != '\n')
        ++start;
    if (start >= head.Size()) {
        WriteLogLine(path + u": no line of text before the bank, nothing listed");
        return;
    }
    // Steps past the line feed, from where both parts are counted: with the line feed at byte 30
    // the data starts at 31 and the sample table at 31 + 12289 = 12320.
    ++start;
    ByteBuffer data, samples;
    FileUtil::ReadFileRange(path, data, start, OlderBankBytes);
    FileUtil::ReadFileRange(path, samples, int64_t(start) + 12289, OlderSampleTableBytes);
    ListOlderBank(listing, data, samples);
}

} // namespace

// Chooses the listing by the request's type; a type without a case leaves the result untouched.
// The bank listings take their sector from LocatorL, the preset listings theirs from LocatorP, so
// the two kinds of request are not interchangeable.
void EnumerateEmuMedium(SamplerObjectList& result, const SamplerObject& request, bool skipSamples, bool firstOnly)
{
    Listing listing{result, request, skipSamples, firstOnly};
    switch (request.FileType) {
    case 0:
    case 11: ListMedium(listing); break;
    case 43: ListFolder(listing); break;
    case 44: ListE4Bank(listing); break;
    case 45: ListE4PresetSamples(listing); break;
    case 40: ListE3Bank(listing); break;
    case 41: ListE3PresetSamples(listing); break;
    case 47: ListOlderMediumBank(listing); break;
    case 306: ListOlderBankFile(listing); break;
    default: break;
    }
}

// Lists an E4 bank file from its table of contents alone; a file without one gives nothing, as the
// chunks are not walked here. Offsets in the items count from the start of the file, not of the
// bank.
void EnumerateEmuBankFile(SamplerObjectList& result, const SamplerObject& request, bool, bool firstOnly)
{
    Listing listing{result, request, false, firstOnly};
    const std::u16string path = listing.Path();
    // In files of this type the bank begins 512 bytes in. The reads start there, and the same
    // shift is added to the offsets in the items.
    const int32_t shift = request.FileType == 210 ? 512 : 0;
    ByteBuffer head;
    FileUtil::ReadFileRange(path, head, shift, 2048);
    if (!HasText(head, 12, "TOC1"))
        return;
    int64_t length = int64_t(head.GetUInt32BE(16)) + 20;
    if (length > EmuMaximumTocBytes) {
        WriteLogLine(u"EMU: table of contents of " + IntToString(length) + u" bytes cut");
        length = EmuMaximumTocBytes;
    }
    if (length > head.Size())
        FileUtil::ReadFileRange(path, head, shift, length);
    // Two passes over the table put the presets before the samples whatever their order in it, so
    // with firstOnly the one item is a preset if the bank has any.
    for (const char* id : {"E4P1", "E3S1"}) {
        const bool preset = id[1] == '4';
        // The smaller of the two lengths holds the loop inside the table as well as inside a file
        // that ends early.
        for (int32_t at = 20; at + 32 <= std::min<int64_t>(length, head.Size()); at += 32) {
            if (!HasText(head, at, id))
                continue;
            auto item = std::make_unique<CSamplerObject>();
            // The path is the bank file's own, not one with the item's name added as Listing::Add
            // makes it.
            item->SetPathAndName(Name16(head, at + 14), path);
            item->FileType = preset ? 45 : 42;
            item->LocatorL = static_cast<int32_t>(int64_t(head.GetUInt32BE(at + 8)) + shift);
            item->LocatorP = request.LocatorL;
            item->LocatorS = static_cast<int32_t>(std::min<int64_t>(int64_t(head.GetUInt32BE(at + 4)) + 2, INT32_MAX));
            // Samples have no children and are not converted by themselves; presets keep the
            // values a new item starts with.
            if (!preset) {
                item->FlagH = 0;
                item->IsFolder = 0;
            }
            result.push_back(std::move(item));
            if (firstOnly)
                return;
        }
    }
}
