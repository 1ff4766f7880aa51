/*
 * Answers the source listing by walking the chunks of one instrument from the start of the file.
 * EnumerateEXS reads the file, builds an ExsWalk over it and branches on the request's type; for a
 * group or a zone the request's LocatorL is the offset of its chunk. ListGroup and ListZone
 * resolve a zone's sample index through NumberingOf and SampleChunk and list a sample only when
 * FoundSample finds it, while ListSamples lists the stored paths without looking for the files.
 */
#include "converter/readers/exs/ExsListing.h"

#include "converter/sources/FileTypes.h"
#include "converter/files/FileUtil.h"
#include "converter/files/PathUtil.h"
#include "converter/text/TextUtil.h"
#include "converter/readers/exs/ExsInstrument.h"

#include <algorithm>
#include <unordered_set>

namespace {

constexpr FileType InstrumentRequest = 225;
constexpr FileType GroupRequest = 248;
constexpr FileType ZoneRequest = 249;
// Keeps a chunk's data length within 0 to 32767, so with the header added a step is always 84 to
// 32851 bytes forward and each walk ends, whatever the file holds.
constexpr int32_t WalkMask = 0x7FFF;

FileType TagFileType(const std::u16string& tag)
{
    // The WAVE and AIFF tags are accepted with their four characters reversed as well. An unknown
    // tag gives type 0, and the sample is listed all the same.
    if (tag == u"WAVE" || tag == u"EVAW")
        return 198;
    if (tag == u"AIFF" || tag == u"FFIA")
        return 199;
    if (tag == u"Sd2f")
        return 218;
    return 0;
}

// Steps through the chunks by their own lengths. It keeps a reference to the buffer, which must be
// filled before the walk is built, as size and byte order are taken then.
class ExsWalk {
public:
    explicit ExsWalk(const ByteBuffer& file) : bytes_(file), size_(file.Size()) {}

    // The low three bits give the kind: 1 for zones, 2 for groups, 3 for samples. The higher bits
    // are ignored.
    int Kind(int64_t chunk) const { return bytes_.U8(chunk + 3) & 7; }
    int64_t Length(int64_t chunk) const { return (bytes_.Int32(chunk + 4) & WalkMask) + ExsChunkHeaderSize; }
    int64_t Next(int64_t chunk) const { return chunk + Length(chunk); }
    int32_t Count(int32_t field) const { return bytes_.Int32(field); }
    bool Inside(int64_t chunk) const { return chunk >= 0 && chunk < size_; }
    // No listing visits more chunks than the file can hold.
    int32_t Bound(int32_t count) const { return std::clamp<int32_t>(count, 0, size_ / ExsChunkHeaderSize + 1); }

    // The first chunk whose kind is at least kind; 0 when none.
    int64_t First(int kind) const
    {
        // Relies on the kinds being stored in ascending order; asked for groups in a file that has
        // none, it stops at the first sample chunk.
        for (int64_t at = 0; at < size_; at = Next(at))
            if (Kind(at) >= kind)
                return at;
        return 0;
    }
    // Where the chunks of a kind are numbered from: chunk number n is at
    // start + n * step, counted from the first of the kind with all of the
    // first one's length; a later kind met first is taken itself (step 0).
    struct Numbering {
        int64_t start = 0;
        int64_t step = 0;
        int64_t Chunk(int64_t n) const { return start + n * step; }
    };
    Numbering NumberingOf(int kind) const
    {
        // With the first zone at 1000 and 200 bytes long, zone 3 is taken to be at 1600 without
        // reading the chunks between.
        for (int64_t at = 0; at < size_; at = Next(at)) {
            if (Kind(at) == kind)
                return {at, Length(at)};
            if (Kind(at) > kind)
                return {at, 0};
        }
        return {};
    }
    std::u16string Trimmed(int64_t offset, int32_t length) const { return TextUtil::Trim(bytes_.Text(offset, length)); }
    std::u16string Tag(int64_t chunk) const { return bytes_.Text(chunk + 112, 4); }
    int32_t Int32(int64_t offset) const { return bytes_.Int32(offset); }

private:
    ExsBytes bytes_;
    int32_t size_;
};

std::unique_ptr<CSamplerObject> Item(std::u16string_view name, std::u16string_view path, int64_t location,
                                     FileType type, bool open)
{
    auto item = std::make_unique<CSamplerObject>();
    item->SetPathAndName(name, path);
    item->LocatorL = static_cast<int32_t>(location);
    item->FileType = type;
    item->FlagH = open ? 1 : 0;
    item->IsFolder = open ? 1 : 0;
    return item;
}

void ListSamples(SamplerObjectList& result, const ExsWalk& walk, const std::u16string& path)
{
    const int32_t count = walk.Bound(walk.Count(96));
    int64_t chunk = count > 0 ? walk.First(3) : 0;
    // The count bounds the walk, since the kind of the chunks after the first is not looked at
    // again.
    for (int32_t i = 0; i < count && chunk > 0 && walk.Inside(chunk); ++i) {
        const std::u16string name = walk.Trimmed(chunk + 20, 64);
        auto item = Item(name, walk.Trimmed(chunk + 164, 256) + name, chunk, TagFileType(walk.Tag(chunk)), false);
        item->NameCopy = DuplicateString(path.c_str());
        result.push_back(std::move(item));
        chunk = walk.Next(chunk);
    }
}

// The sample chunk of a zone's sample index; 0 for an index that names
// none.
int64_t SampleChunk(const ExsWalk& walk, const ExsWalk::Numbering& samples, int32_t index)
{
    const int32_t count = walk.Count(96);
    // The index is held against the count in the header, then the resulting place against the
    // file's size, as the count itself may promise more than the file holds.
    const int64_t chunk = index >= 0 && index < count ? samples.Chunk(index) : 0;
    return walk.Inside(chunk) ? chunk : 0;
}

// Where a listed sample is: its stored place, else beside the instrument;
// empty when neither exists.
std::u16string FoundSample(const std::u16string& stored, const std::u16string& name, const std::u16string& instrument,
                           bool foldersCount)
{
    const auto exists = [&](const std::u16string& path) {
        return foldersCount ? FileUtil::GetAttributes(path) != 0 : FileUtil::FileExists(path);
    };
    if (exists(stored))
        return stored;
    const std::u16string beside = PathUtil::GetFolder(instrument) + name;
    return exists(beside) ? beside : std::u16string();
}

void ListGroup(SamplerObjectList& result, const ExsWalk& walk, const SamplerObject& request,
               const std::u16string& path, bool firstOnly)
{
    const int64_t firstGroup = walk.Count(92) != 0 ? walk.First(2) : 0;
    const int64_t stride = int64_t(walk.Int32(int64_t(request.LocatorL) + 4)) + ExsChunkHeaderSize;
    // A stored length of -84 would otherwise divide by zero below.
    if (stride == 0)
        return;
    // Turns the group's offset back into its index, which is what zones store. With the first
    // group at 5000 and 132 data bytes per group, the group at 5432 is 432 / 216 = 2.
    const int64_t group = (int64_t(request.LocatorL) - firstGroup) / stride;
    std::unordered_set<int32_t> listed;
    const int32_t zones = walk.Bound(walk.Count(88));
    // Found once: walking to them for every zone costs zones times chunks.
    const ExsWalk::Numbering zoneChunks = walk.NumberingOf(1);
    const ExsWalk::Numbering sampleChunks = walk.NumberingOf(3);
    for (int32_t j = 0; j < zones; ++j) {
        const int64_t zone = zoneChunks.Chunk(j);
        // Zones counted past the end of the file are not there.
        if (!walk.Inside(zone))
            break;
        if (walk.Int32(zone + 172) != group)
            continue;
        const std::u16string zoneName = walk.Trimmed(zone + 20, 64);
        auto item = Item(zoneName, path, zone, ZoneRequest, true);
        item->LocatorP = request.LocatorL;
        item->NameCopy = DuplicateString(zoneName.c_str());
        result.push_back(std::move(item));
        const int32_t index = walk.Int32(zone + 176);
        const int64_t sample = SampleChunk(walk, sampleChunks, index);
        // The zone itself is already listed; its sample is added once, by the first zone for which
        // its file is found.
        if (sample == 0 || listed.contains(index))
            continue;
        const std::u16string name = walk.Trimmed(sample + 20, 64);
        const std::u16string found = FoundSample(PathUtil::AddTrailingSeparator(walk.Trimmed(sample + 164, 256)) + name,
                                                 name, path, true);
        // Without a file the flag stays clear: a later zone of the sample
        // tries again.
        if (found.empty())
            continue;
        auto sampleItem = Item(name, found, sample, TagFileType(walk.Tag(sample)), true);
        sampleItem->NameCopy = DuplicateString(name.c_str());
        result.push_back(std::move(sampleItem));
        listed.insert(index);
        // Stops at the first sample that was found; zones listed before it stay in the result.
        if (firstOnly)
            return;
    }
}

void ListZone(SamplerObjectList& result, const ExsWalk& walk, const SamplerObject& request, const std::u16string& path)
{
    const int64_t sample = SampleChunk(walk, walk.NumberingOf(3), walk.Int32(int64_t(request.LocatorL) + 176));
    if (sample == 0)
        return;
    const std::u16string name = walk.Trimmed(sample + 20, 64);
    const std::u16string found = FoundSample(walk.Trimmed(sample + 164, 256) + name, name, path, false);
    if (found.empty())
        return;
    auto item = Item(name, found, sample, TagFileType(walk.Tag(sample)), true);
    item->NameCopy = DuplicateString(name.c_str());
    result.push_back(std::move(item));
}

} // namespace

void EnumerateEXS(SamplerObjectList& result, const SamplerObject& request, bool, bool firstOnly)
{
    // A request without a path counts as an empty path, and a file that cannot be read leaves the
    // result as it was.
    const std::u16string path = request.SourcePath ? request.SourcePath : u"";
    ByteBuffer file;
    if (!FileUtil::ReadFileToBuffer(file, path))
        return;
    const ExsWalk walk(file);
    switch (request.FileType) {
    case InstrumentRequest: ListSamples(result, walk, path); break;
    case GroupRequest: ListGroup(result, walk, request, path, firstOnly); break;
    case ZoneRequest: ListZone(result, walk, request, path); break;
    default: break;
    }
}
