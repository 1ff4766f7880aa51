/*
 * Lists the sample files a HALion program names by stepping through its chunks, without building
 * zones. EnumerateHALion turns a request into a start offset and a number of objects to expect,
 * and Walk follows the chunk sizes from there until that number is used up. LocatorL is an offset
 * into the program file, both in the requests that need one and in the results. An unreadable
 * file, a wrong header or an offset without the right tag leaves the result list as it was.
 */
#include "converter/readers/halion/HalionListing.h"

#include "converter/files/FileUtil.h"
#include "converter/files/PathUtil.h"
#include "converter/samples/SampleHeaders.h"
#include "converter/sources/SourceDetection.h"
#include "converter/text/TextUtil.h"
#include "converter/readers/halion/HalionProgram.h"

#include <algorithm>

namespace {

constexpr FileType ProgramRequest = 251;
constexpr FileType PartRequest = 302;
constexpr FileType ReferenceRequest = 260;
constexpr int32_t FirstProgramObject = 2108;
constexpr int32_t NameLimit = 512;

// A zero-terminated text at offset, cut to at most NameLimit bytes; end is
// where its own terminator is (or the buffer's end), so that the display
// name after an overlong path is read where it lies.
std::u16string Text(const ByteBuffer& file, int64_t offset, int64_t& end)
{
    std::string bytes;
    end = offset;
    while (end >= 0 && end < file.Size() && file.Data()[end] != 0) {
        if (end - offset < NameLimit)
            bytes.push_back(static_cast<char>(file.Data()[end]));
        ++end;
    }
    return NarrowToWide(bytes);
}

// The full path and display name of a sample reference; an empty display
// name is the path's file name.
void ReferenceTexts(const ByteBuffer& file, int64_t chunk, std::u16string& path, std::u16string& name)
{
    // A byte of 0 to 240 is taken as the start of the path; with 241 or more the path is read 70
    // bytes later, at 86 instead of 16.
    int64_t at = chunk + 16;
    if (at < file.Size() && file.Data()[at] > 240)
        at = chunk + 86;
    int64_t end = 0;
    path = TextUtil::Trim(Text(file, at, end));
    // Starts behind the path's terminator, whose place the first call left in end. If the path ran
    // to the end of the buffer, this text is empty and the file name takes its place.
    name = TextUtil::Trim(Text(file, end + 1, end));
    if (name.empty())
        name = PathUtil::GetFileName(path);
}

bool Tagged(const ByteBuffer& file, int64_t at, const char* tag)
{
    // The range is checked in 64 bits before the narrowing, so an offset computed from a huge size
    // cannot wrap back into the file.
    return at >= 0 && at <= int64_t(file.Size()) - 4 && IsHALionChunk(file, static_cast<int32_t>(at), tag);
}

int64_t Counts(const ByteBuffer& file, int64_t part)
{
    // Widened before the addition, so two large counts cannot overflow.
    return int64_t(HalionInt32(file, part + 16)) + HalionInt32(file, part + 20);
}

// The expected count is the number of objects still to come. A part is one of them and brings in
// its own: with 1 expected, a part that counts 3 leaves 1 + 3 - 1 = 3, and three samples bring
// that to 0. A chunk with another tag ends the walk.
void Walk(SamplerObjectList& result, const ByteBuffer& file, const std::u16string& source, int64_t position,
          int64_t expected, bool firstOnly)
{
    TextList listed;
    while (position >= 0 && position <= int64_t(file.Size()) - 5) {
        if (Tagged(file, position, "HaPa")) {
            expected += Counts(file, position) - 1;
        } else if (Tagged(file, position, "HaSm")) {
            std::u16string path, name;
            ReferenceTexts(file, position, path, name);
            // Duplicates are judged by display name, so two paths with the same name make one
            // item; the second still counts against the expected number.
            if (std::find(listed.begin(), listed.end(), name) == listed.end()) {
                listed.push_back(name);
                auto item = std::make_unique<CSamplerObject>();
                item->SetPathAndName(name, path);
                item->NameCopy = DuplicateString(source.c_str());
                item->LocatorL = static_cast<int32_t>(position);
                item->FileType = DetectFileType(path);
                item->FlagH = 0;
                item->IsFolder = 0;
                result.push_back(std::move(item));
                if (firstOnly)
                    return;
            }
            --expected;
        } else {
            return;
        }
        const int64_t next = position + 8 + int64_t(HalionInt32(file, position + 4));
        // A size that does not move the walk on ends it.
        if (expected <= 0 || next <= position)
            return;
        position = next;
    }
}

} // namespace

void EnumerateHALion(SamplerObjectList& result, const SamplerObject& request, bool, bool firstOnly)
{
    const std::u16string path = request.SourcePath ? request.SourcePath : u"";
    ByteBuffer file;
    if (!FileUtil::ReadFileToBuffer(file, path) || !CheckFxpChunkHeader(file, HalionFileType))
        return;
    const int64_t location = request.LocatorL;
    switch (request.FileType) {
    case ProgramRequest:
        Walk(result, file, path, FirstProgramObject, Counts(file, HalionFirstChunk), firstOnly);
        break;
    case PartRequest:
        // The walk starts behind the part's own chunk, because the part's counts are already
        // passed as the expected number.
        if (Tagged(file, location, "HaPa"))
            Walk(result, file, path, location + 8 + int64_t(HalionInt32(file, location + 4)), Counts(file, location),
                 firstOnly);
        break;
    case ReferenceRequest:
        if (Tagged(file, location, "HaSm")) {
            std::u16string samplePath, name;
            ReferenceTexts(file, location, samplePath, name);
            auto item = std::make_unique<CSamplerObject>();
            item->SetPathAndName(name, samplePath);
            item->LocatorL = static_cast<int32_t>(location);
            item->FileType = 198;
            result.push_back(std::move(item));
        }
        break;
    default: break;
    }
}
