// The host's state and the editor's saves write the rack's instruments,
// and samples dropped on a program make an instrument and fill it, while a
// load on another thread (the worker's, for a script) adds and frees the
// instruments: each takes its turn with the load, and sees the rack of one
// moment. So do the editor's undo steps, and the output layout read again,
// which refits a slot that no longer fits its output.
#include "engine/model/InstrumentSlot.h"
#include "formats/PatchFileLayer.h"
#include "tests/engine/EngineFixture.h"
#include "tests/engine/RackLoadLoop.h"
#include "tests/formats/InstallFolder.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

TEST(EditorRackThreads, TheHostsStateAndTheEditorsSavesAndALoadTakeTurns)
{
    InstallPatchFileServices();
    ScratchFolder scratch;
    const std::string multiFile = scratch / "m.vqm", bankFile = scratch / "b.vqb";
    struct Save {
        const char* name;
        std::function<bool(Engine&)> save;
    };
    const Save saves[] = {
        {"the host's state",
         [](Engine& e) {
             const uint8_t* data = nullptr;
             return e.WriteStateStream(-1, data) > 0 && data != nullptr;
         }},
        {"the multi",
         [&](Engine& e) { return e.SavePatchFile(-1, NativePath(multiFile), Path(), 0, false, true, -1, false) == 0; }},
        {"slot 0's bank",
         [&](Engine& e) { return e.SavePatchFile(0, NativePath(bankFile), Path(), 0, false, true, -1, false) == 0; }},
    };
    for (const Save& save : saves) {
        SCOPED_TRACE(save.name);
        auto engine = MakeEngine();
        ASSERT_NE(nullptr, AddInstrument(*engine, 0));
        int32_t saved = 0, failed = 0;
        rack_load_loop::TurnsWhileLoading(*engine, [&](int32_t) { ++(save.save(*engine) ? saved : failed); });
        EXPECT_GT(saved, 0);
        EXPECT_EQ(0, failed);
        EXPECT_EQ(1u, engine->rack.GetSlot(0)->usedPrograms.size());
    }
}

TEST(EditorRackThreads, SamplesDroppedOnAProgramAndALoadTakeTurns)
{
    InstallPatchFileServices();
    ScratchFolder scratch;
    // Enough files that the filling of the new instrument lasts.
    std::vector<Path> dropped;
    for (const std::string& sample : WriteTestWavs(scratch.Path(), 16, 3000, 44100, 1))
        dropped.push_back(NativePath(sample));
    auto engine = MakeEngine();
    ASSERT_NE(nullptr, AddInstrument(*engine, 0));
    int32_t made = 0, failed = 0;
    rack_load_loop::TurnsWhileLoading(
        *engine, [&](int32_t) { ++(engine->CreateInstrumentFromSamples(1, dropped) == 0 ? made : failed); });
    EXPECT_GT(made, 0);
    EXPECT_EQ(0, failed);
    const int32_t left = engine->rack.GetInstrument(1) != nullptr ? 1 : 0;
    EXPECT_EQ(size_t(1 + left), engine->rack.GetSlot(0)->usedPrograms.size());
}

// The editor records an undo step of program 1 and steps back and forth
// through its history while a load adds and frees that program (starting
// its history, as a loader does): the step's snapshot is written of the
// instrument of one moment, and a restore replaces one that is there.
TEST(EditorRackThreads, TheEditorsUndoStepsAndALoadTakeTurns)
{
    InstallPatchFileServices();
    constexpr int32_t Address = 1;
    auto engine = MakeEngine();
    engine->ResetUndoHistory(-1);
    const int32_t steps = rack_load_loop::TurnsWhileLoading(
        *engine,
        [&](int32_t) {
            engine->RecordUndoStep(Address, 1, 0, 0);
            engine->RestoreUndoStep(Address, -1);
            engine->RestoreUndoStep(Address, 1);
        },
        [&](Instrument& instrument) {
            instrument.EnsureGroup();
            instrument.AddZone(0);
            if (&instrument == engine->rack.GetInstrument(Address))
                engine->ResetUndoHistory(Address);
        });
    EXPECT_GT(steps, 0);
    EXPECT_FALSE(engine->IsSuspended());
    EXPECT_TRUE(engine->rack.GetSlot(0)->usedPrograms.empty());
    engine->ResetUndoHistory(-1);
}

// The output layout read again (as at the host's first rate) finds slot 0 at
// another channel count than its output's, as a patch loaded before the
// layout leaves it, and gives every instrument of the slot the output's
// count while a load adds and frees them.
TEST(EditorRackThreads, AnOutputLayoutThatRefitsASlotAndALoadTakeTurns)
{
    ScratchFolder scratch;
    InstallFolder install(scratch.Path());
    auto engine = MakeEngine();
    engine->rack.SetDefaultOutputs();
    ASSERT_NE(nullptr, AddInstrument(*engine, 0));
    engine->SetSlotOutput(0, 0);
    // The first read writes the default layout, which every later read finds.
    engine->LoadOutputConfiguration();
    InstrumentSlot& slot = *engine->rack.GetSlot(0);
    const int32_t width = engine->rack.outputs[0].numChannels;
    ASSERT_EQ(width, slot.channelCount);
    const int32_t reads = rack_load_loop::TurnsWhileLoading(*engine, [&](int32_t) {
        {
            OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->lock);
            slot.channelCount = width + 2;
        }
        engine->LoadOutputConfiguration();
    });
    EXPECT_GT(reads, 0);
    ASSERT_EQ(1u, slot.usedPrograms.size());
    EXPECT_EQ(width, slot.channelCount);
    EXPECT_EQ(width, slot.GetInstrument(0)->channelCount);
}
