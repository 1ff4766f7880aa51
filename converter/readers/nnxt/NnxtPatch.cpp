/*
 * Finds the parts of an NN-XT patch and turns its sample references into file paths.
 * ListNNXTReferences gives the chunk positions, CREFEChunk::Parse reads one chunk through a
 * Cursor, and ChooseNNXTSampleFile picks a file from the parsed paths. FindNNXTBody locates the
 * group, zone and link tables, from which GetNNXTSampleLink then reads a zone's sample number.
 * Stored lengths and counts are widened to 64 bits where they enter a position, so that a damaged
 * one cannot wrap past the checks.
 */
#include "converter/readers/nnxt/NnxtPatch.h"

#include "converter/files/ChunkFinder.h"
#include "converter/files/FileUtil.h"
#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/files/StoredPathNotation.h"
#include "converter/text/TextUtil.h"
#include "converter/writer/WriterValues.h"

#include <algorithm>

namespace {

// More parent levels than any path has: the rest would climb nothing.
constexpr int32_t MaxParentLevels = 256;
// A higher location kind is stored as this one.
constexpr int32_t LocationKindLimit = 15;

int32_t Int32At(const ByteBuffer& file, int64_t position)
{
    if (position < 0 || position > file.Size())
        return 0;
    return static_cast<int32_t>(file.GetUInt32BE(static_cast<int32_t>(position)));
}

int ByteAt(const ByteBuffer& file, int64_t position)
{
    return position >= 0 && position < file.Size() ? file.Data()[position] : 0;
}

// The end of the chunk at position: its texts and fields lie inside it.
// A length outside the buffer gives the buffer's end.
int64_t ChunkEnd(const ByteBuffer& file, int64_t position)
{
    const int32_t length = Int32At(file, position + 4);
    // The length does not count the 8 header bytes: a chunk at 100 with length 50 ends at 158.
    const int64_t end = position + 8 + int64_t(length);
    return length < 0 || end > file.Size() ? file.Size() : end;
}

// A cursor through one reference chunk; it never stands past the chunk's
// end, so every loop over counted texts ends there at the latest and the
// work on a chunk is bounded by its length.
class Cursor {
public:
    Cursor(const ByteBuffer& file, int64_t chunk, int64_t at)
        : file_(file), chunk_(chunk), end_(ChunkEnd(file, chunk)), at_(std::min(at, end_))
    {
    }

    bool AtEnd() const { return at_ >= end_; }
    int Byte() const { return AtEnd() ? 0 : ByteAt(file_, at_); }
    void Skip(int64_t count) { at_ = std::min(at_ + count, end_); }
    int32_t Int32()
    {
        // An integer cut off by the chunk's end reads as 0 and moves the cursor to the end, so a
        // count read there starts no loop.
        const int32_t value = at_ + 4 <= end_ ? Int32At(file_, at_) : 0;
        Skip(4);
        return value;
    }
    std::u16string Text()
    {
        if (AtEnd())
            return {};
        auto position = static_cast<int32_t>(at_);
        std::u16string text = ReadNNXTString(file_, position, static_cast<int32_t>(end_));
        // Below the end, ReadNNXTString moves the position by at least one byte even for an empty
        // text; that is what stops AppendComponents on a huge count.
        at_ = position;
        return text;
    }
    // count texts joined by separators; the first one follows path as it is.
    void AppendComponents(int32_t count, std::u16string& path)
    {
        for (int32_t i = 0; i < count; ++i) {
            if (AtEnd()) {
                WriteLogLine(u"NN-XT sample reference at " + TextUtil::IntToString(chunk_) + u" announces " +
                             TextUtil::IntToString(count) + u" texts; the chunk ends after " +
                             TextUtil::IntToString(i));
                return;
            }
            const std::u16string component = Text();
            // The first text gets no separator because the path may already end in one, as a row
            // of parent steps does.
            path = i == 0 ? path + component : PathUtil::AddTrailingSeparator(path) + component;
        }
    }

private:
    const ByteBuffer& file_;
    int64_t chunk_;
    int64_t end_;
    int64_t at_;
};

// The relative form of an absolute path: its components from the first
// one that differs from the patch's path, without climbing steps.
std::u16string ComponentsRelativeTo(std::u16string_view absolutePath, std::u16string_view patchPath)
{
    int levels = 0;
    return MakeRelativePath(absolutePath, patchPath, &levels);
}

bool IsFile(std::u16string_view path)
{
    // The folder test matters because Parse can leave the patch's own folder as the absolute path.
    return !path.empty() && FileUtil::FileExists(path) &&
           (FileUtil::GetAttributes(path) & FileUtil::AttributeFolder) == 0;
}

} // namespace

// Reads a 4-byte length and the text after it, and moves position past both. A length beyond the
// limit is cut, so 100 with 20 bytes left reads 20, and a negative one counts as 0. A position
// outside the limit stays where it is.
std::u16string ReadNNXTString(const ByteBuffer& file, int32_t& position, int32_t end)
{
    const int64_t limit = std::clamp<int64_t>(end, 0, file.Size());
    if (position < 0 || position >= limit)
        return {};
    const int64_t start = int64_t(position) + 4;
    const int64_t remaining = std::max<int64_t>(limit - start, 0);
    const int64_t count = start <= limit ? std::clamp<int64_t>(Int32At(file, position), 0, remaining) : 0;
    position = static_cast<int32_t>(std::min<int64_t>(start + count, limit));
    if (count == 0)
        return {};
    return file.GetText(1, static_cast<int32_t>(start), static_cast<int32_t>(count));
}

// Reads the chunk front to back from byte 18: optional blocks for the relative path, the library
// and the absolute location, then the closing texts. A flag byte opens each block, and an absent
// block takes up that byte alone. Every read depends on the ones before it, so a changed Skip
// shifts all that follows.
void CREFEChunk::Parse(const ByteBuffer& file, int32_t position, std::u16string_view patchPath)
{
    basePath = patchPath;
    relativePath.clear();
    const int64_t p = position;
    Cursor c(file, p, p + 18);
    const bool relative = c.Byte() == 1;
    c.Skip(1);
    if (relative) {
        const int32_t levels = std::clamp(c.Int32(), 0, MaxParentLevels);
        for (int32_t i = 0; i < levels; ++i)
            relativePath += u"..\\";
        c.AppendComponents(c.Int32(), relativePath);
    }

    c.Skip(5);
    bool present = c.Byte() == 1;
    c.Skip(1);
    if (present) {
        libraryName = c.Text();
        c.AppendComponents(c.Int32(), libraryPath);
    }

    c.Skip(5);
    present = c.Byte() == 1;
    c.Skip(1);
    if (present) {
        locationText = c.Text();
        const int kind = c.Byte();
        locationKind = static_cast<uint8_t>(kind > LocationKindLimit ? LocationKindLimit : kind);
        c.Skip(1);
        // The count includes the root and the drive, which leaves count - 2 components after them.
        // The root is read even when no drive follows.
        const int32_t count = c.Int32();
        c.Text(); // the root: the computer itself
        if (count > 1 && !c.AtEnd()) {
            // The drive's display name ends with its letter, a colon and a
            // closing parenthesis.
            const std::u16string drive = c.Text();
            // In "Local Disk (C:)", 15 characters long, Mid takes the 13th counted from one, the
            // C, and the path starts as C:\.
            absolutePath = TextUtil::Mid(drive, static_cast<int>(drive.size()) - 2, 1) + u":\\";
            std::u16string rest;
            c.AppendComponents(count - 2, rest);
            absolutePath += rest;
        }
        c.Skip(1);
        // Derived only where the chunk stored no relative path; it lets ChooseNNXTSampleFile find
        // a sample that was moved together with the patch.
        if (relativePath.empty() && !absolutePath.empty())
            relativePath = ComponentsRelativeTo(absolutePath, basePath);
    }
    // With no place stored at all the patch's folder stands in. ChooseNNXTSampleFile passes over
    // it, since IsFile refuses folders, and goes on to the file name beside the patch.
    if (absolutePath.empty() && relativePath.empty())
        absolutePath = PathUtil::RemoveTrailingSeparator(PathUtil::GetFolder(basePath));

    fileName = c.Text();
    libraryName = c.Text();
    tailText1 = c.Text();
    c.Skip(1);
    tailText2 = c.Text();
}

// The absolute path and then the relative one are returned only if a file is there. The last
// choice, beside the patch, is not tested, so the caller has to check that it exists.
std::u16string ChooseNNXTSampleFile(const CREFEChunk& reference, std::u16string_view patchPath)
{
    if (IsFile(reference.GetAbsolutePath()))
        return reference.GetAbsolutePath();
    const std::u16string folder = PathUtil::GetFolder(patchPath);
    if (!reference.GetRelativePath().empty()) {
        const std::u16string resolved = PathUtil::ResolveRelativePath(folder, reference.GetRelativePath());
        if (IsFile(resolved))
            return resolved;
    }
    // A reference without a file name names no file, not the folder.
    return reference.GetFileName().empty() ? std::u16string() : folder + reference.GetFileName();
}

std::vector<int32_t> ListNNXTReferences(const ByteBuffer& file)
{
    std::vector<int32_t> positions;
    const int64_t size = file.Size();
    if (size < NnxtFirstReference)
        return positions;
    int64_t end = int64_t(20) + Int32At(file, NnxtReferenceLength);
    if (end < NnxtFirstReference) {
        WriteLogLine(u"NN-XT sample references have the length " +
                     TextUtil::IntToString(Int32At(file, NnxtReferenceLength)) + u": none are read");
        return positions;
    }
    if (end > size) {
        WriteLogLine(u"NN-XT sample references run past the end of the file: cut at its end");
        end = size;
    }
    for (int64_t at = NnxtFirstReference; at + 8 <= end;) {
        const int32_t length = Int32At(file, at + 4);
        // Tested before the position is stored, so a listed chunk lies wholly inside the file.
        if (length < 0 || at + 8 + length > size) {
            WriteLogLine(u"NN-XT sample reference at " + TextUtil::IntToString(at) + u" has the length " +
                         TextUtil::IntToString(length) + u", outside the file: the references end there");
            break;
        }
        positions.push_back(static_cast<int32_t>(at));
        // An odd length is followed by one padding byte: from 100, a length of 51 leads to 100 + 8
        // + 51 + 1 = 160. Each step is at least 8, so the loop ends.
        at += 8 + int64_t(length) + (length & 1);
    }
    return positions;
}

std::u16string ReadNNXTPatchName(const ByteBuffer& file)
{
    // The chunk holding the name starts where the references end; its text length lies at 14 and
    // the text at 18.
    const int64_t chunk = int64_t(20) + Int32At(file, NnxtReferenceLength);
    if (chunk < NnxtFirstReference || chunk + 18 > file.Size())
        return {};
    const int64_t length = std::min<int64_t>(Int32At(file, chunk + 14), file.Size() - (chunk + 18));
    if (length <= 0)
        return {};
    return file.GetText(1, static_cast<int32_t>(chunk + 18), static_cast<int32_t>(length));
}

bool FindNNXTBody(const ByteBuffer& file, NnxtBody& body)
{
    // Reset first, so that a false result leaves an empty body. Counts that do not fit refuse the
    // patch, while links that run out only leave the remaining zones without a sample.
    body = NnxtBody{};
    const int64_t chunk = FindChunkFrom(file, u"BODY", 12, true);
    if (chunk < 0) {
        WriteLogLine(u"NN-XT patch without a BODY chunk: nothing to convert");
        return false;
    }
    const int64_t size = file.Size();
    const int32_t length = Int32At(file, chunk + 4);
    int64_t end = chunk + 8 + int64_t(length);
    if (length < 0 || end > size) {
        WriteLogLine(u"NN-XT BODY chunk has the length " + TextUtil::IntToString(length) +
                     u", outside the file: read up to the file's end");
        end = size;
    }
    const int32_t groups = Int32At(file, chunk + 18);
    // Group records start at 22 and five more bytes lie between the last one and the zone count,
    // hence 27.
    const int64_t zoneCountAt = chunk + 27 + int64_t(NnxtGroupRecordSize) * groups;
    if (groups < 0 || zoneCountAt + 4 > end) {
        WriteLogLine(u"NN-XT group count " + TextUtil::IntToString(groups) +
                     u" does not fit the BODY chunk: the patch is not converted");
        return false;
    }
    const int32_t zones = Int32At(file, zoneCountAt);
    const int64_t firstZone = zoneCountAt + 4;
    if (zones < 0 || firstZone + int64_t(NnxtZoneRecordSize) * zones > end) {
        WriteLogLine(u"NN-XT zone count " + TextUtil::IntToString(zones) +
                     u" does not fit the BODY chunk: the patch is not converted");
        return false;
    }
    body.firstGroup = static_cast<int32_t>(chunk + 22);
    body.groupCount = groups;
    body.firstZone = static_cast<int32_t>(firstZone);
    body.zoneCount = zones;
    body.firstLink = body.ZonePosition(zones);
    // The count has been shown to fit the chunk by now, so a damaged one cannot ask for a huge
    // table.
    body.links.reserve(static_cast<std::size_t>(zones));
    int64_t at = body.firstLink;
    for (int32_t zone = 0; zone < zones; ++zone) {
        // A link takes 11 bytes if its first byte is 1 and that single byte otherwise, so its
        // position cannot be computed from the zone number and is recorded here.
        const int64_t linkSize = ByteAt(file, at) == 1 ? 11 : 1;
        if (at + linkSize > end) {
            WriteLogLine(u"NN-XT sample links run past the BODY chunk: zones from " + TextUtil::IntToString(zone) +
                         u" on have no sample");
            // Keeps the links found so far and fills the rest with -1, which GetNNXTSampleLink
            // answers with false.
            body.links.resize(static_cast<std::size_t>(zones), -1);
            break;
        }
        body.links.push_back(static_cast<int32_t>(at));
        at += linkSize;
    }
    return true;
}

bool GetNNXTSampleLink(const ByteBuffer& file, const NnxtBody& body, int32_t zone, int32_t& sample)
{
    if (zone < 0 || zone >= static_cast<int32_t>(body.links.size()))
        return false;
    const int32_t link = body.links[static_cast<std::size_t>(zone)];
    if (link < 0 || ByteAt(file, link) != 1)
        return false;
    // The number is the last four of the link's 11 bytes, passed on as stored. Where the function
    // returns false, sample is left untouched.
    sample = Int32At(file, int64_t(link) + 7);
    return true;
}
