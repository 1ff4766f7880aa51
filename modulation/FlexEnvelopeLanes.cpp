#include "modulation/FlexEnvelopeLanes.h"

#include <algorithm>
#include <cstring>
#include <immintrin.h>

namespace {

// The smoothing of FlexEnvelope's steps.
constexpr float Smoothing = 0.1f;
constexpr int32_t Chunk = FlexEnvelopeLanes::ChunkFrames;

// One step of a vector of lanes: s ← s + d, y ← y + 0.1 (s − y). Masked: a
// lane moves only from its own first step on (the others keep s and y),
// for the first chunk, in which the lanes begin at their own places.
template <bool Masked>
__m128 Step(__m128& s, __m128& y, __m128 d, __m128i from, int32_t t)
{
    __m128 nextS = _mm_add_ps(s, d);
    __m128 nextY = _mm_add_ps(y, _mm_mul_ps(_mm_set1_ps(Smoothing), _mm_sub_ps(nextS, y)));
    if constexpr (Masked) {
        // Lanes whose first step lies ahead: begin > t.
        const __m128 waiting = _mm_castsi128_ps(_mm_cmpgt_epi32(from, _mm_set1_epi32(t)));
        nextS = _mm_or_ps(_mm_and_ps(waiting, s), _mm_andnot_ps(waiting, nextS));
        nextY = _mm_or_ps(_mm_and_ps(waiting, y), _mm_andnot_ps(waiting, nextY));
    }
    s = nextS;
    y = nextY;
    return nextY;
}

// Steps first..end − 1 of the lanes' common time, for every lane of
// Vectors vectors, each lane's y into its row at its own time: four steps
// at a time turned into four samples of each lane, then one at a time.
template <int32_t Vectors, bool Masked>
void RunLanes(float* line, float* value, const float* d, const int32_t* begin, float* const* rows, int32_t first,
              int32_t end)
{
    __m128 s[Vectors], y[Vectors], step[Vectors];
    __m128i from[Vectors];
    for (int32_t v = 0; v < Vectors; ++v) {
        s[v] = _mm_load_ps(line + 4 * v);
        y[v] = _mm_load_ps(value + 4 * v);
        step[v] = _mm_load_ps(d + 4 * v);
        from[v] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + 4 * v));
    }
    int32_t t = first;
    for (; t + 4 <= end; t += 4) {
        __m128 out[Vectors][4];
        for (int32_t j = 0; j < 4; ++j)
            for (int32_t v = 0; v < Vectors; ++v)
                out[v][j] = Step<Masked>(s[v], y[v], step[v], from[v], t + j);
        for (int32_t v = 0; v < Vectors; ++v) {
            _MM_TRANSPOSE4_PS(out[v][0], out[v][1], out[v][2], out[v][3]);
            for (int32_t lane = 0; lane < 4; ++lane)
                _mm_storeu_ps(rows[4 * v + lane] + t, out[v][lane]);
        }
    }
    for (; t < end; ++t)
        for (int32_t v = 0; v < Vectors; ++v) {
            const __m128 next = Step<Masked>(s[v], y[v], step[v], from[v], t);
            float* const* row = rows + 4 * v;
            _mm_store_ss(row[0] + t, next);
            _mm_store_ss(row[1] + t, _mm_shuffle_ps(next, next, 1));
            _mm_store_ss(row[2] + t, _mm_shuffle_ps(next, next, 2));
            _mm_store_ss(row[3] + t, _mm_shuffle_ps(next, next, 3));
        }
    for (int32_t v = 0; v < Vectors; ++v) {
        _mm_store_ps(line + 4 * v, s[v]);
        _mm_store_ps(value + 4 * v, y[v]);
    }
}

template <int32_t Vectors>
void RunLanes(bool masked, float* line, float* value, const float* d, const int32_t* begin, float* const* rows,
              int32_t first, int32_t end)
{
    if (masked)
        RunLanes<Vectors, true>(line, value, d, begin, rows, first, end);
    else
        RunLanes<Vectors, false>(line, value, d, begin, rows, first, end);
}

// As many vectors as the lanes fill; the smoothing chains of the vectors
// overlap one another.
void RunLanes(int32_t vectors, bool masked, float* line, float* value, const float* d, const int32_t* begin,
              float* const* rows, int32_t first, int32_t end)
{
    static_assert(FlexEnvelopeLanes::Lanes == 16, "four vectors of four lanes");
    switch (vectors) {
    case 1:
        RunLanes<1>(masked, line, value, d, begin, rows, first, end);
        break;
    case 2:
        RunLanes<2>(masked, line, value, d, begin, rows, first, end);
        break;
    case 3:
        RunLanes<3>(masked, line, value, d, begin, rows, first, end);
        break;
    default:
        RunLanes<4>(masked, line, value, d, begin, rows, first, end);
        break;
    }
}

// The same steps eight lanes to a vector where the processor has AVX: half
// the operations of the four-lane vectors, and two vectors' state and four
// steps' values fit in the registers. Built for AVX function by function,
// the same single-precision operations in the same order; the mask is the
// same choice of each lane's old or new values.
#define WIDE __attribute__((target("avx")))

// The step at time t (in every lane).
template <bool Masked>
WIDE __m256 WideStep(__m256& s, __m256& y, __m256 d, __m256 from, __m256 t)
{
    __m256 nextS = _mm256_add_ps(s, d);
    __m256 nextY = _mm256_add_ps(y, _mm256_mul_ps(_mm256_set1_ps(Smoothing), _mm256_sub_ps(nextS, y)));
    if constexpr (Masked) {
        // Lanes whose first step lies ahead: begin > t (both small whole
        // numbers, exact as floats).
        const __m256 waiting = _mm256_cmp_ps(from, t, _CMP_GT_OQ);
        nextS = _mm256_blendv_ps(nextS, s, waiting);
        nextY = _mm256_blendv_ps(nextY, y, waiting);
    }
    s = nextS;
    y = nextY;
    return nextY;
}

// One step's value of eight lanes, each into its row at t.
WIDE void StoreWideStep(__m256 next, float* const* row, int32_t t)
{
    const __m128 low = _mm256_castps256_ps128(next), high = _mm256_extractf128_ps(next, 1);
    _mm_store_ss(row[0] + t, low);
    _mm_store_ss(row[1] + t, _mm_shuffle_ps(low, low, 1));
    _mm_store_ss(row[2] + t, _mm_shuffle_ps(low, low, 2));
    _mm_store_ss(row[3] + t, _mm_shuffle_ps(low, low, 3));
    _mm_store_ss(row[4] + t, high);
    _mm_store_ss(row[5] + t, _mm_shuffle_ps(high, high, 1));
    _mm_store_ss(row[6] + t, _mm_shuffle_ps(high, high, 2));
    _mm_store_ss(row[7] + t, _mm_shuffle_ps(high, high, 3));
}

// RunLanes in vectors of eight lanes: four steps at a time, each half of
// the vectors turned as the four-lane form turns its vectors, then one at
// a time.
template <int32_t Vectors, bool Masked>
WIDE void RunWideLanes(float* line, float* value, const float* d, const int32_t* begin, float* const* rows,
                       int32_t first, int32_t end)
{
    __m256 s[Vectors], y[Vectors], step[Vectors], from[Vectors];
    for (int32_t v = 0; v < Vectors; ++v) {
        s[v] = _mm256_load_ps(line + 8 * v);
        y[v] = _mm256_load_ps(value + 8 * v);
        step[v] = _mm256_load_ps(d + 8 * v);
        from[v] = _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(begin + 8 * v)));
    }
    // The time as floats, counted on only where the lanes are masked.
    const __m256 one = _mm256_set1_ps(1.0f);
    __m256 time = _mm256_set1_ps(float(first));
    int32_t t = first;
    for (; t + 4 <= end; t += 4) {
        __m256 out[Vectors][4];
        for (int32_t j = 0; j < 4; ++j) {
            for (int32_t v = 0; v < Vectors; ++v)
                out[v][j] = WideStep<Masked>(s[v], y[v], step[v], from[v], time);
            if constexpr (Masked)
                time = _mm256_add_ps(time, one);
        }
        for (int32_t v = 0; v < Vectors; ++v) {
            // Within each half: row j of lanes 0..3 to the four steps of
            // lane j (as _MM_TRANSPOSE4_PS).
            const __m256 a = _mm256_unpacklo_ps(out[v][0], out[v][1]), b = _mm256_unpacklo_ps(out[v][2], out[v][3]);
            const __m256 c = _mm256_unpackhi_ps(out[v][0], out[v][1]), e = _mm256_unpackhi_ps(out[v][2], out[v][3]);
            const __m256 lanes[4] = {_mm256_shuffle_ps(a, b, 0x44), _mm256_shuffle_ps(a, b, 0xEE),
                                     _mm256_shuffle_ps(c, e, 0x44), _mm256_shuffle_ps(c, e, 0xEE)};
            float* const* row = rows + 8 * v;
            for (int32_t lane = 0; lane < 4; ++lane) {
                _mm_storeu_ps(row[lane] + t, _mm256_castps256_ps128(lanes[lane]));
                _mm_storeu_ps(row[lane + 4] + t, _mm256_extractf128_ps(lanes[lane], 1));
            }
        }
    }
    for (; t < end; ++t) {
        for (int32_t v = 0; v < Vectors; ++v)
            StoreWideStep(WideStep<Masked>(s[v], y[v], step[v], from[v], time), rows + 8 * v, t);
        if constexpr (Masked)
            time = _mm256_add_ps(time, one);
    }
    for (int32_t v = 0; v < Vectors; ++v) {
        _mm256_store_ps(line + 8 * v, s[v]);
        _mm256_store_ps(value + 8 * v, y[v]);
    }
}

#undef WIDE

void RunWideLanes(int32_t vectors, bool masked, float* line, float* value, const float* d, const int32_t* begin,
                  float* const* rows, int32_t first, int32_t end)
{
    static_assert(FlexEnvelopeLanes::Lanes == 16, "two vectors of eight lanes");
    if (vectors == 1) {
        if (masked)
            RunWideLanes<1, true>(line, value, d, begin, rows, first, end);
        else
            RunWideLanes<1, false>(line, value, d, begin, rows, first, end);
    } else {
        if (masked)
            RunWideLanes<2, true>(line, value, d, begin, rows, first, end);
        else
            RunWideLanes<2, false>(line, value, d, begin, rows, first, end);
    }
}

// StartChunk's step law for every lane that starts a chunk at t and ends
// no segment there (more than one chunk left), four lanes at a time: V ←
// V·m + a, one chunk fewer left, d = (V − s)·factor, with the same double
// operations in the same order; every other lane keeps its values.
void StartRunningChunks(int32_t t, const int32_t* begin, const int32_t* end, int32_t* chunksLeft, double* chunkValue,
                        const double* multiplier, const double* addend, const float* line, const float* chunkFactor,
                        float* d)
{
    const __m128i time = _mm_set1_epi32(t);
    for (int32_t i = 0; i < FlexEnvelopeLanes::Lanes; i += 4) {
        const __m128i left = _mm_load_si128(reinterpret_cast<const __m128i*>(chunksLeft + i));
        // begin ≤ t < end, and more than one chunk left.
        const __m128i starts = _mm_and_si128(
            _mm_and_si128(_mm_cmpgt_epi32(_mm_add_epi32(time, _mm_set1_epi32(1)),
                                          _mm_load_si128(reinterpret_cast<const __m128i*>(begin + i))),
                          _mm_cmpgt_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(end + i)), time)),
            _mm_cmpgt_epi32(left, _mm_set1_epi32(1)));
        if (_mm_movemask_epi8(starts) == 0)
            continue;
        _mm_store_si128(reinterpret_cast<__m128i*>(chunksLeft + i), _mm_add_epi32(left, starts));
        const __m128 s = _mm_load_ps(line + i), factor = _mm_load_ps(chunkFactor + i);
        __m128 increments[2];
        for (int32_t h = 0; h < 2; ++h) {
            double* v = chunkValue + i + 2 * h;
            const __m128d mask = _mm_castsi128_pd(h == 0 ? _mm_unpacklo_epi32(starts, starts)
                                                         : _mm_unpackhi_epi32(starts, starts));
            const __m128d old = _mm_load_pd(v);
            const __m128d next = _mm_add_pd(_mm_mul_pd(old, _mm_load_pd(multiplier + i + 2 * h)),
                                            _mm_load_pd(addend + i + 2 * h));
            _mm_store_pd(v, _mm_or_pd(_mm_and_pd(mask, next), _mm_andnot_pd(mask, old)));
            const __m128 pairS = h == 0 ? s : _mm_movehl_ps(s, s);
            const __m128 pairFactor = h == 0 ? factor : _mm_movehl_ps(factor, factor);
            increments[h] = _mm_cvtpd_ps(_mm_mul_pd(_mm_sub_pd(next, _mm_cvtps_pd(pairS)), _mm_cvtps_pd(pairFactor)));
        }
        const __m128 increment = _mm_movelh_ps(increments[0], increments[1]);
        const __m128 mask = _mm_castsi128_ps(starts);
        _mm_store_ps(d + i, _mm_or_ps(_mm_and_ps(mask, increment), _mm_andnot_ps(mask, _mm_load_ps(d + i))));
    }
}

} // namespace

bool FlexEnvelopeLanes::WideAvailable()
{
    static const bool available = __builtin_cpu_supports("avx");
    return available;
}

void FlexEnvelopeLanes::Clear()
{
    // An envelope whose block was never asked for is put back as it was,
    // pointing nowhere: its voice may be rendered by another thread next,
    // while this renderer works for the voices of its own.
    for (Lane& lane : lanes_) {
        if (lane.envelope != nullptr && lane.envelope->lanes == this)
            lane.envelope->lanes = nullptr;
        lane.envelope = nullptr;
    }
    laneCount_ = 0;
}

void FlexEnvelopeLanes::Render(FlexEnvelope* const* envelopes, const int32_t* counts, int32_t count)
{
    Clear();
    // Each lane's straight line, smoothed value and increment, and the
    // common time of its first and after its last sample; lanes past the
    // count run on zeros and write into their own rows.
    alignas(32) float line[Lanes] = {}, value[Lanes] = {}, d[Lanes] = {};
    alignas(32) int32_t begin[Lanes] = {};
    alignas(16) int32_t end[Lanes] = {};
    // Each lane's step law beside it: the chunk value, m and a, the chunks
    // left in the segment and the chunk factor, taken from the envelope and
    // given back to it only where a segment ends and where the lane ends.
    alignas(16) double chunkValue[Lanes] = {}, multiplier[Lanes] = {}, addend[Lanes] = {};
    alignas(16) int32_t chunksLeft[Lanes] = {};
    alignas(16) float chunkFactor[Lanes] = {};
    float* rows[Lanes];
    int32_t last = 0;
    int32_t lanes = 0;
    for (int32_t i = 0; i < count && lanes < Lanes; ++i) {
        FlexEnvelope& envelope = *envelopes[i];
        // Only chunks of the common size line up, and a running chunk only
        // where less than one of them is left: the lanes start a chunk at a
        // lane's first step only with none left, and one begun at another
        // size, its state taken over, may run on longer.
        if (envelope.chunkSize != Chunk || envelope.samplesLeft >= Chunk)
            continue;
        Lane& lane = lanes_[lanes];
        lane.envelope = &envelope;
        lane.count = std::clamp(counts[i], 0, Modulator::BlockFrames);
        lane.start = envelope.Capture();
        line[lanes] = envelope.interpolated;
        value[lanes] = envelope.y;
        d[lanes] = envelope.increment;
        chunkValue[lanes] = envelope.value;
        multiplier[lanes] = envelope.multiplier;
        addend[lanes] = envelope.addend;
        chunksLeft[lanes] = envelope.chunksLeft;
        chunkFactor[lanes] = envelope.chunkFactor;
        // The lanes' chunks start together: a lane with samples left in
        // its chunk begins that many before the common chunk's end.
        const int32_t left = std::clamp(envelope.samplesLeft, 0, Chunk - 1);
        begin[lanes] = left == 0 ? 0 : Chunk - left;
        end[lanes] = begin[lanes] + lane.count;
        last = std::max(last, end[lanes]);
        ++lanes;
    }
    for (int32_t i = 0; i < Lanes; ++i)
        rows[i] = samples_ + i * RowFrames + Chunk - begin[i];
    laneCount_ = lanes;
    const bool wideLanes = wide && WideAvailable();
    const int32_t vectors = wideLanes ? (lanes + 7) / 8 : (lanes + 3) / 4;
    for (int32_t t = 0; t < last;) {
        // A chunk starts for every lane inside its samples: StartChunk's
        // operations, on the envelope itself only where its segment ends.
        if (t % Chunk == 0) {
            int32_t ending[Lanes];
            int32_t endings = 0;
            for (int32_t i = 0; i < lanes; ++i)
                if (begin[i] <= t && t < end[i] && chunksLeft[i] <= 1)
                    ending[endings++] = i;
            StartRunningChunks(t, begin, end, chunksLeft, chunkValue, multiplier, addend, line, chunkFactor, d);
            for (int32_t k = 0; k < endings; ++k) {
                const int32_t i = ending[k];
                FlexEnvelope& envelope = *lanes_[i].envelope;
                envelope.value = chunkValue[i];
                envelope.chunksLeft = chunksLeft[i];
                envelope.interpolated = line[i];
                envelope.StartChunk();
                chunkValue[i] = envelope.value;
                multiplier[i] = envelope.multiplier;
                addend[i] = envelope.addend;
                chunksLeft[i] = envelope.chunksLeft;
                d[i] = envelope.increment;
            }
        }
        // On to the next chunk or the next lane's end.
        int32_t stop = std::min(last, (t / Chunk + 1) * Chunk);
        for (int32_t i = 0; i < lanes; ++i)
            if (end[i] > t)
                stop = std::min(stop, end[i]);
        const bool masked = t < Chunk;
        if (wideLanes)
            RunWideLanes(vectors, masked, line, value, d, begin, rows, t, stop);
        else
            RunLanes(vectors, masked, line, value, d, begin, rows, t, stop);
        t = stop;
        for (int32_t i = 0; i < lanes; ++i)
            if (end[i] == t && lanes_[i].count > 0) {
                FlexEnvelope& envelope = *lanes_[i].envelope;
                envelope.interpolated = line[i];
                envelope.y = value[i];
                envelope.value = chunkValue[i];
                envelope.chunksLeft = chunksLeft[i];
                envelope.increment = d[i];
                envelope.samplesLeft = (Chunk - t % Chunk) % Chunk;
                lanes_[i].end = envelope.Capture();
            }
    }
    for (int32_t i = 0; i < lanes; ++i) {
        lanes_[i].envelope->Restore(lanes_[i].start);
        lanes_[i].envelope->lanes = this;
        rows_[i] = rows[i] + begin[i];
    }
}

bool FlexEnvelopeLanes::Adopt(FlexEnvelope& envelope, float* out, int32_t n)
{
    for (int32_t i = 0; i < laneCount_; ++i) {
        Lane& lane = lanes_[i];
        if (lane.envelope != &envelope)
            continue;
        lane.envelope = nullptr;
        if (n != lane.count || !(envelope.Capture() == lane.start))
            return false;
        // A block of no samples leaves the envelope where it stands.
        if (n <= 0)
            return true;
        std::memcpy(out, rows_[i], size_t(n) * sizeof(float));
        envelope.Restore(lane.end);
        return true;
    }
    return false;
}
