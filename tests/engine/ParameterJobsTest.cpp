// The parameter-job worker as the script built-ins use it: the table of 256
// jobs and what a full one drops, the order of a sweep, the slots held back
// while their loads are pending, what each kind of job does and reports,
// and stopping and restarting the worker.
#include "engine/core/ParameterJobs.h"

#include "VantrelUI/base/Preferences.h"
#include "effects/convolution/Convolution.h"
#include "effects/base/ModuleClassId.h"
#include "engine/modules/EffectSlot.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/model/GroupSubRecords.h"
#include "tests/engine/ChainRig.h"
#include "tests/engine/EngineFixture.h"
#include "tests/engine/ParameterJobRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int32_t ParameterKind = 150;

bool FlagSet(uint32_t* flags, int32_t bit)
{
    return (std::atomic_ref<uint32_t>(flags[bit / 32]).load(std::memory_order_acquire) >> (bit % 32) & 1) != 0;
}

bool SlotFlag(Engine& engine, int32_t slot, int32_t bit)
{
    return FlagSet(engine.rack.GetSlot(slot)->changedParameterFlags, bit);
}

bool EngineFlag(Engine& engine, int32_t bit) { return FlagSet(engine.changedParameterFlags, bit); }

int CountFlags(uint32_t* flags)
{
    int n = 0;
    for (int32_t w = 0; w < Engine::ChangedFlagWords; ++w)
        n += __builtin_popcount(std::atomic_ref<uint32_t>(flags[w]).load());
    return n;
}

// Every flag set anywhere in the engine.
int CountAllFlags(Engine& engine)
{
    int n = CountFlags(engine.changedParameterFlags);
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s)
        n += CountFlags(engine.rack.GetSlot(s)->changedParameterFlags);
    return n;
}

void ClearFlags(uint32_t* flags)
{
    for (int32_t w = 0; w < Engine::ChangedFlagWords; ++w)
        std::atomic_ref<uint32_t>(flags[w]).store(0);
}

void ClearAllFlags(Engine& engine)
{
    ClearFlags(engine.changedParameterFlags);
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s)
        ClearFlags(engine.rack.GetSlot(s)->changedParameterFlags);
}

bool Post(Engine& engine, int32_t kind, int32_t address, const std::string& file, int32_t first = 0,
          int32_t second = 0, int32_t third = 0)
{
    return PostParameterJob(&engine, kind, address, file.empty() ? Path() : JobFile(file), first, second, third,
                            0.0f);
}

bool PostLoad(Engine& engine, int32_t slot, const std::string& file)
{
    return Post(engine, JobLoadPatch, -1, file, slot);
}

// A handed-on write, as the audio thread hands it on: a post that finds the
// table held (the worker sweeps it entry by entry after every job) is tried
// again, as the audio thread's next call tries it.
bool PostWrite(Engine& engine, const ParameterWriteCall& call)
{
    return PollUntil([&] { return TryPostParameterWrite(&engine, call); });
}

// Polls as PollUntil does, giving at each poll the wake-up a trying post
// owes, as the audio thread's render calls give it while the test waits: a
// post made while the worker was going to sleep leaves the worker asleep
// until then.
bool PollGivingWakeUps(const std::function<bool()>& condition)
{
    return PollUntil([&] {
        RetryParameterJobWakeUp();
        return condition();
    });
}

class ParameterJobs : public ::testing::Test {
protected:
    // The blocks a suspension renders in place of the host's are timed: on
    // a loaded machine they take longer than their real time, and the
    // overload protection would kill the voices a test watches.
    void SetUp() override
    {
        GetPreferences().overloadVoiceKillMode = 0;
        engine = MakeEngine();
    }
    void TearDown() override
    {
        if (engine != nullptr)
            engine->DetachGui(false);
        engine.reset();
        GetPreferences().overloadVoiceKillMode = killMode;
    }
    // Ends when the flag of the job's kind shows in the set its address
    // chooses, which the worker sets when the job is done.
    bool WaitForJob(int32_t address, int32_t kind)
    {
        return PollGivingWakeUps([&] {
            return address >= 0 && address < InstrumentRack::AddressLimit ? SlotFlag(*engine, address / 128, kind)
                                                                           : EngineFlag(*engine, kind);
        });
    }

    InstalledPatchFiles layer;
    RecordingPatchFiles& files = layer.files;
    const int32_t killMode = GetPreferences().overloadVoiceKillMode;
    std::unique_ptr<Engine> engine;
};

TEST_F(ParameterJobs, TheJobPostedWhileAll256ArePendingIsDroppedAndTheOthersAllRun)
{
    ASSERT_TRUE(PostLoad(*engine, 0, "hold-0"));
    ASSERT_TRUE(files.WaitForStart("hold-0"));
    for (int i = 1; i < ParameterJobCount; ++i)
        ASSERT_TRUE(PostLoad(*engine, i % 4, "job-" + std::to_string(i))) << i;
    EXPECT_FALSE(PostLoad(*engine, 7, "dropped"));
    EXPECT_EQ(0, engine->pendingSlotLoads[7].load()) << "a dropped job counts nothing";
    EXPECT_EQ(0u, engine->loadingSlotsMask.load() & (1u << 7));
    EXPECT_EQ(64, engine->pendingSlotLoads[0].load());

    files.Permit(1);
    ASSERT_TRUE(files.WaitForLoads(ParameterJobCount));
    ASSERT_TRUE(PollUntil([&] { return engine->loadingSlotsMask.load() == 0; }));
    std::vector<std::string> loaded = files.LoadedFiles();
    std::sort(loaded.begin(), loaded.end());
    EXPECT_EQ(loaded.end(), std::adjacent_find(loaded.begin(), loaded.end())) << "a job ran twice";
    EXPECT_EQ(loaded.end(), std::find(loaded.begin(), loaded.end(), "dropped"));
    for (int32_t s = 0; s < 4; ++s)
        EXPECT_EQ(0, engine->pendingSlotLoads[s].load()) << s;
}

TEST_F(ParameterJobs, AJobPostedBehindTheSweepRunsInTheNextSweep)
{
    // The worker waits in entry 0 while entries 1..3 are filled.
    ASSERT_TRUE(PostLoad(*engine, 1, "hold-0"));
    ASSERT_TRUE(files.WaitForStart("hold-0"));
    for (int i = 1; i < 3; ++i)
        ASSERT_TRUE(PostLoad(*engine, 1, "early-" + std::to_string(i)));
    ASSERT_TRUE(PostLoad(*engine, 1, "hold-3"));
    files.Permit(1);
    ASSERT_TRUE(files.WaitForStart("hold-3"));
    ASSERT_TRUE(PollUntil([&] { return engine->pendingSlotLoads[1].load() == 1; }));
    // Entries 0..2 are free again: the next three posts take them, the two
    // after them entries 4 and 5, ahead of the worker.
    for (const char* name : {"into-0", "into-1", "into-2", "into-4", "into-5"})
        ASSERT_TRUE(PostLoad(*engine, 1, name));
    files.Permit(1);
    ASSERT_TRUE(files.WaitForLoads(9));
    EXPECT_EQ((std::vector<std::string>{"hold-0", "early-1", "early-2", "hold-3", "into-4", "into-5", "into-0",
                                        "into-1", "into-2"}),
              files.LoadedFiles());
}

// Handed-on writes keep the order of their hand-over even when the later
// one takes an entry ahead of the sweep and the earlier one waits behind it.
TEST_F(ParameterJobs, HandedOnWritesRunInTheOrderHandedOn)
{
    constexpr int32_t address = 2 * 128;
    Instrument* in = AddInstrument(*engine, address);
    ASSERT_NE(in, nullptr);
    in->EnsureGroup();
    const float first = float(ConvertParameterValue(138, ValueForm::Native, ValueForm::Native, 0.25f, nullptr));
    const float last = float(ConvertParameterValue(138, ValueForm::Native, ValueForm::Native, 0.5f, nullptr));
    ASSERT_NE(first, last);
    // The worker waits in entry 3, entries 0..2 free behind it.
    ASSERT_TRUE(PostLoad(*engine, 1, "hold-0"));
    ASSERT_TRUE(files.WaitForStart("hold-0"));
    for (int i = 1; i < 3; ++i)
        ASSERT_TRUE(PostLoad(*engine, 1, "early-" + std::to_string(i)));
    ASSERT_TRUE(PostLoad(*engine, 1, "hold-3"));
    files.Permit(1);
    ASSERT_TRUE(files.WaitForStart("hold-3"));
    ASSERT_TRUE(PollUntil([&] { return engine->pendingSlotLoads[1].load() == 1; }));
    // The first write takes entry 0, behind the sweep; two loads fill 1 and
    // 2, so the second write takes entry 4, ahead of it.
    ASSERT_TRUE(PostWrite(*engine, {address, 138, ValueForm::Native, 0.25f, 0, 0, 0, true, false}));
    ASSERT_TRUE(PostLoad(*engine, 1, "into-1"));
    ASSERT_TRUE(PostLoad(*engine, 1, "into-2"));
    ASSERT_TRUE(PostWrite(*engine, {address, 138, ValueForm::Native, 0.5f, 0, 0, 0, true, false}));
    files.Permit(1);
    ASSERT_TRUE(PollGivingWakeUps([&] { return engine->handedOnWrites.load() == 0; }));
    ASSERT_TRUE(files.WaitForLoads(6));
    EXPECT_EQ(in->GetGroup(0)->volume, last) << "the later write is made last";
}

TEST_F(ParameterJobs, ASlotIsLoadingUntilItsLastLoadHasEnded)
{
    ASSERT_TRUE(PostLoad(*engine, 3, "hold-a"));
    ASSERT_TRUE(PostLoad(*engine, 3, "hold-b"));
    EXPECT_EQ(2, engine->pendingSlotLoads[3].load());
    EXPECT_EQ(uint64_t(1) << 3, engine->loadingSlotsMask.load());
    files.Permit(1);
    ASSERT_TRUE(PollUntil([&] { return engine->pendingSlotLoads[3].load() == 1; }));
    EXPECT_EQ(uint64_t(1) << 3, engine->loadingSlotsMask.load());
    files.Permit(1);
    ASSERT_TRUE(PollUntil([&] { return engine->loadingSlotsMask.load() == 0; }));
    EXPECT_EQ(0, engine->pendingSlotLoads[3].load());

    std::vector<RecordedLoad> loads = files.Loads();
    ASSERT_EQ(2u, loads.size());
    const RecordedLoad& load = loads[0];
    EXPECT_EQ(engine.get(), load.engine);
    EXPECT_EQ(3 * 128, load.address);
    EXPECT_EQ("hold-a", load.file);
    EXPECT_TRUE(load.direct);
    EXPECT_FALSE(load.xmlOption);
    EXPECT_TRUE(load.setPaths);
    EXPECT_FALSE(load.keepMissing);
    EXPECT_FALSE(load.merge);
    EXPECT_FALSE(load.searchFolder);
}

// The flag of the job's kind goes into the set of the address's rack slot,
// or the engine-wide set; nothing else is marked.
TEST_F(ParameterJobs, AFinishedJobMarksItsKindForItsAddress)
{
    struct Case {
        int32_t address;
        int32_t kind;
        int32_t slot; // -1: the engine-wide set
    };
    for (const Case& c : {Case{130, ParameterKind, 1}, Case{8195, ParameterKind, -1}, Case{-1, JobResetVoices, -1},
                          Case{0, 383, 0}, Case{8191, JobLoadImpulseResponse, 63}, Case{8319, 2, -1}}) {
        SCOPED_TRACE(c.address);
        ASSERT_TRUE(Post(*engine, c.kind, c.address, ""));
        ASSERT_TRUE(WaitForJob(c.address, c.kind));
        EXPECT_EQ(1, CountAllFlags(*engine));
        EXPECT_TRUE(c.slot >= 0 ? SlotFlag(*engine, c.slot, c.kind) : EngineFlag(*engine, c.kind));
        ClearAllFlags(*engine);
    }
    // A kind outside the 384 flags is carried out and marks nothing.
    ASSERT_TRUE(Post(*engine, 384, 130, ""));
    ASSERT_TRUE(Post(*engine, -7, 130, ""));
    ASSERT_TRUE(Post(*engine, ParameterKind, 130, ""));
    ASSERT_TRUE(WaitForJob(130, ParameterKind));
    EXPECT_EQ(1, CountAllFlags(*engine));
}

// A parameter job writes the posted fader position through the engine's
// own write, as the editor would have written it.
TEST_F(ParameterJobs, AParameterJobWritesItsValueThroughTheEngine)
{
    engine->rack.CreateInstrument(130, false);
    for (float value : {0.25f, 1.0f}) {
        ClearAllFlags(*engine);
        ASSERT_TRUE(PostParameterJob(engine.get(), 138, 130, Path(), -1, 0, -1, value));
        ASSERT_TRUE(WaitForJob(130, 138));
        EXPECT_FLOAT_EQ(engine->GetParameter(130, 138, ValueForm::Normalized, 0, -1, -1).AsFloat(), value);
    }
}

// A write that the audio thread hands to the worker is made as its caller
// asked: in the caller's value form, over every group selected for editing
// unless the call names its group alone, and with the caller's load-now
// flag, without which a rebuild inside the worker's job leaves a
// convolution's settings for later.
TEST_F(ParameterJobs, AHandedOnWriteIsMadeAsItsCallerAsked)
{
    constexpr int32_t address = 2 * 128;
    Instrument* in = AddInstrument(*engine, address);
    ASSERT_NE(in, nullptr);
    while (in->GetGroupCount() < 3)
        in->AddGroup(-1);
    for (int32_t g = 0; g < 3; ++g)
        in->GetGroup(g)->selectedForEdit = g < 2;
    auto volumes = [&] {
        return std::vector<float>{in->GetGroup(0)->volume, in->GetGroup(1)->volume, in->GetGroup(2)->volume};
    };
    const float untouched = in->GetGroup(2)->volume;
    // A native value that read as a fader position would give another.
    const float alone = float(ConvertParameterValue(138, ValueForm::Native, ValueForm::Native, 0.25f, nullptr));
    const float both = float(ConvertParameterValue(138, ValueForm::Native, ValueForm::Native, 0.5f, nullptr));
    ASSERT_NE(alone, float(ConvertParameterValue(138, ValueForm::Normalized, ValueForm::Native, 0.25f, nullptr)));
    const float before = in->GetGroup(0)->volume;
    ASSERT_TRUE(PostWrite(*engine, {address, 138, ValueForm::Native, 0.25f, 0, 1, 0, true, false}));
    ASSERT_TRUE(WaitForJob(address, 138));
    EXPECT_EQ(volumes(), (std::vector<float>{before, alone, untouched})) << "the named group alone";
    ClearAllFlags(*engine);
    ASSERT_TRUE(PostWrite(*engine, {address, 138, ValueForm::Native, 0.5f, 0, 1, 0, false, false}));
    ASSERT_TRUE(WaitForJob(address, 138));
    EXPECT_EQ(volumes(), (std::vector<float>{both, both, untouched})) << "every selected group";

    ProvideEffectSlot(in->insertEffects[0])->effectType = EffectConvolution;
    in->RebuildInsertEffects(false);
    auto* convolution = dynamic_cast<Convolution*>(in->insertModules[0].object);
    ASSERT_NE(convolution, nullptr);
    const float unchanged = convolution->outLevel;
    const float level = float(ConvertParameterValue(12, ValueForm::Native, ValueForm::Native, 0.5f, nullptr));
    ASSERT_NE(level, unchanged);
    for (bool loadNow : {false, true}) {
        SCOPED_TRACE(loadNow);
        ClearAllFlags(*engine);
        ASSERT_TRUE(
            PostWrite(*engine, {address, 12, ValueForm::Native, 0.5f, 0, -1, 0, false, loadNow}));
        ASSERT_TRUE(WaitForJob(address, 12));
        EXPECT_EQ(in->insertEffects[0]->outLevel, level);
        EXPECT_EQ(convolution->outLevel, loadNow ? level : unchanged);
    }
}

// Jobs whose target is missing or out of range: nothing happens but the
// editor's busy calls (for the slot kinds) and the flag.
TEST_F(ParameterJobs, JobsWithoutATargetChangeNothingButTheirFlag)
{
    WaitingEditor editor;
    engine->AttachGui(&editor);
    AddInstrument(*engine, 2 * 128);
    engine->rack.modified = false;
    engine->statusTextChanged = false;
    struct Case {
        const char* name;
        int32_t kind, address, first, second;
        std::vector<bool> busy;
    };
    const std::vector<Case> cases = {
        {"load into slot 64", JobLoadPatch, -1, 64, 0, {}},
        {"load into slot -1", JobLoadPatch, -1, -1, 0, {}},
        {"unload an empty slot", JobUnloadSlot, -1, 5, 0, {true, false}},
        {"unload slot 64", JobUnloadSlot, -1, 64, 0, {true, false}},
        {"unload slot -2", JobUnloadSlot, -1, -2, 0, {true, false}},
        {"reset slot 70", JobResetVoices, -1, 70, 0, {}},
        {"parameter of an empty program", ParameterKind, 5 * 128, 0, 0, {}},
        {"convolution parameter of an empty program", 130, 5 * 128, 0, 0, {}},
        {"impulse response of an empty program", JobLoadImpulseResponse, 5 * 128, 0, 1, {}},
        {"impulse response of an empty effect slot", JobLoadImpulseResponse, 2 * 128, 0, 1, {}},
        {"impulse response of output 64", JobLoadImpulseResponse, 8192 + 64, 0, 0, {}},
        {"impulse response of output insert 4", JobLoadImpulseResponse, 8192, 4, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Post(*engine, c.kind, c.address, c.kind == JobLoadImpulseResponse ? "ir.wav" : "", c.first,
                         c.second));
        ASSERT_TRUE(WaitForJob(c.address, c.kind));
        EXPECT_EQ(c.busy, editor.TakeBusyCalls());
        EXPECT_TRUE(files.Loads().empty());
        EXPECT_FALSE(engine->rack.modified);
        EXPECT_FALSE(engine->statusTextChanged);
        EXPECT_NE(nullptr, engine->rack.GetInstrument(2 * 128));
        EXPECT_TRUE(engine->rack.outputs[0].effects[0].irc.irFile.IsEmpty());
        EXPECT_EQ(0, engine->pendingSlotLoads[0].load());
        ClearAllFlags(*engine);
    }
}

TEST_F(ParameterJobs, UnloadingASlotEmptiesItAndUnloadingAllResetsTheRack)
{
    WaitingEditor editor;
    engine->AttachGui(&editor);
    AddInstrument(*engine, 2 * 128 + 5);
    AddInstrument(*engine, 3 * 128);
    engine->rack.editedAddress = 2 * 128 + 5;
    engine->keyStates[0][60].velocity = 100;
    engine->keyStates[1][61].released = 1;
    engine->rack.modified = false;

    ASSERT_TRUE(Post(*engine, JobUnloadSlot, -1, "", 2));
    ASSERT_TRUE(WaitForJob(-1, JobUnloadSlot));
    EXPECT_EQ(SlotEmpty, engine->rack.GetSlot(2)->state);
    EXPECT_EQ(nullptr, engine->rack.GetInstrument(2 * 128 + 5));
    EXPECT_NE(nullptr, engine->rack.GetInstrument(3 * 128));
    EXPECT_TRUE(engine->rack.modified);
    EXPECT_EQ(-1, engine->rack.editedAddress);
    EXPECT_EQ(0, engine->keyStates[0][60].velocity);
    EXPECT_EQ(0, engine->keyStates[1][61].released);
    EXPECT_TRUE(engine->statusTextChanged);
    EXPECT_EQ((std::vector<bool>{true, true, false, false}), editor.TakeBusyCalls());
    EXPECT_EQ(0, engine->rack.GetSlot(2)->suspendCount);

    // Another slot's unload leaves the edited instrument alone.
    engine->rack.editedAddress = 3 * 128;
    AddInstrument(*engine, 4 * 128);
    ClearAllFlags(*engine);
    ASSERT_TRUE(Post(*engine, JobUnloadSlot, -1, "", 4));
    ASSERT_TRUE(WaitForJob(-1, JobUnloadSlot));
    EXPECT_EQ(nullptr, engine->rack.GetInstrument(4 * 128));
    EXPECT_EQ(3 * 128, engine->rack.editedAddress);

    ClearAllFlags(*engine);
    ASSERT_TRUE(Post(*engine, JobUnloadSlot, -1, "", -1));
    ASSERT_TRUE(WaitForJob(-1, JobUnloadSlot));
    EXPECT_EQ(std::vector<Engine*>{engine.get()}, files.Resets()) << "the whole rack goes back to the default multi";
    EXPECT_EQ((std::vector<bool>{true, true, false, false, true, false}), editor.TakeBusyCalls());
}

// An editor that lets itself go when first raised and hands the engine to
// its successor, as a host does that closes and reopens the editor while a
// job runs; it notes a call that reaches it while it is not attached.
class HandingOverEditor final : public GuiServices {
public:
    void AttachEngine(Engine* attaching) override
    {
        engine = attaching;
        attached = true;
    }
    void OnEngineDetached() override { attached = false; }
    void SetBusy(bool busy) override
    {
        calledDetached = calledDetached || !attached;
        depth += busy ? 1 : -1;
        lowest = std::min(lowest, depth);
        if (busy && successor != nullptr) {
            GuiServices* next = std::exchange(successor, nullptr);
            engine->DetachGui(true);
            engine->AttachGui(next);
        }
    }

    Engine* engine = nullptr;
    HandingOverEditor* successor = nullptr;
    bool attached = false;
    bool calledDetached = false;
    int depth = 0;
    int lowest = 0;
};

TEST_F(ParameterJobs, AnEditorLetGoDuringAJobIsNotCalledAgainNorIsItsSuccessorLowered)
{
    HandingOverEditor first, second;
    first.successor = &second;
    engine->AttachGui(&first);
    AddInstrument(*engine, 2 * 128);
    ASSERT_TRUE(Post(*engine, JobUnloadSlot, -1, "", 2));
    ASSERT_TRUE(WaitForJob(-1, JobUnloadSlot));
    EXPECT_EQ(SlotEmpty, engine->rack.GetSlot(2)->state);
    EXPECT_FALSE(first.calledDetached);
    EXPECT_FALSE(second.calledDetached);
    // The unload's own pair went to the successor, which it was raised on.
    EXPECT_EQ(0, second.depth);
    EXPECT_EQ(0, second.lowest);
}

TEST_F(ParameterJobs, ResettingVoicesReleasesThoseOfTheSlotOrOfTheEngine)
{
    AddInstrument(*engine, 5 * 128);
    AddInstrument(*engine, 6 * 128);
    {
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->lock);
        StartTestVoice(*engine, 5 * 128);
        StartTestVoice(*engine, 5 * 128 + 0);
        StartTestVoice(*engine, 6 * 128);
    }
    ASSERT_TRUE(Post(*engine, JobResetVoices, -1, "", 5));
    ASSERT_TRUE(WaitForJob(-1, JobResetVoices));
    {
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->lock);
        ASSERT_EQ(1, CountList(engine->voicePool.GetHead()));
        EXPECT_EQ(6 * 128, engine->voicePool.GetHead()->instrumentAddress);
    }
    EXPECT_EQ(0, engine->rack.GetSlot(5)->suspendCount);

    ClearAllFlags(*engine);
    ASSERT_TRUE(Post(*engine, JobResetVoices, -1, "", -1));
    ASSERT_TRUE(WaitForJob(-1, JobResetVoices));
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->lock);
    EXPECT_TRUE(engine->voicePool.IsEmpty());
    EXPECT_FALSE(engine->IsSuspended());
}

TEST_F(ParameterJobs, AnImpulseResponseJobSetsTheFileOfTheAddressedEffect)
{
    Instrument* instrument = AddInstrument(*engine, 7 * 128);
    ASSERT_NE(nullptr, instrument);
    EffectSlot* send = ProvideEffectSlot(instrument->sendEffects[2]);
    ASSERT_NE(nullptr, send);
    send->effectType = EffectConvolution;

    ASSERT_TRUE(Post(*engine, JobLoadImpulseResponse, 7 * 128, "hall.wav", 2, 1));
    ASSERT_TRUE(WaitForJob(7 * 128, JobLoadImpulseResponse));
    EXPECT_TRUE(send->irc.irFile.IsEmpty()) << "secondIndex 1 names the insert chain, whose slot 2 is unused";

    ClearAllFlags(*engine);
    ASSERT_TRUE(Post(*engine, JobLoadImpulseResponse, 7 * 128, "hall.wav", 2, 0));
    ASSERT_TRUE(WaitForJob(7 * 128, JobLoadImpulseResponse));
    EXPECT_EQ("hall.wav", JobFileName(send->irc.irFile));

    ASSERT_TRUE(Post(*engine, JobLoadImpulseResponse, 8192 + 1, "room.wav", 3));
    ASSERT_TRUE(WaitForJob(8192 + 1, JobLoadImpulseResponse));
    EXPECT_EQ("room.wav", JobFileName(engine->rack.outputs[1].effects[3].irc.irFile));
}

TEST_F(ParameterJobs, AStoppedWorkerEndsItsSweepAndTheNextStartDropsWhatIsLeft)
{
    ASSERT_TRUE(PostLoad(*engine, 0, "hold-first"));
    ASSERT_TRUE(files.WaitForStart("hold-first"));
    ASSERT_TRUE(PostLoad(*engine, 1, "same-sweep"));
    std::thread stopper([] { Engine::StopWorkerThread(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    files.Permit(1);
    stopper.join();
    EXPECT_FALSE(IsParameterJobWorkerRunning());
    EXPECT_EQ((std::vector<std::string>{"hold-first", "same-sweep"}), files.LoadedFiles());

    ASSERT_TRUE(PostLoad(*engine, 2, "left"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(1, engine->pendingSlotLoads[2].load());
    Engine::StartWorkerThread();
    EXPECT_TRUE(IsParameterJobWorkerRunning());
    EXPECT_EQ(0, engine->pendingSlotLoads[2].load()) << "the start drops the job left in the table";
    EXPECT_EQ(0u, engine->loadingSlotsMask.load());
    ASSERT_TRUE(PostLoad(*engine, 3, "after"));
    ASSERT_TRUE(files.WaitForLoads(3));
    EXPECT_EQ((std::vector<std::string>{"hold-first", "same-sweep", "after"}), files.LoadedFiles());
}

// A write that recompiles the instrument's scripts, made on the audio
// thread (as a script callback makes it), waits for the worker instead of
// recompiling the script that is running; from another thread it is stored
// at once.
TEST_F(ParameterJobs, ARecompilingWriteOnTheAudioThreadRunsOnTheWorker)
{
    engine->rack.SetDefaultOutputs();
    constexpr int32_t address = 2 * 128;
    Instrument* in = AddInstrument(*engine, address);
    ASSERT_NE(in, nullptr);
    in->cc7MaxVolume = 0;
    // The worker is held in a load, so that a posted write stays pending.
    ASSERT_TRUE(PostLoad(*engine, 5, "hold-0"));
    ASSERT_TRUE(files.WaitForStart("hold-0"));
    std::atomic<bool> written{false};
    std::atomic<bool> rendering{true};
    std::atomic<int32_t> seenRightAfter{-1};
    std::thread audio([&] {
        float buffer[256];
        float* outputs[32] = {buffer, buffer};
        while (rendering.load()) {
            {
                OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->lock);
                engine->ProcessEvents(256);
                engine->ProcessBlock(outputs, 0, 256);
                if (!written.exchange(true)) {
                    engine->SetParameter(address, 208, ValueForm::Normalized, std::bit_cast<float>(int32_t(90)), 0,
                                         -1, 0, false, false);
                    seenRightAfter = in->cc7MaxVolume;
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    // The worker stores under the engine lock: the value is read under it.
    auto maxVolume = [&] {
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->lock);
        return in->cc7MaxVolume;
    };
    ASSERT_TRUE(PollUntil([&] { return seenRightAfter.load() >= 0; }));
    EXPECT_EQ(seenRightAfter.load(), 0) << "not stored on the audio thread";
    EXPECT_EQ(maxVolume(), 0);
    files.Permit(1);
    EXPECT_TRUE(PollUntil([&] { return maxVolume() == 90; }));
    rendering = false;
    audio.join();
    engine->SetParameter(address, 208, ValueForm::Normalized, std::bit_cast<float>(int32_t(70)), 0, -1, 0, false,
                         false);
    EXPECT_EQ(in->cc7MaxVolume, 70) << "another thread writes at once";
}

// A convolution setting that the audio thread hands on reaches the running
// effect: on the worker the reload guard would pass a write without load-now
// over, and the commit after it would commit the old settings. The
// pre-delay shows in the length of the response the library then holds.
TEST(ParameterJobsConvolution, AHandedOnConvolutionSettingReachesTheRunningEffect)
{
    ChainRig rig;
    Instrument& in = *rig.instrument;
    rig.PutConvolution(in.insertEffects[0], 256);
    in.RebuildInsertEffects(true);
    auto* convolution = dynamic_cast<Convolution*>(in.insertModules[0].object);
    ASSERT_NE(convolution, nullptr);
    ASSERT_GE(convolution->instance, 0);
    auto responseFrames = [&] { return ConvolutionCalls().GetNumTailSamples(convolution->instance); };
    ASSERT_EQ(responseFrames(), 4) << "the unit response as loaded";
    const float delayMs = float(ConvertParameterValue(129, ValueForm::Native, ValueForm::Native, 10.0f, nullptr));
    ASSERT_EQ(delayMs, 10.0f);
    // Element 1 names the insert chain for a send-effect id.
    ASSERT_TRUE(PostWrite(*rig.engine, {0, 129, ValueForm::Native, 10.0f, 0, -1, 1, false, false}));
    ASSERT_TRUE(PollGivingWakeUps([&] { return SlotFlag(*rig.engine, 0, 129); }));
    EXPECT_EQ(in.insertEffects[0]->irc.preDelay, 10.0f);
    EXPECT_EQ(responseFrames(), 4 + 441) << "10 ms of silence at 44.1 kHz before the response";
}

} // namespace
