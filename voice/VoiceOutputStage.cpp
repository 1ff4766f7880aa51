// The output stage of the root renderer: a stereo destination gets the
// balance of the group's and voice's pan (ramped with the group, plus the pan
// modulation); the insert effects after the amplifier run; the channels mix
// into the destinations through the group's output routing; the editor's
// meters see the voice; and a first-writer call leaves every destination
// defined. In every branch a first writer writes each destination once and
// later contributions add.
#include "engine/kernels/BlockKernels.h"
#include "engine/model/EngineBase.h"
#include "engine/kernels/GainRamp.h"
#include "engine/model/Group.h"
#include "effects/base/DspModule.h"
#include "voice/RootStages.h"
#include "voice/VoiceInserts.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t StereoDestinations = 2;

float LeftGain(float x) { return 1.0f - std::clamp(x, 0.0f, 1.0f); }
float RightGain(float x) { return std::clamp(x + 1.0f, 0.0f, 1.0f); }

// Writes (the first time a first writer reaches the destination) or adds a
// source times the gain.
void Contribute(const RootCall& call, RootState& state, int32_t d, const float* source, float gain)
{
    float* destination = state.destinations[d];
    if (destination == nullptr || gain == 0.0f)
        return;
    if (call.firstWriter && !state.written[d]) {
        if (gain == 1.0f)
            CopySamples(destination, source, state.frames);
        else
            ApplyGainRamp(destination, source, gain, nullptr, state.frames);
        state.written[d] = true;
    } else if (gain == 1.0f) {
        AddSamples(destination, source, state.frames);
    } else {
        MixSamplesWithGain(destination, source, gain, nullptr, state.frames);
    }
}

bool HasRouting(const Voice& voice) { return voice.instrumentAddress >= 0 && voice.groupIndex >= 0; }

// Writes or adds a source times a balance gain, as Contribute writes or adds
// the source after the balance has scaled it in place (which leaves gains
// within 1e-5 of 1 out).
void ContributeBalanced(const RootCall& call, RootState& state, int32_t d, const float* source, float balance)
{
    float* destination = state.destinations[d];
    if (destination == nullptr)
        return;
    const float gain = IsUnityGain(balance) ? 1.0f : balance;
    if (call.firstWriter && !state.written[d]) {
        ApplyGainRamp(destination, source, gain, nullptr, state.frames);
        state.written[d] = true;
    } else {
        MixSamplesWithGain(destination, source, gain, nullptr, state.frames);
    }
}

// Whether an insert effect after the amplifier runs on the voice.
bool RunsEffectsAfterAmplifier(const Voice& voice)
{
    return !voice.preview && FirstInsertInUse(voice, InsertsBeforeAmplifier(voice), Voice::InsertSlots) >= 0;
}

void BalanceStereo(EngineBase& engine, const RootCall& call, RootState& state, bool panModulated)
{
    Voice& voice = *call.voice;
    Group* group = voice.group;
    float* const* chan = engine.GetChannelBuffers(call.pass);
    float* pan = engine.GetControlBuffer(call.pass, 1);
    const int32_t n = state.frames;
    bool moving = group != nullptr && ValuesDiffer(group->pan, group->startPan);
    if (!moving && !panModulated) {
        float left = 1.0f, right = 1.0f;
        if (group != nullptr) {
            float x = group->pan + voice.pan;
            left = LeftGain(x);
            right = RightGain(x);
        }
        ApplyGainInPlace(chan[0], left, nullptr, n);
        ApplyGainInPlace(chan[1], right, nullptr, n);
        return;
    }
    float offset = 0.0f;
    if (moving) {
        // A voice that starts inside the block joins the group's ramp where
        // it stands at its first frame.
        float q = SmoothGainSteps(group->startPan, group->pan, state.startDelay);
        for (int32_t i = 0; i < n; ++i) {
            pan[i] = panModulated ? pan[i] + q : q;
            q = SmoothGainStep(q, group->pan);
        }
        engine.ListPanRamp(call.pass, *group);
    } else if (group != nullptr) {
        offset = group->pan;
    }
    for (int32_t i = 0; i < n; ++i) {
        float x = pan[i] + offset + voice.pan;
        chan[0][i] *= LeftGain(x);
        chan[1][i] *= RightGain(x);
    }
}

void MixStereo(EngineBase& engine, const RootCall& call, RootState& state, bool panModulated)
{
    Voice& voice = *call.voice;
    float* const* chan = engine.GetChannelBuffers(call.pass);
    float gains[StereoDestinations][StereoDestinations] = {{1.0f, 0.0f}, {0.0f, 1.0f}};
    // The cells cannot change while the voice mixes: the editor writes them
    // under the engine lock that the audio thread holds for its blocks.
    const RoutingLevels routing =
        HasRouting(voice) ? engine.GetRoutingLevels(voice.instrumentAddress, voice.groupIndex) : RoutingLevels{};
    if (HasRouting(voice))
        for (int32_t s = 0; s < StereoDestinations; ++s)
            for (int32_t d = 0; d < StereoDestinations; ++d) {
                int32_t code = routing.Level(s, d);
                if (code >= 0 && code <= 6)
                    gains[s][d] = RoutingGain(code);
            }
    // A mono voice whose balance stands still, routed by whole cells, with
    // no effect after the amplifier and no meter to show its channels: each
    // destination takes the channel times its balance gain in one pass,
    // the same floats as the copy, the balance and the mix.
    Group* group = voice.group;
    if (state.sourceCount == 1 && !panModulated && !(group != nullptr && ValuesDiffer(group->pan, group->startPan)) &&
        !RunsEffectsAfterAmplifier(voice) && !engine.IsVoiceInFocus(voice) && !engine.IsPannerInFocus(voice) &&
        std::all_of(&gains[0][0], &gains[0][0] + 4, [](float g) { return g == 0.0f || g == 1.0f; })) {
        float balance[StereoDestinations] = {1.0f, 1.0f};
        if (group != nullptr) {
            float x = group->pan + voice.pan;
            balance[0] = LeftGain(x);
            balance[1] = RightGain(x);
        }
        for (int32_t s = 0; s < StereoDestinations; ++s)
            for (int32_t d = 0; d < StereoDestinations; ++d)
                if (gains[s][d] == 1.0f)
                    ContributeBalanced(call, state, d, chan[0], balance[s]);
        state.sourceCount = StereoDestinations;
        return;
    }
    if (state.sourceCount == 1) {
        CopySamples(chan[1], chan[0], state.frames);
        state.sourceCount = 2;
    }
    BalanceStereo(engine, call, state, panModulated);
    if (!voice.preview)
        state.sourceCount = engine.ProcessGroupInsertEffects(call.pass, call.clock, voice, state.frames,
                                                             state.sourceCount, false);
    for (int32_t s = 0; s < state.sourceCount; ++s) {
        for (int32_t d = 0; d < StereoDestinations; ++d) {
            // Channels that effects after the amplifier add take their
            // cells from the routing matrix.
            float gain = s < StereoDestinations ? gains[s][d]
                         : HasRouting(voice)        ? RoutingGain(routing.Level(s, d))
                                                    : 0.0f;
            Contribute(call, state, d, chan[s], gain);
        }
    }
}

// The channel pairs of a mix without routing: equal counts one to one; one
// source into every destination; every source into one destination; more
// destinations than sources: destination i takes source i mod sources;
// fewer: source i goes to destination i mod destinations.
void MixUnrouted(EngineBase& engine, const RootCall& call, RootState& state)
{
    float* const* chan = engine.GetChannelBuffers(call.pass);
    const int32_t sources = state.sourceCount, destinations = state.destinationCount;
    if (sources <= 0 || destinations <= 0)
        return;
    if (sources == destinations || sources == 1 || destinations > sources) {
        for (int32_t d = 0; d < destinations; ++d)
            Contribute(call, state, d, chan[sources == 1 ? 0 : d % sources], 1.0f);
    } else {
        for (int32_t s = 0; s < sources; ++s)
            Contribute(call, state, s % destinations, chan[s], 1.0f);
    }
}

void MixRouted(EngineBase& engine, const RootCall& call, RootState& state)
{
    Voice& voice = *call.voice;
    float* const* chan = engine.GetChannelBuffers(call.pass);
    // A mono signal is routed as two sources that both read its channel.
    int32_t sources = state.sourceCount == 1 ? 2 : state.sourceCount;
    const RoutingLevels routing = engine.GetRoutingLevels(voice.instrumentAddress, voice.groupIndex);
    for (int32_t s = 0; s < sources; ++s)
        for (int32_t d = 0; d < state.destinationCount; ++d)
            Contribute(call, state, d, chan[s % state.sourceCount], RoutingGain(routing.Level(s, d)));
}

} // namespace

float RoutingGain(int32_t code)
{
    static constexpr float Gains[] = {0.0f, 0.015625f, 0.0625f, 0.25f, 1.0f, 2.0f, 4.0f};
    return code >= 0 && code <= 6 ? Gains[code] : 0.0f;
}

void MixVoiceToDestinations(EngineBase& engine, const RootCall& call, RootState& state, bool panModulated)
{
    Voice& voice = *call.voice;
    float* const* chan = engine.GetChannelBuffers(call.pass);
    if (voice.channelCount == StereoDestinations && state.sourceCount <= StereoDestinations) {
        MixStereo(engine, call, state, panModulated);
    } else {
        if (!voice.preview)
            state.sourceCount = engine.ProcessGroupInsertEffects(call.pass, call.clock, voice, state.frames,
                                                                 state.sourceCount, false);
        if (HasRouting(voice))
            MixRouted(engine, call, state);
        else
            MixUnrouted(engine, call, state);
    }

    if (engine.IsVoiceInFocus(voice))
        for (int32_t c = 0; c < std::min(state.sourceCount, EngineBase::VoiceMeters); ++c)
            engine.GetVoiceMeter(c).Process(chan[c], state.frames, state.frames, 1.0f, false);
    if (engine.IsPannerInFocus(voice))
        for (int32_t c = 0; c < std::min(state.destinationCount, EngineBase::PannerMeters); ++c)
            engine.GetPannerMeter(c).Process(chan[c], state.frames, state.frames, 1.0f, false);

    voice.startDelay = 0;
    if (call.firstWriter)
        for (int32_t d = 0; d < state.destinationCount; ++d)
            if (!state.written[d] && state.destinations[d] != nullptr)
                ZeroFill(state.destinations[d], state.frames * int32_t(sizeof(float)));
}
