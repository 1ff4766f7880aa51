#include "effects/filters/TwoPoleLanes.h"

#include "dsp/src/SimdFlag.h"

#include <algorithm>
#include <cstring>

namespace {

struct LaneCoefficients {
    FloatLanes b1, b2, a1, a2, b0;
};
using LaneHistory = SectionHistory<1, FloatLanes>;

BiquadSection SectionOf(const FilterPlan::Stretch& stretch)
{
    static_assert(sizeof(BiquadSection) <= sizeof stretch.coefficients.values);
    BiquadSection k;
    std::memcpy(&k, stretch.coefficients.values, sizeof k);
    return k;
}

int32_t PlannedFrames(const FilterPlan& plan)
{
    if (plan.stretchCount <= 0)
        return 0;
    const FilterPlan::Stretch& last = plan.stretches[plan.stretchCount - 1];
    return last.offset + last.count;
}

// The filter's own one-channel kernel over each stretch.
void RunAlone(const TwoPoleLane& lane)
{
    TwoPoleFilterDsp& filter = *lane.filter;
    for (int32_t s = 0; s < lane.plan->stretchCount; ++s) {
        const FilterPlan::Stretch& stretch = lane.plan->stretches[s];
        const BiquadSection k = SectionOf(stretch);
        RunChannel<BiquadKernel, true>(filter.state[0], &k, filter.input[0] + stretch.offset,
                                       filter.output[0] + stretch.offset, stretch.count, 0.0f, 1.0f);
    }
}

// Frames from .. to − 1 of the first Active lanes; the lanes after them
// run on zeros and write nothing.
template <int32_t Active>
void RunFrames(LaneHistory& h, const LaneCoefficients& k, const float* const* in, float* const* out, int32_t from,
               int32_t to)
{
    for (int32_t i = from; i < to; ++i) {
        const FloatLanes x = _mm_setr_ps(in[0][i], Active > 1 ? in[1][i] : 0.0f, Active > 2 ? in[2][i] : 0.0f,
                                         Active > 3 ? in[3][i] : 0.0f);
        const FloatLanes y = SectionOutput(k, h.x[0], h.y[0], x);
        PushSection(h, 0, x, y);
        for (int32_t j = 0; j < Active; ++j)
            out[j][i] = y[j];
    }
}

void RunFramesOf(int32_t active, LaneHistory& h, const LaneCoefficients& k, const float* const* in,
                 float* const* out, int32_t from, int32_t to)
{
    switch (active) {
    case 4:
        RunFrames<4>(h, k, in, out, from, to);
        break;
    case 3:
        RunFrames<3>(h, k, in, out, from, to);
        break;
    case 2:
        RunFrames<2>(h, k, in, out, from, to);
        break;
    default:
        RunFrames<1>(h, k, in, out, from, to);
        break;
    }
}

} // namespace

void RunTwoPoleLanes(const TwoPoleLane* lanes, int32_t count)
{
    count = std::clamp(count, 0, TwoPoleLaneCount);
    if (count == 1 || !SseAvailable) {
        for (int32_t l = 0; l < count; ++l)
            RunAlone(lanes[l]);
        return;
    }
    // The longest lanes first: the lanes still running are then always the
    // first ones, and a lane that ends leaves the vector from its end.
    const TwoPoleLane* order[TwoPoleLaneCount];
    int32_t frames[TwoPoleLaneCount];
    // (An insertion sort: std::stable_sort may allocate.)
    for (int32_t l = 0; l < count; ++l) {
        int32_t j = l;
        for (; j > 0 && PlannedFrames(*order[j - 1]->plan) < PlannedFrames(*lanes[l].plan); --j)
            order[j] = order[j - 1];
        order[j] = &lanes[l];
    }
    const float* in[TwoPoleLaneCount];
    float* out[TwoPoleLaneCount];
    int32_t stretch[TwoPoleLaneCount] = {};
    alignas(16) float history[4][TwoPoleLaneCount] = {};
    for (int32_t j = 0; j < count; ++j) {
        TwoPoleFilterDsp& filter = *order[j]->filter;
        frames[j] = PlannedFrames(*order[j]->plan);
        in[j] = filter.input[0];
        out[j] = filter.output[0];
        const SectionHistory<1>& s = filter.state[0];
        history[0][j] = s.x[0][0];
        history[1][j] = s.x[0][1];
        history[2][j] = s.y[0][0];
        history[3][j] = s.y[0][1];
    }
    LaneHistory h;
    h.x[0][0] = _mm_load_ps(history[0]);
    h.x[0][1] = _mm_load_ps(history[1]);
    h.y[0][0] = _mm_load_ps(history[2]);
    h.y[0][1] = _mm_load_ps(history[3]);
    // Each lane's coefficients, one row per coefficient: a lane whose
    // stretch ends takes its next stretch's, the others keep theirs.
    alignas(16) float coefficients[5][TwoPoleLaneCount] = {};
    int32_t stretchEnd[TwoPoleLaneCount];
    auto take = [&](int32_t j) {
        const FilterPlan::Stretch& s = order[j]->plan->stretches[stretch[j]];
        stretchEnd[j] = s.offset + s.count;
        const BiquadSection section = SectionOf(s);
        coefficients[0][j] = section.b1;
        coefficients[1][j] = section.b2;
        coefficients[2][j] = section.a1;
        coefficients[3][j] = section.a2;
        coefficients[4][j] = section.b0;
    };
    int32_t active = count;
    for (int32_t j = 0; j < active; ++j)
        if (frames[j] > 0)
            take(j);
    for (int32_t at = 0;;) {
        // Lanes that have ended keep the state they reached; their lane
        // runs on zeros with zero coefficients from then on.
        while (active > 0 && frames[active - 1] <= at) {
            --active;
            SectionHistory<1>& s = order[active]->filter->state[0];
            s.x[0][0] = h.x[0][0][active];
            s.x[0][1] = h.x[0][1][active];
            s.y[0][0] = h.y[0][0][active];
            s.y[0][1] = h.y[0][1][active];
            for (auto& row : coefficients)
                row[active] = 0.0f;
        }
        if (active == 0)
            break;
        // The run to the nearest end of a lane's stretch.
        int32_t end = stretchEnd[0];
        for (int32_t j = 1; j < active; ++j)
            end = std::min(end, stretchEnd[j]);
        const LaneCoefficients k = {_mm_load_ps(coefficients[0]), _mm_load_ps(coefficients[1]),
                                    _mm_load_ps(coefficients[2]), _mm_load_ps(coefficients[3]),
                                    _mm_load_ps(coefficients[4])};
        RunFramesOf(active, h, k, in, out, at, end);
        at = end;
        for (int32_t j = 0; j < active; ++j)
            if (stretchEnd[j] == at && at < frames[j]) {
                ++stretch[j];
                take(j);
            }
    }
}
