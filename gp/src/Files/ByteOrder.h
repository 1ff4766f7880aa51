/*
 * Builds and splits 16 and 32 bit values by shifting single bytes, so neither the host's byte
 * order nor the record's alignment matters.
 */
#pragma once
// Fields of fixed-size binary records, read and written byte by byte in an
// explicit byte order.

#include <cstdint>

inline uint16_t LoadU16(const unsigned char* bytes, bool bigEndian)
{
    return bigEndian ? uint16_t(bytes[0] << 8 | bytes[1]) : uint16_t(bytes[1] << 8 | bytes[0]);
}

inline uint32_t LoadU32(const unsigned char* bytes, bool bigEndian)
{
    // Each byte is widened before the shift, since 0x80 << 24 would not fit a signed int.
    if (bigEndian)
        return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    return uint32_t(bytes[3]) << 24 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[1]) << 8 | bytes[0];
}

inline void StoreU16(unsigned char* bytes, uint16_t value)
{
    bytes[0] = static_cast<unsigned char>(value);
    bytes[1] = static_cast<unsigned char>(value >> 8);
}

inline void StoreU32(unsigned char* bytes, uint32_t value)
{
    // Lowest byte first: 0x11223344 is stored as 44 33 22 11, which LoadU32 reads back with
    // bigEndian false.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

inline uint32_t ReverseBytes32(uint32_t value) { return __builtin_bswap32(value); }
