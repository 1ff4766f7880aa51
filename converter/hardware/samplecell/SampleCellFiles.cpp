/*
 * Builds SampleCell banks in memory and finds files inside them. A lone instrument file is wrapped
 * into the layout of a bank: name header, a form with a one-entry file list and placement, a dfID
 * chunk, then the file's own bytes. FindDfIDEntry reads that layout back, stepping from each dfID
 * chunk over the file behind it until type, number and name all agree. The name in the file list
 * and the name in the dfID chunk must therefore be identical.
 */
#include "converter/hardware/samplecell/SampleCellFiles.h"

#include "converter/files/ChunkFinder.h"
#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"

#include <algorithm>

namespace {

// The longest name that a one-byte length can describe.
constexpr int32_t MostNameBytes = 255;
constexpr int32_t FilpNameRoom = 32;
constexpr int32_t BankBytes = 196;
constexpr int32_t SoundDesignerHeader = 1336;

bool StartsWith(const ByteBuffer& buffer, int32_t offset, std::string_view text)
{
    // The sum is taken in 64 bits so that a large offset cannot wrap round and pass the test.
    if (offset < 0 || int64_t(offset) + int64_t(text.size()) > buffer.Size())
        return false;
    return std::equal(text.begin(), text.end(), buffer.Data() + offset);
}

// A field of a length byte and up to room - 1 characters.
void PutCountedText(ByteBuffer& buffer, int32_t offset, std::u16string_view text, int32_t room, int lengthByte)
{
    // A room of 32 holds the length byte and at most 31 characters; longer text is cut. A negative
    // lengthByte means the real length is stored.
    const auto length = static_cast<int32_t>(std::min<std::size_t>(text.size(), std::size_t(room - 1)));
    buffer.Data()[offset] = static_cast<uint8_t>(lengthByte < 0 ? length : lengthByte);
    buffer.PutWideAsAnsi(text.substr(0, static_cast<std::size_t>(length)), offset + 1, length);
}

} // namespace

ByteBuffer OneInstrumentBank(std::u16string_view volume, std::u16string_view name, std::u16string_view type)
{
    ByteBuffer bank;
    bank.Allocate(BankBytes);
    bank.PutTextAtOffset("FORM", 0);
    // Form and chunk sizes leave out their own 8 bytes of tag and size, here 196 - 8 = 188.
    bank.PutInt32BE(4, BankBytes - 8);
    bank.PutTextAtOffset("MixDFVER", 8);
    bank.PutInt32BE(16, 4);
    bank.PutTextAtOffset("MonkANNO", 20);
    bank.PutTextAtOffset("FILP", 32);
    // The chunk's data runs from 40 to the InsP tag at 116, which is 76 bytes. The single entry
    // starts at 48 and takes 68 of them.
    bank.PutInt32BE(36, 76);
    bank.PutInt32BE(40, 1);
    bank.PutInt32BE(44, 68);
    // The volume field's length byte is 3 whatever the text: readers of the
    // bank never use the volume name.
    PutCountedText(bank, 48, volume, 28, 3);
    bank.PutInt32BE(76, SampleCellOwnNumber);
    PutCountedText(bank, 80, name, FilpNameRoom, -1);
    bank.PutAnsiTextFixed(type, 112, 4);
    bank.PutTextAtOffset("InsP", 116);
    // From 124 these 72 bytes reach exactly to the end of the bank at 196.
    bank.PutInt32BE(120, 72);
    bank.PutInt32BE(124, 1);
    bank.PutInt32BE(128, 64);
    bank.PutInt16BE(132, 99);
    // Byte 8 of the placement entry at 132, which ConvertSampleCell reads as the MIDI channel: a
    // lone instrument plays on channel 1.
    bank.PutInt16BE(140, 1);
    bank.PutInt16BE(142, 21);
    bank.PutInt16BE(144, 108);
    return bank;
}

// Writes type, number and name, each behind a length byte, with the number as decimal digits.
// Number 12 and the name Kick give n = 2 and m = 4: 21 bytes in all, with a chunk size of 13.
void BuildDfIDChunk(ByteBuffer& target, std::u16string_view type, int32_t number, std::u16string_view name)
{
    const std::u16string digits = TextUtil::IntToString(number);
    const auto n = static_cast<int32_t>(digits.size());
    const auto m = static_cast<int32_t>(std::min<std::size_t>(name.size(), MostNameBytes));
    target.Allocate(15 + n + m);
    target.PutTextAtOffset("dfID", 0);
    target.PutInt32BE(4, 7 + n + m);
    target.Data()[8] = 4;
    target.PutAnsiTextFixed(type, 9, 4);
    target.Data()[13] = static_cast<uint8_t>(n);
    target.PutAnsiText(digits, 14);
    target.Data()[14 + n] = static_cast<uint8_t>(m);
    target.PutWideAsAnsi(name.substr(0, static_cast<std::size_t>(m)), 15 + n, m);
}

ByteBuffer LoneInstrumentBank(std::u16string_view volume, std::u16string_view name, std::u16string_view type)
{
    // Cut to 31 characters before both uses. If only the file list cut the name, a longer one
    // would differ from the dfID name and the exact comparison in FindDfIDEntry would fail.
    const std::u16string_view entryName = name.substr(0, std::min<std::size_t>(name.size(), FilpNameRoom - 1));
    ByteBuffer bank = OneInstrumentBank(volume, entryName, type);
    ByteBuffer chunk;
    BuildDfIDChunk(chunk, type, SampleCellOwnNumber, entryName);
    chunk.AppendTo(bank);
    return bank;
}

void PrependDfIDChunk(int32_t number, std::u16string_view type, ByteBuffer& buffer, std::u16string_view name)
{
    ByteBuffer chunk;
    BuildDfIDChunk(chunk, type, number, name);
    buffer.Replace(chunk, 0, 0);
}

DfIDRecord ParseDfIDRecord(const ByteBuffer& buffer, int32_t offset)
{
    DfIDRecord record;
    // Answers 0 outside the buffer, so a truncated record gets zero lengths instead of stray
    // bytes.
    const auto byteAt = [&](int64_t at) { return at >= 0 && at < buffer.Size() ? buffer.Data()[at] : 0; };
    record.type = buffer.ReadText(1, offset + 9, byteAt(int64_t(offset) + 8), true, false);
    const int n = byteAt(int64_t(offset) + 13);
    record.number = static_cast<int32_t>(TextUtil::ToFloat(buffer.GetText(1, offset + 14, n)));
    const int m = byteAt(int64_t(offset) + 14 + n);
    record.name = buffer.ReadText(1, offset + 15 + n, m, true, false);
    return record;
}

int64_t FindDfIDEntry(const ByteBuffer& buffer, std::u16string_view type, int32_t number, std::u16string_view name)
{
    // A buffer that starts with neither tag is taken to begin with the name header, which is
    // skipped.
    const int64_t start = StartsWith(buffer, 0, "dfID") || StartsWith(buffer, 0, "FORM") ? 0 : SampleCellNameHeader;
    int64_t chunk = FindChunkFrom(buffer, u"dfID", start, true);
    while (chunk >= 0 && chunk + 8 <= buffer.Size()) {
        const auto at = static_cast<int32_t>(chunk);
        // The file starts right behind its dfID chunk: a chunk at 0 with size 13 puts it at 21.
        const int64_t file = chunk + 8 + buffer.GetUInt32BE(at + 4);
        const DfIDRecord record = ParseDfIDRecord(buffer, at);
        if (record.type == type && record.number == number && record.name == name)
            return file <= buffer.Size() ? file : -1;
        if (file + 8 > buffer.Size()) {
            if (file > buffer.Size())
                WriteLogLine(u"SampleCell file chunk " + record.name + u" runs past the bank buffer");
            break;
        }
        // The file is itself a chunk with a tag and a size, so it is stepped over whole. Searching
        // on inside it could mistake its contents for the next dfID chunk.
        const int64_t next = file + 8 + buffer.GetUInt32BE(static_cast<int32_t>(file) + 4);
        if (next > buffer.Size()) {
            WriteLogLine(u"SampleCell file " + record.name + u" runs past the bank buffer");
            return -1;
        }
        if (next == buffer.Size())
            return -1;
        chunk = FindChunkFrom(buffer, u"dfID", next, true);
    }
    return -1;
}

// Turns a plain instrument file into a bank in place. The type has to be read before the bank is
// inserted, because afterwards the same offset holds the bank's own form type, MixD.
void WrapSampleCellFile(std::u16string_view sourcePath, ByteBuffer& buffer)
{
    const std::u16string name = PathUtil::RemoveExtension(PathUtil::GetFileName(sourcePath));
    ByteBuffer header;
    header.Allocate(SampleCellNameHeader);
    header.PutAnsiTextFixed(name.substr(0, SampleCellNameHeader), 0, SampleCellNameHeader);
    buffer.Replace(header, 0, 0);
    const std::u16string type = buffer.ReadText(1, SampleCellNameHeader + 8, 4, true, false);
    // The volume text: the path's first named component (a drive or a top folder).
    TextList components;
    PathUtil::SplitComponents(sourcePath, components);
    std::u16string volume;
    for (const std::u16string& component : components)
        if (volume.empty())
            volume = component;
    buffer.Replace(LoneInstrumentBank(volume, name, type), SampleCellNameHeader, 0);
}

bool IsSoundDesignerIFile(const ByteBuffer& file) { return file.GetInt16BE(0) == SoundDesignerHeader; }

// Header plus the data length stored at byte 184, added in 64 bits: a length of 2000 gives 3336.
// Meaningful only after IsSoundDesignerIFile has answered true.
int64_t SoundDesignerIFileBytes(const ByteBuffer& file) { return SoundDesignerHeader + int64_t(file.GetUInt32BE(184)); }
