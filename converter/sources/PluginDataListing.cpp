/*
 * Lists a plug-in data file one level at a time, reading the whole file again for each request.
 * Each item keeps the file's own path and carries in LocatorL and LocatorS the position and count
 * that the next level down starts from, so the item's kind and these two numbers must come back
 * unchanged. Positions are computed in 64 bits and checked against the file size before they are
 * used.
 */
#include "converter/sources/PluginDataListing.h"

#include "converter/files/FileUtil.h"
#include "converter/text/TextUtil.h"

#include <algorithm>

namespace {

constexpr int32_t EntryBase = 5676;
constexpr int32_t SubEntrySize = 556;

void AddItem(SamplerObjectList& result, std::u16string_view name, std::u16string_view path, int32_t type,
             int32_t location, int32_t size)
{
    auto item = std::make_unique<CSamplerObject>();
    item->SetPathAndName(name, path);
    item->FileType = type;
    item->LocatorL = location;
    item->LocatorS = size;
    result.push_back(std::move(item));
}

std::u16string Name32(const ByteBuffer& file, int64_t at)
{
    return at >= 0 && at < file.Size() ? TextUtil::Trim(file.GetText(1, static_cast<int32_t>(at), 32)) : u"";
}

// The value is signed, so a stored length can be negative. A word not wholly inside the file reads
// as 0, which callers cannot tell from a stored 0.
int64_t Word(const ByteBuffer& file, int64_t at)
{
    return at >= 0 && at + 4 <= file.Size() ? static_cast<int32_t>(file.GetUInt32BE(static_cast<int32_t>(at))) : 0;
}

// The entry record after the one at position, or -1 when the step read
// there does not move forward or leaves the file.
int64_t NextEntry(const ByteBuffer& file, int64_t position)
{
    if (position < 0 || position + 16 > file.Size())
        return -1;
    // The stored length leaves out 16 bytes: an entry at 100 with length 5676 is followed by one
    // at 5792. A length of -16 or less fails the forward test, which keeps the walks from looping
    // forever.
    const int64_t next = position + Word(file, position + 12) + 16;
    return next > position && next < file.Size() ? next : -1;
}

void ListBanks(SamplerObjectList& result, const ByteBuffer& file, std::u16string_view path)
{
    const int64_t end = std::min<int64_t>(Word(file, 0x14), file.Size());
    for (int64_t bank = Word(file, 0x10) + 4; bank >= 0 && bank < end;) {
        std::u16string name = Name32(file, bank + 4);
        int64_t count;
        int64_t length;
        // A 1 here marks the longer header of 80 bytes, with a second name and the count at 76;
        // otherwise the header has 40 bytes and the count at 36.
        if (Word(file, bank + 40) == 1) {
            name += u" (" + Name32(file, bank + 44) + u")";
            count = Word(file, bank + 76);
            length = 80;
        } else {
            count = Word(file, bank + 36);
            length = 40;
        }
        int64_t entry = bank + length;
        // Added before the entries are walked, so a bank whose last entry ends the file is still
        // listed.
        AddItem(result, name, path, 295, static_cast<int32_t>(entry), static_cast<int32_t>(count));
        for (int64_t i = 0; i < count && entry >= 0; ++i)
            entry = NextEntry(file, entry);
        if (entry < 0)
            return;
        bank = entry;
    }
}

void ListEntries(SamplerObjectList& result, const ByteBuffer& file, std::u16string_view path,
                 const SamplerObject& request, bool firstOnly)
{
    int64_t entry = request.LocatorL;
    for (int32_t i = 0; i < request.LocatorS && entry >= 0 && entry + 16 <= file.Size(); ++i) {
        const int64_t length = Word(file, entry + 12);
        // The size becomes a count of sub-entries: length 7344 gives (7344 - 5676) / 556 = 3, and
        // a length below 5676 gives 0. The position is stored one byte before the entry, and the
        // offsets in ListSubEntries count from there.
        AddItem(result, Name32(file, entry + 24), path, 297, static_cast<int32_t>(entry - 1),
                static_cast<int32_t>(std::max<int64_t>(length - EntryBase, 0) / SubEntrySize));
        if (firstOnly)
            return;
        entry = NextEntry(file, entry);
    }
}

void ListSubEntries(SamplerObjectList& result, const ByteBuffer& file, std::u16string_view path,
                    const SamplerObject& request, bool firstOnly)
{
    for (int64_t n = 0; n < request.LocatorS; ++n) {
        const int64_t at = request.LocatorL + SubEntrySize * n;
        // Covers the two words and the name's length byte at 3246, the last byte read before the
        // name itself.
        if (at < 0 || at + 3247 > file.Size())
            return;
        const int32_t length = file.Data()[at + 3246];
        const std::u16string name = TextUtil::Trim(file.GetText(1, static_cast<int32_t>(at + 3247), length));
        AddItem(result, name, path, 293, static_cast<int32_t>(Word(file, at + 3238)),
                static_cast<int32_t>(Word(file, at + 3242)));
        if (firstOnly)
            return;
    }
}

} // namespace

void EnumeratePluginData(SamplerObjectList& result, const SamplerObject& request, bool, bool firstOnly)
{
    const std::u16string path = request.SourcePath ? request.SourcePath : u"";
    ByteBuffer file;
    if (!FileUtil::ReadFileToBuffer(file, path) || file.GetText(1, 0, 4) != u"PluG")
        return;
    switch (request.FileType) {
    case 291: ListBanks(result, file, path); break;
    case 295: ListEntries(result, file, path, request, firstOnly); break;
    case 297: ListSubEntries(result, file, path, request, firstOnly); break;
    default: break;
    }
}
