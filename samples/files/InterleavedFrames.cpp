#include "samples/files/InterleavedFrames.h"

#include <cstring>
#include <immintrin.h>

namespace {

template <int Bytes>
uint32_t LoadSample(const uint8_t* p)
{
    uint32_t value = 0;
    std::memcpy(&value, p, Bytes);
    return value;
}

template <int Bytes>
void StoreSample(uint8_t* p, uint32_t value)
{
    std::memcpy(p, &value, Bytes);
}

template <int Bytes>
uint32_t Reversed(uint32_t value)
{
    if constexpr (Bytes == 2)
        return (value & 0xFFu) << 8 | (value >> 8 & 0xFFu);
    else if constexpr (Bytes == 3)
        return (value & 0xFFu) << 16 | (value & 0xFF00u) | (value >> 16 & 0xFFu);
    else
        return __builtin_bswap32(value);
}

// One sample at a time from frame `from` on: the form the vector paths must
// match, and the one for the frames they leave and the layouts they lack.
template <int Bytes, bool Swap>
void SplitEach(const uint8_t* in, int64_t from, int64_t count, int32_t channels, uint8_t* const* out)
{
    for (int64_t f = from; f < count; ++f) {
        const uint8_t* frame = in + f * channels * Bytes;
        for (int32_t c = 0; c < channels; ++c) {
            uint32_t value = LoadSample<Bytes>(frame + c * Bytes);
            StoreSample<Bytes>(out[c] + f * Bytes, Swap ? Reversed<Bytes>(value) : value);
        }
    }
}

__m128i Swap16(__m128i v) { return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)); }

__m128i Swap32(__m128i v)
{
    v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
    v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
    return Swap16(v);
}

template <int Bytes>
__m128i SwapVector(__m128i v)
{
    return Bytes == 2 ? Swap16(v) : Swap32(v);
}

__m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// One channel: a copy, or the byte reversal 16 bytes at a time (in and out
// may be the same buffer: each vector is loaded before it is stored).
template <int Bytes, bool Swap>
void SplitMono(const uint8_t* in, int64_t count, uint8_t* out)
{
    if constexpr (!Swap) {
        std::memcpy(out, in, size_t(count) * Bytes);
    } else if constexpr (Bytes == 3) {
        SplitEach<3, true>(in, 0, count, 1, &out);
    } else {
        constexpr int64_t Step = 16 / Bytes;
        int64_t f = 0;
        for (; f + Step <= count; f += Step)
            Store(out + f * Bytes, SwapVector<Bytes>(Load(in + f * Bytes)));
        SplitEach<Bytes, true>(in, f, count, 1, &out);
    }
}

// Two channels of 16-bit samples, eight frames a step: each 32-bit lane
// holds one frame; the left sample comes out by shifting it up and back
// with its sign, the right one by the arithmetic shift down, and a signed
// pack of two such vectors gives eight samples (no value saturates).
template <bool Swap>
int64_t SplitStereo16(const uint8_t* in, int64_t f, int64_t count, uint8_t* const* out)
{
    for (; f + 8 <= count; f += 8) {
        __m128i a = Load(in + f * 4);
        __m128i b = Load(in + f * 4 + 16);
        if constexpr (Swap) {
            a = Swap16(a);
            b = Swap16(b);
        }
        __m128i left = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16),
                                       _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
        __m128i right = _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16));
        Store(out[0] + f * 2, left);
        Store(out[1] + f * 2, right);
    }
    return f;
}

// Two channels of 32-bit samples, four frames a step, by shuffles that only
// move bits (float payloads of any kind pass unchanged).
template <bool Swap>
int64_t SplitStereo32(const uint8_t* in, int64_t f, int64_t count, uint8_t* const* out)
{
    for (; f + 4 <= count; f += 4) {
        __m128i a = Load(in + f * 8);
        __m128i b = Load(in + f * 8 + 16);
        if constexpr (Swap) {
            a = Swap32(a);
            b = Swap32(b);
        }
        __m128 af = _mm_castsi128_ps(a);
        __m128 bf = _mm_castsi128_ps(b);
        Store(out[0] + f * 4, _mm_castps_si128(_mm_shuffle_ps(af, bf, _MM_SHUFFLE(2, 0, 2, 0))));
        Store(out[1] + f * 4, _mm_castps_si128(_mm_shuffle_ps(af, bf, _MM_SHUFFLE(3, 1, 3, 1))));
    }
    return f;
}

// The same two stereo splits 256 bits at a time where the processor has
// AVX2: the pack and the shuffle work within each 128-bit half, and a
// permutation of 64-bit quarters puts the halves in order. Built for AVX2
// function by function, so the rest of the program runs on any x86-64.
#define WIDE __attribute__((target("avx2")))

WIDE inline __m256i LoadWide(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
WIDE inline void StoreWide(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// Writes the 64-bit quarters 0, 2, 1, 3 of v.
WIDE inline void StoreHalvesInOrder(uint8_t* p, __m256i v)
{
    StoreWide(p, _mm256_permute4x64_epi64(v, _MM_SHUFFLE(3, 1, 2, 0)));
}
template <bool Swap>
WIDE int64_t SplitStereo16Wide(const uint8_t* in, int64_t count, uint8_t* const* out)
{
    int64_t f = 0;
    for (; f + 16 <= count; f += 16) {
        __m256i a = LoadWide(in + f * 4);
        __m256i b = LoadWide(in + f * 4 + 32);
        if constexpr (Swap) {
            a = _mm256_or_si256(_mm256_slli_epi16(a, 8), _mm256_srli_epi16(a, 8));
            b = _mm256_or_si256(_mm256_slli_epi16(b, 8), _mm256_srli_epi16(b, 8));
        }
        __m256i left = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_slli_epi32(a, 16), 16),
                                          _mm256_srai_epi32(_mm256_slli_epi32(b, 16), 16));
        __m256i right = _mm256_packs_epi32(_mm256_srai_epi32(a, 16), _mm256_srai_epi32(b, 16));
        StoreHalvesInOrder(out[0] + f * 2, left);
        StoreHalvesInOrder(out[1] + f * 2, right);
    }
    return f;
}

template <bool Swap>
WIDE int64_t SplitStereo32Wide(const uint8_t* in, int64_t count, uint8_t* const* out)
{
    const __m256i reversed = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0, 7,
                                              6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    int64_t f = 0;
    for (; f + 8 <= count; f += 8) {
        __m256i a = LoadWide(in + f * 8);
        __m256i b = LoadWide(in + f * 8 + 32);
        if constexpr (Swap) {
            a = _mm256_shuffle_epi8(a, reversed);
            b = _mm256_shuffle_epi8(b, reversed);
        }
        __m256 af = _mm256_castsi256_ps(a);
        __m256 bf = _mm256_castsi256_ps(b);
        __m256i left = _mm256_castps_si256(_mm256_shuffle_ps(af, bf, _MM_SHUFFLE(2, 0, 2, 0)));
        __m256i right = _mm256_castps_si256(_mm256_shuffle_ps(af, bf, _MM_SHUFFLE(3, 1, 3, 1)));
        StoreHalvesInOrder(out[0] + f * 4, left);
        StoreHalvesInOrder(out[1] + f * 4, right);
    }
    return f;
}

#undef WIDE

bool HasAvx2()
{
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}

// Two channels of 24-bit samples, four frames (24 bytes) a step, in three
// 64-bit words: each channel's four samples are cut out of the words and
// joined into 12 packed bytes.
template <bool Swap>
int64_t SplitStereo24(const uint8_t* in, int64_t count, uint8_t* const* out)
{
    constexpr uint64_t Mask = 0xFFFFFF;
    auto sample = [](uint64_t value) { return Swap ? uint64_t(Reversed<3>(uint32_t(value & Mask))) : value & Mask; };
    int64_t f = 0;
    for (; f + 4 <= count; f += 4) {
        uint64_t w[3];
        std::memcpy(w, in + f * 6, sizeof w);
        const uint64_t left[4] = {sample(w[0]), sample(w[0] >> 48 | w[1] << 16), sample(w[1] >> 32),
                                  sample(w[2] >> 16)};
        const uint64_t right[4] = {sample(w[0] >> 24), sample(w[1] >> 8), sample(w[1] >> 56 | w[2] << 8),
                                   sample(w[2] >> 40)};
        for (int c = 0; c < 2; ++c) {
            const uint64_t* s = c == 0 ? left : right;
            uint64_t low = s[0] | s[1] << 24 | s[2] << 48;
            auto high = uint32_t(s[2] >> 16 | s[3] << 8);
            std::memcpy(out[c] + f * 3, &low, sizeof low);
            std::memcpy(out[c] + f * 3 + 8, &high, sizeof high);
        }
    }
    return f;
}

template <int Bytes, bool Swap>
void Split(const uint8_t* in, int64_t count, int32_t channels, uint8_t* const* out)
{
    if (channels == 1) {
        SplitMono<Bytes, Swap>(in, count, out[0]);
        return;
    }
    int64_t done = 0;
    if (channels == 2) {
        if constexpr (Bytes == 2)
            done = SplitStereo16<Swap>(in, HasAvx2() ? SplitStereo16Wide<Swap>(in, count, out) : 0, count, out);
        else if constexpr (Bytes == 3)
            done = SplitStereo24<Swap>(in, count, out);
        else
            done = SplitStereo32<Swap>(in, HasAvx2() ? SplitStereo32Wide<Swap>(in, count, out) : 0, count, out);
    }
    SplitEach<Bytes, Swap>(in, done, count, channels, out);
}

template <bool Swap>
void SplitByDepth(const uint8_t* in, int64_t count, int32_t channels, int32_t bytes, uint8_t* const* out)
{
    switch (bytes) {
    case 2:
        Split<2, Swap>(in, count, channels, out);
        break;
    case 3:
        Split<3, Swap>(in, count, channels, out);
        break;
    case 4:
        Split<4, Swap>(in, count, channels, out);
        break;
    default:
        break;
    }
}

} // namespace

void SplitInterleavedFrames(const uint8_t* in, int64_t count, int32_t channels, int32_t bytes, bool bigEndian,
                            uint8_t* const* out)
{
    if (count <= 0 || channels < 1)
        return;
    if (bigEndian)
        SplitByDepth<true>(in, count, channels, bytes, out);
    else
        SplitByDepth<false>(in, count, channels, bytes, out);
}

void SwapSampleBytes(uint8_t* data, int64_t byteCount, int32_t bytes)
{
    if (bytes < 2 || byteCount < bytes)
        return;
    SplitByDepth<true>(data, byteCount / bytes, 1, bytes, &data);
}
