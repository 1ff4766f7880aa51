#pragma once
// The script's 32-bit arithmetic, shared by folding at compile time and by
// evaluation at run time so both give the same value: results wrap modulo
// 2^32, division truncates toward zero, division and remainder by 0 give
// 0, shifts take the count modulo 32, comparisons are signed.

#include "script/ScriptNodes.h"

#include <cstdint>

inline int32_t WrapToInt32(int64_t value) { return int32_t(uint32_t(uint64_t(value))); }

// A run-time float cut toward zero to an integer: values beyond the range
// give its ends and NaN gives 0, where a plain conversion is undefined.
inline int64_t SaturateToInt64(double value)
{
    if (!(value == value))
        return 0;
    if (value >= 9223372036854775807.0)
        return INT64_MAX;
    if (value <= -9223372036854775808.0)
        return INT64_MIN;
    return int64_t(value);
}

// The one quotient that does not fit, the most negative value by -1, wraps
// to itself with remainder 0, where the processor's division would trap.
inline int32_t ScriptDivide(int32_t a, int32_t b) { return b == 0 ? 0 : WrapToInt32(int64_t(a) / b); }
inline int32_t ScriptRemainder(int32_t a, int32_t b) { return b == 0 ? 0 : int32_t(int64_t(a) % b); }

struct FoldedValue {
    int32_t value;
    // A comparison: the value is 1 or 0.
    bool truth;
};

// An integer operator of that expression kind over two values.
inline FoldedValue FoldBinary(int32_t kind, int32_t a, int32_t b)
{
    switch (kind) {
    case ScriptExpression::Add: return {WrapToInt32(int64_t(a) + b), false};
    case ScriptExpression::Subtract: return {WrapToInt32(int64_t(a) - b), false};
    case ScriptExpression::Multiply: return {WrapToInt32(int64_t(a) * b), false};
    case ScriptExpression::Divide: return {ScriptDivide(a, b), false};
    case ScriptExpression::Modulo: return {ScriptRemainder(a, b), false};
    case ScriptExpression::ShiftLeft: return {int32_t(uint32_t(a) << (b & 31)), false};
    case ScriptExpression::ShiftRight: return {a >> (b & 31), false};
    case ScriptExpression::BitOr: return {a | b, false};
    case ScriptExpression::BitAnd: return {a & b, false};
    case ScriptExpression::Less: return {a < b, true};
    case ScriptExpression::Greater: return {a > b, true};
    case ScriptExpression::LessEqual: return {a <= b, true};
    case ScriptExpression::GreaterEqual: return {a >= b, true};
    case ScriptExpression::Equal: return {a == b, true};
    case ScriptExpression::NotEqual: return {a != b, true};
    default: return {0, false};
    }
}

// An integer operator of one operand; the event status is the engine's.
inline int32_t FoldUnary(int32_t kind, int32_t v)
{
    switch (kind) {
    case ScriptExpression::Negate: return WrapToInt32(-int64_t(v));
    case ScriptExpression::BitNot: return ~v;
    case ScriptExpression::ByMarks: return int32_t(uint32_t(v) | 0x80000000u);
    case ScriptExpression::Abs: return WrapToInt32(v < 0 ? -int64_t(v) : int64_t(v));
    case ScriptExpression::Lsb: return v & 127;
    case ScriptExpression::Msb: return (v >> 7) & 127;
    default: return 0;
    }
}
