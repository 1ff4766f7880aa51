// The filter, insert-effect, send and send-effect parameters and the effect
// slot, send slot, instrument and group properties by id: what each write
// stores and rebuilds, what each read gives in each form, and the edge cases
// that must store nothing.
#include "effects/base/ModuleClassId.h"
#include "effects/modules/SpeakerLayout.h"
#include "effects/filters/VersatileFilter.h"
#include "engine/modules/EffectSlot.h"
#include "engine/core/Engine.h"
#include "engine/model/EngineOutputChannel.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Instrument.h"
#include "engine/parameters/InsertEffectParameters.h"
#include "engine/parameters/InstrumentProperties.h"
#include "engine/parameters/ParameterFields.h"
#include "tests/engine/EngineFixture.h"
#include "tests/support/Commands.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace effect_parameter_cases {

// Evaluates to 261. The Rig places its instrument here, and tests that need an address without an
// instrument use the next one.
constexpr int32_t Address = 2 * 128 + 5;
// Adding n to this addresses output channel n of the rack, so OutputBase + 1 reaches what
// GetOutput(1) returns.
constexpr int32_t OutputBase = 8192;

// Produces the expected display text through the parameter table's own conversion. A comparison
// with it shows that a read used the ordinary conversion on a given native value, not that the
// text itself has a certain form.
std::string TextOf(int32_t id, float native)
{
    char text[ParameterTextCapacity] = {};
    ConvertParameterValue(id, ValueForm::Native, ValueForm::Display, native, text);
    return text;
}

// Formats a plain number the way the cutoff display is expected to, with a kilo suffix for large
// values.
std::string Kilo(float value)
{
    char text[64] = {};
    String::FormatValueWithKiloSuffix(value, text, sizeof text);
    return text;
}

// SetParameter takes its value as a float, so integer properties travel as the float's bit
// pattern. Word(1) is therefore not 1.0f, whose bits are 0x3F800000; mixing the two up stores a
// different number.
float Word(int32_t i) { return std::bit_cast<float>(i); }

// An instrument whose insert slots 0..7 and send slots 0..7 exist empty,
// with two groups; slots are given an effect by the tests.
struct Rig {
    Rig() : engine(MakeEngine())
    {
        // Tests that address OutputBase need these channels to exist in the rack.
        engine->rack.SetDefaultOutputs();
        instrument = AddInstrument(*engine, Address);
        for (int32_t g = 0; g < 2; ++g)
            instrument->AddGroup(-1);
    }
    // Sets the slot's fields directly and bypasses the engine, so no module is created. The tests
    // depend on this: a module found running afterwards must come from a later Write that rebuilt
    // the chain.
    EffectSlot& Insert(int32_t i, int32_t type, int32_t filterType = 0)
    {
        EffectSlot& s = *ProvideEffectSlot(instrument->insertEffects[i]);
        s.effectType = type;
        s.filter.type = filterType;
        return s;
    }
    // The counterpart of Insert for the send chain; here too nothing runs until a write rebuilds
    // it.
    EffectSlot& Send(int32_t i, int32_t type)
    {
        EffectSlot& s = *ProvideEffectSlot(instrument->sendEffects[i]);
        s.effectType = type;
        return s;
    }
    // Fills an insert slot of one group, which reads reach by passing that group's index.
    EffectSlot& GroupInsert(int32_t g, int32_t i, int32_t type)
    {
        EffectSlot& s = *ProvideEffectSlot(instrument->GetGroup(g)->insertFx[i]);
        s.effectType = type;
        return s;
    }
    // The meaning of sub and element depends on the id: sub is mostly the slot index, while
    // element can choose the chain, a speaker or source, or carry a packed tag. The group is fixed
    // at -1, so group properties cannot be written through this helper.
    void Write(int32_t id, float value, int32_t sub, ValueForm form = ValueForm::Native, int32_t element = 0,
               int32_t address = Address)
    {
        engine->SetParameter(address, id, form, value, sub, -1, element, false, false);
    }
    // A group of -1 reads in the instrument's own context; 0 or above reads from that group, where
    // many ids have no meaning and give 0.
    ParameterValue Read(int32_t id, ValueForm form, int32_t sub, int32_t element = 0, int32_t group = -1,
                        int32_t address = Address)
    {
        return engine->GetParameter(address, id, form, sub, group, element);
    }
    // Tells whether a module object exists for the slot, which the tests use as evidence that the
    // chain was rebuilt.
    bool InsertRunning(int32_t i) const { return instrument->insertModules[i].HoldsObject(); }
    bool SendRunning(int32_t i) const { return instrument->sendModules[i].HoldsObject(); }

    // Owns the engine, and the raw instrument pointer below refers to an object inside it, so that
    // pointer must not outlive the Rig.
    std::unique_ptr<Engine> engine;
    Instrument* instrument;
};


// Which filter types take which ids, what a write stores in each form, and
// that a write the type refuses rebuilds nothing.
TEST(FilterParameters, WritesStoreUnderTheFilterTypeTest)
{
    // The member pointer names the FilterParams field to inspect. For a refused write, expected
    // holds the field's starting value, such as 0.4 for the cutoff or 0.5 for the gain.
    struct Case {
        const char* what;
        int32_t effectType, filterType, id;
        ValueForm form;
        float value;
        bool stored;
        float expected;
        float FilterParams::*field;
    };
    // The gain rows count 6 dB as one doubling: 24 dB is held at 18, and 18 / 6 = 3 doublings give
    // 8.0, while -18 dB gives 1 / 8 = 0.125. The compressor case shows that the filter type stored
    // in the block decides, not the slot's effect type.
    const Case cases[] = {
        {"band 3 of a one-band EQ", EffectFilter, 22, 37, ValueForm::Native, 5000.0f, true, 5000.0f, &FilterParams::freq_3},
        {"cutoff of an EQ", EffectFilter, 23, 15, ValueForm::Native, 0.3f, false, 0.4f, &FilterParams::cutoff},
        {"stage gain of a 4-pole", EffectFilter, 8, 28, ValueForm::Native, 0.7f, false, 0.5f, &FilterParams::gain},
        {"stage gain of the three-stage", EffectFilter, 19, 28, ValueForm::Native, 0.7f, true, 0.7f, &FilterParams::gain},
        {"shift of the three-stage", EffectFilter, 19, 19, ValueForm::Native, 0.25f, true, 0.25f, &FilterParams::shiftC},
        {"a normalized cutoff past the fader's end is held there", EffectFilter, 8, 15, ValueForm::Normalized, 1.5f, true, 1.0f, &FilterParams::cutoff},
        {"+24 dB is held at +18", EffectFilter, 24, 36, ValueForm::Display, 24.0f, true, 8.0f, &FilterParams::gain_2},
        {"-24 dB is held at -18", EffectFilter, 24, 36, ValueForm::Display, -24.0f, true, 0.125f, &FilterParams::gain_2},
        {"10 Hz is held at 20", EffectFilter, 22, 31, ValueForm::Native, 10.0f, true, 20.0f, &FilterParams::freq_1},
        {"30 kHz is held at 20 k", EffectFilter, 22, 31, ValueForm::Native, 30000.0f, true, 20000.0f, &FilterParams::freq_1},
        {"a negative frequency is 20", EffectFilter, 22, 31, ValueForm::Native, -5.0f, true, 20.0f, &FilterParams::freq_1},
        {"bandwidth held at a third", EffectFilter, 22, 32, ValueForm::Native, 0.1f, true, 0.33333334f, &FilterParams::bandWidth_1},
        {"a compressor slot whose block says 4-pole", EffectCompressor, 8, 16, ValueForm::Native, 0.6f, true, 0.6f, &FilterParams::resonance},
        {"type 18 names no filter but passes", EffectFilter, 18, 16, ValueForm::Native, 0.6f, true, 0.6f, &FilterParams::resonance},
        {"type 20 takes nothing", EffectFilter, 20, 16, ValueForm::Native, 0.6f, false, 0.0f, &FilterParams::resonance},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs its own Rig, because a chain already rebuilt by an earlier case would
        // hide whether this write rebuilt it.
        Rig rig;
        EffectSlot& slot = rig.Insert(3, c.effectType, c.filterType);
        rig.Write(c.id, c.value, 3, c.form);
        EXPECT_FLOAT_EQ(slot.filter.*c.field, c.expected);
        // Filter type 18 names no module: its chain is rebuilt with nothing
        // to run.
        if (c.filterType != 18) {
            EXPECT_EQ(rig.InsertRunning(3), c.stored) << "the insert chain is rebuilt exactly when a value was stored";
        }
    }
}

TEST(FilterParameters, ReadsInEveryForm)
{
    Rig rig;
    EffectSlot& eq = rig.Insert(1, EffectFilter, 22);
    // Filter type 22 is the one-band EQ, yet the third band's frequency is stored and can be read
    // back.
    rig.Write(37, 5000.0f, 1);
    EXPECT_FLOAT_EQ(rig.Read(37, ValueForm::Native, 1).AsFloat(), 5000.0f);
    rig.Write(36, 24.0f, 1, ValueForm::Display);
    // The display write of 24 dB was held at 18, so the text must equal that of native 8.0. The
    // search for 18.0 below checks the number itself, independently of the converter.
    EXPECT_STREQ(rig.Read(36, ValueForm::Display, 1).AsText(), TextOf(36, 8.0f).c_str());
    EXPECT_NE(std::string(rig.Read(36, ValueForm::Display, 1).AsText()).find("18.0"), std::string::npos);
    rig.Write(36, -24.0f, 1, ValueForm::Display);
    EXPECT_NE(std::string(rig.Read(36, ValueForm::Display, 1).AsText()).find("-18.0"), std::string::npos);
    EXPECT_EQ(rig.Read(15, ValueForm::Native, 1).AsInteger(), 0) << "an EQ has no cutoff";
    // Only the type changes; the stored 5000 stays in the block. The read must test the slot's
    // effect type, although a write to the same block does not.
    eq.effectType = EffectCompressor;
    EXPECT_EQ(rig.Read(37, ValueForm::Native, 1).AsInteger(), 0) << "a slot that runs no filter reads 0";

    EffectSlot& lp = rig.Insert(2, EffectFilter, 8);
    // A normalized 1.5 is held at the fader's end before conversion, so both the native and the
    // normalized read give 1.0.
    rig.Write(15, 1.5f, 2, ValueForm::Normalized);
    EXPECT_FLOAT_EQ(rig.Read(15, ValueForm::Native, 2).AsFloat(), 1.0f);
    EXPECT_FLOAT_EQ(rig.Read(15, ValueForm::Normalized, 2).AsFloat(), 1.0f);
    EXPECT_EQ(rig.Read(18, ValueForm::Native, 2).AsInteger(), 0) << "a 4-pole has no second stage";
    lp.effectType = EffectLimiter;
    EXPECT_EQ(rig.Read(16, ValueForm::Native, 2).AsInteger(), 0);
    // These ids neither read nor store a filter value, but writing them still rebuilds the insert
    // chain. A running module is therefore no proof that a value was stored.
    for (int32_t id : {17, 29, 30}) {
        SCOPED_TRACE(id);
        Rig other;
        other.Insert(0, EffectFilter, 19);
        EXPECT_EQ(other.Read(id, ValueForm::Native, 0).AsInteger(), 0);
        other.Write(id, 0.5f, 0);
        EXPECT_TRUE(other.InsertRunning(0)) << "an id without a case rebuilds the inserts";
    }
}

// The cutoff and the three-stage filter's texts come from the running
// module; a percentage for the phaser and vowel filters.
TEST(FilterParameters, OwnDisplayTexts)
{
    Rig rig;
    // Nothing has been written, so no module runs here. The vowel filter's text still appears
    // because its percentage needs just the stored cutoff: 0.4 gives 40.0.
    EffectSlot& vowel = rig.Insert(0, EffectFilter, 14);
    vowel.filter.cutoff = 0.4f;
    EXPECT_STREQ(rig.Read(15, ValueForm::Display, 0).AsText(), " 40.0");
    // A 4-pole's cutoff text needs the frequency of a running module, and none has been created,
    // so the text is zero.
    rig.Insert(1, EffectFilter, 8);
    EXPECT_STREQ(rig.Read(15, ValueForm::Display, 1).AsText(), " 0.00") << "no running module";

    struct Case {
        int32_t id;
        float value;
        const char* text;
    };
    // The three points for id 28 lie on 60 x value - 30: 0 gives -30, 0.5 gives 0 and 1 gives 30.
    // The padding is part of the expected text, so the leading blanks matter.
    const Case cases[] = {
        {28, 0.5f, " 0.00"}, {28, 1.0f, " 30.0"}, {28, 0.0f, "-30.00"}, {26, 1.0f, "100.0"},
        {24, 0.5f, " 0.50"}, {18, 0.5f, " 40.0"}, {20, 0.25f, " 0.25"}, {25, 0.5f, " 50.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " at " + std::to_string(c.value));
        Rig r;
        r.Insert(2, EffectFilter, 19);
        r.Write(c.id, c.value, 2);
        // The write above must have created the module, since these texts come from it. Without
        // this check a missing module would show up merely as a puzzling text mismatch.
        ASSERT_NE(dynamic_cast<VersatileFilter*>(r.instrument->insertModules[2].object), nullptr);
        EXPECT_STREQ(r.Read(c.id, ValueForm::Display, 2).AsText(), c.text);
    }
}

// The cutoff in Hz follows from the running filter's warped angle and rate;
// a slot without a filter of types 2..19 gives 0.
TEST(FilterParameters, CutoffFrequencyOfTheRunningFilter)
{
    Rig rig;
    // Set before the write that creates the filter, so the filter is built at the same rate the
    // expected frequency is computed with.
    rig.engine->SetSampleRate(48000);
    rig.Insert(0, EffectFilter, 6);
    rig.Write(15, 0.5f, 0);
    auto* filter = dynamic_cast<FilterDsp*>(rig.instrument->insertModules[0].object);
    ASSERT_NE(filter, nullptr);
    const float hz = rig.engine->GetFilterCutoffFrequency(Address, -1, 0);
    // The frequency is angle x rate / pi. An angle of 0.1 at 48000 Hz, for example, gives about
    // 1528 Hz.
    EXPECT_NEAR(hz, filter->angle * 48000.0 / 3.14159265358979, 1e-2);
    EXPECT_GT(hz, 20.0f);
    // Both engine queries must give exactly the same number, and the display text must be that
    // number formatted, so the three cannot drift apart.
    EXPECT_EQ(rig.engine->GetFilterCutoff(Address, -1, 0), hz);
    EXPECT_STREQ(rig.Read(15, ValueForm::Display, 0).AsText(), Kilo(hz).c_str());
    rig.Insert(1, EffectFilter, 23);
    // The write makes the EQ run, so the 0 expected below is due to its filter type and not to a
    // missing module.
    rig.Write(31, 500.0f, 1);
    EXPECT_EQ(rig.engine->GetFilterCutoffFrequency(Address, -1, 1), 0.0f) << "an EQ has no cutoff";
    EXPECT_EQ(rig.engine->GetFilterCutoffFrequency(Address, -1, 9), 0.0f);
    EXPECT_EQ(rig.engine->GetFilterCutoffFrequency(Address, 5, 0), 0.0f) << "no such group";
    EXPECT_EQ(rig.engine->GetFilterCutoffFrequency(Address + 1, -1, 0), 0.0f) << "no instrument";
}

TEST(InsertEffectParameters, StoresIntoTheBlockOfTheTag)
{
    Rig rig;
    EffectSlot& slot = rig.Insert(4, EffectCompressor);
    // The id alone decides which block takes the value: 43 goes to the distortion drive although
    // the slot runs a compressor. The write also rebuilds the chain.
    rig.Write(43, 0.7f, 4);
    EXPECT_FLOAT_EQ(slot.distortion.drive, 0.7f) << "the dormant block takes it";
    EXPECT_TRUE(rig.InsertRunning(4));
    // Reading is stricter than writing. The value is stored but reads as 0 until the slot's type
    // becomes distortion, and then the earlier 0.7 appears.
    EXPECT_EQ(rig.Read(43, ValueForm::Native, 4).AsInteger(), 0);
    slot.effectType = EffectDistortion;
    EXPECT_FLOAT_EQ(rig.Read(43, ValueForm::Native, 4).AsFloat(), 0.7f);

    // Slot 5 is a valid index with nothing in it, 8 lies past the last slot and -1 before the
    // first. None may be created or touched by the write.
    for (int32_t sub : {5, 8, -1}) {
        SCOPED_TRACE(sub);
        Rig empty;
        empty.Write(43, 0.7f, sub);
        EXPECT_FALSE(empty.InsertRunning(5));
        EXPECT_EQ(empty.Read(43, ValueForm::Native, sub).AsInteger(), 0);
    }

    EngineOutputChannel& output = *rig.engine->rack.GetOutput(1);
    // Output channels follow the same pattern: the write lands in the panner block whatever the
    // slot's type, and the read waits for the type to match.
    rig.Write(75, 0.3f, 2, ValueForm::Native, 0, OutputBase + 1);
    EXPECT_FLOAT_EQ(output.effects[2].surroundPanner.size, 0.3f);
    EXPECT_EQ(rig.Read(75, ValueForm::Native, 2, 0, -1, OutputBase + 1).AsInteger(), 0);
    output.effects[2].effectType = EffectSurroundPanner;
    EXPECT_FLOAT_EQ(rig.Read(75, ValueForm::Native, 2, 0, -1, OutputBase + 1).AsFloat(), 0.3f);

    // The second member is passed once straight to the store and once as a normalized position
    // through the engine.
    struct Rule {
        int32_t id;
        float normalized, stored;
    };
    // The store's own rule for native values beyond the rows' range, which
    // a write holds to the fader's ends before it gets there.
    for (const Rule& r : {Rule{47, 20.0f, 0.0f}, Rule{48, 16000.0f, 0.0f}, Rule{48, 2.0f, 2.0f}}) {
        SCOPED_TRACE(r.id);
        Rig lofi;
        EffectSlot& s = lofi.Insert(0, EffectLoFi);
        // Calling the store directly skips the limits that Write applies. Out there 20 for id 47
        // and 16000 for id 48 become 0, while 2 for id 48 is kept as it is.
        StoreInsertEffectParameter(s, r.id, r.normalized);
        EXPECT_FLOAT_EQ(r.id == 47 ? s.loFi.bits : s.loFi.downSample, r.stored);
        // The same numbers sent as fader positions are held at 1 first, so the store receives the
        // top of the range and its own rule does not come into play.
        lofi.Write(r.id, r.normalized, 0, ValueForm::Normalized);
        EXPECT_FLOAT_EQ(r.id == 47 ? s.loFi.bits : s.loFi.downSample, 1.0f) << "a position past the top is the top";
    }
}

TEST(InsertEffectParameters, DisplayRules)
{
    Rig rig;
    rig.engine->SetSampleRate(48000);
    EffectSlot& lofi = rig.Insert(0, EffectLoFi);
    struct Case {
        const char* what;
        float EffectSlot::*unused;
        int32_t id;
        float stored;
        std::string text;
    };
    // Sets the field directly, which allows stored values a Write would have limited, such as a
    // down-sample value of 2. Ids other than 47 go to downSample.
    auto show = [&](int32_t id, float v) {
        if (id == 47)
            lofi.loFi.bits = v;
        else
            lofi.loFi.downSample = v;
        return std::string(rig.Read(id, ValueForm::Display, 0).AsText());
    };
    // One bit is 1 / 16 = 0.0625 of the full range. The stored 0.03 would be 0.48 bit, so the
    // display raises it to one bit.
    EXPECT_EQ(show(47, 0.03f), TextOf(47, 0.0625f)) << "below one bit shows one bit";
    EXPECT_EQ(show(47, 0.5f), TextOf(47, 0.5f));
    EXPECT_EQ(show(47, 1.0f), "off");
    // 0.0005 x 48000 = 24 Hz, below the display's floor of 50 Hz, so the text is that of 50 /
    // 48000. This is why the test fixes the sample rate.
    EXPECT_EQ(show(48, 0.0005f), TextOf(48, 50.0f / 48000.0f)) << "24 Hz shows 50 Hz";
    EXPECT_EQ(show(48, 1.0f), "off");
    EXPECT_EQ(show(48, 2.0f), "off");

    EffectSlot& stereo = rig.Insert(1, EffectStereoModeller);
    // The lowest spread is shown as a word, but the native read must still return the number.
    stereo.stereo.spread = -1.0f;
    EXPECT_STREQ(rig.Read(53, ValueForm::Display, 1).AsText(), "mono");
    EXPECT_FLOAT_EQ(rig.Read(53, ValueForm::Native, 1).AsFloat(), -1.0f);

    EffectSlot& comp = rig.Insert(2, EffectCompressor);
    // The ratio is stored as its reciprocal: 0.04 shows as 1 / 0.04 = 25 and 0.25 as 4. The fader
    // therefore runs opposite to the stored number, and 0.04 sits at its top.
    comp.compressor.ratio = 0.04f;
    EXPECT_STREQ(rig.Read(63, ValueForm::Display, 2).AsText(), " 25.0");
    EXPECT_NEAR(rig.Read(63, ValueForm::Normalized, 2).AsFloat(), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(rig.Read(63, ValueForm::Native, 2).AsFloat(), 0.04f);
    comp.compressor.ratio = 0.25f;
    EXPECT_STREQ(rig.Read(63, ValueForm::Display, 2).AsText(), "  4.0");

    EffectSlot& limiter = rig.Insert(3, EffectLimiter);
    rig.Write(67, 100.0f, 3);
    EXPECT_FLOAT_EQ(limiter.limiter.rlsTime, 100.0f) << "tags without a module class still store";
    EXPECT_FLOAT_EQ(rig.Read(67, ValueForm::Native, 3).AsFloat(), 100.0f);
}

TEST(SendEffectParameters, TargetsAndTypeTests)
{
    Rig rig;
    EffectSlot& comp = rig.Insert(2, EffectCompressor);
    // Send levels are stored whatever the slot's type, here into a compressor's dormant block, and
    // become readable once the type is send levels.
    rig.Write(81, 0.5f, 2);
    EXPECT_FLOAT_EQ(comp.sendLevels.level[2], 0.5f);
    EXPECT_TRUE(rig.InsertRunning(2));
    EXPECT_EQ(rig.Read(81, ValueForm::Native, 2).AsInteger(), 0);
    comp.effectType = EffectSendLevels;
    EXPECT_FLOAT_EQ(rig.Read(81, ValueForm::Native, 2).AsFloat(), 0.5f);

    EffectSlot& reverb = rig.Send(2, EffectReverb);
    // Remembered so the refused write can be shown to leave it alone.
    const float depth = reverb.chorus.depth;
    // Unlike the send levels, send-effect ids test the slot's type before storing. A reverb slot
    // refuses the chorus depth and its chain is not rebuilt; after the type changes, the same
    // write is accepted.
    rig.Write(95, 0.3f, 2);
    EXPECT_EQ(reverb.chorus.depth, depth);
    EXPECT_FALSE(rig.SendRunning(2));
    reverb.effectType = EffectChorus;
    rig.Write(95, 0.3f, 2);
    EXPECT_FLOAT_EQ(reverb.chorus.depth, 0.3f);
    EXPECT_TRUE(rig.SendRunning(2));

    Rig chain;
    EffectSlot& insertReverb = chain.Insert(3, EffectReverb);
    EffectSlot& sendReverb = chain.Send(3, EffectReverb);
    const float size = sendReverb.reverb.roomsize;
    // Element 1 redirects a send-effect id from the send chain to the insert chain. Both slots
    // hold a reverb at the same index, so a write to the wrong chain would be noticed.
    chain.Write(117, 0.2f, 3, ValueForm::Native, 1);
    EXPECT_FLOAT_EQ(insertReverb.reverb.roomsize, 0.2f);
    EXPECT_EQ(sendReverb.reverb.roomsize, size);
    EXPECT_TRUE(chain.InsertRunning(3));
    EXPECT_FALSE(chain.SendRunning(3));

    EffectSlot& delay = chain.Send(4, EffectDelay);
    // A level of 1.0 is 0 dB, hence the search for 0.0 in the text.
    delay.outLevel = 1.0f;
    EXPECT_STREQ(chain.Read(91, ValueForm::Display, 4).AsText(), TextOf(91, 1.0f).c_str());
    EXPECT_NE(std::string(chain.Read(91, ValueForm::Display, 4).AsText()).find("0.0"), std::string::npos);

    // Group context: no case for the send-effect tags; the send levels read
    // the group's insert slot.
    EffectSlot& groupLevels = chain.GroupInsert(0, 1, EffectSendLevels);
    // Group slots are filled directly here; the read finds them through group 0 rather than the
    // instrument's own slot 1.
    groupLevels.sendLevels.level[0] = 0.7f;
    EXPECT_FLOAT_EQ(chain.Read(79, ValueForm::Native, 1, 0, 0).AsFloat(), 0.7f);
    chain.GroupInsert(0, 3, EffectReverb);
    EXPECT_EQ(chain.Read(117, ValueForm::Native, 3, 0, 0).AsInteger(), 0);

    // The output section stores into an empty slot without a type test for
    // the slot levels, and tests the type of the send effects.
    EffectSlot& out = chain.engine->rack.GetOutput(0)->effects[1];
    chain.Write(92, 0.4f, 1, ValueForm::Native, 0, OutputBase);
    EXPECT_FLOAT_EQ(out.outLevelDry, 0.4f);
    EXPECT_FLOAT_EQ(chain.Read(92, ValueForm::Native, 1, 0, -1, OutputBase).AsFloat(), 0.4f);
    // The slot is still empty, so the reverb's stereo value must survive the write below and read
    // as 0, in contrast to the slot level just stored.
    const float stereo = out.reverb.stereo;
    chain.Write(119, 0.1f, 1, ValueForm::Native, 0, OutputBase);
    EXPECT_EQ(out.reverb.stereo, stereo);
    EXPECT_EQ(chain.Read(119, ValueForm::Native, 1, 0, -1, OutputBase).AsInteger(), 0);
}

TEST(SendEffectParameters, SynchronisedSpeedsAndTimes)
{
    Rig rig;
    EffectSlot& flanger = rig.Send(0, EffectFlanger);
    // Enabling sync comes after the defaults, since setting them afterwards could overwrite the
    // flag.
    flanger.flanger.noteValue_speed.SetDefaults(true);
    flanger.flanger.noteValue_speed.enabled = 1;
    // While sync is enabled, speed holds a count of note lengths instead of Hz. The 0.5 Hz written
    // here at tempo 120 with note length 1 becomes a count of 4.
    rig.Write(101, 0.5f, 0);
    EXPECT_FLOAT_EQ(flanger.flanger.speed, 4.0f) << "120 / (60 x 1 x 0.5)";
    EXPECT_FLOAT_EQ(rig.Read(101, ValueForm::Native, 0).AsFloat(), 4.0f);
    EXPECT_STREQ(rig.Read(101, ValueForm::Display, 0).AsText(), "  4.0");
    // Native and display reads return the count, but the normalized read must show the fader
    // position of the effective rate. A count of 4 lasts 2 seconds, so the position is that of 0.5
    // Hz.
    const float half = float(ConvertParameterValue(101, ValueForm::Native, ValueForm::Normalized, 0.5f, nullptr));
    EXPECT_NEAR(rig.Read(101, ValueForm::Normalized, 0).AsFloat(), half, 1e-6f);
    EXPECT_NEAR(half, 0.4537f, 1e-3f);

    // The count is set directly to a value far below 1. Unrounded, it means 120 / (60 x 1 x 0.001)
    // = 2000 Hz, beyond the fader's top.
    flanger.flanger.speed = 0.001f;
    flanger.flanger.noteValue_speed.roundToInteger = 0;
    EXPECT_FLOAT_EQ(rig.Read(101, ValueForm::Normalized, 0).AsFloat(), 1.0f) << "2000 Hz held at 210";
    // With rounding on, the count 0.001 is raised to 1, and 120 / 60 gives 2 Hz.
    flanger.flanger.noteValue_speed.roundToInteger = 1;
    EXPECT_NEAR(rig.Read(101, ValueForm::Normalized, 0).AsFloat(),
                float(ConvertParameterValue(101, ValueForm::Native, ValueForm::Normalized, 2.0f, nullptr)), 1e-6f);
    // With sync off the same 0.001 is taken as Hz. That lies below the range, so the fader stands
    // at its lower end.
    flanger.flanger.noteValue_speed.enabled = 0;
    EXPECT_FLOAT_EQ(rig.Read(101, ValueForm::Normalized, 0).AsFloat(), 0.0f);
    EXPECT_EQ(rig.Read(101, ValueForm(4), 0).AsInteger(), 0);
    EXPECT_EQ(rig.Read(100, ValueForm(4), 0).AsFloat(), 0.0f);

    EffectSlot& delay = rig.Send(1, EffectDelay);
    delay.delay.noteValue_time.SetDefaults(true);
    // The delay time is in milliseconds, and the display shortens 1500 to 1.5k while the native
    // read stays at 1500.
    delay.delay.time = 1500.0f;
    EXPECT_STREQ(rig.Read(123, ValueForm::Display, 1).AsText(), "  1.5k");
    EXPECT_FLOAT_EQ(rig.Read(123, ValueForm::Native, 1).AsFloat(), 1500.0f);
}

TEST(InstrumentAndGroupProperties, StoresAndReads)
{
    Rig rig;
    Instrument& in = *rig.instrument;
    // The property keeps the low byte: 0x1FF becomes 0xFF, which is 255 as an unsigned key.
    rig.Write(198, Word(0x1FF), 0);
    EXPECT_EQ(in.lowKey, 255);
    EXPECT_EQ(rig.Read(198, ValueForm::Display, 0).AsInteger(), 255) << "no text for a property";
    // This field keeps 16 bits: 0x10003 becomes 3. It is signed, so the 0xFFFF set below must read
    // back as -1.
    rig.Write(207, Word(0x10003), 0);
    EXPECT_EQ(in.cc64Mode, 3);
    in.cc64Mode = int16_t(0xFFFF);
    EXPECT_EQ(rig.Read(207, ValueForm::Native, 0).AsInteger(), -1);
    rig.Write(208, Word(90), 0);
    EXPECT_EQ(in.cc7MaxVolume, 90);
    // 0x100 is not zero as a whole, but its low byte is, so the flag must end up false.
    rig.Write(209, Word(0x100), 0);
    EXPECT_FALSE(in.useStdCC_7_10) << "only the low byte counts";
    in.useStdCC_7_10 = true;
    EXPECT_EQ(rig.Read(209, ValueForm::Native, 0).AsFlag(), 1);
    // The low byte of 0x302 is 2. It is stored as such and not reduced to 1, and the read returns
    // it unchanged.
    rig.Write(210, Word(0x302), 0);
    EXPECT_EQ(in.useStdCC_120_123, 2) << "the flag keeps the byte written";
    EXPECT_EQ(rig.Read(210, ValueForm::Native, 0).AsInteger(), 2);
    EXPECT_EQ(rig.Read(198, ValueForm::Native, 0, 0, 0).AsInteger(), 0) << "an instrument id in group context";

    Group& g = *in.GetGroup(1);
    // Goes to the engine directly because Rig::Write fixes the group at -1. The criterion takes
    // the place of the slot index, and group 1 is the one referenced by g.
    const auto groupWrite = [&](int32_t id, int32_t criterion, int32_t word) {
        rig.engine->SetParameter(Address, id, ValueForm::Native, Word(word), criterion, 1, 0, true, false);
    };
    // Id 228 gives the inverse of the stored sliceAutoPlay: 1 reads as 0 and 0 reads as 1.
    g.playbackMode.sliceAutoPlay = 1;
    EXPECT_EQ(rig.Read(228, ValueForm::Native, 0, 0, 1).AsFlag(), 0);
    g.playbackMode.sliceAutoPlay = 0;
    EXPECT_EQ(rig.Read(228, ValueForm::Native, 0, 0, 1).AsFlag(), 1);
    // The cycle class is readable just when the criterion's mode is 3. In mode 1 the stored 2 must
    // be hidden behind 0.
    g.startCriteria[2].mode = 1;
    g.startCriteria[2].cycleClass = 2;
    EXPECT_EQ(rig.Read(239, ValueForm::Native, 2, 0, 1).AsInteger(), 0);
    g.startCriteria[2].mode = 3;
    EXPECT_EQ(rig.Read(239, ValueForm::Native, 2, 0, 1).AsInteger(), 2);
    g.playbackMode.noteValue_speed.enabled = 0;
    EXPECT_EQ(rig.Read(227, ValueForm::Native, 0, 0, 1).AsInteger(), 0);
    // Index 3 is the last criterion, so this checks the upper edge that the loop below steps past.
    g.startCriteria[3].key_max = 77;
    EXPECT_EQ(rig.Read(235, ValueForm::Native, 3, 0, 1).AsInteger(), 77);
    for (int32_t criterion : {-1, 4}) {
        SCOPED_TRACE(criterion);
        EXPECT_EQ(rig.Read(235, ValueForm::Native, criterion, 0, 1).AsInteger(), 0);
        groupWrite(235, criterion, 5);
        // Scanning the whole array also catches a write that an unchecked index would have put
        // into a neighbouring criterion.
        for (const StartCriteria& c : g.startCriteria)
            EXPECT_NE(c.key_max, 5);
    }
    EXPECT_EQ(rig.Read(202, ValueForm::Native, 0).AsInteger(), 0) << "a group id in instrument context";
    for (int32_t group : {-1, 1})
        EXPECT_EQ(rig.Read(220, ValueForm::Native, 0, 0, group).AsInteger(), 0);

    // The group write stores what the read gives back.
    groupWrite(228, 0, 1);
    EXPECT_EQ(rig.Read(228, ValueForm::Native, 0, 0, 1).AsFlag(), 1);
    // With mode 1 the write of 3 is refused just as the read is, and the class stays 0.
    g.startCriteria[0].mode = 1;
    g.startCriteria[0].cycleClass = 0;
    groupWrite(239, 0, 3);
    EXPECT_EQ(g.startCriteria[0].cycleClass, 0);
    g.playbackMode.type = 0;
    // The written index must differ from the current one, or a write that was wrongly accepted
    // would go unnoticed. Playback type 0 refuses it, while type 2 accepts the 9 below.
    const int32_t noteIndex = g.playbackMode.noteValue_speed.GetNoteIndex();
    groupWrite(227, 0, noteIndex == 5 ? 6 : 5);
    EXPECT_EQ(rig.Read(227, ValueForm::Native, 0, 0, 1).AsInteger(), noteIndex);
    g.playbackMode.type = 2;
    groupWrite(227, 0, 9);
    EXPECT_EQ(rig.Read(227, ValueForm::Native, 0, 0, 1).AsInteger(), 9);
}

TEST(EffectSlotProperties, SurroundPannerLayout)
{
    Rig rig;
    EffectSlot& slot = rig.Insert(0, EffectSurroundPanner);
    // Selecting a layout copies its speakers into the slot. Layout 16 has six, and the loop
    // compares their positions and roles with the layout table itself.
    rig.Write(264, Word(16), 0);
    EXPECT_EQ(rig.Read(268, ValueForm::Native, 0).AsInteger(), 6);
    SpeakerLayout cinema;
    GetSpeakerLayout(cinema, 16);
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(rig.Read(265, ValueForm::Native, 0, i).AsFloat(), cinema.entries[i].x);
        EXPECT_EQ(rig.Read(267, ValueForm::Native, 0, i).AsInteger(), cinema.entries[i].role);
    }
    // Layout 0 has two speakers and overwrites just those entries. Entries 2 to 5 keep what the
    // larger layout left there, so the count has to be consulted before an entry is used.
    rig.Write(264, Word(0), 0);
    EXPECT_EQ(rig.Read(268, ValueForm::Native, 0).AsInteger(), 2);
    for (int32_t i = 2; i < 6; ++i)
        EXPECT_EQ(slot.surroundPanner.speakers[i].x, cinema.entries[i].x);
    // An unknown layout number is stored and reads back, but the speakers stay those of the
    // previous layout, with a count of 2.
    rig.Write(264, Word(42), 0);
    EXPECT_EQ(rig.Read(264, ValueForm::Native, 0).AsInteger(), 42);
    EXPECT_EQ(slot.surroundPanner.numSpk, 2);

    slot.surroundPanner.numSrc = 2;
    rig.Write(271, Word(3), 0, ValueForm::Native, 0);
    EXPECT_EQ(rig.Read(271, ValueForm::Native, 0, 0).AsInteger(), 3);
    EXPECT_EQ(rig.Read(272, ValueForm::Native, 0).AsInteger(), 2);

    // Indexes and counts out of range store nothing and read 0.
    rig.Write(269, 0.5f, 0, ValueForm::Native, 16);
    rig.Write(269, 0.5f, 0, ValueForm::Native, -1);
    EXPECT_EQ(rig.Read(269, ValueForm::Native, 0, 16).AsInteger(), 0);
    // A source count of 17 is refused and the old 2 kept, not cut down to 16; 16 itself is the
    // largest accepted.
    rig.Write(272, Word(17), 0);
    EXPECT_EQ(slot.surroundPanner.numSrc, 2);
    rig.Write(272, Word(16), 0);
    EXPECT_EQ(slot.surroundPanner.numSrc, 16);

    // Reading id 255 clears the flag it reports, so a second read gives 0. A caller must act on
    // the first answer.
    slot.surroundPanner.sourcesChanged = true;
    EXPECT_EQ(rig.Read(255, ValueForm::Native, 0).AsFlag(), 1);
    EXPECT_EQ(rig.Read(255, ValueForm::Native, 0).AsFlag(), 0);
    // Properties have no display text; even the display form gives the plain number.
    slot.surroundPanner.lfeXOverFreq = 250.0f;
    EXPECT_EQ(rig.Read(259, ValueForm::Display, 0).AsFloat(), 250.0f);
}

TEST(EffectSlotProperties, TypesSwitchesAndMissingSlots)
{
    Rig rig;
    EffectSlot& comp = rig.Insert(1, EffectCompressor);
    // The filter type is accepted just by a slot that runs a filter. The compressor slot keeps
    // type 0 and its chain is not rebuilt, while the filter slot below takes 8 and starts running.
    rig.Write(247, Word(8), 1);
    EXPECT_EQ(comp.filter.type, 0);
    EXPECT_FALSE(rig.InsertRunning(1));
    EffectSlot& filter = rig.Insert(2, EffectFilter, 6);
    rig.Write(247, Word(8), 2);
    EXPECT_EQ(filter.filter.type, 8);
    EXPECT_TRUE(rig.InsertRunning(2));
    EXPECT_EQ(rig.Read(247, ValueForm::Native, 2).AsInteger(), 8);
    EXPECT_EQ(rig.Read(247, ValueForm::Native, 1).AsInteger(), 0);

    EffectSlot& dist = rig.Insert(3, EffectDistortion);
    EXPECT_FALSE(rig.InsertRunning(3));
    // Id 251 goes into the compressor block even though the slot holds a distortion, and it reads
    // back from there in the same state.
    rig.Write(251, Word(2), 3);
    EXPECT_TRUE(rig.InsertRunning(3)) << "the stored model rebuilds the chain";
    EXPECT_EQ(dist.compressor.model, 2);
    EXPECT_EQ(rig.Read(251, ValueForm::Native, 3).AsInteger(), 2);
    dist.bypass = true;
    // Passing a real float instead of Word(1) switches the bypass off: 1.0f is 0x3F800000, and the
    // property looks at the low byte.
    rig.Write(248, 1.0f, 3);
    EXPECT_FALSE(dist.bypass) << "the float 1.0 has a low byte of 0";

    for (int32_t sub : {5, 8}) {
        Rig empty;
        empty.Write(248, Word(1), sub);
        EXPECT_FALSE(empty.InsertRunning(5));
        EXPECT_EQ(empty.Read(248, ValueForm::Native, sub).AsInteger(), 0);
    }
    // Writing an effect type does not create a missing instrument slot. An output channel's slots
    // exist from the start, so the same write below is stored and the module begins to run.
    rig.Write(246, Word(EffectGainer), 6);
    EXPECT_EQ(rig.instrument->insertEffects[6], nullptr);
    EffectSlot& out = rig.engine->rack.GetOutput(2)->effects[0];
    rig.Write(246, Word(EffectGainer), 0, ValueForm::Native, 0, OutputBase + 2);
    EXPECT_EQ(out.effectType, EffectGainer);
    EXPECT_TRUE(rig.engine->rack.GetOutput(2)->modules[0].HoldsObject());
}

// A group whose channel count no longer matches its surround panners' source
// count gives them the group's count, and the instrument's panners the first
// group's: each panner then reads as changed once.
TEST(EffectSlotProperties, SourcesChangedAfterTheChannelCountsAreMatched)
{
    Rig rig;
    Group& group = *rig.instrument->GetGroup(0);
    // Group counts and source counts all start at 2, so the first sync has nothing to adjust and
    // must not raise a flag.
    group.channelCount = 2;
    rig.instrument->GetGroup(1)->channelCount = 2;
    EffectSlot& groupPanner = rig.GroupInsert(0, 0, EffectSurroundPanner);
    EffectSlot& panner = rig.Insert(0, EffectSurroundPanner);
    groupPanner.surroundPanner.numSrc = panner.surroundPanner.numSrc = 2;
    rig.engine->SyncSurroundPannerChannels(Address);
    EXPECT_EQ(rig.Read(255, ValueForm::Native, 0, 0, 0).AsFlag(), 0) << "the counts matched";
    EXPECT_EQ(rig.Read(255, ValueForm::Native, 0).AsFlag(), 0);
    // Just the first group changes. The instrument's panner has no channel count of its own and
    // follows this group, even though group 1 still has 2 channels.
    group.channelCount = 1;
    rig.engine->SyncSurroundPannerChannels(Address);
    EXPECT_EQ(groupPanner.surroundPanner.numSrc, 1);
    EXPECT_EQ(panner.surroundPanner.numSrc, 1);
    for (int32_t g : {0, -1}) {
        SCOPED_TRACE(g);
        // The first read consumes the flag, so the second one gives 0. The group's panner and the
        // instrument's panner hold separate flags.
        EXPECT_EQ(rig.Read(255, ValueForm::Native, 0, 0, g).AsFlag(), 1);
        EXPECT_EQ(rig.Read(255, ValueForm::Native, 0, 0, g).AsFlag(), 0);
    }
}

// A write to an output channel's slot brings the channel's running effects
// in line with its slots even when the slot's type refuses the id: an
// effect placed in the slot since the last sync starts running.
TEST(EffectSlotProperties, OutputSectionWritesSyncTheOutputsWhateverTheTypeTest)
{
    struct Case {
        int32_t id;
        float value;
    };
    const Case cases[] = {{15, 0.3f}, {43, 0.5f}, {247, Word(8)}, {119, 0.1f}, {92, 0.4f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Rig rig;
        EngineOutputChannel& output = *rig.engine->rack.GetOutput(1);
        // Placing the type directly leaves the module uncreated, which the assertion below
        // confirms, so the write that follows is what starts it.
        output.effects[2].effectType = EffectDelay;
        ASSERT_FALSE(output.modules[2].HoldsObject());
        rig.Write(c.id, c.value, 2, ValueForm::Native, 0, OutputBase + 1);
        EXPECT_TRUE(output.modules[2].HoldsObject());
        // The delay slot has to refuse the filter type from the case with id 247 even though that
        // write triggers the sync.
        EXPECT_EQ(output.effects[2].filter.type, 0);
    }
}

TEST(SendSlotProperties, FieldsNoteValuesAndMissingSlots)
{
    Rig rig;
    EffectSlot& send = rig.Send(2, EffectReverb);
    EffectSlot& insert = rig.Insert(2, EffectReverb);
    // Both chains hold a reverb at index 2. Element 0 must change the send slot alone, and element
    // 1 below the insert slot.
    rig.Write(276, Word(1), 2);
    EXPECT_TRUE(send.bypass);
    EXPECT_FALSE(insert.bypass);
    EXPECT_TRUE(rig.SendRunning(2));
    rig.Write(276, Word(1), 2, ValueForm::Native, 1);
    EXPECT_TRUE(insert.bypass);
    EXPECT_TRUE(rig.InsertRunning(2));
    rig.Write(276, Word(1), 5);
    EXPECT_FALSE(rig.SendRunning(5));
    EXPECT_EQ(rig.Read(276, ValueForm::Native, 5).AsInteger(), 0);

    // For this id -1 means no output, so a missing slot answers -1 as well, instead of the usual 0
    // that would name output 0.
    EXPECT_EQ(rig.Read(277, ValueForm::Native, 5).AsInteger(), -1);
    EXPECT_EQ(rig.Read(277, ValueForm::Native, 2).AsInteger(), -1);
    rig.Write(277, Word(2), 2);
    EXPECT_EQ(rig.Read(277, ValueForm::Native, 2).AsInteger(), 2);

    // As with the insert slots, setting the type does not create a missing send slot, while an
    // output channel's slot takes it.
    rig.Write(275, Word(EffectDelay), 6);
    EXPECT_EQ(rig.instrument->sendEffects[6], nullptr);
    rig.Write(275, Word(EffectDelay), 3, ValueForm::Native, 0, OutputBase + 3);
    EXPECT_EQ(rig.engine->rack.GetOutput(3)->effects[3].effectType, EffectDelay);

    EffectSlot& conv = rig.Send(4, EffectConvolution);
    // The block size is accepted and read by a convolution slot; the reverb in slot 2 refuses the
    // same write and reads 0.
    rig.Write(288, Word(512), 4);
    EXPECT_EQ(rig.Read(288, ValueForm::Native, 4).AsInteger(), 512);
    rig.Write(288, Word(512), 2);
    EXPECT_NE(send.irc.convolutionBlockSize, 512);
    EXPECT_EQ(rig.Read(288, ValueForm::Native, 2).AsInteger(), 0);
    // The decimation factor has no fader or text form, so the three forms must return the same
    // number.
    rig.Write(287, 2.0f, 4);
    for (ValueForm form : {ValueForm::Native, ValueForm::Normalized, ValueForm::Display})
        EXPECT_EQ(rig.Read(287, form, 4).AsFloat(), 2.0f);
    EXPECT_EQ(conv.irc.sampleRateDecFactor, 2.0f);

    EffectSlot& chorus = rig.Send(0, EffectChorus);
    chorus.chorus.noteValue_speed.SetDefaults(true);
    // 2 Hz at tempo 120 with note value 5, whose length is 1, makes a count of 120 / (60 x 1 x 2)
    // = 1.
    chorus.chorus.speed = 2.0f;
    rig.Write(278, Word(5), 0);
    EXPECT_FLOAT_EQ(chorus.chorus.speed, 1.0f);
    EXPECT_EQ(chorus.chorus.noteValue_speed.enabled, 1);
    EXPECT_EQ(rig.Read(278, ValueForm::Native, 0).AsInteger(), 5);
    // Index 0 turns sync off and converts back: a count of 1 is 120 / (60 x 1 x 1) = 2 Hz, so the
    // original speed returns.
    rig.Write(278, Word(0), 0);
    EXPECT_FLOAT_EQ(chorus.chorus.speed, 2.0f);
    EXPECT_EQ(chorus.chorus.noteValue_speed.enabled, 0);

    EffectSlot& delay = rig.Send(1, EffectDelay);
    delay.delay.noteValue_time.SetDefaults(true);
    delay.delay.time = 500.0f;
    // Note value 9 has length 1/4, so 500 ms become 500 x 120 / (60000 x 0.25) = 4 counts. The
    // normalized read must still show the position of 500 ms.
    rig.Write(281, Word(9), 1);
    EXPECT_FLOAT_EQ(delay.delay.time, 4.0f);
    EXPECT_NEAR(rig.Read(123, ValueForm::Normalized, 1).AsFloat(),
                float(ConvertParameterValue(123, ValueForm::Native, ValueForm::Normalized, 500.0f, nullptr)), 1e-6f);

    const float speed = chorus.chorus.speed;
    // Id 279 belongs to the flanger. A chorus slot must neither convert its speed nor report a
    // note value for it.
    rig.Write(279, Word(5), 0);
    EXPECT_EQ(chorus.chorus.speed, speed);
    EXPECT_EQ(rig.Read(279, ValueForm::Native, 0).AsInteger(), 0);

    // Sync was switched off above, so the 2 set below is in Hz. With 0.05 taken literally the
    // count could not come out as 1.
    rig.engine->SetTempo(0.05f);
    chorus.chorus.speed = 2.0f;
    rig.Write(278, Word(5), 0);
    EXPECT_FLOAT_EQ(chorus.chorus.speed, 1.0f) << "a tempo below 0.1 counts as 120";

    // Id 327 hands a value on to automation bindings and keeps nothing that could be read back.
    EXPECT_EQ(rig.Read(327, ValueForm::Native, 0).AsInteger(), 0);
    EXPECT_EQ(rig.Read(278, ValueForm::Native, 0, 0, 0).AsInteger(), 0) << "group context";
    EXPECT_EQ(rig.Read(277, ValueForm::Native, 0, 0, 0).AsInteger(), 0) << "groups have no send output";
}

// Id 327 hands the value to the instrument's bindings of the tag whose
// object index and chain match.
TEST(SendSlotProperties, AutomationUpdate)
{
    Rig rig;
    Engine& engine = *rig.engine;
    // The arguments after the group are the object index, the insert-chain mark, the tag, the kind
    // of source and its number. The five bindings differ from a full match in one respect at a
    // time: index -1, index 1, insert chain, and another tag.
    engine.AddAutomationObject(Address, -1, -1, false, 116, AutObjAddressMidiController, 7);
    engine.AddAutomationObject(Address, -1, 0, false, 116, AutObjAddressHostParameter, 3);
    engine.AddAutomationObject(Address, -1, 1, false, 116, AutObjAddressMidiController, 8);
    engine.AddAutomationObject(Address, -1, 0, true, 116, AutObjAddressMidiController, 9);
    engine.AddAutomationObject(Address, -1, 0, false, 117, AutObjAddressMidiController, 10);
    // Here element carries the tag and sub the object index. The binding with index -1 must take
    // the value too, since it is not tied to one slot.
    rig.Write(327, 0.25f, 0, ValueForm::Native, 116);
    AutObjArray& list = rig.instrument->automation;
    ASSERT_EQ(list.GetCount(), 5u);
    float expected[] = {0.25f, 0.25f, 0.0f, 0.0f, 0.0f};
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        AutObj& o = *list.GetElement(i);
        // The wanted value is worked out from the binding's own fields, so the check does not
        // depend on the order in which the list keeps them.
        float want = expected[0];
        if (o.objIdx == 1 || o.programSendFXIsInInsertChain || o.parTag == 117)
            want = 0.0f;
        EXPECT_EQ(o.currentValue, want) << "binding " << o.adress;
    }
    // Bit 16 of the element selects the insert chain; the low bits still hold tag 116. The shift
    // binds tighter than the OR, so no brackets are needed.
    rig.Write(327, 0.5f, 0, ValueForm::Native, 116 | 1 << 16);
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        AutObj& o = *list.GetElement(i);
        if (o.programSendFXIsInInsertChain) {
            EXPECT_EQ(o.currentValue, 0.5f);
        }
    }
}

// The note values of the synchronised speeds and the delay time against a
// model of the conversions: at tempos 60, 120 and 133.7 every switch keeps
// the effective rate or time, within the limits and the whole-note rounding.
TEST(SendSlotProperties, NoteValuesKeepTheEffectiveRateAgainstAModel)
{
    struct Target {
        int32_t noteId, type;
    };
    // Pairs each note-value id with the effect type its slot must have, or the write would be
    // refused and the model would report it.
    const Target targets[] = {{278, EffectChorus}, {279, EffectFlanger}, {280, EffectPhaser}, {281, EffectDelay}};
    std::string lines;
    Rig rig;
    for (float tempo : {60.0f, 120.0f, 133.7f})
        for (const Target& t : targets)
            for (float start : {0.01f, 0.7f, 3.3f, 250.0f, 480.0f, 30000.0f})
                for (int32_t index = 0; index <= 16; ++index) {
                    rig.engine->SetTempo(tempo);
                    // One Rig serves the whole run, so tempo, type, sync state and value are set
                    // anew in each round and nothing carries over.
                    EffectSlot& slot = rig.Send(0, t.type);
                    // The references bind to the slot's own fields, so the values printed after
                    // the write are what the engine stored, not copies taken before it.
                    TempoSync& sync = t.type == EffectChorus    ? slot.chorus.noteValue_speed
                                      : t.type == EffectFlanger ? slot.flanger.noteValue_speed
                                      : t.type == EffectPhaser  ? slot.phaser.noteValue_speed
                                                                : slot.delay.noteValue_time;
                    float& value = t.type == EffectChorus    ? slot.chorus.speed
                                   : t.type == EffectFlanger ? slot.flanger.speed
                                   : t.type == EffectPhaser  ? slot.phaser.speed
                                                             : slot.delay.time;
                    sync.SetDefaults(true);
                    // The start is in Hz for the three speeds and in milliseconds for the delay
                    // time.
                    value = start;
                    rig.Write(t.noteId, Word(index), 0);
                    char line[160];
                    // Nine significant digits are enough to bring a float back exactly, so the
                    // text adds no error to the comparison. The first column tells the model
                    // whether to use the formula for times or for rates.
                    std::snprintf(line, sizeof line, "%d %.9g %.9g %d %d %.9g %.9g\n", t.type == EffectDelay ? 1 : 0,
                                  double(tempo), double(start), index, int(sync.enabled), double(sync.noteValue),
                                  double(value));
                    lines += line;
                }
    // The model recomputes each count on its own. A chorus at 0.7 Hz, tempo 120 and index 5 gives
    // 120 / (60 x 1 x 0.7) = 2.857, rounded to 3, or an effective 0.667 Hz. Near a half either
    // neighbour is accepted, because float arithmetic may fall on either side. Counts below 1 are
    // raised to 1 and left out of the check on how far the effective value moved.
    const std::string model =
        "import numpy as np, sys\n"
        "lengths = [4, 8/3, 2, 4/3, 1, 2/3, 1/2, 1/3, 1/4, 1/6, 1/8, 1/12, 1/16, 1/24, 1/64]\n"
        "bad = 0\n"
        "for line in sys.stdin.read().split('\\n'):\n"
        "    if not line: continue\n"
        "    time, tempo, start, index, enabled, length, value = line.split()\n"
        "    time = time == '1'; tempo = np.float32(tempo); start = np.float32(start); index = int(index)\n"
        "    on = 1 <= index <= 15\n"
        "    if int(enabled) != on: bad += 1; continue\n"
        "    if not on:\n"
        "        bad += np.float32(value) != start; continue\n"
        "    L = lengths[index - 1]\n"
        "    bad += abs(float(length) - L) > 1e-6\n"
        "    # With sync off the rate or time passes unchanged; on, it becomes a\n"
        "    # count of note lengths, rounded to a whole count of at least 1.\n"
        "    n = tempo / (60 * L * start) if not time else start * tempo / (60000 * L)\n"
        "    n = max(1.0, np.floor(float(n) + 0.5))\n"
        "    exact = tempo / (60 * L * start) if not time else start * tempo / (60000 * L)\n"
        "    # A count that lies a hair from a half may round either way in floats.\n"
        "    tie = abs(float(exact) % 1 - 0.5) < 1e-4 and abs(float(value) - n) == 1\n"
        "    if abs(float(value) - n) > 1e-4 * n and not tie: bad += 1; print(line); continue\n"
        "    n = float(value)\n"
        "    # The effective value after the switch lies within half a count of\n"
        "    # the one before, unless the count was raised to 1.\n"
        "    after = tempo / (60 * L * n) if not time else n * 60000 * L / tempo\n"
        "    bound = 0.5 / (n if not time else exact) + 1e-4\n"
        "    if exact >= 1 and abs(after / start - 1) > bound: bad += 1; print(line)\n"
        "print('bad', bad)\n";
    // The lines consist of numbers and newlines, so they can stand inside a Python string literal
    // without escaping.
    const std::string report =
        RunPython("import io, sys\nsys.stdin = io.StringIO('''" + lines + "''')\n" + model);
    // Lines the model prints as wrong become part of the report, so a failure shows the case along
    // with the count.
    EXPECT_EQ(report, "bad 0\n");
}

// From a note value to another, or to sync off: the old count's rate or
// time (a count below 1 lasting 1, held within 0.02..210 Hz or 0..25000 ms)
// is what the new setting keeps; with sync off it is stored as it is.
// Counts whose rate or time lies beyond a limit come back held at it.
TEST(SendSlotProperties, NoteValueSwitchesKeepTheEffectiveRateAgainstAModel)
{
    struct Target {
        int32_t noteId, type;
    };
    const Target targets[] = {{278, EffectChorus}, {279, EffectFlanger}, {280, EffectPhaser}, {281, EffectDelay}};
    std::string lines;
    Rig rig;
    for (float tempo : {60.0f, 120.0f, 133.7f})
        for (const Target& t : targets)
            for (int32_t from : {1, 5, 15})
                for (float start : {0.25f, 3.0f, 120.0f, 4000.0f})
                    for (int32_t index = 0; index <= 16; ++index) {
                        rig.engine->SetTempo(tempo);
                        EffectSlot& slot = rig.Send(0, t.type);
                        TempoSync& sync = t.type == EffectChorus    ? slot.chorus.noteValue_speed
                                          : t.type == EffectFlanger ? slot.flanger.noteValue_speed
                                          : t.type == EffectPhaser  ? slot.phaser.noteValue_speed
                                                                    : slot.delay.noteValue_time;
                        float& value = t.type == EffectChorus    ? slot.chorus.speed
                                       : t.type == EffectFlanger ? slot.flanger.speed
                                       : t.type == EffectPhaser  ? slot.phaser.speed
                                                                 : slot.delay.time;
                        sync.SetDefaults(true);
                        // The old note value is put in force on fresh defaults, and the count is
                        // then set directly. Sending it through a parameter write would convert it
                        // first.
                        sync.SetNoteIndex(from);
                        value = start;
                        rig.Write(t.noteId, Word(index), 0);
                        char line[160];
                        std::snprintf(line, sizeof line, "%d %.9g %d %.9g %d %d %.9g %.9g\n",
                                      t.type == EffectDelay ? 1 : 0, double(tempo), from, double(start), index,
                                      int(sync.enabled), double(sync.noteValue), double(value));
                        lines += line;
                    }
    // The model turns the old count into a duration, limits it, then converts it to the new
    // length. At tempo 120 a chorus count of 3 at length 1 lasts 1.5 s, or 0.667 Hz; at length 1/4
    // that makes 12 counts. For a delay at tempo 60, 120 counts of length 4 last 480 s and are
    // held at 25000 ms, so the original count cannot be recovered from the new one.
    const std::string model =
        "import numpy as np, sys\n"
        "lengths = [4, 8/3, 2, 4/3, 1, 2/3, 1/2, 1/3, 1/4, 1/6, 1/8, 1/12, 1/16, 1/24, 1/64]\n"
        "bad = 0\n"
        "held = 0\n"
        "for line in sys.stdin.read().split('\\n'):\n"
        "    if not line: continue\n"
        "    time, tempo, old, start, index, enabled, length, value = line.split()\n"
        "    time = time == '1'; tempo = float(np.float32(tempo)); start = float(np.float32(start))\n"
        "    old = int(old); index = int(index)\n"
        "    # The old count lasts at least one note length, within the limits.\n"
        "    seconds = max(start, 1.0) * 60 * lengths[old - 1] / tempo\n"
        "    kept = min(max(seconds * 1000, 0.0), 25000.0) if time else min(max(1 / seconds, 0.02), 210.0)\n"
        "    kept = float(np.float32(kept))\n"
        "    held += kept in (25000.0, float(np.float32(0.02)), 210.0)\n"
        "    on = 1 <= index <= 15\n"
        "    if int(enabled) != on: bad += 1; print(line); continue\n"
        "    if not on:\n"
        "        bad += abs(float(value) - kept) > 1e-6 * kept; continue\n"
        "    L = lengths[index - 1]\n"
        "    bad += abs(float(length) - L) > 1e-6\n"
        "    exact = tempo / (60 * L * kept) if not time else kept * tempo / (60000 * L)\n"
        "    n = max(1.0, np.floor(exact + 0.5))\n"
        "    # A count that lies a hair from a half may round either way in floats.\n"
        "    tie = abs(exact % 1 - 0.5) < 1e-4 and abs(float(value) - n) == 1\n"
        "    if abs(float(value) - n) > 1e-4 * n and not tie: bad += 1; print(line)\n"
        "print('bad', bad, 'held', held > 0)\n";
    const std::string report =
        RunPython("import io, sys\nsys.stdin = io.StringIO('''" + lines + "''')\n" + model);
    // The held part proves that some inputs did reach a limit. Without it, a change to the
    // starting values could quietly leave the limiting untested while the count of errors stayed
    // 0.
    EXPECT_EQ(report, "bad 0 held True\n");
}

} // namespace effect_parameter_cases
