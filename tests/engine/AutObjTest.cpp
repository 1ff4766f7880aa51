// An automation binding at run time: its range, soft take-over, changed
// flag and defaults, and host automation reaching a parameter through the
// plug-in's entry, with the host's name and text of it.
#include "effects/base/ModuleClassId.h"
#include "engine/model/AutObj.h"
#include "engine/modules/EffectSlot.h"
#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "tests/engine/EngineFixture.h"
#include "tests/support/CountingAllocator.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Addresses count 128 programs per rack slot, so this is 256: slot 2, program 0.
constexpr int32_t BoundAddress = 2 * 128;

// Instrument volume (tag 138) as a fader position.
float VolumePosition(float gain)
{
    return float(ConvertParameterValue(138, ValueForm::Native, ValueForm::Normalized, gain, nullptr));
}

// The test's thread renders, as the audio thread: a binding's write waits
// for the next render call.
struct BindingRig {
    // The binding gets only its engine, address and tag here and keeps its default range and
    // take-over setting, which the tests change as they need. The volume starts at a gain of 1.0,
    // so a test can tell a write that is still waiting from one already made.
    BindingRig() : engine(MakeEngine())
    {
        instrument = AddInstrument(*engine, BoundAddress);
        instrument->volume = 1.0f;
        binding.engine = engine.get();
        binding.instrumentAddress = BoundAddress;
        binding.parTag = 138;
        Render();
    }

    // A render call as the plug-in makes it.
    void Render()
    {
        float left[64], right[64];
        // Only the first two outputs have buffers; any further entry is null through the
        // initializer.
        float* outputs[Engine::HostOutputCount] = {left, right};
        // The engine lock is held for the whole call, from the deferred writes to the audio block.
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->lock);
        engine->MakeDeferredWrites();
        engine->DispatchDueInputEvents(64);
        engine->ProcessEvents(64);
        // The second pass makes writes that were kept while the events ran, so they are in place
        // before the block sounds instead of waiting for the next render.
        engine->MakeDeferredWrites();
        engine->ProcessBlock(outputs, 0, 64);
    }

    // Members are destroyed in reverse order, so the engine, declared first, outlives the binding
    // that points to it. The instrument pointer is not owned by the rig.
    std::unique_ptr<Engine> engine;
    Instrument* instrument;
    AutObj binding;
};

TEST(AutObj, ApplyScalesAndCatchesTheCurrentValue)
{
    // A step is one value sent to the binding and whether it should get through to the volume.
    struct Step {
        float x;
        bool sets;
    };
    struct Case {
        const char* what;
        bool softTakeOver;
        float from, to, current;
        std::vector<Step> steps;
    };
    // Take-over compares the value after the range is applied. In the last case the range runs
    // from 1 to 0 and the current value is 0.25: 0.5 maps to 0.5 and is still above it, while 0.75
    // maps to 0.25 and catches. In the jumping case 0.3 is far from 0.5, but it lies on the other
    // side from 0.8, and crossing is enough.
    const Case cases[] = {
        {"without soft take-over every value sets", false, 0.0f, 1.0f, 0.5f,
         {{0.8f, true}, {0.1f, true}, {0.8f, true}}},
        {"from above: caught at most 0.001 over the value", true, 0.0f, 1.0f, 0.5f,
         {{0.8f, false}, {0.6f, false}, {0.502f, false}, {0.501f, true}, {0.9f, true}, {0.0f, true}}},
        {"from below: caught at least 0.001 under it", true, 0.0f, 1.0f, 0.5f,
         {{0.2f, false}, {0.498f, false}, {0.4995f, true}, {0.1f, true}}},
        {"jumping across catches", true, 0.0f, 1.0f, 0.5f, {{0.8f, false}, {0.3f, true}}},
        {"a first value equal to the current one catches at once", true, 0.0f, 1.0f, 0.5f, {{0.5f, true}}},
        {"the comparison is on the range's scale", true, 1.0f, 0.0f, 0.25f, {{0.5f, false}, {0.75f, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new rig per case gives a binding that has not caught yet. Within a case the steps
        // share the rig, because catching depends on the values before and lasts for the ones
        // after.
        BindingRig rig;
        rig.binding.softTakeOver = c.softTakeOver;
        rig.binding.rangeFrom = c.from;
        rig.binding.rangeTo = c.to;
        rig.binding.SetCurrentValue(c.current);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.x);
            float before = rig.instrument->volume;
            // The flag stays set until it is cleared, so without this line a step that is held
            // back would still show the change of an earlier one.
            rig.binding.changed = false;
            rig.binding.Apply(step.x);
            rig.Render();
            // The range maps linearly, also when reversed: from 1 to 0, x = 0.75 gives 1 + (0 - 1)
            // * 0.75 = 0.25.
            float v = c.from + (c.to - c.from) * step.x;
            EXPECT_EQ(rig.binding.changed, step.sets);
            if (step.sets) {
                EXPECT_FLOAT_EQ(rig.instrument->volume,
                                float(ConvertParameterValue(138, ValueForm::Normalized, ValueForm::Native, v, nullptr)));
                EXPECT_FLOAT_EQ(rig.binding.currentValue, v) << "the host reads back what it set";
            } else {
                // The comparison is exact because a value that is held back must leave the volume
                // untouched, not merely close.
                EXPECT_EQ(rig.instrument->volume, before);
            }
        }
    }
}

// A binding writes its own target alone: with a group, that group whether
// or not it is selected for editing; with its insert-chain flag, the send
// effect the instrument shows in its insert chain.
TEST(AutObj, ApplyWritesTheBindingsOwnTarget)
{
    // The groupsRebuilt text has one character per group: its digit if its module was built, a
    // dash if not. Thus "-1--" means group 1 alone.
    struct Case {
        const char* what;
        int32_t group, objIdx, tag;
        bool insertChain;
        const char* groupsRebuilt;
        bool insertRebuilt, sendRebuilt;
    };
    const Case cases[] = {
        {"a group's filter, in an unselected group", 1, 1, 15, false, "-1--", false, false},
        {"a send effect shown in the insert chain", -1, 2, 116, true, "----", true, false},
        {"a send effect in the send chain", -1, 2, 116, false, "----", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BindingRig rig;
        Instrument& in = *rig.instrument;
        // The four groups get the same filter in the same insert position, so a write that reached
        // a wrong or further group would show in the text.
        for (int32_t g = 0; g < 4; ++g) {
            in.AddGroup(-1);
            EffectSlot& filter = *ProvideEffectSlot(in.GetGroup(g)->insertFx[1]);
            filter.effectType = EffectFilter;
            filter.filter.type = 2;
        }
        in.GetGroup(1)->selectedForEdit = 0;
        // Both chains hold a reverb at index 2, which leaves the insert-chain flag as the only
        // thing that decides between them.
        ProvideEffectSlot(in.insertEffects[2])->effectType = EffectReverb;
        ProvideEffectSlot(in.sendEffects[2])->effectType = EffectReverb;
        rig.binding.groupIdx = c.group;
        rig.binding.objIdx = c.objIdx;
        rig.binding.parTag = c.tag;
        rig.binding.programSendFXIsInInsertChain = c.insertChain;
        rig.binding.Apply(0.5f);
        rig.Render();
        // A module that holds an object serves as the trace of a write: the render builds it for
        // the target, and the others are expected to stay empty.
        std::string groups;
        for (int32_t g = 0; g < 4; ++g)
            groups += in.GetGroup(g)->insertObjects[1].HoldsObject() ? char('0' + g) : '-';
        EXPECT_EQ(groups, c.groupsRebuilt);
        EXPECT_EQ(in.insertModules[2].HoldsObject(), c.insertRebuilt);
        EXPECT_EQ(in.sendModules[2].HoldsObject(), c.sendRebuilt);
    }
}

// On the audio thread a binding only keeps its write: one the worker must
// make (a group's release trigger, which recompiles the scripts) allocates
// nothing either.
TEST(AutObj, ApplyOnTheAudioThreadOnlyKeepsTheWrite)
{
    BindingRig rig;
    rig.instrument->AddGroup(-1);
    struct Case {
        int32_t tag, group;
    };
    // The first case writes the instrument's volume, the second a parameter of group 0.
    for (const Case& c : {Case{138, -1}, Case{204, 0}}) {
        SCOPED_TRACE(c.tag);
        rig.binding.parTag = c.tag;
        rig.binding.groupIdx = c.group;
        // The count is taken after the trace and the binding are set up, so that only Apply is
        // measured.
        long before = AllocationCount();
        rig.binding.Apply(0.75f);
        EXPECT_EQ(AllocationCount() - before, 0);
    }
    EXPECT_FLOAT_EQ(rig.instrument->volume, 1.0f) << "made by the render, not by Apply";
    rig.Render();
    EXPECT_FLOAT_EQ(rig.instrument->volume,
                    float(ConvertParameterValue(138, ValueForm::Normalized, ValueForm::Native, 0.75f, nullptr)));
}

TEST(AutObj, AReversedRangeSendsItsEnds)
{
    BindingRig rig;
    rig.binding.rangeFrom = 1.0f;
    rig.binding.rangeTo = 0.0f;
    // With the range reversed, 0 maps to 1, the top of the fader, where the gain is 4 (20 *
    // log10(4) is about 12 dB). Below, 1 maps to 0, which is silence.
    rig.binding.Apply(0.0f);
    rig.Render();
    EXPECT_FLOAT_EQ(rig.instrument->volume, 4.0f) << "the top of the fader, +12 dB";
    rig.binding.Apply(1.0f);
    rig.Render();
    EXPECT_FLOAT_EQ(rig.instrument->volume, 0.0f);
}

TEST(AutObj, TheChangedFlagIsTakenOnce)
{
    BindingRig rig;
    // The argument decides whether reading also clears the flag: false leaves it set for the next
    // reader, true takes it, so a second take finds nothing.
    EXPECT_FALSE(rig.binding.TakeChanged(true));
    rig.binding.Apply(0.5f);
    EXPECT_TRUE(rig.binding.TakeChanged(false));
    EXPECT_TRUE(rig.binding.TakeChanged(false));
    EXPECT_TRUE(rig.binding.TakeChanged(true));
    EXPECT_FALSE(rig.binding.TakeChanged(true));
    // A binding without an engine marks the change and writes nothing.
    AutObj loose;
    loose.parTag = 138;
    loose.Apply(0.5f);
    EXPECT_TRUE(loose.TakeChanged(true));
}

TEST(AutObj, InitRestoresTheDefaultsButNotTheTakeOverState)
{
    BindingRig rig;
    AutObj& o = rig.binding;
    // The fields checked below first get values other than their defaults, here or from the rig
    // (tag, address and engine), so a field that Init skipped would be noticed.
    o.changed = o.softTakeOver = o.programSendFXIsInInsertChain = true;
    o.adressMode = AutObjAddressHostParameter;
    o.adress = 7;
    o.groupIdx = 3;
    o.objIdx = 2;
    o.rangeFrom = 0.3f;
    o.rangeTo = 0.2f;
    o.currentValue = 0.9f;
    o.takeOverState = TakeOverBelow;
    EXPECT_EQ(&o.Init(), &o);
    EXPECT_FALSE(o.changed || o.softTakeOver || o.programSendFXIsInInsertChain);
    EXPECT_EQ(o.adressMode, AutObjAddressUnknown);
    EXPECT_EQ(o.adress, 0);
    EXPECT_EQ(o.parTag, 0);
    EXPECT_EQ(o.instrumentAddress, -1);
    EXPECT_EQ(o.groupIdx, -1);
    EXPECT_EQ(o.objIdx, -1);
    // Init also drops the engine, so a binding that is used again needs its engine and target set
    // anew before it can write.
    EXPECT_EQ(o.engine, nullptr);
    EXPECT_EQ(o.rangeFrom, 0.0f);
    EXPECT_EQ(o.rangeTo, 1.0f);
    EXPECT_EQ(o.currentValue, 0.0f);
    // The take-over state survives, so Init alone does not make a binding start catching afresh.
    EXPECT_EQ(o.takeOverState, TakeOverBelow);
}

// The host's parameter reaches the instrument's volume and the rack slot's
// through their bindings; the host names them by the row and shows the
// value in the row's unit, and "n/a" where nothing is bound.
TEST(AutObj, HostAutomationReachesTheBoundParameters)
{
    BindingRig rig;
    Engine& engine = *rig.engine;
    // Both bindings carry the same address, but tag 142 belongs to the rack slot and not to the
    // instrument in it. Host parameters 0 and 1 therefore move two separate volumes.
    engine.AddAutomationObject(BoundAddress, -1, -1, false, 138, AutObjAddressHostParameter, 0);
    engine.AddAutomationObject(BoundAddress, -1, -1, false, 142, AutObjAddressHostParameter, 1);
    InstrumentSlot& slot = *engine.rack.GetSlot(2);
    struct Case {
        int32_t index;
        float x;
        float* field;
        const char* text;
    };
    // The gains are chosen for their known levels: 0.5 is about -6 dB, 2.0 about +6 dB, and the
    // two ends of the fader give +12 dB and silence.
    const Case cases[] = {
        {0, VolumePosition(0.5f), &rig.instrument->volume, "-6.0 dB"},
        {0, 1.0f, &rig.instrument->volume, "12.0 dB"},
        {0, 0.0f, &rig.instrument->volume, "-oo dB"},
        {1, VolumePosition(2.0f), &slot.volume, "6.0 dB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        engine.SetParameter(c.index, c.x, 0);
        rig.Render();
        // The slot's volume is checked with the instrument's tag as well, so this relies on both
        // volumes using the same fader curve.
        EXPECT_FLOAT_EQ(*c.field, float(ConvertParameterValue(138, ValueForm::Normalized, ValueForm::Native, c.x,
                                                              nullptr)));
        EXPECT_FLOAT_EQ(engine.GetParameter(c.index), c.x);
        // The preset text makes the comparison fail if the call leaves the buffer untouched.
        char text[64] = "unset";
        engine.GetParameterDisplay(c.index, text, sizeof text);
        EXPECT_STREQ(text, c.text);
        // The name call takes the size before the buffer, the display call the buffer before the
        // size.
        engine.GetParameterName(c.index, sizeof text, text);
        EXPECT_STREQ(text, "Volume");
    }
    char text[64];
    // Only parameters 0 and 1 were bound above, so 2 has no binding to take a value or unit from.
    engine.GetParameterDisplay(2, text, sizeof text);
    EXPECT_STREQ(text, "n/a");
}

} // namespace
