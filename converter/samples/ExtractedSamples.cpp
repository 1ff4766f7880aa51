/*
 * Builds and writes the files that extracted samples are stored in, and picks their type and
 * extension. Writing, comparing and digesting a sample file all draw on the same block list from
 * SampleFileBlocks, so they agree on its exact bytes. Further helpers add markers to an AIFF
 * header and test whether two names form a left and right pair.
 */
#include "converter/samples/ExtractedSamples.h"

#include "converter/files/FileUtil.h"
#include "converter/files/OsPath.h"
#include "converter/files/PathUtil.h"
#include "converter/text/TextUtil.h"

#include "platform/os/FileSystem.h"

#include <cstdio>
#include <algorithm>
#include <vector>

namespace {

// An empty block counts as a failure, so a sample without data never becomes a file.
bool WriteBlock(std::FILE* stream, const ByteBuffer& block)
{
    return block.Size() > 0 &&
           std::fwrite(block.Data(), 1, static_cast<std::size_t>(block.Size()), stream) ==
               static_cast<std::size_t>(block.Size());
}

// A marker takes 16 bytes: id 2, position 4, a length byte, 8 characters, and one byte that pads
// the counted string to an even size. CountMarker adds the same 16, so the two must be called
// together.
void AppendMarker(ByteBuffer& header, int id, int32_t position, const char (&name)[9])
{
    const int32_t at = header.Size();
    header.Resize(at + 16);
    header.PutInt16BE(at, static_cast<int16_t>(id));
    header.PutInt32BE(at + 2, position);
    header.Data()[at + 6] = 8;
    for (int i = 0; i < 8; ++i)
        header.Data()[at + 7 + i] = static_cast<uint8_t>(name[i]);
}

void CountMarker(ByteBuffer& header, int32_t markPosition)
{
    header.PutInt32BE(markPosition + 4, static_cast<int32_t>(header.GetUInt32BE(markPosition + 4)) + 16);
    header.PutInt16BE(markPosition + 8, static_cast<int16_t>(header.GetUInt16BE(markPosition + 8) + 1));
}

// The MARK chunk at markPosition of an AIFF header, created when the header
// ends there.
void OpenMarkChunk(ByteBuffer& header, int32_t markPosition)
{
    // Bytes past markPosition are taken to be a MARK chunk opened earlier. The chunk must be the
    // last thing in the header, since markers are appended at the header's end.
    if (header.Size() > markPosition)
        return;
    header.Resize(markPosition + 10);
    header.PutTextAtOffset("MARK", markPosition);
    // The size of an empty chunk is 2, the marker count alone.
    header.PutInt32BE(markPosition + 4, 2);
    header.PutInt16BE(markPosition + 8, 0);
}

} // namespace

// aiffChoice matters only for targets not listed here; 213 and 214 share type 212.
FileType GetSampleFileType(FileType target, bool aiffChoice)
{
    switch (target) {
    case 215: return 217;
    case 200: return 201;
    case 256: return 258;
    case 212:
    case 213:
    case 214: return 212;
    case 275: return 270;
    case 206: return 206;
    case 303: return 303;
    default: return aiffChoice ? 199 : 198;
    }
}

// The order of the tests decides. Types 258, 206 and 212 to 214 keep their extension whatever the
// flags say; then a low flag byte of 6 forces .wav, and the temporary flag comes before the
// remaining types. An unknown code keeps the extension passed in unless that is empty.
void GetSampleExtension(std::u16string& extension, FileType code, int32_t flags)
{
    if (code == 258) {
        extension = u".stw";
    } else if (code == 206) {
        extension = u".sf2";
    } else if (code >= 212 && code <= 214) {
        extension = u".krz";
    } else if ((flags & 0xFF) == 6) {
        extension = u".wav";
    } else if (flags & SampleExtensionTemporary) {
        extension = code == 199 ? u".aif" : code == 198 ? u".wav" : u".tmp";
    } else if (code == 217) {
        extension = u".ksf";
    } else if (code == 201) {
        extension = u".s";
    } else if (code == 303) {
        extension = u".ebl";
    } else if (code == 199) {
        extension = u".aif";
    } else if (code == 198 || extension.empty()) {
        extension = u".wav";
    }
}

bool IsEmbeddedSampleType(FileType code)
{
    for (FileType embedded : {206, 212, 213, 214, 258})
        if (code == embedded)
            return true;
    return false;
}

namespace {

// The blocks of a sample file, in order. A WAV chunk of odd size is
// followed by a pad byte (pad, made one byte long here), so that the chunks
// after it start where readers look for them.
std::vector<const ByteBuffer*> SampleFileBlocks(const ByteBuffer& header, const ByteBuffer& data,
                                                const ByteBuffer& trailer, FileType code, ByteBuffer& pad)
{
    // The list points into the caller's buffers, pad included, so they must outlive it.
    std::vector<const ByteBuffer*> blocks{&header, &data};
    if (code == 198 && data.Size() % 2 != 0) {
        pad.Resize(1);
        blocks.push_back(&pad);
    }
    // A trailer belongs to a WAV only; one shorter than 11 bytes is left out.
    if (code == 198 && trailer.Size() >= 11)
        blocks.push_back(&trailer);
    return blocks;
}

// Writes the blocks, each of them holding bytes, as the file at path under
// a temporary name, renamed over the path only when whole.
int WriteFileWhole(std::u16string_view path, const std::vector<const ByteBuffer*>& blocks)
{
    int64_t size = 0;
    for (const ByteBuffer* block : blocks)
        size += block->Size();
    // Too little space returns 4 before anything is created; other failures return 1 and success
    // 2.
    if (!FileUtil::CheckFreeSpace(path, size))
        return 4;
    const std::string target = ToOsPath(path);
    if (target.empty())
        return 1;
    const std::string temporary = TemporaryPathBeside(target, ".part");
    std::FILE* stream = std::fopen(temporary.c_str(), "wb");
    if (!stream)
        return 1;
    bool written = true;
    for (const ByteBuffer* block : blocks)
        written = written && WriteBlock(stream, *block);
    // Closing flushes the last buffered bytes, so a full disk may show only here. fclose stands
    // first in the test so that the stream is closed even after a failed write.
    written = std::fclose(stream) == 0 && written;
    // On failure only the temporary file is removed; this code does not touch a file already at
    // the path before the replacement.
    if (!written || os::ReplaceFile(temporary.c_str(), target.c_str()) != 0) {
        os::DeleteFile(temporary.c_str());
        return 1;
    }
    return 2;
}

} // namespace

int WriteSampleFile(std::u16string_view path, const ByteBuffer& header, const ByteBuffer& data,
                    const ByteBuffer& trailer, FileType code)
{
    ByteBuffer pad;
    return WriteFileWhole(path, SampleFileBlocks(header, data, trailer, code, pad));
}

// True only when the file is byte for byte what WriteSampleFile would write, pad and trailer
// included.
bool SampleFileHolds(std::u16string_view path, const ByteBuffer& header, const ByteBuffer& data,
                     const ByteBuffer& trailer, FileType code)
{
    ByteBuffer file;
    if (!FileUtil::ReadFileToBuffer(file, path))
        return false;
    ByteBuffer pad;
    int64_t at = 0;
    for (const ByteBuffer* block : SampleFileBlocks(header, data, trailer, code, pad)) {
        // The size is tested first, so the comparison cannot run past the end of a shorter file.
        if (block->Size() > file.Size() - at ||
            !std::equal(block->Data(), block->Data() + block->Size(), file.Data() + at))
            return false;
        at += block->Size();
    }
    // Bytes left over mean that the file is longer than the sample.
    return at == file.Size();
}

uint64_t SampleFileDigest(const ByteBuffer& header, const ByteBuffer& data, const ByteBuffer& trailer, FileType code)
{
    // FNV-1a over the file's bytes in order, block boundaries unseen.
    uint64_t digest = 14695981039346656037ull;
    ByteBuffer pad;
    for (const ByteBuffer* block : SampleFileBlocks(header, data, trailer, code, pad))
        for (int32_t i = 0; i < block->Size(); ++i)
            digest = (digest ^ block->Data()[i]) * 1099511628211ull;
    return digest;
}

int WriteSampleImage(std::u16string_view path, const ByteBuffer& image) { return WriteFileWhole(path, {&image}); }

// In a new chunk the two markers, ids 0 and 1, bring the size to 34 and the count to 2.
void AddAIFFLoopMarkers(ByteBuffer& header, int32_t markPosition, int32_t loopStart, int32_t loopEnd)
{
    OpenMarkChunk(header, markPosition);
    CountMarker(header, markPosition);
    AppendMarker(header, 0, loopStart, "beg_loop");
    CountMarker(header, markPosition);
    AppendMarker(header, 1, loopEnd, "end_loop");
}

// Works before or after AddAIFFLoopMarkers as long as markPosition is the same; with all three
// markers the size is 50.
void AddAIFFStartMarker(ByteBuffer& header, int32_t markPosition, int32_t sampleStart)
{
    OpenMarkChunk(header, markPosition);
    CountMarker(header, markPosition);
    AppendMarker(header, 2, sampleStart, "smpstart");
}

// Case is ignored, and so is the character before the last: "Piano L" pairs with "PIANO-R". Names
// of one character have empty stems, so "L" and "R" pair too.
bool IsLeftRightNamePair(std::u16string_view a, std::u16string_view b)
{
    if (a.empty() || b.empty())
        return false;
    const auto stem = [](std::u16string_view name) { return TextUtil::ToUpper(name.substr(0, name.size() < 2 ? 0 : name.size() - 2)); };
    if (stem(a) != stem(b))
        return false;
    const std::u16string last = TextUtil::ToUpper(a.substr(a.size() - 1)) + TextUtil::ToUpper(b.substr(b.size() - 1));
    return last == u"LR" || last == u"RL";
}
