// The ceiling of a voice's gain behind its amplitude envelope: how far the
// path from its stored sample to the engine's outputs can raise what the
// envelope lets through, with the gains as they stand (those that may be
// set while the voice sounds at unity at least). A released voice
// whose envelope has fallen so far that even this ceiling keeps it below the
// inaudible floor has ended, however long its envelope runs on.
#include "engine/core/VoiceGainCeiling.h"

#include "VantrelUI/base/Preferences.h"
#include "effects/base/DspModule.h"
#include "effects/base/ModuleClassId.h"
#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "modulation/Modulator.h"
#include "samples/core/Sample.h"
#include "voice/RootStages.h"
#include "voice/VoiceInserts.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float Unknown = std::numeric_limits<float>::infinity();
// The four-point interpolation's weights add up in magnitude to at most
// 1.25, at the midpoint between two frames (−1/16, 9/16, 9/16, −1/16).
constexpr float InterpolationCeiling = 1.25f;

bool Runs(const DspSlot& slot) { return slot.IsActive() && !static_cast<const DspModule*>(slot.object)->bypass; }

// Another modulator on the voice's volume scales the gain by its signal s
// times the amount a, |a| at most 1, offset so that the gain stays within 1
// for every signal within −1 … 1: a s / 2 + 1 − |a| / 2 for an LFO, as the
// single LFO waveforms give (a multi LFO sums several). A released
// envelope within ±L, L at most 1, scales it by a s + 1 − a at a ≥ 0 and
// by a s or a s + 1 + a from zero, all within 1, but by a s + 1 at a < 0,
// which a signal below 0 takes up to 1 + |a| L. The amount and the offset
// may be set while the voice sounds, the amount's sign turned among them,
// so such an envelope counts 1 + L whatever they stand at. The modulator
// tells how far its signal can still reach (L); a class that cannot say is
// not bounded here.
float OtherVolumeModulatorCeiling(const Modulator& modulator, const Modulator& envelope)
{
    if (&modulator == &envelope || modulator.bypass)
        return 1.0f;
    if (!modulator.targets.Holds(VolumeTargetTag))
        return 1.0f;
    const double level = modulator.SignalCeiling();
    if (!(level <= 1.0))
        return Unknown;
    return modulator.signalKind == SignalEnvelope ? float(1.0 + level) : 1.0f;
}

// A gain that a fader, host automation, a controller or a script may set
// while the voice sounds: a ramping one stands between where it is and
// where it goes, and one turned down may be turned up again. A voice ended
// while it is down would be missing once it is up, so such a gain counts at
// unity at least; above unity it counts as it stands.
float Settable(float a, float b)
{
    if (!(a == a) || !(b == b))
        return Unknown;
    return std::max({std::fabs(a), std::fabs(b), 1.0f});
}

// The most channels of an output that the host routing sends to one host
// channel, where they add up; 1 at least.
int32_t ChannelsSharingAHostChannel(const InstrumentRack& rack, int32_t output)
{
    const int32_t first = rack.GetOutputChannelOffset(output);
    const int32_t end = std::min(first + rack.outputs[output].numChannels, InstrumentRack::MixChannelCount);
    int32_t most = 1;
    for (int32_t i = std::max(first, 0); i < end; ++i) {
        const int32_t h = rack.hostRouting[i];
        if (h < 0 || h >= Engine::HostOutputCount)
            continue;
        most = std::max(most, int32_t(std::count(rack.hostRouting + i, rack.hostRouting + end, h)));
    }
    return most;
}

} // namespace

float VoiceGainCeiling(Engine& engine, const Voice& voice, const Modulator& envelope)
{
    const Sample* sample = voice.sample;
    const Group* group = voice.group;
    if (sample == nullptr || group == nullptr || voice.preview)
        return Unknown;
    // Stored integers lie within full scale; floats may lie anywhere.
    if (sample->format != SampleFormatInt16 && sample->format != SampleFormatInt24)
        return Unknown;
    // The sampler's own playback, from memory or streamed from disk, with
    // the four-point interpolation; the band-limited tables and the other
    // playback modes are not bounded here.
    if ((group->playbackMode.type != PlaybackSampler && group->playbackMode.type != PlaybackStreaming) ||
        voice.interpolationTables[0] != nullptr ||
        voice.interpolationTables[1] != nullptr || sample->channelCount > 2 || voice.channelCount > 2)
        return Unknown;
    float ceiling = InterpolationCeiling;
    // A module before the amplifier takes the sample itself, so its bound
    // holds whatever it has heard; one after it still carries what the
    // louder notes before the release put into it.
    const int32_t split = InsertsBeforeAmplifier(voice);
    for (int32_t i = 0; i < Voice::InsertSlots; ++i)
        if (const DspModule* module = voice.insertModules[i]; InsertInUse(module)) {
            if (i >= split)
                return Unknown;
            // A module that only lowers the peak counts at unity: the
            // ceiling then stays at 1 at least, so that an envelope still at
            // the floor or above never ends the voice (HasSilencedTheVoice
            // asks for no ceiling there).
            ceiling *= std::max(module->GainCeiling(), 1.0f);
        }
    for (int32_t m = 0; m < voice.modulatorCount; ++m)
        if (const Modulator* modulator = voice.modulators[m])
            ceiling *= OtherVolumeModulatorCeiling(*modulator, envelope);
    // The fade and the balance only lower the gain.
    ceiling *= Settable(group->volume, group->startVolume) * Settable(voice.volume, voice.currentVolume);

    // The routing matrix adds the sources into each destination, a mono
    // voice as two sources reading its one channel; a cell without a level
    // of the matrix passes its source on as it is, or not at all.
    if (voice.instrumentAddress >= 0 && voice.groupIndex >= 0) {
        const RoutingLevels routing = engine.GetRoutingLevels(voice.instrumentAddress, voice.groupIndex);
        float widest = 0.0f;
        for (int32_t d = 0; d < 2; ++d) {
            float sum = 0.0f;
            for (int32_t s = 0; s < 2; ++s) {
                const int32_t code = routing.Level(s, d);
                sum += code >= 0 && code <= 6 ? RoutingGain(code) : 1.0f;
            }
            widest = std::max(widest, sum);
        }
        // The editor may set the cells while the voice sounds.
        ceiling *= Settable(widest, widest);
    }

    int32_t output = voice.outputOverride;
    if (output < 0) {
        const InstrumentSlot* slot = engine.rack.GetSlot(voice.instrumentAddress / InstrumentRack::ProgramCount);
        const Instrument* instrument = voice.instrument;
        if (slot == nullptr || instrument == nullptr)
            return Unknown;
        // The instrument's effects are not bounded here. Its send levels
        // only feed its send effects and leave its mix as it is.
        for (const DspSlot& module : instrument->insertModules)
            if (Runs(module) && ModuleKindOf(static_cast<const DspModule*>(module.object)->classId) != EffectSendLevels)
                return Unknown;
        for (const DspSlot& module : instrument->sendModules)
            if (Runs(module))
                return Unknown;
        // A slot of many programs scales each by its volume and itself by
        // its own; a slot of one program ramps to that program's volume.
        const bool multi = slot->state == SlotMultiProgram;
        ceiling *= Settable(slot->currentVolume, multi ? slot->volume : instrument->volume);
        if (multi)
            ceiling *= Settable(instrument->volume, instrument->volume);
        const int32_t s = voice.instrumentAddress / InstrumentRack::ProgramCount;
        for (int32_t bus = 0; bus < InstrumentRack::AuxSendCount; ++bus)
            if (engine.rack.auxSendLevel[s][bus] >= InstrumentRack::AuxSendThreshold)
                return Unknown;
        output = slot->currentOutput;
    }
    const EngineOutputChannel* channel = output >= 0 && output < InstrumentRack::OutputCount ? &engine.rack.outputs[output]
                                                                                            : nullptr;
    if (channel == nullptr)
        return Unknown;
    for (const DspSlot& module : channel->modules)
        if (Runs(module))
            return Unknown;
    ceiling *= float(ChannelsSharingAHostChannel(engine.rack, output));
    // The master volume follows the preference.
    const float master = GetPreferences().masterGain.load(std::memory_order_relaxed);
    return ceiling * Settable(channel->volume, channel->secondLevel) * Settable(engine.masterGain, master);
}
