#include "converter/hardware/emu/EmuPresetImages.h"

#include "converter/hardware/emu/EmuBank.h"

#include "converter/samples/EmuSamplePoints.h"
#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace {

using TextUtil::IntToString;

constexpr int32_t E4FirstVoice = 92;
constexpr int32_t E4VoiceCountByte = 29;
constexpr int32_t E4MaximumVoices = 255;

bool HasText(const ByteBuffer& buffer, int64_t at, std::string_view text)
{
    return at >= 0 && at + static_cast<int64_t>(text.size()) <= buffer.Size() &&
           std::memcmp(buffer.Data() + at, text.data(), text.size()) == 0;
}

// count bytes of the source from offset, zeros where it holds none.
void CopyOut(const ByteBuffer& source, int64_t offset, uint8_t* to, int64_t count)
{
    for (int64_t i = 0; i < count; ++i)
        to[i] = offset + i >= 0 && offset + i < source.Size() ? source.Data()[offset + i] : 0;
}

void Append(ByteBuffer& target, const uint8_t* bytes, int32_t count)
{
    const int32_t at = target.Size();
    target.Resize(at + count);
    if (count > 0)
        std::memcpy(target.Data() + at, bytes, static_cast<std::size_t>(count));
}

// The bytes of the chunk at byte offset of the bank (its 8-byte header
// included); a chunk reaching past the bank is cut where the bank ends
// (the end of its chain, or of the medium).
ByteBuffer ReadE4Chunk(const EmuBankSectors& bank, int64_t offset, int32_t firstSectors)
{
    ByteBuffer sectors;
    bank.Read(offset / 512, firstSectors, sectors);
    const int64_t inside = offset % 512;
    int64_t length = int64_t(sectors.GetUInt32BE(static_cast<int32_t>(inside) + 4)) + 8;
    if (inside + length > sectors.Size())
        bank.Read(offset / 512, 2 + (inside + length) / 512, sectors);
    if (inside + length > sectors.Size()) {
        WriteLogLine(u"EMU: chunk of " + IntToString(length) + u" bytes cut to the medium");
        length = std::max<int64_t>(sectors.Size() - inside, 0);
    }
    ByteBuffer chunk;
    chunk.Allocate(static_cast<int32_t>(length));
    CopyOut(sectors, inside, chunk.Data(), length);
    return chunk;
}

// The offsets of the voices of a preset chunk that lie wholly inside it.
std::vector<int32_t> E4Voices(const ByteBuffer& preset)
{
    std::vector<int32_t> voices;
    const int32_t count = preset.GetIntLE(E4VoiceCountByte, 1);
    int64_t at = E4FirstVoice;
    for (int32_t v = 0; v < count; ++v) {
        const int64_t length = E4VoiceLength(preset, static_cast<int32_t>(at));
        if (at + length > preset.Size()) {
            WriteLogLine(u"EMU: voice " + IntToString(v) + u" runs past its preset");
            break;
        }
        voices.push_back(static_cast<int32_t>(at));
        at += length;
    }
    return voices;
}

// The offset of the first "E4P1" entry of the table for the preset number;
// -1 when there is none.
int32_t FindPresetEntry(const ByteBuffer& table, int32_t number)
{
    const int64_t end = int64_t(table.GetUInt32BE(16)) + 20;
    for (int32_t at = 20; at + 32 <= table.Size() && at + 32 <= end; at += 32)
        if (HasText(table, at, "E4P1") && table.GetInt16BE(at + 12) == number)
            return at;
    return -1;
}

E4LinkWindow Narrowed(const E4LinkWindow& window, const ByteBuffer& chunk, int32_t voice)
{
    return {std::max(window.lowKey, chunk.GetIntLE(voice + 12, 1)), std::min(window.highKey, chunk.GetIntLE(voice + 15, 1)),
            std::max(window.lowVelocity, chunk.GetIntLE(voice + 16, 1)),
            std::min(window.highVelocity, chunk.GetIntLE(voice + 19, 1))};
}

void AppendVoice(ByteBuffer& preset, const ByteBuffer& from, int32_t voice, const E4LinkWindow& window)
{
    const int32_t count = preset.GetIntLE(E4VoiceCountByte, 1);
    if (count >= E4MaximumVoices) {
        WriteLogLine(u"EMU: linked voices beyond " + IntToString(E4MaximumVoices) + u" left out");
        return;
    }
    const int32_t length = E4VoiceLength(from, voice);
    const int32_t at = preset.Size();
    Append(preset, from.Data() + voice, length);
    const E4LinkWindow narrowed = Narrowed(window, preset, at);
    preset.Data()[at + 12] = static_cast<uint8_t>(narrowed.lowKey);
    preset.Data()[at + 15] = static_cast<uint8_t>(std::max(narrowed.highKey, 0));
    preset.Data()[at + 16] = static_cast<uint8_t>(narrowed.lowVelocity);
    preset.Data()[at + 19] = static_cast<uint8_t>(std::max(narrowed.highVelocity, 0));
    preset.Data()[E4VoiceCountByte] = static_cast<uint8_t>(count + 1);
    preset.PutInt32BE(4, static_cast<int32_t>(preset.GetUInt32BE(4) + length));
}

// Where a one-preset Emulator III image puts a sample of the source: its
// bank offset, or -1 when its table value points before the bank.
int64_t E3SampleOffset(const ByteBuffer& head, const E3BankTables& tables, int32_t number, int64_t anchor)
{
    const int64_t value = head.GetInt32LE(tables.sampleTable + 4 * number);
    const int64_t offset = value - EmuSampleMark + anchor + 75;
    return value < EmuSampleMark || offset < 0 ? -1 : offset;
}

// The preset a one-preset image copies: the requested one, or the end of
// its chain of links (byte 49 = b names slot b - 1, each slot visited once),
// as the bank's conversion plays it.
struct E3PresetData {
    int64_t offset = 0, size = 0;
    uint8_t name[16] = {};
    bool playsNothing = false;
};

E3PresetData FollowE3PresetLinks(const EmuBankSectors& bank, const ByteBuffer& head, const E3BankTables& tables,
                                 int32_t slot, int64_t offset, int64_t size)
{
    E3PresetData data{offset, size};
    ByteBuffer sectors;
    bank.Read(offset / 512, 2, sectors);
    CopyOut(sectors, offset % 512, data.name, sizeof data.name);
    std::vector<int32_t> visited{slot};
    for (int depth = 1;; ++depth) {
        bank.Read(data.offset / 512, 2, sectors);
        uint8_t link = 0;
        CopyOut(sectors, data.offset % 512 + E3PresetLinkByte, &link, 1);
        if (link == 0)
            return data;
        const int32_t linked = link - 1;
        const int64_t start = int64_t(head.GetInt32LE(tables.presetTable + 4 * linked)) - tables.presetBase;
        const int64_t end = int64_t(head.GetInt32LE(tables.presetTable + 4 * (linked + 1))) - tables.presetBase;
        if (std::find(visited.begin(), visited.end(), linked) != visited.end() || end <= start || start < 0) {
            data.playsNothing = true;
            return data;
        }
        visited.push_back(linked);
        data.offset = tables.presetArea + start;
        data.size = end - start;
        WriteLogLine(u"EMU: preset link of depth " + IntToString(depth));
    }
}

} // namespace

void AppendLinkedE4PresetVoices(const EmuBankSectors& bank, ByteBuffer& preset, const ByteBuffer& table,
                                int32_t presetNumber, IntArray& visited, const E4LinkWindow& window)
{
    struct Frame {
        ByteBuffer chunk;
        std::vector<int32_t> voices;
        std::size_t next = 0;
        E4LinkWindow window;
    };
    std::vector<Frame> work;
    const auto enter = [&](int32_t number, const E4LinkWindow& reached) {
        if (std::find(visited.begin(), visited.end(), number) != visited.end())
            return;
        visited.push_back(number);
        const int32_t entry = FindPresetEntry(table, number);
        if (entry < 0)
            return;
        Frame frame;
        frame.chunk = ReadE4Chunk(bank, table.GetUInt32BE(entry + 8), 20);
        frame.voices = E4Voices(frame.chunk);
        frame.window = reached;
        work.push_back(std::move(frame));
    };
    enter(presetNumber, window);
    while (!work.empty()) {
        Frame& frame = work.back();
        if (frame.next == frame.voices.size()) {
            work.pop_back();
            continue;
        }
        const int32_t voice = frame.voices[frame.next++];
        if (frame.chunk.GetIntLE(voice + 24, 1) == 1)
            enter(frame.chunk.GetInt16BE(voice + 28), Narrowed(frame.window, frame.chunk, voice));
        else
            AppendVoice(preset, frame.chunk, voice, frame.window);
    }
}

int ReadE3PresetImage(std::u16string_view device, ByteBuffer& target, int32_t presetOffset, int32_t bankSector,
                      const EmuDiskHeader& header, const ByteBuffer& fat)
{
    // A bank read through its chain may lie anywhere on its medium; one read
    // as a run of sectors (on a drive) must lie in one.
    const EmuBankSectors bank(device, bankSector);
    if (!bank.FollowsChain() && IsEmuChainFragmented(bankSector, header, fat))
        return 1;
    target.Allocate(2560);
    ByteBuffer head;
    bank.Read(0, 4, head);
    int kind = 3;
    if (HasText(head, 0, "EMULATOR 3X"))
        kind = 2;
    else if (HasText(head, 0, "EMULATOR THREE"))
        kind = 1;
    else if (HasText(head, 0, "FORM") && HasText(head, 8, "E4B0"))
        return ReadE4PresetImage(device, target, presetOffset, bankSector, header, fat);
    const E3BankTables tables = E3TablesOfKind(kind);
    if (kind == 1) {
        CopyOut(head, 0, target.Data() + EmuImageHeader, 2048);
        for (int32_t at = 620; at <= 1020; at += 4)
            target.PutInt32LE(at, tables.presetBase);
        std::memset(target.Data() + 1024, 0, 1428 - 1024);
    } else {
        target.Resize(11776);
        bank.Read(0, 22, head);
        CopyOut(head, 0, target.Data() + EmuImageHeader, 11264);
        std::memset(target.Data() + 6606, 0, 11630 - 6606);
    }
    // The preset's size: the step to the next different table value.
    int64_t size = 0;
    int32_t slot = -1;
    for (int32_t k = 0; k <= tables.presetSlots; ++k) {
        const int64_t value = head.GetInt32LE(tables.presetTable + 4 * k);
        if (value - tables.presetBase != int64_t(presetOffset) - tables.presetArea)
            continue;
        slot = k;
        for (int32_t j = k + 1; j <= tables.presetSlots; ++j) {
            const int64_t following = head.GetInt32LE(tables.presetTable + 4 * j);
            if (following != value) {
                size = following - value;
                break;
            }
        }
        break;
    }
    const E3PresetData data = FollowE3PresetLinks(bank, head, tables, slot, presetOffset, size);
    // A preset shorter than its header names no preset of the bank; one
    // reaching past the bank is not in it.
    const int64_t bankBytes = bank.Bytes();
    if (data.size < 142 || data.size > INT32_MAX / 4 || (bankBytes >= 0 && data.offset + data.size > bankBytes)) {
        WriteLogLine(u"EMU: preset size " + IntToString(data.size) + u" refused");
        return 1;
    }
    ByteBuffer presetSectors;
    bank.Read(data.offset / 512, 2 + data.size / 512, presetSectors);
    const int32_t q = static_cast<int32_t>(data.size);
    const int32_t presetAt = tables.presetArea + EmuImageHeader;
    const int32_t w = presetAt + q;
    target.Resize(w);
    CopyOut(presetSectors, data.offset % 512, target.Data() + presetAt, q);
    // The preset plays the zones its links lead to under its own name; one
    // whose links lead nowhere links itself, so that it plays nothing, as in
    // the bank.
    std::memcpy(target.Data() + presetAt, data.name, sizeof data.name);
    target.Data()[presetAt + E3PresetLinkByte] = data.playsNothing ? 1 : 0;
    // The copied preset starts the preset area whatever the source's first
    // preset was, so entry 0 holds the base.
    target.PutInt32LE(EmuImageHeader + tables.presetTable, tables.presetBase);
    for (int32_t k = 1; k <= tables.presetSlots; ++k)
        target.PutInt32LE(EmuImageHeader + tables.presetTable + 4 * k, tables.presetBase + q);

    // The voices of the copied preset, each once, in zone order.
    std::vector<int32_t> voices;
    const int32_t zones = target.GetIntLE(presetAt + 53, 1);
    for (int32_t k = 0; k < zones; ++k)
        for (int32_t side = 0; side < 2; ++side) {
            const int32_t number = target.GetIntLE(presetAt + 144 + 4 * k + side, 1);
            if (number == 255)
                continue;
            const int32_t voice = presetAt + 142 + 4 * zones + 48 * number;
            if (voice + 48 > w) {
                WriteLogLine(u"EMU: voice " + IntToString(number) + u" past its preset");
                continue;
            }
            if (std::find(voices.begin(), voices.end(), voice) == voices.end())
                voices.push_back(voice);
        }
    const int64_t anchor = head.Size() < 52 ? 0 : head.GetInt32LE(48);
    const auto oldNumber = [&](int32_t voice) {
        int32_t number = GetE3VoiceSampleNumber(target, voice, kind);
        if (number >= 256) {
            const int64_t offset = E3SampleOffset(head, tables, number, anchor);
            if (head.GetInt32LE(tables.sampleTable + 4 * number) == 0 || offset < 0 ||
                (bankBytes >= 0 && offset >= bankBytes))
                number &= 0xFF;
        }
        return number;
    };
    std::vector<int32_t> newNumbers(static_cast<std::size_t>(tables.sampleSlots), 0);
    std::vector<int32_t> renumbered(voices.size(), 0);
    int32_t next = 1;
    for (std::size_t v = 0; v < voices.size(); ++v) {
        const int32_t number = oldNumber(voices[v]);
        if (number >= tables.sampleSlots) {
            WriteLogLine(u"EMU: sample number " + IntToString(number) + u" outside the sample table");
            continue;
        }
        if (newNumbers[static_cast<std::size_t>(number)] == 0) {
            if (next >= tables.sampleSlots) {
                WriteLogLine(u"EMU: no sample slot left for sample " + IntToString(number));
                continue;
            }
            const int64_t offset = E3SampleOffset(head, tables, number, anchor);
            if (offset < 0) {
                WriteLogLine(u"EMU: sample " + IntToString(number) + u" has no place in the bank");
                continue;
            }
            ByteBuffer sectors;
            bank.Read(offset / 512, 2, sectors);
            const int64_t length = GetE3SampleLength(sectors, static_cast<int32_t>(offset % 512));
            bank.Read(offset / 512, 2 + (offset % 512 + length) / 512, sectors);
            const int64_t kept = std::min<int64_t>(length, std::max<int64_t>(sectors.Size() - offset % 512, 0));
            if (kept < length)
                WriteLogLine(u"EMU: sample " + IntToString(number) + u" cut to the medium");
            if (int64_t(target.Size()) + kept > INT32_MAX - EmuSampleMark)
                break;
            const int32_t at = target.Size();
            target.Resize(at + static_cast<int32_t>(kept));
            CopyOut(sectors, offset % 512, target.Data() + at, kept);
            target.PutInt32LE(EmuImageHeader + tables.sampleTable + 4 * next, at - w + EmuSampleMark);
            newNumbers[static_cast<std::size_t>(number)] = next++;
        }
        renumbered[v] = newNumbers[static_cast<std::size_t>(number)];
    }
    // A voice whose sample was not copied names slot 0, which stays empty:
    // it plays nothing, as in the bank, and never a sample that took over
    // its old number.
    for (std::size_t v = 0; v < voices.size(); ++v) {
        const int32_t voice = voices[v];
        const int32_t number = renumbered[v];
        target.Data()[voice + 1] = static_cast<uint8_t>(number & 0xFF);
        uint8_t& high = target.Data()[voice + E3SampleHighBitByte(kind)];
        high = static_cast<uint8_t>((high & 0x3F) | (((number >> 8) & 3) << 6));
    }
    const int32_t size2 = target.Size();
    target.PutInt32LE(EmuImageHeader + tables.endOfSamples, size2 - w + EmuSampleMark);
    for (const int32_t at : {0, EmuImageHeader + 16, EmuImageHeader + 76})
        std::memcpy(target.Data() + at, target.Data() + presetAt, 16);
    const auto sectorsOf = [](int32_t bytes) { return (bytes + 511) / 512; };
    target.PutInt32LE(EmuImageHeader + 48, w - 587);
    target.PutInt32LE(EmuImageHeader + 52, size2 - w);
    target.PutInt32LE(EmuImageHeader + 60, sectorsOf(w - 587));
    target.PutInt32LE(EmuImageHeader + 64, sectorsOf(size2 - w));
    target.PutInt32LE(EmuImageHeader + 72, sectorsOf(w - 587) + sectorsOf(size2 - w));
    std::memset(target.Data() + 16, 0, 512 - 16);
    target.Data()[28] = 0x81;
    return 2;
}

int ReadE4PresetImage(std::u16string_view device, ByteBuffer& target, int32_t presetOffset, int32_t bankSector,
                      const EmuDiskHeader& header, const ByteBuffer& fat)
{
    const EmuBankSectors bank(device, bankSector);
    if (!bank.FollowsChain() && IsEmuChainFragmented(bankSector, header, fat))
        return 1;
    ByteBuffer preset = ReadE4Chunk(bank, presetOffset, 20);
    if (preset.Size() < E4FirstVoice) {
        WriteLogLine(u"EMU: no preset at " + IntToString(presetOffset));
        return 1;
    }
    const int32_t ownNumber = preset.GetInt16BE(8);
    preset.PutInt16BE(8, 0);

    ByteBuffer table;
    bank.Read(0, 12, table);
    if (!HasText(table, 12, "TOC1")) {
        BuildE4Toc(bank, table);
    } else {
        int64_t s = int64_t(table.GetUInt32BE(16)) + 20;
        if (s > EmuMaximumTocBytes) {
            WriteLogLine(u"EMU: table of contents of " + IntToString(s) + u" bytes cut");
            s = EmuMaximumTocBytes;
        }
        if (table.Size() < s - 12)
            bank.Read(0, 2 + s / 512, table);
        table.Resize(static_cast<int32_t>(std::min<int64_t>(s, table.Size())));
        table.PutInt32BE(16, table.Size() - 20);
    }
    const int32_t tableEnd = table.Size();

    // Linking voices give way to the voices of the presets they name, each
    // preset taken once for the whole preset (the preset's own number first)
    // as its conversion walks them, and each voice keeps the window of the
    // links that reached it: the image then plays what the bank's preset
    // plays.
    IntArray visited{ownNumber};
    for (std::size_t v = 0;; ++v) {
        const std::vector<int32_t> voices = E4Voices(preset);
        if (v >= voices.size())
            break;
        const int32_t voice = voices[v];
        if (preset.GetIntLE(voice + 24, 1) != 1)
            continue;
        AppendLinkedE4PresetVoices(bank, preset, table, preset.GetInt16BE(voice + 28), visited, Narrowed({}, preset, voice));
        preset.Data()[voice + 24] = 0;
        preset.PutInt16BE(voice + 28, -1);
    }

    target.Allocate(1024);
    CopyOut(table, 0, target.Data() + EmuImageHeader, 52);
    for (int32_t at = 20; at + 32 <= tableEnd; at += 32)
        if (int64_t(table.GetUInt32BE(at + 8)) == presetOffset) {
            std::memcpy(target.Data() + 564, table.Data() + at, 32);
            target.PutInt16BE(576, 0);
            break;
        }
    // The header, the table's first two entries; sample entries follow.
    target.Resize(596);

    std::vector<bool> needed(EmuE4SampleSlots, false);
    for (const int32_t voice : E4Voices(preset)) {
        const int32_t zones = preset.GetIntLE(voice + 2, 1);
        for (int32_t z = 0; z < zones; ++z) {
            const int32_t s = preset.GetInt16BE(voice + 284 + 22 * z + 8);
            if (s < 0 || s >= EmuE4SampleSlots) {
                WriteLogLine(u"EMU: sample number " + IntToString(s) + u" left out");
                continue;
            }
            for (int32_t at = 20; !needed[static_cast<std::size_t>(s)] && at + 32 <= tableEnd; at += 32)
                if (table.GetInt16BE(at + 12) == s && HasText(table, at, "E3S1"))
                    needed[static_cast<std::size_t>(s)] = true;
        }
    }
    ByteBuffer samples;
    int32_t sampleEntries = 0;
    for (int32_t at = 20; at + 32 <= tableEnd; at += 32) {
        const int32_t index = table.GetInt16BE(at + 12);
        if (index < 0 || index >= EmuE4SampleSlots || !needed[static_cast<std::size_t>(index)] || !HasText(table, at, "E3S1"))
            continue;
        const ByteBuffer chunk = ReadE4Chunk(bank, table.GetUInt32BE(at + 8), 2);
        if (int64_t(samples.Size()) + chunk.Size() + target.Size() > INT32_MAX / 2) {
            WriteLogLine(u"EMU: samples beyond the image's limit left out");
            break;
        }
        chunk.AppendTo(samples);
        Append(target, table.Data() + at, 32);
        ++sampleEntries;
    }

    target.PutInt32BE(528, target.Size() - 532);
    ByteBuffer multimap;
    BuildDefaultE4Multimap(multimap);
    // The first entry names the multimap it now points at, so that no
    // lookup finds the source's first chunk there.
    PutDefaultMultimapEntry(target, 532);
    target.PutInt32BE(540, target.Size() - EmuImageHeader);
    multimap.AppendTo(target);
    target.PutInt32BE(572, target.Size() - EmuImageHeader);
    target.PutInt32BE(568, preset.Size());
    preset.AppendTo(target);
    int64_t chunk = target.Size();
    samples.AppendTo(target);
    for (int32_t i = 0; i < sampleEntries; ++i) {
        const int32_t entry = 596 + 32 * i;
        const int64_t sizeField = target.GetUInt32BE(static_cast<int32_t>(chunk) + 4);
        target.PutInt32BE(entry + 8, static_cast<int32_t>(chunk - EmuImageHeader));
        target.PutInt32BE(entry + 4, static_cast<int32_t>(sizeField - 2));
        chunk += sizeField + 8;
    }
    // The FORM size is the length of what follows it, as in every bank we
    // read, so that the image reads back as the bank it stands for.
    target.PutInt32BE(EmuImageHeader + 4, target.Size() - EmuImageHeader - 8);
    std::memcpy(target.Data(), target.Data() + 578, 16);
    return 2;
}
