// What a parameter write does besides its store: the instrument's MIDI
// channel mask after a group's channel, the streaming mode refused without
// the streaming library, and a note value its send effect does not have,
// which stores and rebuilds nothing.
#include "effects/base/ModuleClassId.h"
#include "engine/core/DfdBinding.h"
#include "engine/modules/EffectSlot.h"
#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSettings.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Instrument.h"
#include "tests/engine/EngineFixture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace parameter_side_effects {

constexpr int32_t Address = 128 + 7;

float Word(int32_t i) { return std::bit_cast<float>(i); }

struct Rig {
    Rig() : engine(MakeEngine())
    {
        engine->rack.SetDefaultOutputs();
        instrument = AddInstrument(*engine, Address);
        for (int32_t g = 0; g < 3; ++g)
            instrument->AddGroup(-1);
    }
    void GroupWrite(int32_t id, int32_t group, int32_t word)
    {
        engine->SetParameter(Address, id, ValueForm::Native, Word(word), 0, group, 0, true, false);
    }

    std::unique_ptr<Engine> engine;
    Instrument* instrument;
};

// The mask has a bit per channel a group listens to, every bit while a
// group listens to all; only the low 16 bits of the word count.
TEST(ParameterSideEffects, AGroupsMidiChannelRebuildsTheInstrumentsMask)
{
    Rig rig;
    rig.GroupWrite(197, 0, 5);
    rig.GroupWrite(197, 1, 9);
    rig.GroupWrite(197, 2, 0x10000 | 16);
    EXPECT_EQ(rig.instrument->midiChannelMask, (uint64_t(1) << 4) | (uint64_t(1) << 8) | (uint64_t(1) << 15));
    rig.GroupWrite(197, 1, 0x20000);
    EXPECT_EQ(rig.instrument->GetGroup(1)->midiChannel, 0);
    EXPECT_EQ(rig.instrument->midiChannelMask, ~uint64_t(0));
}

// Without the streaming library a group asked to stream plays from
// memory, from whatever mode it came.
TEST(ParameterSideEffects, StreamingWithoutItsLibraryPlaysFromMemory)
{
    if (DfdBinding::Get().IsReady())
        GTEST_SKIP() << "an earlier test of this process loaded the streaming library";
    Rig rig;
    rig.instrument->GetGroup(1)->playbackMode.type = PlaybackStreaming;
    rig.instrument->GetGroup(2)->playbackMode.type = PlaybackToneMachine;
    for (int32_t g = 0; g < 3; ++g) {
        SCOPED_TRACE(g);
        rig.GroupWrite(223, g, PlaybackStreaming);
        EXPECT_EQ(rig.instrument->GetGroup(g)->playbackMode.type, PlaybackSampler);
        EXPECT_EQ(rig.engine->GetParameter(Address, 223, ValueForm::Native, 0, g, 0).AsInteger(), PlaybackSampler);
    }
}

// A Flanger's note value on a Chorus stores nothing and leaves the send
// chain as it was; the Chorus's own note value rebuilds it.
TEST(ParameterSideEffects, ANoteValueOfAnotherSendEffectRebuildsNothing)
{
    Rig rig;
    EffectSlot& chorus = *ProvideEffectSlot(rig.instrument->sendEffects[2]);
    chorus.effectType = EffectChorus;
    const float speed = chorus.flanger.speed;
    const auto synced = chorus.flanger.noteValue_speed.enabled;
    rig.engine->SetParameter(Address, 279, ValueForm::Native, Word(5), 2, -1, 0, false, false);
    EXPECT_EQ(chorus.flanger.noteValue_speed.enabled, synced);
    EXPECT_EQ(chorus.flanger.speed, speed);
    EXPECT_FALSE(rig.instrument->sendModules[2].HoldsObject());
    rig.engine->SetParameter(Address, 278, ValueForm::Native, Word(5), 2, -1, 0, false, false);
    EXPECT_TRUE(rig.instrument->sendModules[2].HoldsObject());
}

} // namespace parameter_side_effects
