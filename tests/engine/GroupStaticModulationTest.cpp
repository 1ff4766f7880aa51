#include "effects/filters/FourPoleFilters.h"
#include "effects/filters/ParametricEq.h"
#include "effects/modules/DistortionDsp.h"
#include "effects/modules/LoFiDsp.h"
#include "effects/modules/SaturationDsp.h"
#include "effects/modules/SendLevelsDsp.h"
#include "effects/modules/StereoModellerDsp.h"
#include "effects/modules/SurroundPannerDsp.h"
#include "effects/filters/VersatileFilter.h"
#include "engine/modules/EffectSlot.h"
#include "engine/model/GroupSubRecords.h"
#include "modulation/AhdsrEnvelope.h"
#include "modulation/DbdEnvelope.h"
#include "modulation/FlexEnvelope.h"
#include "modulation/LfoModulator.h"
#include "modulation/StepModulator.h"
#include "tests/engine/SoundingEngine.h"
#include "voice/TimeMachine2Cursor.h"
#include "voice/TimeMachineSource.h"
#include "voice/ToneMachineCursor.h"

namespace {

// Static records on a group whose objects the rebuild made: each record's
// value is set by hand as a note start would.
class GroupStaticModulation : public ::testing::Test {
protected:
    IntMod& Modulator(int32_t i, int32_t kind, int32_t subtype)
    {
        IntMod& record = *ProvideIntMod(s.group->intMods[i]);
        record.kind = kind;
        record.lfo.type = record.envelope.type = record.arpegg.type = subtype;
        record.targets[0] = {2, -1, 1.0f};
        record.targetCount = 1;
        return record;
    }
    void Source(int32_t i, uint8_t source, int tag, int index, float intensity)
    {
        ExtMod& record = *ProvideExtMod(s.group->extMods[i]);
        record.active = 1;
        record.source = source;
        record.targets[0] = {int16_t(tag), int16_t(index), intensity};
        record.targetCount = 1;
    }
    // Rebuilds, gives every static record the value, and applies them.
    void Apply(std::initializer_list<float> values, bool releaseOnly = false)
    {
        s.group->RebuildDspObjects(true);
        int32_t i = 0;
        for (float v : values)
            s.group->modulationState[i++].value = v;
        s.group->ApplyStaticModulation(releaseOnly);
    }
    // An insert object placed without a record (the next rebuild takes it
    // away again).
    void Place(int32_t slot, DspObject* object, int32_t classId)
    {
        object->classId = classId;
        object->index = s.engine->NewDspObjectSerial();
        s.group->insertObjects[slot].object = object;
        s.group->insertObjects[slot].size = object->GetObjectSize();
        s.group->insertObjects[slot].inUse = true;
    }
    template <typename T>
    T& Object(int32_t slot)
    {
        return *static_cast<T*>(s.group->modulatorObjects[slot].object);
    }

    SoundingEngine s;
};

TEST_F(GroupStaticModulation, EnvelopeTimesScaleByTheCubeAndCompound)
{
    IntMod& record = Modulator(0, IntModEnvelope, EnvelopeAhdsr);
    record.envelope.attack = 100.0f;
    record.envelope.decay = 200.0f;
    record.envelope.sustain = 0.65f;
    // I = 1: f = V. Two records of 0.5 on the attack scale it by 0.125².
    Source(0, ExtModSourceVelocity, 73, 0, 1.0f);
    Source(1, ExtModSourceKeyPos, 73, 0, 1.0f);
    Source(2, ExtModSourceVelocity, 76, 0, -0.5f);
    Source(3, ExtModSourceVelocity, 75, 0, 0.0f);
    Apply({0.5f, 0.5f, 0.0f, 0.3f});
    auto& envelope = Object<AhdsrEnvelope>(0);
    EXPECT_FLOAT_EQ(100.0f * 0.125f * 0.125f, envelope.attackTime);
    // I < 0 and V = 0 leaves the sustain; intensity 0 leaves the decay.
    EXPECT_FLOAT_EQ(0.65f, envelope.sustainLevel);
    EXPECT_FLOAT_EQ(200.0f, envelope.decayTime);
    // The record itself is never written.
    EXPECT_EQ(100.0f, record.envelope.attack);

    // The sustain held to 0..1: 0.65 × 2³ = 5.2 at f = 2 (I = -1, V = -1).
    s.group->modulationState[2].intensity = -1.0f;
    s.group->modulationState[2].value = -1.0f;
    s.group->ApplyStaticModulation(false);
    EXPECT_FLOAT_EQ(1.0f, envelope.sustainLevel);
    // Velocity 0 at intensity 1 takes the attack to 0.
    s.group->modulationState[0].value = 0.0f;
    s.group->ApplyStaticModulation(false);
    EXPECT_EQ(0.0f, envelope.attackTime);
}

TEST_F(GroupStaticModulation, BreakStepsAndFlexiblePointsTakeProductsAndLimits)
{
    IntMod& dbd = Modulator(0, IntModEnvelope, EnvelopeDbd);
    dbd.envelope.dbd_break = 0.6f;
    IntMod& steps = Modulator(1, IntModStepModulator, 0);
    steps.arpegg.numSteps = 4;
    steps.arpegg.steps[2] = 0.8f;
    IntMod& flex = Modulator(2, IntModEnvelope, EnvelopeFlexible);
    flex.envelope.releaseEnd = 3;
    flex.envelope.time[1] = 50.0f;
    flex.envelope.level[1] = 0.5f;
    flex.envelope.slope[1] = 0.5f;
    Source(0, ExtModSourceVelocity, 79, 0, 1.0f);
    Source(1, ExtModSourceVelocity, 99, 1, 1.0f);
    Source(2, ExtModSourceKeyPos, 99, 1, 1.0f);
    Source(3, ExtModSourceVelocity, 90, 2, 1.0f);
    Source(4, ExtModSourceVelocity, 82, 2, 1.0f);
    Apply({0.5f, 0.5f, 0.5f, 0.0f, 0.0f});
    EXPECT_FLOAT_EQ(3.0f * 0.3f, Object<DbdEnvelope>(0).breakValue);
    // 0.8 × 0.5 = 0.4, then the second record multiplies: 0.2.
    EXPECT_FLOAT_EQ(0.2f, Object<StepModulator>(1).values[2]);
    // A time modulated to 0 lasts 1 ms; a level modulated to 0 is 1e-12.
    EXPECT_FLOAT_EQ(0.001f, Object<FlexEnvelope>(2).points[1].time);
    EXPECT_FLOAT_EQ(1e-12f, Object<FlexEnvelope>(2).points[1].level);
    EXPECT_FLOAT_EQ(1.0f, Object<FlexEnvelope>(2).points[1].curve);
}

TEST_F(GroupStaticModulation, TempoSynchronisedTimesScaleAsTheTimesTheEnvelopesRun)
{
    // At 120 beats per minute one beat lasts 500 ms: the records hold note
    // counts, the envelopes run milliseconds, and the scaling acts on those.
    auto sync = [](TempoSync& t) {
        t.enabled = 1;
        t.noteValue = 1.0f;
    };
    IntMod& ahdsr = Modulator(0, IntModEnvelope, EnvelopeAhdsr);
    ahdsr.envelope.attack = 1.0f;
    ahdsr.envelope.release = 2.0f;
    sync(ahdsr.envelope.notevalue_attack);
    sync(ahdsr.envelope.notevalue_release);
    IntMod& dbd = Modulator(1, IntModEnvelope, EnvelopeDbd);
    dbd.envelope.decay1 = 1.0f;
    dbd.envelope.decay2 = 60.0f;
    sync(dbd.envelope.notevalue_decay1);
    sync(dbd.envelope.notevalue_decay2);
    IntMod& flex = Modulator(2, IntModEnvelope, EnvelopeFlexible);
    flex.envelope.releaseEnd = 2;
    flex.envelope.time[1] = 1.0f;
    flex.envelope.time[2] = 100.0f;
    sync(flex.envelope.notevalue_grid);
    struct Row {
        int tag, slot;
        float intensity;
    };
    const Row rows[] = {{73, 0, 1.0f}, {77, 0, 0.0f}, {78, 1, 1.0f}, {80, 1, 0.0f}, {90, 2, 1.0f}, {91, 2, 0.0f}};
    for (int32_t i = 0; i < 6; ++i)
        Source(i, ExtModSourceVelocity, rows[i].tag, rows[i].slot, rows[i].intensity);
    // V = 0.5 at intensity 1 scales by 0.125; intensity 0 keeps the time,
    // limited as the rebuild limits it.
    Apply({0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
    EXPECT_FLOAT_EQ(62.5f, Object<AhdsrEnvelope>(0).attackTime);
    EXPECT_FLOAT_EQ(1000.0f, Object<AhdsrEnvelope>(0).releaseTime);
    EXPECT_FLOAT_EQ(62.5f, Object<DbdEnvelope>(1).firstDecayTime);
    EXPECT_FLOAT_EQ(25000.0f, Object<DbdEnvelope>(1).secondDecayTime);
    EXPECT_FLOAT_EQ(0.0625f, Object<FlexEnvelope>(2).points[1].time);
    EXPECT_FLOAT_EQ(40.0f, Object<FlexEnvelope>(2).points[2].time);
}

TEST_F(GroupStaticModulation, IntensitySpeedAndShapeOffsets)
{
    Modulator(0, IntModEnvelope, EnvelopeAhdsr);
    Modulator(1, IntModLfo, 1);
    Modulator(2, IntModLfo, 0);
    // Two intensity records of r = 0.5 give 1 − 0.5 · 0.5.
    Source(0, ExtModSourceMidiCC, 16, 0, 1.0f);
    Source(1, ExtModSourceVelocity, 16, 0, 1.0f);
    Source(2, ExtModSourceVelocity, 18, 1, 0.5f);
    Source(3, ExtModSourceVelocity, 19, 1, 1.0f);
    Source(4, ExtModSourceVelocity, 19, 2, 1.0f);
    // An envelope tag on an LFO changes nothing.
    Source(5, ExtModSourceMidiCC, 73, 1, 1.0f);
    Apply({0.5f, 0.5f, 0.5f, 0.25f, 0.25f, 0.5f});
    auto& envelope = Object<::Modulator>(0);
    EXPECT_FLOAT_EQ(0.75f, envelope.intensityDepth);
    EXPECT_FLOAT_EQ(0.75f, envelope.intensityFactor);
    EXPECT_FALSE(envelope.multiplyIntensity);
    EXPECT_FLOAT_EQ(0.25f, Object<::Modulator>(1).speedOffset);
    EXPECT_FLOAT_EQ(0.25f, Object<::Modulator>(1).shapeOffset);
    // The sine LFO takes no pulse width.
    EXPECT_EQ(0.0f, Object<::Modulator>(2).shapeOffset);

    // Every call starts from reset objects.
    s.group->ApplyStaticModulation(false);
    EXPECT_FLOAT_EQ(0.25f, Object<::Modulator>(1).speedOffset);
}

TEST_F(GroupStaticModulation, ModuleOffsetsNeedTheRightClassAndANoteSource)
{
    auto place = [&](int32_t slot, DspObject* object, int32_t classId) {
        object->classId = classId;
        object->index = s.engine->NewDspObjectSerial();
        s.group->insertObjects[slot].object = object;
        s.group->insertObjects[slot].size = object->GetObjectSize();
        s.group->insertObjects[slot].inUse = true;
    };
    Modulator(0, IntModLfo, 0);
    Source(0, ExtModSourceVelocity, 23, 0, 1.0f);
    Source(1, ExtModSourceVelocity, 24, 0, 1.0f);
    Source(2, ExtModSourceVelocity, 28, 1, 1.0f);
    Source(3, ExtModSourceVelocity, 25, 1, 1.0f);
    Source(4, ExtModSourceVelocity, 23, 1, 1.0f);
    Source(5, ExtModSourceVelocity, 61, 2, 0.5f);
    Source(6, ExtModSourceKeyPos, 61, 2, 1.0f);
    s.group->RebuildDspObjects(true);
    // The inserts come from a record-less placement: the next rebuild would
    // take them away, so the records' values are applied without one.
    auto* filter = NewModelObject<Lp4Filter>();
    auto* eq = NewModelObject<ParametricEq1Dsp>();
    auto* sends = NewModelObject<SendLevelsDsp>();
    place(0, filter, 0x40708);
    place(1, eq, 0x40716);
    place(2, sends, 0x40b00);
    sends->levels[2] = 0.8f;
    const float values[] = {0.5f, 0.25f, 1.0f, 0.5f, 1.0f, 0.0f, 0.5f};
    for (int32_t i = 0; i < 7; ++i)
        s.group->modulationState[i].value = values[i];
    s.group->ApplyStaticModulation(false);
    EXPECT_FLOAT_EQ(0.5f, filter->cutoffOffset);
    EXPECT_FLOAT_EQ(0.25f, filter->resonanceOffset);
    EXPECT_TRUE(filter->changed);
    // Band 2 on a one-band EQ and a cutoff on an EQ do nothing.
    EXPECT_FLOAT_EQ(0.5f, eq->GetBandFrequencyOffset(0));
    EXPECT_EQ(0.0f, eq->GetBandGainOffset(0));
    // Of two records on one send level the last counts: f = 0.5, f³ = 0.125.
    EXPECT_FLOAT_EQ(0.125f, sends->factors[2]);
    EXPECT_FLOAT_EQ(0.1f, sends->gainStates[2]);
}

TEST_F(GroupStaticModulation, EachModuleRowAddsToItsOwnOffset)
{
    auto* versatile = NewModelObject<VersatileFilter>();
    auto* distortion = NewModelObject<DistortionDsp>();
    auto* stereo = NewModelObject<StereoModellerDsp>();
    auto* saturation = NewModelObject<SaturationDsp>();
    auto* lofi = NewModelObject<LoFiDsp>();
    auto* panner = NewModelObject<SurroundPannerDsp>();
    const float* position = panner->positionModulationOffset;
    struct Row {
        int tag, slot;
        const float* offset;
    };
    const Row rows[] = {
        {34, 0, &versatile->shiftOffset},
        {35, 0, &versatile->typeOffset},
        {36, 0, &versatile->amountOffset},
        {39, 1, &distortion->driveOffset},
        {42, 2, &stereo->modulationOffset},
        {45, 3, &saturation->modulationOffset},
        {48, 4, &lofi->bitsOffset},
        {49, 4, &lofi->rateOffset},
        {50, 4, &lofi->noiseOffset},
        {53, 5, &position[SurroundPannerDsp::Distance]},
        {54, 5, &position[SurroundPannerDsp::Azimuth]},
        {55, 5, &position[SurroundPannerDsp::X]},
        {56, 5, &position[SurroundPannerDsp::Y]},
    };
    const int32_t count = int32_t(std::size(rows));
    // Each row its own value, d = V × I; then rows aimed at a module of
    // another class, and a tag between the rows, change nothing.
    for (int32_t i = 0; i < count; ++i)
        Source(i, ExtModSourceVelocity, rows[i].tag, rows[i].slot, 1.0f);
    Source(count, ExtModSourceVelocity, 45, 1, 1.0f);
    Source(count + 1, ExtModSourceVelocity, 39, 0, 1.0f);
    Source(count + 2, ExtModSourceVelocity, 57, 5, 1.0f);
    Source(count + 3, ExtModSourceVelocity, 37, 0, 1.0f);
    s.group->RebuildDspObjects(true);
    Place(0, versatile, 0x40713);
    Place(1, distortion, 0x40a00);
    Place(2, stereo, 0x40900);
    Place(3, saturation, 0x40600);
    Place(4, lofi, 0x40800);
    Place(5, panner, 0x40500);
    for (int32_t i = 0; i < count; ++i)
        s.group->modulationState[i].value = 0.05f * float(i + 1);
    for (int32_t i = count; i < count + 4; ++i)
        s.group->modulationState[i].value = 1.0f;
    s.group->ApplyStaticModulation(false);
    for (int32_t i = 0; i < count; ++i)
        EXPECT_FLOAT_EQ(0.05f * float(i + 1), *rows[i].offset) << rows[i].tag;
    for (DspObject* module : std::initializer_list<DspObject*>{versatile, distortion, stereo, saturation, lofi, panner})
        EXPECT_TRUE(module->changed);
    // The module rows take note sources only.
    for (int32_t i = 0; i < count; ++i)
        s.group->modulationState[i].source = ExtModSourceMidiCC;
    s.group->ApplyStaticModulation(false);
    for (int32_t i = 0; i < count; ++i)
        EXPECT_EQ(0.0f, *rows[i].offset) << rows[i].tag;
}

TEST_F(GroupStaticModulation, IntensityFormsAndTheirSources)
{
    Modulator(0, IntModEnvelope, EnvelopeAhdsr);
    Modulator(1, IntModLfo, 0);
    Modulator(2, IntModGlide, 1).targets[0] = {6, -1, 1.0f};
    struct Case {
        int tag, slot;
        uint8_t source;
        float intensity, depth;
        bool multiply;
    };
    // r = I·V + a: a = 1 − I (upper) or 0 for I ≥ 0, 1 (upper) or −I for
    // I < 0. Envelopes take any source; other classes note sources only.
    const Case cases[] = {
        {17, 0, ExtModSourceMidiCC, 0.5f, 0.75f, true},   {17, 0, ExtModSourceVelocity, -0.5f, 0.75f, true},
        {16, 0, ExtModSourcePitchBend, -0.5f, 0.25f, false}, {16, 0, ExtModSourceVelocity, 0.5f, 0.25f, false},
        {16, 1, ExtModSourceMidiCC, 0.5f, 0.0f, false},   {17, 1, ExtModSourceKeyPos, 0.5f, 0.75f, true},
        {16, 2, ExtModSourceMonoAfterTouch, 0.5f, 0.0f, false}, {16, 2, ExtModSourceVelocity, 0.5f, 0.25f, false},
    };
    for (const Case& c : cases) {
        Source(0, c.source, c.tag, c.slot, c.intensity);
        Apply({0.5f});
        auto& target = Object<::Modulator>(c.slot);
        EXPECT_FLOAT_EQ(c.depth, target.intensityDepth) << c.tag << " " << c.slot << " " << int(c.source);
        EXPECT_FLOAT_EQ(c.depth == 0.0f ? 1.0f : c.depth, target.intensityFactor) << c.tag << " " << c.slot;
        EXPECT_EQ(c.multiply, target.multiplyIntensity) << c.tag << " " << c.slot;
    }
}

TEST_F(GroupStaticModulation, LegacyCutoffMovesTowardsTheEndOfItsRange)
{
    EffectSlot& slot = *ProvideEffectSlot(s.group->insertFx[0]);
    slot.effectType = EffectFilter;
    slot.filter.type = 8;
    slot.filter.cutoff = 0.4f;
    struct Case {
        uint8_t legacy;
        float intensity, value, offset;
    };
    // c' = c + V(1 − c)I for I ≥ 0, c + (1 − V)cI for I < 0; without the
    // legacy setting o += V·I.
    const Case cases[] = {
        {1, 1.0f, 0.5f, 0.3f},  {1, -0.5f, 0.5f, -0.1f}, {1, 1.0f, 0.0f, 0.0f},
        {1, -1.0f, 1.0f, 0.0f}, {0, 0.5f, 0.5f, 0.25f},  {0, -0.5f, 0.5f, -0.25f},
    };
    for (const Case& c : cases) {
        Source(0, ExtModSourceVelocity, 23, 0, c.intensity);
        s.group->extMods[0]->legacyStatModBehaviour = c.legacy;
        Apply({c.value});
        auto* filter = static_cast<FilterDsp*>(s.group->insertObjects[0].object);
        ASSERT_NE(nullptr, filter);
        EXPECT_NEAR(c.offset, filter->cutoffOffset, 1e-6) << int(c.legacy) << " " << c.intensity << " " << c.value;
        EXPECT_TRUE(filter->changed);
    }
    // Two legacy records compound from the cutoff the first one reached:
    // 0.4 → 0.7 → 0.85.
    Source(0, ExtModSourceVelocity, 23, 0, 1.0f);
    Source(1, ExtModSourceKeyPos, 23, 0, 1.0f);
    s.group->extMods[0]->legacyStatModBehaviour = 1;
    s.group->extMods[1]->legacyStatModBehaviour = 1;
    Apply({0.5f, 0.5f});
    EXPECT_NEAR(0.45f, static_cast<FilterDsp*>(s.group->insertObjects[0].object)->cutoffOffset, 1e-6);
}

TEST_F(GroupStaticModulation, SourceOffsetsFollowTheSourceClass)
{
    struct Case {
        int32_t mode;
        float formant, grainSize, speed;
    };
    for (Case c : {Case{PlaybackToneMachine, 0.5f, 0.0f, 0.25f}, {PlaybackTimeMachine, 0.0f, 0.5f, 0.25f},
                   {PlaybackTimeMachine2, 0.0f, 0.0f, 0.25f}}) {
        SCOPED_TRACE(c.mode);
        // A mode change prunes the source targets: the records come after.
        s.group->playbackMode.type = c.mode;
        s.group->RebuildDspObjects(true);
        Source(0, ExtModSourceVelocity, 10, -1, 1.0f);
        Source(1, ExtModSourceVelocity, 11, -1, 1.0f);
        Source(2, ExtModSourceVelocity, 12, -1, 0.5f);
        Source(3, ExtModSourceMidiCC, 12, -1, 1.0f);
        Apply({0.5f, 0.5f, 0.5f, 0.5f});
        DspObject* object = s.group->sourceObject.object;
        ASSERT_NE(nullptr, object);
        EXPECT_EQ(c.speed, static_cast<PlayCursor*>(object)->baseSpeedExponent) << "a note source only";
        if (c.mode == PlaybackToneMachine) {
            EXPECT_EQ(c.formant, static_cast<ToneMachineSource*>(object)->formantExponent);
        }
        if (c.mode == PlaybackTimeMachine) {
            EXPECT_EQ(c.grainSize, static_cast<TimeMachineSource*>(object)->grainSizeOffset);
        }
        // The next note starts from the settings again.
        s.group->ApplyStaticModulation(false);
        EXPECT_EQ(c.speed, static_cast<PlayCursor*>(object)->baseSpeedExponent);
        if (c.mode == PlaybackToneMachine) {
            EXPECT_EQ(c.formant, static_cast<ToneMachineSource*>(object)->formantExponent);
        }
        if (c.mode == PlaybackTimeMachine) {
            EXPECT_EQ(c.grainSize, static_cast<TimeMachineSource*>(object)->grainSizeOffset);
        }
    }
}

TEST_F(GroupStaticModulation, ReleaseVelocityActsOnlyOnRelease)
{
    IntMod& record = Modulator(0, IntModEnvelope, EnvelopeAhdsr);
    record.envelope.release = 400.0f;
    record.envelope.attack = 100.0f;
    Modulator(1, IntModLfo, 0);
    Source(0, ExtModSourceReleaseVelocity, 77, 0, 1.0f);
    Source(1, ExtModSourceVelocity, 73, 0, 1.0f);
    Source(2, ExtModSourceVelocity, 18, 1, 1.0f);
    Apply({0.5f, 0.5f, 0.5f});
    auto& envelope = Object<AhdsrEnvelope>(0);
    EXPECT_FLOAT_EQ(400.0f, envelope.releaseTime);
    EXPECT_FLOAT_EQ(12.5f, envelope.attackTime);
    EXPECT_FLOAT_EQ(0.5f, Object<::Modulator>(1).speedOffset);
    EXPECT_TRUE(s.group->HasReleaseVelocityModulation());
    s.group->ApplyStaticModulation(true);
    EXPECT_FLOAT_EQ(50.0f, envelope.releaseTime);
    // The note's offsets are reset and not applied again.
    EXPECT_EQ(0.0f, Object<::Modulator>(1).speedOffset);
    // The reset leaves the attack as the note start set it: the settings
    // are the envelope's own, not offsets.
    EXPECT_FLOAT_EQ(12.5f, envelope.attackTime);
}

} // namespace
