#include "modulation/FlexEnvelope.h"

#include "dsp/src/SaturatingCast.h"
#include "modulation/FlexEnvelopeLanes.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// Longer first segments start after holding the start value this long (a
// time of 100 ms, stored as the float 0.1, has none).
constexpr float LeadInAbove = 0.1f;
constexpr double LeadInTime = 0.005;
// The asymptote a full swing runs from, for the entry scaling.
constexpr double SwingStart = 1.05;
constexpr float Smoothing = 0.1f;

// The straight line s and the smoothed value of one envelope.
struct Running {
    float line;
    float value;
};

// count steps within a chunk into out: s ← s + d, y ← y + 0.1 (s − y), the
// sample y. Out of line and by value: inlined into the block loop, whose
// chunk starts are calls, the running values would live in memory (no
// vector register survives a call), and each sample would store and load
// them on the smoothing's dependency chain.
[[gnu::noinline]] Running RunSteps(Running r, float d, float* out, int32_t count)
{
    for (int32_t j = 0; j < count; ++j) {
        r.line += d;
        r.value += Smoothing * (r.line - r.value);
        out[j] = r.value;
    }
    return r;
}

// The steps of two envelopes side by side: neither smoothing chain waits on
// the other.
[[gnu::noinline]] void RunStepPairs(Running& a, float dA, float* outA, Running& b, float dB, float* outB,
                                    int32_t count)
{
    Running x = a, y = b;
    for (int32_t j = 0; j < count; ++j) {
        x.line += dA;
        x.value += Smoothing * (x.line - x.value);
        y.line += dB;
        y.value += Smoothing * (y.line - y.value);
        outA[j] = x.value;
        outB[j] = y.value;
    }
    a = x;
    b = y;
}

} // namespace

FlexEnvelope::FlexEnvelope() { clearsReleasedFlag = true; }

void FlexEnvelope::CopySettings(const DspObject& other)
{
    Modulator::CopySettings(other);
    const auto* envelope = dynamic_cast<const FlexEnvelope*>(&other);
    if (envelope == nullptr)
        return;
    std::copy(envelope->points, envelope->points + (envelope->lastPoint + 1), points);
    lastPoint = envelope->lastPoint;
    loopStart = envelope->loopStart;
    loopEnd = envelope->loopEnd;
    chunkSize = envelope->chunkSize;
    chunkFactor = envelope->chunkFactor;
}

void FlexEnvelope::Hold()
{
    multiplier = 1.0;
    addend = 0.0;
    finished = true;
    chunksLeft = Holding;
}

void FlexEnvelope::SetUpSegment(int32_t k)
{
    int32_t i = std::clamp(k, 0, MaxPoints - 1);
    const double v = value;
    double target = points[i].level;
    const double previous = points[i == 0 ? std::max(lastPoint, 0) : i - 1].level;
    double curve = points[i].curve;
    double time = points[i].time;
    if (k < 0 && points[i].time > LeadInAbove) {
        target = previous;
        curve = 1.0;
        time = LeadInTime;
        i = -1;
    } else if (i == loopEnd + 1) {
        // The point's time is a full swing from the asymptote A to the
        // target; only the part that remains from v is run.
        if (v == target) {
            time = 0.0;
        } else {
            const bool falling = v > target;
            const double a = falling ? SwingStart : -SwingStart;
            const bool outside = falling ? (v >= SwingStart || target >= SwingStart)
                                         : (v <= -SwingStart || target <= -SwingStart);
            if (!outside) {
                if (curve >= 1.0)
                    time *= (target - v) / (target - a);
                else
                    time *= 1.0 - std::log(1.0 + (v - a) * (curve - 1.0) / (target - a)) / std::log(curve);
            }
        }
    }
    long double x = (long double)time * (long double)sampleRate * (long double)chunkFactor - (long double)carry;
    x = x == x ? std::max(x, 0.0L) : 0.0L;
    int32_t n = SaturatingTruncate(double(x + 0.5L));
    carry = double((long double)n - x);
    n = std::max(n, 1);
    chunksLeft = n;
    if (curve > 0.99999 && curve < 1.00001) {
        multiplier = 1.0;
        addend = (target - v) / double(n);
    } else {
        if (curve * v > 1000.0)
            curve = 1000.0 / v;
        else if (curve * v < -1000.0)
            curve = -1000.0 / v;
        multiplier = std::pow(curve, 1.0 / double(n));
        addend = (target - v * curve) * (1.0 - multiplier) / (1.0 - curve);
        if (!(addend == addend) || std::isinf(addend)) {
            multiplier = 1.0;
            addend = (target - v) / double(n);
        }
    }
    if (addend > -1e-30 && addend < 1e-30)
        addend = 0.0;
    nextPoint = i == loopEnd && !oneShot ? loopStart + 1 : i + 1;
    // A released envelope has left its loop behind: it runs from here
    // through the points up to the last one and ends. Each segment moves
    // the value straight or along its curve from where it stands to its
    // level, never beyond either.
    levelAhead = released && i >= 0 ? 0.0 : Unbounded;
    for (int32_t j = std::max(i, 0); levelAhead < Unbounded && j <= lastPoint; ++j)
        levelAhead = std::max(levelAhead, std::fabs(double(points[j].level)));
}

void FlexEnvelope::StartVoice()
{
    Modulator::StartVoice();
    released = false;
    oneShot = false;
    const float start = lastPoint >= 0 ? points[lastPoint].level : 0.0f;
    value = start;
    interpolated = y = start;
    increment = 0.0f;
    nextPoint = -1;
    finished = false;
    levelAhead = Unbounded;
    if (lastPoint < 0)
        Hold();
    else
        SetUpSegment(-1);
    samplesLeft = 0;
}

void FlexEnvelope::EndSegment()
{
    if (nextPoint > lastPoint || nextPoint < 0 || finished)
        Hold();
    else
        SetUpSegment(nextPoint);
}

// One envelope's block in progress, its straight line and smoothed value
// held apart from the members until the block ends.
struct FlexEnvelope::BlockLane {
    BlockLane(FlexEnvelope& envelope, float* out)
        : envelope(envelope), out(out), running{envelope.interpolated, envelope.y}
    {
    }
    ~BlockLane()
    {
        envelope.interpolated = running.line;
        envelope.y = running.value;
    }

    // Starts a chunk where the last one ended; answers the samples left in
    // the chunk (1 for a chunk size below 1, which starts a chunk with every
    // sample).
    int32_t Begin()
    {
        if (envelope.samplesLeft <= 0) {
            envelope.interpolated = running.line;
            envelope.StartChunk();
        }
        return envelope.samplesLeft > 0 ? envelope.samplesLeft : 1;
    }

    // The first sample of a run of count within the chunk, at k. Each step is
    // a function of s and the smoothed value alone: a step that gives both
    // back bit for bit gives them back with every further step, so then the
    // rest of the run is that value, written here, and the answer is true.
    bool First(int32_t k, int32_t count)
    {
        envelope.samplesLeft -= count;
        d = envelope.increment;
        const Running from = running;
        running = RunSteps(running, d, out + k, 1);
        if (std::bit_cast<uint32_t>(running.line) != std::bit_cast<uint32_t>(from.line) ||
            std::bit_cast<uint32_t>(running.value) != std::bit_cast<uint32_t>(from.value))
            return false;
        std::fill(out + k + 1, out + k + count, running.value);
        return true;
    }

    // Samples k + 1 to k + count − 1.
    void Rest(int32_t k, int32_t count) { running = RunSteps(running, d, out + k + 1, count - 1); }

    FlexEnvelope& envelope;
    float* out;
    Running running;
    float d = 0.0f;
};

bool FlexEnvelope::TakeRendered(float* out, int32_t n)
{
    FlexEnvelopeLanes* from = lanes;
    if (from == nullptr)
        return false;
    lanes = nullptr;
    return from->Adopt(*this, out, n);
}

void FlexEnvelope::ProcessBlock(float* out, int32_t n)
{
    if (TakeRendered(out, n))
        return;
    BlockLane lane(*this, out);
    for (int32_t k = 0; k < n;) {
        const int32_t count = std::min(lane.Begin(), n - k);
        if (!lane.First(k, count))
            lane.Rest(k, count);
        k += count;
    }
}

void FlexEnvelope::ProcessBlocks(FlexEnvelope& a, float* outA, FlexEnvelope& b, float* outB, int32_t n)
{
    const bool tookA = a.TakeRendered(outA, n), tookB = b.TakeRendered(outB, n);
    if (tookA || tookB) {
        if (!tookA)
            a.ProcessBlock(outA, n);
        if (!tookB)
            b.ProcessBlock(outB, n);
        return;
    }
    BlockLane first(a, outA), second(b, outB);
    for (int32_t k = 0; k < n;) {
        // Runs within a chunk of each.
        const int32_t count = std::min({first.Begin(), second.Begin(), n - k});
        const bool firstHeld = first.First(k, count);
        const bool secondHeld = second.First(k, count);
        if (firstHeld || secondHeld) {
            if (!firstHeld)
                first.Rest(k, count);
            if (!secondHeld)
                second.Rest(k, count);
        } else {
            RunStepPairs(first.running, first.d, outA + k + 1, second.running, second.d, outB + k + 1, count - 1);
        }
        k += count;
    }
}

bool FlexEnvelope::ProcessBlockBeside(Modulator& companion, float* out, float* companionOut, int32_t n)
{
    auto* other = dynamic_cast<FlexEnvelope*>(&companion);
    if (other == nullptr)
        return false;
    ProcessBlocks(*this, out, *other, companionOut, n);
    return true;
}

double FlexEnvelope::ReleasedLevelCeiling() const
{
    // The output follows the chunk values through the straight line and the
    // smoothing, so it stays within the largest of the three and the levels
    // still to be reached.
    return std::max({levelAhead, std::fabs(value), std::fabs(double(interpolated)), std::fabs(double(y))});
}

void FlexEnvelope::SetPhase(const ModulatorPhase& phase)
{
    nextPoint = (phase.word >> 26) & 31;
    chunksLeft = phase.word & 0x3FFFFFF;
    value = float(phase.phase);
    multiplier = phase.values[0];
    addend = phase.values[1];
    // The record does not say which segment runs.
    levelAhead = Unbounded;
}

void FlexEnvelope::GetPhase(ModulatorPhase& phase) const
{
    phase.phase = value;
    phase.word = int32_t((uint32_t(nextPoint) << 26) | (uint32_t(chunksLeft) & 0x3FFFFFFu));
    phase.values[0] = float(multiplier);
    phase.values[1] = float(addend);
}

void FlexEnvelope::Release(int32_t)
{
    if (!released && !finished) {
        nextPoint = loopEnd + 1;
        chunksLeft = 1;
    }
    released = true;
    static_cast<Modulator*>(master)->SetReleased(true);
}

void FlexEnvelope::CopyRunningState(const Modulator& other)
{
    const auto* envelope = dynamic_cast<const FlexEnvelope*>(&other);
    if (envelope == nullptr)
        return;
    value = envelope->value;
    interpolated = envelope->interpolated;
    increment = envelope->increment;
    y = envelope->y;
    chunksLeft = envelope->chunksLeft;
    multiplier = envelope->multiplier;
    addend = envelope->addend;
    samplesLeft = envelope->samplesLeft;
    nextPoint = envelope->nextPoint;
    levelAhead = envelope->levelAhead;
}

float FlexEnvelope::SlopeToCurve(float slope)
{
    double p = slope == 0.0f || !(slope == slope) ? 0.5 : std::clamp(double(slope), 0.001, 0.999);
    const double q = p <= 0.5 ? 2.0 * p * p : p * (4.0 - 2.0 * p) - 1.0;
    const double r = 1.0 / q - 1.0;
    return float(r * r);
}

void FlexEnvelope::SetPoint(int32_t index, float milliseconds, float level, float slope)
{
    if (index < 0 || index >= MaxPoints)
        return;
    const float ms = milliseconds >= 1.0f ? milliseconds : 1.0f;
    points[index].time = ms * 0.001f;
    points[index].level = (level > -1e-12f && level < 1e-12f) || !(level == level) ? 1e-12f : level;
    points[index].curve = SlopeToCurve(slope);
}

void FlexEnvelope::SetLastPoint(int32_t index) { lastPoint = std::clamp(index, -1, MaxPoints - 1); }

void FlexEnvelope::SetLoop(int32_t start, int32_t end)
{
    loopStart = std::clamp(start, -1, MaxPoints - 1);
    loopEnd = std::clamp(end, -1, MaxPoints - 1);
}
