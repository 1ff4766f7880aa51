/*
 * Gathers an MPC program and its sounds into one chunked buffer, from a folder or a FAT volume,
 * and finds them in it again. ReadMPC picks the source; both readers append the program first and
 * then one entry per listed sound, in list order. NextMPCSound, FindMPCSound and FindMPCProgram
 * later read that buffer through ChunkAt, which checks each chunk against the buffer's end. Sound
 * numbers are positions in this order, so an entry must not be left out or moved.
 */
#include "converter/hardware/mpc/MpcContainer.h"

#include "converter/files/FileUtil.h"
#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"
#include "converter/hardware/kurzweil/FatVolume.h"

#include <algorithm>
#include <vector>

namespace {

// All positions are offsets into the container. The next one already skips the pad byte after data
// of odd size.
struct Chunk {
    std::u16string id;
    int32_t offset, data, size, next;
};

// The chunk at offset, when its header and data lie inside the container.
bool ChunkAt(const ByteBuffer& container, int64_t offset, Chunk& chunk)
{
    if (offset < 0 || offset + 8 > container.Size())
        return false;
    // Taken as unsigned and added in 64 bits, so a huge size fails the end test instead of
    // wrapping to a negative one.
    const uint32_t size = static_cast<uint32_t>(container.GetInt32LE(static_cast<int32_t>(offset + 4)));
    const int64_t end = offset + 8 + int64_t(size);
    if (end > container.Size())
        return false;
    chunk.offset = static_cast<int32_t>(offset);
    chunk.id = container.ReadText(1, chunk.offset, 4, true, false);
    chunk.data = chunk.offset + 8;
    chunk.size = static_cast<int32_t>(size);
    // Five data bytes at offset 0 end at 13, so the next chunk starts at 14. The cap covers a last
    // chunk that lacks its pad byte.
    chunk.next = static_cast<int32_t>(std::min<int64_t>(end + (size & 1), container.Size()));
    return true;
}

// One entry is two chunks, the name and then the bytes. The size field holds the unpadded count,
// so readers get the exact length back.
void AppendEntry(ByteBuffer& container, std::u16string_view id, std::u16string_view name, const ByteBuffer& data)
{
    ByteBuffer header;
    MakeMPCChunkHeader(header, id, name, data.Size());
    header.AppendTo(container);
    data.AppendPaddedTo(container, true);
}

std::u16string SoundName(const ByteBuffer& program, int32_t index)
{
    // The records start at byte 4 and are 17 bytes apart, so sound 2 has its name at byte 38.
    // Upper case makes it comparable with the directory names.
    return TextUtil::ToUpper(program.GetText(1, 4 + MpcSoundRecordSize * index, 16));
}

// The sounds the program lists, as many as its bytes hold.
int32_t SoundCount(const ByteBuffer& program)
{
    const int32_t count = program.GetInt16LE(2);
    // The last record needs only its 16 name bytes: a 54-byte program holds 34 / 17 + 1 = 3
    // sounds, a 53-byte one only 2. Below 20 bytes not even one name fits.
    const int32_t held = (program.Size() - 4 - 16) / MpcSoundRecordSize + 1;
    return std::max(0, std::min(count, program.Size() >= 20 ? held : 0));
}

int Refuse(std::u16string_view what, std::u16string_view path)
{
    WriteLogLine(u"  MPC " + std::u16string(what) + u": " + std::u16string(path));
    return 1;
}

int ReadFromFolder(ByteBuffer& container, std::u16string_view programPath)
{
    ByteBuffer program;
    if (!FileUtil::FileExists(programPath) || !FileUtil::ReadFileToBuffer(program, programPath))
        return Refuse(u"program not readable", programPath);
    // The entry is named after the text inside the program here, whereas a program from a disk is
    // named after its file.
    AppendEntry(container, u"MPCP", TextUtil::ToUpper(program.GetText(1, MpcProgramNameOffset, 16)), program);
    const std::u16string folder = PathUtil::GetFolder(programPath);
    const int32_t count = SoundCount(program);
    for (int32_t i = 0; i < count; ++i) {
        const std::u16string name = SoundName(program, i);
        std::u16string path = folder + PathUtil::MakePathComponent(name) + u".snd";
        // The ".snd" file wins when both exist; the ".wav" is tried only in its absence.
        if (!FileUtil::FileExists(path))
            path = folder + PathUtil::MakePathComponent(name) + u".wav";
        ByteBuffer sound;
        if (!FileUtil::FileExists(path) || !FileUtil::ReadFileToBuffer(sound, path)) {
            WriteLogLine(u"  MPC sound not found: " + name);
            // Drops whatever a failed read may have left, so that the entry's data size is 0.
            sound.Free();
            AppendEntry(container, u"MPCS", name, sound);
            continue;
        }
        AppendEntry(container, u"MPCS", PathUtil::GetFileName(path), sound);
    }
    return 2;
}

// A directory entry prepared for matching: the base name is in upper case without its extension,
// which is kept apart in lower case.
struct DiskEntry {
    std::u16string base;
    std::u16string extension;
    FileType type;
    int32_t cluster;
    uint32_t size;
};

bool ReadDiskFile(std::u16string_view device, const FatVolumeLayout& layout, const DiskEntry& entry,
                  ByteBuffer& data)
{
    FatChain chain = FatChain::Contiguous;
    if (ReadFatFile(device, layout, entry.cluster, entry.size, 0, data, chain) != FatFileRead::Done)
        return false;
    // Brings the data to the length the directory entry states.
    data.Resize(static_cast<int32_t>(entry.size));
    return true;
}

int ReadFromDisk(std::u16string_view device, ByteBuffer& container, std::u16string_view sourcePath,
                 int32_t directoryLocation, int32_t bootSector)
{
    FatVolumeLayout layout;
    if (ReadFatBootSector(device, bootSector, layout) != 2)
        return Refuse(u"volume not readable", device);
    const std::u16string programName = TextUtil::ToUpper(PathUtil::RemoveExtension(PathUtil::GetFileName(sourcePath)));
    ByteBuffer directory;
    if (ReadFatDirectory(device, layout, directoryLocation > 0 ? directoryLocation : layout.rootDirectory,
                         directory) != 2)
        return Refuse(u"directory not readable", sourcePath);
    std::vector<DiskEntry> entries;
    // Points into the list above, so it is set only after the last push_back; growing the vector
    // would leave it dangling.
    const DiskEntry* program = nullptr;
    for (int32_t at = 0; at + FatEntrySize <= directory.Size(); at += FatEntrySize) {
        const std::u16string name = TextUtil::TrimRight(GetMPCEntryName(directory, at));
        if (name.empty())
            continue;
        const std::u16string extension = PathUtil::GetExtensionLower(name);
        entries.push_back({TextUtil::ToUpper(PathUtil::RemoveExtension(name)), extension,
                           FileTypeFromExtension(extension), directory.GetUInt16LE(at + 26),
                           FatEntryFileSize(directory, at)});
    }
    // The program is the ".pgm" entry of its name, not a sound named alike.
    for (const DiskEntry& entry : entries)
        if (entry.base == programName && entry.extension == u".pgm")
            program = &entry;
    ByteBuffer bytes;
    if (!program || !ReadDiskFile(device, layout, *program, bytes))
        return Refuse(u"program not readable", sourcePath);
    AppendEntry(container, u"MPCP", programName, bytes);
    const int32_t count = SoundCount(bytes);
    for (int32_t i = 0; i < count; ++i) {
        const std::u16string name = SoundName(bytes, i);
        const DiskEntry* found = nullptr;
        // The first sound entry of the name wins, and the type test keeps a program of the same
        // name from being taken for a sound. For the program above, the last match counts.
        for (const DiskEntry& entry : entries)
            if (!found && (entry.type == 240 || entry.type == 198) && entry.base == name)
                found = &entry;
        ByteBuffer sound;
        if (!found || !ReadDiskFile(device, layout, *found, sound)) {
            WriteLogLine(u"  MPC sound not found: " + name);
            sound.Free();
            AppendEntry(container, u"MPCS", name, sound);
            continue;
        }
        // A WAV sound keeps its extension, so that it is read as one.
        AppendEntry(container, u"MPCS", found->type == 198 ? name + u".wav" : name, sound);
    }
    return 2;
}

} // namespace

int ReadMPC(std::u16string_view devicePath, ByteBuffer& container, std::u16string_view fullSourcePath,
            int32_t directoryLocation, int32_t bootSector)
{
    container.Free();
    // The full source path decides the kind of source. For a folder only the first path is opened,
    // so callers must pass the program file itself there.
    if (StartsWithDigitOrBrace(fullSourcePath))
        return ReadFromDisk(devicePath, container, fullSourcePath, directoryLocation, bootSector);
    return ReadFromFolder(container, devicePath);
}

std::u16string GetMPCEntryName(const ByteBuffer& directory, int32_t offset)
{
    if (offset < 0 || offset + FatEntrySize > directory.Size())
        return {};
    // The name comes in two pieces around the extension bytes and is trimmed after joining. "KICK"
    // padded with blanks and the extension "SND" give "KICK.snd"; an empty extension still leaves
    // the dot.
    const std::u16string name = TextUtil::TrimRight(
        TextUtil::ToUpper(directory.ReadText(1, offset, 8, true, false) + directory.GetText(1, offset + 12, 8)));
    const std::u16string extension = TextUtil::ToLower(directory.GetText(1, offset + 8, 3));
    if (name.empty() && extension.empty())
        return {};
    return name + u"." + extension;
}

int MakeMPCChunkHeader(ByteBuffer& buffer, std::u16string_view id, std::u16string_view name, int32_t dataSize)
{
    const auto length = static_cast<int32_t>(name.size());
    // A name of 5 characters is stored with length 5 but takes 6 bytes, so "MPCD" stands at 14,
    // the data size at 18, and the header is 22 bytes long.
    const int32_t padded = length + (length & 1);
    buffer.Allocate(16 + padded);
    buffer.PutAnsiText(id.substr(0, 4), 0);
    buffer.PutInt32LE(4, length);
    buffer.PutAnsiText(name, 8);
    buffer.PutTextAtOffset("MPCD", 8 + padded);
    buffer.PutInt32LE(12 + padded, dataSize);
    return 2;
}

bool NextMPCSound(const ByteBuffer& container, int64_t& at, MpcSound& sound)
{
    // Reset first, so that after a false answer no details of an earlier sound remain.
    sound = MpcSound{};
    Chunk chunk;
    for (; ChunkAt(container, at, chunk); at = chunk.next) {
        // Skips the program's two chunks as well as the data chunk of the sound returned by the
        // previous call.
        if (chunk.id != u"MPCS")
            continue;
        Chunk data;
        if (!ChunkAt(container, chunk.next, data) || data.id != u"MPCD")
            return false;
        sound.name = container.GetText(1, chunk.data, chunk.size);
        sound.chunk = chunk.offset;
        sound.data = data.data;
        sound.size = data.size;
        sound.type = container.ReadText(1, data.data, 4, true, false) == u"RIFF" ? 198 : 240;
        // Stops at the sound's data chunk, not behind it; the next call passes over that chunk by
        // its ID.
        at = chunk.next;
        return true;
    }
    return false;
}

bool FindMPCSound(const ByteBuffer& container, int32_t index, MpcSound& sound)
{
    int64_t at = 0;
    // Walks from the start on each call, so going through all sounds is cheaper with NextMPCSound.
    // A negative index matches nothing.
    for (int32_t count = 0; NextMPCSound(container, at, sound); ++count)
        if (count == index)
            return true;
    return false;
}

bool FindMPCProgram(const ByteBuffer& container, int32_t& offset, int32_t& size)
{
    Chunk name;
    Chunk data;
    // The program must be the first two chunks. Otherwise the answer is false and both outputs
    // keep their values.
    if (!ChunkAt(container, 0, name) || name.id != u"MPCP" || !ChunkAt(container, name.next, data) ||
        data.id != u"MPCD")
        return false;
    offset = data.data;
    size = data.size;
    return true;
}
