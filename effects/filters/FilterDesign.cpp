#include "effects/filters/FilterDesign.h"

#include <cmath>
#include <numbers>

namespace FilterDesign {

namespace {

// 2 tan 0.5: the prototype's corner prewarped for the bilinear transform.
constexpr double PrewarpedCorner = 1.092604979687581;

} // namespace

float RateFactor(float sampleRate) { return float(44100.0 / double(sampleRate) / (1.0 + double(CutoffFloor))); }

BiquadSection ButterworthSection(int32_t k, int32_t order)
{
    const double w = PrewarpedCorner;
    const double w2 = w * w;
    double theta = std::numbers::pi * double(2 * k + 1) / double(2 * order);
    // The section design runs only when the sample rate is set, off the
    // coefficient updates, so it takes the library's cosine.
    double c = std::cos(theta);
    double d = w2 + 4.0 + 4.0 * w * c;
    BiquadSection s;
    s.b1 = float(2.0 * w2 / d);
    s.b2 = float(w2 / d);
    s.a1 = float((8.0 - 2.0 * w2) / d);
    s.a2 = float((-4.0 + 4.0 * w * c - w2) / d);
    s.b0 = float(w2 / d);
    return s;
}

FirstOrderSection FirstOrderPrototype() { return FirstOrderSection{0.2618715167045593f, 0.2618715167045593f, 0.29340800642967224f}; }

}
