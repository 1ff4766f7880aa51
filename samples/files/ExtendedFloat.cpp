/*
 * Scales the mantissa's two 32-bit halves separately, then adds them and applies the sign.
 */
#include "samples/files/ExtendedFloat.h"

#include "gp/src/Files/ByteOrder.h"

#include <cmath>
#include <limits>

double ConvertExtendedToDouble(const unsigned char* bytes)
{
    bool negative = bytes[0] & 0x80;
    int exponent = (bytes[0] & 0x7F) << 8 | bytes[1];
    uint32_t high = LoadU32(bytes + 2, true);
    uint32_t low = LoadU32(bytes + 6, true);
    double value;
    if (exponent == 0x7FFF) {
        // The mask drops the explicit integer bit, so infinity counts with it set or clear.
        bool infinite = (high & 0x7FFFFFFF) == 0 && low == 0;
        value = infinite ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
    } else {
        // Bytes 40 0E AC 44, then zeros: exponent 16398, high 44100 * 65536, times 2^-16 gives
        // 44100.
        value = std::ldexp(double(high), exponent - 16383 - 31) + std::ldexp(double(low), exponent - 16383 - 63);
    }
    return negative ? -value : value;
}
