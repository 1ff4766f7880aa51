/*
 * Stateless arithmetic helpers, apart from the random number, which reseeds the C library's shared
 * generator. The floating-point roundings all finish in TruncateToInt, so they share its
 * saturation and its NaN result.
 */
#include "converter/model/Numbers.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>

int TruncateToInt(double x)
{
    // NaN fails both range comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(x))
        return 0;
    return x <= INT_MIN ? INT_MIN : x >= INT_MAX ? INT_MAX : static_cast<int>(x);
}

int TruncatedProduct(int value, float factor) { return TruncateToInt(double(value) * double(factor)); }

int RoundFloatToInt(double x)
{
    double truncated = std::trunc(x);
    double fraction = std::fabs(x - truncated);
    // -2.75 truncates to -2 with fraction 0.75, then steps to -3.
    if (fraction > 0.5)
        truncated += x < 0 ? -1 : 1;
    return TruncateToInt(truncated);
}

int CeilWithTolerance(double x)
{
    double truncated = std::trunc(x);
    double fraction = std::fabs(x - truncated);
    if (fraction == 0 || fraction < 0.01)
        return TruncateToInt(truncated);
    return TruncateToInt(truncated + (x < 0 ? -1 : 1));
}

int64_t DivideRoundUp(int64_t a, int64_t b)
{
    if (b == 0)
        return 0;
    int64_t quotient = a / b;
    if (a % b == 0)
        return quotient;
    // -7 / 2 truncates to -3 and becomes -4.
    return a > 0 ? quotient + 1 : quotient - 1;
}

int64_t RoundDownToMultiple(int64_t a, int64_t b) { return b == 0 ? a : a - a % b; }

int64_t RoundUpToMultiple(int64_t a, int64_t b) { return b == 0 || a % b == 0 ? a : a + b - a % b; }

double ClampFloat(double x, double low, double high) { return x < low ? low : x > high ? high : x; }

int SignOf(int64_t value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

int SignOfReal(double value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

int32_t ToUnsignedByWidth(int32_t value)
{
    if (value >= 0)
        return value;
    // -1 gives 255, and -128 gives 32640, whose low byte is 128.
    if (value >= -127)
        return value + 256;
    if (value >= -32767)
        return value + 32768;
    return value + 16777216;
}

int RandomNumber()
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    // The mask keeps 15 bits where RAND_MAX is larger.
    return std::rand() & 0x7FFF;
}
