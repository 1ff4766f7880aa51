// How an effect slot's record reaches its running object. Without a lock
// the values go straight into the object (one the audio thread does not run
// at the time); with the engine lock they are applied to a temporary of the
// object's class on the stack, and only the running object's settings copy
// happens under the lock. The Send Levels module takes its levels under the
// lock without a temporary. A surround panner whose speaker or source count
// or delay options change cannot take a copy: without a lock it is changed
// with the engine suspended, with the lock a new panner is built outside the
// lock and swapped into the slot.
#include "effects/modules/ChorusDsp.h"
#include "effects/modules/CompressorDsp.h"
#include "effects/convolution/Convolution.h"
#include "effects/modules/DelayDsp.h"
#include "effects/modules/DistortionDsp.h"
#include "effects/modules/FlangerDsp.h"
#include "effects/filters/FourPoleFilters.h"
#include "effects/modules/GainerDsp.h"
#include "effects/modules/InverterDsp.h"
#include "effects/filters/LadderFilter.h"
#include "effects/modules/LimiterDsp.h"
#include "effects/modules/LoFiDsp.h"
#include "effects/base/ModuleClassId.h"
#include "effects/filters/OnePoleFilters.h"
#include "effects/filters/ParametricEq.h"
#include "effects/modules/PhaserDsp.h"
#include "effects/filters/PhaserFilter.h"
#include "effects/filters/QuorvelFilter.h"
#include "effects/modules/ReverbDsp.h"
#include "effects/modules/SaturationDsp.h"
#include "effects/modules/SendLevelsDsp.h"
#include "effects/filters/SixPoleFilter.h"
#include "effects/modules/StereoModellerDsp.h"
#include "effects/modules/SurroundPannerDsp.h"
#include "effects/filters/TwoPoleFilters.h"
#include "effects/filters/VersatileFilter.h"
#include "effects/filters/VowelFilters.h"
#include "engine/modules/DspSlot.h"
#include "engine/processing/EffectObjectCreation.h"
#include "engine/modules/EffectSlot.h"
#include "engine/core/Engine.h"
#include "engine/core/SuspensionScope.h"
#include "gp/src/Common/CriticalSection.h"

#include <algorithm>
#include <utility>

bool PannerShapeDiffers(const SurroundPannerDsp& panner, const SurroundPannerParams& p)
{
    return panner.speakers.count != std::clamp(p.numSpk, 0, SurroundSpeakerCount) ||
           panner.sources.count != std::clamp(p.numSrc, 0, SurroundSpeakerCount) ||
           panner.useSpeakerDelays != p.useSpeakerDelays || panner.useDopplerEffect != p.useDopplerEffect;
}

namespace {

using OV::GP::CriticalSection;

// Output level and bypass, for every type but Send Levels.
void ApplyCommon(const EffectSlot& record, DspModule& module)
{
    module.SetOutputGain(record.outLevel);
    module.bypass = record.bypass;
}

// The send effects' part: dry level and output partition.
void ApplySendPart(const EffectSlot& record, DspModule& module)
{
    module.outLevelDry = record.outLevelDry;
    module.sendFXOutPartition = record.sendFXOutPartition;
}

void ApplyOwn(const EffectSlot& record, CompressorDsp& compressor)
{
    const CompressorParams& c = record.compressor;
    compressor.SetParameters(c.threshold, c.ratio, c.attack, c.release, c.model, c.stereoLink);
}

void ApplyOwn(const EffectSlot& record, LoFiDsp& loFi)
{
    const LoFiParams& l = record.loFi;
    loFi.SetParameters(l.bits, l.downSample, l.noiseLevel, l.noiseColor, l.shIsInteger);
}

// The tempo-synchronised speeds and the delay time are converted with the
// engine's current tempo, once per call.
void ApplyOwn(const EffectSlot& record, float tempo, PhaserDsp& phaser)
{
    const PhaserParams& p = record.phaser;
    const float speed = p.noteValue_speed.NotesToHertz(p.speed, tempo, 0.0f, 8.0f);
    phaser.SetParameters(p.depth, speed, p.phase, p.feedback);
}

void ApplyOwn(const EffectSlot& record, float tempo, FlangerDsp& flanger)
{
    const FlangerParams& f = record.flanger;
    const float speed = f.noteValue_speed.NotesToHertz(f.speed, tempo, 0.0f, 8.0f);
    flanger.SetParameters(f.color, f.depth, speed, f.phase, f.feedback);
}

void ApplyOwn(const EffectSlot& record, float tempo, ChorusDsp& chorus)
{
    const ChorusParams& c = record.chorus;
    const float speed = c.noteValue_speed.NotesToHertz(c.speed, tempo, 0.0f, 8.0f);
    chorus.SetParameters(c.unstoredDelay, c.depth, speed, c.phase);
}

void ApplyOwn(const EffectSlot& record, ReverbDsp& reverb)
{
    const ReverbParams& r = record.reverb;
    reverb.SetParameters(r.preDelay, r.roomsize, r.color, r.stereo, r.filter);
}

void ApplyOwn(const EffectSlot& record, float tempo, DelayDsp& delay)
{
    const DelayParams& d = record.delay;
    const float time = d.noteValue_time.NotesToMilliseconds(d.time, tempo, 0.0f, 5800.0f);
    delay.SetParameters(time, d.damping, d.feedback, d.panning);
}

void ApplyOwn(const EffectSlot& record, LimiterDsp& limiter)
{
    limiter.inputGain = record.limiter.inGain;
    limiter.postClampGain = 1.0f;
    limiter.releaseCoefficient = LimiterDsp::ReleaseCoefficient(record.limiter.rlsTime, limiter.sampleRate);
}

void ApplyOwn(const EffectSlot& record, InverterDsp& inverter)
{
    inverter.phase = record.inverter.phase;
    inverter.panorama = record.inverter.panorama;
}

void ApplyOwn(const EffectSlot& record, SaturationDsp& saturation)
{
    saturation.shapeTarget = saturation.shape = record.shaper.shape;
}

void ApplyOwn(const EffectSlot& record, StereoModellerDsp& modeller)
{
    modeller.spreadTarget = modeller.spread = record.stereo.spread * 0.5f + 0.5f;
    modeller.panTarget = record.stereo.pan;
    modeller.pseudo = record.stereo.pseudo;
}

void ApplyOwn(const EffectSlot& record, DistortionDsp& distortion)
{
    distortion.driveBase = distortion.drive = record.distortion.drive;
    distortion.curveType = record.distortion.type;
    // A negative damping (or one that is not a number) keeps the filter.
    if (record.distortion.damping >= 0.0f) {
        distortion.dampingFilter.SetCutoffAndResonance(1.0f - 0.4f * record.distortion.damping, 0.0f);
        distortion.dampingFilter.currentCutoff = distortion.dampingFilter.targetCutoff;
    }
}

void ApplyOwn(const EffectSlot& record, GainerDsp& gainer)
{
    gainer.gainTarget = gainer.gain = record.gainer.gain;
}

void ApplyOwn(const EffectSlot& record, FilterDsp& filter)
{
    filter.SetCutoffAndResonance(record.filter.cutoff, record.filter.resonance);
}

void ApplyOwn(const EffectSlot& record, VersatileFilter& filter)
{
    const FilterParams& f = record.filter;
    filter.SetCutoffAndResonance(f.cutoff, f.resonance);
    filter.SetShiftB(f.shiftB);
    filter.SetShiftC(f.shiftC);
    filter.SetResonanceB(f.resB, true);
    filter.SetResonanceC(f.resC, true);
    filter.SetTypeA(f.typeA, true);
    filter.SetTypeB(f.typeB, true);
    filter.SetTypeC(f.typeC, true);
    filter.SetAmountA(f.bypA, true);
    filter.SetAmountB(f.bypB, true);
    filter.SetAmountC(f.bypC, true);
    filter.SetGain(f.gain);
}

void ApplyOwn(const EffectSlot& record, ParametricEqDsp& equaliser)
{
    const FilterParams& f = record.filter;
    const int32_t bands = record.filter.type - 21;
    equaliser.SetBand(0, f.freq_1, f.bandWidth_1, f.gain_1);
    if (bands >= 2)
        equaliser.SetBand(1, f.freq_2, f.bandWidth_2, f.gain_2);
    if (bands >= 3)
        equaliser.SetBand(2, f.freq_3, f.bandWidth_3, f.gain_3);
}

void ApplyOwn(const EffectSlot& record, SurroundPannerDsp& panner, bool onTemporary)
{
    const SurroundPannerParams& p = record.surroundPanner;
    SpeakerLayout speakers, sources;
    std::copy(p.speakers, p.speakers + SurroundSpeakerCount, speakers.entries);
    std::copy(p.sources, p.sources + SurroundSpeakerCount, sources.entries);
    speakers.count = p.numSpk;
    sources.count = p.numSrc;
    panner.SetParameters(&speakers, &sources, p.size, p.divergence, p.lfeXOverFreq, p.lfeVolume, p.useSpeakerDelays,
                         p.useAirAbsorption, p.useDopplerEffect, p.amountAir, p.amountDelay, p.amountDoppler,
                         p.volumeAlgorithm, p.offsetX, p.offsetY, p.offsetDistance, p.offsetAzimuth, onTemporary);
}

// The own values of a class, with the tempo for the classes that convert
// note values.
template <typename T>
void ApplyOwnValues(const EffectSlot& record, const Engine& engine, T& module)
{
    if constexpr (requires { ApplyOwn(record, engine.tempo, module); })
        ApplyOwn(record, engine.tempo, module);
    else
        ApplyOwn(record, module);
}

// Takes the engine lock for one step.
template <typename Step>
void UnderLock(CriticalSection& lock, Step step)
{
    lock.Enter();
    step();
    lock.Leave();
}

// A temporary never allocates delay memory: its lines stay without rings,
// which the set-up's indices and coefficients do not need.
void SuppressDelayMemory(DspModule&) {}
void SuppressDelayMemory(ModulatedDelayDsp& module) { module.line.memoryless = true; }
void SuppressDelayMemory(DelayDsp& delay) { delay.line.memoryless = true; }
void SuppressDelayMemory(ReverbDsp& reverb)
{
    for (DelayLine& line : reverb.allpassLine)
        line.memoryless = true;
    for (DelayLine& line : reverb.combLine)
        line.memoryless = true;
    reverb.preDelayLine.memoryless = true;
}

// The two modes for a class whose settings a copy carries: apply (module,
// onTemporary) writes the values.
template <typename T, typename Apply>
void ApplyToClass(Engine& engine, T& running, CriticalSection* lock, Apply apply)
{
    if (lock == nullptr) {
        apply(running, false);
        return;
    }
    T temporary;
    SuppressDelayMemory(temporary);
    temporary.SetSampleRate(engine.GetSampleRate());
    apply(temporary, true);
    temporary.classId = running.classId;
    UnderLock(*lock, [&] { running.CopySettings(temporary); });
}

template <typename T>
void ApplyPlain(const EffectSlot& record, Engine& engine, DspObject& object, CriticalSection* lock, bool sendPart)
{
    if (auto* running = dynamic_cast<T*>(&object))
        ApplyToClass(engine, *running, lock, [&](T& module, bool) {
            ApplyCommon(record, module);
            if (sendPart)
                ApplySendPart(record, module);
            ApplyOwnValues(record, engine, module);
        });
}

void ApplySendLevels(const EffectSlot& record, DspObject& object, CriticalSection* lock)
{
    auto* sends = dynamic_cast<SendLevelsDsp*>(&object);
    if (sends == nullptr)
        return;
    const auto write = [&] {
        sends->bypass = record.bypass;
        for (int32_t k = 0; k < SendLevelsDsp::Sends; ++k)
            sends->levels[k] = sends->gainStates[k] = record.sendLevels.level[k];
    };
    if (lock != nullptr)
        UnderLock(*lock, write);
    else
        write();
}

void ApplyPanner(const EffectSlot& record, Engine& engine, DspSlot& slot, CriticalSection* lock)
{
    auto* running = dynamic_cast<SurroundPannerDsp*>(slot.object);
    if (running == nullptr)
        return;
    const SurroundPannerParams& p = record.surroundPanner;
    const bool reshaped = PannerShapeDiffers(*running, p);
    const auto apply = [&](SurroundPannerDsp& panner, bool onTemporary) {
        ApplyCommon(record, panner);
        ApplyOwn(record, panner, onTemporary);
    };
    if (!reshaped) {
        ApplyToClass(engine, *running, lock, apply);
        return;
    }
    // A panner no voice or chain runs yet (one a chain or rebuild has just
    // created) takes its shape at once: suspending the engine for it would
    // release every sounding voice and clear every effect's state.
    if (lock == nullptr && !slot.inUse) {
        apply(*running, false);
        return;
    }
    if (lock == nullptr) {
        SuspensionScope suspended(engine);
        apply(*running, false);
        return;
    }
    // A new panner, built and set up outside the lock; when the heap has
    // none to give the running one stays as it was.
    DspSlot fresh;
    CreateSurroundPannerDsp(fresh);
    if (fresh.object == nullptr)
        return;
    auto& panner = static_cast<SurroundPannerDsp&>(*fresh.object);
    panner.SetScratchMemory(engine.GetModuleScratch());
    panner.classId = EffectClassId(EffectSurroundPanner);
    panner.SetSampleRate(engine.GetSampleRate());
    apply(panner, false);
    UnderLock(*lock, [&] { std::swap(slot.object, fresh.object); });
    // The old panner, out of the slot: destroyed and its memory returned.
    fresh.Clear();
}

void ApplyConvolution(const EffectSlot& record, Engine& engine, DspObject& object, CriticalSection* lock,
                      bool forceApply)
{
    auto* convolution = dynamic_cast<Convolution*>(&object);
    if (convolution == nullptr)
        return;
    bool applied = false;
    UnderLock(engine.jobLock, [&] {
        if (engine.workerBusy && !forceApply)
            return;
        convolution->ApplySettings(record.irc);
        applied = true;
    });
    if (!applied)
        return;
    // The response is reloaded while the object's busy flag keeps it
    // silent; the levels a running object reads every block change between
    // two blocks, under the engine lock (never taken inside the job lock).
    const auto levels = [&] {
        ApplyCommon(record, *convolution);
        ApplySendPart(record, *convolution);
    };
    if (lock != nullptr)
        UnderLock(*lock, levels);
    else
        levels();
}

void ApplyFilter(const EffectSlot& record, Engine& engine, DspObject& object, CriticalSection* lock)
{
    switch (record.filter.type) {
    case 2: ApplyPlain<Lp1Filter>(record, engine, object, lock, false); break;
    case 3: ApplyPlain<Hp1Filter>(record, engine, object, lock, false); break;
    case 4: ApplyPlain<Bp2Filter>(record, engine, object, lock, false); break;
    case 6: ApplyPlain<Lp2Filter>(record, engine, object, lock, false); break;
    case 7: ApplyPlain<Hp2Filter>(record, engine, object, lock, false); break;
    case 8: ApplyPlain<Lp4Filter>(record, engine, object, lock, false); break;
    case 9: ApplyPlain<Hp4Filter>(record, engine, object, lock, false); break;
    case 10: ApplyPlain<Bp4Filter>(record, engine, object, lock, false); break;
    case 11: ApplyPlain<Br4Filter>(record, engine, object, lock, false); break;
    case 12: ApplyPlain<Lp6Filter>(record, engine, object, lock, false); break;
    case 13: ApplyPlain<PhaserFilter>(record, engine, object, lock, false); break;
    case 14: ApplyPlain<VowelAFilter>(record, engine, object, lock, false); break;
    case 15: ApplyPlain<VowelBFilter>(record, engine, object, lock, false); break;
    case 16: ApplyPlain<QuorvelFilter>(record, engine, object, lock, false); break;
    case 17: ApplyPlain<LadderFilter>(record, engine, object, lock, false); break;
    case 19: ApplyPlain<VersatileFilter>(record, engine, object, lock, false); break;
    case 22: ApplyPlain<ParametricEq1Dsp>(record, engine, object, lock, false); break;
    case 23: ApplyPlain<ParametricEq2Dsp>(record, engine, object, lock, false); break;
    case 24: ApplyPlain<ParametricEq3Dsp>(record, engine, object, lock, false); break;
    default: break;
    }
}

}

void EffectSlot::ApplySettings(Engine* engine, DspSlot* dspSlot, CriticalSection* lock, bool forceApply) const
{
    if (engine == nullptr || dspSlot == nullptr || dspSlot->object == nullptr)
        return;
    if (effectType < EffectCompressor || effectType > EffectGainer || effectType == 12 || effectType == 13)
        return;
    DspObject& object = *dspSlot->object;
    if (object.classId != GetModuleClassId())
        return;
    switch (effectType) {
    case EffectCompressor: ApplyPlain<CompressorDsp>(*this, *engine, object, lock, false); break;
    case EffectLimiter: ApplyPlain<LimiterDsp>(*this, *engine, object, lock, false); break;
    case EffectInverter: ApplyPlain<InverterDsp>(*this, *engine, object, lock, false); break;
    case EffectSurroundPanner: ApplyPanner(*this, *engine, *dspSlot, lock); break;
    case EffectSaturation: ApplyPlain<SaturationDsp>(*this, *engine, object, lock, false); break;
    case EffectFilter: ApplyFilter(*this, *engine, object, lock); break;
    case EffectStereoModeller: ApplyPlain<StereoModellerDsp>(*this, *engine, object, lock, false); break;
    case EffectLoFi: ApplyPlain<LoFiDsp>(*this, *engine, object, lock, false); break;
    case EffectDistortion: ApplyPlain<DistortionDsp>(*this, *engine, object, lock, false); break;
    case EffectSendLevels: ApplySendLevels(*this, object, lock); break;
    case EffectPhaser: ApplyPlain<PhaserDsp>(*this, *engine, object, lock, true); break;
    case EffectFlanger: ApplyPlain<FlangerDsp>(*this, *engine, object, lock, true); break;
    case EffectChorus: ApplyPlain<ChorusDsp>(*this, *engine, object, lock, true); break;
    case EffectReverb: ApplyPlain<ReverbDsp>(*this, *engine, object, lock, true); break;
    case EffectDelay: ApplyPlain<DelayDsp>(*this, *engine, object, lock, true); break;
    case EffectConvolution: ApplyConvolution(*this, *engine, object, lock, forceApply); break;
    case EffectGainer: ApplyPlain<GainerDsp>(*this, *engine, object, lock, true); break;
    default: break;
    }
}
