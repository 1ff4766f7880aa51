#include "converter/hardware/akai/AkaiDrivers.h"

#include "converter/samples/AkaiNames.h"
#include "converter/drivers/DriverSetup.h"
#include "converter/samples/ExtractedSamples.h"
#include "converter/files/FileUtil.h"
#include "converter/sources/FolderSearch.h"
#include "converter/samples/OutputSamples.h"
#include "converter/files/PathUtil.h"
#include "converter/samples/SampleHeaders.h"
#include "converter/files/SessionLog.h"
#include "converter/hardware/akai/AkaiDisk.h"
#include "converter/readers/slices/SliceConversion.h"

#include <algorithm>

namespace akai {

namespace {

// The object's size as its directory entry gives it (bytes 17-19, 24-bit
// two's complement); 0 when the buffer is shorter than the entry's size.
int32_t EntrySizeOf(const ByteBuffer& buffer) { return buffer.Size() >= 21 ? buffer.GetIntLE(17, 3) : 0; }

// The sample object with its directory entry in front, and the object's
// size: from a medium, an ".s" file or a volume file. False when nothing
// could be read.
bool ReadSampleObject(const TranslationCall& call, ByteBuffer& buffer, int32_t& size)
{
    const SamplerObject& request = *call.request;
    if (StartsWithDigitOrBrace(call.sourcePath)) {
        SamplerObjectList items;
        const bool read = ReadAkai(call.sourcePath, buffer, request.LocatorV, SingleSampleMode, items) == 2;
        size = EntrySizeOf(buffer);
        return read;
    }
    ByteBuffer file;
    if (!FileUtil::ReadFileToBuffer(file, call.sourcePath) || file.IsEmpty())
        return false;
    if (PathUtil::GetExtensionLower(call.sourcePath) == u".s") {
        buffer.Allocate(ImageDirectorySize);
        buffer.PutInt32LE(17, file.Size() & 0xFFFFFF);
        buffer.Data()[20] = 2;
        // The entry is named as the sample's header names it.
        ByteBuffer::CopyBytes(file, 3, 12, buffer, 0);
        // The entry's 24 bits hold sizes below 8 MB; the file's own length
        // is the object's size whatever it is.
        size = file.Size();
        file.AppendTo(buffer);
        return true;
    }
    // A volume file: the entry sits at the item's partition field.
    buffer = std::move(file);
    ByteBuffer entry;
    entry.Allocate(EntrySize);
    ByteBuffer::CopyBytes(buffer, request.LocatorP, EntrySize, entry, 0);
    ByteBuffer::CopyBytes(entry, 0, EntrySize, buffer, 0);
    size = EntrySizeOf(buffer);
    return true;
}

} // namespace

int ConvertAkaiSample(TranslationCall& call)
{
    ByteBuffer buffer;
    int32_t size = 0;
    if (!ReadSampleObject(call, buffer, size))
        return ResultFailed;
    const std::u16string entryName = AkaiNameToString(buffer, 0);
    const int64_t start = int64_t(buffer.GetUInt16LE(20)) * BlockSize;
    buffer.RemoveRange(0, static_cast<int32_t>(std::min<int64_t>(start, buffer.Size())));
    buffer.Resize(std::clamp(size, 0, buffer.Size()));
    if (buffer.IsEmpty()) {
        WriteLogLine(call.sourcePath + u": no Akai sample found");
        return ResultFailed;
    }
    CWAVFileInfo info;
    GetWAVInfoFromBuffer(buffer, info, 201);
    const FileType type = SingleSampleFileType(call.options);
    ByteBuffer header, trailer;
    BuildOutputSample(header, trailer, 2, info, type, PlainFlavour);
    ByteBuffer data;
    data.Allocate(info.dataLength);
    ByteBuffer::CopyBytes(buffer, info.dataOffset, info.dataLength, data, 0);
    if (type == 199)
        data.SwapSampleByteOrder(16);
    std::u16string extension;
    GetSampleExtension(extension, type, 0);
    const std::u16string name = entryName.empty() ? info.name : entryName;
    const std::u16string path =
        PathUtil::AddTrailingSeparator(SingleSampleFolder(call)) + PathUtil::MakeFileName(name, extension);
    const int written = WriteSampleFile(path, header, data, trailer, type);
    // A file that was not written is not listed.
    if (written != ResultDone)
        return written;
    ConvertWrittenSample(call, path);
    if (call.written)
        AddSourceObject(*call.written, path, -1);
    return ResultDone;
}

} // namespace akai
