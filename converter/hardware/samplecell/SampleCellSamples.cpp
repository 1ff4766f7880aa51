/*
 * Walks the "dfID" chunks of a gathered bank buffer and writes the sample files behind them into a
 * folder. Each step goes from a chunk to the file it names and, by that file's own big-endian
 * size, on to the next chunk, until a size leads past the buffer. An AIFF wanted as AIFF is mostly
 * copied byte for byte; other samples are parsed, extracted and given a new header, as two files
 * when stereo is split. Results go into the caller's table while it has room, and a failed write
 * ends the walk with earlier files and rows left in place.
 */
#include "converter/hardware/samplecell/SampleCellSamples.h"

#include "converter/files/ChunkFinder.h"
#include "converter/samples/ExtractedSamples.h"
#include "converter/files/FileUtil.h"
#include "converter/samples/OutputSamples.h"
#include "converter/files/PathUtil.h"
#include "converter/samples/SampleHeaders.h"
#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"
#include "converter/drivers/Translation.h"
#include "converter/hardware/samplecell/SampleCellFiles.h"

#include <algorithm>
#include <cstring>

namespace {

// Compared with the size field, which leaves out the 8 bytes in front of the data: a file of 508
// bytes in all has size 500 and is skipped.
constexpr int64_t SmallestSampleFile = 500;

bool IsSampleType(std::u16string_view type)
{
    // The bank reader retypes a fetched "Sd2f", "Sd2a" or "SFIL" entry to "AIFF", so "Sd2a" stays
    // only on entries held as the empty form.
    return type == u"WAVE" || type == u"AIFF" || type == u"Sd2f" || type == u"SFIL";
}

bool SplitsStereo(int32_t kind, FileType sampleType)
{
    // Bit 0x100 counts apart from the low byte: 0x10B splits although its low byte is 11. Types
    // 192 and 201 split whatever the kind.
    const int low = kind & 0xFF;
    return low == 2 || low == 6 || low == 8 || (kind & 0x100) != 0 || sampleType == 192 || sampleType == 201;
}

bool SameBytes(std::u16string_view path, const ByteBuffer& bytes)
{
    ByteBuffer present;
    // Sizes are compared first because memcmp reads bytes.Size() bytes from both buffers. A file
    // that cannot be read counts as different.
    return FileUtil::ReadFileToBuffer(present, path) && present.Size() == bytes.Size() &&
           std::memcmp(present.Data(), bytes.Data(), static_cast<std::size_t>(bytes.Size())) == 0;
}

// Add assigns by index, so the table must already hold FileTableRows rows. A full table costs only
// the row: the file stays written and the walk goes on.
struct Rows {
    FileTable& table;
    int used = 0;
    bool Add(const std::u16string& path, const std::u16string& name, const std::u16string& number)
    {
        if (used >= FileTableRows) {
            WriteLogLine(u"SampleCell: written-files table full; " + name + u" left out");
            return false;
        }
        table[static_cast<std::size_t>(used++)] = {path, name, number, path};
        return true;
    }
};

} // namespace

int ExtractSampleCellSamples(const ByteBuffer& buffer, std::u16string_view sampleFolder, FileTable& table,
                             FileType& sampleType, std::u16string& programName, int32_t outputKind,
                             int& failedWrite)
{
    failedWrite = 0;
    programName = TextUtil::RemoveWhitespace(buffer.GetText(1, 0, SampleCellNameHeader));
    // Settled before anything else, since the split, the extension and the branch taken below
    // depend on the mapped type, which the caller also gets back.
    if (sampleType == 229 || sampleType == 350)
        sampleType = 198;
    else if (sampleType == 228)
        sampleType = 199;
    const bool split = SplitsStereo(outputKind & 0xFFFF, sampleType);
    std::u16string extension;
    GetSampleExtension(extension, sampleType, 0);
    table.assign(FileTableRows, FileTableRow{});
    Rows rows{table};
    const std::u16string folder = PathUtil::AddTrailingSeparator(sampleFolder);
    int count = 0;
    bool any = false;
    int64_t chunk = FindChunkFrom(buffer, u"dfID", SampleCellNameHeader, true);
    while (chunk >= 0 && chunk + 8 <= buffer.Size()) {
        const auto at = static_cast<int32_t>(chunk);
        // With number "-78" and name "Kick" the chunk's size is 7 + 3 + 4 = 14, so the file starts
        // 22 bytes behind the chunk's start.
        const int64_t file = chunk + 8 + buffer.GetUInt32BE(at + 4);
        const DfIDRecord record = ParseDfIDRecord(buffer, at);
        // The file's size field must be readable before it is used. A chunk with nothing behind it
        // ends the walk without a log line.
        if (file + 8 > buffer.Size()) {
            if (file < buffer.Size())
                WriteLogLine(u"SampleCell: file " + record.name + u" runs past the bank buffer");
            break;
        }
        const int64_t size = buffer.GetUInt32BE(static_cast<int32_t>(file) + 4);
        const int64_t next = file + 8 + size;
        if (next > buffer.Size()) {
            WriteLogLine(u"SampleCell: file " + record.name + u" runs past the bank buffer");
            break;
        }
        if (IsSampleType(record.type) && size > SmallestSampleFile) {
            std::u16string name = record.name;
            const std::u16string lower = PathUtil::GetExtensionLower(name);
            if (lower == u".wav" || lower == u".aif")
                name = PathUtil::RemoveExtension(name);
            ByteBuffer bytes;
            bytes.Allocate(static_cast<int32_t>(size + 8));
            ByteBuffer::CopyBytes(buffer, static_cast<int32_t>(file), bytes.Size(), bytes, 0);
            const std::u16string number = TextUtil::IntToString(record.number);
            const FileType source = record.type == u"WAVE" ? 198 : 199;
            ++count;
            if (sampleType == 199 && (outputKind & 0xFF) != 8 && (outputKind & 0xFF) != 11 && source == 199) {
                std::u16string path = folder + PathUtil::MakeFileName(name, extension);
                FileUtil::CreateFolderTree(PathUtil::RemoveTrailingSeparator(folder), true);
                // A present file with the same bytes is kept and not written again, yet still gets
                // its row, so two equal samples of one name share a file.
                if (FileUtil::FileExists(path) && !SameBytes(path, bytes))
                    MakeOutputFileName(path, extension, OutputNameUnique, 0);
                if (!FileUtil::FileExists(path)) {
                    const int written = WriteSampleImage(path, bytes);
                    if (written != ResultDone) {
                        WriteLogLine(u"SampleCell: writing " + path + u" failed");
                        failedWrite = written;
                        return written;
                    }
                }
                rows.Add(path, name, number);
                any = true;
            } else {
                CWAVFileInfo info;
                GetWAVInfoFromBuffer(bytes, info, source);
                const bool splitting = split && info.channels == 2;
                std::u16string path =
                    folder + PathUtil::MakeFileName(name, extension, splitting ? u"-L" : u"");
                // Unlike the copy above, this moves to a free name even when the present file
                // would turn out equal.
                if (FileUtil::FileExists(path))
                    MakeOutputFileName(path, extension, OutputNameUnique, 0);
                if (sampleType == 192 || sampleType == 199 || sampleType == 212 || sampleType == 217)
                    info.byteOrder = 2;
                ByteBuffer data, right;
                // The extraction must still see two channels; only afterwards is the count set to
                // 1 for the header, which serves both halves.
                ExtractSampleData(info, sampleType, source, bytes, data, right, splitting);
                if (splitting)
                    info.channels = 1;
                info.dataLength = data.Size();
                ByteBuffer header, trailer;
                BuildOutputSample(header, trailer, 2, info, sampleType, PlainFlavour);
                FileUtil::CreateFolderTree(PathUtil::RemoveTrailingSeparator(folder), true);
                int written = WriteSampleFile(path, header, data, trailer, sampleType);
                if (written == ResultDone) {
                    rows.Add(path, splitting ? name + u"-L" : name, number);
                    if (splitting) {
                        // The right half follows the left one's name, which
                        // may have moved to a free numbered name, and never
                        // replaces a file already there.
                        // A left name numbered at the limit lost its mark:
                        // the right half then takes its own name.
                        std::u16string rightPath = path;
                        // "Pad-L.wav" becomes "Pad-R.wav". The last mark is taken, and one inside
                        // the folder's part of the path does not count.
                        const std::size_t mark = rightPath.rfind(u"-L");
                        if (mark != std::u16string::npos && mark >= folder.size())
                            rightPath.replace(mark, 2, u"-R");
                        else
                            rightPath = folder + PathUtil::MakeFileName(name, extension, u"-R");
                        if (FileUtil::FileExists(rightPath))
                            MakeOutputFileName(rightPath, extension, OutputNameUnique, 0);
                        written = WriteSampleFile(rightPath, header, right, trailer, sampleType);
                        if (written == ResultDone)
                            rows.Add(rightPath, name + u"-R", TextUtil::IntToString(count));
                    }
                }
                if (written != ResultDone) {
                    WriteLogLine(u"SampleCell: writing " + path + u" failed");
                    failedWrite = written;
                    return written;
                }
                any = true;
            }
        }
        if (next >= buffer.Size())
            break;
        // Searching from behind the file's data keeps a "dfID" that happens to occur inside a
        // sample from being taken for a chunk.
        chunk = FindChunkFrom(buffer, u"dfID", next, true);
    }
    return any ? ResultDone : ResultFailed;
}
