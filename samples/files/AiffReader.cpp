// The AIFF reader: integer PCM of 8, 16 and 24 bits, big-endian, with the
// root key and the sustain and release loops of the "INST" and "MARK"
// chunks. AIFF-C files are not read.

#include "gp/src/Files/ByteOrder.h"
#include "gp/src/Files/File.h"
#include "gp/src/Common/ResultCode.h"
#include "gp/src/Files/Stream.h"
#include "samples/files/ExtendedFloat.h"
#include "samples/core/Sample.h"
#include "samples/core/SampleFileChunks.h"
#include "samples/core/SampleLoadResult.h"
#include "samples/files/SampleReaderSupport.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr uint32_t CommBytes = 18;
constexpr uint32_t InstBytes = 20;
// A MARK chunk of the most markers a file can count, each with the longest
// name, is smaller than this.
constexpr int64_t MaxMarkBytes = 2 + 32767 * (6 + 256);

struct Marker {
    int16_t id;
    uint32_t position;
};

// How the writer laid out the marker names (a count byte and the text):
// padded to an even length as the format asks, packed, or with one pad byte
// after every name.
enum class NameLayout { PaddedToEven, Packed, PadAfterEvery };

struct MarkerPass {
    std::vector<Marker> markers; // the first MaxLoopsFromFile
    bool complete = false;       // every counted marker fits in the chunk
    bool exact = false;          // and they fill it exactly
};

MarkerPass ReadMarkers(const std::vector<unsigned char>& mark, NameLayout layout)
{
    MarkerPass pass;
    int count = int16_t(LoadU16(mark.data(), true));
    size_t at = 2;
    int read = 0;
    for (; read < count; ++read) {
        if (at + 7 > mark.size())
            break;
        size_t nameLength = mark[at + 6];
        size_t pad = layout == NameLayout::PadAfterEvery ? 1
                     : layout == NameLayout::PaddedToEven ? (nameLength + 1) % 2
                                                          : 0;
        size_t next = at + 7 + nameLength + pad;
        if (next > mark.size())
            break;
        if (read < MaxLoopsFromFile)
            pass.markers.push_back({int16_t(LoadU16(&mark[at], true)), LoadU32(&mark[at + 2], true)});
        at = next;
    }
    pass.complete = read == std::max(count, 0);
    pass.exact = pass.complete && at == mark.size();
    return pass;
}

// The markers of the layout that fits the chunk exactly; else of the first
// that holds every counted marker; else what the format's own layout read.
std::vector<Marker> ChooseMarkers(const std::vector<unsigned char>& mark)
{
    MarkerPass passes[] = {ReadMarkers(mark, NameLayout::PaddedToEven), ReadMarkers(mark, NameLayout::Packed),
                           ReadMarkers(mark, NameLayout::PadAfterEvery)};
    for (const MarkerPass& pass : passes)
        if (pass.exact)
            return pass.markers;
    for (const MarkerPass& pass : passes)
        if (pass.complete)
            return pass.markers;
    return passes[0].markers;
}

// The frame of the last marker with the id, in stored frames; -1 when none
// has it.
int64_t MarkerFrame(const std::vector<Marker>& markers, int16_t id, double r)
{
    int64_t frame = -1;
    for (const Marker& marker : markers)
        if (marker.id == id)
            frame = int64_t(double(marker.position) * r + 0.5);
    return frame;
}

// One loop of the INST chunk (play mode, begin and end marker ids at
// record): stored when its play mode is above 0 and both markers give a loop
// of at least one frame at the stored rate. A loop that begins at or past the
// sample's last frames moves back so that it ends with the sample.
void AddInstLoop(Sample& sample, int32_t& used, const unsigned char* record, const std::vector<Marker>& markers,
                 uint8_t mode)
{
    int16_t playMode = int16_t(LoadU16(record, true));
    if (playMode <= 0)
        return;
    double r = 1.0 / sample.fileFramesPerStoredFrame;
    int64_t begin = MarkerFrame(markers, int16_t(LoadU16(record + 2, true)), r);
    int64_t end = MarkerFrame(markers, int16_t(LoadU16(record + 4, true)), r);
    int64_t frames = sample.frameCount;
    if (begin < 0 || end <= 4 || end <= begin)
        return;
    int64_t length = std::min(end - begin, frames);
    int64_t start = std::min(begin, frames - 4);
    if (start + length >= frames)
        start = frames - length;
    AddFileLoop(sample, used, start, length, 0, playMode == 2, mode);
}

// What the "INST" and "MARK" chunks hold, read before the data is decoded:
// the sustain loop decides how a conversion on load fits the frames.
struct InstrumentChunks {
    enum State { NoInst, BadInst, NoMark, BadMark, Read };
    State state = NoInst;
    unsigned char inst[InstBytes] = {};
    std::vector<Marker> markers;
};

InstrumentChunks ReadInstrumentChunks(SampleChunkReader& reader)
{
    InstrumentChunks chunks;
    SampleChunk instChunk;
    if (!reader.FindChunk(FourCharCode("INST"), instChunk))
        return chunks;
    if (!reader.ReadContents(instChunk, chunks.inst, InstBytes)) {
        chunks.state = InstrumentChunks::BadInst;
        return chunks;
    }
    SampleChunk markChunk;
    if (!reader.FindChunk(FourCharCode("MARK"), markChunk)) {
        chunks.state = InstrumentChunks::NoMark;
        return chunks;
    }
    std::vector<unsigned char> mark(size_t(std::clamp<int64_t>(markChunk.size, 0, MaxMarkBytes)));
    if (markChunk.size < 2 || !reader.ReadContents(markChunk, mark.data(), uint32_t(mark.size()))) {
        chunks.state = InstrumentChunks::BadMark;
        return chunks;
    }
    chunks.markers = ChooseMarkers(mark);
    chunks.state = InstrumentChunks::Read;
    return chunks;
}

// The sustain loop in file frames when the sample keeps it (a play mode
// above 0, 4 frames or more), for a conversion on load to keep seamless
// and whole, as a WAV's first "smpl" loop does; empty without one.
FileLoopSpan SustainLoop(const InstrumentChunks& chunks)
{
    FileLoopSpan loop;
    const unsigned char* record = chunks.inst + 8;
    if (chunks.state != InstrumentChunks::Read || int16_t(LoadU16(record, true)) <= 0)
        return loop;
    const int64_t begin = MarkerFrame(chunks.markers, int16_t(LoadU16(record + 2, true)), 1.0);
    const int64_t end = MarkerFrame(chunks.markers, int16_t(LoadU16(record + 4, true)), 1.0);
    if (begin < 0 || end - begin < 4)
        return loop;
    loop.start = begin;
    loop.end = end;
    return loop;
}

} // namespace

int32_t Sample::ReadAiff(const Path& path, int64_t offset, int64_t length)
{
    File file;
    if (file.Open(path, false, false, false, SampleReadTypeCode) != ResultOk)
        return SampleLoadCannotOpen;
    if (loadMode == 2)
        return DecodeData(file, 0, true, 0);
    int64_t end = SampleFileRegionEnd(file, offset, length);
    if (end < 0)
        return SampleLoadCannotOpen;

    bigEndianData = 1;
    SampleChunkReader reader(file, offset, end, true);
    if (!reader.FindForm(FourCharCode("FORM"), FourCharCode("AIFF")))
        return SampleLoadNotThisFormat;
    SampleChunk commChunk;
    unsigned char comm[CommBytes];
    if (!reader.FindChunk(FourCharCode("COMM"), commChunk) || !reader.ReadContents(commChunk, comm, CommBytes))
        return SampleLoadBadFile;
    // A short "COMM" chunk reads as zeros where it ends.
    int16_t channels = int16_t(LoadU16(comm, true));
    uint32_t declaredFrames = LoadU32(comm + 2, true);
    int16_t bits = int16_t(LoadU16(comm + 6, true));
    if (channels < 1 || channels > MaxChannels || (bits != 8 && bits != 16 && bits != 24))
        return SampleLoadUnsupportedFormat;
    double rate = ConvertExtendedToDouble(comm + 8);
    if (!std::isfinite(rate) || rate < 1000.0 || rate >= 2147483648.0)
        return SampleLoadBadFile;

    SampleChunk ssnd;
    unsigned char ssndHeader[8];
    if (!reader.FindChunk(FourCharCode("SSND"), ssnd) || ssnd.size < 8 ||
        !reader.ReadContents(ssnd, ssndHeader, sizeof ssndHeader))
        return SampleLoadBadFile;
    int64_t frameBytes = int64_t(channels) * (bits / 8);
    // The data lies after the header and the offset it declares, within the
    // chunk; a sample that declares more frames than that holds keeps those
    // it holds.
    int64_t dataStart = ssnd.position + 8 + int64_t(LoadU32(ssndHeader, true));
    int64_t held = std::max<int64_t>(0, ssnd.position + ssnd.size - dataStart) / frameBytes;
    int64_t frames = std::min<int64_t>(declaredFrames, held);
    if (frames == 0)
        return SampleLoadBadFile;
    if (frames > INT32_MAX)
        return SampleLoadOutOfMemory;

    FreeBuffers();
    frameCount = int32_t(frames);
    channelCount = channels;
    sampleRate = int32_t(rate);
    bitsPerSample = bits;
    fileFramesPerStoredFrame = 1.0;
    dataOffset = dataStart;
    dataEnd = dataStart + frames * frameBytes;
    fileTypeHint = 2;
    const InstrumentChunks chunks = ReadInstrumentChunks(reader);
    if (!SeekFileTo(file, dataStart))
        return SampleLoadBadFile;
    const HeldFileBytes head = reader.Head();
    int32_t result = DecodeData(file, frames * frameBytes, true, 0, SustainLoop(chunks), &head);
    if (result != SampleLoadOk) {
        FreeBuffers();
        return result;
    }
    if (loadMode == 2)
        return SampleLoadOk;

    if (chunks.state == InstrumentChunks::NoInst)
        return SampleLoadOk;
    if (chunks.state == InstrumentChunks::BadInst)
        return SampleLoadBadFile;
    rootKey = int8_t(chunks.inst[0]);
    if (chunks.state == InstrumentChunks::NoMark)
        return SampleLoadOk;
    if (chunks.state == InstrumentChunks::BadMark)
        return SampleLoadBadFile;
    const std::vector<Marker>& markers = chunks.markers;

    if (frameCount < MinFramesForFileLoops)
        return SampleLoadOk;
    int32_t used = 0;
    AddInstLoop(*this, used, chunks.inst + 8, markers, SampleLoopUntilRelease);
    AddInstLoop(*this, used, chunks.inst + 14, markers, SampleLoopUntilEnd);
    return SampleLoadOk;
}
