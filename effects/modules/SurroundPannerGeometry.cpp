// The panner's geometry: source places with their offsets, distances, the
// three gain laws, the delays and the air absorption. Everything is formed in
// double precision from the stored float values.
#include "effects/modules/PannerTrig.h"
#include "effects/modules/SurroundPannerDsp.h"

#include "dsp/src/SaturatingCast.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double Pi = 3.14159265358979323846;
// 5 / (3·√2): the largest distance between mapped places becomes 1.
constexpr double DistanceNormal = 1.1785112619;
// Speaker places shrink about the centre to 0.45 … 0.55, while source places are scaled by
// sizeTerm, so at size 1 both squares coincide.
constexpr double SpeakerScale = 0.1;

struct Polar {
    double r, azimuth;
};

// Distance from the centre and direction in half turns (right 0, rear 0.5,
// left 1, front 1.5).
Polar ToPolar(double x, double y)
{
    const double dx = x - 0.5, dy = y - 0.5;
    const double r = std::sqrt(dx * dx + dy * dy);
    // At the centre itself the direction is undefined. c = 1 avoids dividing by 0 and yields
    // azimuth 0, so a distance offset of 0.2 moves a centred source right, to about (0.7, 0.5).
    const double c = r >= 1e-5 ? std::fabs(dx) / r : 1.0;
    double a = FastAcos(c);
    // The arc cosine of |dx| / r covers only a quarter turn; the two tests unfold it, the x test
    // first. For (0, 0.5) a is 0, then Pi, giving azimuth 1.
    if (x < 0.5)
        a = Pi - a;
    if (y < 0.5)
        a = 2.0 * Pi - a;
    return {r, a / Pi};
}

double Clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

}

int32_t SurroundPannerDsp::ActiveSources() const
{
    return std::clamp(std::min(inputChannels, sources.count), 0, int32_t(MaxChannels));
}

int32_t SurroundPannerDsp::ActiveSpeakers() const
{
    return std::clamp(std::min(outputChannels, speakers.count), 0, int32_t(MaxChannels));
}

SurroundPannerDsp::Place SurroundPannerDsp::GetSourcePosition(int32_t i) const
{
    i = std::clamp(i, 0, int32_t(MaxChannels) - 1);
    // While the cache is on, placeEpoch_ must advance after a change to the offsets or source
    // entries, or the old place is returned. Epoch 1 against entries of 0 leaves the cache empty
    // at the start.
    if (placeCacheOn_ && placeEpochs_[i] == placeEpoch_)
        return placeCache_[i];
    const SpeakerEntry& s = sources.entries[i];
    const Polar p = ToPolar(s.x, s.y);
    const double d = p.r + double(currentPosition[Distance]);
    const double theta = (p.azimuth + double(currentPosition[Azimuth])) * Pi;
    double x = 0.5 + d * double(FastCos(theta));
    double y = 0.5 + d * double(FastSin(theta));
    // Added after the rotation, so x and y offsets shift along the room's axes whatever the
    // azimuth offset is.
    x += double(currentPosition[X]);
    y += double(currentPosition[Y]);
    const Place place = {float(Clamp01(x)), float(Clamp01(y))};
    if (placeCacheOn_) {
        placeCache_[i] = place;
        placeEpochs_[i] = placeEpoch_;
    }
    return place;
}

float SurroundPannerDsp::GetPairDistance(int32_t i, int32_t j, bool normalise) const
{
    double sx = 0.5, sy = 0.5, px = 0.5, py = 0.5;
    if (i >= 0) {
        const Place p = GetSourcePosition(i);
        sx = 0.5 + (double(p.x) - 0.5) * double(sizeTerm);
        sy = 0.5 + (double(p.y) - 0.5) * double(sizeTerm);
    }
    if (j >= 0) {
        const SpeakerEntry& s = speakers.entries[std::min(j, int32_t(MaxChannels) - 1)];
        px = 0.5 + (double(s.x) - 0.5) * SpeakerScale;
        py = 0.5 + (double(s.y) - 0.5) * SpeakerScale;
    }
    // Opposite corners at size 0: the source lies 0.55 from the centre on each axis, the speaker
    // 0.05, so d = 0.6·√2 and the normalised distance is 1.
    const double d = std::sqrt((sx - px) * (sx - px) + (sy - py) * (sy - py));
    return float(normalise ? d * DistanceNormal : d);
}

float SurroundPannerDsp::GetPairGain(int32_t i, int32_t j) const
{
    const double e = divergenceTerm;
    switch (volumeAlgorithm) {
    case 1: {
        // The gain reaches 0 at distance 1 / (4·e) and stays there, as the cosine would rise again
        // further out. With e = 1, distance 0.125 gives about 0.71 and 0.25 gives 0.
        const double theta = 4.0 * e * double(GetPairDistance(i, j, true)) * (Pi / 2.0);
        return theta <= Pi / 2.0 ? FastCos(theta) : 0.0f;
    }
    case 2: return float(std::pow(2.0, -8.0 * e * double(GetPairDistance(i, j, true))));
    // This passes over the whole layout for one pair; loops over speakers should use
    // GetSourceGains.
    case 0: return GetPowerShares(i).ShareOf(j);
    default: return 1.0f;
    }
}

void SurroundPannerDsp::GetSourceGains(int32_t i, float* targets, int32_t count) const
{
    if (volumeAlgorithm == 0) {
        // One pass over the speakers serves every pair of the source.
        const PowerShares shares = GetPowerShares(i);
        for (int32_t j = 0; j < count; ++j)
            targets[j] = shares.ShareOf(j);
        return;
    }
    for (int32_t j = 0; j < count; ++j)
        targets[j] = GetPairGain(i, j);
}

float SurroundPannerDsp::PowerShares::ShareOf(int32_t j) const
{
    if (shares == 0)
        return 0.0f;
    // Every share 0 (every speaker faces away), or shares beyond the double
    // range: equal shares.
    if (!(sum > 0.0) || !std::isfinite(sum))
        return float(1.0 / shares);
    const double own = j >= 0 && j < int32_t(MaxChannels) ? power[j] : 0.0;
    return float(own / sum);
}

SurroundPannerDsp::PowerShares SurroundPannerDsp::GetPowerShares(int32_t i) const
{
    // Constant power: each speaker's share of the source's power.
    const double e = divergenceTerm;
    const SpeakerEntry& source = sources.entries[std::clamp(i, 0, int32_t(MaxChannels) - 1)];
    const double h = double(sizeTerm) * 0.70710677;
    const int32_t count = std::clamp(speakers.count, 0, int32_t(MaxChannels));
    PowerShares result;
    for (int32_t s = 0; s < count; ++s) {
        const SpeakerEntry& speaker = speakers.entries[s];
        if (speaker.role == SpeakerRoleLowFrequency)
            continue;
        ++result.shares;
        const double dn = GetPairDistance(i, s, true);
        // The floor of 0.01 caps the weight at 10000 for a source on top of a speaker.
        const double w = 1.0 / (std::max(0.01, dn) * std::max(0.01, dn));
        const double rC = GetPairDistance(-1, s, true);
        // q sets how far direction counts. With rC at or below h it is 0, a becomes 1 and distance
        // alone decides. A corner speaker has rC of about 0.083: at size 0 h is 0.78 and q is 0,
        // at size 1 h is 0.071 and q about 0.08.
        const double q = rC + h > 0.0 ? std::max(0.0, (rC - h) / (rC + h)) : 0.0;
        const double dx = double(source.x) - double(speaker.x), dy = double(source.y) - double(speaker.y);
        const double length = std::sqrt(dx * dx + dy * dy);
        const double c = length > 1e-6 ? dx / length : 0.0;
        double phi;
        // phi is the source's bearing from the speaker over a full turn: 0 towards smaller y, Pi/2
        // towards smaller x, Pi towards larger y.
        if (dx < 0.0)
            phi = dy < 0.0 ? double(FastAsin(-c)) : Pi - double(FastAsin(-c));
        else
            phi = dy >= 0.0 ? double(FastAsin(c)) + Pi : 2.0 * Pi - double(FastAsin(c));
        const double a = double(FastCos(0.5 * phi * q));
        // Squaring a keeps the base of the power from going negative. With q = 0 and e = 1,
        // distances 0.1 and 0.2 weigh 100 and 25, so the gains are 0.8 and 0.2; e = 0 makes all
        // shares equal.
        const double p = std::pow(a * a * w, e);
        result.sum += p;
        result.power[s] = p;
    }
    return result;
}

int32_t SurroundPannerDsp::GetSpeakerDelay(float distance) const
{
    // At 48 kHz L is 1536: distance 0.5 gives 752, and an amount of 0.5 makes it 376. Both
    // truncations affect the result. The bounds hold for L of at least 3.
    int32_t n = SaturatingTruncate(double(historyLength - 32) * double(distance));
    n = SaturatingTruncate(double(n) * double(amountDelay));
    n = std::max(n, 2);
    return n >= historyLength ? historyLength - 1 : n;
}

int32_t SurroundPannerDsp::GetDopplerDelay(float distance) const
{
    int32_t n = SaturatingTruncate(double(historyLength - 32) * double(distance));
    n = SaturatingTruncate(2.0 * double(n) * double(amountDoppler));
    n = std::max(n, 2);
    return n >= historyLength ? historyLength - 1 : n;
}

float SurroundPannerDsp::GetAirCutoff(int32_t i) const
{
    const double a = 1.0 - double(GetPairDistance(i, -1, true));
    const double a5 = a * a * a * a * a;
    const double b = 1.0 - 0.6 * double(amountAir) * (1.0 - a5);
    const double t = 6.15 * b;
    double sum = 1.0;
    if (std::fabs(t) >= 1e-4) {
        double term = 1.0;
        for (int32_t k = 1; k <= 8; ++k) {
            term *= t / double(k);
            sum += term;
        }
    }
    // The scale fits the eight-term sum, not the true exponential: at the centre t = 6.15 and sum
    // − 1 is about 388.7, which gives half the sample rate. std::exp would land about 20 % higher.
    return float((sum - 1.0) * 0.0025728315955780086 * double(sampleRate) * 0.5);
}

AirFilter ComputeAirFilter(float cutoff, float rate)
{
    const double w = double(cutoff) / (0.5 * double(rate)) * (Pi / 2.0) * 0.9987809049669;
    const double denominator = WarpSine(0.5 + w);
    double r = denominator != 0.0 ? WarpSine(0.5 - w) / denominator : 0.0;
    // At cut-off 0 the ratio is 1; without this factor b0 + b1 would be 0 and g would divide by
    // it.
    r *= 0.9999;
    double b0 = 0.2618715167045593 * (1.0 - r);
    double b1 = b0;
    double a1 = 0.29340800642967224 + r;
    const double n = 1.0 / (1.0 + 0.29340800642967224 * r);
    b0 *= n;
    b1 *= n;
    a1 *= n;
    // Scales for unity gain on a constant input, so b0 and b1 each end as (1 − a1) / 2.
    const double g = (1.0 - a1) / (b0 + b1);
    return {float(b0 * g), float(b1 * g), float(a1)};
}
