/*
 * Finds its way around the two E-mu bank formats. The signature at byte 512 gives the bank kind,
 * which picks the table positions of the little-endian family. E4 banks are walked chunk by chunk
 * instead: each chunk's size leads to the next, and the chunks met become 32-byte entries of a
 * table of contents laid out as FindE4TocEntry searches it. Both BuildE4Toc forms share that walk
 * and differ only in how they fetch a chunk header, from an image in memory or from sectors on a
 * medium.
 */
#include "converter/hardware/emu/EmuBank.h"

#include "converter/hardware/emu/EmuDisk.h"

#include "converter/samples/EmuSamplePoints.h"
#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

bool HasText(const ByteBuffer& buffer, int64_t at, std::string_view text)
{
    return at >= 0 && at + static_cast<int64_t>(text.size()) <= buffer.Size() &&
           std::memcmp(buffer.Data() + at, text.data(), text.size()) == 0;
}

int32_t SignedByte(const ByteBuffer& buffer, int32_t at) { return static_cast<int8_t>(buffer.GetIntLE(at, 1)); }

// The 26 header bytes of the chunk at offset inside of bytes, zeros where
// they hold none.
ByteBuffer HeaderIn(const ByteBuffer& bytes, int64_t inside)
{
    ByteBuffer header;
    header.Allocate(26);
    for (int i = 0; i < 26; ++i)
        if (inside + i >= 0 && inside + i < bytes.Size())
            header.Data()[i] = bytes.Data()[inside + i];
    return header;
}

// Tables the chunks whose 26 header bytes headerAt answers for a bank
// offset.
void BuildE4TocFrom(const std::function<ByteBuffer(int64_t)>& headerAt, ByteBuffer& table)
{
    // The fixed part needs 84 bytes: 20 up to the end of the TOC1 header, then two entries of 32.
    // An entry holds the chunk's first 8 bytes, its offset at 8, the next 18 header bytes at 12
    // and two closing bytes.
    if (table.Size() < 84)
        table.Resize(512);
    const ByteBuffer first = headerAt(12);
    const int64_t firstSize = first.GetUInt32BE(4);
    // Entry 1: the chunk that stood at 12.
    std::memcpy(table.Data() + 52, first.Data(), 8);
    table.PutInt32BE(60, 12);
    std::memcpy(table.Data() + 64, first.Data() + 8, 18);
    table.Data()[82] = 0x00;
    table.Data()[83] = 0x55;
    table.PutTextAtOffset("TOC1", 12);
    // Entry 0: the multimap that will follow the table.
    PutDefaultMultimapEntry(table, 20);
    int32_t end = 84;
    // The chunk at 12 has 8 bytes of id and size before its data, so one of size 100 puts the next
    // at 120.
    for (int64_t p = firstSize + 20;;) {
        if (p > INT32_MAX) {
            WriteLogLine(u"EMU: chunk offset " + TextUtil::IntToString(p) + u" past any bank, table ends there");
            break;
        }
        const ByteBuffer chunk = headerAt(p);
        // Any other id ends the walk, as do the zeros that a header past the end of the bytes
        // yields.
        if (!HasText(chunk, 0, "E4P1") && !HasText(chunk, 0, "E3S1"))
            break;
        if (end + 32 > table.Size()) {
            if (table.Size() >= EmuMaximumTocBytes) {
                WriteLogLine(u"EMU: table of contents full at " + TextUtil::IntToString(end) + u" bytes");
                break;
            }
            table.Resize(EmuMaximumTocBytes);
        }
        std::memcpy(table.Data() + end, chunk.Data(), 8);
        table.PutInt32BE(end + 8, static_cast<int32_t>(p));
        std::memcpy(table.Data() + end + 12, chunk.Data() + 8, 18);
        table.Data()[end + 30] = 0x00;
        table.Data()[end + 31] = 0x55;
        end += 32;
        if (end + 33 > table.Size() && table.Size() < EmuMaximumTocBytes)
            table.Resize(EmuMaximumTocBytes);
        p += int64_t(chunk.GetUInt32BE(4)) + 8;
    }
    table.Resize(end);
    // The size field counts the entries alone, 64 for two of them. Entry 0 then gets the table's
    // end as the multimap's offset, which is known only now.
    table.PutInt32BE(16, end - 20);
    table.PutInt32BE(28, end);
}

} // namespace

int GetEmuBankKind(const ByteBuffer& image)
{
    if (HasText(image, EmuImageHeader, "EMULATOR THREE"))
        return 1;
    if (HasText(image, EmuImageHeader, "EMULATOR 3X"))
        return 2;
    if (HasText(image, EmuImageHeader, "EMU SI-32 v3"))
        return 3;
    if (HasText(image, EmuImageHeader, "FORM"))
        return 4;
    if (image.GetIntLE(EmuImageHeader, 1) == 0xAC && image.GetIntLE(EmuImageHeader + 1, 1) == 0x81)
        return 0;
    return 12;
}

// Every kind but 1 shares the second set, an unknown one included. The sample table has 4 bytes
// per slot: 100 slots run from 512 to 912, and 1000 from 7118 to 11118.
E3BankTables E3TablesOfKind(int kind)
{
    if (kind == 1)
        return {108, 108286, 100, 512, 912, 100, 1866};
    return {6090, 0, 256, 7118, 11118, 1000, 11122};
}

E3BankLayout MakeE3BankLayout(const ByteBuffer& image)
{
    const int kind = GetEmuBankKind(image);
    const E3BankTables t = E3TablesOfKind(kind);
    E3BankLayout layout;
    layout.kind = kind;
    layout.presetArea = t.presetArea + EmuImageHeader;
    layout.presetTable = t.presetTable + 4 + EmuImageHeader;
    layout.presetBase = t.presetBase;
    layout.sampleTable = t.sampleTable + EmuImageHeader;
    // The four bytes at 560 need an image of at least 564; a shorter one is treated as holding 0
    // there.
    layout.sampleData = image.Size() < 564 ? 587 : image.GetInt32LE(560) + 587;
    layout.presetSlots = t.presetSlots;
    layout.sampleSlots = t.sampleSlots;
    return layout;
}

int32_t GetE3VoiceSampleNumber(const ByteBuffer& bank, int32_t voice, int kind)
{
    const int32_t high = (bank.GetIntLE(voice + E3SampleHighBitByte(kind), 1) >> 6) & 1;
    return bank.GetIntLE(voice + 1, 1) + 256 * high;
}

int64_t GetE3SampleLength(const ByteBuffer& bank, int32_t sample)
{
    const int kind = ClassifyHighNibble(static_cast<uint8_t>(bank.GetIntLE(sample + 59, 1)));
    const int64_t a = static_cast<uint32_t>(bank.GetInt32LE(sample + 29));
    const int64_t b = static_cast<uint32_t>(bank.GetInt32LE(sample + 33));
    const int64_t words = kind == 1 ? a : kind == 2 ? b : std::max(a, b);
    return words + 2;
}

int32_t GetE3SampleTuning(const ByteBuffer& bank, int32_t p)
{
    const int32_t rate = p > bank.Size() ? 0 : bank.GetInt32LE(p - 4);
    // Fine and coarse act as one signed 16-bit count of 1/64 semitones: 256 fine steps of 1.5625
    // cents make the 400 of a coarse step, so fine must be read unsigned. Coarse -1 with fine 192
    // gives -400 + 300 = -100 cents.
    const int32_t coarse = 400 * SignedByte(bank, p + 1);
    const int32_t fine = static_cast<int32_t>(1.5625 * bank.GetIntLE(p, 1));
    // A rate of zero or below has no pitch of its own.
    if (rate <= 0)
        return coarse + fine;
    // A rate of 22050 is one octave below 44100 and adds -1200.
    const float octaves = std::log2(static_cast<float>(rate) / 44100.0f);
    return coarse + fine + static_cast<int32_t>(100.0f * 12.0f * octaves);
}

// A nonzero byte 36 drops byte 32 from the semitones. Otherwise 2 at byte 32, -1 at 33 and 16 at
// 34 give 100 + 25 = 125 cents. Here zone is the zone record's offset in the bank, not an index as
// in GetE4ZoneRanges, and it counts only in a voice of several zones.
int32_t GetE4VoiceTuning(const ByteBuffer& bank, int32_t voice, int32_t zone)
{
    const int32_t semitones =
        bank.GetIntLE(voice + 36, 1) != 0 ? SignedByte(bank, voice + 33) : SignedByte(bank, voice + 32) + SignedByte(bank, voice + 33);
    int32_t cents = 100 * semitones + static_cast<int32_t>(1.5625 * SignedByte(bank, voice + 34));
    if (bank.GetIntLE(voice + 2, 1) > 1)
        cents += static_cast<int32_t>(1.5625 * SignedByte(bank, zone + 11));
    return cents;
}

E4Ranges GetE4ZoneRanges(int rangeMode, const ByteBuffer& bank, int32_t voice, int32_t zone)
{
    const bool zoned = bank.GetIntLE(voice + 2, 1) > 1;
    const int32_t from = zoned ? voice + 284 + 22 * zone : voice + 12;
    const auto u = [&](int32_t at) { return bank.GetIntLE(from + at, 1); };
    // The four bytes are low, fade in, fade out and high. In mode 256 the bytes 36, 4, 6 and 60
    // give 40 to 54; other modes give 36 to 60.
    const auto range = [&](int32_t at, int32_t& low, int32_t& high) {
        const int32_t l = u(at), fadeIn = u(at + 1), fadeOut = u(at + 2), h = u(at + 3);
        if (rangeMode != 256) {
            low = l;
            high = h;
            return;
        }
        low = l + fadeIn;
        high = h - fadeOut;
        if (high < low)
            low = high = (h - l) / 2;
    };
    E4Ranges r{};
    range(0, r.keyLow, r.keyHigh);
    range(4, r.velocityLow, r.velocityHigh);
    if (zoned) {
        if (rangeMode != 256 && r.keyLow == 1)
            r.keyLow = 0;
        // A zone can't reach outside its voice's own window; where the two don't meet, low ends up
        // above high.
        r.keyLow = std::max(r.keyLow, bank.GetIntLE(voice + 12, 1));
        r.keyHigh = std::min(r.keyHigh, bank.GetIntLE(voice + 15, 1));
        r.velocityLow = std::max(r.velocityLow, bank.GetIntLE(voice + 16, 1));
        r.velocityHigh = std::min(r.velocityHigh, bank.GetIntLE(voice + 19, 1));
    }
    if (r.velocityLow <= 3)
        r.velocityLow = 0;
    return r;
}

int32_t E4BankStart(const ByteBuffer& buffer)
{
    const auto bankAt = [&](int32_t at) {
        return HasText(buffer, at, "FORM") && (HasText(buffer, at + 8, "E4B0") || HasText(buffer, at + 8, "E4Br"));
    };
    if (bankAt(0))
        return 0;
    return bankAt(EmuImageHeader) ? EmuImageHeader : 0;
}

int32_t FindE4TocEntry(const ByteBuffer& buffer, int32_t index, std::string_view id)
{
    const int32_t start = E4BankStart(buffer);
    const int64_t tocSize = buffer.GetUInt32BE(start + 16);
    // Stops after the last whole entry in the buffer, even when the stored size claims more.
    for (int64_t at = 0; at < tocSize && start + 20 + at + 32 <= buffer.Size(); at += 32) {
        const int32_t entry = static_cast<int32_t>(start + 20 + at);
        if (buffer.GetInt16BE(entry + 12) == index && HasText(buffer, entry, id)) {
            const int64_t found = start + int64_t(buffer.GetUInt32BE(entry + 8));
            return found > INT32_MAX ? 0 : static_cast<int32_t>(found);
        }
    }
    return 0;
}

void BuildDefaultE4Multimap(ByteBuffer& target)
{
    target.Allocate(266);
    target.PutTextAtOffset("E4Ma", 0);
    target.PutInt32BE(4, 0x314);
    // The 32nd entry starts at 260 and is cut to 6 bytes by the 266-byte buffer, so only bytes 0
    // to 5 of an entry may be written in this loop.
    for (int32_t entry = 0; entry < 32; ++entry) {
        uint8_t* e = target.Data() + 12 + 8 * entry;
        e[0] = 0x7F;
        e[2] = 0xFF;
    }
}

void PutDefaultMultimapEntry(ByteBuffer& table, int32_t at)
{
    static constexpr uint8_t multimapEntry[32] = {'E', '4', 'M', 'a', 0, 0, 1, 0, 0, 0, 0, 0xD4, 0, 0, 'M', 'u',
                                                  'l', 't', 'i', 'm', 'a', 'p', 0x00, 0x55, 0xA8, 0xAA, 0xAA, 0xAA, 0x55, 0x55, 0x55, 0x55};
    if (at >= 0 && at + 32 <= table.Size())
        std::memcpy(table.Data() + at, multimapEntry, 32);
}

void BuildE4Toc(int64_t bankStart, ByteBuffer& table, const ByteBuffer& source)
{
    BuildE4TocFrom([&](int64_t p) { return HeaderIn(source, bankStart + p); }, table);
}

void BuildE4Toc(const EmuBankSectors& bank, ByteBuffer& table)
{
    BuildE4TocFrom(
        [&](int64_t p) {
            // Two sectors are read because a header may cross a boundary: at p % 512 = 500 its 26
            // bytes reach 14 into the next.
            ByteBuffer sectors;
            bank.Read(p / 512, 2, sectors);
            return HeaderIn(sectors, p % 512);
        },
        table);
}
