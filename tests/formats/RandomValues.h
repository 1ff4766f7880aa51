/*
 * Draws integers, flags, floating-point values and texts from one seeded Mersenne Twister. All
 * draws share that generator, so a seed fixes the sequence only while the calls keep their order:
 * an added or dropped draw changes the values that follow.
 */
#pragma once
// The seeded values the random models are made of.

#include "gp/src/Text/String.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

class Random {
public:
    explicit Random(uint32_t seed) : engine_(seed) {}

    int32_t Int(int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(engine_); }
    bool Bool() { return Int(0, 1) == 1; }
    // Any finite float, from every bit pattern class, or a plain one.
    float Float()
    {
        if (Bool())
            return float(Int(-100000, 100000)) / 1000.0f;
        // Bit patterns with all exponent bits set are infinities or NaN, so they are drawn again.
        for (;;) {
            float f = std::bit_cast<float>(uint32_t(engine_()));
            if (std::isfinite(f))
                return f;
        }
    }
    double Double()
    {
        for (;;) {
            double d = std::bit_cast<double>(uint64_t(engine_()) << 32 | engine_());
            if (std::isfinite(d))
                return d;
        }
    }
    String Text(const std::vector<unsigned char>& bytes)
    {
        int32_t length = Int(0, 12);
        std::string text;
        // The list must hold at least one byte; a zero byte in it would cut the text short below.
        for (int32_t i = 0; i < length; ++i)
            text += char(bytes[std::size_t(Int(0, int32_t(bytes.size()) - 1))]);
        return String(text.c_str());
    }

private:
    std::mt19937 engine_;
};
