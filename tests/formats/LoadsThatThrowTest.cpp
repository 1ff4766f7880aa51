// Loads into the rack whose work throws on its way (memory that runs out
// halfway, say): the engine and the slot they suspended sound again, and an
// undo's load leaves no snapshot file and holds nothing back. The throw
// comes from a suspension the load's work takes (the engine's hook at the
// start of a suspension). A reload of an instrument's samples that throws
// leaves a patch that saves and loads back whole.
#include "engine/core/GuiServices.h"
#include "engine/core/ParameterJobs.h"
#include "engine/core/UndoHistory.h"
#include "formats/PatchFileLayer.h"
#include "tests/engine/ConverterStandIn.h"
#include "tests/engine/SoundingEngine.h"
#include "tests/engine/ZonePositions.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/formats/UndoFolderScope.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/FailingAllocation.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

struct LoadThrew : std::runtime_error {
    LoadThrew() : std::runtime_error("the load ran out of memory") {}
};

// The editor's busy flag as the engine raises and lowers it; `lowering`,
// when set, runs as the flag is lowered.
struct BusyFlag : GuiServices {
    int raised = 0;
    int raisings = 0;
    std::function<void()> lowering;
    void SetBusy(bool busy) override
    {
        raised += busy ? 1 : -1;
        raisings += busy ? 1 : 0;
        if (!busy && lowering)
            lowering();
    }
};

// An engine whose slot 0 holds an instrument with one undo step to go back
// to, its history in a folder of its own, and the busy flag's record.
struct OneUndoStep {
    OneUndoStep()
    {
        Instrument* instrument = AddInstrument(engine, 0);
        instrument->EnsureGroup();
        engine.ResetUndoHistory(0);
        instrument->volume = 0.5f;
        engine.RecordUndoStep(0, 13, 0, 0);
    }
    BusyFlag gui;
    ScratchFolder work;
    const UndoFolderScope install{work / "install"};
    SoundingEngine s;
    Engine& engine = *s.engine;
};

} // namespace

// The second suspension is the first the load's work takes inside the one
// the load holds itself: it throws.
TEST(LoadsThatThrow, ASuspensionThatThrowsInsideTheLoadsOwnGivesTheLoadsBack)
{
    ScratchFolder work;
    std::filesystem::create_directories(work / "install/default");
    const UndoFolderScope install(work / "install");
    const std::string tone = work / "tone.wav";
    WriteTestWav(tone, 44100, 1, std::vector<int16_t>(4000, 1200));
    const std::string patch = work / "saved.vqi";
    struct Load {
        const char* what;
        std::function<void(Engine&)> prepare, run;
    } loads[] = {
        {"making an instrument of a sample file", [](Engine&) {},
         [&](Engine& e) { e.CreateInstrumentFromSamples(0, {NativePath(tone)}); }},
        {"loading an instrument's patch",
         [&](Engine& e) {
             ASSERT_EQ(e.CreateInstrumentFromSamples(0, {NativePath(tone)}), 0);
             ASSERT_EQ(e.SavePatchFile(0, NativePath(patch), Path(), 1, false, true, 0, false), 0);
         },
         [&](Engine& e) { e.LoadPatchFile(0, NativePath(patch), true, false, false, false, false, nullptr); }},
    };
    for (const Load& load : loads) {
        SCOPED_TRACE(load.what);
        SoundingEngine s;
        Engine& engine = *s.engine;
        load.prepare(engine);
        int32_t started = 0;
        engine.SetSuspensionStartHook([&] {
            if (++started == 2)
                throw LoadThrew();
        });
        EXPECT_THROW(load.run(engine), LoadThrew);
        engine.SetSuspensionStartHook({});
        EXPECT_EQ(started, 2);
        EXPECT_FALSE(engine.IsSuspended());
        for (int32_t slot = 0; slot < InstrumentRack::SlotCount; ++slot)
            EXPECT_EQ(engine.rack.GetSlot(slot)->suspendCount, 0) << slot;
    }
}

// An undo whose load of the snapshot throws: the snapshot file goes, the
// purges held back for the load run again and the editor is busy no longer.
TEST(LoadsThatThrow, AnUndoWhoseSnapshotLoadThrowsLeavesNoSnapshotAndHoldsNothingBack)
{
    OneUndoStep rig;
    BusyFlag& gui = rig.gui;
    Engine& engine = rig.engine;
    ASSERT_EQ(GetUndoHistory().GetStepCount(engine.GetUndoOwner(), 0), 1);
    const std::string snapshot = GetUndoHistory().GetTempPatchPath(engine.GetUndoOwner()).ToNativeText();
    bool threw = false;
    engine.guiServices = &gui;
    engine.SetSuspensionStartHook([&] {
        if (!threw && std::filesystem::exists(snapshot)) {
            threw = true;
            throw LoadThrew();
        }
    });
    EXPECT_THROW(engine.RestoreUndoStep(0, -1), LoadThrew);
    engine.SetSuspensionStartHook({});
    engine.guiServices = nullptr;
    EXPECT_TRUE(threw);
    EXPECT_FALSE(std::filesystem::exists(snapshot));
    EXPECT_FALSE(engine.samplePool.purgeSuspended);
    EXPECT_EQ(gui.raised, 0);
    EXPECT_FALSE(engine.IsSuspended());
}

// An undo whose allocations fail in turn, up to the first failure after
// the busy flag went up: none leaves the editor busy.
TEST(LoadsThatThrow, AnUndoThatRunsOutOfMemoryAsItStartsLeavesTheEditorNotBusy)
{
    OneUndoStep rig;
    BusyFlag& gui = rig.gui;
    Engine& engine = rig.engine;
    engine.guiServices = &gui;
    for (long round = 0; gui.raisings == 0; ++round) {
        SCOPED_TRACE(round);
        FailAllocationAfter(round);
        EXPECT_THROW(engine.RestoreUndoStep(0, -1), std::bad_alloc);
        const bool failed = AllocationFailed();
        FailAllocationAfter(-1);
        ASSERT_TRUE(failed);
        EXPECT_EQ(gui.raised, 0);
        EXPECT_FALSE(engine.IsSuspended());
    }
    engine.guiServices = nullptr;
}

// The bank's sample throws as the reload converts it again, after the first
// file's zone has loaded anew: the multi saved then loads back with every
// zone and its file, the two not loaded again purged.
TEST(LoadsThatThrow, AReloadThatThrowsLeavesAPatchThatLoadsBackWhole)
{
    ScratchFolder work;
    const std::string tone = work / "tone.wav";
    WriteTestWav(tone, 44100, 2, std::vector<int16_t>(4000, 1200));
    ConverterStandIn converter(work.Path(), tone);
    std::filesystem::copy_file(tone, work / "bank.sf2");
    // At half the engine's rate: converted on loading, its positions are
    // saved in the file's frames.
    WriteTestWav(work / "second.wav", 22050, 2, std::vector<int16_t>(4000, 1200));
    std::u16string bank;
    NativePath(work / "bank.sf2").ToWideText(bank, SlashSeparators);
    const Path files[] = {NativePath(tone), ConverterStandIn::BankLocation(bank.c_str()),
                          NativePath(work / "second.wav")};
    const std::string multi = work / "saved.vqm";
    std::vector<int32_t> positions;
    {
        SoundingEngine s;
        Engine& engine = *s.engine;
        for (const Path& file : files)
            ASSERT_EQ(engine.LoadZoneSample(0, s.instrument->AddZone(0), file, Path(), false, true, false),
                      ZoneSampleLoaded);
        Zone& converted = *s.instrument->GetZone(2);
        ASSERT_NE(converted.sample->fileFramesPerStoredFrame, 1.0);
        ASSERT_TRUE(PlacePositions(converted, 400, 1000, 600, 600));
        positions = PositionsInFile(converted);
        bool thrown = false;
        ConverterStandIn::Hook() = [&] {
            if (!std::exchange(thrown, true))
                throw LoadThrew();
        };
        EXPECT_THROW(engine.ReloadSamplesWithProgress(0, -1, false, true, false), LoadThrew);
        ConverterStandIn::Hook() = nullptr;
        ASSERT_TRUE(thrown);
        MessageCapture quiet;
        ASSERT_EQ(engine.SavePatchFile(-1, NativePath(multi), Path(), 0, true, true, -1, false), 0);
    }
    auto engine = MakeEngine();
    MessageCapture capture;
    ASSERT_EQ(engine->LoadPatchFile(-1, NativePath(multi), true, false, false, false, false, nullptr), PatchLoaded);
    EXPECT_TRUE(capture.messages.empty());
    const Instrument* loaded = engine->rack.GetInstrument(0);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetZoneCount(), 3);
    for (int32_t z = 0; z < 3; ++z) {
        SCOPED_TRACE(testing::Message() << "zone " << z);
        const Sample* sample = loaded->GetZone(z)->sample;
        ASSERT_NE(sample, nullptr);
        EXPECT_TRUE(sample->filePath.Equals(files[z]));
        EXPECT_EQ(sample->IsPurged(), z > 0);
    }
    EXPECT_EQ(PositionsInFile(*loaded->GetZone(2)), positions);
}

// An undo whose clean-up runs out of memory at each allocation in turn,
// after a load of the snapshot that threw or after one that went well (the
// failure armed as the busy flag is lowered, the clean-up's start): every
// round has lowered the editor's busy flag once and let the held-back
// purges run (the sample no zone plays is gone), the snapshot's removal
// (the last of the clean-up, whose path's text allocates) running out
// included; every other round has removed the snapshot too.
TEST(LoadsThatThrow, AnUndoWhoseCleanUpRunsOutOfMemoryLowersTheBusyFlagOnce)
{
    struct Row {
        const char* name;
        bool loadThrows;
    };
    const Row rows[] = {
        {"the load threw", true},
        {"the load went well", false},
    };
    ScratchFolder work;
    const UndoFolderScope install(work / "install");
    const std::string tone = work / "tone.wav";
    const std::string other = work / "other.wav";
    WriteTestWav(tone, 44100, 1, std::vector<int16_t>(4000, 1200));
    WriteTestWav(other, 44100, 1, std::vector<int16_t>(4000, -1200));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int32_t removalsThatThrew = 0;
        for (long round = 0;; ++round) {
            SCOPED_TRACE(round);
            SoundingEngine s;
            Engine& engine = *s.engine;
            ASSERT_EQ(engine.CreateInstrumentFromSamples(0, {NativePath(tone)}), 0);
            engine.ResetUndoHistory(0);
            engine.rack.GetInstrument(0)->volume = 0.5f;
            engine.RecordUndoStep(0, 13, 0, 0);
            // A sample no zone plays any longer, left for the next purge.
            Sample* unplayed = engine.samplePool.Acquire(NativePath(other), 0, 0, false, 0);
            ASSERT_NE(unplayed, nullptr);
            engine.samplePool.Release(unplayed, false);
            const std::string snapshot = GetUndoHistory().GetTempPatchPath(engine.GetUndoOwner()).ToNativeText();
            BusyFlag gui;
            engine.guiServices = &gui;
            bool armed = false;
            if (row.loadThrows) {
                engine.SetSuspensionStartHook([&] {
                    if (armed || !std::filesystem::exists(snapshot))
                        return;
                    armed = true;
                    LoadThrew thrown;
                    FailAllocationAfter(round);
                    throw thrown;
                });
            } else {
                gui.lowering = [&] {
                    if (!std::exchange(armed, true))
                        FailAllocationAfter(round);
                };
            }
            bool outOfMemory = false;
            bool restored = false;
            try {
                restored = engine.RestoreUndoStep(0, -1);
            } catch (const std::bad_alloc&) {
                outOfMemory = true;
            } catch (const LoadThrew&) {
            }
            FailAllocationAfter(-1);
            engine.SetSuspensionStartHook({});
            engine.guiServices = nullptr;
            ASSERT_TRUE(armed);
            if (!AllocationFailed()) {
                EXPECT_EQ(restored, !row.loadThrows);
                break;
            }
            EXPECT_EQ(gui.raised, 0);
            EXPECT_FALSE(engine.samplePool.purgeSuspended);
            EXPECT_FALSE(engine.samplePool.HoldsFile(NativePath(other))) << "the held-back purges ran";
            if (std::filesystem::exists(snapshot)) {
                EXPECT_TRUE(outOfMemory) << "the snapshot is left only by a removal that ran out";
                ++removalsThatThrew;
                std::filesystem::remove(snapshot);
            }
            if (HasFailure())
                return;
        }
        EXPECT_GT(removalsThatThrew, 0) << "no round ran out of memory in the snapshot's removal";
    }
}

// A load into an empty slot whose allocations fail in turn from its start
// until one goes through whole, on the editor's thread and as a script's job
// on the worker: a round that runs out of memory leaves the slot empty, as a
// load that fails does, and nothing suspended; the half-read instrument
// stayed in the slot to sound once the load's suspension ended.
TEST(LoadsThatThrow, ALoadThatRunsOutOfMemoryLeavesItsSlotEmpty)
{
    ScratchFolder work;
    const std::string tone = work / "tone.wav";
    WriteTestWav(tone, 44100, 1, std::vector<int16_t>(4000, 1200));
    const std::string patch = work / "saved.vqi";
    {
        SoundingEngine s;
        ASSERT_EQ(s.engine->CreateInstrumentFromSamples(0, {NativePath(tone)}), 0);
        ASSERT_EQ(s.engine->SavePatchFile(0, NativePath(patch), Path(), 1, false, true, 0, false), 0);
    }
    const Path file = NativePath(patch);
    InstallPatchFileServices();
    constexpr int32_t Slot = 1;
    constexpr int32_t Target = Slot * InstrumentRack::ProgramCount;
    for (const bool onWorker : {false, true}) {
        SCOPED_TRACE(onWorker ? "a script's load on the worker" : "a load on the editor's thread");
        SoundingEngine s;
        Engine& engine = *s.engine;
        ASSERT_EQ(engine.rack.GetInstrument(Target), nullptr);
        MessageCapture quiet;
        String status;
        // Carries a job out on the worker, its start hook first there.
        const auto onTheWorker = [&](int32_t kind, const Path& file, std::function<void()> start) {
            engine.SetJobStartHook(std::move(start));
            engine.ClearChangedParameterFlags();
            ASSERT_TRUE(PostParameterJob(&engine, kind, -1, file, Slot, 0, 0, 0.0f));
            ASSERT_TRUE(
                ComesBeforeHang([&] { return engine.TestFlagBit(-1, kind) && ParameterJobsInUse() == 0; }));
            engine.SetJobStartHook({});
        };
        bool reached = true;
        for (long round = 0; reached; ++round) {
            SCOPED_TRACE(round);
            // A round whose failure the load caught and went on from may
            // have filled the slot; a throw before the load empties its
            // target rightly keeps what was there.
            engine.UnloadSlot(Slot);
            ASSERT_EQ(engine.rack.GetInstrument(Target), nullptr);
            bool ranOut = false;
            if (onWorker) {
                engine.TakeStatusText(status);
                onTheWorker(JobLoadPatch, file, [round] { FailAllocationAfter(round); });
                engine.TakeStatusText(status);
                ranOut = status.Text() != nullptr && std::string(status.Text()).rfind("Out of memory", 0) == 0;
                // The worker's allocations are its own: a job after the load
                // tells whether the load reached the failing one and
                // disarms it.
                std::atomic<bool> failed{false};
                onTheWorker(JobResetVoices, Path(), [&failed] {
                    FailAllocationAfter(-1);
                    failed = AllocationFailed();
                });
                reached = failed;
            } else {
                FailAllocationAfter(round);
                try {
                    engine.LoadPatchFile(Target, file, true, false, true, false, false, nullptr);
                } catch (const std::bad_alloc&) {
                    ranOut = true;
                }
                FailAllocationAfter(-1);
                reached = AllocationFailed();
            }
            EXPECT_FALSE(engine.IsSuspended());
            EXPECT_EQ(engine.rack.GetSlot(Slot)->suspendCount, 0);
            EXPECT_EQ(engine.stateLocked.load(), 0);
            if (ranOut)
                ASSERT_EQ(engine.rack.GetInstrument(Target), nullptr) << "a half-read instrument stayed";
            if (!reached)
                EXPECT_NE(engine.rack.GetInstrument(Target), nullptr) << "the whole load";
        }
    }
}
