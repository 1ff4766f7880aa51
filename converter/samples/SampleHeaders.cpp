/*
 * Fills a CWAVFileInfo from the header of a sample, given as a path or as an image in memory.
 * GetWAVInfo presets the record, picks a reader by type code and repairs what the reader left
 * unusable; an empty path hands the work to GetWAVInfoMEM, which goes through ReadImage. The
 * readers see their bytes through HeaderBytes, so the WAV and AIFF chunk scans serve open files
 * and images alike. loopCount holds LoopUnseen while a reader runs, and EndLoopUnseen must follow
 * to replace it once the frame count is known.
 */
#include "converter/samples/SampleHeaders.h"

#include "converter/samples/EmuSamplePoints.h"
#include "converter/samples/AkaiNames.h"
#include "converter/files/FileUtil.h"
#include "converter/model/Numbers.h"
#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/sources/SourceDetection.h"
#include "converter/text/TextUtil.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// No loop information seen yet; never survives a read.
constexpr int LoopUnseen = 233;

// The bytes a header is read from: an image or an open file. Every read is
// bounded: bytes beyond the end read as zero.
class HeaderBytes {
public:
    virtual ~HeaderBytes() = default;
    virtual int64_t Size() const = 0;
    virtual void Read(int64_t offset, uint8_t* out, int32_t count) const = 0;

    // Builds the value byte by byte, so the host's own byte order does not matter: bytes 01 02
    // give 513 little-endian and 258 big-endian. width must be 1 to 4, the size of the local
    // array.
    uint32_t Unsigned(int64_t offset, int width, bool bigEndian) const
    {
        std::array<uint8_t, 4> bytes{};
        Read(offset, bytes.data(), width);
        uint32_t value = 0;
        for (int i = 0; i < width; ++i)
            value |= static_cast<uint32_t>(bytes[bigEndian ? width - 1 - i : i]) << (8 * i);
        return value;
    }
    uint8_t U8(int64_t offset) const { return static_cast<uint8_t>(Unsigned(offset, 1, false)); }
    int8_t S8(int64_t offset) const { return static_cast<int8_t>(U8(offset)); }
    int32_t LE32(int64_t offset) const { return static_cast<int32_t>(Unsigned(offset, 4, false)); }
    // The 16-bit reads give 0 to 65535 and do not extend the sign; a caller with a signed field
    // casts to int16_t itself, as the Akai tuning does.
    int32_t LE16(int64_t offset) const { return static_cast<int32_t>(Unsigned(offset, 2, false)); }
    int32_t BE32(int64_t offset) const { return static_cast<int32_t>(Unsigned(offset, 4, true)); }
    int32_t BE16(int64_t offset) const { return static_cast<int32_t>(Unsigned(offset, 2, true)); }
    // A text of count bytes as ByteBuffer::GetText decodes it.
    std::u16string Text(int64_t offset, int32_t count) const
    {
        ByteBuffer bytes;
        bytes.Allocate(std::max(count, 0));
        if (count > 0)
            Read(offset, bytes.Data(), count);
        return bytes.GetText(1, 0, count);
    }
};

// Keeps a reference, not a copy, so the buffer must outlive this object.
class ImageBytes final : public HeaderBytes {
public:
    explicit ImageBytes(const ByteBuffer& image) : image_(image) {}
    int64_t Size() const override { return image_.Size(); }
    void Read(int64_t offset, uint8_t* out, int32_t count) const override
    {
        // Zeroing first is what makes a short read defined: 4 bytes asked at offset 8 of a 10-byte
        // image give two real bytes and two zeros.
        std::memset(out, 0, static_cast<std::size_t>(count));
        if (offset < 0 || offset >= image_.Size())
            return;
        const int64_t available = std::min<int64_t>(count, image_.Size() - offset);
        std::memcpy(out, image_.Data() + offset, static_cast<std::size_t>(available));
    }

private:
    const ByteBuffer& image_;
};

// Header fields are read a few bytes at a time, mostly close together: they
// are served from a window of the file read at once, each read outside it
// moving the window there.
class FileBytes final : public HeaderBytes {
public:
    // A negative size from the file counts as 0, after which reads give zeros without touching the
    // file.
    explicit FileBytes(os::NativeFile& file) : file_(file), size_(std::max<int64_t>(file.Size(), 0)) {}
    int64_t Size() const override { return size_; }
    void Read(int64_t offset, uint8_t* out, int32_t count) const override
    {
        std::memset(out, 0, static_cast<std::size_t>(count));
        if (offset < 0 || offset >= size_)
            return;
        const int64_t wanted = std::min<int64_t>(count, size_ - offset);
        // A request larger than the window would never fit, so it leaves the window alone and goes
        // straight to the file below. The same direct path serves a request that the moved window
        // still does not cover because the file delivered fewer bytes.
        if (wanted <= WindowSize && !InWindow(offset, wanted))
            MoveWindow(offset);
        if (InWindow(offset, wanted)) {
            std::memcpy(out, window_ + (offset - windowStart_), static_cast<std::size_t>(wanted));
            return;
        }
        if (file_.SetPosition(offset))
            file_.Read(out, static_cast<std::size_t>(wanted));
    }

private:
    static constexpr int64_t WindowSize = 4096;

    bool InWindow(int64_t offset, int64_t n) const
    {
        return offset >= windowStart_ && offset + n <= windowStart_ + windowLength_;
    }
    void MoveWindow(int64_t offset) const
    {
        windowStart_ = offset;
        // The length is cleared before seeking, so after a failed seek the old bytes are not taken
        // for those at the new offset.
        windowLength_ = 0;
        if (file_.SetPosition(offset))
            windowLength_ = std::max<int64_t>(
                file_.Read(window_, static_cast<std::size_t>(std::min(WindowSize, size_ - offset))), 0);
    }

    os::NativeFile& file_;
    int64_t size_;
    // The window is mutable because Read is const for its callers but moves the window as a cache.
    mutable uint8_t window_[WindowSize];
    mutable int64_t windowStart_ = 0;
    mutable int64_t windowLength_ = 0;
};

// A chunk length that stays inside the bytes from its data on.
int32_t BoundedLength(int64_t declared, int64_t dataOffset, int64_t size)
{
    // With data at 44 in a 544-byte source, a declared 1000 becomes 500; a negative length, or
    // data starting past the end, gives 0.
    return static_cast<int32_t>(std::clamp<int64_t>(declared, 0, std::max<int64_t>(size - dataOffset, 0)));
}

// pos is the offset of the chunk's tag, so its fields lie 8 bytes further on than in the chunk
// body. Loop points are taken first, then one of two layouts is chosen by the maker and product
// numbers; the special one returns early and skips the standard pitch fields.
void ReadSmplChunk(const HeaderBytes& bytes, int64_t pos, CWAVFileInfo& info)
{
    const uint32_t size = static_cast<uint32_t>(bytes.LE32(pos + 4));
    // 60 bytes are the 36 fixed bytes and one loop entry of 24; a shorter chunk has no complete
    // loop, and its loop points stay as they were.
    if (size >= 60) {
        info.loopStart = bytes.LE32(pos + 52);
        info.loopEnd = bytes.LE32(pos + 56);
    }
    if (static_cast<uint32_t>(bytes.LE32(pos + 8)) == 0x01000047u && bytes.LE32(pos + 12) == 94) {
        // A chunk of 78 bytes has these fields 24 bytes later, which is the length of one loop
        // entry.
        const int64_t b = pos + (size == 78 ? 24 : 0);
        info.rootKey = bytes.U8(b + 46);
        info.coarseTune = bytes.U8(b + 47);
        info.fineTune = bytes.S8(b + 48);
        info.loopMode = bytes.U8(b + 50);
        info.sampleStart = bytes.LE32(b + 54);
        info.sampleEnd = bytes.LE32(b + 58);
        info.loopCount = info.loopMode >= 2 && info.loopMode <= 4 ? 1 : 0;
        return;
    }
    // The unity note and pitch fraction, as ReadWAVRootKey reads them.
    ByteBuffer smpl;
    // ReadWAVRootKey takes a ByteBuffer, while the source here may be an open file, so the start
    // of the chunk is copied. 28 bytes end just after the pitch fraction at 24 to 27, and the copy
    // begins at the tag, hence position 0.
    smpl.Allocate(28);
    bytes.Read(pos, smpl.Data(), 28);
    ReadWAVRootKey(0, smpl, info);
    info.loopCount = bytes.LE32(pos + 36);
    if (info.loopCount > 0)
        info.loopMode = 2;
    const std::u16string maker = bytes.Text(pos + 8, 8);
    if (maker == u"Mch5xFad" || maker == u"ZIZ Mch5") {
        // This runs after the standard loop count was stored and overrides it. Offset 48 is the
        // type of the first loop, usable only if the chunk with its 8-byte head is longer than 51
        // bytes; otherwise type 0 is passed, which means no loop.
        MapSmplLoopType(size + 8 > 51 ? bytes.LE32(pos + 48) & 31 : 0, info);
        info.sampleStart = size + 8 > 87 ? bytes.LE32(pos + 84) : 0;
    }
}

// Walks the chunks from pos until fewer than 8 bytes remain. Order does not matter, unknown chunks
// are skipped, and a repeated chunk overwrites what the earlier one set. byteOrder 1 stands for
// little-endian frames, 2 for big-endian.
void ReadWavChunks(const HeaderBytes& bytes, int64_t pos, CWAVFileInfo& info)
{
    info.byteOrder = 1;
    while (pos + 8 <= bytes.Size()) {
        const std::u16string id = bytes.Text(pos, 4);
        const uint32_t size = static_cast<uint32_t>(bytes.LE32(pos + 4));
        if (id == u"smpl") {
            ReadSmplChunk(bytes, pos, info);
        } else if (id == u"fmt") {
            info.sampleRate = bytes.LE32(pos + 12);
            info.channels = bytes.U8(pos + 10);
            info.bitsPerSample = bytes.LE16(pos + 22);
            info.formatChunkOffset = static_cast<int32_t>(pos);
        } else if (id == u"LIST") {
            // The name is found only when INAM is the first entry of the list. Its declared length
            // is limited to 4096, so a damaged length cannot ask for a huge buffer.
            if (bytes.Text(pos + 8, 8) == u"INFOINAM")
                info.name = TextUtil::TrimRight(bytes.Text(pos + 20, std::clamp(bytes.LE32(pos + 16), 0, 4096)));
        } else if (id == u"data") {
            info.dataChunkOffset = static_cast<int32_t>(pos);
            info.dataOffset = static_cast<int32_t>(pos + 8);
            // The length is bounded by the bytes at hand, so an image holding just the start of a
            // file reports the frames it contains, not those the file declares.
            info.dataLength = BoundedLength(size, pos + 8, bytes.Size());
        }
        // Every chunk is passed, an empty one too, with its pad byte.
        pos += static_cast<int64_t>(size) + 8 + (size & 1);
    }
}

// The key and velocity ranges of "INST" are taken from images only: a file
// read keeps the record's ranges, which the caller's program decides.
enum class AiffSource { File, Image };

// INST names its loop ends by marker id and MARK maps ids to frame positions. The two may come in
// either order, so the scan only remembers them and the lookup waits until all chunks are passed.
void ReadAiffChunks(const HeaderBytes& bytes, int64_t pos, CWAVFileInfo& info, AiffSource source)
{
    info.byteOrder = 2;
    int loopBegin = 247;
    int loopEnd = 0;
    int64_t mark = -1;
    while (pos + 8 <= bytes.Size()) {
        const std::u16string id = bytes.Text(pos, 4);
        const uint32_t size = static_cast<uint32_t>(bytes.BE32(pos + 4));
        if (id == u"INST") {
            info.rootKey = bytes.U8(pos + 8);
            info.fineTune = bytes.S8(pos + 9);
            if (source == AiffSource::Image) {
                info.lowKey = bytes.U8(pos + 10);
                info.highKey = bytes.U8(pos + 11);
                info.lowVelocity = bytes.U8(pos + 12);
                info.highVelocity = bytes.U8(pos + 13);
            }
            // The loop fields end 22 bytes after the tag, which takes a chunk of at least 14
            // bytes. For a shorter one loopCount is not set here, so EndLoopUnseen decides the
            // loop.
            if (size >= 14) {
                info.loopCount = bytes.BE16(pos + 16);
                loopBegin = bytes.BE16(pos + 18) & 0xFF;
                loopEnd = bytes.BE16(pos + 20) & 0xFF;
            }
        } else if (id == u"MARK") {
            // A marker list without markers gives no loop points, so no loop.
            if (size > 2 && bytes.BE16(pos + 8) > 0)
                mark = pos;
        } else if (id == u"COMM") {
            info.channels = bytes.BE16(pos + 8);
            info.bitsPerSample = bytes.BE16(pos + 14);
            info.formatChunkOffset = static_cast<int32_t>(pos);
            // The rate is an 80-bit float, of which the low exponent byte and the top 16 mantissa
            // bits are used. Exponent byte 14 means the mantissa is the rate itself: 44100 is
            // stored as 0xAC44. With the same mantissa 13 halves it to 22050 and 15 doubles it to
            // 88200. Larger shifts stop at 16 and the result at INT32_MAX.
            const int mantissa = bytes.BE16(pos + 18);
            const int exponent = bytes.U8(pos + 17);
            if (exponent == 14)
                info.sampleRate = mantissa;
            else if (exponent > 14)
                info.sampleRate = static_cast<int32_t>(std::min<int64_t>(
                    static_cast<int64_t>(mantissa) << std::min(exponent - 14, 16), INT32_MAX));
            else
                info.sampleRate = exponent < 14 - 16 ? 0 : mantissa >> (14 - exponent);
        } else if (id == u"SSND") {
            // The frames start after two 4-byte fields, the offset and the block size, plus the
            // offset itself. The chunk size counts all of these: size 1008 with offset 0 leaves
            // 1000 bytes of frames.
            const int64_t offset = static_cast<uint32_t>(bytes.BE32(pos + 8));
            info.dataOffset = static_cast<int32_t>(std::min<int64_t>(pos + 16 + offset, INT32_MAX));
            info.dataLength = BoundedLength(static_cast<int64_t>(size) - 8 - offset, info.dataOffset, bytes.Size());
            info.dataChunkOffset = static_cast<int32_t>(pos);
        }
        // Chunks are padded to an even size like every chunk of the form.
        pos += static_cast<int64_t>(size) + 8 + (size & 1);
    }
    // Zero replaces LoopUnseen as well as any count from INST, so EndLoopUnseen neither adds a
    // loop over the whole length nor resets the root key.
    if (mark < 0) {
        info.loopCount = 0;
        info.loopOn = 0;
        info.loopMode = 0;
        return;
    }
    if (loopBegin == 247) {
        loopBegin = 0;
        loopEnd = 1;
    }
    const int count = bytes.BE16(mark + 8);
    const int64_t markEnd = mark + 8 + static_cast<uint32_t>(bytes.BE32(mark + 4));
    // Both the marker count and the end of the chunk limit the search, so a wrong count does not
    // run into the next chunk. An id that is not found leaves the position unchanged.
    const auto find = [&](int wanted, int32_t& position) {
        int64_t at = mark + 10;
        for (int i = 0; i < count && at + 6 <= markEnd; ++i) {
            if (ToUnsignedByWidth(bytes.BE16(at)) == wanted) {
                position = bytes.BE32(at + 2);
                return;
            }
            // A marker is 6 bytes and a name with a length byte, padded to an even size. A name of
            // 5 letters takes 6 bytes, giving 12 in all: 8 + 2 * (5 / 2).
            at += 8 + 2 * (bytes.U8(at + 6) / 2);
        }
    };
    find(loopBegin, info.loopStart);
    find(loopEnd, info.loopEnd);
}

// Works on fixed offsets from the start of the bytes and takes the frames to be the last bytes
// present. dataOffset is therefore right only if the source is complete; GetWAVInfo, which passes
// just the first 512 bytes, computes it again.
void ReadAkaiSample(const HeaderBytes& bytes, CWAVFileInfo& info)
{
    info.byteOrder = 1;
    info.channels = 1;
    info.rootKey = bytes.U8(2);
    ByteBuffer name;
    name.Allocate(12);
    bytes.Read(3, name.Data(), 12);
    info.name = AkaiNameToString(name, 0);
    info.loopEnd = bytes.LE32(38);
    // The header stores the loop's end and length, so the start is their difference. Unsigned
    // arithmetic keeps damaged values from overflowing a signed subtraction.
    info.loopStart = static_cast<int32_t>(static_cast<uint32_t>(info.loopEnd) - static_cast<uint32_t>(bytes.LE32(44)));
    // The tuning counts 256 steps to the semitone, converted here to cents: 384 gives 150, hence
    // coarseTune 1.
    const int tune = static_cast<int>(static_cast<int16_t>(bytes.LE16(20)) * 0.390625);
    info.coarseTune = tune / 100;
    info.fineTune = tune;
    info.loopCount = bytes.U8(48) != 0 && bytes.U8(16) > 0 && bytes.U8(19) < 2 ? 1 : 0;
    info.sampleRate = bytes.LE16(138);
    info.dataLength = static_cast<int32_t>(std::clamp<int64_t>(2 * static_cast<int64_t>(static_cast<uint32_t>(bytes.LE32(26))), 0, INT32_MAX));
    info.dataOffset = info.dataChunkOffset = static_cast<int32_t>(std::max<int64_t>(bytes.Size() - info.dataLength, 0));
}

// b is the offset of the header. The version byte decides its length: version 2 has 38 bytes and
// implies 44100 Hz without a loop, version 4 has 42 and adds the loop switch and the rate. For
// other versions rate, loopCount and dataOffset stay as the caller left them.
void ReadMpcSample(const HeaderBytes& bytes, int64_t b, CWAVFileInfo& info)
{
    info.name = bytes.Text(b + 2, 16);
    // 0 mono; the writers put 1 for stereo, some files the count 2.
    info.channels = bytes.U8(b + 21) == 0 ? 1 : 2;
    info.dataLength = static_cast<int32_t>(std::clamp<int64_t>(
        static_cast<int64_t>(static_cast<uint32_t>(bytes.LE32(b + 30))) * info.channels * 2, 0, INT32_MAX));
    const int version = bytes.U8(b + 1);
    if (version == 2) {
        info.sampleRate = 44100;
        info.loopCount = 0;
        info.dataOffset = static_cast<int32_t>(b + 38);
    } else if (version == 4) {
        info.sampleRate = bytes.LE16(b + 40);
        info.loopCount = bytes.U8(b + 38);
        info.dataOffset = static_cast<int32_t>(b + 42);
    }
    info.fineTune = bytes.S8(b + 20);
    info.bitsPerSample = 16;
    info.rootKey = 60;
    info.sampleStart = bytes.LE32(b + 22);
    info.sampleEnd = bytes.LE32(b + 26);
    if (info.loopCount == 1) {
        info.loopEnd = bytes.LE32(b + 26);
        // Offset 34 holds the loop's length, counted back from the end: end 5000 and length 2000
        // give start 3000.
        info.loopStart = static_cast<int32_t>(static_cast<uint32_t>(info.loopEnd) - static_cast<uint32_t>(bytes.LE32(b + 34)));
    } else {
        info.loopStart = bytes.LE32(b + 22);
        info.loopEnd = bytes.LE32(b + 26);
    }
}

// Takes the image beside its HeaderBytes view because GetE3SamplePoints works on the buffer. Cases
// 1 and 2 each use their own pair of start and end fields and keep the record's channel count,
// which GetWAVInfo presets to 1; the default case sets two channels.
void ReadEmuSample(const ByteBuffer& image, const HeaderBytes& bytes, CWAVFileInfo& info)
{
    info.name = bytes.Text(10, 16);
    info.rootKey = 60;
    info.sampleRate = bytes.LE32(62);
    info.bitsPerSample = 16;
    // Widening to 64 bits lets the differences of damaged fields go negative instead of
    // overflowing; they are clamped to 0 below. In case 1, start 100 and end 1106 give offset 114
    // and length 1000.
    const auto v = [&](int offset) { return static_cast<int64_t>(bytes.LE32(offset)); };
    int64_t offset = 0, length = 0;
    switch (ClassifyHighNibble(bytes.U8(68))) {
    case 1: offset = v(30) + 14, length = v(38) - v(30) - 6; break;
    case 2: offset = v(34) + 14, length = v(42) - v(34) - 6; break;
    default:
        info.channels = 2;
        offset = v(30) + 14;
        length = v(38) < v(42) ? v(42) - v(30) - 14 : v(38) - v(34) - 14;
    }
    info.dataOffset = static_cast<int32_t>(std::clamp<int64_t>(offset, 0, INT32_MAX));
    info.dataLength = static_cast<int32_t>(std::clamp<int64_t>(length, 0, INT32_MAX));
    if (bytes.U8(68) & 1) {
        info.loopCount = 1;
        info.loopOn = 1;
        info.loopMode = 2;
        const EmuSamplePoints points = GetE3SamplePoints(image, 0);
        info.sampleStart = points.sampleStart;
        info.sampleEnd = points.sampleEnd;
        info.loopStart = points.loopStart;
        info.loopEnd = points.loopEnd;
    } else {
        info.loopCount = info.loopMode = info.loopOn = info.loopStart = info.loopEnd = 0;
    }
}

// Walks a Macintosh resource map. Counts are stored less one, the type list has 8-byte entries and
// the reference lists 12-byte ones. The reference lists are taken to follow the type list directly
// and in its order, so one running position serves all types and must advance for the
// uninteresting ones too.
void ReadSoundDesignerResources(const HeaderBytes& bytes, CWAVFileInfo& info)
{
    const int64_t map = static_cast<uint32_t>(bytes.BE32(4));
    const int types = bytes.BE16(map + 28) + 1;
    int64_t reference = map + 30 + 8 * static_cast<int64_t>(types);
    for (int t = 0; t < types && reference < bytes.Size(); ++t) {
        const int64_t entry = map + 30 + 8 * static_cast<int64_t>(t);
        const std::u16string type = TextUtil::TrimRight(bytes.Text(entry, 4));
        const int count = bytes.BE16(entry + 4) + 1;
        for (int r = 0; r < count && reference < bytes.Size(); ++r, reference += 12) {
            const int id = static_cast<int16_t>(bytes.BE16(reference));
            // 260 is the start of the data area, taken as 256, and the 4-byte length before each
            // resource's content.
            const int64_t content = 260 + static_cast<int64_t>(static_cast<uint32_t>(bytes.BE32(reference + 4)));
            if (type == u"STR") {
                // The settings are decimal texts with a length byte in front. String 1000 gives
                // the width in bytes, so "2" becomes 16 bits.
                const double number = TextUtil::ToFloat(bytes.Text(content + 1, bytes.U8(content)));
                if (id == 1000)
                    info.bitsPerSample = static_cast<int>(8 * number);
                else if (id == 1001)
                    info.sampleRate = static_cast<int>(number);
                else if (id == 1002)
                    info.channels = static_cast<int>(number);
            } else if (type == u"sdLL" && id == 1000) {
                info.loopCount = static_cast<int16_t>(bytes.BE16(content + 6));
                if (info.loopCount > 0) {
                    info.loopStart = bytes.BE32(content + 8);
                    info.loopEnd = bytes.BE32(content + 12);
                }
            }
        }
    }
    info.byteOrder = 2;
}

// A Korg sample: chunks of a four-letter name and a big-endian size; the
// "SMP1" chunk holds the loop points, the "SMD1" chunk the rate, the loop
// switch, the width, the frame count and then the big-endian frames.
void ReadKorgSample(const HeaderBytes& bytes, CWAVFileInfo& info)
{
    int64_t points = -1, data = -1;
    for (int64_t at = 0; at + 8 <= bytes.Size();) {
        const std::u16string name = bytes.Text(at, 4);
        if (name == u"SMP1")
            points = at + 8;
        else if (name == u"SMD1")
            data = at + 8;
        // The scan stops at the frames, so loop points count only if their chunk comes before
        // them.
        if (data >= 0)
            break;
        at += 8 + static_cast<int64_t>(static_cast<uint32_t>(bytes.BE32(at + 4)));
    }
    // Returning here leaves the record untouched, and the caller's fallbacks apply. The check also
    // keeps present from being negative, which the clamp below needs for its upper bound.
    if (data < 0 || data + 12 > bytes.Size())
        return;
    info.sampleRate = bytes.BE32(data);
    info.channels = 1;
    info.bitsPerSample = bytes.U8(data + 7);
    info.dataOffset = info.dataChunkOffset = static_cast<int32_t>(data + 12);
    const int64_t frames = static_cast<uint32_t>(bytes.BE32(data + 8));
    const int64_t present = bytes.Size() - (data + 12);
    info.dataLength = static_cast<int32_t>(std::clamp<int64_t>(frames * (info.bitsPerSample / 8), 0,
                                                               std::min<int64_t>(present, INT32_MAX)));
    // Bit 7 of the first attribute byte turns the loop off.
    if (points >= 0 && (bytes.U8(data + 4) & 0x80) == 0) {
        info.loopCount = 1;
        info.loopMode = 2;
        info.loopStart = bytes.BE32(points + 24);
        info.loopEnd = bytes.BE32(points + 28);
    }
}

void ReadE5Form(const HeaderBytes& bytes, CWAVFileInfo& info)
{
    const int64_t size = static_cast<uint32_t>(bytes.BE32(4));
    info.dataOffset = info.dataChunkOffset = 292;
    info.dataLength = static_cast<int32_t>(std::clamp<int64_t>(size - 292, 0, INT32_MAX));
    // Positions are stored in bytes and become 16-bit frames counted from byte 182: 582 gives
    // frame 200.
    const auto frame = [&](int field) { return static_cast<int32_t>((static_cast<int64_t>(bytes.LE32(field)) - 182) / 2); };
    info.sampleStart = frame(182);
    info.loopStart = frame(198);
    info.loopEnd = frame(206);
    info.sampleRate = bytes.LE32(214);
    info.loopCount = bytes.U8(220);
    if (info.loopCount != 0)
        info.loopMode = 2;
    info.bitsPerSample = 16;
    info.channels = bytes.U8(224) == 3 ? 2 : 1;
}

// A width or channel count that gives no frames: the data is unusable and
// the fallbacks apply.
bool HasUsableFormat(const CWAVFileInfo& info)
{
    // Both entry points divide by the width in whole bytes and by the channels; this test must
    // pass, or its fallback run, before they do.
    return info.bitsPerSample >= 8 && info.channels >= 1;
}

// Ends the LoopUnseen phase: 2000 frames without loop data give points 0 to 1999, count 0, and
// root key 60 even if a reader had stored another. A loop whose reader named no mode gets mode 2.
void EndLoopUnseen(CWAVFileInfo& info, int32_t frames)
{
    if (info.loopCount == LoopUnseen) {
        info.loopStart = 0;
        info.loopEnd = frames - 1;
        info.rootKey = 60;
        info.loopCount = 0;
    }
    if (info.loopCount > 0 && info.loopMode == 0)
        info.loopMode = 2;
}

// start is a scan position for the chunked forms, where 0 means past the 12-byte file header, but
// for 240 it is the header's own offset and is used as it stands.
void ReadImage(const HeaderBytes& bytes, const ByteBuffer& image, CWAVFileInfo& info, FileType code, int32_t start)
{
    info.loopCount = LoopUnseen;
    switch (code) {
    case 198: ReadWavChunks(bytes, start > 0 ? start : 12, info); break;
    case 199:
    case 227:
        // Preset so that an AIFF image without an instrument chunk covers the full key and
        // velocity range.
        info.highKey = info.highVelocity = 127;
        info.lowKey = info.lowVelocity = 0;
        info.rootKey = 60;
        ReadAiffChunks(bytes, start > 0 ? start : 12, info, AiffSource::Image);
        break;
    case 201: ReadAkaiSample(bytes, info); break;
    case 210: ReadEmuSample(image, bytes, info); break;
    case 217: ReadKorgSample(bytes, info); break;
    case 218: ReadSoundDesignerResources(bytes, info); break;
    case 240: ReadMpcSample(bytes, start, info); break;
    default: break;
    }
}

ByteBuffer ReadFirstBytes(std::u16string_view path, int64_t position)
{
    ByteBuffer image;
    FileUtil::ReadFileRange(path, image, position, 512);
    return image;
}

} // namespace

// Unlike GetWAVInfo it presets neither rate, root key nor byte order, and unusable data ends with
// length 0, not with the 4000-byte fallback.
void GetWAVInfoMEM(const ByteBuffer& image, CWAVFileInfo& info, FileType code, int32_t startOffset)
{
    WriteLogLine(u"Entering GetWAVInfoMEM()... with size of " + TextUtil::IntToString(image.Size()));
    ImageBytes bytes(image);
    ReadImage(bytes, image, info, code, startOffset);
    if (!HasUsableFormat(info)) {
        info.channels = 1;
        info.bitsPerSample = 16;
        info.dataLength = 0;
    }
    info.frameSize = info.channels * (info.bitsPerSample / 8);
    // sampleEnd is always the frame count and replaces an end point a reader stored: 176400 bytes
    // of 16-bit stereo give 44100.
    info.sampleEnd = info.dataLength / (info.bitsPerSample / 8) / info.channels;
    EndLoopUnseen(info, info.sampleEnd);
}

// The presets come first because the readers set only what their form stores. With an empty path
// the work ends in GetWAVInfoMEM, so shortName and the 4000-byte fallback belong to files alone.
void GetWAVInfo(int32_t startOffset, std::u16string_view path, const ByteBuffer& image, CWAVFileInfo& info,
                FileType& code)
{
    info.byteOrder = 2;
    info.rootKey = 60;
    info.channels = 1;
    info.sampleRate = 44100;
    const int64_t fileSize = path.empty() ? 0 : FileUtil::GetFileSize64(path);
    if (code == -1)
        code = DetectFileType(path);
    if (path.empty()) {
        GetWAVInfoMEM(image, info, code, startOffset);
        return;
    }
    info.shortName = TextUtil::ToUpper(TextUtil::Left(12, PathUtil::RemoveExtension(PathUtil::GetFileName(path))));
    info.loopCount = LoopUnseen;
    info.sampleStart = 0;
    // Codes 210, 217, 218 and 227 have readers for images only; with a path they reach the default
    // and get just the presets and the fallbacks below. Code 303 is the reverse, read here and not
    // by ReadImage.
    switch (code) {
    case 198:
    case 199: {
        std::unique_ptr<os::NativeFile> file = FileUtil::OpenForRead(path);
        if (file && file->IsOpen()) {
            FileBytes bytes(*file);
            if (code == 198)
                ReadWavChunks(bytes, startOffset > 0 ? startOffset : 12, info);
            else
                ReadAiffChunks(bytes, startOffset > 0 ? startOffset : 12, info, AiffSource::File);
        }
        break;
    }
    case 201: {
        const ByteBuffer first = ReadFirstBytes(path, 0);
        GetWAVInfoMEM(first, info, 201, 0);
        // The 512-byte image cannot tell where the frames begin, so the offset is counted back
        // from the real file size: 100000 data bytes in a file of 100150 start at 150.
        info.dataLength = static_cast<int32_t>(std::min<int64_t>(info.dataLength, fileSize));
        info.dataOffset = info.dataChunkOffset = static_cast<int32_t>(fileSize - info.dataLength);
        break;
    }
    case 240: {
        // 12 is the usual start of a chunk scan and means the start of the file for this form. The
        // image begins at the header, so the reader gets 0 and its offsets count from there.
        const ByteBuffer first = ReadFirstBytes(path, startOffset == 12 ? 0 : startOffset);
        GetWAVInfoMEM(first, info, 240, 0);
        break;
    }
    case 303: {
        const ByteBuffer first = ReadFirstBytes(path, 0);
        ReadE5Form(ImageBytes(first), info);
        break;
    }
    default: break;
    }
    if (!HasUsableFormat(info)) {
        info.channels = 1;
        info.bitsPerSample = 16;
        info.dataLength = 0;
    }
    info.frameSize = info.channels * (info.bitsPerSample / 8);
    int32_t frames = 0;
    // No data still yields a plausible record: 4000 bytes at 16 bits are 2000 mono frames. The
    // width is kept, so frameSize is computed again for the single channel.
    if (info.dataLength != 0) {
        frames = static_cast<int32_t>(info.dataLength / (info.bitsPerSample / 8.0) / info.channels);
    } else {
        info.channels = 1;
        info.sampleRate = 44100;
        info.dataLength = 4000;
        frames = static_cast<int32_t>(4000 / (info.bitsPerSample / 8.0));
        info.frameSize = info.bitsPerSample / 8;
    }
    info.sampleEnd = frames;
    EndLoopUnseen(info, frames);
}

void GetWAVInfoFromBuffer(const ByteBuffer& image, CWAVFileInfo& info, FileType code)
{
    GetWAVInfo(0, u"", image, info, code);
}

// code is passed by value, so a type detected for -1 is used for the reading but does not reach
// the caller; GetWAVInfo itself hands it back.
void GetWAVInfoFromFile(std::u16string_view path, CWAVFileInfo& info, FileType code)
{
    const ByteBuffer none;
    GetWAVInfo(0, path, none, info, code);
}

void ReadWAVRootKey(int32_t position, const ByteBuffer& bytes, CWAVFileInfo& info)
{
    ImageBytes source(bytes);
    info.rootKey = source.U8(static_cast<int64_t>(position) + 20);
    const int32_t fraction = source.LE32(static_cast<int64_t>(position) + 24);
    info.fineTune = RoundFloatToInt(static_cast<uint32_t>(fraction) / 42949672.0);
    // A fraction of half a semitone or more has its top bit set and reads as negative. It is then
    // expressed as a flat tuning of the next key: note 60 with 0xC0000000, 75 cents up, becomes
    // key 61 and -25. 0x40000000 stays key 60 and +25.
    if (fraction < 0) {
        info.fineTune = RoundFloatToInt(fraction / 42949672.0);
        info.rootKey = std::clamp(info.rootKey + 1, 0, 127);
    }
}

void MapSmplLoopType(int loopType, CWAVFileInfo& info)
{
    // Types with a loop rely on this count, and those without set it back to 0. An unlisted type
    // keeps count 1 and the record's loopMode, which EndLoopUnseen turns into 2 if it is 0.
    info.loopCount = 1;
    switch (loopType) {
    case 0: info.loopCount = 0, info.loopMode = 0; break;
    case 1:
    case 5: info.loopMode = 2; break;
    case 2:
    case 6: info.loopMode = 6; break;
    case 3: info.loopCount = 0, info.loopMode = 7; break;
    case 4: info.loopMode = 3; break;
    case 7: info.loopCount = 0, info.loopMode = 1; break;
    case 8: info.loopMode = 10; break;
    case 9: info.loopMode = 11; break;
    case 10: info.loopMode = 12; break;
    default: break;
    }
}

bool CheckFxpChunkHeader(const ByteBuffer& image, FileType code)
{
    // Tested before the kind, so an empty image fails for any code.
    if (image.IsEmpty())
        return false;
    if (code != 251)
        return true;
    // The size test comes first, which also keeps the three tag comparisons inside the buffer.
    return image.Size() >= 2000 && std::memcmp(image.Data(), "CcnK", 4) == 0 &&
           std::memcmp(image.Data() + 8, "FPCh", 4) == 0 && std::memcmp(image.Data() + 16, "VsSr", 4) == 0;
}

void ReadExtrasLoopInfo(std::u16string_view path, const ByteBuffer& image, int32_t& first, int32_t& second,
                        int32_t& third)
{
    static constexpr std::string_view Tag = "Extras 1";
    std::string_view text;
    // text is only a view, so the string it may point into is declared out here to outlive the
    // branch that fills it. The file is read only when the image is empty.
    std::string fileText;
    if (!image.IsEmpty()) {
        text = std::string_view(reinterpret_cast<const char*>(image.Data()), static_cast<std::size_t>(image.Size()));
    } else {
        fileText = WideToNarrowLowBytes(FileUtil::ReadTextFile(path));
        text = fileText;
    }
    const std::size_t at = text.find(Tag);
    if (at == std::string_view::npos) {
        first = 60, second = 4, third = 4;
        return;
    }
    ImageBytes bytes(image);
    first = bytes.LE32(static_cast<int64_t>(at) + 12);
    second = bytes.LE32(static_cast<int64_t>(at) + 16);
    third = bytes.LE32(static_cast<int64_t>(at) + 20);
}
