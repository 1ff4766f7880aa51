// The instrument edit view in the rack on the headless window system: the
// stack of its sub-forms with the separators' overlaps, the instrument
// insert chain taking no space while hidden, the source form by playback
// mode, the editor switches with their fonts, the detach switches, the
// instrument options switch, the view's rest while no instrument (or an
// empty program) is edited, and what leaving the editor removes.
#include "tests/VantrelUI/panels/InstEditTesting.h"
#include "vgx/src/Controls/SwitchControl.h"

#include <gtest/gtest.h>
#include <string>

using HeaderTesting::Scripted;
using InstEditTesting::EditView;

namespace {

// Top and height of a control.
std::pair<int32_t, int32_t> EditPlace(const OV::VGX::Control* control)
{
    return {control->GetRect().top, control->GetRect().Height()};
}

OV::VGX::SwitchControl* EditSwitch(InstEdit* view, int32_t id)
{
    // Gives null when the view has no control of this id or when it is not a switch. The tests use
    // the result unchecked, so pass only ids of switches the form contains.
    return dynamic_cast<OV::VGX::SwitchControl*>(view->FindControl(id));
}

} // namespace

TEST_F(EditView, WithEverythingClosedTheSeparatorsOverlapTheirNeighbours)
{
    CloseEverything();
    Announce();
    // From the tab bar's bottom (103): source 52, group chain 65 and
    // amplifier 52 high; the bars (26, 26, 30) overlap what lies above by
    // one pixel and what follows by one, the modulators' bar by four; the
    // closing strip (10) overlaps it by one.
    const std::pair<int32_t, std::pair<int32_t, int32_t>> expected[] = {
        {InstEdit::Source, {103, 52}},           {InstEdit::GroupChain, {155, 65}},
        {InstEdit::Amplifier, {220, 52}},        {InstEdit::InsertSeparator, {271, 26}},
        {InstEdit::SendSeparator, {295, 26}},    {InstEdit::ModulatorSeparator, {319, 30}},
        {InstEdit::ClosingStrip, {344, 10}},
    };
    for (const auto& [id, place] : expected)
        EXPECT_EQ(EditPlace(Control(id)), place) << id;
    // The source ends at 155, the group chain at 220 and the amplifier at 272. The first bar runs
    // from 271 to 297, the second from 295 to 321 and the third from 319 to 349. The strip starts
    // at 344 and ends at 354, which is the content height.
    EXPECT_EQ(ContentHeight(), 354);
    // The qualified name calls Form's own GetSize() directly, past a version that InstEdit may
    // have.
    EXPECT_EQ(View()->OV::VGX::Form::GetSize().width, 633);
    for (int32_t id : {InstEdit::ScriptEditor, InstEdit::GroupEditor, InstEdit::MappingEditor, InstEdit::LoopEditor,
                       InstEdit::InstrumentChain, InstEdit::SendChain}) {
        // Closed panels stay in the form as controls, hidden and disabled rather than removed, so
        // they can still be looked up by id.
        EXPECT_FALSE(Control(id)->IsVisible()) << id;
        EXPECT_FALSE(Control(id)->IsEnabled()) << id;
    }
}

TEST_F(EditView, AHiddenChainTakesNoSpaceAndAShownOneFollowsItsBar)
{
    struct Case {
        bool inserts, sends;
        // Expected content height: 354 with both chains hidden, and 65 more for each one shown, so
        // 419 with one and 484 with both.
        int32_t height;
    };
    for (const Case c : {Case{false, false, 354}, Case{true, false, 419}, Case{false, true, 419},
                         Case{true, true, 484}}) {
        SCOPED_TRACE(testing::Message() << c.inserts << c.sends);
        CloseEverything();
        instrument->ifxVisible = c.inserts;
        instrument->sfxVisible = c.sends;
        Announce();
        EXPECT_EQ(ContentHeight(), c.height);
        const OV::VGX::Control* chain = Control(InstEdit::InstrumentChain);
        EXPECT_EQ(chain->IsVisible(), c.inserts);
        EXPECT_EQ(chain->IsEnabled(), c.inserts);
        const OV::VGX::Control* bar = Control(InstEdit::InsertSeparator);
        if (c.inserts)
            EXPECT_EQ(chain->GetRect().top, bar->GetRect().bottom - 1);
        // The insert bar runs from 271 to 297. With the chain hidden the send bar starts at 295,
        // two above the bar's end. With it shown the chain runs from 296 to 361 and the send bar
        // starts at 360, which is 297 - 2 + 65.
        EXPECT_EQ(Control(InstEdit::SendSeparator)->GetRect().top,
                  bar->GetRect().bottom - 2 + (c.inserts ? chain->GetRect().Height() : 0));
        EXPECT_EQ(Control(InstEdit::SendChain)->IsVisible(), c.sends);
    }
}

TEST_F(EditView, AnInstrumentEffectPanelIsPlacedOnlyWithItsChain)
{
    CloseEverything();
    instrument->ifxVisible = true;
    instrument->ifxBeingEdited = true;
    instrument->idxIFXBeingEdited = 0;
    InstrumentEffect(instrument->insertEffects, 0, EffectGainer);
    Announce();
    InstEditSubFormCtrl* panel = View()->GetInstrumentEffectPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetRect().top, Control(InstEdit::InstrumentChain)->GetRect().bottom);

    // Only the chain's visibility is withdrawn; the slot is still marked as being edited. The
    // panel therefore has to go because of the chain alone, and it is removed, not just hidden.
    instrument->ifxVisible = false;
    Announce();
    EXPECT_EQ(View()->GetInstrumentEffectPanel(), nullptr);
    EXPECT_EQ(ContentHeight(), 354);
}

TEST_F(EditView, TheSourceShowsTheMachineFormForItsModesAndSwapsOnlyOnAChange)
{
    auto* source = dynamic_cast<InstEditSubFormCtrl*>(Control(InstEdit::Source));
    ASSERT_NE(source, nullptr);
    // Modes 0 and 3 use form 13, the others form 27. The order covers both cases: 1 to 2 and 4 to
    // 5 keep the form, while 0 to 1, 2 to 3, 3 to 4 and 5 to 0 change it.
    for (const auto& [mode, form] : {std::pair{0, 13}, {1, 27}, {2, 27}, {3, 13}, {4, 27}, {5, 27}, {0, 13}}) {
        SCOPED_TRACE(mode);
        const OV::VGX::Form* before = source->GetForm();
        const int32_t formBefore = source->GetFormId();
        group->playbackMode.type = mode;
        Announce();
        EXPECT_EQ(source->GetFormId(), form);
        // The pointers are compared only when the form id stays the same; for a change the test
        // checks just the new id and the unchanged height.
        if (form == formBefore)
            EXPECT_EQ(source->GetForm(), before) << "the same form stays";
        EXPECT_EQ(source->GetRect().Height(), 52) << "a form still to come keeps the place's size";
    }
}

TEST_F(EditView, TheEditorSwitchesFollowTheInstrumentAndRestackAtOnce)
{
    CloseEverything();
    Announce();
    InstEdit* view = View();
    OV::VGX::SwitchControl* groupSwitch = EditSwitch(view, InstEdit::GroupSwitch);
    // The pair holds the switch's state and its font, which change together: {0, 15} while the
    // editor is closed and {1, 26} while it is open.
    EXPECT_EQ(RackTesting::Lit(groupSwitch), (std::pair<uint32_t, int32_t>{0, 15}));
    groupSwitch->SetValue(1);
    // The view reads the new state from the switch, so the value has to be set before the message
    // is sent. No Announce() follows, so the expectations below see only what this call did.
    view->OnControlMessage(InstEdit::GroupSwitch, 100001, nullptr);
    EXPECT_TRUE(instrument->editorOpenGroup);
    EXPECT_EQ(RackTesting::Lit(groupSwitch), (std::pair<uint32_t, int32_t>{1, 26}));
    EXPECT_TRUE(Control(InstEdit::GroupEditor)->IsVisible());
    // The group editor shrinks its place to its upper part while its
    // start-criteria rows are hidden.
    EXPECT_EQ(EditPlace(Control(InstEdit::GroupEditor)), (std::pair{103, 137}));
    EXPECT_EQ(Control(InstEdit::Source)->GetRect().top, 240) << "re-stacked without a notification";
    // The group editor takes 103 to 240, which pushes the source from 103 to 240 and makes the
    // content 137 higher, 491 in all.
    EXPECT_EQ(ContentHeight(), 354 + 137);

    // Each switch and its flag; the loop editor stacks below the mapping
    // editor.
    struct Case {
        int32_t id;
        // A pointer to member lets one loop check a different flag of the same instrument in each
        // case.
        bool Instrument::*flag;
        int32_t editor;
    };
    for (const Case c : {Case{InstEdit::MappingSwitch, &Instrument::editorOpenMap, InstEdit::MappingEditor},
                         Case{InstEdit::LoopSwitch, &Instrument::editorOpenSample, InstEdit::LoopEditor},
                         Case{InstEdit::ScriptSwitch, &Instrument::editorOpenScript, InstEdit::ScriptEditor}}) {
        SCOPED_TRACE(c.id);
        EditSwitch(view, c.id)->SetValue(1);
        view->OnControlMessage(c.id, 100001, nullptr);
        EXPECT_TRUE(instrument->*c.flag);
        EXPECT_TRUE(Control(c.editor)->IsVisible());
        EditSwitch(view, c.id)->SetValue(0);
        view->OnControlMessage(c.id, 100001, nullptr);
        EXPECT_FALSE(instrument->*c.flag);
        EXPECT_FALSE(Control(c.editor)->IsVisible());
        EXPECT_EQ(RackTesting::Lit(EditSwitch(view, c.id)), (std::pair<uint32_t, int32_t>{0, 15}));
    }
    // A flag set elsewhere shows at the next stacking.
    instrument->editorOpenGroup = false;
    // The flags are written without a switch message, so the switches have to take their state and
    // font from the instrument during stacking.
    instrument->editorOpenSample = true;
    Announce();
    EXPECT_EQ(RackTesting::Lit(EditSwitch(view, InstEdit::LoopSwitch)), (std::pair<uint32_t, int32_t>{1, 26}));
    EXPECT_EQ(RackTesting::Lit(groupSwitch), (std::pair<uint32_t, int32_t>{0, 15}));
    // With the group and mapping editors closed, nothing lies above the loop editor and it starts
    // at the tab bar's bottom, 103.
    EXPECT_EQ(EditPlace(Control(InstEdit::LoopEditor)), (std::pair{103, 364}));
}

TEST_F(EditView, TheDetachSwitchesAreRefusedAndLeaveTheEditorsInPlace)
{
    CloseEverything();
    instrument->editorOpenMap = true;
    instrument->editorOpenSample = true;
    Announce();
    InstEdit* view = View();
    for (const auto& [detach, editor] : {std::pair{InstEdit::MappingDetachSwitch, InstEdit::MappingEditor},
                                         std::pair{InstEdit::LoopDetachSwitch, InstEdit::LoopEditor}}) {
        SCOPED_TRACE(detach);
        // Both switches raise the same text, so without this the second pass would find two boxes
        // where one is expected.
        Scripted::Clear();
        const OV::UIA::Rect before = Control(editor)->GetRect();
        EditSwitch(view, detach)->SetValue(1);
        view->OnControlMessage(detach, 100001, nullptr);
        EXPECT_EQ(Scripted::boxes, std::vector<std::string>{"Not available in plugin version"});
        // The test set the switch to 1; the refusal has to put it back to 0, or it would show an
        // editor as detached that is still in its place.
        EXPECT_EQ(EditSwitch(view, detach)->GetState(), 0u);
        Announce();
        EXPECT_TRUE(Control(editor)->IsVisible());
        // Compared after an announcement, so a move that took effect only at the next stacking
        // would be noticed as well.
        EXPECT_EQ(Control(editor)->GetRect(), before);
    }
    EXPECT_TRUE(instrument->editorOpenMap);
    EXPECT_TRUE(instrument->editorOpenSample);
}

TEST_F(EditView, InstrumentOptionsOpensTheDialogThenTellsEveryViewIncludingTheRack)
{
    CloseEverything();
    Announce();
    InstEdit* view = View();
    GuiContext* context = RackView()->GetContext();
    // Empties the queue first, because the count of pending notifications is compared with exactly
    // 1 further down.
    context->DeliverPendingNotifications(true);
    std::string title;
    // The script has to be in place before the switch message: OnControlMessage() does not return
    // until the dialog's modal loop has ended, so the steps that inspect and close it must run
    // inside that loop.
    screen->ScriptModalLoop([&] {
        screen->Dispatch();
        // The focus is on a window inside the dialog, so its parent is the one that has the title
        // and takes the close request.
        const window::WindowId dialog = screen->GetParent(screen->Focused());
        title = screen->GetTitle(dialog);
        // Changed while the dialog is open: shows only once the view hears
        // of the instrument again.
        instrument->editorOpenGroup = true;
        screen->InjectCloseRequest(dialog);
    });
    // The counter runs on over the whole screen's life, so it is compared with its earlier value
    // rather than with zero.
    const int failed = screen->FailedModalLoops();
    EditSwitch(view, InstEdit::OptionsSwitch)->SetValue(1);
    EXPECT_TRUE(view->OnControlMessage(InstEdit::OptionsSwitch, 100001, nullptr));
    EXPECT_EQ(screen->FailedModalLoops(), failed) << "the dialog ran modally and was closed";
    EXPECT_EQ(title, "Instrument Options");
    EXPECT_FALSE(Control(InstEdit::GroupEditor)->IsVisible()) << "posted, not sent at once";
    ASSERT_EQ(context->GetPendingCount(), 1u);
    context->DeliverPendingNotifications(true);
    EXPECT_TRUE(Control(InstEdit::GroupEditor)->IsVisible()) << "the rack, the poster's owner, stacked again";

    // Without an edited instrument the switch opens nothing and posts
    // nothing.
    engine->rack.editedAddress = -1;
    // The return value tells the two cases apart: true when the options were opened, false when
    // there is no edited instrument.
    EXPECT_FALSE(view->OnControlMessage(InstEdit::OptionsSwitch, 100001, nullptr));
    EXPECT_EQ(screen->FailedModalLoops(), failed);
    EXPECT_EQ(context->GetPendingCount(), 0u);
}

TEST_F(EditView, WithoutAnEditedInstrumentTheViewRests)
{
    CloseEverything();
    Announce();
    InstEdit* view = View();
    const int32_t height = ContentHeight();
    const OV::UIA::Rect source = Control(InstEdit::Source)->GetRect();
    // No instrument at the address (an empty program of slot 0), then none
    // edited at all: the same rest.
    for (int32_t address : {5, -1}) {
        SCOPED_TRACE(address);
        engine->rack.editedAddress = address;
        // With an edited instrument this flag would open the group editor at the next stacking, so
        // the editor staying hidden shows that the direct calls below changed nothing.
        instrument->editorOpenGroup = true;
        EXPECT_EQ(view->GetEditAddress(), -1);
        // At rest the address becomes -1 but the group index stays 0, so callers have to test the
        // address to learn whether something is edited.
        EXPECT_EQ(view->GetEditedGroupIndex(), 0);
        view->ArrangePanels({400, 300});
        view->RebuildPanels();
        EXPECT_EQ(ContentHeight(), height);
        EXPECT_EQ(Control(InstEdit::Source)->GetRect(), source);
        EXPECT_FALSE(Control(InstEdit::GroupEditor)->IsVisible());
        Scripted::Clear();
        EditSwitch(view, InstEdit::MappingDetachSwitch)->SetValue(1);
        view->OnControlMessage(InstEdit::MappingDetachSwitch, 100001, nullptr);
        EXPECT_TRUE(Scripted::boxes.empty());
        // The test puts the switch back itself so that both passes start from the same state.
        EditSwitch(view, InstEdit::MappingDetachSwitch)->SetValue(0);
    }
}

TEST_F(EditView, LeavingTheEditorRemovesTheCreatedPanelsButTheUpDownMix)
{
    group->fxBeingEdited = 1;
    group->idxFXBeingEdited = 0;
    GroupInsert(0, EffectLoFi);
    Modulator(0, IntModLfo, 0, {{6, -1}});
    instrument->modVisible = true;
    instrument->routersOpenSource = true;
    instrument->upDownMixOpenGroup = true;
    Announce();
    InstEdit* view = View();
    ASSERT_NE(view->GetGroupEffectPanel(), nullptr);
    ASSERT_NE(view->GetModulatorPanel(0), nullptr);
    // One row for the modulator's assignment and the add row. The checks before leaving make sure
    // that the panels exist, so that finding none later means they were removed.
    ASSERT_EQ(view->GetSourceRouters().size(), 2u);
    ASSERT_NE(view->GetUpDownMixPanel(), nullptr);
    ASSERT_EQ(view->GetHeader()->editAddress, 0);
    // Set without a message, so the view has not refused it yet; the 0 expected below has to come
    // from leaving the editor.
    EditSwitch(view, InstEdit::LoopDetachSwitch)->SetValue(1);

    engine->rack.editedAddress = -1;
    NotifyMulti();
    EXPECT_FALSE(RackView()->IsEditMode());
    EXPECT_EQ(view->GetGroupEffectPanel(), nullptr);
    EXPECT_EQ(view->GetModulatorPanel(0), nullptr);
    EXPECT_TRUE(view->GetSourceRouters().empty());
    // The lookups by id show that the panels are gone from the form itself and not only from the
    // view's own lists.
    EXPECT_EQ(view->FindControl(InstEdit::SourceRouterBase), nullptr);
    EXPECT_EQ(view->FindControl(InstEdit::GroupEffectPanelId), nullptr);
    EXPECT_NE(view->GetUpDownMixPanel(), nullptr);
    EXPECT_EQ(EditSwitch(view, InstEdit::LoopDetachSwitch)->GetState(), 0u);
    EXPECT_EQ(view->GetHeader()->editAddress, -1);
}

TEST_F(EditView, TheHeaderAboveTheEditorIsHighlightedWithoutTheRackSwitches)
{
    EXPECT_EQ(View()->GetOwner(), RackView()) << "the rack owns the view";
    InstHeader* header = View()->GetHeader();
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->highlight);
    EXPECT_EQ(header->GetSelectionFrame(), nullptr);
    EXPECT_EQ(header->GetBackground().GetPictureId(), InstHeader::HighlightBackground);
    EXPECT_TRUE(header->FindControl(11)->IsVisible());
    // Here a control may be missing from the header altogether; only one that exists has to be
    // hidden.
    for (int32_t id : {10, 18, 35})
        if (const OV::VGX::Control* control = header->FindControl(id))
            EXPECT_FALSE(control->IsVisible()) << id;
    EXPECT_EQ(header->editAddress, 0);
    auto* chain = dynamic_cast<InstEditSubFormCtrl*>(Control(InstEdit::InstrumentChain));
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->GetPanelMode(), 1);
}

TEST_F(EditView, ADisabledViewSwallowsEveryMessage)
{
    InstEditSubFormControl* host = Host();
    host->SetEnabled(false);
    EXPECT_FALSE(View()->enabled);
    OV::UIA::MouseButtonEvent press{};
    // The view answers true while disabled, which marks the event as handled and stops it from
    // going further. Disabling the host is what clears the view's own flag, and enabling the host
    // sets it again.
    EXPECT_TRUE(View()->OnEvent(OV::UIA::EventMouseButton, &press));
    host->SetEnabled(true);
    EXPECT_TRUE(View()->enabled);
}
