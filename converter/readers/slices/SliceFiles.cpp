/*
 * Reads where the slices of a sample loop lie and, when slices are to be mapped, sees that each
 * gets a sample file of its own. ReadSliceFile picks a reader by type code; the WAV, AIFF and
 * Zero-X readers collect start frames and hand them to SliceWalk::Cut, while the REX reader works
 * from its library's slice list and puts the whole loop together itself. Results gather in one
 * SliceReading, whose first file is the whole loop and whose slice files follow it. The readers
 * append to that object, so it has to arrive empty. The loop info must be read before Cut runs,
 * because Cut takes frame size and data range from it.
 */
#include "converter/readers/slices/SliceFiles.h"

#include "converter/readers/slices/RexRendering.h"
#include "converter/readers/slices/SliceNames.h"
#include "converter/readers/slices/ZeroXGrid.h"

#include "converter/files/ByteBuffer.h"
#include "converter/files/ChunkFinder.h"
#include "converter/samples/ExtractedSamples.h"
#include "converter/files/FileUtil.h"
#include "converter/samples/OutputSamples.h"
#include "converter/files/PathUtil.h"
#include "converter/samples/SampleHeaders.h"
#include "converter/files/SessionLog.h"
#include "converter/files/Settings.h"
#include "converter/sources/SourceDetection.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Byte layout of the two record tables. The first-record offsets count from the chunk's header,
// not from its data, so they include the 8 bytes of id and size.
constexpr int32_t AcidRecordSize = 32;
constexpr int32_t AcidFirstRecord = 44;
constexpr int32_t TransientRecordSize = 24;
constexpr int32_t TransientFirstRecord = 88;
constexpr double TicksPerQuarter = 15360.0;

// How many records of size bytes from first lie within the chunk whose
// header is at chunk (the chunk's size field at chunk + 4) and the bytes.
int32_t RecordsInChunk(const ByteBuffer& bytes, int64_t chunk, bool bigEndian, int64_t first, int32_t size)
{
    // The size field follows the file's byte order: big-endian in AIFF, little-endian in WAV. It
    // is kept unsigned so that a huge size cannot turn negative; the minimum below then cuts it at
    // the end of the bytes.
    const uint32_t chunkSize = bigEndian ? bytes.GetUInt32BE(static_cast<int32_t>(chunk + 4))
                                         : static_cast<uint32_t>(bytes.GetInt32LE(static_cast<int32_t>(chunk + 4)));
    // For example, a strc chunk of 100 bytes ends at chunk + 108. With the first record at chunk +
    // 44 and 32 bytes each, (108 - 44 - 4) / 32 + 1 gives 2 records, at 44 and 76; a third would
    // start at 108, outside.
    const int64_t end = std::min<int64_t>(chunk + 8 + int64_t(chunkSize), bytes.Size());
    // A record counts when its start frame (its first four bytes) is inside.
    return first + 4 > end ? 0 : static_cast<int32_t>((end - first - 4) / size + 1);
}

// Limits the count a chunk claims to the records really there, so that the reading loops stay
// inside the buffer. A negative count becomes 0, one too large becomes the available number, and
// both leave a log line.
int32_t CountWithin(std::u16string_view path, const char16_t* chunk, int32_t stored, int32_t available)
{
    if (stored < 0) {
        WriteLogLine(std::u16string(path) + u": the " + chunk + u" chunk holds a negative count, no slices read");
        return 0;
    }
    if (stored > available) {
        WriteLogLine(std::u16string(path) + u": the " + chunk + u" chunk holds " + TextUtil::IntToString(available) +
                     u" of " + TextUtil::IntToString(stored) + u" records, the rest are not read");
        return available;
    }
    return stored;
}

// The slices of a WAV, AIFF or Zero-X source: start frames, each slice
// ending where the next begins and the last at lastEnd, both cut at the
// data's end.
struct SliceWalk {
    // The walk only borrows the buffer and the result: both must outlive it, and the buffer may be
    // filled after the walk is built, as ReadSliceFile does.
    std::u16string_view sourcePath;
    std::u16string_view sampleFolder;
    std::u16string baseName;
    // Type of the audio data, which decides the byte order in Cut. For a Zero-X grid it starts as
    // the grid's own code and is replaced by that of the sample the grid names.
    FileType dataType;
    FileType sampleType;
    bool mapSlices;
    const ByteBuffer& data;
    SliceReading& reading;

    // Expects starts in ascending order. Without mapSlices it only records the start frames; with
    // it, it writes one file per slice and records the paths instead. The result is SlicesFound
    // even when no slice remains, so callers must look at the lists.
    int Cut(const std::vector<int32_t>& starts, int64_t lastEnd = INT64_MAX)
    {
        CWAVFileInfo& info = reading.loopInfo;
        // Both factors are at least 1, so a header without bit depth or channels cannot cause a
        // division by zero below.
        const int64_t frameBytes = int64_t(std::max(info.bitsPerSample / 8, 1)) * std::max(info.channels, 1);
        // Offset and length come from the sample's header and may point past the buffer. Clamping
        // the start first keeps the range valid for the second clamp, and a part frame at the end
        // is dropped by the division.
        const int64_t dataStart = std::clamp<int64_t>(info.dataOffset, 0, data.Size());
        const int64_t dataEnd = std::clamp<int64_t>(int64_t(info.dataOffset) + info.dataLength, dataStart, data.Size());
        const int64_t frames = (dataEnd - dataStart) / frameBytes;
        // Data of code 198 is swapped for the output codes 199 and 217; data of any other code is
        // swapped for every output code except those two.
        const bool swap = dataType == 198 ? sampleType == 199 || sampleType == 217
                                          : sampleType != 199 && sampleType != 217;
        // Counts slices that hold frames, not entries of starts, so the numbers in the file names
        // have no gaps where an empty slice was skipped.
        int64_t number = 0;
        for (std::size_t k = 0; k < starts.size(); ++k) {
            const int64_t start = starts[k];
            const int64_t next = std::min<int64_t>(k + 1 < starts.size() ? starts[k + 1] : lastEnd, frames);
            // As the starts ascend, none after one beyond the data can lie inside it, hence the
            // break rather than a skip.
            if (start < 0 || start >= frames) {
                WriteLogLine(std::u16string(sourcePath) + u": slice " + TextUtil::IntToString(number + 1) +
                             u" starts at frame " + TextUtil::IntToString(start) + u" of " +
                             TextUtil::IntToString(frames) + u", no further slices");
                break;
            }
            // Two equal starts bound an empty slice; the later ones still count.
            if (next <= start) {
                WriteLogLine(std::u16string(sourcePath) + u": the slice at frame " + TextUtil::IntToString(start) +
                             u" holds no frames, skipped");
                continue;
            }
            ++number;
            // Overwritten by each slice, so after the loop it is the end frame of the last slice
            // that holds frames.
            reading.slicesEnd = static_cast<int32_t>(next);
            if (!mapSlices) {
                reading.sliceStarts.push_back(static_cast<int32_t>(start));
                continue;
            }
            // With 16-bit stereo a frame is 4 bytes: a slice from frame 1000 to 3000 starts 4000
            // bytes into the data and is 8000 bytes long.
            const int64_t byteStart = dataStart + start * frameBytes;
            const auto length = static_cast<int32_t>((next - start) * frameBytes);
            ByteBuffer slice;
            slice.AllocateFilled(length, [&](uint8_t* target) {
                std::memcpy(target, data.Data() + byteStart, static_cast<std::size_t>(length));
            });
            // The swap works on the slice's own copy; the source buffer must keep its order for
            // the slices still to come.
            if (swap)
                slice.SwapSampleByteOrder(info.bitsPerSample);
            const std::u16string path = SliceFilePath(sampleFolder, baseName, number, GetFileTypeExtension(sampleType));
            // Listed before it is written, so the path stays in the list even when writing fails
            // and only a log line tells of it.
            reading.sliceFiles.push_back(path);
            FileUtil::DeleteFile(path);
            // The slice file holds the slice alone: no loop of the whole.
            CWAVFileInfo sliceInfo = info;
            // The copied info still describes the whole loop, so length and end have to be set to
            // the slice's own before the header is built.
            sliceInfo.dataLength = length;
            sliceInfo.sampleEnd = static_cast<int32_t>(next - start);
            sliceInfo.loopCount = 0;
            sliceInfo.loopOn = 0;
            sliceInfo.loopMode = 0;
            sliceInfo.loopStart = 0;
            sliceInfo.loopEnd = 0;
            ByteBuffer header, trailer;
            BuildOutputSample(header, trailer, 1, sliceInfo, sampleType, PlainFlavour);
            const int written = WriteSampleFile(path, header, slice, trailer, sampleType);
            if (written != 2)
                WriteLogLine(path + u" could not be written (" + TextUtil::IntToString(written) + u")");
        }
        return SlicesFound;
    }
};

// Starts that rise from 0 or more, cut where they stop rising.
std::vector<int32_t> RisingStarts(std::u16string_view path, const std::vector<int32_t>& stored)
{
    // Equal starts also end the list: 0, 500, 400, 900 gives 0 and 500, and the 900 is dropped
    // although it would rise again.
    std::vector<int32_t> starts;
    for (const int32_t start : stored) {
        if (start < 0 || (!starts.empty() && start <= starts.back())) {
            WriteLogLine(std::u16string(path) + u": slice start " + TextUtil::IntToString(start) +
                         u" does not follow the one before, no further slices");
            break;
        }
        starts.push_back(start);
    }
    return starts;
}

// Takes starts from the strc chunk and tempo and time signature from the acid chunk. Without strc
// the file counts as unsliced; without acid the slices are still read, and tempo and signature
// keep the values they had.
int ReadAcidWave(std::u16string_view path, SliceWalk& walk, ByteBuffer& bytes)
{
    SliceReading& reading = walk.reading;
    const int64_t strc = FindChunkFrom(bytes, u"strc", 12, false);
    if (strc <= 0)
        return SliceInfoAbsent;
    // The count is the four bytes at 12 from the chunk's header; a file that ends before them
    // counts as having no records.
    const int32_t stored = strc + 16 <= bytes.Size() ? bytes.GetInt32LE(static_cast<int32_t>(strc + 12)) : 0;
    const int32_t count =
        CountWithin(path, u"strc", stored, RecordsInChunk(bytes, strc, false, strc + AcidFirstRecord, AcidRecordSize));
    FileType code = 198;
    GetWAVInfo(0, path, ByteBuffer(), reading.loopInfo, code);
    reading.rootKey = reading.loopInfo.rootKey;
    const int64_t acid = FindChunkFrom(bytes, u"acid", 12, false);
    if (acid > 0 && acid + 32 <= bytes.Size()) {
        const auto at = static_cast<int32_t>(acid);
        reading.numerator = bytes.GetInt16LE(at + 24);
        reading.denominator = bytes.GetInt16LE(at + 26);
        // The tempo is stored as the bits of a 32-bit float, so they are copied over unchanged; a
        // cast would convert the integer's value instead.
        const uint32_t bits = static_cast<uint32_t>(bytes.GetInt32LE(at + 28));
        std::memcpy(&reading.tempo, &bits, sizeof bits);
    }
    std::vector<int32_t> stored32;
    for (int32_t k = 0; k < count; ++k)
        stored32.push_back(bytes.GetInt32LE(static_cast<int32_t>(strc + AcidFirstRecord + int64_t(k) * AcidRecordSize)));
    return walk.Cut(RisingStarts(path, stored32));
}

// The big-endian counterpart of ReadAcidWave: starts come from the trns chunk. The tempo is not
// read but worked out from the loop's length and its number of beats.
int ReadAppleLoop(std::u16string_view path, SliceWalk& walk, ByteBuffer& bytes)
{
    SliceReading& reading = walk.reading;
    const int64_t trns = FindChunkFrom(bytes, u"trns", 12, true);
    if (trns <= 0)
        return SliceInfoAbsent;
    // A count above the signed 32-bit range turns negative in the cast, and CountWithin then reads
    // no slices.
    const int32_t stored =
        trns + 84 <= bytes.Size() ? static_cast<int32_t>(bytes.GetUInt32BE(static_cast<int32_t>(trns + 80))) : 0;
    const int32_t count = CountWithin(path, u"trns", stored,
                                      RecordsInChunk(bytes, trns, true, trns + TransientFirstRecord, TransientRecordSize));
    FileType code = 199;
    GetWAVInfo(0, path, ByteBuffer(), reading.loopInfo, code);
    reading.rootKey = reading.loopInfo.rootKey;
    // The beat count used when there is no complete basc chunk.
    double beats = 16;
    const int64_t basc = FindChunkFrom(bytes, u"basc", 12, true);
    if (basc > 0 && basc + 24 <= bytes.Size()) {
        const auto at = static_cast<int32_t>(basc);
        beats = bytes.GetUInt32BE(at + 12);
        reading.rootKey = bytes.GetInt16BE(at + 16) + 12;
        reading.numerator = bytes.GetInt16BE(at + 20);
        reading.denominator = bytes.GetInt16BE(at + 22);
    }
    const CWAVFileInfo& info = reading.loopInfo;
    // Seconds per beat turned into beats per minute: 352800 frames at 44100 Hz last 8 seconds,
    // which over 16 beats is 0.5 seconds a beat, so 120. The checks keep zero out of the
    // divisions, leaving the tempo as it was.
    if (info.sampleEnd > 0 && info.sampleRate > 0 && beats > 0)
        reading.tempo = static_cast<float>(60.0 / ((static_cast<double>(info.sampleEnd) / info.sampleRate) / beats));
    std::vector<int32_t> stored32;
    for (int32_t k = 0; k < count; ++k)
        stored32.push_back(static_cast<int32_t>(
            bytes.GetUInt32BE(static_cast<int32_t>(trns + TransientFirstRecord + int64_t(k) * TransientRecordSize))));
    return walk.Cut(RisingStarts(path, stored32));
}

// The grid holds only positions and the path of a separate sample. That sample must be read into
// the very buffer the walk refers to, since Cut copies the slices from there.
int ReadZeroXSlices(std::u16string_view gridPath, SliceWalk& walk, ByteBuffer& sample, FileType& sampleKind)
{
    SliceReading& reading = walk.reading;
    ByteBuffer grid;
    if (!FileUtil::ReadFileToBuffer(grid, gridPath))
        return SliceGridUnusable;
    if (grid.Size() < ZeroXShortestGrid) {
        WriteLogLine(std::u16string(gridPath) + u": a grid of " + TextUtil::IntToString(grid.Size()) +
                     u" bytes holds no tempo");
        return SliceGridUnusable;
    }
    double tempo = 0;
    // Two little-endian halves form the bits of a 64-bit double. Each passes through uint32_t
    // first, because a negative low half would otherwise be sign-extended and overwrite the high
    // half.
    const uint64_t bits = uint64_t(uint32_t(grid.GetInt32LE(ZeroXTempoOffset))) |
                          uint64_t(uint32_t(grid.GetInt32LE(ZeroXTempoOffset + 4))) << 32;
    std::memcpy(&tempo, &bits, sizeof tempo);
    reading.tempo = static_cast<float>(tempo);
    int32_t tag = 0;
    const int32_t stored = ReadZeroXPositions(grid, tag);
    const uint32_t mask = ReadZeroXGrid(grid);
    const std::u16string wavPath = ReadZeroXWavPath(gridPath, grid);
    if (stored == 0 || mask == 0 || wavPath.empty())
        return SliceGridUnusable;
    reading.sliceFiles.push_back(wavPath);
    ReadExtrasLoopInfo(gridPath, grid, reading.rootKey, reading.numerator, reading.denominator);
    if (!FileUtil::ReadFileToBuffer(sample, wavPath))
        return SliceGridUnusable;
    sampleKind = DetectFileType(wavPath);
    GetWAVInfo(0, wavPath, ByteBuffer(), reading.loopInfo, sampleKind);
    // Cut has to judge byte order by the sample, not by the grid's type code.
    walk.dataType = sampleKind;
    const int32_t count = CountWithin(gridPath, u"Positions", stored, ZeroXPositionsAvailable(grid, tag));
    std::vector<int32_t> positions;
    for (int32_t i = 0; i < count; ++i)
        positions.push_back(static_cast<int32_t>(uint32_t(ReadZeroXStoredPosition(grid, tag, i)) ^ mask));
    // Stored positions are XORed with the mask to give frames, which can change their order: with
    // mask 3, stored 1 and 2 become 2 and 1. Sorting therefore has to follow the unmasking.
    std::sort(positions.begin(), positions.end());
    if (positions.empty())
        return walk.Cut({});
    // The last position ends the slice before it and starts none.
    const int64_t lastEnd = positions.back();
    // Positions 0, 1000 and 2000 give two slices, 0 to 1000 and 1000 to 2000. A single position
    // leaves no start and so no slice.
    positions.pop_back();
    std::vector<int32_t> starts;
    for (const int32_t position : positions) {
        // Negative positions sort to the front, where Cut would stop at the first and lose all
        // later slices, so they are left out here.
        if (position < 0)
            WriteLogLine(std::u16string(gridPath) + u": slice start " + TextUtil::IntToString(position) +
                         u" lies before the data, no slice");
        else
            starts.push_back(position);
    }
    return walk.Cut(starts, lastEnd);
}

// In reference mode only the slice list is read and the source itself stays the loop's file.
// Otherwise the library renders each slice to a file, and these are copied at their positions into
// one buffer that is written as the loop.
int ReadRexSlices(std::u16string_view sourcePath, std::u16string_view sampleFolder, const std::u16string& baseName,
                  FileType sampleType, bool mapSlices, SliceReading& reading)
{
    const bool reference = ReferencesRexSources();
    RexInfo info{};
    std::vector<RexSliceInfo> slices;
    const std::u16string prefix = RexSlicePrefix(sampleFolder, baseName);
    int count = 0;
    CWAVFileInfo& loop = reading.loopInfo;
    if (reference) {
        count = ReadREXSliceInfo(sourcePath, info, slices, reading.failure);
        loop.bitsPerSample = info.bitDepth;
        loop.sampleRate = info.sampleRate;
        loop.channels = info.channels;
    } else {
        count = RenderREXFile(sourcePath, prefix, false, info, slices, reading.failure);
    }
    if (count <= 0)
        return SliceInfoAbsent;
    // The tempo comes in thousandths of a beat per minute: 120000 is 120.
    reading.tempo = static_cast<float>(info.originalTempo / 1000.0);
    reading.numerator = info.timeSignatureNumerator;
    reading.denominator = info.timeSignatureDenominator;
    // At 44100 Hz and tempo 120 a quarter lasts 22050 frames, so a tick is 22050 / 15360, about
    // 1.436 frames. A loop of 61440 ticks is then 88200 frames, or 352800 bytes in 16-bit stereo.
    const double framesPerTick =
        info.sampleRate / static_cast<double>(static_cast<float>(reading.tempo / 60.0)) / TicksPerQuarter;
    const int frameBytes = info.bitDepth / 8 * info.channels;
    const double loopBytes = std::trunc(info.ppqLength * framesPerTick * (info.bitDepth / 8.0) * info.channels);
    // The range test is negated so that a NaN, which fails every comparison, is refused too. The
    // frame size must be positive because the allocation below divides by it.
    if (!(loopBytes >= 0 && loopBytes <= INT32_MAX) || frameBytes <= 0) {
        WriteLogLine(std::u16string(sourcePath) + u": a loop of " + TextUtil::FloatToString(loopBytes) +
                     u" bytes is not written");
        return SliceInfoAbsent;
    }
    // Whole frames only.
    ByteBuffer whole;
    whole.Allocate(static_cast<int32_t>(loopBytes) / frameBytes * frameBytes);
    TextList sliceFiles;
    const int bytesPerSample = info.bitDepth / 8;
    for (int k = 0; k < count && k < static_cast<int>(slices.size()); ++k) {
        const int64_t position = static_cast<int64_t>(slices[static_cast<std::size_t>(k)].position * framesPerTick);
        const int64_t bytePos = static_cast<int64_t>(info.bitDepth / 8.0 * position) * info.channels;
        if (!reference) {
            const std::u16string path = RexSliceFilePath(prefix, k + 1);
            ByteBuffer file;
            // The file has to be read before it is deleted: without mapSlices the rendered slices
            // serve only to build the loop.
            FileUtil::ReadFileToBuffer(file, path);
            if (mapSlices)
                sliceFiles.push_back(path);
            else
                FileUtil::DeleteFile(path);
            // This overwrites the loop's info with that of the current slice, which is why the
            // fields are set again after the loop.
            GetWAVInfoFromBuffer(file, loop, 198);
            const int64_t from = std::clamp<int64_t>(loop.dataOffset, 0, file.Size());
            const int64_t available = std::min<int64_t>(std::max(loop.dataLength, 0), file.Size() - from);
            // The copy is cut at the loop's end, so a slice that rings past it loses its tail.
            // Where a slice reaches beyond the next one's start, the later copy replaces the
            // overlap.
            if (bytePos < whole.Size() && available > 0)
                std::memcpy(whole.Data() + bytePos, file.Data() + from,
                            static_cast<std::size_t>(std::min<int64_t>(available, whole.Size() - bytePos)));
        }
        // Recorded as a frame and, unlike in Cut, with mapSlices as well.
        reading.sliceStarts.push_back(static_cast<int32_t>(bytePos / bytesPerSample / info.channels));
    }
    std::u16string loopPath = std::u16string(sourcePath);
    if (!reference) {
        // Restores the format from the REX info and sets length and end to the assembled loop,
        // whose header is built from these fields.
        loop.bitsPerSample = info.bitDepth;
        loop.channels = info.channels;
        loop.sampleRate = info.sampleRate;
        loop.dataLength = whole.Size();
        loop.sampleEnd = whole.Size() / loop.channels / (loop.bitsPerSample / 8);
        loop.loopCount = 0;
        ByteBuffer header, trailer;
        BuildOutputSample(header, trailer, 1, loop, sampleType, PlainFlavour);
        if (sampleType == 199)
            whole.SwapSampleByteOrder(loop.bitsPerSample);
        loopPath = PathUtil::AddTrailingSeparator(sampleFolder) +
                   PathUtil::MakeFileName(TextUtil::TrimRight(baseName), GetFileTypeExtension(sampleType));
        const int written = WriteSampleFile(loopPath, header, whole, trailer, sampleType);
        if (written != 2)
            WriteLogLine(loopPath + u" could not be written (" + TextUtil::IntToString(written) + u")");
    } else {
        // The referenced loop plays at its own rate over its whole length.
        loop.dataLength = whole.Size();
        loop.sampleEnd = whole.Size() / frameBytes;
    }
    // The loop comes first and the slices follow in playing order. In reference mode no slice
    // files exist, so the source stands alone even with mapSlices.
    reading.sliceFiles = {loopPath};
    if (mapSlices)
        reading.sliceFiles.insert(reading.sliceFiles.end(), sliceFiles.begin(), sliceFiles.end());
    return SlicesFound;
}

} // namespace

bool ReferencesRexSources()
{
    // The comparison is exact: any other value, including "True" with a capital, means the loops
    // are rendered.
    const std::u16string value = GetIniSetting(u"RecycleReference");
    return value == u"1" || value == u"yes" || value == u"true";
}

// A sourceType of -1 is detected here and handed back to the caller through the reference. Root
// key 60 stands until a reader finds another.
int ReadSliceFile(std::u16string_view sourcePath, std::u16string_view sampleFolder, FileType& sourceType,
                  FileType sampleType, bool mapSlices, SliceReading& reading)
{
    reading.rootKey = 60;
    if (sourceType == -1)
        sourceType = DetectFileType(sourcePath);
    const std::u16string baseName = PathUtil::GetFileName(PathUtil::RemoveExtension(sourcePath));
    ByteBuffer bytes;
    // The buffer is still empty here; the walk sees the data once it has been read into the same
    // object.
    SliceWalk walk{sourcePath, sampleFolder, baseName, sourceType, sampleType, mapSlices, bytes, reading};
    switch (sourceType) {
    case 198:
    case 199:
        reading.sliceFiles.push_back(std::u16string(sourcePath));
        if (!FileUtil::ReadFileToBuffer(bytes, sourcePath))
            return SliceInfoAbsent;
        return sourceType == 198 ? ReadAcidWave(sourcePath, walk, bytes) : ReadAppleLoop(sourcePath, walk, bytes);
    case 364: {
        FileType sampleKind = 0;
        return ReadZeroXSlices(sourcePath, walk, bytes, sampleKind);
    }
    case 240:
    case 217:
    case 201:
    case 218:
        // Plain sample types: the file is listed as it is, without being read or searched for
        // slices.
        reading.sliceFiles.push_back(std::u16string(sourcePath));
        return SliceInfoAbsent;
    case 228:
    case 234: return ReadRexSlices(sourcePath, sampleFolder, baseName, sampleType, mapSlices, reading);
    default: return SliceKindUnknown;
    }
}
