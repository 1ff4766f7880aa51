/*
 * Sets up the rack's outputs and host routing and translates between output indexes, stored
 * references and mix channels. Outputs occupy consecutive mix channels in index order, and the
 * searches stop at the first output without channels, so used outputs must come first without
 * gaps.
 */
#include "engine/model/InstrumentRack.h"

namespace {

struct DefaultOutput {
    int16_t numChannels;
    int16_t auxIdx;
    const char* name;
};

constexpr DefaultOutput DefaultOutputs[] = {
    {2, -1, "st. 1"}, {2, -1, "st. 2"}, {6, -1, "surr. 5.1"}, {2, 0, "aux 1"},
    {2, 1, "aux 2"},  {2, 2, "aux 3"},  {2, 3, "aux 4"},
};

constexpr int32_t LegacyUnrouted = 32;

} // namespace

void InstrumentRack::ResetOutputChannels()
{
    for (EngineOutputChannel& output : outputs)
        output.Reset();
    for (int i = 0; i < MixChannelCount; ++i)
        hostRouting[i] = i < HostChannelCount ? i : Unrouted;
}

void InstrumentRack::SetDefaultOutputs()
{
    ResetOutputChannels();
    int k = 0;
    for (const DefaultOutput& d : DefaultOutputs) {
        outputs[k].numChannels = d.numChannels;
        outputs[k].auxIdx = d.auxIdx;
        outputs[k].name = String(d.name);
        ++k;
    }
    for (; k < OutputCount; ++k)
        outputs[k].name = String();
}

// Packs the channel count above the output's ordinal among outputs of that count. With the default
// outputs, index 3 is the third stereo one, giving 2 << 16 | 2.
int32_t InstrumentRack::MakeOutputRef(int32_t i) const
{
    if (i < 0 || i >= OutputCount)
        return -1;
    int32_t channels = outputs[i].numChannels;
    int32_t ordinal = 0;
    for (int j = 0; j < i; ++j)
        if (outputs[j].numChannels == channels)
            ++ordinal;
    return channels << 16 | ordinal;
}

// Counts down through outputs of the same width; a reference that matches none, -1 included, falls
// back to output 0.
int32_t InstrumentRack::FindOutputByRef(int32_t ref) const
{
    uint32_t channels = uint32_t(ref) >> 16;
    uint32_t n = uint32_t(ref) & 0xffff;
    for (int k = 0; k < OutputCount && outputs[k].numChannels > 0; ++k) {
        if (uint32_t(outputs[k].numChannels) != channels)
            continue;
        if (n == 0)
            return k;
        --n;
    }
    return 0;
}

void InstrumentRack::UpgradeOutputRouting()
{
    // Output 0's version decides for the whole rack.
    if (outputs[0].version >= CurrentVersion)
        return;
    for (int i = HostChannelCount; i < MixChannelCount; ++i)
        hostRouting[i] = Unrouted;
    for (int i = 0; i < HostChannelCount; ++i)
        if (hostRouting[i] == LegacyUnrouted)
            hostRouting[i] = Unrouted;
}

// With the defaults, output 3 starts at 2 + 2 + 6 = 10.
int32_t InstrumentRack::GetOutputChannelOffset(int32_t k) const
{
    if (k < 0 || k >= OutputCount || outputs[k].numChannels <= 0)
        return -1;
    int32_t offset = 0;
    for (int j = 0; j < k; ++j)
        offset += outputs[j].numChannels > 0 ? outputs[j].numChannels : 0;
    return offset;
}

// Inverse of the offset: channels 10 and 11 give output 3 there, and a channel past the last
// output gives -1.
int32_t InstrumentRack::FindOutputOfMixChannel(int32_t c) const
{
    int32_t offset = 0;
    for (int k = 0; k < OutputCount && outputs[k].numChannels > 0; ++k) {
        if (c >= offset && c < offset + outputs[k].numChannels)
            return k;
        offset += outputs[k].numChannels;
    }
    return -1;
}
