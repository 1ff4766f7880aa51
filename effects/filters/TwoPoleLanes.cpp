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
static_assert(Vectors * VectorLanes == TwoPoleLaneCount, "whole vectors");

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

// Frames i .. i + 3 of the first Count inputs as four vectors, frame f's
// lanes in x[f]; zeros in the lanes after them. Four loads and a transpose
// in place of sixteen loads.
template <int32_t Count>
void LoadFourFrames(const float* const* in, int32_t i, FloatLanes* x)
{
    __m128 r0 = _mm_loadu_ps(in[0] + i);
    __m128 r1 = Count > 1 ? _mm_loadu_ps(in[1] + i) : _mm_setzero_ps();
    __m128 r2 = Count > 2 ? _mm_loadu_ps(in[2] + i) : _mm_setzero_ps();
    __m128 r3 = Count > 3 ? _mm_loadu_ps(in[3] + i) : _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    x[0] = r0;
    x[1] = r1;
    x[2] = r2;
    x[3] = r3;
}

// The first Count lanes of four frames' vectors into frames i .. i + 3 of
// their outputs.
template <int32_t Count>
void StoreFourFrames(float* const* out, int32_t i, const FloatLanes* y)
{
    __m128 r0 = y[0], r1 = y[1], r2 = y[2], r3 = y[3];
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    _mm_storeu_ps(out[0] + i, r0);
    if constexpr (Count > 1)
        _mm_storeu_ps(out[1] + i, r1);
    if constexpr (Count > 2)
        _mm_storeu_ps(out[2] + i, r2);
    if constexpr (Count > 3)
        _mm_storeu_ps(out[3] + i, r3);
}

// The active lanes of vector v when the first Active lanes run.
template <int32_t Active>
constexpr int32_t LanesOf(int32_t v)
{
    return std::clamp(Active - VectorLanes * v, 0, VectorLanes);
}

// The lanes in their order, longest first, with where each stands in its
// plan.
struct LaneRun {
    const TwoPoleLane* order[TwoPoleLaneCount];
    int32_t frames[TwoPoleLaneCount];
    int32_t stretch[TwoPoleLaneCount];
    int32_t stretchEnd[TwoPoleLaneCount];
    const float* in[TwoPoleLaneCount];
    float* out[TwoPoleLaneCount];
};

// Lane L of v replaced by x, in registers: a lane written through memory
// would come back into the vector only once the store has left for the
// cache.
template <int32_t L>
FloatLanes WithLane(FloatLanes v, float x)
{
    static_assert(L >= 0 && L < VectorLanes);
    const __m128 mask =
        _mm_castsi128_ps(_mm_setr_epi32(L == 0 ? -1 : 0, L == 1 ? -1 : 0, L == 2 ? -1 : 0, L == 3 ? -1 : 0));
    return _mm_or_ps(_mm_andnot_ps(mask, v), _mm_and_ps(mask, _mm_set1_ps(x)));
}

template <int32_t L>
void SetLane(LaneCoefficients& k, const BiquadSection& section)
{
    k.b1 = WithLane<L>(k.b1, section.b1);
    k.b2 = WithLane<L>(k.b2, section.b2);
    k.a1 = WithLane<L>(k.a1, section.a1);
    k.a2 = WithLane<L>(k.a2, section.a2);
    k.b0 = WithLane<L>(k.b0, section.b0);
}

// Lane J takes the coefficients of its current stretch (zeros once it has
// ended, so that it runs on zeros). Inlined into the run, so that a
// stretch change costs no call and the run's coefficients need not be
// written out to memory for it to take their address.
template <int32_t J>
[[gnu::always_inline]] inline void TakeStretch(LaneRun& run, LaneCoefficients* k, bool ended)
{
    BiquadSection section;
    if (!ended) {
        const FilterPlan::Stretch& s = run.order[J]->plan->stretches[run.stretch[J]];
        run.stretchEnd[J] = s.offset + s.count;
        section = SectionOf(s);
    }
    SetLane<J % VectorLanes>(k[J / VectorLanes], section);
}

// Frames at .. to − 1 of the first Active lanes (to no further than the
// shortest one's end), each lane's plain section step, four frames at a
// time transposed in and out: every input is read before an output of its
// frames is written, so a lane's input and output may be one buffer. The
// lanes after the first Active run on zeros and write nothing.
template <int32_t Active, int32_t Used>
void RunStretch(LaneHistory* a, const LaneCoefficients* k, const LaneRun& run, int32_t at, int32_t to)
{
    int32_t i = at;
    for (; i + 4 <= to; i += 4) {
        FloatLanes x[Used][4];
        FloatLanes y[Used][4];
        [&]<int32_t... V>(std::integer_sequence<int32_t, V...>) {
            (LoadFourFrames<LanesOf<Active>(V)>(run.in + VectorLanes * V, i, x[V]), ...);
        }(std::make_integer_sequence<int32_t, Used>());
#pragma GCC unroll 4
        for (int32_t f = 0; f < 4; ++f)
#pragma GCC unroll 4
            for (int32_t v = 0; v < Used; ++v) {
                y[v][f] = SectionOutput(k[v], a[v].x[0], a[v].y[0], x[v][f]);
                PushSection(a[v], 0, x[v][f], y[v][f]);
            }
        [&]<int32_t... V>(std::integer_sequence<int32_t, V...>) {
            (StoreFourFrames<LanesOf<Active>(V)>(run.out + VectorLanes * V, i, y[V]), ...);
        }(std::make_integer_sequence<int32_t, Used>());
    }
    for (; i < to; ++i)
        [&]<int32_t... V>(std::integer_sequence<int32_t, V...>) {
            FloatLanes x[Used] = {GatherLanes<LanesOf<Active>(V)>(run.in + VectorLanes * V, i)...};
            FloatLanes y[Used];
#pragma GCC unroll 4
            for (int32_t v = 0; v < Used; ++v) {
                y[v] = SectionOutput(k[v], a[v].x[0], a[v].y[0], x[v]);
                PushSection(a[v], 0, x[v], y[v]);
            }
#pragma GCC unroll 4
            for (int32_t v = 0; v < Used; ++v)
                for (int32_t j = 0; j < LanesOf<Active>(v); ++j)
                    run.out[VectorLanes * v + j][i] = y[v][j];
        }(std::make_integer_sequence<int32_t, Used>());
}

// The first Active lanes from frame at to the end of the shortest of them
// (the last), each lane moving on to its next stretch where one ends: the
// histories and coefficients stay in registers through the lanes' stretch
// changes, which come every few frames when the lanes' control grids lie
// apart. The lanes' stretches that end there are moved on as well.
template <int32_t Active>
void RunFrames(LaneHistory* h, LaneCoefficients* k, LaneRun& run, int32_t at)
{
    constexpr int32_t Used = (Active + VectorLanes - 1) / VectorLanes;
    const int32_t to = run.frames[Active - 1];
    LaneHistory a[Used];
    LaneCoefficients c[Used];
#pragma GCC unroll 4
    for (int32_t v = 0; v < Used; ++v) {
        a[v] = h[v];
        c[v] = k[v];
    }
    while (at < to) {
        // The run to the nearest end of a lane's stretch.
        int32_t end = run.stretchEnd[0];
        for (int32_t j = 1; j < Active; ++j)
            end = std::min(end, run.stretchEnd[j]);
        RunStretch<Active, Used>(a, c, run, at, end);
        at = end;
        [&]<int32_t... J>(std::integer_sequence<int32_t, J...>) {
            (((run.stretchEnd[J] == at && at < run.frames[J]) ? (++run.stretch[J], TakeStretch<J>(run, c, false))
                                                               : void()),
             ...);
        }(std::make_integer_sequence<int32_t, Active>());
    }
#pragma GCC unroll 4
    for (int32_t v = 0; v < Used; ++v) {
        h[v] = a[v];
        k[v] = c[v];
    }
}

template <int32_t... Counts>
void RunFramesOf(std::integer_sequence<int32_t, Counts...>, int32_t active, LaneHistory* h, LaneCoefficients* k,
                 LaneRun& run, int32_t at)
{
    ((active == Counts + 1 ? RunFrames<Counts + 1>(h, k, run, at) : void()), ...);
}

// Lane j's coefficients, taken or cleared, for a runtime j.
template <int32_t... J>
void TakeStretchOf(std::integer_sequence<int32_t, J...>, int32_t j, LaneRun& run, LaneCoefficients* k, bool ended)
{
    ((j == J ? TakeStretch<J>(run, k, ended) : void()), ...);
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
    LaneRun run;
    // (An insertion sort: std::stable_sort may allocate.)
    for (int32_t l = 0; l < count; ++l) {
        int32_t j = l;
        for (; j > 0 && PlannedFrames(*run.order[j - 1]->plan) < PlannedFrames(*lanes[l].plan); --j)
            run.order[j] = run.order[j - 1];
        run.order[j] = &lanes[l];
    }
    alignas(16) float history[4][TwoPoleLaneCount] = {};
    for (int32_t j = 0; j < count; ++j) {
        TwoPoleFilterDsp& filter = *run.order[j]->filter;
        run.frames[j] = PlannedFrames(*run.order[j]->plan);
        run.stretch[j] = 0;
        run.stretchEnd[j] = 0;
        run.in[j] = filter.input[0];
        run.out[j] = filter.output[0];
        const SectionHistory<1>& s = filter.state[0];
        history[0][j] = s.x[0][0];
        history[1][j] = s.x[0][1];
        history[2][j] = s.y[0][0];
        history[3][j] = s.y[0][1];
    }
    LaneHistory h[Vectors];
    LaneCoefficients k[Vectors];
    for (int32_t v = 0; v < Vectors; ++v) {
        h[v].x[0][0] = _mm_load_ps(history[0] + VectorLanes * v);
        h[v].x[0][1] = _mm_load_ps(history[1] + VectorLanes * v);
        h[v].y[0][0] = _mm_load_ps(history[2] + VectorLanes * v);
        h[v].y[0][1] = _mm_load_ps(history[3] + VectorLanes * v);
        k[v] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
    }
    constexpr auto EveryLane = std::make_integer_sequence<int32_t, TwoPoleLaneCount>();
    // Each lane's coefficients: a lane whose stretch ends takes its next
    // stretch's, the others keep theirs.
    for (int32_t j = 0; j < count; ++j)
        if (run.frames[j] > 0)
            TakeStretchOf(EveryLane, j, run, k, false);
    int32_t active = count;
    for (int32_t at = 0;;) {
        // Lanes that have ended keep the state they reached; their lane
        // runs on zeros with zero coefficients from then on.
        while (active > 0 && run.frames[active - 1] <= at) {
            --active;
            const LaneHistory& lane = h[active / VectorLanes];
            const int32_t l = active % VectorLanes;
            SectionHistory<1>& s = run.order[active]->filter->state[0];
            s.x[0][0] = lane.x[0][0][l];
            s.x[0][1] = lane.x[0][1][l];
            s.y[0][0] = lane.y[0][0][l];
            s.y[0][1] = lane.y[0][1][l];
            TakeStretchOf(EveryLane, active, run, k, true);
        }
        if (active == 0)
            break;
        RunFramesOf(EveryLane, active, h, k, run, at);
        at = run.frames[active - 1];
    }
}
