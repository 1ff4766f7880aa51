// Plays arbitrary voices through the resampling kernel: random samples in
// the three formats and on exactly sized buffers, random loop tables
// (cross-faded ones among them) and loop windows, loop modulation entries
// (NaN, infinite, huge), zero-crossing lists to snap to (missing, empty, one
// entry, the sample's own), positions, directions, playable ranges, steps
// (NaN, infinite, negative, huge), per-frame factors and block sizes. Every
// call must keep its reads inside the guard frames and its writes inside the
// block, write finite frames no louder than the 4-point interpolation can
// make full-scale data (1.25; for sinc reads the largest sum of weights),
// leave the voice in a consistent state, and give the same floats with and
// without the vector paths (sinc reads: within rounding).

#include "dsp/src/SimdFlag.h"
#include "tests/voice/KernelFixture.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

// The most the grouped sinc form may differ from the scalar ones on
// full-scale data, and the most any sinc read can make of it: the largest
// sum of the magnitudes of a frame's weights, over the tables, phases and
// steps (2.13, the down tables at steps just above 1).
constexpr float SincFormsTolerance = 1e-5f;
constexpr float SincPeakBound = 2.2f;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// The input's bytes, then zeros.
class Bytes {
public:
    Bytes(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    uint8_t U8() { return at_ < size_ ? data_[at_++] : 0; }
    uint32_t U32() { return uint32_t(U8()) | uint32_t(U8()) << 8 | uint32_t(U8()) << 16 | uint32_t(U8()) << 24; }
    // 0 … n − 1.
    int32_t Below(int32_t n) { return n > 0 ? int32_t(U32() % uint32_t(n)) : 0; }
    // lo … hi.
    int32_t Between(int32_t lo, int32_t hi) { return lo + Below(hi - lo + 1); }
    bool Flag() { return U8() & 1; }
    // A factor: usual values mostly, and now and then what no caller should
    // pass.
    float Factor()
    {
        switch (U8() % 10) {
        case 0:
            return std::numeric_limits<float>::quiet_NaN();
        case 1:
            return std::numeric_limits<float>::infinity();
        case 2:
            return -float(Below(8));
        case 3:
            return float(Below(1000000));
        case 4:
            return 1.0f;
        case 5:
            return 0.0f;
        default:
            return float(U8()) / 32.0f;
        }
    }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

struct Block {
    int32_t frames;
    int32_t pass;
    float pitchFactor;
    // Empty: the block has no per-frame factors.
    std::vector<float> pitchFactors;
    // Empty: that end of the loop is not modulated.
    std::vector<float> loopStartEntries;
    std::vector<float> loopLengthEntries;
};

// A loop modulation entry: a fraction of the sample length, small mostly,
// and now and then NaN, infinite or huge.
float Entry(Bytes& in)
{
    float factor = in.Factor();
    return in.Flag() ? factor : (float(in.U8()) - 128.0f) / 256.0f;
}

Block NextBlock(Bytes& in)
{
    Block block;
    block.frames = in.Flag() ? in.Below(8) : in.Below(1025);
    block.pass = in.Below(2);
    block.pitchFactor = in.Factor();
    if (in.Flag())
        for (int32_t k = 0; k < block.frames; ++k)
            block.pitchFactors.push_back(in.Factor());
    const int32_t entries = (block.frames + LoopModPeriod - 1) / LoopModPeriod;
    uint8_t modulation = in.U8();
    for (int32_t j = 0; j < entries; ++j) {
        if (modulation & 1)
            block.loopStartEntries.push_back(Entry(in));
        if (modulation & 2)
            block.loopLengthEntries.push_back(Entry(in));
    }
    return block;
}

// The sample and voice one input describes.
template <typename Format>
struct Scene {
    Scene(Bytes& in, int32_t channels, int32_t frames) : data(channels, frames)
    {
        std::minstd_rand random(in.U32());
        for (int32_t c = 0; c < channels; ++c)
            for (int32_t f = 0; f < frames; ++f)
                data.SetInt16(c, f, int16_t(random()));
        static const uint8_t Modes[] = {SampleLoopOff, SampleLoopOneShot, SampleLoopUntilEnd, SampleLoopUntilRelease,
                                        2, 200};
        for (int32_t i = 0; i < Voice::NoLoop; ++i) {
            SampleLoop& loop = table[i];
            loop.mode = Modes[in.Below(6)];
            loop.alternatingLoop = in.Flag();
            loop.loopStart = in.Between(-frames - 10, 2 * frames + 10);
            loop.loopLength = in.Between(-10, 2 * frames + 10);
            loop.loopCount = in.Between(-2, 4);
            loop.loopTuning = in.Factor();
            loop.changed = in.Flag();
            loop.xfadeLength = in.Flag() ? in.Between(-10, 2 * frames + 10) : 0;
        }
        StartVoice(voice, data.sample, table, in.Between(0, Voice::NoLoop), in.Between(-20, frames + 20),
                   in.Flag() ? 1 : -1);
        voice.playFraction = float(in.U8()) / 256.0f;
        voice.startBound = in.Between(0, frames);
        voice.endBound = -in.Between(0, frames);
        voice.keyHeld = in.Flag();
        voice.preview = in.Flag();
        voice.loopWrapped = in.Flag();
        voice.pitchFactor = in.Factor();
        // Zero crossings to snap to: none, an empty list, one entry, or the
        // sample's own.
        switch (in.U8() % 4) {
        case 0:
            break;
        case 1:
            crossings.Reset(0, frames);
            break;
        case 2:
            crossings.Reset(1, frames);
            crossings.SetSlicePosition(0, in.Between(-frames, 2 * frames));
            break;
        default: {
            std::vector<float> first(static_cast<size_t>(frames));
            for (int32_t f = 0; f < frames; ++f)
                first[size_t(f)] = Format::Decode(data.Frame(0, f));
            BuildZeroCrossings(crossings, first);
        }
        }
        voice.zeroCrossings = crossings.Exists() ? &crossings : nullptr;
        voice.loopSnapToZero = in.Flag();
        voice.startCrossingHint = in.Between(-2, 40);
        voice.endCrossingHint = in.Between(-2, 40);
        // A voice of the high or perfect quality reads through its sinc
        // tables.
        if (in.Flag()) {
            const SincTablePair tables = SincTablesForQuality(in.Flag() ? QualityHigh : QualityPerfect);
            voice.interpolationTables[0] = tables.down;
            voice.interpolationTables[1] = tables.up;
        }
        // Windows that a start-time modulation of the bounds can leave.
        if (in.Flag()) {
            voice.loopStart = in.Between(-2 * frames, 3 * frames);
            voice.loopLength = in.Between(-2 * frames, 3 * frames);
        }
    }

    // Renders a block into outputs of exactly its length.
    void Play(const Block& block, std::vector<std::vector<float>>& out, bool vectorPaths)
    {
        float* outputs[Sample::MaxChannels] = {};
        for (size_t c = 0; c < out.size(); ++c) {
            out[c].assign(size_t(block.frames), 0.0f);
            outputs[c] = out[c].data();
        }
        bool modulated = !block.pitchFactors.empty();
        bool saved = SseAvailable;
        SseAvailable = vectorPaths;
        ResampleVoice<Format>({block.pass, &voice, data.Segments(), outputs,
                               modulated ? block.pitchFactors.data() : nullptr, block.frames, modulated,
                               block.pitchFactor,
                               block.loopStartEntries.empty() ? nullptr : block.loopStartEntries.data(),
                               block.loopLengthEntries.empty() ? nullptr : block.loopLengthEntries.data(),
                               ring.data()});
        SseAvailable = saved;
    }

    // The sinc scratch, as the engine's large buffer.
    std::vector<float> ring = std::vector<float>(SincRingSize);

    KernelSample<Format> data;
    LoopTable table;
    SliceList crossings;
    Voice voice;
};

bool SameVoice(const Voice& a, const Voice& b)
{
    return a.position == b.position && std::memcmp(&a.playFraction, &b.playFraction, sizeof(float)) == 0 &&
           a.direction == b.direction && a.currentLoop == b.currentLoop && a.loopCount == b.loopCount &&
           a.loopStart == b.loopStart && a.loopLength == b.loopLength && a.state == b.state &&
           a.startBound == b.startBound && a.endBound == b.endBound && a.loopWrapped == b.loopWrapped &&
           a.loopTurned == b.loopTurned;
}

template <typename Format>
void Run(Bytes& in)
{
    int32_t channels = in.Between(1, 3);
    int32_t frames = in.Flag() ? in.Below(12) : in.Below(3000);
    Bytes copy = in;
    Scene<Format> scalar(in, channels, frames);
    Scene<Format> vector(copy, channels, frames);
    std::vector<std::vector<float>> a(static_cast<size_t>(channels)), b(static_cast<size_t>(channels));
    for (int32_t blocks = in.Between(1, 8); blocks > 0; --blocks) {
        Block block = NextBlock(in);
        scalar.Play(block, a, false);
        vector.Play(block, b, true);
        const bool sinc = scalar.voice.interpolationTables[0] != nullptr;
        for (int32_t c = 0; c < channels; ++c) {
            const std::vector<float>& x = a[size_t(c)];
            const std::vector<float>& y = b[size_t(c)];
            if (sinc) {
                // The grouped sinc form sums in another order.
                for (size_t f = 0; f < x.size(); ++f)
                    Check(std::fabs(x[f] - y[f]) <= SincFormsTolerance);
            } else {
                Check(block.frames == 0 || std::memcmp(x.data(), y.data(), x.size() * sizeof(float)) == 0);
            }
            for (float v : x)
                Check(std::isfinite(v) && std::fabs(v) <= (sinc ? SincPeakBound : 1.25f));
        }
        const Voice& voice = scalar.voice;
        Check(SameVoice(voice, vector.voice));
        Check(voice.currentLoop >= 0 && voice.currentLoop <= Voice::NoLoop);
        Check(voice.direction == 1 || voice.direction == -1);
        Check(voice.playFraction >= 0.0f && voice.playFraction < 1.0f);
        Check(voice.crossfadePosition >= 0.0f && voice.crossfadePosition <= 1.0f);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    BuildSincTables();
    Bytes in(data, size);
    switch (in.U8() % 3) {
    case 0:
        Run<Int16Samples>(in);
        break;
    case 1:
        Run<Int24Samples>(in);
        break;
    default:
        Run<FloatSamples>(in);
        break;
    }
    return 0;
}
