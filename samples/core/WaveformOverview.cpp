// The overview cache file: a 28-byte header (magic, version, value size,
// channels, blocks, rate, frames per block), in version 272 the 8-byte
// extension of the sample file, then per entry the minimum and the maximum
// as 16-bit values. Written little-endian; a file whose magic reads
// byte-reversed was written in the other order and is read swapped.
#include "samples/core/WaveformOverview.h"

#include "gp/src/Files/ByteOrder.h"
#include "gp/src/Files/File.h"
#include "gp/src/Files/FileSystemFunctions.h"
#include "gp/src/Paths/Path.h"
#include "gp/src/Common/ResultCode.h"
#include "gp/src/Text/String.h"
#include "samples/core/SampleFileChunks.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

constexpr uint32_t OverviewTypeCode = 0x4F764F56; // "OvOV"
// The entries are read and written in pieces of this many.
constexpr uint32_t EntriesPerPiece = 16384;

// The cache file of a plain sample file; the empty path for any other.
Path CacheFileOf(const Path& samplePath)
{
    Path cache = samplePath;
    if (cache.GetKind() != PathKind::FileSystem || !cache.ReplaceExtension(String("vqo"), -1))
        return Path();
    return cache;
}

uint64_t LastWriteTime(const Path& path)
{
    uint32_t high = 0, low = 0;
    GetFileTimes(path, high, low);
    return uint64_t(high) << 32 | low;
}

// The extension field: at most 7 characters, zero-filled.
void SetExtension(char (&field)[WaveformOverview::ExtensionBytes], const String& extension)
{
    std::memset(field, 0, sizeof field);
    if (extension.Text() != nullptr)
        std::strncpy(field, extension.Text(), sizeof field - 1);
}

} // namespace

bool WaveformOverview::Write(const Path& samplePath) const
{
    uint32_t count = entries.GetCount();
    if (count == 0 || count != uint32_t(blockCount) * uint32_t(channelCount))
        return false;
    Path cache = CacheFileOf(samplePath);
    if (cache.IsEmpty())
        return false;
    File file;
    if (file.Open(cache, true, true, false, OverviewTypeCode) != ResultOk)
        return false;
    unsigned char header[HeaderBytes + ExtensionBytes] = {};
    StoreU32(header, Magic);
    StoreU32(header + 4, Version);
    StoreU32(header + 8, uint32_t(valueSize));
    StoreU32(header + 12, uint32_t(channelCount));
    StoreU32(header + 16, uint32_t(blockCount));
    uint32_t rateBits;
    std::memcpy(&rateBits, &rate, sizeof rateBits);
    StoreU32(header + 20, rateBits);
    StoreU32(header + 24, uint32_t(framesPerBlock));
    char written[ExtensionBytes];
    SetExtension(written, GetFileExtension(samplePath));
    std::memcpy(header + HeaderBytes, written, ExtensionBytes);
    bool complete = file.Write(header, sizeof header) == sizeof header;
    std::vector<unsigned char> piece;
    for (uint32_t first = 0; complete && first < count; first += EntriesPerPiece) {
        uint32_t n = std::min(EntriesPerPiece, count - first);
        piece.resize(std::size_t(n) * 4);
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t entry = *entries.GetElement(first + i);
            StoreU16(piece.data() + 4 * i, uint16_t(Minimum(entry)));
            StoreU16(piece.data() + 4 * i + 2, uint16_t(Maximum(entry)));
        }
        complete = file.Write(piece.data(), uint32_t(piece.size())) == piece.size();
    }
    file.Close();
    // A cut-short cache would be read back as stale bytes of another size.
    if (!complete)
        DeleteFileAtPath(cache);
    return complete;
}

bool WaveformOverview::Read(const Path& path, int64_t offset, int64_t length)
{
    bool skipChecks = offset >= 1;
    Path cache = path;
    if (cache.GetKind() != PathKind::FileSystem)
        return false;
    if (!skipChecks)
        cache = CacheFileOf(path);
    if (cache.IsEmpty() || !PathExists(cache))
        return false;
    if (LastWriteTime(cache) < LastWriteTime(path))
        return false;
    File file;
    if (file.Open(cache, false, false, false, OverviewTypeCode) != ResultOk)
        return false;
    // The record's end: the end of the file, or of the record's share of it.
    int64_t size = file.GetSize64();
    if (length >= 0 && offset >= 0 && length < size - offset)
        size = offset + length;
    unsigned char header[HeaderBytes];
    if (offset < 0 || size - offset < int64_t(HeaderBytes) ||
        ReadFileAt(file, offset, header, HeaderBytes) != HeaderBytes)
        return false;
    bool swapped = LoadU32(header, false) != Magic;
    if (swapped && LoadU32(header, true) != Magic)
        return false;
    uint32_t fields[7];
    for (int i = 0; i < 7; ++i)
        fields[i] = LoadU32(header + 4 * i, swapped);
    uint32_t version = fields[1];
    if (version != Version && version != OldVersion)
        return false;
    int64_t position = offset + HeaderBytes;
    char stored[ExtensionBytes] = {};
    if (version == Version) {
        if (size - position < int64_t(ExtensionBytes) ||
            ReadFileAt(file, position, stored, ExtensionBytes) != ExtensionBytes)
            return false;
        stored[ExtensionBytes - 1] = 0;
        position += ExtensionBytes;
    }
    if (!skipChecks) {
        String own = GetFileExtension(path);
        if (strcasecmp(stored, own.Text() != nullptr ? own.Text() : "") != 0)
            return false;
    }
    // The counts come from the file: the entries must lie within it.
    uint64_t count = uint64_t(fields[3]) * uint64_t(fields[4]);
    if (int32_t(fields[3]) < 0 || int32_t(fields[4]) < 0 || count > UINT32_MAX ||
        count > uint64_t(std::max<int64_t>(size - position, 0)) / 4)
        return false;
    valueSize = int32_t(fields[2]);
    channelCount = int32_t(fields[3]);
    blockCount = int32_t(fields[4]);
    std::memcpy(&rate, &fields[5], sizeof rate);
    framesPerBlock = int32_t(fields[6]);
    std::memcpy(extension, stored, ExtensionBytes);
    Clear();
    if (count == 0 || entries.AllocateCount(uint32_t(count)) != ResultOk)
        return false;
    std::vector<unsigned char> piece;
    for (uint32_t first = 0; first < count; first += EntriesPerPiece) {
        uint32_t n = std::min<uint32_t>(EntriesPerPiece, uint32_t(count) - first);
        piece.resize(std::size_t(n) * 4);
        if (ReadFileAt(file, position + int64_t(first) * 4, piece.data(), uint32_t(piece.size())) != piece.size()) {
            Clear();
            return false;
        }
        for (uint32_t i = 0; i < n; ++i)
            *entries.GetElement(first + i) = Pack(int16_t(LoadU16(piece.data() + 4 * i, swapped)),
                                                  int16_t(LoadU16(piece.data() + 4 * i + 2, swapped)));
    }
    loaded = true;
    return true;
}
