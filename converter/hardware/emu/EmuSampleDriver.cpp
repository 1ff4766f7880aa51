#include "converter/hardware/emu/EmuSampleDriver.h"

#include "converter/hardware/emu/EmuDisk.h"
#include "converter/readers/slices/SliceConversion.h"

#include "converter/drivers/DriverSetup.h"
#include "converter/samples/ExtractedSamples.h"
#include "converter/files/FileUtil.h"
#include "converter/sources/FolderSearch.h"
#include "converter/samples/OutputSamples.h"
#include "converter/files/PathUtil.h"
#include "converter/samples/SampleHeaders.h"
#include "converter/samples/SampleTransforms.h"
#include "converter/files/SessionLog.h"

#include <algorithm>
#include <cstring>

namespace {

// A sample chunk's header and words lie 9 bytes further on than a bare
// sample's.
constexpr int32_t ChunkShift = 9;

// count bytes of the buffer from offset; zeros where it holds none.
ByteBuffer BytesAt(const ByteBuffer& buffer, int64_t offset, int64_t count)
{
    ByteBuffer bytes;
    bytes.Allocate(static_cast<int32_t>(std::max<int64_t>(count, 0)));
    const int64_t from = std::max<int64_t>(offset, 0);
    const int64_t to = std::min<int64_t>(offset + count, buffer.Size());
    if (to > from)
        std::memcpy(bytes.Data() + (from - offset), buffer.Data() + from, static_cast<std::size_t>(to - from));
    return bytes;
}

} // namespace

int ConvertEmuSample(TranslationCall& call)
{
    const SamplerObject& request = *call.request;
    const FileType type = SingleSampleFileType(call.options);
    const std::u16string path = SingleSampleOutputPath(call, u"Sample", type);
    const int64_t offset = request.LocatorL;
    // The whole chunk: its size field counts 6 bytes more than the item's
    // size, past its 8-byte header.
    const int64_t length = std::clamp<int64_t>(request.LocatorS, 0, INT32_MAX / 2) + 8;
    ByteBuffer sample;
    if (StartsWithDigitOrBrace(call.sourcePath)) {
        // The sample lies in its bank's blocks, wherever the chain puts them.
        if (offset < 0)
            return ResultFailed;
        ByteBuffer sectors;
        EmuBankSectors(PathUtil::GetHead(call.sourcePath), request.LocatorP).Read(offset / 512, (length + 511) / 512 + 1, sectors);
        if (sectors.IsEmpty())
            return ResultFailed;
        sample = BytesAt(sectors, offset % 512, sectors.Size() - offset % 512);
    } else if (!FileUtil::ReadFileRange(call.sourcePath, sample, offset, length)) {
        return ResultFailed;
    }
    if (sample.Size() < 4 || std::memcmp(sample.Data(), "E3S1", 4) != 0) {
        // A bare Emulator III sample is read as the chunk it would be, so
        // that one header parser serves both families' samples.
        ByteBuffer chunk;
        chunk.Allocate(ChunkShift);
        chunk.PutTextAtOffset("E3S1", 0);
        sample.AppendTo(chunk);
        sample = std::move(chunk);
    }
    CWAVFileInfo info;
    GetWAVInfoFromBuffer(sample, info, 210);
    // The reader gives the points' loop end, the frame after the loop; the
    // description names its last frame, which each kind of file writes in
    // its own form.
    if (info.loopCount > 0)
        --info.loopEnd;
    const int64_t words = std::min<int64_t>(info.dataLength, sample.Size());
    ByteBuffer data;
    if (info.channels == 2) {
        const int64_t half = (words / 2) & ~int64_t(1);
        data = BytesAt(sample, info.dataOffset, half);
        ByteBuffer right = BytesAt(sample, int64_t(sample.GetInt32LE(34)) + 14, half);
        ConvertSampleData(16, data, right, 0);
    } else {
        data = BytesAt(sample, info.dataOffset, words);
    }
    if (type == 199)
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
