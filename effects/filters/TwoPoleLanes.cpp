#include "effects/filters/TwoPoleLanes.h"

#include "dsp/src/SimdFlag.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

struct LaneCoefficients {
    FloatLanes b1, b2, a1, a2, b0;
};
using LaneHistory = SectionHistory<1, FloatLanes>;

constexpr int32_t VectorLanes = 4;
constexpr int32_t Vectors = TwoPoleLaneCount / VectorLanes;
static_assert(Vectors * VectorLanes == TwoPoleLaneCount && Vectors <= 2, "whole vectors, at most two");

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

// Lane i of the first Count inputs, zeros after them.
template <int32_t Count>
FloatLanes GatherLanes(const float* const* in, int32_t i)
{
    return _mm_setr_ps(in[0][i], Count > 1 ? in[1][i] : 0.0f, Count > 2 ? in[2][i] : 0.0f,
                       Count > 3 ? in[3][i] : 0.0f);
}

// Frames from .. to − 1 of the first Active lanes; the lanes after them
// run on zeros and write nothing. Past four lanes the second vector's
// recursion runs beside the first's.
template <int32_t Active>
void RunFrames(LaneHistory* h, const LaneCoefficients* k, const float* const* in, float* const* out, int32_t from,
               int32_t to)
{
    constexpr int32_t First = Active < VectorLanes ? Active : VectorLanes;
    constexpr int32_t Second = Active - First;
    // The histories in locals: the output stores cannot touch them.
    LaneHistory a = h[0];
    LaneHistory b = Second > 0 ? h[Vectors - 1] : LaneHistory{};
    for (int32_t i = from; i < to; ++i) {
        const FloatLanes x = GatherLanes<First>(in, i);
        const FloatLanes y = SectionOutput(k[0], a.x[0], a.y[0], x);
        PushSection(a, 0, x, y);
        if constexpr (Second > 0) {
            const FloatLanes x2 = GatherLanes<Second>(in + VectorLanes, i);
            const FloatLanes y2 = SectionOutput(k[Vectors - 1], b.x[0], b.y[0], x2);
            PushSection(b, 0, x2, y2);
            for (int32_t j = 0; j < Second; ++j)
                out[VectorLanes + j][i] = y2[j];
        }
        for (int32_t j = 0; j < First; ++j)
            out[j][i] = y[j];
    }
    h[0] = a;
    if constexpr (Second > 0)
        h[Vectors - 1] = b;
}

template <int32_t... Counts>
void RunFramesOf(std::integer_sequence<int32_t, Counts...>, int32_t active, LaneHistory* h,
                 const LaneCoefficients* k, const float* const* in, float* const* out, int32_t from, int32_t to)
{
    ((active == Counts + 1 ? RunFrames<Counts + 1>(h, k, in, out, from, to) : void()), ...);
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
    LaneHistory h[Vectors];
    for (int32_t v = 0; v < Vectors; ++v) {
        h[v].x[0][0] = _mm_load_ps(history[0] + VectorLanes * v);
        h[v].x[0][1] = _mm_load_ps(history[1] + VectorLanes * v);
        h[v].y[0][0] = _mm_load_ps(history[2] + VectorLanes * v);
        h[v].y[0][1] = _mm_load_ps(history[3] + VectorLanes * v);
    }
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
            const LaneHistory& lane = h[active / VectorLanes];
            const int32_t l = active % VectorLanes;
            SectionHistory<1>& s = order[active]->filter->state[0];
            s.x[0][0] = lane.x[0][0][l];
            s.x[0][1] = lane.x[0][1][l];
            s.y[0][0] = lane.y[0][0][l];
            s.y[0][1] = lane.y[0][1][l];
            for (auto& row : coefficients)
                row[active] = 0.0f;
        }
        if (active == 0)
            break;
        // The run to the nearest end of a lane's stretch.
        int32_t end = stretchEnd[0];
        for (int32_t j = 1; j < active; ++j)
            end = std::min(end, stretchEnd[j]);
        LaneCoefficients k[Vectors];
        for (int32_t v = 0; v < Vectors; ++v)
            k[v] = {_mm_load_ps(coefficients[0] + VectorLanes * v), _mm_load_ps(coefficients[1] + VectorLanes * v),
                    _mm_load_ps(coefficients[2] + VectorLanes * v), _mm_load_ps(coefficients[3] + VectorLanes * v),
                    _mm_load_ps(coefficients[4] + VectorLanes * v)};
        RunFramesOf(std::make_integer_sequence<int32_t, TwoPoleLaneCount>(), active, h, k, in, out, at, end);
        at = end;
        for (int32_t j = 0; j < active; ++j)
            if (stretchEnd[j] == at && at < frames[j]) {
                ++stretch[j];
                take(j);
            }
    }
}
