// A voice's copies of its group's insert modules, run over the voice's
// channel buffers before and after the group's amplifier, with the
// modulation the voice's modulators give their parameters, and the
// modulation modulators give each other.
#include "effects/base/DspModule.h"
#include "effects/base/ModuleClassId.h"
#include "effects/filters/FilterDsp.h"
#include "effects/modules/SendLevelsDsp.h"
#include "effects/modules/SurroundPannerDsp.h"
#include "engine/model/EngineBase.h"
#include "engine/kernels/FocusMonitor.h"
#include "modulation/Modulator.h"
#include "voice/Voice.h"
#include "voice/VoiceInserts.h"

#include <algorithm>
#include <cstring>

namespace {

// Module parameters take one control value per 32 frames, 64 floats apart
// in control buffer 0.
constexpr int32_t ParameterStride = 64;
constexpr int32_t ControlStep = 32;
// Modulator-on-modulator values: three parts of control buffer 1, each with
// room for a 1024-frame block's control values.
constexpr int32_t ModulatorPartStride = 128;

enum ModulationTag : int16_t {
    TagIntensity = 16,
    TagIntensityUpper = 17,
    TagFrequency = 18,
    TagPulseWidth = 19,
    TagFilterCutoff = 23,
    TagFilterQ = 24,
    TagEqFirst = 25,
    TagVfShift = 34,
    TagVfType = 35,
    TagVfBypass = 36,
    TagDistortion = 39,
    TagStereoSpread = 42,
    TagShaper = 45,
    TagBitDepth = 48,
    TagPannerFirst = 53,
};

enum FilterSubtype : int32_t {
    FilterVersatile = 19,
    FilterEq1 = 22,
    FilterEq2 = 23,
    FilterEq3 = 24,
};

// The tags a module kind takes as modulation targets: the first tag and
// the count of a run of consecutive tags; the versatile filter adds a
// second run.
struct TargetRuns {
    int16_t first;
    int32_t count;
    int16_t secondFirst = 0;
    int32_t secondCount = 0;
};

TargetRuns TargetsOf(int32_t classId)
{
    switch (ModuleKindOf(classId)) {
    case EffectFilter:
        switch (ModuleSubtypeOf(classId)) {
        case FilterEq1:
            return {TagEqFirst, 3};
        case FilterEq2:
            return {TagEqFirst, 6};
        case FilterEq3:
            return {TagEqFirst, 9};
        case FilterVersatile:
            return {TagFilterCutoff, 2, TagVfShift, 3};
        default:
            return {TagFilterCutoff, 2};
        }
    case EffectDistortion:
        return {TagDistortion, 1};
    case EffectStereoModeller:
        return {TagStereoSpread, 1};
    case EffectSaturation:
        return {TagShaper, 1};
    case EffectLoFi:
        return {TagBitDepth, 3};
    case EffectSurroundPanner:
        return {TagPannerFirst, 4};
    default:
        return {0, 0};
    }
}

// The parameter index of a tag for the module, or -1.
int32_t ParameterIndex(const TargetRuns& runs, int32_t tag)
{
    if (tag >= runs.first && tag < runs.first + runs.count)
        return tag - runs.first;
    if (tag >= runs.secondFirst && tag < runs.secondFirst + runs.secondCount)
        return runs.count + tag - runs.secondFirst;
    return -1;
}

// The channels a surround panner feeds, one per speaker; 0 for a panner
// without speakers, which widens nothing.
int32_t PannerOutputs(const DspModule& module)
{
    const int32_t speakers = static_cast<const SurroundPannerDsp&>(module).speakers.count;
    return speakers > 0 ? std::min(speakers, DspModule::MaxChannels) : 0;
}

} // namespace

int32_t EngineBase::ProcessGroupInsertEffects(int32_t set, int32_t clock, Voice& voice, int32_t frames,
                                              int32_t channels, bool beforeAmplifier, int32_t resumeAt,
                                              FilterPlan* plan)
{
    int32_t split = InsertsBeforeAmplifier(voice);
    int32_t begin = beforeAmplifier ? 0 : split;
    int32_t end = beforeAmplifier ? split : Voice::InsertSlots;

    // The first widening module of the range sets the voice's width: a
    // panner its speakers, a stereo modeller two for a mono voice. A
    // modeller after a panner then runs on every speaker.
    int32_t wide = channels;
    for (int32_t i = begin; i < end; ++i) {
        const DspModule* module = voice.insertModules[i];
        if (!InsertInUse(module))
            continue;
        const int32_t kind = ModuleKindOf(module->classId);
        if (kind == EffectSurroundPanner && PannerOutputs(*module) > 0) {
            wide = PannerOutputs(*module);
            break;
        }
        if (kind == EffectStereoModeller) {
            wide = channels == 1 ? 2 : channels;
            break;
        }
    }

    FocusMonitor* monitor = GetFocusMonitor(voice);
    float* const* chan = GetChannelBuffers(set);
    float* parameters = GetControlBuffer(set, 0);
    int32_t current = channels;
    for (int32_t i = std::max(begin, resumeAt); i < end; ++i) {
        DspModule* module = voice.insertModules[i];
        if (!InsertInUse(module))
            continue;
        int32_t kind = ModuleKindOf(module->classId);
        TargetRuns runs = TargetsOf(module->classId);
        int32_t parameterCount = runs.count + runs.secondCount;
        bool modulated = false;
        if (parameterCount > 0) {
            bool first[FocusMonitor::ModuleParameters];
            for (int32_t k = 0; k < parameterCount; ++k) {
                module->SetModulationInput(k, nullptr);
                first[k] = true;
            }
            for (int32_t m = 0; m < voice.modulatorCount; ++m) {
                Modulator* modulator = voice.modulators[m];
                if (modulator == nullptr || modulator->bypass)
                    continue;
                const ModulationTargetList& targets = modulator->targets;
                for (int32_t t = 0; t < std::min(targets.count, ModTargetCount); ++t) {
                    const ModTarget& target = targets.entries[t];
                    int32_t k = target.targetObjIdx == i ? ParameterIndex(runs, target.target) : -1;
                    if (k < 0)
                        continue;
                    float* values = parameters + k * ParameterStride;
                    PrepareModulatorModulation(set, clock, voice, GetControlBuffer(set, 1), frames, m);
                    modulator->SetInputSignal(chan[0]);
                    modulator->ApplyAdditive(set, clock, target.intensity, values, frames, ControlStep, first[k]);
                    first[k] = false;
                    module->SetModulationInput(k, values);
                    modulated = true;
                }
            }
        }
        if (monitor != nullptr && (module->changed || modulated))
            for (int32_t k = 0; k < parameterCount; ++k)
                monitor->moduleValues[i][k].Set(module->GetModulatedValue(k));

        int32_t out = kind == EffectStereoModeller ? wide : current;
        // A panner takes the channels that reach it as its sources and
        // feeds one channel per speaker, also after a modeller made the
        // voice two channels wide.
        if (kind == EffectSurroundPanner && PannerOutputs(*module) > 0)
            out = PannerOutputs(*module);
        int32_t widest = std::max(current, out);
        if (kind == EffectSendLevels) {
            ProcessSendLevels(set, clock, voice, frames, channels, *static_cast<SendLevelsDsp*>(module), i);
            continue;
        }
        if (kind == EffectStereoModeller && current == 1 && out == 2) {
            std::memcpy(chan[1], chan[0], sizeof(float) * size_t(frames));
            current = 2;
        }
        module->SetInputChannelCount(current);
        module->SetOutputChannelCount(out);
        for (int32_t c = 0; c < widest; ++c)
            module->SetInput(chan[c], c);
        module->SetBlockLength(frames);
        for (int32_t c = 0; c < DspModule::MaxChannels; ++c)
            module->SetOutput(module->input[c], c);
        if (plan != nullptr) {
            static_cast<FilterDsp*>(module)->PlanBlock(*plan);
            return out;
        }
        module->Process(set, true);
        current = out;
    }
    return current;
}

void EngineBase::PrepareModulatorModulation(int32_t set, int32_t clock, Voice& voice, float* destination,
                                            int32_t frames, int32_t m)
{
    Modulator* target = voice.modulators[m];
    if (target == nullptr || target->signalKind == SignalExternal ||
        (target->classWord != 2 && !target->hasSpeed && !target->hasPulseWidth))
        return;
    FocusMonitor* monitor = GetFocusMonitor(voice);
    target->intensitySignal = nullptr;
    target->speedSignal = nullptr;
    target->shapeSignal = nullptr;
    float* parts[3] = {destination, destination + ModulatorPartStride, destination + 2 * ModulatorPartStride};
    bool first[3] = {true, true, true};
    for (int32_t j = 0; j < voice.modulatorCount; ++j) {
        Modulator* source = voice.modulators[j];
        if (j == m || source == nullptr || source->bypass)
            continue;
        const ModulationTargetList& targets = source->targets;
        for (int32_t t = 0; t < std::min(targets.count, ModTargetCount); ++t) {
            const ModTarget& entry = targets.entries[t];
            if (entry.targetObjIdx != target->slotIndex)
                continue;
            switch (entry.target) {
            case TagIntensity:
            case TagIntensityUpper:
                source->SetInputSignal(GetChannelBuffer(set, 0));
                source->ApplyToIntensity(set, clock, entry.intensity, parts[0], frames, ControlStep,
                                         entry.target == TagIntensityUpper, first[0]);
                first[0] = false;
                target->intensitySignal = parts[0];
                target->multiplyIntensity = entry.target == TagIntensityUpper;
                break;
            case TagFrequency:
                source->SetInputSignal(GetChannelBuffer(set, 0));
                source->ApplyAdditive(set, clock, entry.intensity, parts[1], frames, ControlStep, first[1]);
                first[1] = false;
                target->speedSignal = parts[1];
                break;
            case TagPulseWidth:
                source->SetInputSignal(GetChannelBuffer(set, 0));
                source->ApplyAdditive(set, clock, entry.intensity, parts[2], frames, ControlStep, first[2]);
                first[2] = false;
                target->shapeSignal = parts[2];
                break;
            default:
                break;
            }
        }
    }
    // The editor shows what the other modulators make of this one's
    // frequency and, for an LFO, its pulse width.
    const int32_t slot = target->slotIndex;
    if (monitor == nullptr || slot < 0 || slot >= FocusMonitor::Modulators)
        return;
    if (target->speedSignal != nullptr)
        monitor->modulatorFrequency[slot].Set(target->GetFrequencyValue());
    if (target->shapeSignal != nullptr && ModuleKindOf(target->classId) == IntModLfo)
        monitor->modulatorPulseWidth[slot].Set(target->GetPulseWidthValue());
}
