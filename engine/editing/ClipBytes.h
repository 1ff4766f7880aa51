#pragma once
// Little-endian fields of the clipboard blocks, written and read one by one
// at a running position. The writer fills a block sized beforehand; the
// reader never reads past its span and remembers a read that would have.

#include "gp/src/Files/ByteOrder.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

class ClipWriter {
public:
    ClipWriter(std::span<uint8_t> block, size_t position) : block_(block), position_(position) {}

    void Seek(size_t position) { position_ = position; }
    size_t Position() const { return position_; }
    void Skip(size_t count) { position_ += count; }

    void U8(uint8_t v) { block_[position_++] = v; }
    void I8(int8_t v) { U8(uint8_t(v)); }
    void Bool(bool v) { U8(v ? 1 : 0); }
    void U16(uint16_t v)
    {
        StoreU16(&block_[position_], v);
        position_ += 2;
    }
    void I16(int16_t v) { U16(uint16_t(v)); }
    void U32(uint32_t v)
    {
        StoreU32(&block_[position_], v);
        position_ += 4;
    }
    void I32(int32_t v) { U32(uint32_t(v)); }
    void F32(float v) { U32(std::bit_cast<uint32_t>(v)); }
    // A text of at most size - 1 characters and its zero, in a field of size
    // bytes; a longer text is cut.
    void Text(const char* text, size_t size)
    {
        size_t length = text != nullptr ? strnlen(text, size - 1) : 0;
        if (length > 0)
            std::memcpy(&block_[position_], text, length);
        std::memset(&block_[position_ + length], 0, size - length);
        position_ += size;
    }

private:
    std::span<uint8_t> block_;
    size_t position_;
};

class ClipReader {
public:
    ClipReader(std::span<const uint8_t> block, size_t position) : block_(block), position_(position) {}

    // A position past the end of the block fails the reader.
    void Seek(size_t position)
    {
        position_ = position;
        good_ = good_ && position_ <= block_.size();
    }
    size_t Position() const { return position_; }
    void Skip(size_t count) { Seek(position_ + count); }
    // Every read and move so far stayed inside the block.
    bool Good() const { return good_; }

    uint8_t U8()
    {
        const uint8_t* p = Take(1);
        return p != nullptr ? p[0] : 0;
    }
    int8_t I8() { return int8_t(U8()); }
    bool Bool() { return U8() != 0; }
    uint16_t U16()
    {
        const uint8_t* p = Take(2);
        return p != nullptr ? LoadU16(p, false) : 0;
    }
    int16_t I16() { return int16_t(U16()); }
    uint32_t U32()
    {
        const uint8_t* p = Take(4);
        return p != nullptr ? LoadU32(p, false) : 0;
    }
    int32_t I32() { return int32_t(U32()); }
    float F32() { return std::bit_cast<float>(U32()); }
    // A zero-terminated text in a field of size bytes into out (size bytes);
    // false when no zero ends it inside the field.
    bool Text(char* out, size_t size)
    {
        const uint8_t* p = Take(size);
        if (p == nullptr || std::memchr(p, 0, size) == nullptr)
            return false;
        std::memcpy(out, p, size);
        return true;
    }

private:
    const uint8_t* Take(size_t count)
    {
        if (!good_ || position_ > block_.size() || block_.size() - position_ < count) {
            good_ = false;
            return nullptr;
        }
        const uint8_t* p = block_.data() + position_;
        position_ += count;
        return p;
    }

    std::span<const uint8_t> block_;
    size_t position_;
    bool good_ = true;
};
