#include "converter/hardware/emu/EmuE3Samples.h"

#include "converter/hardware/emu/EmuBank.h"

#include "converter/samples/EmuSamplePoints.h"
#include "converter/samples/ExtractedSamples.h"
#include "converter/samples/OutputSamples.h"
#include "converter/files/PathUtil.h"
#include "converter/samples/SampleTransforms.h"
#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"
#include "converter/drivers/Translation.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// count bytes of the image from offset; zeros where it holds none.
ByteBuffer BytesAt(const ByteBuffer& image, int64_t offset, int32_t count)
{
    ByteBuffer bytes;
    bytes.Allocate(count);
    const int64_t from = std::max<int64_t>(offset, 0);
    const int64_t to = std::min<int64_t>(offset + count, image.Size());
    if (to > from)
        std::memcpy(bytes.Data() + (from - offset), image.Data() + from, static_cast<std::size_t>(to - from));
    return bytes;
}

struct SampleData {
    int64_t start = 0;
    int64_t length = 0;
};

// Where the words of the sample at h lie, by its header kind.
SampleData LocateData(const ByteBuffer& image, int32_t h, int kind)
{
    const int64_t a0 = image.GetInt32LE(h + 21), a1 = image.GetInt32LE(h + 29);
    const int64_t b0 = image.GetInt32LE(h + 25), b1 = image.GetInt32LE(h + 33);
    if (kind == 1)
        return {h + a0 + 5, a1 - a0 - 6};
    if (kind == 2)
        return {h + b0 + 5, b1 - b0 - 6};
    return {h + a0 + 5, a1 < b1 ? b1 - a0 - 14 : a1 - b0 - 14};
}

} // namespace

int ExtractEmuE3Samples(const ByteBuffer& image, std::u16string_view sampleFolder, FileTable& table,
                        FileType sampleType, std::u16string& baseName)
{
    baseName = image.GetText(1, 0, 15);
    std::u16string extension;
    GetSampleExtension(extension, sampleType, 0);
    table.assign(FileTableRows, FileTableRow{});
    const E3BankLayout layout = MakeE3BankLayout(image);
    int running = 0;
    for (int32_t n = 0; n < layout.sampleSlots; ++n) {
        const int64_t valueAt = int64_t(layout.sampleTable) + 4 * int64_t(n);
        if (valueAt + 4 > image.Size())
            break;
        const int64_t value = image.GetInt32LE(static_cast<int32_t>(valueAt));
        if (value < EmuSampleMark)
            continue;
        const int64_t at = int64_t(layout.sampleData) + value - EmuSampleMark;
        if (at < 0 || at >= image.Size()) {
            WriteLogLine(u"EMU: sample " + TextUtil::IntToString(n) + u" lies past the bank");
            continue;
        }
        const int32_t h = static_cast<int32_t>(at);
        const std::u16string name = image.GetText(1, h + 1, 16);
        std::u16string path = PathUtil::AddTrailingSeparator(sampleFolder) +
                              PathUtil::MakeFileName(image.ReadText(1, h + 1, 16, false, true), extension);
        MakeOutputFileName(path, extension, OutputNameUnique, 0);
        const uint8_t flags = static_cast<uint8_t>(image.GetIntLE(h + 59, 1));
        const int kind = ClassifyHighNibble(flags);
        const int channels = kind == 3 ? 2 : 1;
        FileTableRow& row = table[static_cast<std::size_t>(n)];
        row[0] = path;
        row[1] = name;
        row[2] = TextUtil::IntToString(running++);

        SampleData where = LocateData(image, h, kind);
        // Words past the bank's end read as zeros, but never more of them
        // than the bank holds after the sample's start (for two channels,
        // the first channel's worth), so that a length field cannot make a
        // small bank write large files; a start before the bank counts from
        // the bank's start.
        const int64_t room = std::max<int64_t>(image.Size() - std::max<int64_t>(where.start, 0), 0) * channels;
        if (where.length < 0 || where.length > room) {
            WriteLogLine(u"EMU: sample " + TextUtil::IntToString(n) + u" of " + TextUtil::IntToString(where.length) +
                         u" bytes cut to the bank");
            where.length = std::clamp<int64_t>(where.length, 0, room);
        }
        CWAVFileInfo info;
        info.name = name;
        info.sampleRate = image.GetInt32LE(h + 53);
        info.rootKey = 60;
        info.fineTune = 0;
        info.channels = channels;
        if (flags & 1) {
            const EmuSamplePoints points = GetE3SamplePoints(image, h);
            info.loopCount = 1;
            info.sampleStart = points.sampleStart;
            info.sampleEnd = points.sampleEnd;
            info.loopStart = points.loopStart;
            // The points name the frame after the loop; the description its
            // last frame, which each kind of file writes in its own form.
            info.loopEnd = points.loopEnd - 1;
        } else {
            info.loopCount = 0;
            info.loopStart = 0;
            info.loopEnd = static_cast<int32_t>((where.length / 2) / channels - 1);
        }
        ByteBuffer data;
        if (channels == 1) {
            data = BytesAt(image, where.start, static_cast<int32_t>(where.length));
        } else {
            // The channels lie one after the other; an odd byte is dropped.
            const int32_t half = static_cast<int32_t>(where.length / 2) & ~1;
            data = BytesAt(image, where.start, half);
            ByteBuffer right = BytesAt(image, where.start + where.length / 2, half);
            ConvertSampleData(16, data, right, 0);
        }
        if (sampleType == 199 || sampleType == 217)
            data.SwapSampleByteOrder(16);
        ByteBuffer header, trailer;
        info.dataLength = data.Size();
        BuildOutputSample(header, trailer, 2, info, sampleType, PlainFlavour);
        const int written = WriteSampleFile(path, header, data, trailer, sampleType);
        if (written != ResultDone)
            return written;
    }
    return ResultDone;
}
