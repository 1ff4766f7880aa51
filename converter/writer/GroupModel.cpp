// The values of a zone that its group's body shows, as bytes to compare.
#include "converter/writer/WriterParts.h"

#include <array>
#include <cstring>
#include <type_traits>
#include <vector>

namespace {

// Each value by its bytes: floating-point values by their bits, so that 0
// and -0, which render apart, stay apart.
template <typename... Values>
void Put(std::string& model, const Values&... values)
{
    static_assert((std::is_arithmetic_v<Values> && ...));
    (model.append(reinterpret_cast<const char*>(&values), sizeof(values)), ...);
}

template <typename Value, std::size_t Size>
void Put(std::string& model, const std::array<Value, Size>& values)
{
    static_assert(std::is_arithmetic_v<Value>);
    model.append(reinterpret_cast<const char*>(values.data()), sizeof(Value) * Size);
}

template <typename Value>
void Put(std::string& model, const std::vector<Value>& values)
{
    static_assert(std::is_arithmetic_v<Value>);
    model.append(reinterpret_cast<const char*>(values.data()), sizeof(Value) * values.size());
}

void PutEnvelope(std::string& model, const CEnv& e)
{
    Put(model, e.lastPoint, e.pointCount, e.ownSegments);
    Put(model, e.levels);
    Put(model, e.times);
    Put(model, e.targets);
    Put(model, e.curves);
    Put(model, e.stages);
}

void PutModulation(std::string& model, const CMod& m)
{
    Put(model, m.pointY);
    Put(model, m.pointX);
    Put(model, m.segmentShape);
    Put(model, m.table);
    Put(model, m.flag0, m.useTable, m.destination, m.source, m.amountMin, m.amountRange, m.amount, m.controlSource,
        m.controlAmountMin, m.controlAmountRange, m.controlAmount, m.extraFlag);
    Put(model, m.extra);
    Put(model, m.invertAmount, m.baseTime, m.lastFlag, m.ownCurve);
    Put(model, m.curve);
}

} // namespace

// A member added to these records must be added to the model below, or left
// out there on purpose; the sizes make the compiler ask.
static_assert(sizeof(ZoneSettings) == 4992 && sizeof(CEnv) == 824 && sizeof(CMod) == 712 &&
                  sizeof(LfoSettings) == 28 && sizeof(CWAVFileInfo) == 184,
              "a zone member was added or changed: add it to the group model");

void AppendGroupModel(std::string& model, const CVantrelStruct& zone)
{
    const ZoneSettings& z = zone;
    Put(model, z.fadeLowVelo, z.fadeHighVelo, z.fadeLowKey, z.fadeHighKey);
    Put(model, z.instrumentLowKey, z.instrumentHighKey, z.instrumentLowVelocity, z.instrumentHighVelocity,
        z.instrumentVolume, z.instrumentPan, z.instrumentTune, z.maxVoices, z.hasInstrumentVolume,
        z.instrumentMidiChannel, z.instrumentOutput);
    Put(model, z.keyTracking, z.keyTrackingAmount, z.reverse, z.releaseTrigger, z.cycleMode, z.keySwitchHigh,
        z.startController, z.oneShot, z.voiceMode);
    Put(model, z.ampEnvOn, z.ampEnvIntensity, z.ampAttack, z.ampHold, z.ampDecay, z.ampSustain, z.ampRelease,
        z.ampEnvRetrigger, z.velocityToVolume, z.ampEnvUseShape, z.velocityToVolumeUseCurve);
    Put(model, z.filterCutoff, z.filterResonance, z.filterPoles, z.filterType, z.filterOn, z.filterEnvOn,
        z.filterEnvIntensity, z.filterAttack, z.filterHold, z.filterDecay, z.filterSustain, z.filterRelease,
        z.filterEnvRetrigger, z.filterEnvUseShape, z.velocityToCutoff, z.velocityToCutoffUseCurve);
    Put(model, z.pitchEnvOn, z.pitchEnvIntensity, z.pitchAttack, z.pitchHold, z.pitchDecay, z.pitchSustain,
        z.pitchRelease, z.pitchEnvRetrigger, z.pitchEnvUseShape);
    for (const LfoSettings& lfo : z.lfos)
        Put(model, lfo.on, lfo.frequency, lfo.delay, lfo.waveform, lfo.retrigger, lfo.depth, lfo.syncFlag);
    Put(model, z.pitchBendDown, z.pitchBendUp, z.glideTime, z.glideOn, z.glideMode, z.isSlice);
    Put(model, z.tempo, z.beatsPerBar, z.beatUnit);
    // The curves and shapes are read only where their switches (in the model
    // above) put them in force.
    if (z.velocityToVolumeUseCurve == 1)
        Put(model, z.velocityVolumeCurve);
    if (z.velocityToCutoffUseCurve == 1)
        Put(model, z.velocityCutoffCurve);
    const int shaped[] = {z.pitchEnvUseShape, z.filterEnvUseShape, z.ampEnvUseShape};
    for (int e = 0; e < 3; ++e)
        if (shaped[e] == 1)
            PutEnvelope(model, z.envelopes[e]);
    Put(model, zone.sample.lowVelocity, zone.sample.highVelocity);
    // A slice's group plays at a speed from its sample's length and rate; a
    // filter's cutoff is placed on the curve at the sample's rate.
    if (zone.isSlice)
        Put(model, zone.sample.sampleEnd);
    if (zone.isSlice || zone.filterOn != 0)
        Put(model, zone.sample.sampleRate);
    const int used = zone.UsedModulations();
    Put(model, used);
    for (int i = 0; i < used; ++i)
        PutModulation(model, zone.modulations[i]);
}
