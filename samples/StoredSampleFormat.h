#pragma once
// The three formats in which a Sample stores its data, with the decoding of
// one stored value to a float: 16-bit values × 2^-15, 24-bit values (three
// bytes, least significant first, sign-extended) × 2^-23, floats as stored.

#include <cstdint>
#include <cstring>

enum SampleFormatCode : int32_t {
    SampleFormatNone = 0,
    SampleFormatInt16 = 1,
    SampleFormatInt24 = 2,
    SampleFormatFloat = 3,
};

struct Int16Samples {
    static constexpr int32_t BytesPerSample = 2;
    static float Decode(const uint8_t* p) { return float(int16_t(uint16_t(p[0] | (p[1] << 8)))) * (1.0f / 32768.0f); }
};

struct Int24Samples {
    static constexpr int32_t BytesPerSample = 3;
    static float Decode(const uint8_t* p)
    {
        int32_t value = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
        return float(value) * (1.0f / 8388608.0f);
    }
};

struct FloatSamples {
    static constexpr int32_t BytesPerSample = 4;
    static float Decode(const uint8_t* p)
    {
        float value;
        std::memcpy(&value, p, sizeof value);
        return value;
    }
};
