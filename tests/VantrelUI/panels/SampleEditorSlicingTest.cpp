// The wave editor's slicing controls on the headless window system:
// the covers and disabled tools of a zone without slices, "Active" with
// and without a copy of the group, the answers to its questions and the
// DFD mode, the slice tools of the waveform, the detection sensitivity
// (a drag holds the rack slot until its final change) and the expansion
// through the "Slice Expand" dialog, cancelled or carried out with the
// MIDI timing template.
#include "tests/VantrelUI/panels/SampleEditorTesting.h"

#include "VantrelUI/base/Dialogs/FileDialogRequest.h"
#include "VantrelUI/rack/SliceExpandDialog.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSettings.h"
#include "engine/model/InstrumentSlot.h"
#include "tests/engine/EditorRecorder.h"
#include "tests/engine/EngineFixture.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Controls/SelectorControl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using SampleEditorTesting::SampleEditorWindow;

namespace SampleEditorSlicingTesting {

using Ids = SampleEditorModule;

constexpr int32_t BeatMachine = PlaybackSliceMachine;
constexpr const char* ModeQuestion = "Change playback mode to beat machine?";
constexpr const char* DfdQuestion = "Cannot slice in DFD mode. Switch group to beat machine?";
constexpr const char* DuplicateNote = "\n(this requires duplicating the current group)";
constexpr const char* DiscardQuestion = "Discard all slices?\n(playback mode must be switched back to sampler)";

class Slicing : public SampleEditorWindow {
protected:
    void SetUp() override
    {
        SampleEditorWindow::SetUp();
        keptBaseKey = GetPreferences().sliceDlgMappingBaseKey;
        chosen.clear();
        chooserModes.clear();
        FileDialogRequest::SetPresenter(&Chooser);
    }
    void TearDown() override
    {
        FileDialogRequest::SetPresenter(nullptr);
        GetPreferences().sliceDlgMappingBaseKey = keptBaseKey;
        SampleEditorWindow::TearDown();
    }

    static bool Chooser(FileDialogRequest& request, const Path& suggested)
    {
        chooserModes.push_back(request.mode);
        suggestions.push_back(suggested.GetFileNamePath().GetDisplayText().Text());
        if (chosen.empty())
            return false;
        request.result = NativePath(chosen.front());
        chosen.erase(chosen.begin());
        return true;
    }

    // A zone of group 0 on a mono WAV of one second: four loud bursts in
    // silence, so that the detection finds slices.
    int32_t AddBurstZone(const std::string& name)
    {
        std::vector<int16_t> data(44100, 0);
        for (int32_t burst = 0; burst < 4; ++burst)
            for (int32_t f = 0; f < 2000; ++f)
                data[size_t(burst * 11025 + 200 + f)] = int16_t(((f * 37) % 200 - 100) * 250 * (2000 - f) / 2000);
        const std::string file = scratch / name;
        WriteTestWav(file, 44100, 1, data);
        const int32_t z = engine->AddSampleZone(Address, NativePath(file), 0, false);
        EXPECT_GE(z, 0);
        if (instrument->masterZoneIdx < 0)
            instrument->masterZoneIdx = z;
        return z;
    }
    int32_t Slices(int32_t z) { return engine->GetZoneSliceCount(Address, z); }
    int32_t ModeOf(int32_t g) { return instrument->GetGroup(g)->playbackMode.type; }
    OV::VGX::SwitchControl* Button(int32_t id) { return dynamic_cast<OV::VGX::SwitchControl*>(Find(id)); }
    // "Active" pressed or released by the user.
    void SetActive(bool on) { Click(Ids::SlicingSwitch, on ? 1 : 0); }
    OV::VGX::SelectorControl* Knob() { return dynamic_cast<OV::VGX::SelectorControl*>(Find(Ids::SensitivityKnob)); }
    // The knob moved to value, its change caused by an event of the code
    // (a button change with its action).
    void Turn(float value, uint32_t cause, int32_t action)
    {
        Knob()->SetValue(value);
        OV::UIA::MouseButtonEvent mouse{0, 0, 0, 1, action};
        OV::VGX::SelectorNotification record{cause, &mouse, 0, value};
        context->Lock();
        editor->OnControlMessage(Ids::SensitivityKnob, 100001, &record);
        context->Unlock();
    }
    int32_t SlotSuspensions() { return engine->rack.GetSlot(Address / 128)->suspendCount; }

    int32_t keptBaseKey = 36;
    static inline std::vector<std::string> chosen;
    static inline std::vector<int32_t> chooserModes;
    static inline std::vector<std::string> suggestions;
};

} // namespace SampleEditorSlicingTesting

using SampleEditorSlicingTesting::Slicing;
using namespace SampleEditorSlicingTesting;

TEST_F(Slicing, WithoutSlicesTheToolsAreCoveredAndDisabledWithSlicesTheyAreOpen)
{
    const int32_t z = AddBurstZone("beat.wav");
    ShowEditor();
    for (bool sliced : {false, true}) {
        SCOPED_TRACE(sliced ? "sliced" : "not sliced");
        if (sliced) {
            ASSERT_EQ(engine->SliceZoneIfUnsliced(Address, z, 0.4f), 1);
            ASSERT_GT(Slices(z), 0);
            Refresh();
        }
        for (int32_t id : Ids::SliceCovers) {
            ASSERT_NE(Find(id), nullptr) << id;
            EXPECT_EQ(Find(id)->IsVisible(), !sliced) << id;
            EXPECT_EQ(Find(id)->IsEnabled(), !sliced) << id;
        }
        for (int32_t id : {Ids::AddToolSwitch, Ids::RemoveToolSwitch, Ids::FlagToolSwitch, Ids::SensitivityKnob,
                           Ids::ExpandSlicesSwitch}) {
            ASSERT_NE(Find(id), nullptr) << id;
            EXPECT_EQ(Find(id)->IsEnabled(), sliced) << id;
        }
        EXPECT_EQ(Button(Ids::SlicingSwitch)->GetState(), sliced ? 1u : 0u);
    }
    // Each cover lies exactly over its control.
    const std::pair<int32_t, int32_t> covers[] = {{7, Ids::AddToolSwitch},
                                                  {11, Ids::RemoveToolSwitch},
                                                  {12, Ids::FlagToolSwitch},
                                                  {13, Ids::SensitivityKnob},
                                                  {30, Ids::ExpandSlicesSwitch}};
    for (auto [cover, control] : covers) {
        const OV::UIA::Rect a = Find(cover)->GetRect(), b = Find(control)->GetRect();
        EXPECT_TRUE(a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom) << cover;
    }
}

TEST_F(Slicing, ActiveAsksAndSwitchesTheGroupOrACopyOfItToTheBeatMachine)
{
    enum Setup {
        Alone,
        WithUnslicedNeighbour,
        Streamed,
        Skipping,
        SkippingWithNeighbour,
        AlreadySliced,
        InBeatMachine
    };
    struct Case {
        const char* what;
        Setup setup;
        int answer;
        std::vector<std::string> asked;
        bool sliced;
        int32_t groups;
        // Mode of the zone's group afterwards, and of group 0.
        int32_t zoneGroupMode, firstGroupMode;
        bool undo;
    };
    const std::string dup = std::string(ModeQuestion) + DuplicateNote;
    const Case cases[] = {
        {"alone, Yes", Alone, OV::GP::AnswerYes, {ModeQuestion}, true, 1, BeatMachine, BeatMachine, true},
        {"alone, No: sliced all the same", Alone, OV::GP::AnswerNo, {ModeQuestion}, true, 1, PlaybackSampler,
         PlaybackSampler, true},
        {"neighbour, Yes: a copy of the group", WithUnslicedNeighbour, OV::GP::AnswerYes, {dup}, true, 2,
         BeatMachine, PlaybackSampler, true},
        {"neighbour, No", WithUnslicedNeighbour, OV::GP::AnswerNo, {dup}, true, 1, PlaybackSampler,
         PlaybackSampler, true},
        {"DFD, No: nothing detected", Streamed, OV::GP::AnswerNo, {DfdQuestion}, false, 1, PlaybackStreaming,
         PlaybackStreaming, false},
        {"DFD, Yes", Streamed, OV::GP::AnswerYes, {DfdQuestion}, true, 1, BeatMachine, BeatMachine, true},
        {"skip flag: no question", Skipping, OV::GP::AnswerNo, {}, true, 1, BeatMachine, BeatMachine, true},
        {"skip flag, but a copy is needed", SkippingWithNeighbour, OV::GP::AnswerNo, {dup}, true, 1,
         PlaybackSampler, PlaybackSampler, true},
        {"already sliced: nothing changes, the skip flag still goes", AlreadySliced, OV::GP::AnswerYes, {}, true, 1,
         PlaybackSampler, PlaybackSampler, false},
        {"beat machine already: no question, sliced", InBeatMachine, OV::GP::AnswerNo, {}, true, 1, BeatMachine,
         BeatMachine, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const int32_t z = AddBurstZone("beat.wav");
        if (c.setup == WithUnslicedNeighbour || c.setup == SkippingWithNeighbour)
            AddBurstZone("other.wav");
        Group* group = instrument->GetGroup(0);
        if (c.setup == Streamed)
            group->playbackMode.type = PlaybackStreaming;
        if (c.setup == Skipping || c.setup == SkippingWithNeighbour || c.setup == AlreadySliced)
            group->skipSliceQuestion = 1;
        if (c.setup == InBeatMachine)
            group->playbackMode.type = BeatMachine;
        if (c.setup == AlreadySliced) {
            ASSERT_EQ(engine->SliceZoneIfUnsliced(Address, z, 0.4f), 1);
        }
        ShowEditor();
        Use(z);
        answer = c.answer;
        SetActive(true);
        EXPECT_EQ(messages, c.asked);
        EXPECT_EQ(Slices(z) > 0, c.sliced);
        EXPECT_EQ(Button(Ids::SlicingSwitch)->GetState(), c.sliced ? 1u : 0u);
        ASSERT_EQ(instrument->GetGroupCount(), c.groups);
        const int32_t g = ZoneOf(z).groupIndex;
        EXPECT_EQ(g, c.groups - 1);
        EXPECT_EQ(ModeOf(g), c.zoneGroupMode);
        EXPECT_EQ(ModeOf(0), c.firstGroupMode);
        if (c.groups > 1)
            EXPECT_EQ(instrument->activeGroupIdx, g) << "the copy is the edited group";
        for (int32_t i = 0; i < instrument->GetGroupCount(); ++i)
            EXPECT_EQ(instrument->GetGroup(i)->skipSliceQuestion, 0) << i;
        EXPECT_EQ(LastUndoAction(), c.undo ? 20 : -1);
    }
}

using SlicingThreads = Slicing;

// "Active" asks its question without the load lock, with the editor busy
// so that no notice rebuilds the views meanwhile: a load on another thread
// (the worker's, for a script) may change the instrument while the user
// answers, and the answer holds only for what it was asked about. A load
// read anew into the instrument the slot keeps makes its group and zone
// again where the heap freed the old ones: the answer does not hold for
// them either.
TEST_F(SlicingThreads, ActiveAsksWithoutTheLoadLockAndItsAnswerHoldsOnlyForWhatItAskedAbout)
{
    enum Change { Nothing, Replaced, Streamed, Reloaded };
    struct Case {
        const char* what;
        bool on;
        Change change;
        std::vector<std::string> asked;
        bool sliced;
        int32_t mode;
    };
    const Case cases[] = {
        {"on, Yes", true, Nothing, {ModeQuestion}, true, BeatMachine},
        {"off, Yes", false, Nothing, {DiscardQuestion}, false, PlaybackSampler},
        {"on, the instrument replaced meanwhile: nothing done", true, Replaced, {ModeQuestion}, false,
         PlaybackSampler},
        {"on, the group put in DFD mode meanwhile: asked again about it", true, Streamed,
         {ModeQuestion, DfdQuestion}, true, BeatMachine},
        {"on, the instrument read anew into its objects meanwhile: asked again about it", true, Reloaded,
         {ModeQuestion, ModeQuestion}, true, BeatMachine},
    };
    static std::function<void()> whileUp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const int32_t z = AddBurstZone("beat.wav");
        if (!c.on) {
            instrument->GetGroup(0)->playbackMode.type = BeatMachine;
            ASSERT_EQ(engine->SliceZoneIfUnsliced(Address, z, 0.4f), 1);
        }
        ShowEditor();
        Use(z);
        AttachedEditorRecorder gui(*engine);
        answer = OV::GP::AnswerYes;
        bool lockTaken = false;
        bool sameObjects = false;
        int busyWhileAsked = 0;
        whileUp = [&] {
            busyWhileAsked = gui.gui.depth;
            // A load's thread: it finds the load lock free, or gives up.
            std::thread load([&] {
                std::unique_lock<std::recursive_mutex> loading(engine->loadMutex, std::try_to_lock);
                lockTaken = loading.owns_lock();
                if (!lockTaken)
                    return;
                if (c.change == Replaced) {
                    engine->UnloadSlot(Address / 128);
                    AddInstrument(*engine, Address)->EnsureGroup();
                }
                if (c.change == Streamed)
                    engine->rack.GetInstrument(Address)->GetGroup(0)->playbackMode.type = PlaybackStreaming;
                if (c.change == Reloaded) {
                    const Zone* zone = instrument->GetZone(z);
                    const Group* group = instrument->GetGroup(0);
                    engine->rack.CreateInstrument(Address, false);
                    instrument->EnsureGroup();
                    instrument->masterZoneIdx =
                        engine->AddSampleZone(Address, NativePath(scratch / "beat.wav"), 0, false);
                    sameObjects = engine->rack.GetInstrument(Address) == instrument && instrument->masterZoneIdx == z &&
                                  instrument->GetZone(z) == zone && instrument->GetGroup(0) == group;
                }
            });
            load.join();
        };
        OV::GP::SetMessagePresenter([](const char* title, const char* text, const int* buttons, int count,
                                       int preset, int icon) {
            if (whileUp)
                std::exchange(whileUp, {})();
            return RecordBox(title, text, buttons, count, preset, icon);
        });
        SetActive(c.on);
        EXPECT_TRUE(lockTaken) << "the load waited for the user's answer";
        if (c.change == Reloaded) {
            EXPECT_TRUE(sameObjects) << "the heap gave the new zone or group another place: only the addresses told";
        }
        EXPECT_EQ(busyWhileAsked, 1);
        EXPECT_EQ(gui.gui.depth, 0);
        EXPECT_EQ(messages, c.asked);
        Instrument* now = engine->rack.GetInstrument(Address);
        ASSERT_NE(now, nullptr);
        if (c.change == Replaced) {
            EXPECT_EQ(now->GetZoneCount(), 0);
            EXPECT_EQ(now->GetGroupCount(), 1);
            EXPECT_EQ(LastUndoAction(), -1);
            continue;
        }
        EXPECT_EQ(Slices(z) > 0, c.sliced);
        EXPECT_EQ(now->GetGroup(0)->playbackMode.type, c.mode);
        // This test's load into the instrument drops its undo history and,
        // unlike a product load, starts no fresh one: an instrument without
        // one records no step for the switch after it.
        EXPECT_EQ(LastUndoAction(), c.change == Reloaded ? -1 : 20);
    }
    whileUp = {};
}

TEST_F(Slicing, ActiveOffDiscardsTheSlicesOnlyWhenTheUserAgrees)
{
    struct Case {
        const char* what;
        bool sliced;
        int answer;
        bool asked, slicedAfter;
        int32_t mode;
    };
    const Case cases[] = {
        {"no slices: nothing", false, OV::GP::AnswerYes, false, false, BeatMachine},
        {"slices, No: kept", true, OV::GP::AnswerNo, true, true, BeatMachine},
        {"slices, Yes: gone, sampler mode", true, OV::GP::AnswerYes, true, false, PlaybackSampler},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const int32_t z = AddBurstZone("beat.wav");
        instrument->GetGroup(0)->playbackMode.type = BeatMachine;
        if (c.sliced)
            ASSERT_EQ(engine->SliceZoneIfUnsliced(Address, z, 0.4f), 1);
        ShowEditor();
        Use(z);
        answer = c.answer;
        SetActive(false);
        EXPECT_EQ(messages, c.asked ? std::vector<std::string>{DiscardQuestion} : std::vector<std::string>{});
        EXPECT_EQ(Slices(z) > 0, c.slicedAfter);
        EXPECT_EQ(Button(Ids::SlicingSwitch)->GetState(), c.slicedAfter ? 1u : 0u);
        EXPECT_EQ(ModeOf(0), c.mode);
        EXPECT_EQ(LastUndoAction(), c.sliced && c.answer == OV::GP::AnswerYes ? 20 : -1);
    }
}

TEST_F(Slicing, AToolSwitchChoosesItsToolAndReleasesTheOthers)
{
    const int32_t z = AddBurstZone("beat.wav");
    ASSERT_EQ(engine->SliceZoneIfUnsliced(Address, z, 0.4f), 1);
    ShowEditor();
    WaveFormDisplay* display = editor->GetWaveForm()->GetDisplay();
    struct Step {
        int32_t id;
        uint32_t state;
        int32_t tool;
        uint32_t add, remove, flag;
    };
    const Step steps[] = {
        {Ids::AddToolSwitch, 1, WaveFormDisplay::SliceToolAdd, 1, 0, 0},
        {Ids::RemoveToolSwitch, 1, WaveFormDisplay::SliceToolRemove, 0, 1, 0},
        {Ids::FlagToolSwitch, 1, WaveFormDisplay::SliceToolFlag, 0, 0, 1},
        {Ids::FlagToolSwitch, 0, WaveFormDisplay::SliceToolNone, 0, 0, 0},
        {Ids::AddToolSwitch, 1, WaveFormDisplay::SliceToolAdd, 1, 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.id << " -> " << s.state);
        Click(s.id, s.state);
        EXPECT_EQ(display->sliceTool, s.tool);
        EXPECT_EQ(Button(Ids::AddToolSwitch)->GetState(), s.add);
        EXPECT_EQ(Button(Ids::RemoveToolSwitch)->GetState(), s.remove);
        EXPECT_EQ(Button(Ids::FlagToolSwitch)->GetState(), s.flag);
    }
}

TEST_F(Slicing, TheSensitivityDetectsAgainAndADragHoldsTheSlotUntilItsFinalChange)
{
    const int32_t z = AddBurstZone("beat.wav");
    ASSERT_EQ(engine->SliceZoneIfUnsliced(Address, z, 0.4f), 1);
    ShowEditor();
    Use(z);
    const int32_t idle = SlotSuspensions();
    struct Step {
        const char* what;
        uint32_t cause;
        int32_t action;
        bool held;
        // Steps in the history afterwards; -1 not checked.
        int32_t undoSteps;
    };
    const Step steps[] = {
        {"press", OV::UIA::EventMouseButton, 1, true, 0},
        {"move", OV::UIA::EventMouseMove, 0, true, 0},
        {"release", OV::UIA::EventMouseButton, 2, false, 1},
        // A wheel notch is a finished change of its own.
        {"wheel", OV::UIA::EventMouseWheel, 0, false, -1},
    };
    float value = 0.2f;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        value += 0.15f;
        Turn(value, s.cause, s.action);
        EXPECT_EQ(SlotSuspensions() > idle, s.held);
        // A state equal to the last one adds no step to the history.
        if (s.undoSteps >= 0)
            EXPECT_EQ(UndoSteps(), s.undoSteps);
        EXPECT_GT(Slices(z), 0);
    }
    EXPECT_EQ(LastUndoAction(), 7);
}

TEST_F(Slicing, ExpandingAsksTheDialogAndCancelChangesNothingButTheViewsHearOfIt)
{
    const int32_t z = AddBurstZone("beat.wav");
    ASSERT_EQ(engine->SliceZoneIfUnsliced(Address, z, 0.4f), 1);
    const int32_t slices = Slices(z);
    ASSERT_GT(slices, 1);
    ShowEditor();
    Use(z);
    enum Way { Cancel, CloseBox, ExpandWithoutFile, ExpandWithFile };
    struct Case {
        const char* what;
        Way way;
        bool expanded, chooser, written;
    };
    const Case cases[] = {
        {"Cancel", Cancel, false, false, false},
        {"close box", CloseBox, false, false, false},
        {"Expand!, the file chooser cancelled", ExpandWithoutFile, true, true, false},
        {"Expand!, a MIDI file chosen", ExpandWithFile, true, true, true},
    };
    const std::string midi = scratch / "timing.mid";
    // Where the dialog's two buttons lie, and the base key it remembers.
    OV::UIA::Point cancelAt, expandAt;
    {
        SliceExpandDialog probe(&resources, -1, -1, 1000.0);
        const OV::UIA::Rect cancel = probe.GetForm().FindControl(SliceExpandForm::CancelButton)->GetRect();
        const OV::UIA::Rect expand = probe.GetForm().FindControl(SliceExpandForm::ExpandButton)->GetRect();
        cancelAt = {(cancel.left + cancel.right) / 2, (cancel.top + cancel.bottom) / 2};
        expandAt = {(expand.left + expand.right) / 2, (expand.top + expand.bottom) / 2};
    }
    GetPreferences().sliceDlgMappingBaseKey = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chooserModes.clear();
        suggestions.clear();
        if (c.way == ExpandWithFile)
            chosen = {midi};
        const int32_t groups = instrument->GetGroupCount();
        const int32_t zones = instrument->GetZoneCount();
        context->DeliverPendingNotifications(true);
        std::string title;
        screen->ScriptModalLoop([&] {
            screen->Dispatch();
            const window::WindowId surface = screen->Focused();
            title = screen->GetTitle(screen->GetParent(surface));
            if (c.way == CloseBox) {
                screen->InjectCloseRequest(screen->GetParent(surface));
                return;
            }
            const OV::UIA::Point at = c.way == Cancel ? cancelAt : expandAt;
            screen->InjectButton(surface, 1, true, at.x, at.y);
            screen->InjectButton(surface, 1, false, at.x, at.y);
            screen->Dispatch();
        });
        Click(Ids::ExpandSlicesSwitch);
        EXPECT_EQ(title, "Slice Expand");
        // One group with one zone for each slice between the boundaries.
        EXPECT_EQ(instrument->GetGroupCount(), groups + (c.expanded ? slices - 1 : 0));
        EXPECT_EQ(instrument->GetZoneCount(), zones + (c.expanded ? slices - 1 : 0));
        if (c.expanded) {
            const Zone* first = instrument->GetZone(zones);
            EXPECT_EQ(first->lowKey, 60) << "the remembered base key";
        }
        EXPECT_EQ(chooserModes, c.chooser ? std::vector<int32_t>{9} : std::vector<int32_t>{});
        if (c.chooser)
            EXPECT_EQ(suggestions, std::vector<std::string>{"beat.mid"});
        EXPECT_EQ(std::filesystem::exists(midi), c.written);
        if (c.written) {
            // Named after the chosen file, one note per slice.
            EXPECT_EQ(RunPython("import mido\nsong = mido.MidiFile('" + midi +
                                "')\nnames = [m.name for t in song.tracks for m in t if m.type == 'track_name']\n"
                                "notes = sum(1 for t in song.tracks for m in t if m.type == 'note_on' and m.velocity)\n"
                                "print(names, notes)\n"),
                      "['timing'] " + std::to_string(slices - 1) + "\n");
        }
        EXPECT_GT(context->GetPendingCount(), 0u) << "the other panels hear of it";
    }
}

// The expansion reads its zone under the load lock and runs its dialog
// without it, with the editor busy; a load on another thread (the worker's,
// for a script) meanwhile leaves nothing to expand: neither an instrument
// that replaced the old one, whose samples were purged (the old sample's
// name is not read), nor the instrument read anew into the object the slot
// keeps, whose new zone the engine's heap puts where the old one was, on
// the sample the pool kept: the addresses alone would take it for the zone
// asked about.
TEST_F(SlicingThreads, ExpandingLooksItsZoneUpAgainAfterTheDialog)
{
    struct Case {
        const char* what;
        bool replaced;
    };
    const Case cases[] = {
        {"replaced by another instrument on another sample", true},
        {"read anew into the instrument it was", false},
    };
    // Put back on every way out, a failed row's ASSERT too, so that the
    // tests after it see the preference as it was.
    struct KeptSaveMidi {
        bool kept = GetPreferences().sliceDlgSaveMIDI;
        ~KeptSaveMidi() { GetPreferences().sliceDlgSaveMIDI = kept; }
    } keptSaveMidi;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const int32_t z = AddBurstZone("beat.wav");
        ASSERT_EQ(engine->SliceZoneIfUnsliced(Address, z, 0.4f), 1);
        const std::string other = scratch / "other.wav";
        std::filesystem::copy_file(scratch / "beat.wav", other, std::filesystem::copy_options::overwrite_existing);
        ShowEditor();
        Use(z);
        OV::UIA::Point expandAt;
        {
            SliceExpandDialog probe(&resources, -1, -1, 1000.0);
            const OV::UIA::Rect expand = probe.GetForm().FindControl(SliceExpandForm::ExpandButton)->GetRect();
            expandAt = {(expand.left + expand.right) / 2, (expand.top + expand.bottom) / 2};
        }
        GetPreferences().sliceDlgSaveMIDI = true;
        chosen = {scratch / "timing.mid"};
        AttachedEditorRecorder gui(*engine);
        bool lockTaken = false;
        bool sameObjects = false;
        int busyInDialog = 0;
        screen->ScriptModalLoop([&] {
            screen->Dispatch();
            busyInDialog = gui.gui.depth;
            std::thread load([&] {
                std::unique_lock<std::recursive_mutex> loading(engine->loadMutex, std::try_to_lock);
                lockTaken = loading.owns_lock();
                if (!lockTaken)
                    return;
                const Zone* zone = instrument->GetZone(z);
                const Sample* sample = zone->sample;
                if (c.replaced) {
                    engine->UnloadSlot(Address / 128);
                    engine->samplePool.PurgeUnused();
                    AddInstrument(*engine, Address);
                } else {
                    engine->rack.CreateInstrument(Address, false);
                }
                Instrument* now = engine->rack.GetInstrument(Address);
                now->EnsureGroup();
                const int32_t made = engine->AddSampleZone(
                    Address, NativePath(c.replaced ? other : scratch / "beat.wav"), 0, false);
                now->masterZoneIdx = made;
                engine->SliceZoneIfUnsliced(Address, made, 0.4f);
                sameObjects = now == instrument && made == z && now->GetZone(z) == zone &&
                              now->GetZone(z)->sample == sample;
            });
            load.join();
            const window::WindowId surface = screen->Focused();
            screen->InjectButton(surface, 1, true, expandAt.x, expandAt.y);
            screen->InjectButton(surface, 1, false, expandAt.x, expandAt.y);
            screen->Dispatch();
        });
        Click(Ids::ExpandSlicesSwitch);
        EXPECT_TRUE(lockTaken);
        if (!c.replaced) {
            EXPECT_TRUE(sameObjects) << "the heap gave the new zone another place: only the addresses told";
        }
        EXPECT_EQ(busyInDialog, 1);
        EXPECT_EQ(gui.gui.depth, 0);
        const Instrument* now = engine->rack.GetInstrument(Address);
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now->GetGroupCount(), 1) << "the new instrument's zone is not expanded";
        EXPECT_EQ(now->GetZoneCount(), 1);
        EXPECT_TRUE(chooserModes.empty());
        EXPECT_FALSE(std::filesystem::exists(scratch / "timing.mid"));
    }
}

// Each change of the sensitivity looks its zone up under the load lock: a
// load on another thread (the worker's, for a script) frees the edited
// instrument and makes it again, round after round, while the knob is
// dragged; the drag's final change gives the slot back.
TEST_F(SlicingThreads, TheSensitivityDragAndALoadOfItsInstrumentTakeTurns)
{
    const int32_t z = AddBurstZone("beat.wav");
    ASSERT_EQ(engine->SliceZoneIfUnsliced(Address, z, 0.4f), 1);
    // Kept while the load's instruments come and go.
    Sample* sample = engine->samplePool.AddReference(ZoneOf(z).sample);
    ShowEditor();
    Use(z);
    std::atomic<bool> done{false};
    std::thread load([&] {
        for (int32_t round = 0; round < 200; ++round) {
            std::lock_guard<std::recursive_mutex> loading(engine->loadMutex);
            engine->rack.RemoveInstrument(Address, false);
            engine->rack.AddNewInstrument(Address);
            Instrument& made = *engine->rack.GetInstrument(Address);
            made.EnsureGroup();
            made.GetZone(made.AddZone(0))->sample = engine->samplePool.AddReference(sample);
            made.masterZoneIdx = 0;
        }
        done = true;
    });
    int32_t turns = 0;
    for (float value = 0.2f; !done; value = value < 0.8f ? value + 0.01f : 0.2f, ++turns)
        Turn(value, OV::UIA::EventMouseMove, 0);
    load.join();
    Turn(0.4f, OV::UIA::EventMouseButton, 2);
    EXPECT_GT(turns, 0);
    EXPECT_EQ(SlotSuspensions(), 0);
    EXPECT_GT(Slices(0), 0);
    engine->samplePool.Release(sample, false);
}

// "Active" on a zone without slices, whose detection throws (memory that
// runs out; the throw comes from the first suspension taken inside the one
// the switch holds): the engine sounds again.
TEST_F(Slicing, ActiveWhoseDetectionThrowsLeavesTheEngineSuspendedNoLonger)
{
    const int32_t z = AddBurstZone("beat.wav");
    // No question and no switch of the mode: the detection is all it does.
    instrument->GetGroup(0)->playbackMode.type = BeatMachine;
    ShowEditor();
    Use(z);
    int32_t thrown = 0;
    engine->SetSuspensionStartHook([&] {
        if (engine->IsSuspended()) {
            ++thrown;
            throw std::runtime_error("the detection ran out of memory");
        }
    });
    context->Lock();
    EXPECT_THROW(editor->SetSlicingActive(true), std::runtime_error);
    context->Unlock();
    engine->SetSuspensionStartHook({});
    EXPECT_EQ(thrown, 1);
    EXPECT_FALSE(engine->IsSuspended());
    EXPECT_EQ(SlotSuspensions(), 0);
}
