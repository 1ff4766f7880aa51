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

// A float in -1..1 (NaN as 0) for storing into an integer format.
inline float ClampToUnit(float value)
{
    if (!(value >= -1.0f))
        return value != value ? 0.0f : -1.0f;
    return value > 1.0f ? 1.0f : value;
}

// Encoding stores integers clamped to -1..1, scaled by 32767 or 8388607 and
// truncated toward zero; floats as they are.
struct Int16Samples {
    static constexpr int32_t BytesPerSample = 2;
    static float Decode(const uint8_t* p) { return float(int16_t(uint16_t(p[0] | (p[1] << 8)))) * (1.0f / 32768.0f); }
    static void Encode(uint8_t* p, float value)
    {
        auto stored = uint16_t(int16_t(double(ClampToUnit(value)) * 32767.0));
        p[0] = uint8_t(stored);
        p[1] = uint8_t(stored >> 8);
    }
};

struct Int24Samples {
    static constexpr int32_t BytesPerSample = 3;
    static float Decode(const uint8_t* p)
    {
        int32_t value = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
        return float(value) * (1.0f / 8388608.0f);
    }
    static void Encode(uint8_t* p, float value)
    {
        auto stored = uint32_t(int32_t(double(ClampToUnit(value)) * 8388607.0));
        p[0] = uint8_t(stored);
        p[1] = uint8_t(stored >> 8);
        p[2] = uint8_t(stored >> 16);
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
    static void Encode(uint8_t* p, float value) { std::memcpy(p, &value, sizeof value); }
};

// Calls visit(traits) with the sample traits of a stored format and answers
// its result; an unknown format answers otherwise.
template <typename Visit, typename Result>
Result WithStoredFormat(int32_t format, Visit visit, Result otherwise)
{
    switch (format) {
    case SampleFormatInt16:
        return visit(Int16Samples{});
    case SampleFormatInt24:
        return visit(Int24Samples{});
    case SampleFormatFloat:
        return visit(FloatSamples{});
    default:
        return otherwise;
    }
}
