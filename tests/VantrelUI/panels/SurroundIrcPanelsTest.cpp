// The surround panner's and the convolution's panels, made by their
// registered names on their forms in a headless window over an engine: the
// speakers' labels over two rows and the field drawn at the panner's size;
// the field reset by source count when the engine asks; a moved source
// written alone; the layout mismatch light; the convolution's sample-rate
// and latency menus at the engine's rate; "preserve length" flipping back;
// the display's zoom limits; the file-name hint's delay; a drop taking
// only its first sample file; and a dropped impulse's columns on the
// display.
#include "VantrelUI/controls/ComboFader.h"
#include "VantrelUI/controls/ComboKnob.h"
#include "VantrelUI/controls/LevelMeter.h"
#include "VantrelUI/controls/SimpleWaveFormDisplay.h"
#include "VantrelUI/controls/SurroundEditor.h"
#include "VantrelUI/forms/EditorDragFormats.h"
#include "VantrelUI/panels/IRCModule.h"
#include "VantrelUI/panels/IRWaveFormForm.h"
#include "VantrelUI/panels/SurPanModule.h"
#include "effects/base/ModuleClassId.h"
#include "effects/convolution/ConvolutionExtension.h"
#include "effects/modules/SpeakerLayout.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/modules/EffectSlot.h"
#include "tests/VantrelUI/panels/EffectPanelWindow.h"
#include "tests/support/Commands.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/FormRegistry.h"
#include "vgx/src/Menus/ButtonMenu.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace SurroundIrcTesting {

// Runs the two effect panels against real slot records: a test fills a slot's parameters, has Make
// build the panel for that chain, then acts on it and reads the outcome from both the controls and
// the slot. Commit, Move and Ticks stand for the user and the clock and are called bare, while
// direct calls into a panel or form go through Locked. The slot's effect type is set before Make
// in each test. References to slot parameters are kept across the panel's work, so a write by the
// panel is seen through them at once.
struct SurroundIrcPanels : public EffectPanelWindow {
    // Unlock follows the action as a plain statement, so the action has to return normally. A
    // failed gtest assertion inside the lambda just returns from the lambda, and the lock is still
    // released.
    void Locked(auto&& action)
    {
        context->Lock();
        action();
        context->Unlock();
    }
    // The item chosen as the user chooses it: a checkable item's mark
    // flips before the panel hears of it.
    void Choose(EffectPanel& panel, OV::VGX::ButtonMenu& button, int32_t id)
    {
        OV::VGX::PopupMenu& menu = button.GetMenu();
        const int32_t index = menu.FindItemById(id);
        // A fatal assertion in a helper ends the helper alone: the calling test carries on, and
        // its own checks then fail because nothing was committed.
        ASSERT_GE(index, 0);
        ASSERT_TRUE(menu.SelectItemById(id));
        const uint32_t flags = menu.GetItemFlags(index);
        // Flags are read by position, not by id, hence the index found above. An item with neither
        // flag is left as it is, since there is no mark to flip.
        if (flags == OV::VGX::ItemChecked || flags == OV::VGX::ItemCheckable)
            menu.SetItemFlags(index, flags == OV::VGX::ItemChecked ? OV::VGX::ItemCheckable : OV::VGX::ItemChecked);
        // The message carries no data; the choice is in the menu's selection and marks, so both
        // must be settled before this call.
        Commit(panel, button.GetId(), nullptr);
    }
    // A missing label gives "?", which differs from each expected text, the empty one included, so
    // an absent label can't pass for a blank one.
    static std::string Text(OV::VGX::LabelControl* label) { return label != nullptr ? label->item.GetText() : "?"; }
};

} // namespace SurroundIrcTesting

using SurroundIrcTesting::SurroundIrcPanels;

// The same six speakers are read twice: from the panel's labels and meters, then from the editor's
// own copies of names, visibility and positions.
TEST_F(SurroundIrcPanels, SixSpeakersAreLabelledOverTwoRowsAndDrawnAtThePannersSize)
{
    EffectSlot& slot = SlotOf(Chain::Group);
    slot.effectType = EffectSurroundPanner;
    SurroundPannerParams& p = slot.surroundPanner;
    // The expected names below follow from these roles: 2, 3 and 4 read L, R and C, the
    // low-frequency role reads L over F, and 6 and 7 read L over S and R over S.
    const uint8_t roles[] = {2, 3, 4, SpeakerRoleLowFrequency, 6, 7};
    p.numSpk = 6;
    for (int32_t i = 0; i < 6; ++i)
        p.speakers[i] = {float(i) / 5.0f, 0.5f, roles[i]};
    // Replaces the loop's position for speaker 0 with a corner. At y 0.5 the scaling about the
    // middle would change nothing; from the corner both axes move: 0.5 + (1.0 - 0.5) * 0.5 = 0.75
    // and 0.5 + (0.0 - 0.5) * 0.5 = 0.25.
    p.speakers[0] = {1.0f, 0.0f, 2};
    p.numSrc = 2;
    p.sources[0] = {0.25f, 0.75f, 0};
    p.sources[1] = {0.5f, 0.5f, 0};
    p.size = 0.5f;
    auto* panel = Make<SurPanModule>("SurPanModuleGroup", 112, Chain::Group);
    ASSERT_NE(panel, nullptr);
    ASSERT_STREQ(panel->presetFolder.GetComponentName(1).Text(), "surround panner");
    Locked([&] { panel->Refresh(); });

    struct Row {
        int32_t meter;
        const char* upper;
        const char* lower;
    };
    // A one-letter name leaves the lower row blank. Rows 6 and 15 lie beyond the six speakers:
    // their labels must be blank, yet their meters must still exist and be vertical.
    for (const Row& r : {Row{0, "L", ""}, Row{1, "R", ""}, Row{2, "C", ""}, Row{3, "L", "F"}, Row{4, "L", "S"},
                         Row{5, "R", "S"}, Row{6, "", ""}, Row{15, "", ""}}) {
        SCOPED_TRACE(r.meter);
        EXPECT_EQ(SurroundIrcPanels::Text(panel->GetUpperLabel(r.meter)), r.upper);
        EXPECT_EQ(SurroundIrcPanels::Text(panel->GetLowerLabel(r.meter)), r.lower);
        ASSERT_NE(panel->GetMeter(r.meter), nullptr);
        EXPECT_TRUE(panel->GetMeter(r.meter)->GetTypedForm()->IsVertical());
    }

    SurroundEditor* editor = panel->GetEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->speakerCount, 6);
    // The editor holds the name whole, where the panel splits it over two labels.
    EXPECT_EQ(editor->speakerNames[4], "LS");
    EXPECT_FALSE(editor->speakerShown[3]) << "the low-frequency speaker is not drawn";
    EXPECT_TRUE(editor->speakerShown[0]);
    // About the middle at size 0.5: x 1.0 at 0.75, y 0.0 at 0.25.
    EXPECT_FLOAT_EQ(editor->speakerX[0], 0.75f);
    EXPECT_FLOAT_EQ(editor->speakerY[0], 0.25f);
    EXPECT_EQ(editor->sourceCount, 2);
    // Sources are not scaled by the size: with size 0.5 the stored 0.25 and 0.75 come through
    // unchanged, unlike the speaker above.
    EXPECT_FLOAT_EQ(editor->sourceX[0], 0.25f);
    EXPECT_FLOAT_EQ(editor->sourceY[0], 0.75f);
    EXPECT_NE(editor->speakerPicture.object, nullptr);
    EXPECT_NE(editor->speakerFont.object, nullptr);

    OV::VGX::ButtonMenu* layouts = panel->GetMenu(SurPanModule::LayoutMenuId);
    ASSERT_NE(layouts, nullptr);
    EXPECT_EQ(int32_t(layouts->GetMenu().GetItemCount()), GetSpeakerLayoutCount());
    OV::VGX::ButtonMenu* modes = panel->GetMenu(SurPanModule::MouseModeMenuId);
    ASSERT_NE(modes, nullptr);
    // Fatal because the next line reads item 3 through a pointer. The trailing spaces in the
    // expected text are part of the item's text and are compared too.
    ASSERT_EQ(modes->GetMenu().GetItemCount(), 7u);
    EXPECT_EQ(modes->GetMenu().GetItem(3)->text, "X mirror   ");
    OV::VGX::ButtonMenu* algorithms = panel->GetMenu(SurPanModule::AlgorithmMenuId);
    ASSERT_NE(algorithms, nullptr);
    EXPECT_EQ(algorithms->GetMenu().GetItem(0)->shortText, "const power");

    // A choice of algorithm is written and marked.
    ASSERT_TRUE(algorithms->GetMenu().SelectItemById(2));
    // Unlike Choose, nothing here flips a mark by hand before the commit. The flags are then read
    // at positions 2 and 0, so the check also relies on this menu's item with id 2 standing at
    // position 2.
    Commit(*panel, SurPanModule::AlgorithmMenuId, nullptr);
    EXPECT_EQ(p.volumeAlgorithm, 2);
    EXPECT_EQ(algorithms->GetMenu().GetItemFlags(2), OV::VGX::ItemChecked);
    EXPECT_EQ(algorithms->GetMenu().GetItemFlags(0), OV::VGX::ItemCheckable);
}

// Two sources give the left-right mirror, three give the circle, and a single source also gets the
// mirror mode but is centred in x, at 0.5 instead of 0.2.
TEST_F(SurroundIrcPanels, TheEngineAskingResetsTheFieldByItsSourceCount)
{
    struct Case {
        int32_t sources;
        int32_t mode;
        const char* shown;
        float firstX;
    };
    for (const Case& c : {Case{2, SurroundEditor::MirrorLeftRight, "X mirror   ", 0.2f},
                          Case{3, SurroundEditor::Circle, "center mirror   ", 0.2f},
                          Case{1, SurroundEditor::MirrorLeftRight, "X mirror   ", 0.5f}}) {
        SCOPED_TRACE(c.sources);
        // The rounds share one insert slot, so each fills in its source count and positions afresh
        // before making its panel.
        EffectSlot& slot = SlotOf(Chain::Insert);
        slot.effectType = EffectSurroundPanner;
        SurroundPannerParams& p = slot.surroundPanner;
        p.numSpk = 2;
        p.numSrc = c.sources;
        for (int32_t i = 0; i < c.sources; ++i)
            p.sources[i] = {0.9f, 0.9f, 0};
        p.size = 1.0f;
        // The request is down while the panel is made and raised only afterwards, so the reset
        // checked below has to come from the tick and not from building the panel. The sources
        // start at 0.9, which matches no expected position.
        p.sourcesChanged = false;
        auto* panel = Make<SurPanModule>("SurPanModuleInst", 112, Chain::Insert);
        ASSERT_NE(panel, nullptr);
        p.sourcesChanged = true;
        Ticks(1);
        EXPECT_FALSE(p.sourcesChanged) << "read and cleared";
        SurroundEditor* editor = panel->GetEditor();
        EXPECT_EQ(editor->mode, c.mode);
        OV::VGX::PopupMenu& modes = panel->GetMenu(SurPanModule::MouseModeMenuId)->GetMenu();
        // The menu's item ids are the editor's mode values, so the mode itself finds the item that
        // should be marked.
        const int32_t marked = modes.FindItemById(c.mode);
        ASSERT_GE(marked, 0);
        EXPECT_EQ(modes.GetItemFlags(marked), OV::VGX::ItemChecked);
        EXPECT_EQ(modes.GetItem(marked)->text, c.shown);
        // The reset positions reached the panner.
        EXPECT_FLOAT_EQ(p.sources[0].x, c.firstX);
        EXPECT_FLOAT_EQ(p.sources[0].y, 0.2f);
        // Empties the slot again so that the next round starts from a slot without an effect.
        slot.effectType = EffectEmpty;
    }
}

TEST_F(SurroundIrcPanels, AMovedSourceIsWrittenAloneAndTheMismatchLightFollowsTheLayout)
{
    EffectSlot& slot = SlotOf(Chain::Group);
    slot.effectType = EffectSurroundPanner;
    SurroundPannerParams& p = slot.surroundPanner;
    p.numSrc = 3;
    for (int32_t i = 0; i < 3; ++i)
        p.sources[i] = {0.1f, 0.1f, 0};
    // The expected channel count is asked of the rack slot that holds the instrument, found by
    // dividing the address by 128, so the test does not depend on a fixed output width.
    const InstrumentSlot* holder = engine->rack.GetSlot(Address / 128);
    ASSERT_NE(holder, nullptr);
    const int32_t outputs = holder->GetOutputChannelCount();
    p.numSpk = outputs + 1;
    auto* panel = Make<SurPanModule>("SurPanModuleGroup", 112, Chain::Group);
    ASSERT_NE(panel, nullptr);

    // The 1 picks the source and 0.3 and 0.7 are its new position. All three sources start at 0.1,
    // so a write that touched a neighbour would show in the checks on sources 0 and 2.
    SurroundEditorNotification moved{1001, nullptr, 0, 1, 0.3f, 0.7f};
    Commit(*panel, SurPanModule::EditorId, &moved);
    EXPECT_FLOAT_EQ(p.sources[1].x, 0.3f);
    EXPECT_FLOAT_EQ(p.sources[1].y, 0.7f);
    EXPECT_FLOAT_EQ(p.sources[0].x, 0.1f);
    EXPECT_FLOAT_EQ(p.sources[2].y, 0.1f);

    ASSERT_NE(panel->GetMismatchLed(), nullptr);
    // Goes from one speaker too many to an exact match on the same panel, so the light has to go
    // out as well as come on. With 2 outputs, 3 speakers light it and 2 do not. The count is
    // changed behind the panel's back, hence the tick before each reading.
    for (const auto& [speakers, lit] : {std::pair{outputs + 1, 1u}, std::pair{outputs, 0u}}) {
        p.numSpk = speakers;
        Ticks(1);
        EXPECT_EQ(panel->GetMismatchLed()->GetState(), lit) << speakers;
    }
}

TEST_F(SurroundIrcPanels, TheRateAndLatencyMenusReadTheEnginesRate)
{
    // Set before the panel is made, because the texts expected below are worked out from this
    // rate.
    engine->sampleRate = 44100.0f;
    EffectSlot& slot = SlotOf(Chain::Send);
    slot.effectType = EffectConvolution;
    auto* panel = Make<IRCModule>("IRCModule", 75, Chain::Send);
    ASSERT_NE(panel, nullptr);
    ASSERT_STREQ(panel->presetFolder.GetComponentName(1).Text(), "convolution");
    EXPECT_TRUE(panel->PresetsCarrySamples());
    Locked([&] { panel->Refresh(); });
    OV::VGX::PopupMenu& rate = panel->GetRateMenu()->GetMenu();
    struct Item {
        int32_t id;
        const char* text;
        const char* shortText;
    };
    // The numbered ids shown step the divisor by a half: id 3 is 1 + 3 * 0.5 = 2.5, and 44100 /
    // 2.5 = 17640 Hz. The long text carries the resulting rate, the short one just the divisor.
    for (const Item& i : {Item{0, "1 / 1 (44100 Hz)", "1 / 1"}, Item{1, "1 / 1.5 (29400 Hz)", "1 / 1.5"},
                          Item{3, "1 / 2.5 (17640 Hz)", "1 / 2.5"}, Item{8, "auto", "auto"},
                          Item{9, "preserve length", "preserve length"}}) {
        SCOPED_TRACE(i.id);
        // Looked up by id because the separator takes a position of its own, so ids and positions
        // need not agree.
        const int32_t index = rate.FindItemById(i.id);
        ASSERT_GE(index, 0);
        EXPECT_EQ(rate.GetItem(index)->text, i.text);
        EXPECT_EQ(rate.GetItem(index)->shortText, i.shortText);
    }
    EXPECT_EQ(rate.GetItemCount(), 11u) << "nine divisors, a separator and preserve length";
    OV::VGX::PopupMenu& latency = panel->GetLatencyMenu()->GetMenu();
    // Latency ids are block sizes in samples and the text is their duration: 64 / 44100 is 1.45
    // ms, shown as 1.5, and 1024 / 44100 is 23.22 ms, shown as 23.2.
    EXPECT_EQ(latency.GetItem(latency.FindItemById(64))->text, "1.5ms");
    EXPECT_EQ(latency.GetItem(latency.FindItemById(1024))->text, "23.2ms");
    EXPECT_GE(latency.FindItemById(IRCModule::NoCompensationItem), 0);

    // "auto" writes the divisor -1 and is the one marked.
    Choose(*panel, *panel->GetRateMenu(), 8);
    EXPECT_EQ(panel->GetParameterValue(287).AsFloat(), -1.0f);
    EXPECT_EQ(rate.GetItemFlags(rate.FindItemById(8)), OV::VGX::ItemChecked);
    EXPECT_EQ(rate.GetItemFlags(rate.FindItemById(0)), OV::VGX::ItemCheckable);
    // "preserve length" chosen twice comes back to where it was.
    const uint8_t before = panel->GetParameterValue(289).AsFlag();
    // Choose flips the mark before each commit, so two choices must give two opposite values. The
    // starting value was read from the panel, so the test holds whichever way the setting begins.
    Choose(*panel, *panel->GetRateMenu(), IRCModule::PreserveLengthItem);
    EXPECT_NE(panel->GetParameterValue(289).AsFlag(), before);
    Choose(*panel, *panel->GetRateMenu(), IRCModule::PreserveLengthItem);
    EXPECT_EQ(panel->GetParameterValue(289).AsFlag(), before);
    // A block size is written as it is.
    Choose(*panel, *panel->GetLatencyMenu(), 256);
    // The item's id is itself the value stored, with no table in between.
    EXPECT_EQ(panel->GetParameterValue(288).AsInteger(), 256);
}

// Both chains use the same registered panel, so the chain alone decides which controls show.
TEST_F(SurroundIrcPanels, TheReturnKnobShowsInTheSendChainTheFadersInTheInsertChain)
{
    for (Chain chain : {Chain::Send, Chain::Insert}) {
        SCOPED_TRACE(int(chain));
        SlotOf(chain).effectType = EffectConvolution;
        auto* panel = Make<IRCModule>("IRCModule", 75, chain);
        ASSERT_NE(panel, nullptr);
        const bool send = chain == Chain::Send;
        // The knob must exist in either chain: in the insert chain it is hidden, not left out.
        ASSERT_NE(panel->GetControl(IRCModule::ReturnKnobId), nullptr);
        EXPECT_EQ(panel->GetControl(IRCModule::ReturnKnobId)->IsVisible(), send);
        EXPECT_EQ(panel->GetControl(IRCModule::DryFaderId)->IsVisible(), !send);
        EXPECT_EQ(panel->GetControl(IRCModule::ReturnFaderId)->IsVisible(), !send);
        EXPECT_EQ(panel->GetTarget().insert, !send);
        // The late page first; the early one binds the early part's knobs.
        EXPECT_TRUE(panel->IsLatePage());
        // One knob serves both pages. The pointer is kept across the page change, and the same
        // control must go from parameter 133 to 130.
        auto* size = dynamic_cast<ComboKnob*>(panel->GetControl(IRCModule::SizeKnobId));
        ASSERT_NE(size, nullptr);
        EXPECT_EQ(size->GetParameterId(), 133);
        Locked([&] { panel->SelectPage(false); });
        EXPECT_EQ(size->GetParameterId(), 130);
        EXPECT_EQ(dynamic_cast<ComboKnob*>(panel->GetControl(IRCModule::LowPassKnobId))->GetParameterId(), 131);
        SlotOf(chain).effectType = EffectEmpty;
    }
}

TEST_F(SurroundIrcPanels, TheDisplayZoomsBetweenOneAndThirtyTwo)
{
    SlotOf(Chain::Send).effectType = EffectConvolution;
    auto* panel = Make<IRCModule>("IRCModule", 75, Chain::Send);
    ASSERT_NE(panel, nullptr);
    IRWaveFormForm* form = panel->GetWaveForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->owner, panel);
    const int32_t view = form->GetScrollView().GetViewRect().Width();
    ASSERT_GT(view, 0);
    Locked([&] {
        // A new form stands at zoom 1, so there is nothing to zoom out to. The loop then doubles
        // through 2, 4, 8, 16 and 32, and the sixth zoom in is refused.
        EXPECT_FALSE(form->ZoomOutHorizontal());
        for (int32_t zoom = 2; zoom <= 32; zoom *= 2) {
            EXPECT_TRUE(form->ZoomInHorizontal());
            EXPECT_EQ(form->GetZoom(), zoom);
        }
        EXPECT_FALSE(form->ZoomInHorizontal());
        EXPECT_FALSE(form->ZoomInVertical());
        EXPECT_FALSE(form->ZoomOutVertical());
    });
    // The qualified name calls the base form's size, which is that of the scrolled content. It
    // grows with the zoom while the view keeps its width: a view of 400 would give 12800.
    EXPECT_EQ(form->OV::VGX::Form::GetSize().width, 32 * view);
    ASSERT_NE(form->GetDisplay(), nullptr);
    EXPECT_EQ(form->GetDisplay()->GetRect().Width(), 32 * view) << "the display fills the content";
    EXPECT_EQ(form->GetDisplay()->markerPosition, -1.0f) << "no impulse, no marker";
}

TEST_F(SurroundIrcPanels, TheFileNameHintWaitsFourteenTicksAndNeedsAnImpulse)
{
    SlotOf(Chain::Send).effectType = EffectConvolution;
    auto* panel = Make<IRCModule>("IRCModule", 75, Chain::Send);
    ASSERT_NE(panel, nullptr);
    const OV::UIA::Rect name = panel->GetControl(IRCModule::NameLabelId)->GetRect();
    Move(name.left + 2, name.top + 2);
    // Only a lower bound, as the count has already begun with the move. The loop below therefore
    // runs on the count itself and not on a fixed number of ticks.
    EXPECT_GE(panel->GetHoverCount(), 1);
    while (panel->GetHoverCount() < IRCModule::HintDelay + 1)
        Ticks(1);
    EXPECT_EQ(panel->GetHoverCount(), IRCModule::HintDelay + 1);
    // The count now stands where the hint does appear once an impulse is loaded, as the
    // folder-stepping test shows, so the wait is not what keeps it away.
    EXPECT_FALSE(owner.hint.shown) << "no impulse is set";
    Move(name.right + 40, name.bottom + 40);
    EXPECT_EQ(panel->GetHoverCount(), 0);
}

TEST_F(SurroundIrcPanels, ADropTakesOnlyTheFirstSampleFileOnTheDisplay)
{
    // Drag formats are shared state outside the panel. They must be set before GetFileDragFormat
    // is used below, and are put back to zero at the end.
    SetEditorDragFormats(7001, 7002, 7003);
    EffectSlot& slot = SlotOf(Chain::Send);
    slot.effectType = EffectConvolution;
    auto* panel = Make<IRCModule>("IRCModule", 75, Chain::Send);
    ASSERT_NE(panel, nullptr);
    const OV::UIA::Rect display = panel->GetControl(IRCModule::DisplayId)->GetRect();
    auto item = [](const char* text, int16_t kind) {
        BrowserDragItem made{Path(), kind};
        made.path.SetFromNativeText(text);
        return made;
    };
    BrowserDragItems patches = {item("/tmp/a.vqi", 9), item("/tmp/b.vqm", 40)};
    // The first item is of a kind the display does not take, so the panel has to pass over it to
    // hall.wav, and must then ignore room.wav. The paths are just names here; the test creates no
    // such files.
    BrowserDragItems mixed = {item("/tmp/a.vqi", 9), item("/tmp/hall.wav", 2), item("/tmp/room.wav", 3)};
    struct Case {
        BrowserDragItems* items;
        int32_t x, y;
        bool taken;
    };
    // Each refused case fails for one reason: the first has the right place but no sample file,
    // the second has sample files but lies 20 pixels left of the display.
    for (const Case& c : {Case{&patches, display.left + 5, display.top + 5, false},
                          Case{&mixed, display.left - 20, display.top + 5, false},
                          Case{&mixed, display.left + 5, display.top + 5, true}}) {
        OV::UIA::DragEvent drag{GetFileDragFormat(), c.items, 0, c.x, c.y, nullptr, 0};
        bool answered = false;
        Locked([&] { answered = panel->HandleEvent(OV::UIA::EventDragOver, &drag); });
        EXPECT_EQ(answered, c.taken);
        EXPECT_EQ(drag.accepting != nullptr, c.taken);
        if (!c.taken)
            continue;
        OV::UIA::Point origin{0, 0};
        panel->PointToWindow(origin);
        // The drag-over above was given in the panel's coordinates, but the drop is given in the
        // window's. Converting the point 0, 0 yields the panel's offset, which is added to the
        // same position.
        OV::UIA::DragEvent drop{GetFileDragFormat(), c.items, 0, c.x + origin.x, c.y + origin.y, nullptr, 0};
        Locked([&] { panel->HandleEvent(OV::UIA::EventDrop, &drop); });
        EXPECT_STREQ(slot.irc.irFile.GetComponentName(slot.irc.irFile.GetComponentCount() - 1).Text(), "hall.wav");
    }
    SetEditorDragFormats(0, 0, 0);
}

TEST_F(SurroundIrcPanels, StepsWrapThroughTheImpulsesFolderAndTheHintShowsTheLoadedPath)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "surround_irc_steps";
    // Clears what an interrupted run may have left, since any extra audio file would change the
    // order of the steps.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    RunPython("import numpy as np, soundfile as sf\n"
              "for name in ('a', 'b', 'c'):\n"
              "    sf.write('" + folder.string() + "/' + name + '.wav', np.zeros((64, 1)), 44100, subtype='PCM_16')\n");
    // Its name sorts after c.wav, so if it counted as a step, going on from c.wav would reach it
    // instead of wrapping to a.wav.
    std::ofstream(folder / "notes.txt") << "not audio";
    EffectSlot& slot = SlotOf(Chain::Send);
    slot.effectType = EffectConvolution;
    auto named = [&](const char* name) {
        Path path;
        path.SetFromNativeText((folder / name).string().c_str());
        return path;
    };
    slot.irc.irFile = named("c.wav");
    auto* panel = Make<IRCModule>("IRCModule", 75, Chain::Send);
    ASSERT_NE(panel, nullptr);
    struct Step {
        int32_t button;
        const char* reached;
    };
    // Each step starts where the one before ended, beginning at c.wav: on to a.wav by wrapping,
    // back to c.wav by wrapping, back to b.wav, on to c.wav. The order of the rows therefore
    // matters.
    for (const Step& s : {Step{IRCModule::NextId, "a.wav"}, Step{IRCModule::PreviousId, "c.wav"},
                          Step{IRCModule::PreviousId, "b.wav"}, Step{IRCModule::NextId, "c.wav"}}) {
        SCOPED_TRACE(s.reached);
        Commit(*panel, s.button, nullptr);
        EXPECT_TRUE(slot.irc.irFile.Equals(named(s.reached)));
    }

    // With the impulse running, resting on the file name shows its whole
    // path above it on the fifteenth tick, and leaving hides it.
    UnloadConvolutionExtension();
    ASSERT_EQ(LoadConvolutionExtensionFrom(VANTREL_IRC_LIBRARY_FOLDER), 1);
    // A local object, so the extension is unloaded even when a fatal assertion leaves the test
    // early.
    struct Unload {
        ~Unload() { UnloadConvolutionExtension(); }
    } unload;
    // The extension came in after the slot was filled, so the send effects are rebuilt to get a
    // running convolution that loads c.wav, where the steps ended.
    instrument->RebuildSendEffects(true);
    Path loaded;
    engine->GetLoadedImpulseResponsePath(loaded, Address, 2, false);
    ASSERT_FALSE(loaded.IsEmpty()) << "the running convolution holds its file";
    const OV::UIA::Rect name = panel->GetControl(IRCModule::NameLabelId)->GetRect();
    Move(name.left + 2, name.top + 2);
    // Stops exactly at the delay, where the hint must still be hidden; the single tick after it
    // must bring the hint up.
    while (panel->GetHoverCount() < IRCModule::HintDelay)
        Ticks(1);
    EXPECT_FALSE(owner.hint.shown);
    Ticks(1);
    ASSERT_TRUE(owner.hint.shown);
    EXPECT_EQ(owner.hint.text, std::string(loaded.GetDisplayText().Text()));
    OV::UIA::Point at{name.left, name.top};
    panel->PointToWindow(at);
    EXPECT_EQ(owner.hint.position.x, at.x);
    // The hint is placed in window coordinates, so the label's corner is converted first, and the
    // hint's own position is 16 pixels above it.
    EXPECT_EQ(owner.hint.position.y, at.y - 16);
    EXPECT_EQ(owner.hint.minimum.width, 56);
    EXPECT_EQ(owner.hint.minimum.height, 22);
    Move(name.right + 40, name.bottom + 40);
    EXPECT_FALSE(owner.hint.shown);
    std::filesystem::remove_all(folder);
}

TEST_F(SurroundIrcPanels, TheMetersFollowTheSpeakersAndTheMouseModeRearrangesTheSources)
{
    EffectSlot& slot = SlotOf(Chain::Group);
    slot.effectType = EffectSurroundPanner;
    SurroundPannerParams& p = slot.surroundPanner;
    p.numSpk = 2;
    p.numSrc = 3;
    // The sources get x 0.1, 0.2 and 0.3, so they stand apart until the mode gathers them.
    for (int32_t i = 0; i < 3; ++i)
        p.sources[i] = {0.1f * float(i + 1), 0.5f, 0};
    auto* panel = Make<SurPanModule>("SurPanModuleGroup", 112, Chain::Group);
    ASSERT_NE(panel, nullptr);

    // A full-scale peak on channel 0, half on 1, and one on 2 beyond the
    // two speakers: the meters show the group's panner channels.
    for (int32_t k = 0; k < 3; ++k) {
        const float peak = k == 1 ? 0.5f : 1.0f, silence = 0.0f;
        engine->GetPannerMeter(k).Process(&peak, 1, 0, 1.0f, true);
        // A sample of silence follows the peak, so the level read after the tick must come from
        // the peak and not from the last block processed.
        engine->GetPannerMeter(k).Process(&silence, 1, 0, 1.0f, true);
    }
    Ticks(1);
    LevelMeterForm* meters[3];
    for (int32_t k = 0; k < 3; ++k)
        meters[k] = panel->GetMeter(k)->GetTypedForm();
    EXPECT_GE(meters[0]->GetLevel(), 1.0f);
    EXPECT_GT(meters[0]->GetHoldCounter(), 0) << "full scale holds";
    EXPECT_GT(meters[1]->GetLevel(), 0.0f);
    EXPECT_LT(meters[1]->GetLevel(), 1.0f);
    // Half scale moves the meter without starting a hold; the hold belongs to the full-scale
    // channel.
    EXPECT_EQ(meters[1]->GetHoldCounter(), 0);
    EXPECT_EQ(meters[2]->GetLevel(), 0.0f) << "no speaker, no meter";

    // "mono": every source goes where the first stands, and the panner
    // hears of each.
    OV::VGX::ButtonMenu* modes = panel->GetMenu(SurPanModule::MouseModeMenuId);
    ASSERT_NE(modes, nullptr);
    ASSERT_TRUE(modes->GetMenu().SelectItemById(SurroundEditor::AllOnePoint));
    Commit(*panel, SurPanModule::MouseModeMenuId, nullptr);
    EXPECT_EQ(panel->GetEditor()->mode, SurroundEditor::AllOnePoint);
    EXPECT_EQ(modes->GetMenu().GetItemFlags(0), OV::VGX::ItemChecked);
    for (int32_t i = 1; i < 3; ++i) {
        EXPECT_FLOAT_EQ(p.sources[i].x, p.sources[0].x) << i;
        EXPECT_FLOAT_EQ(p.sources[i].y, p.sources[0].y) << i;
    }
}

// An impulse file dropped on the display is loaded by the running
// convolution, and the display then holds the impulse's minimum and maximum
// per column (its channels mixed) with the split marker inside it.
TEST_F(SurroundIrcPanels, ADroppedImpulseFillsTheDisplayWithItsColumns)
{
    engine->sampleRate = 44100.0f;
    SetEditorDragFormats(7001, 7002, 7003);
    UnloadConvolutionExtension();
    ASSERT_EQ(LoadConvolutionExtensionFrom(VANTREL_IRC_LIBRARY_FOLDER), 1);
    // Undoes both the extension and the drag formats on any way out of the test, including a fatal
    // assertion further down.
    struct Restore {
        ~Restore()
        {
            UnloadConvolutionExtension();
            SetEditorDragFormats(0, 0, 0);
        }
    } restore;
    EffectSlot& slot = SlotOf(Chain::Send);
    slot.effectType = EffectConvolution;
    // Unshaped, the response the convolution holds is the file's.
    slot.irc.autoGain = false;
    // The output width a rack slot gives its instrument: without channels
    // the convolution makes no instance and holds no response.
    instrument->SetChannelCount(2);
    // Rebuilt after the gain setting and channel count are in place, so the new convolution starts
    // from both.
    instrument->RebuildSendEffects(true);
    auto* panel = Make<IRCModule>("IRCModule", 75, Chain::Send);
    ASSERT_NE(panel, nullptr);
    IRWaveFormForm* form = panel->GetWaveForm();
    ASSERT_NE(form, nullptr);
    SimpleWaveFormDisplay* display = form->GetDisplay();
    ASSERT_NE(display, nullptr);
    const int32_t width = int32_t(display->GetColumns().size());
    ASSERT_GT(width, 0);
    EXPECT_EQ(display->markerPosition, -1.0f) << "nothing loaded yet";

    // A decaying stereo response, four frames a column, at the engine's rate.
    const std::string file = (std::filesystem::temp_directory_path() / "surround_irc_drop.wav").string();
    // Builds the expected columns independently of the display. With a width of 500 there are 2000
    // frames, and each group of four, mixed as half of left plus right, gives one minimum and
    // maximum. The seed is fixed so runs repeat, the file is read back as 32-bit floats, and nine
    // significant digits carry such a float through text exactly.
    const std::string expected = RunPython(
        "import numpy as np, soundfile as sf\n"
        "n = " + std::to_string(4 * width) + "\n"
        "rng = np.random.default_rng(7)\n"
        "data = rng.uniform(-1, 1, (n, 2)) * np.exp(-np.arange(n) / (n / 4))[:, None] * 0.9\n"
        "sf.write('" + file + "', data, 44100, subtype='FLOAT')\n"
        "mixed = sf.read('" + file + "', dtype='float32')[0].sum(axis=1) * np.float32(0.5)\n"
        "columns = mixed.reshape(-1, 4)\n"
        "print(' '.join('%.9g %.9g' % (a, b) for a, b in zip(columns.min(axis=1), columns.max(axis=1))))\n");
    std::istringstream pairs(expected);
    std::vector<WaveColumn> model(static_cast<size_t>(width));
    for (WaveColumn& column : model)
        pairs >> column.minimum >> column.maximum;
    // A failed read keeps the stream in its failed state, so one check after the loop catches
    // missing or malformed numbers in any column.
    ASSERT_FALSE(pairs.fail()) << expected;

    const OV::UIA::Rect area = panel->GetControl(IRCModule::DisplayId)->GetRect();
    BrowserDragItems items = {BrowserDragItem{Path(), 2}};
    items[0].path.SetFromNativeText(file.c_str());
    OV::UIA::Point origin{area.left + 5, area.top + 5};
    panel->PointToWindow(origin);
    OV::UIA::DragEvent drop{GetFileDragFormat(), &items, 0, origin.x, origin.y, nullptr, 0};
    // The drop's address notification reaches the panel as the frame's
    // tick delivers it.
    Locked([&] {
        // The drop and the delivery of its notification share one lock, and the order matters: the
        // drop has to post the notification before it can be delivered.
        panel->HandleEvent(OV::UIA::EventDrop, &drop);
        context->DeliverPendingNotifications(true);
    });

    Path loaded;
    engine->GetLoadedImpulseResponsePath(loaded, Address, 2, false);
    ASSERT_FALSE(loaded.IsEmpty()) << "the running convolution took the file";
    EXPECT_EQ(Text(dynamic_cast<OV::VGX::LabelControl*>(panel->GetControl(IRCModule::NameLabelId))),
              "surround_irc_drop.wav");
    EXPECT_GE(display->markerPosition, 0.0f) << "a loaded response has its marker";
    // The marker stands where the convolution splits early from late, and
    // a moved marker is that split from then on.
    for (float split : {0.25f, 0.75f}) {
        display->markerPosition = split;
        Locked([&] { form->OnControlMessage(IRWaveFormForm::DisplayId, OV::VGX::MessageCommitted, nullptr); });
        EXPECT_EQ(slot.irc.er_lr_XPoint, split);
        // The display's marker is wiped before the update, so the value that returns must have
        // been kept elsewhere. Both splits are exact in binary, which allows plain equality.
        display->markerPosition = -1.0f;
        Locked([&] { form->UpdateWaveform(); });
        EXPECT_EQ(display->markerPosition, split);
    }
    const std::span<WaveColumn> shown = display->GetColumns();
    // Fatal because the loop below indexes both sequences by the same count.
    ASSERT_EQ(shown.size(), model.size());
    for (size_t t = 0; t < model.size(); ++t) {
        SCOPED_TRACE(t);
        EXPECT_NEAR(shown[t].minimum, model[t].minimum, 1e-6f);
        EXPECT_NEAR(shown[t].maximum, model[t].maximum, 1e-6f);
    }

    // A load the panel did not make (a script's, on the engine's worker)
    // shows once the engine marks it with bit 290 at the address.
    const std::string other = (std::filesystem::temp_directory_path() / "surround_irc_script.wav").string();
    // The copy has the same samples under another name, so the label is what can tell the two
    // loads apart.
    std::filesystem::copy_file(file, other, std::filesystem::copy_options::overwrite_existing);
    slot.irc.irFile.SetFromNativeText(other.c_str());
    instrument->RebuildSendEffects(true);
    auto* name = dynamic_cast<OV::VGX::LabelControl*>(panel->GetControl(IRCModule::NameLabelId));
    // A tick without the mark comes first: the slot already names the new file, and the panel must
    // still show the old one. The bit is then the sole change before the tick that refreshes it.
    Ticks(1);
    EXPECT_EQ(Text(name), "surround_irc_drop.wav") << "no mark, no refresh";
    engine->SetFlagBit(Address, 290);
    Ticks(1);
    EXPECT_EQ(Text(name), "surround_irc_script.wav");
    std::filesystem::remove(file);
    std::filesystem::remove(other);
}
