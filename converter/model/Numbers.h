#pragma once
// Rounding, sign and range helpers of the parameter mapping.

#include <cstdint>

// x truncated toward zero; values beyond the integer range saturate, NaN
// gives 0.
int TruncateToInt(double x);
// value times a constant held in single precision, the product formed in
// double precision and truncated toward zero: 100 x 1.27f gives 126, where a
// single-precision product would round up to 127.
int TruncatedProduct(int value, float factor);
// The nearest integer; an exact half rounds toward zero (2.5 gives 2).
int RoundFloatToInt(double x);
// x truncated toward zero when its fraction is 0 or below 0.01 in
// magnitude; otherwise the magnitude rounded up (2.5 gives 3, -2.5 gives -3).
int CeilWithTolerance(double x);
// a / b when b divides a; otherwise the quotient rounded away from zero for
// a > 0 and one below the truncated quotient for a <= 0. 0 for b = 0.
int64_t DivideRoundUp(int64_t a, int64_t b);
// a less (a mod b); a for b = 0.
int64_t RoundDownToMultiple(int64_t a, int64_t b);
// a when b divides a, else a + b - (a mod b); a for b = 0.
int64_t RoundUpToMultiple(int64_t a, int64_t b);
double ClampFloat(double x, double low, double high);
int SignOf(int64_t value);
int SignOfReal(double value);
// value when not negative; value + 256 for -127..-1; value + 32768 for
// -32767..-128; value + 16777216 below. Sample-header writers keep only the
// low byte.
int32_t ToUnsignedByWidth(int32_t value);
// Seeds the C generator with the current time, then answers its next value
// (0..32767).
int RandomNumber();
