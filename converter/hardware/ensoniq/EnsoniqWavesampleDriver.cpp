#include "converter/hardware/ensoniq/EnsoniqDriver.h"

#include "converter/hardware/ensoniq/EnsoniqInstrument.h"
#include "converter/hardware/ensoniq/EnsoniqSamples.h"
#include "converter/readers/slices/SliceConversion.h"

#include "converter/files/DiskSectors.h"
#include "converter/drivers/DriverSetup.h"
#include "converter/samples/ExtractedSamples.h"
#include "converter/files/FileUtil.h"
#include "converter/sources/FolderSearch.h"
#include "converter/samples/OutputSamples.h"
#include "converter/files/PathUtil.h"
#include "converter/samples/SampleTransforms.h"
#include "converter/files/SessionLog.h"

#include <algorithm>

namespace {

// Reads the instrument that holds the requested wavesample and answers the
// record's offset in it. A host file is read whole and its items count from
// its first byte. On a medium the instrument is read along its block chain,
// so that records past a gap in the chain are found; its items count from
// the instrument's first block, in a ".gkh" image from 58 bytes further on.
int64_t ReadHoldingInstrument(const TranslationCall& call, ByteBuffer& instrument)
{
    const SamplerObject& request = *call.request;
    if (!StartsWithDigitOrBrace(call.sourcePath))
        return FileUtil::ReadFileToBuffer(instrument, call.sourcePath) ? request.LocatorL : -1;
    const std::u16string device = PathUtil::GetHead(call.sourcePath);
    ReadEnsoniq(device, instrument, request.LocatorP);
    return int64_t(EnsoniqHeaderBlock) + request.LocatorL - (IsEnsoniqGkhImage(device) ? EnsoniqGkhPrefix : 0);
}

// The whole record at offset: its 288 bytes of settings, then its data as
// long as its size field says, cut at the instrument's end. Empty when its
// settings do not fit.
ByteBuffer RecordAt(const ByteBuffer& instrument, int64_t at)
{
    ByteBuffer record;
    if (at < 0 || at + EnsoniqWavesampleHeader > instrument.Size())
        return record;
    const auto offset = static_cast<int32_t>(at);
    const int32_t size = std::clamp(GetEnsoniqSize(instrument, offset), EnsoniqWavesampleHeader,
                                    instrument.Size() - offset);
    record.Allocate(size);
    ByteBuffer::CopyBytes(instrument, offset, size, record, 0);
    return record;
}

} // namespace

int ConvertEnsoniqWavesample(TranslationCall& call)
{
    const SamplerObject& request = *call.request;
    const FileType type = SingleSampleFileType(call.options);
    const std::u16string name = request.DisplayName ? request.DisplayName : u"Wavesample";
    const std::u16string path = SingleSampleOutputPath(call, name, type);
    ByteBuffer instrument;
    const int64_t at = ReadHoldingInstrument(call, instrument);
    ByteBuffer record = RecordAt(instrument, at);
    const int32_t position = request.LocatorL;
    if (record.Size() < EnsoniqWavesampleHeader) {
        WriteLogLine(call.sourcePath + u": no Ensoniq wavesample at " + TextUtil::IntToString(position));
        return ResultFailed;
    }
    if (const int owner = record.GetIntLE(34, 1); owner != 0) {
        // The owner's data goes with this wavesample's own settings. Only
        // the 127 wavesamples own data: a larger number names none.
        const int32_t ownerAt = FindEnsoniqWavesample(instrument, owner);
        ByteBuffer data = ownerAt != 0 ? RecordAt(instrument, ownerAt) : ByteBuffer();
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
    ConvertWrittenSample(call, path);
    AddSourceObject(*call.written, path, -1);
    return ResultDone;
}
