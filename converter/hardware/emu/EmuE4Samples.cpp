/*
 * Walks the table of contents of an E4 bank image and turns the samples it names into sound files.
 * A table entry gives a chunk's place, object number and name; the chunk itself gives flags, data
 * offsets, rate, tuning and loop, from which the description and the 16-bit data are built. The
 * written-files table is cleared first and then filled by object number, which is how MapEmuE4Zone
 * finds a zone's file, so the samples have to be extracted before zones are mapped.
 */
#include "converter/hardware/emu/EmuE4Samples.h"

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
#include <cstring>

namespace {

using TextUtil::IntToString;

// count bytes of the image from offset; zeros where it holds none.
ByteBuffer BytesAt(const ByteBuffer& image, int64_t offset, int64_t count)
{
    ByteBuffer bytes;
    bytes.Allocate(static_cast<int32_t>(count));
    // Both ends are clipped to the image while the bytes keep their place: offset -4 with count 10
    // puts image bytes 0 to 5 at positions 4 to 9.
    const int64_t from = std::max<int64_t>(offset, 0);
    const int64_t to = std::min<int64_t>(offset + count, image.Size());
    if (to > from)
        std::memcpy(bytes.Data() + (from - offset), image.Data() + from, static_cast<std::size_t>(to - from));
    return bytes;
}

bool HasText(const ByteBuffer& buffer, int64_t at, std::string_view text)
{
    return at >= 0 && at + static_cast<int64_t>(text.size()) <= buffer.Size() &&
           std::memcmp(buffer.Data() + at, text.data(), text.size()) == 0;
}

} // namespace

int ExtractEmuE4Samples(const ByteBuffer& image, std::u16string_view sampleFolder, FileTable& table,
                        FileType sampleType)
{
    // MapEmuE4Zone reads an empty row as a sample without a file, so a row left from another bank
    // would bind a zone to the wrong sample.
    table.assign(FileTableRows, FileTableRow{});
    std::u16string extension;
    GetSampleExtension(extension, sampleType, 0);
    int64_t length = image.GetUInt32BE(528);
    if (length < 1)
        return ResultFailed;
    if (length > EmuMaximumTocBytes) {
        WriteLogLine(u"EMU: table of contents of " + IntToString(length) + u" bytes cut");
        length = EmuMaximumTocBytes;
    }
    int serial = 0;
    for (int64_t k = 0; k < length && 532 + k + 32 <= image.Size(); k += 32) {
        const int32_t entry = static_cast<int32_t>(532 + k);
        if (!HasText(image, entry, "E3S1"))
            continue;
        // The number is a signed 16-bit value, so the table never grows beyond 32768 rows.
        const int32_t object = image.GetInt16BE(entry + 12);
        if (object < 0) {
            WriteLogLine(u"EMU: sample of object number " + IntToString(object) + u" left out");
            continue;
        }
        // Stored offsets count from the bank's start at image offset 512, and an odd result is
        // rounded down: 1001 gives 1513, then 1512. The limit below keeps the header offsets added
        // to it within 32 bits.
        const int64_t c = (int64_t(image.GetUInt32BE(entry + 8)) + 512) & ~int64_t(1);
        if (c > INT32_MAX - 100 || !HasText(image, c, "E3S1"))
            continue;
        const int32_t at = static_cast<int32_t>(c);
        const std::u16string name = image.GetText(1, entry + 14, 16);
        std::u16string path =
            PathUtil::AddTrailingSeparator(sampleFolder) + PathUtil::MakeFileName(name, extension);
        MakeOutputFileName(path, extension, OutputNameUnique, 0);
        WriteLogLine(u"After " + path);
        const uint8_t flags = static_cast<uint8_t>(image.GetIntLE(at + 68, 1));
        const int klass = flags & 0xF0;
        const int channels = klass >= 0x60 ? 2 : 1;
        // One channel's data lies between a1 and a2, the other's between b1 and b2, all counted
        // from 14 bytes into the chunk.
        const int64_t a1 = image.GetInt32LE(at + 30), b1 = image.GetInt32LE(at + 34);
        const int64_t a2 = image.GetInt32LE(at + 38), b2 = image.GetInt32LE(at + 42);
        int64_t start = a1, bytes = 0;
        // Below 0x40 the data is the a pair's, below 0x60 the b pair's, from there on both. With
        // a1 100, a2 1106, b1 1108 and b2 2114, the a pair alone gives 1106 - 100 - 6 = 1000
        // bytes, and both together 2114 - 100 - 14 = 2000.
        if (klass < 0x40) {
            bytes = a2 - a1 - 6;
        } else if (klass < 0x60) {
            start = b1;
            bytes = b2 - b1 - 6;
        } else {
            bytes = a2 < b2 ? b2 - a1 - 14 : a2 - b1 - 14;
        }
        // A data range reaching past the bank is cut at its end: mono data
        // at the room after its start, two channels each at its own. A start
        // before the bank counts from the bank's start: the zeros read there
        // never outnumber the bytes the bank holds.
        const auto roomAfter = [&](int64_t from) {
            return std::max<int64_t>(image.Size() - std::max<int64_t>(c + 14 + from, 0), 0);
        };
        const int64_t room = channels == 1 ? roomAfter(start) : 2 * std::min(roomAfter(a1), roomAfter(b1));
        if (bytes < 0 || bytes > room) {
            WriteLogLine(u"EMU: sample data of " + IntToString(bytes) + u" bytes cut to the bank");
            bytes = std::clamp<int64_t>(bytes, 0, room);
        }
        CWAVFileInfo info;
        info.name = name;
        info.channels = channels;
        info.sampleRate = image.GetInt32LE(at + 62);
        const int32_t tuning = GetE3SampleTuning(image, at + 66);
        // The root key moves against the tuning, and both parts round toward zero: 250 gives key
        // 58 and fine tune 50, -130 gives key 61 and fine tune -30.
        info.rootKey = 60 - tuning / 100;
        info.fineTune = tuning % 100;
        if (flags & 1) {
            const EmuSamplePoints points = GetE3SamplePoints(image, at);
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
            info.loopEnd = 0;
        }
        WriteLogLine(u"After data " + IntToString(bytes));
        ByteBuffer data;
        if (channels == 1) {
            data = BytesAt(image, c + 14 + start, bytes);
        } else {
            // An odd byte of a channel is dropped.
            const int64_t half = (bytes / 2) & ~int64_t(1);
            data = BytesAt(image, c + 14 + a1, half);
            ByteBuffer right = BytesAt(image, c + 14 + b1, half);
            ConvertSampleData(16, data, right, 0);
        }
        if (sampleType == 199)
            data.SwapSampleByteOrder(16);
        ByteBuffer header, trailer;
        // Measured after the cut and the channel step, so that the header describes the bytes that
        // follow it.
        info.dataLength = data.Size();
        BuildOutputSample(header, trailer, 2, info, sampleType, PlainFlavour);
        const int written = WriteSampleFile(path, header, data, trailer, sampleType);
        if (written != ResultDone)
            return written;
        if (object >= static_cast<int32_t>(table.size()))
            table.resize(static_cast<std::size_t>(object) + 1);
        // When two entries share an object number the later one takes the row, though both files
        // stay and both count in the serial number.
        table[static_cast<std::size_t>(object)] = {path, name, IntToString(++serial), u"1"};
    }
    return serial > 0 ? ResultDone : ResultFailed;
}
