/*
 * Reads a Kurzweil file from a FAT16 medium into memory and answers lookups over the objects in
 * it. The read goes from boot sector to directory to cluster chain, each step needing the layout
 * or entry found before it, and a refusal at any step is logged. The lookups keep no state: they
 * compute offsets in the byte image, hold them to the buffer's size, and answer -1 or 0 when
 * nothing fits.
 */
#include "converter/hardware/kurzweil/KurzweilFile.h"

#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"
#include "converter/hardware/kurzweil/FatVolume.h"

#include <algorithm>
#include <cstring>

namespace {

// The matching entry of the directory, or -1.
int32_t FindDirectoryEntry(const ByteBuffer& directory, std::u16string_view target)
{
    // The bound admits whole 32-byte entries only, and the first match wins. Only the entry's name
    // is lowered here, so the target must arrive in lower case.
    for (int32_t at = 0; at + FatEntrySize <= directory.Size(); at += FatEntrySize)
        if (TextUtil::ToLower(GetFatEntryName(directory, at)) == target)
            return at;
    return -1;
}

int Refuse(std::u16string_view what, std::u16string_view name)
{
    WriteLogLine(u"  Kurzweil " + std::u16string(what) + u": " + std::u16string(name));
    return 1;
}

} // namespace

int ReadKurzweil(std::u16string_view volume, ByteBuffer& output, std::u16string_view fileName,
                 int64_t directorySector)
{
    WriteLogLine(u"Entering ReadKurzweil");
    WriteLogLine(u"  DirLoc: " + TextUtil::IntToString(directorySector));
    // Freed first, so a refusal before the file read leaves no earlier content in the output.
    output.Free();
    FatVolumeLayout layout;
    int result = ReadFatBootSector(volume, 0, layout);
    if (result != 2)
        return Refuse(u"volume not readable", volume);
    // No sub-folder can start this low: the reserved sector, two FATs and 32 root sectors come
    // before the first cluster. Small values are therefore free to mean the root.
    const int64_t folder = directorySector <= 3 ? layout.rootDirectory : directorySector;
    ByteBuffer directory;
    // The whole folder is searched: the root's 32 sectors, or every cluster
    // of a sub-folder, since an entry can lie past the first cluster.
    if (ReadFatDirectory(volume, layout, folder, directory) != 2)
        return Refuse(u"directory not readable", fileName);
    const std::u16string name = PathUtil::GetFileName(fileName);
    const int32_t entry = FindDirectoryEntry(directory, TextUtil::ToLower(name));
    if (entry < 0)
        return Refuse(u"file not in directory", name);

    // Bytes 26 and 27 of the entry hold the first cluster. The reserve makes the size check count
    // the 512 bytes that AddKurzweilPrefix adds afterwards.
    FatChain chain = FatChain::Contiguous;
    const FatFileRead read = ReadFatFile(volume, layout, directory.GetUInt16LE(entry + 26),
                                         FatEntryFileSize(directory, entry), KurzweilPrefixSize, output, chain);
    if (read == FatFileRead::SizePastVolume)
        return Refuse(u"file size past the volume", name);
    if (read == FatFileRead::ChainBroken)
        return Refuse(u"cluster chain broken", name);
    // Logged before a failed read is refused, so the log shows which way of reading failed.
    WriteLogLine(chain == FatChain::Fragmented ? u"Reading Kurzweil non-contig" : u"Reading Kurzweil contig");
    if (read == FatFileRead::ReadFailed)
        return Refuse(u"file sectors not readable", name);
    AddKurzweilPrefix(output, TextUtil::ToUpper(PathUtil::RemoveExtension(name)));
    // Must follow AddKurzweilPrefix, which zeroes these bytes. The entry covers the name just put
    // there. Its last byte, the top byte of the size word, is not copied and stays 0.
    std::memcpy(output.Data(), directory.Data() + entry, 31);
    return 2;
}

void AddKurzweilPrefix(ByteBuffer& buffer, std::u16string_view name)
{
    const int32_t size = buffer.Size();
    buffer.Resize(size + KurzweilPrefixSize);
    // The old and new ranges overlap once the file is longer than 512 bytes, hence memmove. The
    // prefix can be zeroed only after the move, as its place still holds the file's first bytes.
    if (size > 0)
        std::memmove(buffer.Data() + KurzweilPrefixSize, buffer.Data(), static_cast<std::size_t>(size));
    std::memset(buffer.Data(), 0, KurzweilPrefixSize);
    buffer.PutAnsiText(name.substr(0, 8), 0);
}

int32_t KurzweilObjectAreaEnd(const ByteBuffer& file)
{
    // Compared in 64 bits, because an end word of 0x80000000 or more would turn negative as
    // int32_t. With a buffer of 1000 bytes such a word gives 1000.
    return static_cast<int32_t>(std::min<int64_t>(file.GetUInt32BE(4), file.Size()));
}

int KurzweilObjectType(const ByteBuffer& file, int32_t block)
{
    // The byte shares its low two bits with the ID, so the mask drops them: the word 0x9205 is
    // type 0x90 and ID 0x205, or 517. A block outside the file gives 0, which is none of the
    // object types.
    return block >= 0 && block + 4 < file.Size() ? file.Data()[block + 4] & 0xFC : 0;
}

int KurzweilObjectId(const ByteBuffer& file, int32_t block) { return file.GetUInt16BE(block + 4) & 0x3FF; }

int32_t KurzweilDataStart(const ByteBuffer& file, int32_t block)
{
    // The offset is signed and counts from its own place at block + 8: block 32 with offset 24 has
    // its data at 64.
    const int64_t data = int64_t(block) + 8 + file.GetInt16BE(block + 8);
    return data >= 0 && data < file.Size() ? static_cast<int32_t>(data) : -1;
}

std::u16string KurzweilObjectName(const ByteBuffer& file, int32_t block) { return file.GetText(1, block + 10, 18); }

int32_t FindKurzweilObject(const ByteBuffer& file, int id, int type)
{
    // Blocks start at offset 32, so 0 is free to mean none, and the walk stops as soon as found
    // leaves 0.
    int32_t found = 0;
    ForEachKurzweilBlock(file, [&](int32_t block) {
        if (KurzweilObjectType(file, block) == type && KurzweilObjectId(file, block) == id)
            found = block;
        return found == 0;
    });
    return found;
}

int32_t FindKurzweilSample(const ByteBuffer& file, int id) { return FindKurzweilObject(file, id, KurzweilSampleType); }

int32_t KurzweilSegmentSize(int tag)
{
    // The lengths include the tag byte: a tag 9 at offset 100 puts the next tag at 116.
    switch (tag) {
    case 8: case 9: case 32: case 33: case 34: case 35: case 39: case 80: case 81: case 82: case 83:
        return 16;
    case 11: case 15: case 16: case 17: case 20: case 21: case 104: case 105:
        return 8;
    case 19: case 24: case 25: case 26: case 27:
        return 4;
    default:
        return tag == 64 || (tag >= 120 && tag <= 255) ? 32 : 0;
    }
}

int32_t FindKurzweilSegment(const ByteBuffer& file, int32_t position, int tag)
{
    // Reads past either end give tag 0, whose length is 0, so the walk ends there. Each step moves
    // on by at least 4 bytes, so the loop cannot stall.
    const auto tagAt = [&](int64_t at) { return at >= 0 && at < file.Size() ? file.Data()[at] : 0; };
    int64_t at = position;
    for (;;) {
        const int32_t length = KurzweilSegmentSize(tagAt(at));
        if (length == 0)
            return -1;
        at += length;
        const int next = tagAt(at);
        const int32_t nextLength = KurzweilSegmentSize(next);
        if (nextLength == 0 || at + nextLength > file.Size())
            return -1;
        // Tested before the layer check, so a search for the layer tag itself finds the next layer
        // instead of ending at it.
        if (next == tag)
            return static_cast<int32_t>(at);
        // The next layer's segments are its own.
        if (next == KurzweilLayerTag)
            return -1;
    }
}

bool HasSingleVelocityLevel(const ByteBuffer& file, int32_t position)
{
    // Each offset counts from its own field, so all eight meet at position + 16: level 3 sits at
    // position + 6 and reads 10.
    for (int level = 0; level < 8; ++level)
        if (file.GetInt16BE(position + 2 * level) != 16 - 2 * level)
            return false;
    return position >= 0 && position + 16 <= file.Size();
}

int32_t KurzweilLevelTable(const ByteBuffer& file, int32_t data, int level)
{
    // The table offset counts from the field itself: with data at 100, level 3 has its field at
    // 118, and an offset of 10 leads to 128. The field must fit the file as well as the table.
    const int64_t field = int64_t(data) + 12 + 2 * level;
    const int64_t table = field + file.GetInt16BE(static_cast<int32_t>(field));
    return field + 2 <= file.Size() && table >= 0 && table < file.Size() ? static_cast<int32_t>(table) : -1;
}
