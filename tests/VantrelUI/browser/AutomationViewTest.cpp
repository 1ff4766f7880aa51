// The browser's Auto view in the editor on the headless window system, over
// an engine: the sources of each mode and their summaries, the bindings of
// a source with their owners, the range and soft take-over edits and the
// removal of the selected bindings, a binding removed behind the view's
// back, the drag a source row starts, the activity images of the
// controllers and host parameters that moved during the last tick, the
// layout at another size, and a refresh held while the tab is hidden.
#include "tests/VantrelUI/browser/AutomationViewTesting.h"

#include "VantrelUI/browser/ListForm.h"
#include "VantrelUI/forms/EditorDragFormats.h"
#include "engine/parametertable/EngineParameterTable.h"
#include "uia/src/windows/DragDrop.h"
#include "vgx/src/Detail/ScrollView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using AutomationView = AutomationViewTesting::AutomationWindow;

namespace {

const std::string VolumeName = GetEngineParameterName(138);
const std::string PanName = GetEngineParameterName(139);

} // namespace

TEST_F(AutomationView, EachModeListsItsSourcesUnderItsTitleAndLightsItsSwitch)
{
    ListControlEx* list = view->GetSourceList();
    ASSERT_NE(list, nullptr);
    auto* host = Switch(BrowserViewAutomation::HostSwitch);
    auto* midi = Switch(BrowserViewAutomation::MidiSwitch);
    struct Case {
        const char* clicked;
        bool hostMode;
        int32_t rows;
        const char* first;
        const char* last;
        const char* title;
    };
    // A fresh view is in host mode; each click on the switch that is off
    // or on hands the mode to the other.
    for (const Case& c : {Case{"fresh", true, 512, "# 000", "# 511", " host par."},
                          Case{"midi on", false, 128, "CC 0", "CC 127", " MIDI CC"},
                          Case{"midi off", true, 512, "# 000", "# 511", " host par."},
                          Case{"host off", false, 128, "CC 0", "CC 127", " MIDI CC"},
                          Case{"host on", true, 512, "# 000", "# 511", " host par."}}) {
        SCOPED_TRACE(c.clicked);
        const std::string clicked = c.clicked;
        if (clicked == "midi on")
            Click(BrowserViewAutomation::MidiSwitch, 1);
        else if (clicked == "midi off")
            Click(BrowserViewAutomation::MidiSwitch, 0);
        else if (clicked == "host off")
            Click(BrowserViewAutomation::HostSwitch, 0);
        else if (clicked == "host on")
            Click(BrowserViewAutomation::HostSwitch, 1);
        EXPECT_EQ(view->IsHostMode(), c.hostMode);
        EXPECT_EQ(host->GetState(), c.hostMode ? 1u : 0u);
        EXPECT_EQ(midi->GetState(), c.hostMode ? 0u : 1u);
        EXPECT_EQ(host->item.GetFontId(), c.hostMode ? 15 : 24);
        EXPECT_EQ(midi->item.GetFontId(), c.hostMode ? 24 : 15);
        ASSERT_EQ(list->GetRowCount(), c.rows);
        EXPECT_EQ(Cell(list, 0, 0), c.first);
        EXPECT_EQ(Cell(list, c.rows - 1, 0), c.last);
        EXPECT_EQ(list->GetRow(c.rows - 1)->userValue, c.rows - 1);
        EXPECT_EQ(Cell(list, 3, 1), "not assigned");
        EXPECT_EQ(list->columns[0].title, c.title);
    }
}

TEST_F(AutomationView, TheSummaryAddsOthersByEachModesRule)
{
    Occupy(0, "A");
    Occupy(128, "B");
    Occupy(256, "C");
    // Host parameter 5 bound twice to the volume, 6 once; controller 7 to
    // the volume of three instruments, 8 to the volume and the pan, 9 once.
    Bind(0, -1, 138, Host, 5);
    Bind(128, -1, 138, Host, 5);
    Bind(0, -1, 139, Host, 6);
    for (int32_t address : {0, 128, 256})
        Bind(address, -1, 138, Midi, 7);
    Bind(0, -1, 138, Midi, 8);
    Bind(128, -1, 139, Midi, 8);
    Bind(0, 0, 139, Midi, 9);
    view->Refresh();
    struct Case {
        bool host;
        int32_t source;
        std::string summary;
    };
    for (const Case& c : {Case{true, 5, VolumeName + " ... (and others)"}, Case{true, 6, PanName},
                          Case{true, 7, "not assigned"}, Case{false, 7, VolumeName},
                          Case{false, 8, VolumeName + " ... (and others)"}, Case{false, 9, PanName},
                          Case{false, 5, "not assigned"}}) {
        SCOPED_TRACE(c.source);
        if (view->IsHostMode() != c.host)
            Click(c.host ? BrowserViewAutomation::HostSwitch : BrowserViewAutomation::MidiSwitch, 1);
        EXPECT_EQ(Cell(view->GetSourceList(), c.source, 1), c.summary);
    }
}

TEST_F(AutomationView, ASourcesBindingsNameTheirInstrumentOrSlotAndGroup)
{
    Instrument* a = Occupy(0, "Strings", 2);
    Occupy(130, "Brass");
    engine->rack.GetSlot(1)->name = String("Bank slot");
    engine->rack.GetSlot(0)->name = String("Slot zero");
    Bind(0, 1, 139, Midi, 7);
    Bind(0, -1, 138, Midi, 7);
    Bind(0, -1, 142, Midi, 7);
    Bind(130, 0, 138, Midi, 7);
    Bind(130, -1, 143, Midi, 7);
    ASSERT_STREQ(a->GetGroup(1)->name.Text(), "g1");
    MidiMode();

    ListControlEx* assigned = view->GetAssignmentList();
    ASSERT_EQ(assigned->GetRowCount(), 0);
    EXPECT_TRUE(Switch(BrowserViewAutomation::RemoveButton)->IsEnabled() == false);
    SelectSource(7);
    EXPECT_EQ(view->GetSelectedSource(), 7);
    // In lookup order: the slot's own bindings, the instrument's, then its
    // groups', slot by slot.
    const std::vector<std::vector<std::string>> expected = {
        {GetEngineParameterName(142), "Slot zero", "-"}, {VolumeName, "Strings", "-"}, {PanName, "Strings", "g1"},
        {GetEngineParameterName(143), "Bank slot", "-"}, {VolumeName, "Brass", "g0"}};
    ASSERT_EQ(assigned->GetRowCount(), int32_t(expected.size()));
    for (size_t row = 0; row < expected.size(); ++row)
        EXPECT_EQ(Row(assigned, int32_t(row)), expected[row]) << row;

    // The first binding is selected and the editing controls come out from
    // under their covers.
    EXPECT_EQ(assigned->GetRow(0)->selected, 1);
    for (int32_t id : {BrowserViewAutomation::SoftTakeOverCover, BrowserViewAutomation::RemoveCover,
                       BrowserViewAutomation::RangeCover})
        EXPECT_FALSE(view->FindControl(id)->IsVisible()) << id;
    for (int32_t id : {BrowserViewAutomation::SoftTakeOverSwitch, BrowserViewAutomation::RemoveButton,
                       BrowserViewAutomation::RangeStartField, BrowserViewAutomation::RangeEndField})
        EXPECT_TRUE(view->FindControl(id)->IsEnabled()) << id;

    // A source without bindings empties the list and covers them again.
    SelectSource(8);
    EXPECT_EQ(assigned->GetRowCount(), 0);
    for (int32_t id : {BrowserViewAutomation::SoftTakeOverCover, BrowserViewAutomation::RemoveCover,
                       BrowserViewAutomation::RangeCover})
        EXPECT_TRUE(view->FindControl(id)->IsVisible()) << id;
    for (int32_t id : {BrowserViewAutomation::SoftTakeOverSwitch, BrowserViewAutomation::RemoveButton,
                       BrowserViewAutomation::RangeStartField, BrowserViewAutomation::RangeEndField})
        EXPECT_FALSE(view->FindControl(id)->IsEnabled()) << id;
}

TEST_F(AutomationView, TheRangeAndSoftTakeOverGoToEverySelectedBinding)
{
    Occupy(0, "A");
    Occupy(128, "B");
    for (int32_t address : {0, 128})
        Bind(address, -1, 138, Midi, 7);
    Bind(0, -1, 139, Midi, 7);
    std::vector<AutObj*> bindings = Bindings(Midi, 7);
    ASSERT_EQ(bindings.size(), 3u);
    bindings[0]->SetRangeTo(0.5f);
    bindings[0]->SetRangeFrom(0.125f);
    MidiMode();
    SelectSource(7);

    // The first selected binding is shown.
    EXPECT_DOUBLE_EQ(Shown(BrowserViewAutomation::RangeStartField), 12.5);
    EXPECT_DOUBLE_EQ(Shown(BrowserViewAutomation::RangeEndField), 50.0);
    EXPECT_EQ(Switch(BrowserViewAutomation::SoftTakeOverSwitch)->GetState(), 0u);

    // Rows 0 and 2 (the volume of A and the pan of A in lookup order: the
    // pan of A is row 1) selected.
    ListControlEx* assigned = view->GetAssignmentList();
    ASSERT_EQ(assigned->GetRowCount(), 3);
    SelectRow(assigned, 2);
    Type(BrowserViewAutomation::RangeStartField, 25.0);
    Type(BrowserViewAutomation::RangeEndField, 75.5);
    Click(BrowserViewAutomation::SoftTakeOverSwitch, 1);
    bindings = Bindings(Midi, 7);
    struct Case {
        size_t row;
        float from, to;
        bool softTakeOver;
    };
    for (const Case& c : {Case{0, 0.25f, 0.755f, true}, Case{1, 0.0f, 1.0f, false}, Case{2, 0.25f, 0.755f, true}}) {
        SCOPED_TRACE(c.row);
        EXPECT_FLOAT_EQ(bindings[c.row]->RangeFrom(), c.from);
        EXPECT_FLOAT_EQ(bindings[c.row]->RangeTo(), c.to);
        EXPECT_EQ(bindings[c.row]->SoftTakeOver(), c.softTakeOver);
    }

    // A selection of the unedited row alone shows its values.
    assigned->DeselectAll(true);
    SelectRow(assigned, 1);
    EXPECT_DOUBLE_EQ(Shown(BrowserViewAutomation::RangeStartField), 0.0);
    EXPECT_DOUBLE_EQ(Shown(BrowserViewAutomation::RangeEndField), 100.0);
    EXPECT_EQ(Switch(BrowserViewAutomation::SoftTakeOverSwitch)->GetState(), 0u);
}

TEST_F(AutomationView, RemoveTakesEverySelectedBindingAndRefreshesTheLists)
{
    Occupy(0, "A");
    Occupy(128, "B");
    Bind(0, -1, 138, Host, 3);
    Bind(128, -1, 138, Host, 3);
    Bind(0, -1, 139, Host, 3);
    view->Refresh();
    SelectSource(3);
    ListControlEx* assigned = view->GetAssignmentList();
    ASSERT_EQ(assigned->GetRowCount(), 3);
    SelectRow(assigned, 1);
    // Rows in lookup order: the volume and the pan of A, the volume of B.
    EXPECT_EQ(Row(assigned, 1), (std::vector<std::string>{PanName, "A", "-"}));
    Click(BrowserViewAutomation::RemoveButton, 0);

    ASSERT_EQ(Bindings(Host, 3).size(), 1u);
    EXPECT_EQ(view->GetSelectedSource(), 3) << "the source stays selected";
    EXPECT_EQ(view->GetSourceList()->GetRow(3)->selected, 1);
    ASSERT_EQ(assigned->GetRowCount(), 1);
    EXPECT_EQ(Row(assigned, 0), (std::vector<std::string>{VolumeName, "B", "-"}));
    EXPECT_EQ(Cell(view->GetSourceList(), 3, 1), VolumeName);

    Click(BrowserViewAutomation::RemoveButton, 0);
    EXPECT_TRUE(Bindings(Host, 3).empty());
    EXPECT_EQ(Cell(view->GetSourceList(), 3, 1), "not assigned");
    EXPECT_EQ(assigned->GetRowCount(), 0);
}

// The rows keep the bindings they were filled with; a binding removed since
// by someone else (its list moved and shrank) is passed over, never
// written: the address sanitizer sees any write into the old list.
TEST_F(AutomationView, ABindingRemovedBehindTheViewsBackIsNotTouched)
{
    Occupy(0, "A");
    for (int32_t tag : {138, 139, 140})
        Bind(0, -1, tag, Midi, 7);
    MidiMode();
    SelectSource(7);
    ListControlEx* assigned = view->GetAssignmentList();
    ASSERT_EQ(assigned->GetRowCount(), 3);
    for (int32_t row : {1, 2})
        SelectRow(assigned, row);
    engine->RemoveAutomation(0, -1, -1, false, 138, Midi, 7);
    engine->RemoveAutomation(0, -1, -1, false, 139, Midi, 7);

    Type(BrowserViewAutomation::RangeStartField, 40.0);
    Click(BrowserViewAutomation::SoftTakeOverSwitch, 1);
    const std::vector<AutObj*> left = Bindings(Midi, 7);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]->parTag, 140);
    EXPECT_FLOAT_EQ(left[0]->RangeFrom(), 0.4f) << "the one the lookup still holds is edited";
    EXPECT_TRUE(left[0]->SoftTakeOver());
}

TEST_F(AutomationView, ADragOfASourceRowCarriesItsNumberAndKind)
{
    struct Case {
        bool host;
        int32_t row;
        int32_t kind;
    };
    for (const Case& c : {Case{false, 7, Midi}, Case{true, 300, Host}}) {
        SCOPED_TRACE(c.row);
        if (view->IsHostMode() != c.host)
            Click(c.host ? BrowserViewAutomation::HostSwitch : BrowserViewAutomation::MidiSwitch, 1);
        SelectSource(c.row);
        view->OnControlMessage(BrowserViewAutomation::SourceListHost, OV::VGX::ListMessageDragStart, nullptr);
        EXPECT_EQ(view->GetDragData().sourceNumber, c.row);
        EXPECT_EQ(view->GetDragData().sourceKind, c.kind);
        OV::UIA::ReleaseDragState();
    }
}

// An engine block with controller 7 on channel 1 and the editor's ticks:
// the tick after the block shows controller 7 active and the others not;
// the activity is cleared after each tick, so the next tick shows none.
TEST_F(AutomationView, TheControllersOfTheLastTickShowTheActiveImage)
{
    Occupy(0, "A");
    MidiMode();
    ListControlEx* list = view->GetSourceList();
    EXPECT_EQ(list->GetRow(7)->icon1Frame, -1) << "no image before the first tick";
    EXPECT_EQ(list->iconPicture1Id, BrowserViewAutomation::ActivityPicture);

    std::vector<std::vector<float>> channels(Engine::HostOutputCount, std::vector<float>(Engine::MaxBlockFrames));
    float* outputs[Engine::HostOutputCount];
    for (int32_t h = 0; h < Engine::HostOutputCount; ++h)
        outputs[h] = channels[size_t(h)].data();
    struct Case {
        std::vector<int32_t> controllers;
        std::vector<int32_t> active;
    };
    for (const Case& c : {Case{{7}, {7}}, Case{{}, {}}, Case{{1, 100}, {1, 100}}, Case{{}, {}}}) {
        // As the host adapter hands a block's events to the engine.
        for (int32_t controller : c.controllers)
            engine->ReceiveMidiEvent(0xB0, uint8_t(controller), 64, 0, 0);
        engine->FlushControllerChanges();
        engine->DispatchDueInputEvents(64);
        engine->ProcessEvents(64);
        engine->MakeDeferredWrites();
        engine->ProcessBlock(outputs, 0, 64);
        Ticks(1);
        std::vector<int32_t> active;
        for (int32_t row = 0; row < list->GetRowCount(); ++row) {
            EXPECT_NE(list->GetRow(row)->icon1Frame, -1) << row;
            if (list->GetRow(row)->icon1Frame == 1)
                active.push_back(row);
        }
        EXPECT_EQ(active, c.active);
    }
}

// Host parameters the host set during a tick light their rows too, and the
// source list scrolls the least that shows the first lit row; a tick with
// none lit leaves the scrolling where it was.
TEST_F(AutomationView, TheHostParametersOfTheLastTickLightAndShowTheirRows)
{
    ListControlEx* list = view->GetSourceList();
    ListForm* form = view->GetSourceListForm();
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(list->GetRowCount(), 512);
    OV::VGX::ScrollView& scroll = form->GetScrollView();
    struct Case {
        std::vector<int32_t> set;
        int32_t shownRow;
    };
    for (const Case& c : {Case{{300}, 300}, Case{{}, 300}, Case{{450, 3}, 3}, Case{{480}, 480}}) {
        SCOPED_TRACE(c.shownRow);
        const int32_t before = scroll.GetScrollPosition().y;
        for (int32_t parameter : c.set)
            engine->SetParameter(parameter, 0.5f, 0);
        Ticks(1);
        std::vector<int32_t> lit;
        for (int32_t row = 0; row < list->GetRowCount(); ++row)
            if (list->GetRow(row)->icon1Frame == 1)
                lit.push_back(row);
        std::vector<int32_t> expected = c.set;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(lit, expected);
        // The row's band under the header lies inside the band shown.
        const int32_t step = list->GetLineStep();
        const int32_t top = list->GetViewRect().top + list->GetScrollOffset().y + (c.shownRow + 1) * step;
        const int32_t shownTop = -scroll.GetScrollPosition().y;
        EXPECT_GE(top, shownTop);
        EXPECT_LE(top + step, shownTop + scroll.GetViewRect().Height());
        if (c.set.empty()) {
            EXPECT_EQ(scroll.GetScrollPosition().y, before);
        }
    }
}

// A larger view stretches the source frame and its list to the right and
// bottom margins, moves the assignment frame and its list down by the added
// height (same height), moves the bottom-anchored controls down and the
// corner-anchored ones down and right; the designed size puts every control
// back where the form has it.
TEST_F(AutomationView, TheLayoutFollowsTheViewsSizeFromTheDesignedMargins)
{
    struct Place {
        int32_t id;
        OV::UIA::Rect designed, larger;
    };
    // Designed 252 x 536; larger 300 x 700: 48 wider, 164 higher.
    const std::vector<Place> places = {
        {5, {5, 72, 247, 352}, {5, 72, 295, 516}},         // source frame
        {13, {8, 75, 244, 349}, {8, 75, 292, 513}},        // source list, 3 inside
        {4, {5, 380, 247, 480}, {5, 544, 295, 644}},       // assignment frame
        {12, {8, 383, 244, 477}, {8, 547, 292, 641}},      // assignment list, 3 inside
        {67, {37, 492, 87, 506}, {37, 656, 87, 670}},      // bottom anchors
        {68, {37, 509, 87, 523}, {37, 673, 87, 687}},
        {14, {8, 490, 89, 527}, {8, 654, 89, 691}},
        {9, {8, 364, 108, 377}, {8, 528, 108, 541}},
        {98, {13, 507, 88, 508}, {13, 671, 88, 672}},
        {11, {164, 511, 245, 525}, {212, 675, 293, 689}},  // corner anchors
        {20, {164, 489, 245, 503}, {212, 653, 293, 667}},
        {8, {164, 489, 245, 503}, {212, 653, 293, 667}},
        {6, {162, 509, 247, 527}, {210, 673, 295, 691}},
        {15, {8, 55, 228, 68}, {8, 55, 228, 68}},          // not anchored
    };
    struct Sized {
        const char* name;
        OV::UIA::Size size;
        bool larger;
    };
    for (const Sized& s : {Sized{"larger", {300, 700}, true}, Sized{"designed", {252, 536}, false},
                           Sized{"larger again", {300, 700}, true}}) {
        SCOPED_TRACE(s.name);
        view->SetSize(s.size);
        for (const Place& p : places) {
            const OV::UIA::Rect want = s.larger ? p.larger : p.designed;
            const OV::UIA::Rect got = view->FindControl(p.id)->GetRect();
            EXPECT_EQ((std::vector<int32_t>{got.left, got.top, got.right, got.bottom}),
                      (std::vector<int32_t>{want.left, want.top, want.right, want.bottom}))
                << "control " << p.id;
        }
    }
}

// A notification while another tab is current leaves the lists as they
// were; showing the Auto tab again refills them from the engine.
TEST_F(AutomationView, ANotificationWhileHiddenRefillsTheListsWhenShown)
{
    Occupy(0, "A");
    BrowserPanel* panel = controller->GetBrowserPanel();
    // The views of the other tabs count as hidden from the start.
    for (int32_t tab : {0, 1, 2, 3}) {
        const OV::VGX::Form* other = panel->GetHost(tab)->GetForm();
        ASSERT_NE(other, nullptr) << tab;
        EXPECT_FALSE(other->IsShown()) << tab;
    }
    panel->SelectView(0);
    ASSERT_FALSE(view->IsShown());
    Bind(0, -1, 138, Host, 4);
    view->OnNotify(nullptr, 4);
    EXPECT_EQ(Cell(view->GetSourceList(), 4, 1), "not assigned");
    panel->SelectView(4);
    ASSERT_TRUE(view->IsShown());
    EXPECT_EQ(Cell(view->GetSourceList(), 4, 1), VolumeName);
}
