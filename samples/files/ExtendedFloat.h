#pragma once
// The IEEE 754 80-bit extended format in which AIFF files store their
// sample rate: sign bit, 15-bit exponent and 64-bit mantissa with an
// explicit integer bit, big-endian.

// The value of ten bytes: 0 for all zeros; infinity or NaN (as encoded) for
// the largest exponent, which callers must refuse.
double ConvertExtendedToDouble(const unsigned char* bytes);
