/*
 * Gives tests one list of the time-based effects, each with a function that creates it, and one
 * function that puts such an effect into a strongly sounding state. SetLively finds the kind by
 * dynamic_cast and changes only what the matching branches cover. It works delays out from the
 * module's sample rate, so the rate must be set before it is called.
 */
#pragma once
// The time-based effects set up with lively settings, as the tests of block
// splits, tails, allocation and the fuzz target run them.

#include "effects/modules/ChorusDsp.h"
#include "effects/modules/DelayDsp.h"
#include "effects/modules/FlangerDsp.h"
#include "effects/base/ModuleClassId.h"
#include "effects/modules/PhaserDsp.h"
#include "effects/modules/ReverbDsp.h"

#include <memory>
#include <vector>

struct TimeEffect {
    int32_t effect;
    // Creates a fresh module that the caller owns. The lambdas below capture nothing, so they
    // convert to a plain function pointer.
    std::unique_ptr<DspModule> (*make)();
};

inline const std::vector<TimeEffect>& TimeEffects()
{
    // Built on the first call and shared by later ones.
    static const std::vector<TimeEffect> kinds = {
        {EffectDelay, [] { return std::unique_ptr<DspModule>(new DelayDsp); }},
        {EffectReverb, [] { return std::unique_ptr<DspModule>(new ReverbDsp); }},
        {EffectChorus, [] { return std::unique_ptr<DspModule>(new ChorusDsp); }},
        {EffectFlanger, [] { return std::unique_ptr<DspModule>(new FlangerDsp); }},
        {EffectPhaser, [] { return std::unique_ptr<DspModule>(new PhaserDsp); }},
    };
    return kinds;
}

// Settings after the sample rate, as the slot's set-up writes them.
inline void SetLively(DspModule& m)
{
    const float rate = m.sampleRate;
    if (auto* d = dynamic_cast<DelayDsp*>(&m)) {
        // The write position leads the read position by the delay, 542 samples at 44.1 kHz. The
        // mask wraps it within the ring.
        d->line.writePosition = (d->line.readPosition + int32_t(rate * 0.0123f)) & (DelayDsp::RingLength - 1);
        d->feedback = 0.98f;
        d->dampingCoefficient = 0.5f;
        d->panning = 0.3f;
    }
    if (auto* r = dynamic_cast<ReverbDsp*>(&m)) {
        r->combFeedback = 0.95f;
        r->damping = 0.8f;
        r->stereoWidth = 0.75f;
        r->preDelayLine.writePosition = (r->ringPosition + 333) & 8191;
        r->inputFilter.SetCutoffAndResonance(0.8f, 0.0f);
        r->inputFilter.currentCutoff = r->inputFilter.targetCutoff;
    }
    if (auto* c = dynamic_cast<ChorusDsp*>(&m)) {
        // The cap of 4096 samples takes effect above 204.8 kHz.
        c->baseDelay = std::min(4096, int32_t(rate * 0.02f));
        c->halfDelay = c->baseDelay >> 1;
        c->depth = 75.0;
        c->phaseOffset = 0.25f;
    }
    if (auto* f = dynamic_cast<FlangerDsp*>(&m)) {
        f->baseDelay = int32_t(rate * 0.0015f);
        f->depth = f->baseDelay * 0.5;
        f->feedback = 0.95f;
        f->phaseOffset = 0.25f;
    }
    if (auto* md = dynamic_cast<ModulatedDelayDsp*>(&m)) {
        for (SineLfo& l : md->lfo)
            l.SetFrequency(3.1f);
        // LFOs 2 and 3 repeat the quarter-turn spacing of 0 and 1, moved on by 0.015.
        md->lfo[1].SetPhase(0.25);
        md->lfo[2].SetPhase(0.015);
        md->lfo[3].SetPhase(0.265);
    }
    if (auto* p = dynamic_cast<PhaserDsp*>(&m)) {
        p->depth = 1.0f;
        p->feedback = 0.85f;
        p->phaseOffset = 0.25f;
        for (SineLfo& l : p->lfo)
            l.SetFrequency(0.9f);
        p->lfo[1].SetPhase(0.25);
    }
}
