#pragma once
// A sample for the resampling kernel in exactly sized buffers, one per
// channel: 16 zero guard frames, the frames, 16 zero guard frames, and not a
// byte more, so that the address sanitizer catches any read past the
// guards. Both read slots of every segment view these buffers. With it a
// voice set up as the voice start would leave it, and block rendering into
// whole outputs. Shared by the kernel tests and the kernel's fuzz target.

#include "samples/core/SampleLoop.h"
#include "samples/core/ChannelSegment.h"
#include "samples/core/Sample.h"
#include "voice/ResamplingKernel.h"
#include "voice/Voice.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

template <typename Format>
constexpr int32_t FormatCode()
{
    if constexpr (Format::BytesPerSample == 2)
        return SampleFormatInt16;
    else if constexpr (Format::BytesPerSample == 3)
        return SampleFormatInt24;
    else
        return SampleFormatFloat;
}

// The stored form of a 16-bit value v in a format: v, v << 8, or v / 32768,
// all of which decode to the same float.
template <typename Format>
void StoreInt16(uint8_t* p, int16_t v)
{
    if constexpr (Format::BytesPerSample == 2) {
        p[0] = uint8_t(v);
        p[1] = uint8_t(uint16_t(v) >> 8);
    } else if constexpr (Format::BytesPerSample == 3) {
        uint32_t wide = uint32_t(int32_t(v) * 256);
        p[0] = uint8_t(wide);
        p[1] = uint8_t(wide >> 8);
        p[2] = uint8_t(wide >> 16);
    } else {
        float value = float(v) / 32768.0f;
        std::memcpy(p, &value, sizeof value);
    }
}

template <typename Format>
class KernelSample {
public:
    static constexpr int32_t Guard = ChannelSegment<Format>::GuardSamples;
    static constexpr int32_t Bytes = Format::BytesPerSample;

    // frames frames per channel, all 0.
    KernelSample(int32_t channels, int32_t frames)
        : segments_(std::make_unique<ChannelSegment<Format>[]>(size_t(channels)))
    {
        sample.format = FormatCode<Format>();
        sample.channelCount = channels;
        sample.frameCount = frames;
        for (int32_t c = 0; c < channels; ++c) {
            buffers_.emplace_back(size_t(frames + 2 * Guard) * Bytes, uint8_t(0));
            ChannelSegment<Format>& segment = segments_[size_t(c)];
            for (int32_t pass = 0; pass < ChannelSegment<Format>::RenderPasses; ++pass) {
                segment.dataBase[pass] = buffers_.back().data();
                segment.readPointer[pass] = buffers_.back().data() + Guard * Bytes;
                segment.frameCount[pass] = frames;
            }
        }
    }

    uint8_t* Frame(int32_t channel, int32_t frame)
    {
        return buffers_[size_t(channel)].data() + (frame + Guard) * Bytes;
    }
    void SetInt16(int32_t channel, int32_t frame, int16_t v) { StoreInt16<Format>(Frame(channel, frame), v); }
    // Floats only: the stored value itself.
    void SetFloat(int32_t channel, int32_t frame, float v) { std::memcpy(Frame(channel, frame), &v, sizeof v); }
    ChannelSegment<Format>* Segments() { return segments_.get(); }

    Sample sample;

private:
    std::unique_ptr<ChannelSegment<Format>[]> segments_;
    std::vector<std::vector<uint8_t>> buffers_;
};

// The zero crossings of a sample's first channel as the voice snaps to
// them: 0, every frame at or above 0 after one below it, the frame count.
inline void BuildZeroCrossings(SliceList& list, const std::vector<float>& values)
{
    std::vector<int32_t> positions{0};
    for (size_t f = 1; f < values.size(); ++f)
        if (values[f - 1] < 0.0f && values[f] >= 0.0f)
            positions.push_back(int32_t(f));
    positions.push_back(int32_t(values.size()));
    list.Reset(int32_t(positions.size()), int32_t(values.size()));
    for (size_t k = 0; k < positions.size(); ++k)
        list.SetSlicePosition(int32_t(k), positions[k]);
}

// Nine loop records at their defaults.
struct LoopTable {
    LoopTable()
    {
        for (SampleLoop& loop : loops)
            loop.SetDefaults();
    }
    SampleLoop& operator[](int32_t i) { return loops[i]; }
    void Set(int32_t i, uint8_t mode, int32_t start, int32_t length, int32_t count = 0, bool alternating = false)
    {
        loops[i].mode = mode;
        loops[i].loopStart = start;
        loops[i].loopLength = length;
        loops[i].loopCount = count;
        loops[i].alternatingLoop = alternating;
    }
    SampleLoop loops[Voice::NoLoop + 1];
};

// A playing voice of the sample with the loop table, playing loop current
// (8: none) with its bounds applied, from position, in direction, key held,
// over the whole sample.
inline void StartVoice(Voice& voice, Sample& sample, LoopTable& table, int32_t current, int32_t position,
                       int32_t direction = 1)
{
    voice.Init(0);
    voice.state = VoicePlaying;
    voice.sample = &sample;
    voice.loopTable = table.loops;
    voice.currentLoop = current;
    voice.direction = direction;
    voice.position = position;
    voice.keyHeld = 1;
    voice.ApplyCurrentLoop();
}

// Whole outputs per channel that blocks of the kernel fill one after another,
// with one pitch factor per output frame.
struct KernelOutputs {
    // Frames not written yet hold −9, which no kernel writes.
    KernelOutputs(int32_t channels, int32_t frames)
        : channels(size_t(channels), std::vector<float>(size_t(frames), -9.0f))
    {
    }

    // Renders the next frames frames of every channel in pass 0. Loop
    // modulation entries hold one value per tick of a voice modulated from
    // its first frame: tick k falls at frame k × LoopModPeriod, and a call
    // takes as its entry j the tick that falls in its frames from
    // j × LoopModPeriod on, so its entries begin at the first tick at or
    // after its first frame.
    template <typename Format>
    void Render(KernelSample<Format>& data, Voice& voice, int32_t frames, float pitchFactor = 1.0f,
                const float* pitchFactors = nullptr, const float* loopStartEntries = nullptr,
                const float* loopLengthEntries = nullptr)
    {
        float* out[Sample::MaxChannels] = {};
        for (size_t c = 0; c < channels.size(); ++c)
            out[c] = channels[c].data() + done;
        const int32_t entry = (done + LoopModPeriod - 1) / LoopModPeriod;
        ResampleVoice<Format>({0, &voice, data.Segments(), out, pitchFactors ? pitchFactors + done : nullptr, frames,
                               pitchFactors != nullptr, pitchFactor,
                               loopStartEntries ? loopStartEntries + entry : nullptr,
                               loopLengthEntries ? loopLengthEntries + entry : nullptr, sincRing.data()});
        done += frames;
    }

    std::vector<std::vector<float>> channels;
    int32_t done = 0;
    // The engine's large buffer as the sinc scratch, filled with values no
    // kernel may take for its own.
    std::vector<float> sincRing = std::vector<float>(SincRingSize, 1e30f);
};
