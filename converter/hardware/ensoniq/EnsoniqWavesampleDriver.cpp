#include "converter/hardware/ensoniq/EnsoniqDriver.h"

#include "converter/hardware/ensoniq/EnsoniqInstrument.h"
#include "converter/hardware/ensoniq/EnsoniqSamples.h"
#include "converter/readers/slices/SliceConversion.h"

#include "converter/DiskSectors.h"
#include "converter/DriverSetup.h"
#include "converter/ExtractedSamples.h"
#include "converter/FileUtil.h"
#include "converter/FolderSearch.h"
#include "converter/OutputSamples.h"
#include "converter/PathUtil.h"
#include "converter/SampleTransforms.h"
#include "converter/SessionLog.h"

#include <algorithm>

namespace {

constexpr int32_t BlockBytes = 512;
constexpr int32_t PointerTable = 572;

// Where a wavesample's records lie: on a medium from the instrument's
// first block, in a host file from the file's start.
class RecordSource {
public:
    RecordSource(std::u16string_view source, int32_t instrumentBlock)
        : disk_(StartsWithDigitOrBrace(source)), device_(disk_ ? PathUtil::GetHead(source) : std::u16string(source)),
          instrument_(instrumentBlock)
    {
    }

    // count bytes at byte position of the source (a medium's position
    // counted from its first block); fewer at its end.
    ByteBuffer Read(int64_t position, int32_t count) const
    {
        ByteBuffer bytes;
        if (position < 0 || count <= 0)
            return bytes;
        if (!disk_) {
            FileUtil::ReadFileRange(device_, bytes, position, count);
            return bytes;
        }
        const int64_t first = position / BlockBytes;
        const int64_t blocks = (position % BlockBytes + count + BlockBytes - 1) / BlockBytes;
        ByteBuffer sectors;
        ReadDiskSectors(device_, first, static_cast<int32_t>(blocks), sectors);
        bytes.Allocate(count);
        ByteBuffer::CopyBytes(sectors, static_cast<int32_t>(position % BlockBytes), count, bytes, 0);
        return bytes;
    }
    // The whole record at position: its 288 bytes of settings, then its data
    // as long as its size field says.
    ByteBuffer Record(int64_t position) const
    {
        const ByteBuffer head = Read(position, EnsoniqWavesampleHeader);
        const int32_t size = std::max(GetEnsoniqSize(head, 0), EnsoniqWavesampleHeader);
        return Read(position, size);
    }
    // The position of wavesample n's record by the instrument's pointer
    // table; -1 when it names none.
    int64_t WavesamplePosition(int n) const
    {
        // A medium's offsets count from the instrument's first block, a
        // file's from its 512-byte header block.
        const int64_t base = disk_ ? int64_t(instrument_) * BlockBytes : EnsoniqHeaderBlock;
        const ByteBuffer pointer = Read(base + PointerTable - EnsoniqHeaderBlock + 4 * (EnsoniqWavesampleObjectBase + n), 4);
        if (pointer.Size() < 4)
            return -1;
        const int32_t offset = pointer.GetPackedShifted(0);
        return offset == 0 ? -1 : base + offset;
    }

private:
    bool disk_;
    std::u16string device_;
    int32_t instrument_;
};

} // namespace

int ConvertEnsoniqWavesample(TranslationCall& call)
{
    const SamplerObject& request = *call.request;
    const FileType type = SingleSampleFileType(call.options);
    const std::u16string name = request.DisplayName ? request.DisplayName : u"Wavesample";
    const std::u16string path = SingleSampleOutputPath(call, name, type);
    const RecordSource source(call.sourcePath, request.LocatorP);
    const int64_t position = StartsWithDigitOrBrace(call.sourcePath) ? int64_t(request.LocatorP) * BlockBytes + request.LocatorL
                                                                      : request.LocatorL;
    ByteBuffer record = source.Record(position);
    if (record.Size() < EnsoniqWavesampleHeader) {
        WriteLogLine(call.sourcePath + u": no Ensoniq wavesample at " + TextUtil::IntToString(position));
        return ResultFailed;
    }
    if (const int owner = record.GetIntLE(34, 1); owner != 0) {
        // The owner's data goes with this wavesample's own settings.
        // Only the 127 wavesamples own data; a larger number would read some
        // other object's pointer.
        const int64_t at = owner <= EnsoniqWavesamples ? source.WavesamplePosition(owner) : -1;
        ByteBuffer data = at < 0 ? ByteBuffer() : source.Record(at);
        if (data.Size() < EnsoniqWavesampleHeader) {
            WriteLogLine(call.sourcePath + u": the data of Ensoniq wavesample " + TextUtil::IntToString(owner) + u" is missing");
            return ResultFailed;
        }
        ByteBuffer::CopyBytes(record, 4, EnsoniqWavesampleHeader - 4, data, 4);
        record = std::move(data);
    }
    const int32_t start = GetEnsoniqAddress(record, 240);
    const int32_t end = GetEnsoniqAddress(record, 248);
    const int32_t words = (record.Size() - EnsoniqWavesampleHeader) / 2;
    // The played part of the words the record holds.
    const int32_t first = std::min(start, words);
    const int32_t count = std::clamp(end - first, 0, words - first);
    if (count < end - start)
        WriteLogLine(call.sourcePath + u": Ensoniq wavesample addresses past its data, cut to them");
    if (count < 1) {
        // No sample file can hold no frames.
        WriteLogLine(call.sourcePath + u": Ensoniq wavesample at " + TextUtil::IntToString(position) +
                     u" plays no words; no file written");
        return ResultFailed;
    }
    ByteBuffer data;
    data.Allocate(2 * count);
    ByteBuffer::CopyBytes(record, EnsoniqWavesampleHeader + 2 * first, 2 * count, data, 0);

    CWAVFileInfo info;
    info.channels = 1;
    info.name = name;
    info.rootKey = record.GetIntLE(170, 1);
    info.sampleRate = EnsoniqRateHz(record.GetIntLE(272, 1));
    const int mode = record.GetIntLE(238, 1);
    // The file starts at the start address; so do its loop points.
    info.loopCount = mode > 1 ? 1 : 0;
    info.loopStart = std::max(GetEnsoniqAddress(record, 256) - first, 0);
    info.loopEnd = std::max(GetEnsoniqAddress(record, 264) - first, 0);
    const bool looped = KeepEnsoniqLoopInData(info, count, call.sourcePath);
    if (looped && mode == 3) {
        UnrollBackwardLoop(info.loopStart, data, info.loopEnd, 1);
        info.sampleEnd = data.Size() / 2;
    }
    if (type == 198)
        data.SwapSampleByteOrder(16);
    ByteBuffer header, trailer;
    info.dataLength = data.Size();
    BuildOutputSample(header, trailer, 2, info, type, PlainFlavour);
    const int written = WriteSampleFile(path, header, data, trailer, type);
    if (written != ResultDone) {
        WriteLogLine(path + u" could not be written (" + TextUtil::IntToString(written) + u")");
        return written;
    }
    if (call.options && call.options->words[15] > 0) {
        TranslationCall instrument = call;
        instrument.sourcePath = path;
        instrument.programFolder = request.DestProgramPath ? std::u16string(request.DestProgramPath) : call.programFolder;
        instrument.sampleFolder = PathUtil::GetFolder(path);
        ConvertSlices(instrument, u"");
    }
    AddSourceObject(*call.written, path, -1);
    return ResultDone;
}
