// The search for a loop end whose following audio best resembles the audio
// at the loop start, so that the jump back to the start is smooth.
#include "engine/model/Zone.h"
#include "samples/core/Sample.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// The window is counted in frames, and the weight of its frame k is 0.998 to the power k: 1.0 at
// the jump itself and about 0.36 at frame 511, so the frames heard first after the jump count
// most.
constexpr int64_t Window = 512;
constexpr double WindowDecay = 0.998;
constexpr int64_t ShortestRange = 256;
// Scores can be negative, so the best starts far below zero; starting at 0 would reject a
// candidate whose audio only matches poorly.
constexpr double NoScore = -1.0e36;

} // namespace

int32_t Zone::FindLoopEnd(bool flagA, bool flagB, int32_t loopIndex, int32_t searchRange) const
{
    if (!flagA || !flagB || sample == nullptr || loopIndex < 0 || loopIndex >= LoopCount)
        return -1;
    const SampleLoop& loop = loops[loopIndex];
    const int64_t s = loop.loopStart;
    const int64_t len = loop.loopLength;
    const int64_t frames = sample->frameCount;
    const int64_t current = s + len;
    // The window shrinks when the loop starts less than 512 frames before the sample's end, and
    // falls below 1 when it starts at or past it.
    const int64_t w = std::min(Window, frames - s);
    const bool stereo = sample->channelCount == 2;
    auto value = [&](int32_t channel, int64_t frame) {
        return frame >= 0 && frame < frames ? double(sample->GetSampleFloat(int32_t(frame), channel, false)) : 0.0;
    };
    const double level = value(0, s);
    int64_t range = searchRange;
    // The search leaves room for a whole window after the end.
    range = std::min(range, frames - (s + len + w));
    if (range < ShortestRange || w < 1)
        return int32_t(current);

    const auto windowSize = static_cast<std::size_t>(w);
    std::vector<double> weights(windowSize), reference0(windowSize), reference1;
    double weight = 1.0;
    for (int64_t k = 0; k < w; ++k, weight *= WindowDecay) {
        weights[std::size_t(k)] = weight;
        reference0[std::size_t(k)] = value(0, s + k);
    }
    if (stereo) {
        reference1.resize(windowSize);
        for (int64_t k = 0; k < w; ++k)
            reference1[std::size_t(k)] = value(1, s + k);
    }

    double best0 = NoScore;
    double best1 = NoScore;
    int64_t bestLength = -1;
    for (int64_t length = len + 1; length < len + range; ++length) {
        const int64_t e = s + length;
        const double a = value(0, e - 1);
        const double b = value(0, e);
        // A crossing counts in either direction, at the frame that reaches or passes the level.
        // Leaving the level again does not count, so a touch gives one candidate.
        const bool meets = (a < level && level <= b) || (a > level && level >= b) || (a == level && level == b);
        if (!meets)
            continue;
        double score0 = 0.0;
        for (int64_t k = 0; k < w; ++k)
            score0 += value(0, e + k) * reference0[std::size_t(k)] * weights[std::size_t(k)];
        if (!stereo) {
            if (score0 > best0) {
                best0 = score0;
                bestLength = length;
            }
            continue;
        }
        double score1 = 0.0;
        for (int64_t k = 0; k < w; ++k)
            score1 += value(1, e + k) * reference1[std::size_t(k)] * weights[std::size_t(k)];
        // Both channels must beat their bests together: after 5 and 5, scores of 9 and 4 change
        // nothing. Equal scores keep the earlier, shorter loop.
        if (score1 > best1 && score0 > best0) {
            best0 = score0;
            best1 = score1;
            bestLength = length;
        }
    }
    return int32_t(bestLength < 0 ? current : s + bestLength);
}
