// The four kernels through which a modulator's signal reaches a target of a
// voice. Each works in runs with one amount (the target's intensity, after
// intensity modulation, clamped to [-1, 1]): the whole block, or while an
// intensity signal is present one run per 32-sample control period. Where
// the SSE flag is set and signal and output lie equally far from a 16-byte
// boundary, a run goes four samples at a time from the boundary on through
// the same float operations as the scalar loop, so both give the same
// values to the last bit; the control-rate kernels make four values at a
// time from samples a step apart too.
#include "modulation/Modulator.h"

#include "dsp/src/SaturatingCast.h"
#include "dsp/src/SimdFlag.h"
#include "effects/base/ModuleClassId.h"
#include "modulation/OctaveTable.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <emmintrin.h>
#include <type_traits>

namespace {

// The series constants of the fast exponential.
constexpr float Half = std::bit_cast<float>(0x3f000000u);
constexpr float Sixth = std::bit_cast<float>(0x3e2aaaabu);
constexpr float TwentyFourth = std::bit_cast<float>(0x3d2aaaabu);
constexpr float OneHundredTwentieth = std::bit_cast<float>(0x3c088889u);
constexpr float SevenHundredTwentieth = std::bit_cast<float>(0x3ab60b61u);
constexpr float OneOver5040 = std::bit_cast<float>(0x39500d01u);
constexpr float OneOver40320 = std::bit_cast<float>(0x37d00d01u);
constexpr float Ln2 = std::bit_cast<float>(0x3f317218u);
// Inside this band around 0 the pitch factor is exactly 1.
constexpr float UnityBand = 0.00001f;

constexpr int32_t DbdClassId = IntModClassId(IntModEnvelope, EnvelopeDbd);
// The DBD envelope shifts by three octaves per unit, at most nine.
constexpr float DbdOctavesPerUnit = 3.0f;
constexpr float DbdMaxOctaves = 9.0f;
constexpr float OctaveTableSteps = 100.0f;
constexpr int32_t OctaveTableLast = 900;

bool Aligned(const float* p) { return (reinterpret_cast<uintptr_t>(p) & 15) == 0; }
bool SameAlignment(const float* a, const float* b)
{
    return ((reinterpret_cast<uintptr_t>(a) ^ reinterpret_cast<uintptr_t>(b)) & 15) == 0;
}

// Within [-1, 1]; NaN becomes 0.
float ClampAmount(float a)
{
    if (a > 1.0f)
        return 1.0f;
    if (a < -1.0f)
        return -1.0f;
    return a == a ? a : 0.0f;
}

float Sign(float x) { return float(int(x > 0.0f) - int(x < 0.0f)); }

// e^z by its series to the eighth power, exactly 1 near 0. Within an octave
// either way it is off by less than 1e-7; stopping at the sixth power would
// leave 2.8e-5 an octave down.
float SeriesExp(float z)
{
    if (-UnityBand < z && z < UnityBand)
        return 1.0f;
    float p = OneOver5040 + z * OneOver40320;
    p = SevenHundredTwentieth + z * p;
    p = OneHundredTwentieth + z * p;
    p = TwentyFourth + z * p;
    p = Sixth + z * p;
    p = Half + z * p;
    p = 1.0f + z * p;
    return 1.0f + z * p;
}

// SeriesExp on Groups vectors of four at once, in place: each group takes
// the same operations as the scalar form, step by step beside the others,
// so that the groups' series overlap instead of waiting one on another.
template <int32_t Groups>
void SeriesExpGroups(__m128 (&z)[Groups])
{
    const __m128 one = _mm_set1_ps(1.0f);
    constexpr float Terms[] = {SevenHundredTwentieth, OneHundredTwentieth, TwentyFourth, Sixth, Half, 1.0f, 1.0f};
    __m128 p[Groups];
    for (int32_t g = 0; g < Groups; ++g)
        p[g] = _mm_add_ps(_mm_set1_ps(OneOver5040), _mm_mul_ps(z[g], _mm_set1_ps(OneOver40320)));
    for (float term : Terms)
        for (int32_t g = 0; g < Groups; ++g)
            p[g] = _mm_add_ps(_mm_set1_ps(term), _mm_mul_ps(z[g], p[g]));
    for (int32_t g = 0; g < Groups; ++g) {
        __m128 near =
            _mm_and_ps(_mm_cmplt_ps(_mm_set1_ps(-UnityBand), z[g]), _mm_cmplt_ps(z[g], _mm_set1_ps(UnityBand)));
        z[g] = _mm_or_ps(_mm_and_ps(near, one), _mm_andnot_ps(near, p[g]));
    }
}

// Runs f4 over groups of four (when the SSE flag is set and both pointers
// lie equally far from a 16-byte boundary), then f1 over what is left; each
// gets the index. A run that starts off the boundary, as the runs of one
// control period do wherever the voice's period began, takes f1 up to it
// first. Four groups go per turn: the kernels' loads and stores, not the
// loop, then set the pace. A kernel that makes sixteen values at once
// better than four groups one after another gives f16, which then takes
// each turn.
template <typename Four, typename One, typename Sixteen = std::nullptr_t>
void RunSamples(const float* signal, const float* out, int32_t count, Four f4, One f1, Sixteen f16 = nullptr)
{
    int32_t i = 0;
    if (SseAvailable && SameAlignment(signal, out)) {
        for (; i < count && !Aligned(signal + i); ++i)
            f1(i);
        for (; i + 16 <= count; i += 16) {
            if constexpr (std::is_null_pointer_v<Sixteen>) {
                f4(i);
                f4(i + 4);
                f4(i + 8);
                f4(i + 12);
            } else {
                f16(i);
            }
        }
        for (; i + 4 <= count; i += 4)
            f4(i);
    }
    for (; i < count; ++i)
        f1(i);
}

void GainRun(const float* signal, float* out, int32_t count, float scale, float offset, bool overwrite)
{
    const __m128 s4 = _mm_set1_ps(scale), o4 = _mm_set1_ps(offset);
    RunSamples(
        signal, out, count,
        [&](int32_t i) {
            __m128 v = _mm_add_ps(_mm_mul_ps(_mm_load_ps(signal + i), s4), o4);
            _mm_store_ps(out + i, overwrite ? v : _mm_mul_ps(_mm_load_ps(out + i), v));
        },
        [&](int32_t i) {
            float v = signal[i] * scale + offset;
            out[i] = overwrite ? v : out[i] * v;
        });
}

// The control values whose signal sample k × step lies below that sample:
// ceil(samples / step), by a shift for the renderer's power-of-two steps.
int32_t StepsTo(int32_t samples, int32_t step)
{
    if ((step & (step - 1)) == 0)
        return (samples + step - 1) >> std::countr_zero(uint32_t(step));
    return (samples + step - 1) / step;
}

// Values first..end − 1 of a control-rate output, value k from signal sample
// k × step. With the SSE flag f4 (k, four signal samples) makes values k to
// k + 3: from consecutive samples when step is 1 and both pointers are
// aligned, else from samples gathered step apart; f1 (k, j) makes value k
// from sample j.
template <typename Four, typename One>
void RunControlValues(const float* signal, float* out, int32_t first, int32_t end, int32_t step, Four f4, One f1)
{
    if (step == 1) {
        RunSamples(
            signal + first, out + first, end - first,
            [&](int32_t i) { f4(first + i, _mm_load_ps(signal + first + i)); },
            [&](int32_t i) { f1(first + i, first + i); });
        return;
    }
    int32_t k = first;
    if (SseAvailable)
        for (; k + 4 <= end; k += 4) {
            const float* at = signal + k * step;
            f4(k, _mm_setr_ps(at[0], at[step], at[2 * step], at[3 * step]));
        }
    for (; k < end; ++k)
        f1(k, k * step);
}

void IntensityRun(const float* signal, float* out, int32_t first, int32_t end, int32_t step, float scale,
                  float offset, bool overwrite)
{
    const __m128 one = _mm_set1_ps(1.0f), s4 = _mm_set1_ps(scale), o4 = _mm_set1_ps(offset);
    RunControlValues(
        signal, out, first, end, step,
        [&](int32_t k, __m128 samples) {
            __m128 v = _mm_add_ps(_mm_mul_ps(samples, s4), o4);
            if (!overwrite)
                v = _mm_sub_ps(one, _mm_mul_ps(_mm_sub_ps(one, _mm_loadu_ps(out + k)), _mm_sub_ps(one, v)));
            _mm_storeu_ps(out + k, v);
        },
        [&](int32_t k, int32_t j) {
            float v = signal[j] * scale + offset;
            out[k] = overwrite ? v : 1.0f - (1.0f - out[k]) * (1.0f - v);
        });
}

void AdditiveRun(const float* signal, float* out, int32_t first, int32_t end, int32_t step, float amount,
                 bool overwrite)
{
    const __m128 a4 = _mm_set1_ps(amount);
    RunControlValues(
        signal, out, first, end, step,
        [&](int32_t k, __m128 samples) {
            __m128 v = _mm_mul_ps(samples, a4);
            _mm_storeu_ps(out + k, overwrite ? v : _mm_add_ps(_mm_loadu_ps(out + k), v));
        },
        [&](int32_t k, int32_t j) {
            float v = signal[j] * amount;
            out[k] = overwrite ? v : out[k] + v;
        });
}

void PitchRun(const float* signal, float* out, int32_t count, float amount, float bias, bool overwrite)
{
    const __m128 a4 = _mm_set1_ps(amount), b4 = _mm_set1_ps(bias), ln2 = _mm_set1_ps(Ln2);
    auto exponent = [&](int32_t i) { return _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(signal + i), a4), b4), ln2); };
    auto store = [&](int32_t i, __m128 factor) {
        _mm_store_ps(out + i, overwrite ? factor : _mm_mul_ps(_mm_load_ps(out + i), factor));
    };
    RunSamples(
        signal, out, count,
        [&](int32_t i) {
            __m128 z[1] = {exponent(i)};
            SeriesExpGroups(z);
            store(i, z[0]);
        },
        [&](int32_t i) {
            float factor = SeriesExp((signal[i] * amount + bias) * Ln2);
            out[i] = overwrite ? factor : out[i] * factor;
        },
        // Sixteen factors per turn, their four series side by side.
        [&](int32_t i) {
            constexpr int32_t Groups = 4;
            __m128 z[Groups];
            for (int32_t g = 0; g < Groups; ++g)
                z[g] = exponent(i + 4 * g);
            SeriesExpGroups(z);
            for (int32_t g = 0; g < Groups; ++g)
                store(i + 4 * g, z[g]);
        });
}

// Whether every value is a finite float: any other times 0 is NaN, whose
// exponent bits are all set, and OR-ing the products keeps them so.
bool AllFinite(const float* values, int32_t count)
{
    const __m128 zero = _mm_setzero_ps();
    __m128 products = zero;
    int32_t i = 0;
    for (; i + 4 <= count; i += 4)
        products = _mm_or_ps(products, _mm_mul_ps(_mm_loadu_ps(values + i), zero));
    alignas(16) uint32_t bits[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(bits), _mm_castps_si128(products));
    uint32_t any = bits[0] | bits[1] | bits[2] | bits[3];
    for (; i < count; ++i)
        any |= std::bit_cast<uint32_t>(values[i] * 0.0f);
    return (any & 0x7f800000u) != 0x7f800000u;
}

// The amount runs of one pitch call: at most one per control period and
// one more for a start between two grid points.
struct PitchRuns {
    struct Entry {
        int32_t offset;
        int32_t count;
        float amount;
        float bias;
    };
    Entry entries[Modulator::BlockFrames / Modulator::ControlPeriod + 2];
    int32_t count = 0;
};

// The DBD envelope's factor: 2^x for x = 3 × signal × amount, |x| at most 9,
// interpolated in the octave table. The four-wide form computes the table
// positions and the interpolation four at a time and gathers the table
// entries into vectors; its minimum, maximum, comparison and division make
// the same choices as the scalar form, NaN included.
float DbdFactor(float signal, float amount)
{
    float x = signal * amount * DbdOctavesPerUnit;
    float y = std::min(std::fabs(x), DbdMaxOctaves) * OctaveTableSteps;
    int32_t k = std::clamp(SaturatingTruncate(y), 0, OctaveTableLast);
    float v = OctaveTable[k] + (y - float(k)) * (OctaveTable[k + 1] - OctaveTable[k]);
    return x >= 0.0f ? v : 1.0f / v;
}

void DbdPitchRun(const float* signal, float* out, int32_t count, float amount, bool overwrite)
{
    const __m128 a4 = _mm_set1_ps(amount), three = _mm_set1_ps(DbdOctavesPerUnit);
    const __m128 most = _mm_set1_ps(DbdMaxOctaves), steps = _mm_set1_ps(OctaveTableSteps);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)), one = _mm_set1_ps(1.0f);
    const __m128 zero = _mm_setzero_ps();
    RunSamples(
        signal, out, count,
        [&](int32_t i) {
            const __m128 x = _mm_mul_ps(_mm_mul_ps(_mm_load_ps(signal + i), a4), three);
            // min (9, |x|) answers |x| unless 9 < |x|, as std::min (|x|, 9).
            const __m128 y = _mm_mul_ps(_mm_min_ps(most, _mm_and_ps(x, magnitude)), steps);
            // The table position: y lies in 0..900 unless NaN, which
            // max (y, 0) turns into 0 as the saturating truncation does.
            const __m128i k = _mm_cvttps_epi32(_mm_max_ps(y, zero));
            alignas(16) int32_t at[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(at), k);
            const __m128 t0 = _mm_setr_ps(OctaveTable[at[0]], OctaveTable[at[1]], OctaveTable[at[2]], OctaveTable[at[3]]);
            const __m128 t1 = _mm_setr_ps(OctaveTable[at[0] + 1], OctaveTable[at[1] + 1], OctaveTable[at[2] + 1],
                                          OctaveTable[at[3] + 1]);
            const __m128 v = _mm_add_ps(t0, _mm_mul_ps(_mm_sub_ps(y, _mm_cvtepi32_ps(k)), _mm_sub_ps(t1, t0)));
            const __m128 up = _mm_cmpge_ps(x, zero);
            // The reciprocal only where a lane falls.
            const __m128 factor =
                _mm_movemask_ps(up) == 15 ? v : _mm_or_ps(_mm_and_ps(up, v), _mm_andnot_ps(up, _mm_div_ps(one, v)));
            _mm_store_ps(out + i, overwrite ? factor : _mm_mul_ps(_mm_load_ps(out + i), factor));
        },
        [&](int32_t i) {
            const float factor = DbdFactor(signal[i], amount);
            out[i] = overwrite ? factor : out[i] * factor;
        });
}

// Whether the control values a call of n samples from the chunk counter
// reads, one per grid point it crosses and at least the first, are all
// equal bit for bit.
bool SameControlValues(const float* control, int32_t chunkCounter, int32_t n)
{
    const int32_t phase = chunkCounter & (Modulator::ControlPeriod - 1);
    const int32_t values = std::max((phase + n - 1) / Modulator::ControlPeriod + (phase == 0 ? 1 : 0), 1);
    const uint32_t first = std::bit_cast<uint32_t>(control[0]);
    for (int32_t k = 1; k < values; ++k) {
        if (std::bit_cast<uint32_t>(control[k]) != first)
            return false;
    }
    return true;
}

} // namespace

inline bool Modulator::HasBipolarSignal() const
{
    return signalKind == SignalLfo || signalKind == SignalStep || (signalKind == SignalExternal && bipolarSource);
}

inline float Modulator::ComputeAmount(float intensity, const float* control) const
{
    float amount;
    if (multiplyIntensity) {
        amount = control != nullptr ? intensity * (1.0f - (1.0f - intensityDepth) * (1.0f - *control))
                                    : intensity * intensityFactor;
    } else {
        float depth = control != nullptr ? 1.0f - (1.0f - intensityDepth) * (1.0f - *control) : intensityDepth;
        amount = Sign(intensity) * ClampAmount(1.0f - (1.0f - std::fabs(intensity)) * (1.0f - depth));
    }
    return ClampAmount(amount);
}

inline float Modulator::AmountWithoutSignal(float intensity)
{
    AmountInputs& last = amountInputs_;
    const uint32_t bits = std::bit_cast<uint32_t>(intensity);
    const uint32_t depth = std::bit_cast<uint32_t>(intensityDepth);
    const uint32_t factor = std::bit_cast<uint32_t>(intensityFactor);
    if (bits != last.intensity || depth != last.depth || factor != last.factor || multiplyIntensity != last.multiply ||
        intensity != intensity) {
        last.intensity = bits;
        last.depth = depth;
        last.factor = factor;
        last.multiply = multiplyIntensity;
        last.amount = ComputeAmount(intensity, nullptr);
    }
    return last.amount;
}

template <typename Apply>
void Modulator::ForEachAmountRun(float intensity, int32_t n, Apply apply)
{
    const float* control = intensitySignal;
    if (control == nullptr) {
        // One run with the call's intensity; the chunk counter keeps its
        // value.
        currentAmount = AmountWithoutSignal(intensity);
        changed = false;
        apply(0, n, currentAmount);
        return;
    }
    // Within a call the amount depends on the control value alone: a value
    // equal bit for bit to the one the amount was last computed from keeps
    // that amount. The call reads the values of the grid points it crosses
    // (the first at least), so where they are all one value, as under a
    // controller at rest, the runs are one run of one amount.
    if (n > 0 && SameControlValues(control, chunkCounter, n)) {
        currentAmount = ComputeAmount(intensity, control);
        changed = false;
        chunkCounter = int32_t((uint32_t(chunkCounter) + uint32_t(n)) & 0x7fffffffu);
        apply(0, n, currentAmount);
        return;
    }
    uint32_t amountControl = 0;
    for (int32_t done = 0; done < n;) {
        bool onGrid = (chunkCounter & (ControlPeriod - 1)) == 0;
        // The first run of a call always takes the call's intensity: the
        // amount the previous call left may belong to another target. A
        // recomputation between grid points reads the next grid point's
        // control value without taking it, so the values stay with their
        // grid points and never run past the one value per period.
        if (onGrid || changed || done == 0) {
            const uint32_t bits = std::bit_cast<uint32_t>(*control);
            if (done == 0 || bits != amountControl)
                currentAmount = ComputeAmount(intensity, control);
            amountControl = bits;
            if (onGrid && control != nullptr)
                ++control;
            changed = false;
        }
        int32_t run = n - done;
        if (control != nullptr) {
            run = std::min(run, ControlPeriod - (chunkCounter & (ControlPeriod - 1)));
            chunkCounter = int32_t((uint32_t(chunkCounter) + uint32_t(run)) & 0x7fffffffu);
        }
        apply(done, run, currentAmount);
        done += run;
    }
}

void Modulator::ApplyGain(int32_t set, int32_t stamp, float intensity, float* out, int32_t n, bool overwrite)
{
    n = std::min(n, BlockFrames);
    const float* signal = n > 0 ? GetSignalBlock(set, stamp, n) : nullptr;
    if (signal == nullptr)
        return;
    bool bipolar = HasBipolarSignal();
    bool fromZero = signalKind == SignalEnvelope && unipolarOffset;
    ForEachAmountRun(intensity, n, [&](int32_t offset, int32_t count, float amount) {
        float scale = amount, bias;
        if (bipolar) {
            scale = amount * 0.5f;
            bias = 1.0f - std::fabs(amount) * 0.5f;
        } else if (fromZero) {
            bias = amount >= 0.0f ? 0.0f : 1.0f + amount;
        } else {
            bias = amount >= 0.0f ? 1.0f - amount : 1.0f;
        }
        GainRun(signal + offset, out + offset, count, scale, bias, overwrite);
    });
}

void Modulator::ApplyToIntensity(int32_t set, int32_t stamp, float intensity, float* out, int32_t n, int32_t step,
                                 bool offsetMode, bool overwrite)
{
    n = std::min(n, BlockFrames);
    step = std::max(step, 1);
    const float* signal = n > 0 ? GetSignalBlock(set, stamp, n, step) : nullptr;
    if (signal == nullptr)
        return;
    bool bipolar = HasBipolarSignal();
    ForEachAmountRun(intensity, n, [&](int32_t offset, int32_t count, float amount) {
        float scale = amount, bias;
        if (bipolar) {
            scale = amount * 0.5f;
            float half = std::fabs(amount) * 0.5f;
            bias = offsetMode ? 1.0f - half : half;
        } else if (amount >= 0.0f) {
            bias = offsetMode ? 1.0f - amount : 0.0f;
        } else {
            bias = offsetMode ? 1.0f : -amount;
        }
        // The values whose signal sample k × step lies in this run.
        IntensityRun(signal, out, StepsTo(offset, step), StepsTo(offset + count, step), step, scale, bias,
                     overwrite);
    });
}

void Modulator::ApplyAdditive(int32_t set, int32_t stamp, float intensity, float* out, int32_t n, int32_t step,
                              bool overwrite)
{
    n = std::min(n, BlockFrames);
    step = std::max(step, 1);
    const float* signal = n > 0 ? GetSignalBlock(set, stamp, n, step) : nullptr;
    if (signal == nullptr)
        return;
    ForEachAmountRun(intensity, n, [&](int32_t offset, int32_t count, float amount) {
        AdditiveRun(signal, out, StepsTo(offset, step), StepsTo(offset + count, step), step, amount,
                    overwrite);
    });
}

bool Modulator::MayAdvanceWithoutSignal(int32_t set, int32_t stamp) const
{
    // Kernel D runs once per block for each target: with one target no
    // other kernel reads the block. The amounts come first only where the
    // rendering cannot move the control counter, which a speed or shape
    // signal does; a block in hand (rendered beside a companion) is used.
    return targets.count == 1 && signalKind == SignalLfo && speedSignal == nullptr && shapeSignal == nullptr &&
           !(freeRunning && sharedBlock != nullptr) && uint32_t(set) < uint32_t(SignalSets) &&
           uint32_t(slotIndex) < uint32_t(Slots) && signalBase_ != nullptr && blockStamp[set] != stamp;
}

bool Modulator::ApplyPitch(int32_t set, int32_t stamp, float intensity, float* out, int32_t n, bool overwrite,
                           bool unityLeft)
{
    n = std::min(n, BlockFrames);
    const bool passable = unityLeft && n > 0 && MayAdvanceWithoutSignal(set, stamp);
    const float* signal = n > 0 && !passable ? GetSignalBlock(set, stamp, n) : nullptr;
    if (signal == nullptr && !passable)
        return true;
    bool dbd = classId == DbdClassId;
    float glideOctaves = signalKind == SignalGlide ? GetGlideOctaves() : 0.0f;
    // The amounts first, then the factors: the runs' amounts decide
    // whether there is anything to write. They clear the settings-changed
    // flag, which a rendering after them must still see.
    const bool changedBefore = changed;
    PitchRuns runs;
    bool unity = unityLeft;
    ForEachAmountRun(intensity, n, [&](int32_t offset, int32_t count, float amount) {
        const float bias = dbd ? 0.0f : -(glideOctaves * amount);
        unity = unity && amount == 0.0f && bias == 0.0f;
        // Each factor comes from its own sample, the same way at any run
        // boundary: a run whose amount and bias equal the last run's bit
        // for bit lengthens it, which spares the runs' unaligned ends.
        if (runs.count > 0) {
            PitchRuns::Entry& last = runs.entries[runs.count - 1];
            if (std::bit_cast<uint32_t>(last.amount) == std::bit_cast<uint32_t>(amount) &&
                std::bit_cast<uint32_t>(last.bias) == std::bit_cast<uint32_t>(bias)) {
                last.count += count;
                return;
            }
        }
        runs.entries[runs.count++] = {offset, count, amount, bias};
    });
    if (passable) {
        changed = changedBefore;
        if (unity && AdvanceWithoutSignal(n)) {
            blockStamp[set] = stamp;
            blockStep[set] = HoldsNothing;
            controlValuesSet = -1;
            return false;
        }
        signal = GetSignalBlock(set, stamp, n);
        changed = false;
        if (signal == nullptr)
            return true;
    }
    // A zero amount and offset make every exponent ±0 (the DBD table's
    // first entry is 2^0), and so every factor exactly 1, unless the signal
    // is not finite.
    if (unity && (!dbd || OctaveTable[0] == 1.0f) && AllFinite(signal, n))
        return false;
    for (int32_t r = 0; r < runs.count; ++r) {
        const PitchRuns::Entry& run = runs.entries[r];
        if (dbd)
            DbdPitchRun(signal + run.offset, out + run.offset, run.count, run.amount, overwrite);
        else
            PitchRun(signal + run.offset, out + run.offset, run.count, run.amount, run.bias, overwrite);
    }
    return true;
}
