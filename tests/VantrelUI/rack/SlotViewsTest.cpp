// The rack's slot views on the headless window system over the module's own
// forms: instrument headers inside their composite forms (form 160) stacked
// in a window with an engine, and the aux send levels row. Meters by
// channel count, the clip light, the activity light and the change flash,
// the remove question and the removal against a load on another thread, the
// maximum-voices field while typed in, the name, edit switch and category
// icon, and solo seen in the pixels of every header.
#include "VantrelUI/controls/LevelMeter.h"
#include "VantrelUI/controls/ValueEditEx.h"
#include "VantrelUI/forms/GuiContext.h"
#include "VantrelUI/rack/InstAuxLevelsModule.h"
#include "VantrelUI/rack/InstHeader.h"
#include "VantrelUI/rack/PerfView.h"
#include "engine/core/Engine.h"
#include "engine/core/UndoHistory.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "gp/src/Common/MessageBox.h"
#include "tests/VantrelUI/controls/ControlsWindow.h"
#include "tests/VantrelUI/frame/FrameTesting.h"
#include "tests/engine/EditorRecorder.h"
#include "tests/engine/EngineFixture.h"
#include "tests/engine/RackLoadLoop.h"
#include "tests/formats/UndoFolderScope.h"
#include "tests/rtas/HeldOnThread.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "uia/src/windows/EventCodes.h"
#include "uia/src/windows/KeyCodes.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/LevelMonitorControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Fields/TextEditControl.h"
#include "vgx/src/Fields/ValueEditControl.h"
#include "vgx/src/Menus/ButtonMenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Message boxes answer from a script of button indexes, else their default.
struct Boxes {
    static inline std::vector<std::string> shown;
    static inline std::deque<int> answers;
    // Run once, while the next box is up.
    static inline std::function<void()> whileUp;
    static int Box(const char*, const char* text, const int* buttons, int, int preset, int)
    {
        shown.push_back(text != nullptr ? text : "");
        if (whileUp)
            std::exchange(whileUp, {})();
        int index = preset;
        if (!answers.empty()) {
            index = answers.front();
            answers.pop_front();
        }
        return buttons[index];
    }
};

// The main controller's part: records the patch steps asked for and has
// an icon of its own for the slots listed.
class SlotOwner : public FrameTesting::RecordingOwner {
public:
    void SetPatchStep(int32_t address, bool forward) override { steps.push_back({address, forward, false}); }
    void StepInstrumentPatch() override
    {
        if (!steps.empty())
            steps.back().stepped = true;
    }
    void ApplyViewFlags() override { ++layouts; }
    int32_t GetSlotIconId(int32_t slot) const override
    {
        for (int32_t s : slotsWithIcon)
            if (s == slot)
                return 925 + slot;
        return -1;
    }
    struct Step {
        int32_t address;
        bool forward, stepped;
        bool operator==(const Step&) const = default;
    };
    std::vector<Step> steps;
    std::vector<int32_t> slotsWithIcon;
    int layouts = 0;
};

class SlotViews : public ControlsTesting::ControlsWindow {
protected:
    void SetUp() override
    {
        ControlsWindow::SetUp();
        if (HasFatalFailure())
            return;
        engine = MakeEngine();
        // The built-in outputs: two stereo, one 5.1 and the four aux buses.
        engine->rack.SetDefaultOutputs();
        context->SetEngine(engine.get());
        Boxes::shown.clear();
        Boxes::answers.clear();
        Boxes::whileUp = {};
        OV::GP::SetMessagePresenter(&Boxes::Box);
        window = std::make_unique<OV::VGX::Window<OV::UIA::Window>>();
        window->SetResourceContainer(&resources);
    }
    void TearDown() override
    {
        // The views go before the window layer they draw with.
        window->Close();
        window->GetManager()->RemoveAllForms();
        views.clear();
        rows.clear();
        ControlsWindow::TearDown();
        OV::GP::SetMessagePresenter(nullptr);
        context->SetEngine(nullptr);
        engine.reset();
    }

    Instrument* Occupy(int32_t slot, const char* name)
    {
        Instrument* instrument = AddInstrument(*engine, slot * 128);
        instrument->EnsureGroup();
        instrument->name = String(name);
        engine->ResetUndoHistory(slot * 128);
        return instrument;
    }
    // The composite view of the slot, below the ones shown before, its
    // header showing the slot's address.
    InstHeader* ShowSlot(int32_t slot)
    {
        const int32_t top = int32_t(views.size() + rows.size()) * 72;
        views.push_back(std::make_unique<Inst>());
        context->Lock();
        window->GetManager()->LoadAndAddForm(views.back().get(), InstForm, 0, top, 633, top + 72, true);
        context->Unlock();
        InstHeader* header = views.back()->GetHeader();
        EXPECT_NE(header, nullptr);
        if (header != nullptr) {
            header->editAddress = slot * 128;
            header->Refresh();
        }
        return header;
    }
    InstAuxLevelsModule* ShowAuxRow(int32_t slot)
    {
        const int32_t top = int32_t(views.size() + rows.size()) * 72;
        rows.push_back(std::make_unique<InstAuxLevelsModule>());
        rows.back()->slotIndex = slot;
        context->Lock();
        window->GetManager()->LoadAndAddForm(rows.back().get(), InstAuxLevelsForm, 0, top, 633, top + 25, true);
        context->Unlock();
        rows.back()->Refresh();
        return rows.back().get();
    }
    void OpenWindow()
    {
        OV::UIA::WindowParams params;
        params.mask = OV::UIA::ParamSize | OV::UIA::ParamPosition | OV::UIA::ParamClientSize;
        params.rect = {0, 0, 10, 10};
        window->Create(params);
        window->Show(true);
        window->GetManager()->Update(nullptr);
        ASSERT_NE(window->GetHandle(), 0u);
    }
    static void Tick(InstHeader* header) { header->OnEvent(OV::UIA::EventTimerTick, nullptr); }
    template <class Type>
    static Type* Control(OV::VGX::Form* form, int32_t id)
    {
        return dynamic_cast<Type*>(form->FindControl(id));
    }
    static uint32_t Light(InstHeader* header, int32_t id)
    {
        auto* light = Control<OV::VGX::LevelMonitorControl>(header, id);
        return light != nullptr ? light->GetLevel() : 999;
    }
    // Chooses the item of the id in the header's purge menu.
    static void Purge(InstHeader* header, int32_t item)
    {
        auto* menu = Control<OV::VGX::ButtonMenu>(header, RackSlotPanel::PurgeMenu);
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(menu->GetMenu().SelectItemById(item));
        header->OnControlMessage(RackSlotPanel::PurgeMenu, 100001, nullptr);
    }

    SlotOwner owner;
    std::unique_ptr<GuiContext> context = std::make_unique<GuiContext>(&owner);
    std::unique_ptr<Engine> engine;
    std::vector<std::unique_ptr<Inst>> views;
    std::vector<std::unique_ptr<InstAuxLevelsModule>> rows;
};

TEST_F(SlotViews, TheMeterGroupFollowsTheChannelCountOfTheSlotsOutput)
{
    Occupy(0, "Piano");
    // First on an output without channels: only the lying pair shows.
    int32_t silentOutput = -1;
    for (int32_t k = InstrumentRack::OutputCount - 1; k >= 0 && silentOutput < 0; --k)
        if (engine->rack.outputs[k].numChannels <= 0)
            silentOutput = k;
    ASSERT_GE(silentOutput, 0);
    engine->rack.GetSlot(0)->currentOutput = silentOutput;
    InstHeader* header = ShowSlot(0);
    ASSERT_NE(header, nullptr);
    auto expectShown = [header](int32_t firstShown, int32_t shownCount) {
        for (int32_t id = 200; id <= 225; ++id) {
            auto* meter = Control<LevelMeter>(header, id);
            ASSERT_NE(meter, nullptr) << id;
            EXPECT_EQ(meter->IsVisible(), id >= firstShown && id < firstShown + shownCount) << id;
        }
    };
    EXPECT_EQ(header->GetMeterCount(), 0);
    expectShown(200, 2);

    struct Case {
        int32_t channels;
        int32_t firstShown, shownCount;
    };
    const Case cases[] = {{2, 200, 2}, {6, 202, 6}, {16, 210, 16}, {1, 200, 2}, {9, 210, 9}, {8, 202, 8}, {3, 202, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        engine->SetOutputChannelCount(0, c.channels);
        engine->SetSlotOutput(0, 0);
        ASSERT_EQ(engine->GetSlotOutputChannelCount(0), c.channels);
        header->Refresh();
        EXPECT_EQ(header->GetMeterCount(), c.channels);
        expectShown(c.firstShown, c.shownCount);
    }
}

TEST_F(SlotViews, AFullPeakRestartsTheClipLightOfTheMeterShowingItsChannel)
{
    Occupy(0, "Piano");
    InstHeader* header = ShowSlot(0);
    ASSERT_NE(header, nullptr);
    struct Case {
        int32_t channels;
        int32_t channel;
        float peak;
        int32_t meter;
        bool clipped;
    };
    const Case cases[] = {{2, 1, 1.0f, 201, true},    {2, 0, 0.999f, 200, false}, {6, 5, 1.0f, 207, true},
                          {6, 2, 0.999f, 204, false}, {16, 15, 1.0f, 225, true},  {16, 9, 0.5f, 219, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, channel " << c.channel << " at " << c.peak);
        engine->SetOutputChannelCount(0, c.channels);
        engine->SetSlotOutput(0, 0);
        header->Refresh();
        LevelMeterForm* form = Control<LevelMeter>(header, c.meter)->GetTypedForm();
        ASSERT_NE(form, nullptr);
        // The clip light of an earlier case has gone out.
        for (int i = 0; i < 12; ++i)
            form->OnEvent(OV::UIA::EventTimerTick, nullptr);
        ASSERT_EQ(form->GetHoldCounter(), 0);
        // One block of the peak, then one of silence: the meter's delayed
        // peak is the block before.
        PeakMeter& meter = engine->rack.GetSlot(0)->meters[c.channel];
        const float silence = 0.0f;
        meter.Process(&c.peak, 1, 0, 1.0f, true);
        meter.Process(&silence, 1, 0, 1.0f, true);
        Tick(header);
        EXPECT_EQ(form->GetHoldCounter() > 0, c.clipped);
    }
}

TEST_F(SlotViews, TheActivityLightHoldsAPurgedSampleNoteUntilAPurgeAction)
{
    Occupy(0, "Piano");
    InstHeader* header = ShowSlot(0);
    ASSERT_NE(header, nullptr);
    for (int32_t item : {ResetMarkersItem, UpdatePoolItem, PurgeAllItem,
                         ReloadAllItem}) {
        SCOPED_TRACE(item);
        InstrumentSlot* slot = engine->rack.GetSlot(0);
        slot->activity = SlotActivityPurgedSample;
        for (int i = 0; i < 3; ++i) {
            Tick(header);
            EXPECT_EQ(Light(header, RackSlotPanel::ActivityLight), 1u);
        }
        Purge(header, item);
        Tick(header);
        EXPECT_EQ(Light(header, RackSlotPanel::ActivityLight), 0u);
    }
    // A note that found its samples lights the light for one tick.
    engine->rack.GetSlot(0)->activity = SlotActivityNotes;
    Tick(header);
    EXPECT_EQ(Light(header, RackSlotPanel::ActivityLight), 1u);
    Tick(header);
    EXPECT_EQ(Light(header, RackSlotPanel::ActivityLight), 0u);
}

TEST_F(SlotViews, AHeaderWhoseHostIsHiddenTakesEveryMessageAndDoesNoTickWork)
{
    Occupy(0, "Piano");
    InstHeader* header = ShowSlot(0);
    ASSERT_NE(header, nullptr);
    ASSERT_NE(header->host, nullptr);
    header->host->SetVisible(false);
    engine->rack.GetSlot(0)->activity = SlotActivityNotes;
    EXPECT_TRUE(header->OnEvent(OV::UIA::EventTimerTick, nullptr));
    EXPECT_EQ(Light(header, RackSlotPanel::ActivityLight), 0u);
    EXPECT_EQ(engine->rack.GetSlot(0)->activity, SlotActivityNotes) << "the activity is left for a shown view";
    header->host->SetVisible(true);
    // The control holding the composite, as the instrument list makes it,
    // hidden: the header does nothing either.
    OV::VGX::SubFormControl holder;
    views.back()->hostControl = &holder;
    holder.SetVisible(false);
    EXPECT_TRUE(header->OnEvent(OV::UIA::EventTimerTick, nullptr));
    EXPECT_EQ(Light(header, RackSlotPanel::ActivityLight), 0u);
    holder.SetVisible(true);
    Tick(header);
    views.back()->hostControl = nullptr;
    EXPECT_EQ(Light(header, RackSlotPanel::ActivityLight), 1u);
}

TEST_F(SlotViews, AChangeMarkFlashesLightThreeForFiveTicks)
{
    Occupy(0, "Piano");
    Occupy(1, "Organ");
    InstHeader* header = ShowSlot(0);
    ASSERT_NE(header, nullptr);
    // An instrument without zones has no purge state: every light is off.
    Tick(header);
    ASSERT_EQ(Light(header, RackSlotPanel::StatusLight3), 0u);
    // Another slot's mark does not reach the header.
    engine->SetChangeBit(1);
    Tick(header);
    EXPECT_EQ(Light(header, RackSlotPanel::StatusLight3), 0u);
    engine->SetChangeBit(0);
    for (int tick = 1; tick <= 5; ++tick) {
        Tick(header);
        EXPECT_EQ(Light(header, RackSlotPanel::StatusLight3), tick < 5 ? RackSlotPanel::ChangeFlashLevel : 0u)
            << tick;
    }
    // A mark during the flash starts it again.
    engine->SetChangeBit(0);
    Tick(header);
    Tick(header);
    engine->SetChangeBit(0);
    for (int tick = 1; tick <= 4; ++tick) {
        Tick(header);
        EXPECT_EQ(Light(header, RackSlotPanel::StatusLight3), RackSlotPanel::ChangeFlashLevel) << tick;
    }
    Tick(header);
    EXPECT_EQ(Light(header, RackSlotPanel::StatusLight3), 0u);
}

TEST_F(SlotViews, RemovingAsksOnlyWithUndoStepsAndNoKeepsTheSlotAndTheEditor)
{
    // The header's remove switch, or a key while the header is selected.
    enum Action { Switch, DeleteKey, BackspaceKey };
    struct Case {
        const char* what;
        Action action;
        bool edited;
        int answer;
        bool asked, removed;
    };
    const Case cases[] = {
        {"no undo steps", Switch, false, -1, false, true},
        {"Delete, no undo steps", DeleteKey, false, -1, false, true},
        {"Backspace, no undo steps", BackspaceKey, false, -1, false, true},
        {"undo steps, No", Switch, true, 1, true, false},
        {"Delete, undo steps, No", DeleteKey, true, 1, true, false},
        {"undo steps, the default", Switch, true, -1, true, false},
        {"undo steps, Yes", Switch, true, 0, true, true},
    };
    // Undo steps are written to the installation folder's undo buffers.
    ScratchFolder scratch;
    std::filesystem::create_directories(scratch / "install");
    const UndoFolderScope undo(scratch / "install");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Instrument* instrument = Occupy(2, "Piano");
        if (c.edited) {
            instrument->volume = 0.25f;
            engine->RecordUndoStep(2 * 128, 13, 0, 0);
            ASSERT_TRUE(GetUndoHistory().HasSteps(engine->GetUndoOwner(), 2 * 128));
        }
        InstHeader* header = ShowSlot(2);
        ASSERT_NE(header, nullptr);
        engine->rack.editedAddress = 2 * 128;
        engine->SetSlotMute(2, true);
        Boxes::shown.clear();
        if (c.answer >= 0)
            Boxes::answers = {c.answer};
        if (c.action == Switch) {
            header->OnControlMessage(InstHeader::OwnRemoveSwitch, 100001, nullptr);
        } else {
            header->UpdateSelection(true);
            OV::UIA::KeyEvent key{};
            key.keyCode = c.action == DeleteKey ? OV::UIA::KeyDelete : OV::UIA::KeyBackspace;
            key.firstPress = 1;
            EXPECT_TRUE(header->OnEvent(OV::UIA::EventKeyDown, &key));
        }
        EXPECT_EQ(Boxes::shown, c.asked ? std::vector<std::string>{RackSlotPanel::RemoveQuestion}
                                        : std::vector<std::string>{});
        EXPECT_EQ(engine->rack.GetSlot(2)->state == SlotEmpty, c.removed);
        EXPECT_EQ(engine->rack.editedAddress, c.removed ? -1 : 2 * 128);
        EXPECT_EQ((engine->rack.slotFlags[2] & SlotMuted) != 0, !c.removed);
        window->GetManager()->RemoveAllForms();
        views.clear();
        engine->UnloadSlot(2);
    }
}

using SlotViewThreads = SlotViews;

// The remove question waits for the user without the load lock, with the
// editor busy so that no notice rebuilds the views meanwhile; a load on
// another thread may change the slot then (the worker's, for a script), and
// the answer holds only for what it was asked about.
TEST_F(SlotViewThreads, TheRemoveQuestionLetsALoadGoOnAndHoldsOnlyForWhatItAskedAbout)
{
    constexpr int32_t Slot = 2, Program = 3;
    enum Change { Nothing, Emptied, Replaced, ReplacedWithChanges };
    struct Case {
        const char* what;
        Change change;
        std::deque<int> answers;
        int questions;
        bool removed;
    };
    const Case cases[] = {
        {"nothing changes, Yes", Nothing, {0}, 1, true},
        {"the slot emptied, Yes: nothing left to do", Emptied, {0}, 1, false},
        {"another instrument without changes, Yes", Replaced, {0}, 1, true},
        {"another instrument with changes, asked again, No", ReplacedWithChanges, {0, 1}, 2, false},
        {"another instrument with changes, asked again, Yes", ReplacedWithChanges, {0, 0}, 2, true},
    };
    ScratchFolder scratch;
    std::filesystem::create_directories(scratch / "install");
    const UndoFolderScope undo(scratch / "install");
    AttachedEditorRecorder editor(*engine);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Occupy(Slot, "Piano");
        engine->RecordUndoStep(Slot * 128, 13, 0, 0);
        ASSERT_TRUE(GetUndoHistory().HasSteps(engine->GetUndoOwner(), Slot * 128));
        InstHeader* header = ShowSlot(Slot);
        ASSERT_NE(header, nullptr);
        engine->rack.editedAddress = Slot * 128;
        engine->SetSlotMute(Slot, true);
        bool lockTaken = false;
        int busyWhileAsked = 0;
        Boxes::shown.clear();
        Boxes::answers = c.answers;
        Boxes::whileUp = [&] {
            busyWhileAsked = editor.gui.depth;
            // A load's thread: it finds the load lock free, or gives up.
            std::thread load([&] {
                std::unique_lock<std::recursive_mutex> loading(engine->loadMutex, std::try_to_lock);
                lockTaken = loading.owns_lock();
                if (!lockTaken || c.change == Nothing)
                    return;
                engine->UnloadSlot(Slot);
                if (c.change == Emptied)
                    return;
                AddInstrument(*engine, Slot * 128 + Program)->EnsureGroup();
                engine->ResetUndoHistory(Slot * 128 + Program);
                if (c.change == ReplacedWithChanges)
                    engine->RecordUndoStep(Slot * 128 + Program, 13, 0, 0);
            });
            load.join();
        };
        header->OnControlMessage(InstHeader::OwnRemoveSwitch, 100001, nullptr);
        EXPECT_TRUE(lockTaken) << "the load waited for the user's answer";
        EXPECT_EQ(busyWhileAsked, 1);
        EXPECT_EQ(editor.gui.depth, 0);
        EXPECT_EQ(int(Boxes::shown.size()), c.questions);
        EXPECT_EQ(engine->rack.GetSlot(Slot)->state == SlotEmpty, c.removed || c.change == Emptied);
        // The slot's mute goes with a removal only; a load's unload closes
        // the editor on its own.
        EXPECT_EQ((engine->rack.slotFlags[Slot] & SlotMuted) != 0, !c.removed);
        if (c.change == Nothing) {
            EXPECT_EQ(engine->rack.editedAddress, -1);
        }
        window->GetManager()->RemoveAllForms();
        views.clear();
        engine->UnloadSlot(Slot);
        engine->ClearSlotMuteSolo(Slot);
        GetUndoHistory().Clear();
        GetUndoHistory().InitFolder();
    }
}

// The header's remove switch walks the slot's programs for their undo steps
// and unloads the slot while a load on another thread (the worker's, for a
// script) adds and frees the slot's instruments.
TEST_F(SlotViews, RemovingASlotAndALoadTakeTurns)
{
    Occupy(0, "Piano");
    InstHeader* header = ShowSlot(0);
    ASSERT_NE(header, nullptr);
    const int32_t removals = rack_load_loop::TurnsWhileLoading(*engine, [&](int32_t) {
        header->OnControlMessage(InstHeader::OwnRemoveSwitch, 100001, nullptr);
    });
    EXPECT_GT(removals, 0);
    EXPECT_TRUE(Boxes::shown.empty()) << "no program had undo steps to ask about";
    EXPECT_TRUE(engine->rack.GetSlot(0)->usedPrograms.empty());
}

// The mute and solo switches tell the views of every slot that is not
// empty, read from the slots' states while a load on another thread (the
// worker's, for a script) fills and empties slot 0.

TEST_F(SlotViewThreads, TheMuteAndSoloNoticesAndALoadTakeTurns)
{
    Occupy(0, "Piano");
    Occupy(3, "Organ");
    InstHeader* header = ShowSlot(3);
    ASSERT_NE(header, nullptr);
    const int32_t presses = rack_load_loop::TurnsWhileLoading(*engine, [&](int32_t turn) {
        header->OnControlMessage(turn % 2 == 0 ? RackSlotPanel::MuteSwitch : RackSlotPanel::SoloSwitch, 100001,
                                 nullptr);
    });
    EXPECT_GT(presses, 0);
}

// The header reads the slot's output and its instrument, which a load on
// another thread gives again or frees: while a load holds the lock its
// refresh and its meters skip their turn, and the ticks after the load show
// what changed meanwhile.
TEST_F(SlotViewThreads, WhileALoadHoldsTheLockTheSlotsReadoutsAndMetersWaitForTheNextTick)
{
    Occupy(0, "Piano");
    engine->SetOutputChannelCount(0, 2);
    engine->SetSlotOutput(0, 0);
    InstHeader* header = ShowSlot(0);
    ASSERT_NE(header, nullptr);
    ASSERT_EQ(header->GetMeterCount(), 2);
    LevelMeterForm* meter = Control<LevelMeter>(header, 201)->GetTypedForm();
    ASSERT_NE(meter, nullptr);
    ASSERT_EQ(meter->GetHoldCounter(), 0);
    // A full peak on the second channel, then one block of silence.
    PeakMeter& peaks = engine->rack.GetSlot(0)->meters[1];
    const float full = 1.0f, silence = 0.0f;
    peaks.Process(&full, 1, 0, 1.0f, true);
    peaks.Process(&silence, 1, 0, 1.0f, true);
    {
        HeldOnThread load([this] { engine->loadMutex.lock(); }, [this] { engine->loadMutex.unlock(); },
                          "the load lock was never free");
        Tick(header);
        EXPECT_EQ(meter->GetHoldCounter(), 0) << "the meters skipped the tick";
    }
    Tick(header);
    EXPECT_GT(meter->GetHoldCounter(), 0) << "the next tick shows the peak";

    engine->SetOutputChannelCount(0, 6);
    engine->SetSlotOutput(0, 0);
    {
        HeldOnThread load([this] { engine->loadMutex.lock(); }, [this] { engine->loadMutex.unlock(); },
                          "the load lock was never free");
        header->Refresh();
        EXPECT_EQ(header->GetMeterCount(), 2) << "the refresh skipped its turn";
        Tick(header);
        EXPECT_EQ(header->GetMeterCount(), 2) << "the tick's catch-up waits for the load too";
    }
    Tick(header);
    EXPECT_EQ(header->GetMeterCount(), 6) << "the next tick catches the refresh up";
}

// The header's refresh and tick read slot 0, its output and its meters
// while a load on another thread fills and empties it.
TEST_F(SlotViewThreads, TheSlotsReadoutsAndMetersAndALoadTakeTurns)
{
    Occupy(0, "Piano");
    InstHeader* header = ShowSlot(0);
    ASSERT_NE(header, nullptr);
    std::atomic<bool> done{false};
    std::thread loader([&] { rack_load_loop::LoadAndUnload(*engine, done); });
    int32_t turns = 0;
    while (!done) {
        header->Refresh();
        Tick(header);
        ++turns;
    }
    loader.join();
    EXPECT_GT(turns, 0);
}

TEST_F(SlotViews, TheMaximumVoicesFieldIsNotOverwrittenWhileTypedIn)
{
    Instrument* instrument = Occupy(0, "Piano");
    InstHeader* header = ShowSlot(0);
    ASSERT_NE(header, nullptr);
    auto* field = Control<ValueEditEx>(header, RackSlotPanel::MaxVoicesField);
    ASSERT_NE(field, nullptr);
    OV::VGX::ValueEditControl* box = field->GetFieldForm()->box;
    ASSERT_NE(box, nullptr);
    instrument->voiceGroups[0].maxNumVoices = 48;
    header->Refresh();
    EXPECT_EQ(box->value.ToDouble(), 48.0);
    instrument->voiceGroups[0].maxNumVoices = 96;
    box->editState = OV::VGX::ValueTyping;
    header->Refresh();
    EXPECT_EQ(box->value.ToDouble(), 48.0) << "the typing is kept";
    box->editState = OV::VGX::ValueIdle;
    header->Refresh();
    EXPECT_EQ(box->value.ToDouble(), 96.0);
    // A committed value reaches the instrument.
    box->SetValue(OV::VGX::ControlValue(200.0f), false, 0, nullptr, true);
    header->OnControlMessage(RackSlotPanel::MaxVoicesField, 100001, nullptr);
    EXPECT_EQ(instrument->voiceGroups[0].maxNumVoices, 200);
}

TEST_F(SlotViews, TheHeaderShowsNameEditStateAndCategoryIcon)
{
    Instrument* piano = Occupy(0, "Piano");
    Occupy(1, "");
    InstHeader* first = ShowSlot(0);
    InstHeader* second = ShowSlot(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    auto name = [](InstHeader* header) {
        return Control<OV::VGX::TextEditControl>(header, InstHeader::NameField)->GetText();
    };
    EXPECT_EQ(name(first), "Piano");
    EXPECT_EQ(name(second), "Empty Instrument");

    for (int32_t edited : {-1, 0, 128, 5 * 128}) {
        SCOPED_TRACE(edited);
        engine->rack.editedAddress = edited;
        first->Refresh();
        second->Refresh();
        EXPECT_EQ(Control<OV::VGX::SwitchControl>(first, RackSlotPanel::EditSwitch)->GetState(), edited == 0 ? 1u : 0u);
        EXPECT_EQ(Control<OV::VGX::SwitchControl>(second, RackSlotPanel::EditSwitch)->GetState(),
                  edited == 128 ? 1u : 0u);
    }

    struct Icon {
        int32_t index;
        bool slotIcon;
        bool shown;
        int32_t picture;
    };
    for (const Icon& c : {Icon{0, false, true, 670}, Icon{1, false, true, 672}, Icon{27, false, true, 698},
                          Icon{28, false, true, 762}, Icon{29, false, true, 992}, Icon{57, false, true, 1020},
                          Icon{58, false, false, 0}, Icon{-1, false, false, 0}, Icon{58, true, true, 925},
                          Icon{3, true, true, 925}}) {
        SCOPED_TRACE(testing::Message() << c.index << (c.slotIcon ? " with the slot's icon" : ""));
        piano->catIconIdx = c.index;
        owner.slotsWithIcon = c.slotIcon ? std::vector<int32_t>{0} : std::vector<int32_t>{};
        first->Refresh();
        auto* icon = Control<OV::VGX::LabelControl>(first, InstHeader::IconLabel);
        EXPECT_EQ(icon->IsVisible(), c.shown);
        if (c.shown) {
            EXPECT_EQ(icon->item.GetPictureId(), c.picture);
        }
    }
}

TEST_F(SlotViews, TheHeadersSwitchesChangeTheSlotAndTheInstrument)
{
    Instrument* piano = Occupy(2, "Piano");
    InstHeader* header = ShowSlot(2);
    ASSERT_NE(header, nullptr);
    InstrumentSlot* slot = engine->rack.GetSlot(2);
    auto click = [header](int32_t id, uint32_t state) {
        if (auto* control = Control<OV::VGX::SwitchControl>(header, id))
            control->SetValue(state);
        header->OnControlMessage(id, 100001, nullptr);
    };

    // The performance switch toggles the instrument's flag and asks for a
    // new layout each time.
    for (bool shown : {true, false}) {
        click(InstHeader::PerformanceSwitch, shown ? 1 : 0);
        EXPECT_EQ(piano->performanceViewShown, shown);
    }
    EXPECT_EQ(owner.layouts, 2);

    click(InstHeader::AuxSendsSwitch, 1);
    EXPECT_TRUE(slot->auxSendsVisible);
    click(InstHeader::AuxSendsSwitch, 0);
    EXPECT_FALSE(slot->auxSendsVisible);

    // The edit switch opens the instrument, deselects the slot and falls
    // back to 0; switched off it closes the editor.
    engine->shownSlot = 2;
    click(RackSlotPanel::EditSwitch, 1);
    EXPECT_EQ(engine->rack.editedAddress, 2 * 128);
    EXPECT_EQ(engine->shownSlot, -1);
    EXPECT_EQ(Control<OV::VGX::SwitchControl>(header, RackSlotPanel::EditSwitch)->GetState(), 0u);
    click(RackSlotPanel::EditSwitch, 0);
    EXPECT_EQ(engine->rack.editedAddress, -1);

    // The size switch shrinks the slot, except in the header above the
    // instrument editor.
    const bool small = slot->smallRackUnit;
    header->highlight = true;
    click(RackSlotPanel::SizeSwitch, 1);
    EXPECT_EQ(slot->smallRackUnit, small);
    header->highlight = false;
    click(RackSlotPanel::SizeSwitch, 1);
    EXPECT_EQ(slot->smallRackUnit, !small);
}

TEST_F(SlotViews, TheHeaderRefreshesOnlyAnInstrumentAndFlattensTheMenusOfABankSlot)
{
    Occupy(1, "Piano");
    InstHeader* header = ShowSlot(1);
    ASSERT_NE(header, nullptr);
    auto* name = Control<OV::VGX::TextEditControl>(header, InstHeader::NameField);
    auto* output = Control<OV::VGX::ButtonMenu>(header, RackSlotPanel::OutputMenu);
    auto* channel = Control<OV::VGX::ButtonMenu>(header, RackSlotPanel::MidiChannelMenu);
    ASSERT_NE(output, nullptr);
    ASSERT_NE(channel, nullptr);
    for (OV::VGX::ButtonMenu* menu : {output, channel}) {
        EXPECT_TRUE(menu->IsEnabled());
        EXPECT_EQ(menu->item.GetMode(), OV::VGX::PanelBorderedPicture);
        EXPECT_EQ(menu->GetPictureId(), InstHeader::MenuPicture);
    }
    // The slot becomes a bank: both menus disabled and drawn fully
    // transparent.
    engine->rack.GetSlot(1)->state = SlotMultiProgram;
    header->Refresh();
    for (OV::VGX::ButtonMenu* menu : {output, channel}) {
        EXPECT_FALSE(menu->IsEnabled());
        EXPECT_EQ(menu->item.GetMode(), OV::VGX::PanelColour);
        EXPECT_EQ(menu->item.GetColor(), 0u);
    }
    engine->rack.GetSlot(1)->state = SlotSingleProgram;
    // An address without instrument leaves everything as it was.
    header->editAddress = 1 * 128 + 5;
    engine->rack.GetInstrument(1 * 128)->name = String("Organ");
    header->Refresh();
    EXPECT_EQ(name->GetText(), "Piano");
    EXPECT_FALSE(output->IsEnabled());
}

TEST_F(SlotViews, ThePatchStepButtonsHandTheHeadersAddressToTheMainController)
{
    Occupy(3, "Piano");
    InstHeader* header = ShowSlot(3);
    ASSERT_NE(header, nullptr);
    header->OnControlMessage(RackSlotPanel::NextSwitch, 100001, nullptr);
    header->OnControlMessage(RackSlotPanel::PreviousSwitch, 100001, nullptr);
    EXPECT_EQ(owner.steps, (std::vector<SlotOwner::Step>{{3 * 128, true, true}, {3 * 128, false, true}}));
    // A header that shows nothing steps nothing.
    header->editAddress = -1;
    header->OnControlMessage(RackSlotPanel::NextSwitch, 100001, nullptr);
    EXPECT_EQ(owner.steps.size(), 2u);
}

TEST_F(SlotViews, ASoloedSlotsHeaderShowsSoloAndEveryOtherHeaderMuteAfterTheBroadcast)
{
    Occupy(0, "Piano");
    Occupy(1, "Organ");
    Occupy(2, "Bass");
    InstHeader* headers[3] = {ShowSlot(0), ShowSlot(1), ShowSlot(2)};
    OpenWindow();
    Ticks(2);
    // The left edge of the solo and mute buttons, below their borders.
    auto soloPixel = [this](int32_t view) { return Pixel(408, view * 72 + 12); };
    auto mutePixel = [this](int32_t view) { return Pixel(408, view * 72 + 44); };
    uint32_t soloBefore[3], muteBefore[3];
    for (int32_t view = 0; view < 3; ++view) {
        soloBefore[view] = soloPixel(view);
        muteBefore[view] = mutePixel(view);
    }

    // A click on slot 1's solo button.
    screen->AdvanceClock(1000);
    screen->InjectButton(window->GetHandle(), 1, true, 414, 72 + 18, 0);
    Ticks(1);
    screen->InjectButton(window->GetHandle(), 1, false, 414, 72 + 18, 0);
    Ticks(2);

    bool silenced = false, soloed = false;
    engine->GetSlotMuteSolo(1, silenced, soloed);
    ASSERT_TRUE(soloed);
    for (int32_t view = 0; view < 3; ++view) {
        SCOPED_TRACE(view);
        const bool soloView = view == 1;
        EXPECT_EQ(Control<OV::VGX::SwitchControl>(headers[view], RackSlotPanel::SoloSwitch)->GetState(),
                  soloView ? 1u : 0u);
        EXPECT_EQ(Control<OV::VGX::SwitchControl>(headers[view], RackSlotPanel::MuteSwitch)->GetState(),
                  soloView ? 0u : 1u);
        EXPECT_EQ(soloPixel(view) != soloBefore[view], soloView);
        EXPECT_EQ(mutePixel(view) != muteBefore[view], !soloView);
    }
}

// The header's two menus show their captions whole: what a caption adds
// to the menu's picture spans the height of its letters inside the menu,
// not a sliver cut off at its bottom edge.
TEST_F(SlotViews, TheHeadersMenusShowTheirCaptionsWhole)
{
    Occupy(0, "Piano");
    InstHeader* header = ShowSlot(0);
    ASSERT_NE(header, nullptr);
    OpenWindow();
    Ticks(2);
    for (int32_t id : {int32_t(RackSlotPanel::OutputMenu), 17}) {
        SCOPED_TRACE(id);
        auto* menu = Control<OV::VGX::ButtonMenu>(header, id);
        ASSERT_NE(menu, nullptr);
        const OV::UIA::Rect rect = menu->GetRect();
        std::vector<uint32_t> shown;
        for (int32_t y = rect.top; y < rect.bottom; ++y)
            for (int32_t x = rect.left; x < rect.right; ++x)
                shown.push_back(Pixel(x, y));
        menu->SetText("");
        menu->Invalidate(0xFFFFFFFF);
        Ticks(2);
        int32_t firstRow = rect.bottom, lastRow = rect.top - 1;
        size_t at = 0;
        for (int32_t y = rect.top; y < rect.bottom; ++y)
            for (int32_t x = rect.left; x < rect.right; ++x)
                if (Pixel(x, y) != shown[at++]) {
                    firstRow = std::min(firstRow, y);
                    lastRow = std::max(lastRow, y);
                }
        EXPECT_GE(lastRow - firstRow + 1, 7) << "rows " << firstRow << ".." << lastRow << " of " << rect.top
                                             << ".." << rect.bottom;
    }
}

TEST_F(SlotViews, TheCompositeIsSeventyTwoHighWithoutPerformanceViewAndGrowsWithIt)
{
    Occupy(0, "Piano");
    ASSERT_NE(ShowSlot(0), nullptr);
    Inst& view = *views.back();
    EXPECT_EQ(view.Layout(false, 0, -1), (OV::UIA::Size{633, 72}));
    EXPECT_FALSE(view.FindControl(Inst::PerfViewControl)->IsVisible());
    EXPECT_TRUE(view.FindControl(Inst::SpacerControl)->IsVisible());
    // Without the script user interface the view takes its whole form.
    EXPECT_EQ(view.Layout(true, 0, 2), (OV::UIA::Size{633, 68 + Inst::FullHeight}));
    EXPECT_TRUE(view.FindControl(Inst::PerfViewControl)->IsVisible());
    EXPECT_FALSE(view.FindControl(Inst::SpacerControl)->IsVisible());
    auto* perf = dynamic_cast<PerfViewSubFormCtrl*>(view.FindControl(Inst::PerfViewControl));
    EXPECT_EQ(perf->scriptSlot, 2);
    EXPECT_EQ(perf->instrumentAddress, 0);
}

TEST_F(SlotViews, TheAuxRowNamesEachBusByTheOutputServingItAndSendsToTheSlot)
{
    Occupy(4, "Piano");
    InstAuxLevelsModule* row = ShowAuxRow(4);
    auto names = [row] {
        std::vector<std::string> texts;
        for (int32_t id = 1; id <= 4; ++id)
            texts.push_back(Control<OV::VGX::LabelControl>(row, id)->GetText());
        return texts;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"aux 1", "aux 2", "aux 3", "aux 4"}));
    // The output serving aux 2 renamed: only its label changes.
    int32_t aux2 = -1;
    for (int32_t k = 0; k < InstrumentRack::OutputCount; ++k)
        if (engine->rack.outputs[k].numChannels > 0 && engine->rack.outputs[k].auxIdx == 1)
            aux2 = k;
    ASSERT_GE(aux2, 0);
    engine->RenameOutput(aux2, "Hall");
    row->Refresh();
    EXPECT_EQ(names(), (std::vector<std::string>{"aux 1", "Hall", "aux 3", "aux 4"}));
    // Every aux output gone: nothing serves a bus.
    for (EngineOutputChannel& output : engine->rack.outputs)
        if (output.auxIdx >= 0)
            output.numChannels = 0;
    row->Refresh();
    EXPECT_EQ(names(), (std::vector<std::string>(4, "???")));
    // The faders still write the slot's send levels.
    EXPECT_EQ(row->GetEditAddress(), 4 * 128);
    auto* fader = Control<ComboFader>(row, 102);
    ASSERT_NE(fader, nullptr);
    fader->SetValue(0.5f);
    ComboFaderEvent event{1000, nullptr, 0, 0, fader, 1, true};
    row->OnControlMessage(102, 100001, &event);
    EXPECT_NE(engine->rack.auxSendLevel[4][2], 0.0f);
    EXPECT_EQ(engine->rack.auxSendLevel[4][0], 0.0f);
}

} // namespace
