// An effect slot's record reaching its running object, directly and through
// a temporary under the engine lock.
#include "effects/modules/ChorusDsp.h"
#include "effects/modules/CompressorDsp.h"
#include "effects/convolution/Convolution.h"
#include "effects/modules/DelayDsp.h"
#include "effects/modules/DistortionDsp.h"
#include "effects/modules/FlangerDsp.h"
#include "effects/filters/FourPoleFilters.h"
#include "effects/modules/GainerDsp.h"
#include "effects/filters/LadderFilter.h"
#include "effects/filters/OnePoleFilters.h"
#include "effects/filters/ParametricEq.h"
#include "effects/filters/VersatileFilter.h"
#include "effects/modules/InverterDsp.h"
#include "effects/modules/LimiterDsp.h"
#include "effects/modules/LoFiDsp.h"
#include "effects/base/ModuleClassId.h"
#include "effects/modules/PhaserDsp.h"
#include "effects/modules/ReverbDsp.h"
#include "effects/modules/SaturationDsp.h"
#include "effects/modules/SendLevelsDsp.h"
#include "effects/modules/StereoModellerDsp.h"
#include "effects/modules/SurroundPannerDsp.h"
#include "engine/modules/DspSlot.h"
#include "engine/modules/EffectSlot.h"
#include "engine/kernels/ModelAllocation.h"
#include "gp/src/Memory/MemoryHeap.h"
#include "gp/src/Memory/MemorySystem.h"
#include "tests/engine/SoundingEngine.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/LockCounter.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// One row of the table that drives the direct-against-locked test. Place builds the object with
// make and derives its class id from type and subtype, while Fill writes the same pair into the
// record. The three must therefore name one class, since a record for another class leaves the
// object unchanged.
struct SettingsCase {
    int32_t type;
    int32_t subtype;
    std::function<DspObject*()> make;
    // Runs after the common fields are set, so a row can write over anything Fill put there.
    std::function<void(EffectSlot&)> fill;
    // Every field the record reaches, compared between two objects.
    std::function<void(const DspObject&, const DspObject&)> compare;
};

// A plain function per class, so that a table row can name its factory as a value. The object
// comes back with its default settings, and Place still has to prepare it.
template <typename T>
DspObject* MakeSettingsObject()
{
    return NewModelObject<T>();
}

// The cast is to a reference, so an object of the wrong class throws std::bad_cast instead of
// letting a comparison read fields that are not there. T may also be a base, as the checks on
// DspModule's levels do.
template <typename T>
const T& As(const DspObject& o)
{
    return dynamic_cast<const T&>(o);
}

// Two filters with the same settings answer with the same response.
void CompareFilters(const DspObject& a, const DspObject& b)
{
    // The comparison goes through the response at 64 points and not through fields, so one
    // function serves filters with quite different coefficients. Equality is exact: both objects
    // must have gone through the same arithmetic. Two untouched filters would also agree, hence
    // the last check that points 0 and 40 differ.
    double ra[64], rb[64];
    As<FilterBaseDsp>(a).GetMagnitudeResponse(ra, 64);
    As<FilterBaseDsp>(b).GetMagnitudeResponse(rb, 64);
    for (int32_t k = 0; k < 64; ++k)
        ASSERT_EQ(ra[k], rb[k]) << k;
    EXPECT_NE(ra[0], ra[40]) << "the record reached the filter";
}

// An equaliser band glides to a new place: the running one holds the
// direct one's places as its targets, and the same widths and gains.
void CompareEqualisers(const DspObject& a, const DspObject& b)
{
    for (int32_t k = 0; k < 3; ++k) {
        // The two sides read different fields on purpose: the direct object's position has already
        // arrived, while the locked one may still be on its way and holds the same value in
        // targetPosition. Swapping the arguments would compare a place in mid-glide.
        const EqBand& direct = As<ParametricEq3Dsp>(a).bands[k];
        const EqBand& locked = As<ParametricEq3Dsp>(b).bands[k];
        EXPECT_EQ(direct.position, locked.targetPosition) << k;
        EXPECT_EQ(direct.bandwidth, locked.bandwidth) << k;
        EXPECT_EQ(direct.gain, locked.gain) << k;
    }
    // Bands 0 and 2 are filled with 400 and 9000 Hz, so equal positions here would mean that the
    // record's frequencies never arrived.
    EXPECT_NE(As<ParametricEq3Dsp>(a).bands[0].position, As<ParametricEq3Dsp>(a).bands[2].position);
}

// Shared by the filter rows, the equaliser's included, so it sets the cutoff group and the three
// bands together. The band frequencies must stay different from one another, because
// CompareEqualisers relies on bands 0 and 2 lying apart.
void FillFilter(EffectSlot& r)
{
    r.filter.cutoff = 0.55f;
    r.filter.resonance = 0.3f;
    r.filter.shiftB = 0.2f;
    r.filter.typeB = 0.7f;
    r.filter.bypC = 0.4f;
    r.filter.gain = 0.8f;
    r.filter.freq_1 = 400.0f;
    r.filter.gain_1 = 2.0f;
    r.filter.freq_2 = 3000.0f;
    r.filter.gain_2 = 0.5f;
    r.filter.freq_3 = 9000.0f;
    r.filter.gain_3 = 1.5f;
}

// Every field the compressor's settings copy carries.
void CompareCompressors(const DspObject& a, const DspObject& b)
{
    const auto& d = As<CompressorDsp>(a);
    const auto& l = As<CompressorDsp>(b);
    // These two checks tie the direct object to the numbers in FillCompressor. Without them, two
    // compressors that both ignored the record would still pass the comparisons below.
    EXPECT_EQ(0.25f, d.threshold);
    EXPECT_FALSE(d.stereoLink);
    EXPECT_EQ(d.threshold, l.threshold);
    EXPECT_EQ(d.model, l.model);
    EXPECT_EQ(d.stereoLink, l.stereoLink);
    EXPECT_EQ(d.classicAttack, l.classicAttack);
    EXPECT_EQ(d.classicRelease, l.classicRelease);
    EXPECT_EQ(d.classicReductionGain, l.classicReductionGain);
    EXPECT_EQ(d.enhancedSmoothing, l.enhancedSmoothing);
    EXPECT_EQ(d.enhancedRelease, l.enhancedRelease);
    EXPECT_EQ(d.enhancedScale, l.enhancedScale);
    EXPECT_EQ(d.pro.thresholdLevel, l.pro.thresholdLevel);
    EXPECT_EQ(d.pro.releaseFactor, l.pro.releaseFactor);
    EXPECT_EQ(d.pro.oneMinusRatio, l.pro.oneMinusRatio);
    EXPECT_EQ(d.pro.ratioMinusOne, l.pro.ratioMinusOne);
    EXPECT_EQ(d.pro.makeUpLevel, l.pro.makeUpLevel);
    EXPECT_EQ(d.pro.detectorFilter.b0, l.pro.detectorFilter.b0);
    EXPECT_EQ(d.pro.detectorFilter.a1, l.pro.detectorFilter.a1);
}

// The model is a template parameter so that three rows can name three plain functions. Type and
// subtype are the same for all three; the record's model field alone tells them apart.
template <int32_t Model>
void FillCompressor(EffectSlot& r)
{
    r.compressor.threshold = 0.25f;
    r.compressor.ratio = 0.4f;
    r.compressor.attack = 12.0f;
    r.compressor.release = 180.0f;
    r.compressor.model = Model;
    r.compressor.stereoLink = false;
}

// With sync on, one note value of one beat at the engine's 120 BPM lasts
// half a second: the speeds below become 2 Hz and the delay time 500 ms.
void SyncOneBeat(TempoSync& sync)
{
    // With sync on, the effect's own speed or time counts note values: a delay time of 1 is one
    // beat here, and the edge cases below use 12 for twelve beats.
    sync.enabled = 1;
    sync.noteValue = 1.0f;
}

// The order matters to one reader: a later test takes the gainer by its index, 11. The edge cases
// look their row up by type and subtype. The surround panner and the convolution have no row, as
// their objects need a different setup and have tests of their own.
const SettingsCase SettingsCases[] = {
    {EffectFilter, 2, MakeSettingsObject<Lp1Filter>, FillFilter, CompareFilters},
    {EffectFilter, 8, MakeSettingsObject<Lp4Filter>, FillFilter, CompareFilters},
    {EffectFilter, 11, MakeSettingsObject<Br4Filter>, FillFilter, CompareFilters},
    {EffectFilter, 17, MakeSettingsObject<LadderFilter>, FillFilter, CompareFilters},
    {EffectFilter, 19, MakeSettingsObject<VersatileFilter>, FillFilter, CompareFilters},
    {EffectFilter, 24, MakeSettingsObject<ParametricEq3Dsp>, FillFilter, CompareEqualisers},
    {EffectLimiter, 0, MakeSettingsObject<LimiterDsp>, [](EffectSlot& r) { r.limiter.inGain = 2.5f; r.limiter.rlsTime = 75.0f; },
     [](const DspObject& a, const DspObject& b) {
         EXPECT_EQ(As<LimiterDsp>(a).inputGain, As<LimiterDsp>(b).inputGain);
         EXPECT_EQ(As<LimiterDsp>(a).releaseCoefficient, As<LimiterDsp>(b).releaseCoefficient);
         // The gain of 2.5 goes into inputGain whole, and the gain after the clamp stays at 1.
         EXPECT_EQ(1.0f, As<LimiterDsp>(a).postClampGain);
         EXPECT_EQ(2.5f, As<LimiterDsp>(a).inputGain);
     }},
    {EffectInverter, 0, MakeSettingsObject<InverterDsp>, [](EffectSlot& r) { r.inverter.phase = true; r.inverter.panorama = true; },
     [](const DspObject& a, const DspObject& b) {
         EXPECT_TRUE(As<InverterDsp>(a).phase && As<InverterDsp>(b).phase);
         EXPECT_TRUE(As<InverterDsp>(a).panorama && As<InverterDsp>(b).panorama);
     }},
    {EffectSaturation, 0, MakeSettingsObject<SaturationDsp>, [](EffectSlot& r) { r.shaper.shape = 0.3f; },
     [](const DspObject& a, const DspObject& b) {
         EXPECT_EQ(0.3f, As<SaturationDsp>(a).shapeTarget);
         EXPECT_EQ(As<SaturationDsp>(a).shapeTarget, As<SaturationDsp>(b).shapeTarget);
         // Both the current shape and its target are compared, so a locked object still gliding
         // towards its target would fail here.
         EXPECT_EQ(As<SaturationDsp>(a).shape, As<SaturationDsp>(b).shape);
     }},
    {EffectStereoModeller, 0, MakeSettingsObject<StereoModellerDsp>,
     [](EffectSlot& r) { r.stereo.spread = 1.0f; r.stereo.pan = -0.4f; r.stereo.pseudo = true; },
     [](const DspObject& a, const DspObject& b) {
         EXPECT_EQ(1.0f, As<StereoModellerDsp>(a).spreadTarget);
         EXPECT_EQ(As<StereoModellerDsp>(a).spreadTarget, As<StereoModellerDsp>(b).spreadTarget);
         EXPECT_EQ(As<StereoModellerDsp>(a).panTarget, As<StereoModellerDsp>(b).panTarget);
         EXPECT_EQ(As<StereoModellerDsp>(a).pseudo, As<StereoModellerDsp>(b).pseudo);
     }},
    {EffectDistortion, 0, MakeSettingsObject<DistortionDsp>,
     [](EffectSlot& r) { r.distortion.drive = 0.6f; r.distortion.damping = 1.0f; r.distortion.type = 1; },
     [](const DspObject& a, const DspObject& b) {
         EXPECT_EQ(0.6f, As<DistortionDsp>(a).driveBase);
         EXPECT_EQ(As<DistortionDsp>(a).driveBase, As<DistortionDsp>(b).driveBase);
         EXPECT_EQ(As<DistortionDsp>(a).curveType, As<DistortionDsp>(b).curveType);
         // Damping lowers the cutoff target along a line: 0 gives 1.0, 0.5 gives 0.8 and 1 gives
         // 0.6, which fits 1 - 0.4 * damping. The edge cases below use the same three points. The
         // tolerance allows for float rounding of 0.6.
         EXPECT_NEAR(0.6f, As<DistortionDsp>(a).dampingFilter.targetCutoff, 1e-6);
         EXPECT_EQ(As<DistortionDsp>(a).dampingFilter.targetCutoff, As<DistortionDsp>(b).dampingFilter.targetCutoff);
     }},
    {EffectGainer, 0, MakeSettingsObject<GainerDsp>, [](EffectSlot& r) { r.gainer.gain = 0.25f; },
     [](const DspObject& a, const DspObject& b) {
         EXPECT_EQ(0.25f, As<GainerDsp>(a).gainTarget);
         EXPECT_EQ(As<GainerDsp>(a).gainTarget, As<GainerDsp>(b).gainTarget);
         // Fill sets the dry level to 0.5 and the partition to 1. A gainer is an effect that takes
         // both, whereas an effect without a send part ends up with 0 and -1.
         EXPECT_EQ(0.5f, As<DspModule>(a).outLevelDry) << "the send part";
         EXPECT_EQ(As<DspModule>(a).sendFXOutPartition, As<DspModule>(b).sendFXOutPartition);
     }},
    {EffectSendLevels, 0, MakeSettingsObject<SendLevelsDsp>,
     [](EffectSlot& r) {
         // Gives eight different levels from 0 to 0.7, so that a level landing at the wrong index
         // shows up. The check repeats the same expression, which makes exact float equality
         // possible.
         for (int32_t k = 0; k < 8; ++k)
             r.sendLevels.level[k] = 0.1f * float(k);
     },
     [](const DspObject& a, const DspObject& b) {
         for (int32_t k = 0; k < 8; ++k) {
             EXPECT_EQ(0.1f * float(k), As<SendLevelsDsp>(a).levels[k]);
             // The gain states must equal the levels straight after the settings, before any audio
             // has run, so the levels take hold without a ramp.
             EXPECT_EQ(As<SendLevelsDsp>(a).levels[k], As<SendLevelsDsp>(a).gainStates[k]);
             EXPECT_EQ(As<SendLevelsDsp>(a).gainStates[k], As<SendLevelsDsp>(b).gainStates[k]);
         }
         // Fill asks for an output level of 0.7, yet the object keeps its 1: send levels take no
         // output level from the record. The main test leaves them out of its level checks for the
         // same reason.
         EXPECT_EQ(1.0f, As<DspModule>(a).outLevel) << "no common part";
     }},
    {EffectCompressor, 0, MakeSettingsObject<CompressorDsp>, FillCompressor<0>, CompareCompressors},
    {EffectCompressor, 0, MakeSettingsObject<CompressorDsp>, FillCompressor<1>, CompareCompressors},
    {EffectCompressor, 0, MakeSettingsObject<CompressorDsp>, FillCompressor<2>, CompareCompressors},
    {EffectLoFi, 0, MakeSettingsObject<LoFiDsp>,
     [](EffectSlot& r) {
         r.loFi.bits = 0.3f;
         r.loFi.downSample = 0.4f;
         r.loFi.noiseLevel = 0.2f;
         r.loFi.noiseColor = 0.6f;
         r.loFi.shIsInteger = true;
     },
     [](const DspObject& a, const DspObject& b) {
         const auto& d = As<LoFiDsp>(a);
         const auto& l = As<LoFiDsp>(b);
         EXPECT_EQ(0.3f, d.bitsBase);
         // The two active flags and the scale, hold and noise values below are not fields of the
         // record but follow from it. Comparing them shows that the locked path carries the
         // derived state over along with the base values.
         EXPECT_TRUE(d.integerHold && d.crushActive && d.holdActive);
         EXPECT_EQ(d.integerHold, l.integerHold);
         EXPECT_EQ(d.bitsBase, l.bitsBase);
         EXPECT_EQ(d.rateBase, l.rateBase);
         EXPECT_EQ(d.noiseBase, l.noiseBase);
         EXPECT_EQ(d.noiseColour, l.noiseColour);
         EXPECT_EQ(d.quantScale, l.quantScale);
         EXPECT_EQ(d.quantReciprocal, l.quantReciprocal);
         EXPECT_EQ(d.holdLength, l.holdLength);
         EXPECT_EQ(d.noiseLevel, l.noiseLevel);
         EXPECT_EQ(d.crushActive, l.crushActive);
         EXPECT_EQ(d.holdActive, l.holdActive);
     }},
    {EffectPhaser, 0, MakeSettingsObject<PhaserDsp>,
     [](EffectSlot& r) {
         r.phaser.depth = 0.7f;
         r.phaser.speed = 1.0f;
         SyncOneBeat(r.phaser.noteValue_speed);
         r.phaser.phase = 0.6f;
         r.phaser.feedback = 0.4f;
     },
     [](const DspObject& a, const DspObject& b) {
         const auto& d = As<PhaserDsp>(a);
         const auto& l = As<PhaserDsp>(b);
         // One beat at 120 BPM lasts 0.5 s, hence 2 Hz. The number is checked on the direct
         // object; the locked one is held to it through the rotations of both oscillators.
         EXPECT_EQ(2.0f, d.lfo[0].frequency) << "the speed at the engine's tempo";
         EXPECT_EQ(d.depth, l.depth);
         EXPECT_EQ(d.feedback, l.feedback);
         EXPECT_EQ(d.phaseOffset, l.phaseOffset);
         EXPECT_EQ(d.lfo[0].rotation, l.lfo[0].rotation);
         EXPECT_EQ(d.lfo[1].rotation, l.lfo[1].rotation);
     }},
    {EffectFlanger, 0, MakeSettingsObject<FlangerDsp>,
     [](EffectSlot& r) {
         r.flanger.color = 3.0f;
         r.flanger.depth = 0.8f;
         r.flanger.speed = 11.0f;
         r.flanger.phase = 0.5f;
         r.flanger.feedback = 0.3f;
     },
     [](const DspObject& a, const DspObject& b) {
         const auto& d = As<FlangerDsp>(a);
         const auto& l = As<FlangerDsp>(b);
         EXPECT_EQ(11.0f, d.lfo[0].frequency) << "without sync the speed passes above 8 Hz";
         EXPECT_EQ(d.baseDelay, l.baseDelay);
         EXPECT_EQ(d.depth, l.depth);
         EXPECT_EQ(d.feedback, l.feedback);
         EXPECT_EQ(d.phaseOffset, l.phaseOffset);
         EXPECT_EQ(d.lfo[0].rotation, l.lfo[0].rotation);
         EXPECT_EQ(d.lfo[1].rotation, l.lfo[1].rotation);
     }},
    {EffectChorus, 0, MakeSettingsObject<ChorusDsp>,
     [](EffectSlot& r) {
         r.chorus.unstoredDelay = 15.0f;
         r.chorus.depth = 0.6f;
         r.chorus.speed = 1.0f;
         SyncOneBeat(r.chorus.noteValue_speed);
         r.chorus.phase = 0.4f;
     },
     [](const DspObject& a, const DspObject& b) {
         const auto& d = As<ChorusDsp>(a);
         const auto& l = As<ChorusDsp>(b);
         EXPECT_EQ(2.0f, d.lfo[0].frequency);
         EXPECT_EQ(d.baseDelay, l.baseDelay);
         EXPECT_EQ(d.halfDelay, l.halfDelay);
         EXPECT_EQ(d.depth, l.depth);
         EXPECT_EQ(d.phaseOffset, l.phaseOffset);
         for (int32_t k = 0; k < ModulatedDelayDsp::Lfos; ++k)
             EXPECT_EQ(d.lfo[k].rotation, l.lfo[k].rotation) << k;
     }},
    {EffectReverb, 0, MakeSettingsObject<ReverbDsp>,
     [](EffectSlot& r) {
         r.reverb.preDelay = 40.0f;
         r.reverb.roomsize = 0.3f;
         r.reverb.color = 0.2f;
         r.reverb.stereo = 0.9f;
         r.reverb.filter = 0.7f;
     },
     [](const DspObject& a, const DspObject& b) {
         const auto& d = As<ReverbDsp>(a);
         const auto& l = As<ReverbDsp>(b);
         // The distance between two positions in a ring of 8192 entries. The mask keeps it right
         // after a wrap: with the write position at 10 and the other at 8100, -8090 & 8191 gives
         // 102.
         const auto preDelay = [](const ReverbDsp& r) { return (r.preDelayLine.writePosition - r.ringPosition) & 8191; };
         // Guards the next comparison, since two reverbs that had both ignored the 40 ms would
         // agree on a distance of 0.
         EXPECT_GT(preDelay(d), 0);
         EXPECT_EQ(preDelay(d), preDelay(l));
         EXPECT_EQ(d.combFeedback, l.combFeedback);
         EXPECT_EQ(d.damping, l.damping);
         EXPECT_EQ(d.stereoWidth, l.stereoWidth);
         EXPECT_EQ(d.inputFilter.targetCutoff, l.inputFilter.targetCutoff);
         EXPECT_EQ(d.inputFilter.resonance, l.inputFilter.resonance);
     }},
    {EffectDelay, 0, MakeSettingsObject<DelayDsp>,
     [](EffectSlot& r) {
         r.delay.time = 1.0f;
         SyncOneBeat(r.delay.noteValue_time);
         r.delay.damping = 0.5f;
         r.delay.feedback = 0.6f;
         r.delay.panning = 0.7f;
     },
     [](const DspObject& a, const DspObject& b) {
         const auto& d = As<DelayDsp>(a);
         const auto& l = As<DelayDsp>(b);
         // The same ring distance as for the reverb, but with the line's own mask. It gives the
         // delay in samples wherever the two positions happen to stand.
         const auto delay = [](const DelayDsp& x) { return (x.line.writePosition - x.line.readPosition) & x.line.mask; };
         // At 44100 Hz half a second is 22050 samples. One sample of slack covers the conversion
         // to a whole number.
         EXPECT_NEAR(d.sampleRate * 0.5f, float(delay(d)), 1.0f) << "500 ms at the engine's tempo";
         EXPECT_EQ(delay(d), delay(l));
         EXPECT_EQ(d.dampingCoefficient, l.dampingCoefficient);
         EXPECT_EQ(d.feedback, l.feedback);
         EXPECT_EQ(d.panning, l.panning);
     }},
};

// Each test gets a fresh engine and a fresh lock. The lock has to be created before its address is
// handed to ApplySettings, where a non-null lock selects the locked mode and null the direct one.
class EffectSlotSettings : public ::testing::Test {
protected:
    EffectSlotSettings() { lock.Create(); }
    ~EffectSlotSettings() override { lock.Destroy(); }
    // Puts a new object into the slot and readies it as a module. This has to come before any
    // settings: the class id must match the record for it to be applied, and times in ms become
    // samples at the rate set here.
    void Place(DspSlot& slot, const SettingsCase& c)
    {
        slot.object = c.make();
        slot.size = slot.object->GetObjectSize();
        slot.object->classId = EffectClassId(c.type, c.subtype);
        auto& module = static_cast<DspModule&>(*slot.object);
        module.SetScratchMemory(s.engine->GetModuleScratch());
        module.SetSampleRate(s.engine->GetSampleRate());
        module.ClearState();
    }
    // Makes a record whose common values differ from what a new object holds, so that each one is
    // seen to arrive. SetDefaults comes first, as it would wipe out anything written before it,
    // and the row's own fill comes last.
    void Fill(EffectSlot& record, const SettingsCase& c)
    {
        record.SetDefaults();
        record.effectType = c.type;
        // Written for every row, although it selects a class for filters alone; the other rows
        // carry a subtype of 0.
        record.filter.type = c.subtype;
        record.outLevel = 0.7f;
        record.outLevelDry = 0.5f;
        record.sendFXOutPartition = 1;
        record.bypass = true;
        c.fill(record);
    }

    SoundingEngine s;
    OV::GP::CriticalSection lock;
};

TEST_F(EffectSlotSettings, DirectAndLockedModesLeaveTheSameSettings)
{
    for (const SettingsCase& c : SettingsCases) {
        // The trace number is type * 100 + subtype. The three compressor rows share one number, so
        // a failure there does not tell which model it was.
        SCOPED_TRACE(c.type * 100 + c.subtype);
        EffectSlot record;
        Fill(record, c);
        // Two objects of the same class get the same record, one in each mode, so that any
        // difference between them comes from the path taken.
        DspSlot direct, locked;
        Place(direct, c);
        Place(locked, c);
        // The heap's own lock is not the engine lock: its reading stays
        // outside the counted calls.
        const int64_t delayMemory = SampleHeap->GetUsedSize();
        // Counting is switched on just before the two applications and off right after them, so
        // that the engine's setup and the heap readings do not add to the count.
        CountLocks(true);
        const long locks = LockCount();
        record.ApplySettings(s.engine.get(), &direct, nullptr, false);
        EXPECT_EQ(locks, LockCount()) << "direct mode takes no lock";
        // Read after the direct call, so the zero-allocation check covers the locked call alone.
        // The temporary used there must therefore live in memory that already exists.
        const long allocations = AllocationCount();
        record.ApplySettings(s.engine.get(), &locked, &lock, false);
        CountLocks(false);
        EXPECT_EQ(allocations, AllocationCount()) << "no allocation on the settings path";
        // The engine lock once, around the copy (or the level writes), and
        // no other lock.
        EXPECT_LE(LockCount() - locks, 1);
        EXPECT_EQ(delayMemory, SampleHeap->GetUsedSize()) << "a temporary takes no delay memory";
        // A running filter takes a temporary's coefficients once its target
        // is the temporary's (it glides there otherwise): the second
        // application leaves it where the direct one did.
        record.ApplySettings(s.engine.get(), &locked, &lock, false);
        // The argument order is fixed: the direct object first, then the locked one. The equaliser
        // comparison treats the two sides differently, and several checks pin numbers on the
        // first.
        c.compare(*direct.object, *locked.object);
        // Bypass stands outside the condition below because it reaches send levels too, unlike the
        // output level.
        EXPECT_TRUE(direct.object->bypass && locked.object->bypass);
        if (c.type != EffectSendLevels) {
            // The reverb's output level is three times the slot's.
            const float level = c.type == EffectReverb ? 3.0f * 0.7f : 0.7f;
            // The level is compared exactly. For the reverb the expected value is computed as 3.0f
            // * 0.7f in float, so that it rounds as the object's own product does.
            EXPECT_EQ(level, static_cast<DspModule*>(locked.object)->outLevel);
            EXPECT_EQ(level, static_cast<DspModule*>(direct.object)->outLevel);
            // Fill sets the dry level and partition in each record, whatever the effect. One
            // without a send part must not take them over and has to show 0 and -1.
            const bool sendPart = IsSendEffectType(c.type);
            EXPECT_EQ(sendPart ? 0.5f : 0.0f, static_cast<DspModule*>(locked.object)->outLevelDry);
            EXPECT_EQ(sendPart ? 1 : -1, static_cast<DspModule*>(locked.object)->sendFXOutPartition);
        }
    }
}

// The own values at the ends of their ranges, the same in both modes. Each
// case applies its record twice, the second time with `then` changed, so
// that a value that must leave the object alone has something to keep.
TEST_F(EffectSlotSettings, OwnValuesAtTheEndsOfTheirRanges)
{
    // A case with a null first gets a single application on a fresh object; then and check are
    // required. The check is told the mode, because a running object may glide or take values from
    // a temporary where a direct one is set at once.
    struct EdgeCase {
        const char* what;
        int32_t type, subtype;
        std::function<void(EffectSlot&)> first, then;
        std::function<void(const DspObject&, bool locked)> check;
    };
    // A note value of a tenth of a beat at the engine's 120 BPM: 20 Hz, or
    // 50 ms per note; 12 beats last 6 s.
    const auto sync = [](TempoSync& t, float noteValue) {
        t.enabled = 1;
        t.noteValue = noteValue;
    };
    // Phaser and modulated delay share no base that holds the oscillators, so the phaser is tried
    // first. The pointer cast gives null for another class, while the reference cast after it
    // throws if the object is neither.
    const auto speedOf = [](const DspObject& o) {
        if (auto* p = dynamic_cast<const PhaserDsp*>(&o))
            return p->lfo[0].frequency;
        return dynamic_cast<const ModulatedDelayDsp&>(o).lfo[0].frequency;
    };
    // The delay in samples, as a ring distance. Synced, 12 beats would be 6 s or 264600 samples,
    // but the result is held at 5.8 s, which is 255780. Unsynced, 5900 ms passes uncut as 260190.
    const auto delayOf = [](const DspObject& o) {
        const auto& d = As<DelayDsp>(o);
        return (d.line.writePosition - d.line.readPosition) & d.line.mask;
    };
    // Returns a setter for one damping value. The value is captured by copy, since the parameter
    // is gone by the time the setter runs.
    const auto damping = [](float value) { return [value](EffectSlot& r) { r.distortion.damping = value; }; };
    // Takes the gain that the record's value should end up as, and lets a second filter turn it
    // into outputGain, so the test need not know that mapping. The cases expect -2 to act as 0,
    // and both 7 and a value that is not a number to act as 1.
    const auto versatileGain = [](float value) {
        return [value](const DspObject& o, bool) {
            VersatileFilter reference;
            reference.SetGain(value);
            EXPECT_EQ(reference.outputGain, As<VersatileFilter>(o).outputGain);
        };
    };
    // Some of these lambdas hold references to the helpers above, so the table must not outlive
    // this function. Comparisons with NAN are false, so a range check written the wrong way round
    // would let it through; several cases therefore feed it in.
    const EdgeCase cases[] = {
        {"limiter release 0", EffectLimiter, 0, [](EffectSlot& r) { r.limiter.rlsTime = 75.0f; },
         [](EffectSlot& r) { r.limiter.rlsTime = 0.0f; },
         [](const DspObject& o, bool) { EXPECT_EQ(0.6931470036506653f, As<LimiterDsp>(o).releaseCoefficient); }},
        {"limiter release not a number", EffectLimiter, 0, [](EffectSlot& r) { r.limiter.rlsTime = 75.0f; },
         [](EffectSlot& r) { r.limiter.rlsTime = NAN; },
         [](const DspObject& o, bool) { EXPECT_EQ(0.6931470036506653f, As<LimiterDsp>(o).releaseCoefficient); }},
        {"distortion damping 1", EffectDistortion, 0, damping(0.5f), damping(1.0f),
         [](const DspObject& o, bool locked) {
             const auto& f = As<DistortionDsp>(o).dampingFilter;
             EXPECT_FLOAT_EQ(0.6f, f.targetCutoff);
             // A running distortion's filter glides to its new target.
             if (!locked) {
                 EXPECT_EQ(f.targetCutoff, f.currentCutoff) << "the new damping is there at once";
             }
         }},
        {"distortion damping 0", EffectDistortion, 0, damping(0.5f), damping(0.0f),
         [](const DspObject& o, bool) { EXPECT_EQ(1.0f, As<DistortionDsp>(o).dampingFilter.targetCutoff); }},
        // A running distortion takes its damping from a fresh temporary,
        // which a damping it skips leaves at its own.
        {"distortion damping negative", EffectDistortion, 0, damping(0.5f), damping(-1.0f),
         [](const DspObject& o, bool locked) {
             // The first pass left the target at 0.8, from a damping of 0.5, and a negative
             // damping must not move it. The locked mode goes unchecked, because there the value
             // comes from a new temporary that never saw the first pass.
             if (!locked) {
                 EXPECT_FLOAT_EQ(0.8f, As<DistortionDsp>(o).dampingFilter.targetCutoff) << "the filter is kept";
             }
         }},
        {"distortion damping not a number", EffectDistortion, 0, damping(0.5f), damping(NAN),
         [](const DspObject& o, bool locked) {
             if (!locked) {
                 EXPECT_FLOAT_EQ(0.8f, As<DistortionDsp>(o).dampingFilter.targetCutoff) << "the filter is kept";
             }
         }},
        {"versatile gain below 0", EffectFilter, 19, nullptr, [](EffectSlot& r) { r.filter.gain = -2.0f; },
         versatileGain(0.0f)},
        {"versatile gain above 1", EffectFilter, 19, nullptr, [](EffectSlot& r) { r.filter.gain = 7.0f; },
         versatileGain(1.0f)},
        {"versatile gain not a number", EffectFilter, 19, nullptr, [](EffectSlot& r) { r.filter.gain = NAN; },
         versatileGain(1.0f)},
        {"stereo spread 0", EffectStereoModeller, 0, [](EffectSlot& r) { r.stereo.spread = 1.0f; },
         [](EffectSlot& r) { r.stereo.spread = 0.0f; },
         [](const DspObject& o, bool) {
             EXPECT_EQ(0.5f, As<StereoModellerDsp>(o).spreadTarget);
             // The current spread must be there as well as the target, in both modes, although the
             // pass before asked for a spread of 1.
             EXPECT_EQ(0.5f, As<StereoModellerDsp>(o).spread);
         }},
        {"phaser synced above 8 Hz", EffectPhaser, 0, nullptr,
         [&](EffectSlot& r) { r.phaser.speed = 1.0f; sync(r.phaser.noteValue_speed, 0.1f); },
         [&](const DspObject& o, bool) { EXPECT_EQ(8.0f, speedOf(o)); }},
        {"flanger synced above 8 Hz", EffectFlanger, 0, nullptr,
         [&](EffectSlot& r) { r.flanger.speed = 1.0f; sync(r.flanger.noteValue_speed, 0.1f); },
         [&](const DspObject& o, bool) { EXPECT_EQ(8.0f, speedOf(o)); }},
        {"chorus synced above 8 Hz", EffectChorus, 0, nullptr,
         [&](EffectSlot& r) { r.chorus.speed = 1.0f; sync(r.chorus.noteValue_speed, 0.1f); },
         [&](const DspObject& o, bool) { EXPECT_EQ(8.0f, speedOf(o)); }},
        {"chorus unsynced above 8 Hz", EffectChorus, 0, nullptr, [](EffectSlot& r) { r.chorus.speed = 20.0f; },
         [&](const DspObject& o, bool) { EXPECT_EQ(20.0f, speedOf(o)); }},
        {"delay synced beyond 5800 ms", EffectDelay, 0, nullptr,
         [&](EffectSlot& r) { r.delay.time = 12.0f; sync(r.delay.noteValue_time, 1.0f); },
         [&](const DspObject& o, bool) { EXPECT_EQ(int32_t(44100 * 5.8), delayOf(o)); }},
        {"delay unsynced beyond 5800 ms", EffectDelay, 0, nullptr, [](EffectSlot& r) { r.delay.time = 5900.0f; },
         [&](const DspObject& o, bool) { EXPECT_EQ(int32_t(44100 * 5.9), delayOf(o)); }},
    };
    // The expected sample counts and speeds above are written out for 44100 Hz and 120 BPM, so a
    // different engine setup stops the test here instead of failing case by case.
    ASSERT_EQ(44100.0f, s.engine->GetSampleRate());
    ASSERT_EQ(120.0f, s.engine->tempo);
    for (const EdgeCase& c : cases)
        for (bool locked : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (locked ? ", locked" : ", direct"));
            // Finds the row whose factory builds this case's object. If several rows match, the
            // last one wins, which does no harm because the row's fill is not used here.
            const SettingsCase* placed = nullptr;
            for (const SettingsCase& k : SettingsCases)
                if (k.type == c.type && k.subtype == c.subtype)
                    placed = &k;
            // Place dereferences the row, so a case without one has to end the test at this point.
            ASSERT_NE(nullptr, placed);
            DspSlot slot;
            Place(slot, *placed);
            EffectSlot record;
            // The record starts from plain defaults and not from Fill, so that the case's own
            // value is what is being tested.
            record.SetDefaults();
            record.effectType = c.type;
            record.filter.type = c.subtype;
            // Calling an empty std::function throws, so the cases without a first step are skipped
            // here.
            if (c.first) {
                c.first(record);
                record.ApplySettings(s.engine.get(), &slot, locked ? &lock : nullptr, false);
            }
            // Works on the same record as the first step, so whatever that step set stays in place
            // unless it is changed here.
            c.then(record);
            record.ApplySettings(s.engine.get(), &slot, locked ? &lock : nullptr, false);
            c.check(*slot.object, locked);
        }
}

TEST_F(EffectSlotSettings, RecordsThatNameNoObjectOrAnotherClassChangeNothing)
{
    // Index 11, counted from 0, is the gainer's row. A row inserted before it would shift the
    // index, and the cast to GainerDsp below would no longer fit the object.
    const SettingsCase& gainer = SettingsCases[11];
    DspSlot slot;
    Place(slot, gainer);
    EffectSlot record;
    Fill(record, gainer);
    // One slot serves all the types and both modes, so a change that slipped through would still
    // be visible in the later rounds.
    for (int32_t type : {0, 1, 12, 13, 21, int32_t(EffectSaturation)}) {
        record.effectType = type;
        record.ApplySettings(s.engine.get(), &slot, &lock, false);
        record.ApplySettings(s.engine.get(), &slot, nullptr, false);
        // The record asks for a gain of 0.25 and for bypass. A gain still at 1 and a bypass still
        // off show that neither the effect's own values nor the common ones were applied.
        EXPECT_EQ(1.0f, static_cast<GainerDsp*>(slot.object)->gainTarget) << type;
        EXPECT_FALSE(slot.object->bypass) << type;
    }
    record.effectType = EffectGainer;
    // The record names a valid type again, so what is tested now is the empty slot: the call must
    // cope with a null object and must not create one.
    DspSlot empty;
    record.ApplySettings(s.engine.get(), &empty, &lock, false);
    EXPECT_EQ(nullptr, empty.object);
}

TEST_F(EffectSlotSettings, APannerIsCopiedReconfiguredOrReplaced)
{
    DspSlot slot;
    CreateDspObject<SurroundPannerDsp>(slot);
    ASSERT_NE(nullptr, slot.object);
    slot.object->classId = EffectClassId(EffectSurroundPanner);
    // Marks the panner as running, which decides how a change of shape is handled: under the lock
    // it is replaced, while the direct mode reshapes it where it stands.
    slot.inUse = true;
    auto* first = static_cast<SurroundPannerDsp*>(slot.object);
    first->SetScratchMemory(s.engine->GetModuleScratch());
    first->SetSampleRate(s.engine->GetSampleRate());
    first->ClearState();
    EffectSlot record;
    record.SetDefaults();
    record.effectType = EffectSurroundPanner;
    record.surroundPanner.numSrc = 2;
    record.surroundPanner.useSpeakerDelays = true;
    // Gives the panner its first shape: two sources, speaker delays and the six speakers of the
    // record's defaults. The object must also own work memory afterwards.
    record.ApplySettings(s.engine.get(), &slot, nullptr, false);
    EXPECT_EQ(first, slot.object) << "direct reconfiguration keeps the object";
    EXPECT_TRUE(first->HasWorkMemory());
    EXPECT_EQ(6, first->speakers.count);

    // Positions alone: a copy under the lock, the same object.
    record.surroundPanner.speakers[0].x = 0.2f;
    // Neither this level nor the moved speaker affects the size of a buffer, so the panner can be
    // updated by a copy and keeps its identity.
    record.outLevel = 0.3f;
    record.ApplySettings(s.engine.get(), &slot, &lock, false);
    EXPECT_EQ(first, slot.object);
    EXPECT_EQ(0.2f, first->speakers.entries[0].x);
    EXPECT_EQ(0.3f, first->outLevel);

    // A new speaker count under the lock: a new panner in the same slot.
    GetSpeakerLayout(record.surroundPanner.speakers, record.surroundPanner.numSpk, 29);
    record.bypass = true;
    // Remembered because the new panner goes into the same slot, whose size has to stay as it was.
    const int32_t size = slot.size;
    record.ApplySettings(s.engine.get(), &slot, &lock, false);
    ASSERT_NE(nullptr, slot.object);
    // Fetched from the slot again, since the pointer in first belongs to the panner that was
    // replaced and must not be read any more.
    auto* second = static_cast<SurroundPannerDsp*>(slot.object);
    EXPECT_EQ(8, second->speakers.count);
    EXPECT_EQ(size, slot.size);
    EXPECT_TRUE(slot.inUse);
    EXPECT_TRUE(second->bypass);
    // The level dates from the previous step and the bypass from this one. A new panner starts
    // with neither, so both must be applied to it from the record, and the class id set by hand
    // above must be carried over too.
    EXPECT_EQ(0.3f, second->outLevel);
    EXPECT_EQ(EffectClassId(EffectSurroundPanner), second->classId);
    EXPECT_TRUE(second->HasWorkMemory());
}

// Each of the four values that size a panner's buffers replaces a running
// panner under the lock; the new one has taken the record's shape.
TEST_F(EffectSlotSettings, EveryChangeOfARunningPannersShapeReplacesIt)
{
    struct ShapeCase {
        const char* what;
        // Plain function pointers are enough here, since none of the lambdas in the table captures
        // anything.
        void (*change)(SurroundPannerParams&);
        bool (*holds)(const SurroundPannerDsp&);
    };
    const ShapeCase cases[] = {
        {"speaker count", [](SurroundPannerParams& p) { GetSpeakerLayout(p.speakers, p.numSpk, 29); },
         [](const SurroundPannerDsp& d) { return d.speakers.count == 8; }},
        {"source count", [](SurroundPannerParams& p) { p.numSrc = 1; },
         [](const SurroundPannerDsp& d) { return d.sources.count == 1; }},
        {"speaker delays", [](SurroundPannerParams& p) { p.useSpeakerDelays = true; },
         [](const SurroundPannerDsp& d) { return d.useSpeakerDelays; }},
        {"Doppler effect", [](SurroundPannerParams& p) { p.useDopplerEffect = true; },
         [](const SurroundPannerDsp& d) { return d.useDopplerEffect; }},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.what);
        DspSlot slot;
        CreateDspObject<SurroundPannerDsp>(slot);
        ASSERT_NE(nullptr, slot.object);
        slot.object->classId = EffectClassId(EffectSurroundPanner);
        auto* first = static_cast<SurroundPannerDsp*>(slot.object);
        first->SetScratchMemory(s.engine->GetModuleScratch());
        first->SetSampleRate(s.engine->GetSampleRate());
        EffectSlot record;
        record.SetDefaults();
        record.effectType = EffectSurroundPanner;
        record.surroundPanner.numSrc = 2;
        // Applied before the slot counts as in use, so the panner takes its starting shape in
        // place and first stays valid: six speakers, two sources, no speaker delays and no Doppler
        // effect.
        record.ApplySettings(s.engine.get(), &slot, nullptr, false);
        slot.inUse = true;
        // The property must not hold yet, or the check after the change would prove nothing.
        ASSERT_FALSE(c.holds(*first));
        c.change(record.surroundPanner);
        record.ApplySettings(s.engine.get(), &slot, &lock, false);
        ASSERT_NE(nullptr, slot.object);
        EXPECT_NE(static_cast<DspObject*>(first), slot.object) << "a new panner";
        EXPECT_TRUE(c.holds(static_cast<SurroundPannerDsp&>(*slot.object)));
    }
}

TEST_F(EffectSlotSettings, APannerNotYetInUseTakesItsShapeWithoutStoppingTheVoices)
{
    s.AddZone(s.LoadSample(1, 44100, [](int32_t, int32_t) { return 0.25f; }), 0, 127, 60);
    s.Play({NoteOn(0, 60)}, 256);
    // The checks on the voice's state mean something only if a note is sounding, and the one below
    // reads the head of the pool without testing it for null.
    ASSERT_FALSE(s.engine->voicePool.IsEmpty());
    DspSlot slot;
    CreateDspObject<SurroundPannerDsp>(slot);
    ASSERT_NE(nullptr, slot.object);
    slot.object->classId = EffectClassId(EffectSurroundPanner);
    auto* panner = static_cast<SurroundPannerDsp*>(slot.object);
    panner->SetScratchMemory(s.engine->GetModuleScratch());
    panner->SetSampleRate(s.engine->GetSampleRate());
    EffectSlot record;
    record.SetDefaults();
    record.effectType = EffectSurroundPanner;
    record.surroundPanner.numSrc = 2;
    record.ApplySettings(s.engine.get(), &slot, nullptr, false);
    EXPECT_EQ(panner, slot.object);
    EXPECT_EQ(6, panner->speakers.count);
    EXPECT_EQ(2, panner->sources.count);
    // Stopping the voices would have put this one into its fade-out, so any other state shows that
    // the reshape went ahead without a suspension.
    EXPECT_NE(VoiceFadingOut, s.engine->voicePool.GetHead()->state) << "the sounding voice was released";

    // In use, the same reshape goes through a suspension, which releases
    // the voice (or has already ended it).
    slot.inUse = true;
    GetSpeakerLayout(record.surroundPanner.speakers, record.surroundPanner.numSpk, 29);
    // Direct mode reshapes the running panner in place, so the pointer taken at the start can
    // still be read below.
    record.ApplySettings(s.engine.get(), &slot, nullptr, false);
    EXPECT_EQ(8, panner->speakers.count);
    const Voice* voice = s.engine->voicePool.GetHead();
    EXPECT_TRUE(voice == nullptr || voice->state == VoiceFadingOut);
}

TEST_F(EffectSlotSettings, ConvolutionWaitsForTheWorkerUnlessForced)
{
    DspSlot slot;
    // Set up by hand without Place: the test looks only at the common fields and runs no audio, so
    // it sets neither scratch memory nor sample rate.
    slot.object = NewModelObject<Convolution>();
    slot.size = slot.object->GetObjectSize();
    slot.object->classId = EffectClassId(EffectConvolution);
    EffectSlot record;
    record.SetDefaults();
    record.effectType = EffectConvolution;
    record.outLevel = 0.6f;
    record.outLevelDry = 0.3f;
    record.bypass = true;
    auto& convolution = static_cast<Convolution&>(*slot.object);
    // Stands in for a worker job in progress. The flag is set directly, so no second thread takes
    // part and the order of the steps is fixed.
    s.engine->workerBusy = true;
    record.ApplySettings(s.engine.get(), &slot, &lock, false);
    EXPECT_EQ(1.0f, convolution.outLevel) << "the worker's job runs: nothing changes";
    EXPECT_FALSE(convolution.bypass);
    // The last argument forces the settings through even though the worker is still marked busy.
    // The call passes no lock, so it goes the direct way.
    record.ApplySettings(s.engine.get(), &slot, nullptr, true);
    EXPECT_EQ(0.6f, convolution.outLevel) << "the worker's own call applies";
    EXPECT_EQ(0.3f, convolution.outLevelDry);
    EXPECT_TRUE(convolution.bypass);
    s.engine->workerBusy = false;
    // A value different from the 0.6 already applied, so the final check can pass only if this
    // unforced call got through once the worker was idle.
    record.outLevel = 0.2f;
    record.ApplySettings(s.engine.get(), &slot, &lock, false);
    EXPECT_EQ(0.2f, convolution.outLevel);
}

}
