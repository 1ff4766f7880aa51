#pragma once
// The one container of raw bytes of the converter (sectors, whole source
// files, sample data), with the typed accessors the readers of foreign
// formats use. An empty buffer holds no bytes; new bytes are always zero;
// the size is a signed 32-bit count. Every typed access is bounded: a read
// that does not lie wholly inside the buffer answers 0, a write outside it
// writes nothing. Growing past 2^31 - 1 bytes, like any failed allocation,
// throws std::bad_alloc.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <string_view>

class ByteBuffer {
public:
    ByteBuffer() = default;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;

    // The typed accesses (a load, a store, a character of a text) the
    // calling thread has made through any buffer so far: the work a reader
    // has done, which tests hold to the size of what it reads.
    static uint64_t TypedAccesses();

    uint8_t* Data() { return data_.get(); }
    const uint8_t* Data() const { return data_.get(); }
    int32_t Size() const { return size_; }
    bool IsEmpty() const { return size_ == 0; }

    // Holds size zero bytes (none for size <= 0) in place of the old ones.
    void Allocate(int32_t size);
    // Holds size bytes (size > 0) made by fill(bytes), which writes every
    // one of them: large buffers are not cleared only to be overwritten.
    template <class Fill>
    void AllocateFilled(int32_t size, Fill&& fill)
    {
        Bytes bytes(static_cast<uint8_t*>(std::malloc(static_cast<std::size_t>(size))));
        if (!bytes)
            throw std::bad_alloc();
        fill(bytes.get());
        data_ = std::move(bytes);
        size_ = size;
        capacity_ = size;
    }
    // Holds size zero bytes, the first of them the old ones; 0 frees.
    void Resize(int32_t size);
    void Free();
    // Appends all bytes of this buffer to the target; with padToEven an odd
    // count is followed by one zero byte.
    void AppendTo(ByteBuffer& target) const;
    void AppendPaddedTo(ByteBuffer& target, bool padToEven) const;
    // Removes count bytes at offset when they lie inside; otherwise cuts the
    // buffer at offset (nothing for an offset at or past the end).
    void RemoveRange(int32_t offset, int32_t count);
    // The count bytes at offset (clipped to the buffer) become the bytes of
    // the replacement; what follows moves.
    void Replace(const ByteBuffer& replacement, int32_t offset, int32_t count);
    // Grows with zero bytes to the next multiple of unit.
    void PadToMultiple(int32_t unit);
    // Copies count bytes from source at sourceOffset to target at
    // targetOffset. Only the part where both ranges lie inside their
    // buffers is copied: a range reaching past an end is cut there, and a
    // negative offset or count copies nothing. CopyBytes takes separate
    // buffers; MoveBytes also copies within one buffer, overlap and all.
    static void CopyBytes(const ByteBuffer& source, int32_t sourceOffset, int32_t count, ByteBuffer& target,
                          int32_t targetOffset);
    static void MoveBytes(int32_t count, int32_t sourceOffset, ByteBuffer& target, int32_t targetOffset,
                          const ByteBuffer& source);

    // Copies the bytes of a narrow text, without its terminator, to offset.
    void PutTextAtOffset(std::string_view text, int32_t offset);
    // Writes a wide text in the narrow code page (Windows-1252) at offset,
    // one byte per character.
    void PutAnsiText(std::u16string_view text, int32_t offset);
    // The same, exactly length bytes: the text's bytes, then zeros.
    void PutAnsiTextFixed(std::u16string_view text, int32_t offset, int32_t length);
    void PutWideAsAnsi(std::u16string_view text, int32_t offset, int32_t length);
    // Each character's low 7 bits at offset, offset + 2, offset + 4, ...
    void Put7BitText(std::u16string_view text, int32_t offset);

    // A text of length bytes at offset taken every stride bytes, clipped to
    // the buffer: decoded from Windows-1252, ended at a zero byte, 127 as
    // "-", other control bytes as spaces, trailing spaces removed.
    std::u16string GetText(int32_t stride, int32_t offset, int32_t length) const;
    // The worker: keepTrailingSpaces skips the trimming, validFileName
    // passes the result through PathUtil::MakeValidFileName.
    std::u16string ReadText(int32_t stride, int32_t offset, int32_t length, bool keepTrailingSpaces,
                            bool validFileName) const;

    int32_t GetInt32LE(int32_t offset) const;
    // 1 to 4 bytes little-endian: 1 and 2 bytes zero-extended, 3 bytes
    // sign-extended from bit 23, 4 bytes signed.
    int32_t GetIntLE(int32_t offset, int width) const;
    uint32_t GetUInt32BE(int32_t offset) const;
    int16_t GetInt16BE(int32_t offset) const;
    int16_t GetInt16LE(int32_t offset) const;
    uint16_t GetUInt16BE(int32_t offset) const;
    uint16_t GetUInt16LE(int32_t offset) const;
    float GetFloatBE(int32_t offset) const;
    float GetFloatLE(int32_t offset) const;
    double GetDoubleBE(int32_t offset) const;
    void PutInt32LE(int32_t offset, int32_t value);
    void PutInt32BE(int32_t offset, int32_t value);
    void PutInt16LE(int32_t offset, int16_t value);
    void PutInt16BE(int32_t offset, int16_t value);
    // Two packed 4-byte forms of the source listings (bytes b0..b3):
    // b0 * 16 + b3 * 256 + b2 * 65536 + b1 / 16, and ((b0 + b3 * 16) * 256 + b2) * 16.
    int32_t GetPacked20(int32_t offset) const;
    int32_t GetPackedShifted(int32_t offset) const;

    // The 8-byte position record of cluster-divided media: cluster (from 1),
    // 512-byte block inside it (from 1), byte in the block, all 16-bit LE,
    // and at byte 7 the exponent e of the cluster size 2^(e + 6).
    int64_t GetClusterPosition(int32_t offset) const;
    void PutClusterPosition(int32_t offset, int64_t position, int exponent);

    // Reverses the bytes of each sample: 3-byte groups for 24, 4-byte groups
    // for 32, pairs for any other width from 16; narrower data stays. A
    // trailing partial sample is left alone.
    void SwapSampleByteOrder(int bitsPerSample);
    void SwapByteOrder16();

private:
    // Bytes come from calloc (zeroed, lazily for large sizes) or malloc.
    struct FreeBytes {
        void operator()(uint8_t* bytes) const { std::free(bytes); }
    };
    using Bytes = std::unique_ptr<uint8_t[], FreeBytes>;

    // The bytes at offset when all count of them lie inside, else null.
    const uint8_t* At(int64_t offset, int64_t count) const;
    uint8_t* At(int64_t offset, int64_t count);
    // An unsigned value of width bytes at offset; 0 when not all lie inside.
    uint32_t Load(int32_t offset, int width, bool bigEndian) const;
    // Writes width bytes of value at offset when all lie inside.
    void Store(int32_t offset, uint32_t value, int width, bool bigEndian);
    // Replaces the bytes by size zero bytes holding the first keep old ones.
    void Reallocate(int64_t size, int64_t keep);

    Bytes data_;
    int32_t size_ = 0;
    // The bytes held: a size change that stays between half of them and
    // all of them keeps them, so that a buffer cut or refilled over and
    // over is not handed back to the system and taken again each time.
    int32_t capacity_ = 0;
};
