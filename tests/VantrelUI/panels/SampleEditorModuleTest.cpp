// The wave editor panel: its controls wired, the information labels, the
// six value fields with their drag rules and undo steps, the loop slots,
// the loop-mode menu and what choosing a mode does, the tuning knob,
// previews, the previous and next sample, the waveform's notices, the path
// hint and the floating window's shift.
#include "engine/core/Engine.h"
#include "engine/model/Instrument.h"
#include "tests/VantrelUI/panels/SampleEditorTesting.h"
#include "vgx/src/Controls/SubFormControl.h"

#include <gtest/gtest.h>

#include <filesystem>

using SampleEditorTesting::MenuRow;
using SampleEditorTesting::SampleEditorWindow;
using Ids = SampleEditorModule;

// Gives the fixture's helpers a suite of their own. The tests mostly write zones straight into the
// engine, bring the editor up to date with ShowEditor, Use or Refresh, and then act through Edit,
// Choose or Click before they read the model and the controls. The order matters, since a plain
// assignment to a zone's field goes past the editor.
class SampleEditorTest : public SampleEditorWindow {};

TEST_F(SampleEditorTest, RealizingWiresEveryControlAndTheWaveform)
{
    ShowEditor();
    for (int32_t id : {1, 3, 4, 5, 17, 36, 38, 39, 43, 46, 66, 95, 119, 26, 67, 68, 69, 70, 79, 47, 80, 81, 82, 83,
                       84, 85, 86, 15, 16, 19, 24, 31}) {
        OV::VGX::Control* control = Find(id);
        // An assertion rather than an expectation, because the next line dereferences the control.
        ASSERT_NE(control, nullptr) << id;
        EXPECT_FALSE(control->focusable) << id;
    }
    WaveFormForm* wave = editor->GetWaveForm();
    EXPECT_EQ(wave->owner, editor);
    // The waveform's callback is static, so it reaches its panel only through this context; the
    // notices test passes the same pointer by hand.
    EXPECT_EQ(wave->eventContext, editor);
    // The loop's start, end, count and cross-fade fields and the sample's start and end fields
    // must report changes while they are dragged. Without this flag the unfinished edits of the
    // drag test would have no counterpart in real use.
    for (int32_t id : {67, 68, 69, 70, 95, 119})
        EXPECT_TRUE(editor->GetField(id)->GetFieldForm()->alwaysUpdate) << id;
    EXPECT_EQ(editor->GetTuningKnob()->GetCaption(), std::optional<std::string>("\xB1"));
}

TEST_F(SampleEditorTest, WithoutAZoneEverythingIsEmptyAndInert)
{
    ShowEditor();
    // The row's id is -1, which no loop mode uses, and its text ends in two spaces like the real
    // rows of this menu; the other three menus have the placeholder without them.
    EXPECT_EQ(Rows(Ids::LoopModeMenu), (std::vector<MenuRow>{{"<no zone selected>  ", -1, 0}}));
    for (int32_t id : {Ids::ViewMenu, Ids::SnapMenu, Ids::CommandMenu})
        EXPECT_EQ(Rows(id), (std::vector<MenuRow>{{"<no zone selected>", -1, 0}})) << id;
    for (int32_t id : {15, 16, 19, 24})
        EXPECT_EQ(LabelText(id), "-") << id;
    for (int32_t id : {67, 68, 69, 70, 95, 119})
        EXPECT_TRUE(Box(id)->undefined) << id;
    EXPECT_EQ(editor->GetTuningKnob()->GetKnobForm() != nullptr, true);
    // The placeholder can still be chosen and the switches still be clicked. Each of these three
    // actions has to find that there is no zone and leave both the undo history and the preview
    // untouched.
    Choose(Ids::LoopModeMenu, -1);
    Click(Ids::LoopSwitches[2]);
    Click(Ids::PlaySwitch);
    EXPECT_EQ(UndoSteps(), 0);
    EXPECT_EQ(engine->preview.sample, nullptr);
}

TEST_F(SampleEditorTest, TheLabelsShowTheSampleNameDepthRateAndLength)
{
    // With the engine at the sample's own rate, 44100 frames last exactly one second, the value
    // the length label is compared with below.
    engine->SetSampleRate(44100.0f);
    AddZone(44100, "long name.wav");
    ShowEditor();
    EXPECT_EQ(LabelText(Ids::PathLabel), "long name.wav");
    EXPECT_EQ(LabelText(Ids::BitsLabel), "16");
    EXPECT_EQ(LabelText(Ids::RateLabel), "44100");
    // The expected text comes from the same formatter the engine code offers, so the test fixes
    // the duration of 1.0 and leaves its notation open.
    String duration;
    duration.FormatDuration(1.0f);
    EXPECT_EQ(LabelText(Ids::LengthLabel), duration.Text());
    EXPECT_EQ(Box(Ids::SampleStartField)->value.ToInt(), 0);
    // The field shows an absolute frame, here the full length, although the zone itself stores its
    // end relative to the last frame.
    EXPECT_EQ(Box(Ids::SampleEndField)->value.ToInt(), 44100);
}

TEST_F(SampleEditorTest, DraggingALoopPointKeepsTheOtherAndRecordsOneUndoStepWhenFinished)
{
    // A row drags to one value and releases at another; start and end are the loop's bounds after
    // the release. The action is the undo code expected, 1 for a moved start and 2 for a moved
    // end.
    struct Case {
        int32_t field;
        double dragged;
        double released;
        int32_t start, end;
        int32_t action;
    };
    ShowEditor();
    // Loop 1000..3000.
    for (Case c : {Case{Ids::LoopStartField, 1500, 2999, 2996, 3000, 1},
                   Case{Ids::LoopStartField, 500, 200, 200, 3000, 1},
                   Case{Ids::LoopEndField, 2500, 1001, 1000, 1004, 2},
                   Case{Ids::LoopEndField, 3500, 4000, 1000, 4000, 2}}) {
        SCOPED_TRACE(c.field);
        const int32_t z = AddZone(10000);
        SetLoop(z, 0, 1000, 2000, SampleLoopUntilEnd);
        ZoneOf(z).selectedLoopIdx = 0;
        Use(z);
        // The last argument tells whether the change is final. False stands for a drag still under
        // way, which already moves the loop in the zone.
        Edit(c.field, c.dragged, false);
        // A reference, so the checks after the release read the loop's new values without fetching
        // it again.
        const SampleLoop& loop = ZoneOf(z).loops[0];
        // The loop is stored as start and length, so moving the start has to change both: at 1500
        // the length becomes 1500, at 500 it becomes 2500, and the sum stays 3000.
        if (c.field == Ids::LoopStartField)
            EXPECT_EQ(loop.loopStart + loop.loopLength, 3000) << "the end stays while the start moves";
        else
            EXPECT_EQ(loop.loopStart, 1000) << "the start stays while the end moves";
        // The row before left one step, so the history must be empty again once this row's zone is
        // in use.
        EXPECT_EQ(UndoSteps(), 0);
        Edit(c.field, c.released, true);
        EXPECT_EQ(loop.loopStart, c.start);
        EXPECT_EQ(loop.loopStart + loop.loopLength, c.end);
        EXPECT_EQ(UndoSteps(), 1);
        EXPECT_EQ(LastUndoAction(), c.action);
        // The anchors hold the fixed point during a drag. Both must be back at -1 after the final
        // change, or the next drag would start from a stale position.
        EXPECT_EQ(editor->loopStartAnchor, -1);
        EXPECT_EQ(editor->loopEndAnchor, -1);
    }
}

TEST_F(SampleEditorTest, ATypedLoopPointSnapsInTheDirectionItMoved)
{
    // The direction follows from the typed value against the old position of the same point: a
    // start going from 2000 to 1510 moves back, an end going from 3000 to 3510 moves forward.
    struct Case {
        const char* what;
        int32_t field;
        int32_t start, end;
        int32_t typed;
        bool forward;
    };
    ShowEditor();
    // A value typed in, with no drag before it; the ramp of the zone's
    // sample crosses zero every 50 frames.
    for (Case c : {Case{"start moved back", Ids::LoopStartField, 2000, 3000, 1510, false},
                   Case{"start moved on", Ids::LoopStartField, 1000, 3000, 2510, true},
                   Case{"end moved back", Ids::LoopEndField, 1000, 3000, 2510, false},
                   Case{"end moved on", Ids::LoopEndField, 1000, 3000, 3510, true}}) {
        SCOPED_TRACE(c.what);
        const int32_t z = AddZone(10000);
        SetLoop(z, 0, c.start, c.end - c.start, SampleLoopUntilEnd);
        ZoneOf(z).selectedLoopIdx = 0;
        // Turns snapping on for this zone; the drag test leaves the mode alone and expects its
        // exact values.
        ZoneOf(z).snapMode = 1;
        Use(z);
        const bool start = c.field == Ids::LoopStartField;
        // A start snaps against the loop's end, an end against its start.
        const int32_t reference = start ? c.end : c.start;
        // The engine itself supplies the expected frame, so what is tested is the direction and
        // the reference point the editor hands over, not the search for a crossing.
        const int32_t wanted = engine->SnapLoopPoint(Address, z, c.forward, c.typed, reference);
        // If both directions led to the same frame, the row would pass even with the direction
        // reversed.
        ASSERT_NE(wanted, engine->SnapLoopPoint(Address, z, !c.forward, c.typed, reference))
            << "the two directions find different crossings";
        Edit(c.field, c.typed, true);
        const SampleLoop& loop = ZoneOf(z).loops[0];
        EXPECT_EQ(start ? loop.loopStart : loop.loopStart + loop.loopLength, wanted);
        EXPECT_EQ(start ? loop.loopStart + loop.loopLength : loop.loopStart, start ? c.end : c.start)
            << "the other point stays";
    }
}

TEST_F(SampleEditorTest, CountCrossFadeAndSampleFieldsReachTheZone)
{
    const int32_t z = AddZone(10000);
    SetLoop(z, 2, 1000, 2000, SampleLoopUntilRelease);
    // Slot 2 rather than 0, so that an edit which ignored the current loop and wrote to the first
    // slot would be noticed.
    ZoneOf(z).selectedLoopIdx = 2;
    ShowEditor();
    // Clears the history after the setup, so that the final count of 4 is exactly one step for
    // each field below.
    engine->ResetUndoHistory(Address);
    struct Case {
        int32_t field;
        double value;
        int32_t action;
    };
    for (Case c : {Case{Ids::LoopCountField, 7, 3}, Case{Ids::LoopXfadeField, 300, 4},
                   Case{Ids::SampleStartField, 500, 8}, Case{Ids::SampleEndField, 9000, 9}}) {
        Edit(c.field, c.value, true);
        EXPECT_EQ(LastUndoAction(), c.action) << c.field;
    }
    EXPECT_EQ(ZoneOf(z).loops[2].loopCount, 7);
    EXPECT_EQ(ZoneOf(z).loops[2].xfadeLength, 300);
    EXPECT_EQ(ZoneOf(z).sampleStart, 500);
    // The field takes an absolute frame and the zone keeps the difference: 9000 - 10000 = -1000.
    EXPECT_EQ(ZoneOf(z).sampleEnd, -1000) << "the end is kept as an offset from the last frame";
    EXPECT_EQ(UndoSteps(), 4);
}

TEST_F(SampleEditorTest, ChoosingALoopModeCreatesOrChangesTheLoop)
{
    // A menu item carries the mode in its low part and adds 256 for alternation, so item 260 means
    // mode 4 with alternation. The start and length are those of the loop after the choice.
    struct Case {
        const char* what;
        uint8_t modeBefore;
        int32_t sampleStart, sampleEnd, frames;
        int32_t item;
        int32_t start, length;
        uint8_t mode;
        bool alternating;
    };
    ShowEditor();
    // A slot that is off gets the played region: 5000 - 400 = 4600 is the end, and 4600 - 100
    // gives a length of 4500. A slot in use keeps its 10 and 20, so changing the mode, or
    // switching the loop off, does not lose its position.
    for (Case c : {Case{"off slot: the played region", 0, 100, -400, 5000, 3, 100, 4500, 3, false},
                   Case{"off slot: at least 4 frames", 0, 0, 0, 3, 4, 0, 4, 4, false},
                   Case{"alternating", 0, 0, -1000, 5000, 260, 0, 4000, 4, true},
                   Case{"in use: only the mode", 1, 100, -400, 5000, 3, 10, 20, 3, false},
                   Case{"switched off", 3, 0, 0, 5000, 0, 10, 20, 0, false}}) {
        SCOPED_TRACE(c.what);
        const int32_t z = AddZone(c.frames);
        // Both starts get the same value, so the region begins at the row's start whichever of the
        // two is read.
        ZoneOf(z).sampleStart = ZoneOf(z).playStart = c.sampleStart;
        ZoneOf(z).sampleEnd = c.sampleEnd;
        SetLoop(z, 5, 10, 20, c.modeBefore);
        ZoneOf(z).selectedLoopIdx = 5;
        Use(z);
        Choose(Ids::LoopModeMenu, c.item);
        const SampleLoop& loop = ZoneOf(z).loops[5];
        if (c.frames >= 4) {
            EXPECT_EQ(loop.loopStart, c.start);
            EXPECT_EQ(loop.loopLength, c.length);
        }
        EXPECT_EQ(loop.mode, c.mode);
        EXPECT_EQ(loop.alternatingLoop, c.alternating);
        EXPECT_EQ(LastUndoAction(), 11);
    }
}

TEST_F(SampleEditorTest, WithoutACurrentLoopTheFirstFreeSlotTakesTheModeUnlessAllAreInUse)
{
    const int32_t z = AddZone(5000);
    // Only slot 3 is off, so taking the first slot or the last one instead of the first free one
    // would fail.
    for (int32_t l = 0; l < 8; ++l)
        SetLoop(z, l, 10, 20, l == 3 ? SampleLoopOff : SampleLoopOneShot);
    ShowEditor();
    Choose(Ids::LoopModeMenu, 4);
    EXPECT_EQ(ZoneOf(z).selectedLoopIdx, 3);
    EXPECT_EQ(ZoneOf(z).loops[3].mode, SampleLoopUntilRelease);

    // Slot 3 took a mode just now, so no slot is free any more. With the selection cleared as
    // well, the next choice has nowhere to go and must change nothing.
    ZoneOf(z).selectedLoopIdx = -1;
    // The first choice may have left a step in the history; clearing it makes the zero at the end
    // speak for the second choice alone.
    engine->ResetUndoHistory(Address);
    Refresh();
    Choose(Ids::LoopModeMenu, 3);
    EXPECT_EQ(ZoneOf(z).selectedLoopIdx, -1);
    for (int32_t l = 0; l < 8; ++l)
        EXPECT_EQ(ZoneOf(z).loops[l].mode, l == 3 ? SampleLoopUntilRelease : SampleLoopOneShot);
    EXPECT_EQ(UndoSteps(), 0);
}

TEST_F(SampleEditorTest, TheModeMenuShowsTheCurrentLoopAndMarksAlternationOutsideTheSampler)
{
    const int32_t z = AddZone(5000);
    SetLoop(z, 1, 10, 20, SampleLoopUntilRelease);
    ZoneOf(z).loops[1].alternatingLoop = true;
    ZoneOf(z).selectedLoopIdx = 1;
    ShowEditor();
    // The rows do not follow the order of their ids, since one shot has id 1 but comes last. An
    // index into the menu is therefore not a mode, and the selection below is checked by the id of
    // its row.
    EXPECT_EQ(Rows(Ids::LoopModeMenu),
              (std::vector<MenuRow>{{"off  ", 0, 0}, {"until end  ", 3, 0}, {"until end  <->  ", 259, 0},
                                    {"until release  ", 4, 0}, {"until release  <->  ", 260, 0},
                                    {"one shot  ", 1, 0}}));
    const OV::VGX::PopupMenu& menu = editor->GetMenuButton(Ids::LoopModeMenu)->GetMenu();
    // The current loop is until release with alternation, 4 + 256 = 260.
    EXPECT_EQ(menu.GetItem(menu.GetSelectedIndex())->id, 260);
    // A playback mode other than the sampler's 0. Only the two alternating rows, 2 and 4, are
    // marked; the rows stay in the menu, so the indices hold.
    instrument->groups[0]->playbackMode.type = 4;
    Refresh();
    EXPECT_EQ(Rows(Ids::LoopModeMenu)[2].text, "[disabled] until end  <->  ");
    EXPECT_EQ(Rows(Ids::LoopModeMenu)[4].text, "[disabled] until release  <->  ");
    EXPECT_EQ(menu.GetItem(4)->shortText, "[disabled]");
}

// The choice is not refused outside the sampler: the mode is stored and only the alternation is
// dropped, so item 260 gives until release without it. It still counts as a single undo step.
TEST_F(SampleEditorTest, AnAlternatingModeOutsideTheSamplerStoresTheLoopWithoutAlternation)
{
    struct Case {
        const char* what;
        int32_t playback;
        uint8_t modeBefore;
        int32_t item;
        uint8_t mode;
        bool alternating;
    };
    ShowEditor();
    for (Case c : {Case{"sampler, slot off", 0, SampleLoopOff, 260, SampleLoopUntilRelease, true},
                   Case{"tone machine, slot off", 1, SampleLoopOff, 260, SampleLoopUntilRelease, false},
                   Case{"time machine, slot off", 2, SampleLoopOff, 259, SampleLoopUntilEnd, false},
                   Case{"tone machine, slot in use", 1, SampleLoopOneShot, 259, SampleLoopUntilEnd, false}}) {
        SCOPED_TRACE(c.what);
        // The rows share group 0, so each one must set the playback mode anew before its zone is
        // used.
        instrument->groups[0]->playbackMode.type = c.playback;
        const int32_t z = AddZone(5000);
        SetLoop(z, 2, 100, 200, c.modeBefore);
        ZoneOf(z).selectedLoopIdx = 2;
        Use(z);
        Choose(Ids::LoopModeMenu, c.item);
        EXPECT_EQ(ZoneOf(z).loops[2].mode, c.mode);
        EXPECT_EQ(ZoneOf(z).loops[2].alternatingLoop, c.alternating);
        EXPECT_EQ(UndoSteps(), 1);
        EXPECT_EQ(LastUndoAction(), 11);
    }
}

TEST_F(SampleEditorTest, AOneShotLoopLeavesTheLoopFieldsUndefinedButShowsItsTuning)
{
    const int32_t z = AddZone(5000);
    SetLoop(z, 0, 10, 20, SampleLoopOneShot);
    ZoneOf(z).selectedLoopIdx = 0;
    ASSERT_EQ(engine->SetZoneLoopTuning(Address, z, 0, 0.75f), 0);
    ShowEditor();
    // The slot does hold a start of 10 and a length of 20, but a one shot loop does not show them.
    // The sample's own start and end fields depend on no loop and stay defined.
    for (int32_t id : {67, 68, 69, 70})
        EXPECT_TRUE(Box(id)->undefined) << id;
    for (int32_t id : {95, 119})
        EXPECT_FALSE(Box(id)->undefined) << id;
    EXPECT_FLOAT_EQ(editor->GetTuningKnob()->GetValue(), 0.75f);
    EXPECT_EQ(editor->GetTuningKnob()->GetKnobForm() != nullptr, true);
    const std::string shown = engine->GetZoneLoopTuning(Address, z, 0, ValueForm::Display).AsText();
    EXPECT_NE(shown, "???");

    // Slot 0 keeps its tuning of 0.75 while no loop is current. A call that fell back to the first
    // slot would overwrite it with 0.2.
    ZoneOf(z).selectedLoopIdx = -1;
    Refresh();
    context->Lock();
    editor->SetLoopTuning(0.2f, false);
    context->Unlock();
    EXPECT_FLOAT_EQ(engine->GetZoneLoopTuning(Address, z, 0, ValueForm::Normalized).AsFloat(), 0.75f)
        << "no current loop: nothing tuned";
}

TEST_F(SampleEditorTest, TheLoopSwitchesShowTheCurrentLoopAndTheLoopsInUse)
{
    const int32_t z = AddZone(5000);
    SetLoop(z, 2, 10, 20, SampleLoopUntilEnd);
    SetLoop(z, 6, 10, 20, SampleLoopOneShot);
    ShowEditor();
    // Slot 4 is off, and clicking it makes it current without giving it a mode.
    Click(Ids::LoopSwitches[4]);
    EXPECT_EQ(ZoneOf(z).selectedLoopIdx, 4);
    for (int32_t l = 0; l < 8; ++l) {
        const OV::VGX::SwitchControl* control = editor->GetLoopSwitch(l);
        // Two properties tell two things apart: the picture marks the current loop, and the state
        // lights a switch whose loop is in use or current. Slot 4 is thus lit although it is off,
        // while 2 and 6 are lit with the ordinary picture.
        EXPECT_EQ(control->GetPictureId(), l == 4 ? Ids::CurrentLoopPicture : Ids::OtherLoopPicture) << l;
        EXPECT_EQ(control->GetState(), (l == 2 || l == 4 || l == 6) ? 1u : 0u) << l;
    }
}

TEST_F(SampleEditorTest, PlayPreviewsWithTheCurrentLoopOnlyWhenTheLoopSwitchIsOn)
{
    const int32_t z = AddZone(5000);
    SetLoop(z, 3, 100, 200, SampleLoopUntilEnd);
    ZoneOf(z).selectedLoopIdx = 3;
    ShowEditor();
    struct Case {
        uint32_t loopSwitch;
        bool loops;
    };
    for (Case c : {Case{0, false}, Case{1, true}}) {
        // Clears what the row before started, so that the sample and the loops found below come
        // from this row's click.
        engine->previewState = 0;
        engine->preview = PreviewSettings{};
        // The state is set without a click, so the play switch has to read it at the moment it is
        // pressed.
        dynamic_cast<OV::VGX::SwitchControl*>(Find(Ids::LoopPreviewSwitch))->SetState(c.loopSwitch);
        Click(Ids::PlaySwitch);
        EXPECT_EQ(engine->preview.sample, ZoneOf(z).sample) << c.loopSwitch;
        EXPECT_EQ(engine->preview.loops != nullptr, c.loops) << c.loopSwitch;
        if (c.loops) {
            // Playback must begin with the current loop, slot 3, not with the first slot of the
            // array.
            EXPECT_EQ(engine->preview.firstLoop, 3);
        }
    }
}

TEST_F(SampleEditorTest, ThePreviousAndNextButtonsWrapAroundTheFolder)
{
    // A folder of its own, so that the neighbours of a sample are exactly these three files and
    // stepping back from the first one must lead to the third.
    std::filesystem::create_directories(scratch / "set");
    std::vector<int16_t> data(64, 100);
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        WriteTestWav(scratch / ("set/" + std::string(name)), 44100, 1, data);
    struct Case {
        const char* from;
        int32_t button;
        const char* to;
    };
    ShowEditor();
    for (Case c : {Case{"a.wav", Ids::PreviousSampleSwitch, "c.wav"}, Case{"c.wav", Ids::NextSampleSwitch, "a.wav"},
                   Case{"a.wav", Ids::NextSampleSwitch, "b.wav"}}) {
        SCOPED_TRACE(c.from);
        // Every row starts from a fresh zone, so the sample one row steps to does not become the
        // starting point of the next.
        const int32_t z = engine->AddSampleZone(Address, NativePath(scratch / ("set/" + std::string(c.from))), 0, false);
        ASSERT_GE(z, 0);
        Use(z);
        Click(c.button);
        EXPECT_EQ(LabelText(Ids::PathLabel), c.to);
    }
}

TEST_F(SampleEditorTest, TheWaveformsNoticesRefreshTheFieldsOrOpenTheSampleEditor)
{
    const int32_t z = AddZone(5000);
    ShowEditor();
    // Written behind the editor's back, as when a marker is dragged in the waveform. Only the
    // notice that follows can bring 700 into the field.
    ZoneOf(z).playStart = ZoneOf(z).sampleStart = 700;
    WaveFormNotice moved{0, nullptr, WaveFormDisplay::NoticeMarkerMoved, 0, 0};
    SampleEditorModule::OnWaveFormEvent(moved, editor);
    EXPECT_EQ(Box(Ids::SampleStartField)->value.ToInt(), 700);

    // Both flags start out opposite to what is expected, so the double click has to open the
    // sample editor and also close the map.
    instrument->editorOpenMap = true;
    instrument->editorOpenSample = false;
    WaveFormNotice twice{0, nullptr, WaveFormDisplay::NoticeDoubleClick, 0, 0};
    SampleEditorModule::OnWaveFormEvent(twice, editor);
    EXPECT_TRUE(instrument->editorOpenSample);
    EXPECT_FALSE(instrument->editorOpenMap);
}

TEST_F(SampleEditorTest, ThePathHintShowsAfterFourteenTicksOverTheNameAndGoesWhenThePointerLeaves)
{
    AddZone(5000);
    ShowEditor();
    const OV::UIA::Rect label = Find(Ids::PathLabel)->GetRect();
    OV::UIA::MouseMoveEvent over{label.left + 2, label.top + 2, 0};
    editor->OnEvent(OV::UIA::EventMouseMove, &over);
    // The move onto the name starts the counter at 1, and ticks only carry it on from there.
    EXPECT_EQ(editor->GetHintCounter(), 1);
    // Thirteen ticks take the counter from 1 to 14, and the fourteenth takes it to 15. There it
    // stops, so further ticks do not start the hint over.
    for (int32_t i = 0; i < 13; ++i)
        editor->OnEvent(OV::UIA::EventTimerTick, nullptr);
    EXPECT_EQ(editor->GetHintCounter(), 14);
    editor->OnEvent(OV::UIA::EventTimerTick, nullptr);
    EXPECT_EQ(editor->GetHintCounter(), 15);
    editor->OnEvent(OV::UIA::EventTimerTick, nullptr);
    EXPECT_EQ(editor->GetHintCounter(), 15);
    OV::UIA::MouseMoveEvent away{label.left + 2, label.bottom + 40, 0};
    editor->OnEvent(OV::UIA::EventMouseMove, &away);
    EXPECT_EQ(editor->GetHintCounter(), 0);
}

TEST_F(SampleEditorTest, TheFloatingWindowMovesEveryControlLeftAndKeepsTheWaveformsRightEdge)
{
    AddZone(5000);
    ShowEditor();
    // Copies of the rectangles, taken before the shift, so that they still hold the old positions
    // afterwards.
    const OV::UIA::Rect wave = editor->GetWaveArea()->GetRect();
    const OV::UIA::Rect loops = editor->GetLoopForm()->GetRect();
    // The distance to the form's right edge is measured rather than the edge itself, since it
    // stays meaningful if the form's width changes too.
    const int32_t margin = editor->GetSize().width - wave.right;
    context->Lock();
    editor->AdaptToFloatingWindow();
    context->Unlock();
    // The positions are read after a refresh, so the shift must outlast an update of the views.
    Refresh();
    EXPECT_EQ(editor->GetLoopForm()->GetRect().left, loops.left - 7);
    EXPECT_EQ(editor->GetWaveArea()->GetRect().left, wave.left - 7);
    // The margin shrinks with the shift: the waveform reaches 7 pixels
    // nearer the form's right edge.
    EXPECT_EQ(editor->GetSize().width - editor->GetWaveArea()->GetRect().right, margin - 7);
    EXPECT_EQ(editor->GetBackground().GetPictureId(), Ids::FloatingBackground);
}
