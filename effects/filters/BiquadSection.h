#pragma once
// The stored coefficients of the filters' sections. A second-order section
// computes y = b0·x + b1·x1 + b2·x2 + a1·y1 + a2·y2: the feedback
// coefficients carry the sign with which they are added, so its transfer
// function is (b0 + b1 z^-1 + b2 z^-2) / (1 − a1 z^-1 − a2 z^-2). A
// first-order section has no b2 and a2.
//
// The prototype sections of the design use the same records: q1, q2, d1,
// d2, q0 in the second-order slots, p0, p1, q in the first-order ones.

struct BiquadSection {
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float b0 = 0.0f;
};

struct FirstOrderSection {
    float b0 = 0.0f;
    float b1 = 0.0f;
    float a1 = 0.0f;
};

// The float nearest 1e-28, added into every section sum on every sample so
// that a decaying recursion never reaches the denormal range.
constexpr float DenormalGuard = 1e-28f;
