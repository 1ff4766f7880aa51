/*
 * Turns random draws into effect slots and chains whose values stay within what a load keeps. Both
 * chain functions go through FillEffectChainSlots, which decides per slot whether to fill it and
 * with which type, then calls FillRandomEffect. That resets the slot, sets the common fields, lets
 * FillEffectBlock fill the block belonging to the type and finally holds the values to their
 * ranges. The Random passed along is shared state: a draw added, removed or moved changes what a
 * seed gives from there on.
 */
#include "tests/formats/RandomEffects.h"

#include "engine/model/GroupSubRecords.h"
#include "engine/model/ValueRanges.h"
#include "formats/elements/EffectElements.h"
#include "gp/src/Paths/Path.h"
#include "tests/formats/RandomValues.h"

#include <iterator>
#include <vector>

namespace {

// Half the calls leave the sync as it was, so the slot must have been reset before. A drawn float
// can be negative or zero: 0.7 is kept, while -3 or 0 becomes 0.25, which keeps the note value of
// an enabled sync positive.
void FillEffectSync(TempoSync& sync, Random& r)
{
    if (r.Bool())
        return;
    // A synced value: a note value above the threshold.
    sync.enabled = 1;
    float value = r.Float();
    sync.noteValue = value > 1e-9f ? value : 0.25f;
}

void FillSpeakerEntries(SpeakerEntry* entries, Random& r)
{
    for (int i = 0; i < SurroundSpeakerCount; ++i)
        entries[i] = {r.Float(), r.Float(), uint8_t(r.Int(0, 255))};
}

// The entries, counts and preset are drawn first; GetSpeakerLayout then brings the speakers and
// their count in line with the preset. Drawing any of the three after that call would break the
// match.
void FillPannerBlock(SurroundPannerParams& p, Random& r)
{
    FillSpeakerEntries(p.sources, r);
    p.numSrc = r.Int(0, SurroundSpeakerCount);
    p.presetSpeakerSetup = r.Int(-2, 43);
    FillSpeakerEntries(p.speakers, r);
    p.numSpk = r.Int(0, SurroundSpeakerCount);
    GetSpeakerLayout(p.speakers, p.numSpk, p.presetSpeakerSetup);
    for (float* f : {&p.lfeXOverFreq, &p.lfeVolume, &p.size, &p.divergence, &p.offsetDistance, &p.offsetAzimuth,
                     &p.offsetX, &p.offsetY, &p.amountDelay, &p.amountAir, &p.amountDoppler})
        *f = r.Float();
    p.useSpeakerDelays = r.Bool();
    p.useAirAbsorption = r.Bool();
    p.useDopplerEffect = r.Bool();
    p.volumeAlgorithm = r.Int(0, 2);
}

void FillFilterBlock(FilterParams& f, Random& r)
{
    std::vector<int32_t> named;
    for (int32_t subtype = 0; subtype < 32; ++subtype)
        if (FilterTypeName(subtype) != nullptr)
            named.push_back(subtype);
    // The list of named subtypes must not be empty, or the index range would run from 0 to -1.
    f.type = named[std::size_t(r.Int(0, int32_t(named.size()) - 1))];
    for (float* v : {&f.cutoff, &f.resonance, &f.shiftB, &f.shiftC, &f.resB, &f.resC, &f.typeA, &f.typeB, &f.typeC,
                     &f.bypA, &f.bypB, &f.bypC, &f.gain, &f.freq_1, &f.bandWidth_1, &f.gain_1, &f.freq_2,
                     &f.bandWidth_2, &f.gain_2, &f.freq_3, &f.bandWidth_3, &f.gain_3})
        *v = r.Float();
}

void FillConvolutionBlock(ConvolutionSettings& c, Random& r, const Path& impulse)
{
    c.irFile = r.Bool() ? impulse : Path();
    for (float* v : {&c.sampleRateDecFactor, &c.preDelay, &c.lengthRatio_ER, &c.freqHighPass_ER, &c.freqLowPass_ER,
                     &c.lengthRatio_LR, &c.freqHighPass_LR, &c.freqLowPass_LR, &c.er_lr_XPoint})
        *v = r.Float();
    c.convolutionBlockSize = r.Int(0, 1024);
    for (bool* b : {&c.reverse, &c.autoGain, &c.preserveLengthIR, &c.bypassLatencyCompensation, &c.envActive})
        *b = r.Bool();
    for (int i = 0; i < ConvolutionSettings::EnvelopePointCount; ++i) {
        c.envTime[i] = r.Float();
        c.envLevel[i] = r.Float();
    }
}

// Reads effectType and the block's version, so SetDefaults and the type assignment must come
// first; the braced assignments put the version back unchanged. Braces evaluate their elements
// left to right, which fixes the order of the draws; as function arguments the same draws would
// have no fixed order.
void FillEffectBlock(EffectSlot& s, Random& r, const Path& impulse)
{
    switch (s.effectType) {
    case EffectCompressor:
        s.compressor = {r.Float(), r.Float(), r.Float(), r.Float(), r.Bool(), r.Int(0, 2), s.compressor.version};
        break;
    case EffectLimiter: s.limiter = {r.Float(), r.Float(), s.limiter.version}; break;
    case EffectInverter: s.inverter = {r.Bool(), r.Bool(), s.inverter.version}; break;
    case EffectSurroundPanner: FillPannerBlock(s.surroundPanner, r); break;
    case EffectSaturation: s.shaper.shape = r.Float(); break;
    case EffectFilter: FillFilterBlock(s.filter, r); break;
    case EffectLoFi: s.loFi = {r.Float(), r.Float(), r.Float(), r.Float(), r.Bool(), s.loFi.version}; break;
    case EffectStereoModeller: s.stereo = {r.Float(), r.Float(), r.Bool(), s.stereo.version}; break;
    case EffectDistortion: s.distortion = {r.Float(), r.Float(), r.Int(0, 1), s.distortion.version}; break;
    case EffectSendLevels:
        for (float& level : s.sendLevels.level)
            level = r.Float();
        break;
    case EffectPhaser:
        for (float* v : {&s.phaser.depth, &s.phaser.speed, &s.phaser.phase, &s.phaser.feedback})
            *v = r.Float();
        FillEffectSync(s.phaser.noteValue_speed, r);
        break;
    case EffectFlanger:
        for (float* v : {&s.flanger.color, &s.flanger.depth, &s.flanger.speed, &s.flanger.phase, &s.flanger.feedback})
            *v = r.Float();
        FillEffectSync(s.flanger.noteValue_speed, r);
        break;
    case EffectChorus:
        for (float* v : {&s.chorus.depth, &s.chorus.speed, &s.chorus.phase})
            *v = r.Float();
        FillEffectSync(s.chorus.noteValue_speed, r);
        break;
    case EffectReverb:
        s.reverb = {r.Float(), r.Float(), r.Float(), r.Float(), r.Float(), s.reverb.version};
        break;
    case EffectDelay:
        for (float* v : {&s.delay.time, &s.delay.feedback, &s.delay.damping, &s.delay.panning})
            *v = r.Float();
        FillEffectSync(s.delay.noteValue_time, r);
        break;
    case EffectConvolution: FillConvolutionBlock(s.irc, r, impulse); break;
    case EffectGainer: s.gainer.gain = r.Float(); break;
    default: break;
    }
}

// Draws again until a type fits the chain, so the permitted types stay equally likely. groupChain
// and sendChain must not both be set: one rejects send effects, the other everything else, and the
// loop would not end.
int32_t RandomChainType(Random& r, bool groupChain, bool sendChain, bool pannerTaken)
{
    for (;;) {
        int32_t type = WrittenEffectTypes[r.Int(0, int32_t(std::size(WrittenEffectTypes)) - 1)];
        if ((sendChain && !IsSendEffectType(type)) || (groupChain && IsSendEffectType(type)) ||
            (pannerTaken && type == EffectSurroundPanner))
            continue;
        return type;
    }
}

// slotAt(i) gives slot i of the chain, null when it cannot be had.
template <typename SlotAt>
void FillEffectChainSlots(int count, Random& r, bool groupChain, bool sendChain, const Path& impulse, SlotAt slotAt)
{
    bool pannerTaken = false;
    for (int i = 0; i < count; ++i) {
        // The skip comes before slotAt, so a slot passed over is neither created nor reset; what
        // it held stays.
        if (r.Int(0, 2) == 0)
            continue;
        EffectSlot* slot = slotAt(i);
        if (slot == nullptr)
            continue;
        int32_t type = RandomChainType(r, groupChain, sendChain, pannerTaken);
        pannerTaken = pannerTaken || type == EffectSurroundPanner;
        FillRandomEffect(*slot, r, type, impulse);
    }
}

} // namespace

void FillRandomEffect(EffectSlot& slot, Random& r, int32_t type, const Path& impulse)
{
    slot.SetDefaults();
    slot.effectType = type;
    slot.routersOpen = r.Bool();
    slot.classID = r.Int(INT32_MIN, INT32_MAX);
    slot.bypass = r.Bool();
    slot.outLevel = r.Float();
    slot.outLevelDry = r.Float();
    slot.sendFXOutPartition = r.Int(INT32_MIN, INT32_MAX);
    // The block is filled with raw draws of any size, so HoldEffectValues has to come after it.
    FillEffectBlock(slot, r, impulse);
    HoldEffectValues(slot);
}

void FillRandomEffectChain(EffectSlot** slots, int count, Random& r, bool groupChain, bool sendChain,
                           const Path& impulse)
{
    FillEffectChainSlots(count, r, groupChain, sendChain, impulse, [&](int i) { return ProvideEffectSlot(slots[i]); });
}

void FillRandomEffectChain(EffectSlot* slots, int count, Random& r, const Path& impulse)
{
    // With both flags false the send effects are allowed beside the inserts, and the limit of one
    // panner still holds.
    FillEffectChainSlots(count, r, false, false, impulse, [&](int i) { return &slots[i]; });
}
