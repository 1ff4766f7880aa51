// The header strip with its mini header bar, and the status line, on the
// headless window system: the mini view switched on closes the editor and
// shows an occupied slot, the mini bar steps the shown slot round the rack,
// and the status line shows the engine's text and the edited groups.
#include "tests/VantrelUI/rack/HeaderTesting.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "VantrelUI/forms/LibraryMenus.h"
#include "VantrelUI/rack/GroupDisplayPanel.h"
#include "engine/core/GuiServices.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using HeaderTesting::Header;

namespace {

// Sends message 100001 straight to the control's listeners, so no mouse event is needed. No value
// is set here, so a test that wants the switch in a certain position sets it first. The id must
// name a control of the form, because the found pointer is used unchecked.
void Switch(OV::VGX::Form& form, int32_t id) { form.FindControl(id)->NotifyListeners(100001, nullptr, false); }

// Counts the About dialogs asked for.
struct AboutRecorder : GuiServices {
    void ShowAbout() override { ++opened; }
    int opened = 0;
};

} // namespace

// Each case names the occupied slots, the slot shown at first and the switch to press. Stepping
// skips empty slots and goes round the ends: from 10, next passes 63 and 0 and stops at 2. With
// one occupied slot the step comes back to where it began.
TEST_F(Header, TheMiniBarStepsTheShownSlotRoundTheRackToTheNextOccupiedOne)
{
    struct Case {
        const char* what;
        std::vector<int32_t> occupied;
        int32_t from;
        int32_t control;
        int32_t to;
    };
    const Case cases[] = {
        {"next from 10 wraps past 63 to 2", {2, 10}, 10, HeaderControlsMini::NextSlotSwitch, 2},
        {"previous from 2 wraps past 0 to 10", {2, 10}, 2, HeaderControlsMini::PreviousSlotSwitch, 10},
        {"next from 2 to 10", {2, 10}, 2, HeaderControlsMini::NextSlotSwitch, 10},
        {"one slot: next keeps it", {40}, 40, HeaderControlsMini::NextSlotSwitch, 40},
        {"one slot: previous keeps it", {40}, 40, HeaderControlsMini::PreviousSlotSwitch, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Slots left from the case before would be found by the step: with 2 and 10 still
        // occupied, next from 40 would end on 2 instead of 40.
        engine->rack.Reset();
        // The cases hold slot numbers while Occupy takes an address, which is the slot times 128
        // for its program 0, so slot 10 is filled at 1280.
        for (int32_t slot : c.occupied)
            Occupy(slot * 128, "Slot");
        engine->shownSlot = c.from;
        Switch(*MiniBar(), c.control);
        EXPECT_EQ(engine->shownSlot, c.to);
    }
}

TEST_F(Header, TheMiniKeyboardSwitchInvertsThePreferenceWhateverItShows)
{
    auto* keyboard = dynamic_cast<OV::VGX::SwitchControl*>(MiniBar()->FindControl(HeaderControlsMini::KeyboardSwitch));
    ASSERT_NE(keyboard, nullptr);
    // The handler writes to the shared preferences, so the value found here is put back at the
    // end.
    const bool before = GetPreferences().keyboardVisible;
    // The preference flips on each round, so the second round starts from the opposite value, with
    // the switch set to its other position as well.
    for (uint32_t shown : {0u, 1u}) {
        keyboard->SetValue(shown);
        const bool was = GetPreferences().keyboardVisible;
        Switch(*MiniBar(), HeaderControlsMini::KeyboardSwitch);
        EXPECT_EQ(bool(GetPreferences().keyboardVisible), !was) << "switch showing " << shown;
    }
    // A failed EXPECT above doesn't leave the function, so this line is still reached. The failing
    // ASSERT would return earlier, before the preference has been touched.
    GetPreferences().keyboardVisible = before;
}

TEST_F(Header, TheMiniViewSwitchClosesTheEditorAndShowsAnOccupiedSlotWithTheMiniBar)
{
    // Slot 9, at address 1152, is the one slot filled here, while the shown slot is set to the
    // empty slot 3. Switching to the mini view therefore has to move the shown slot, and 9 is the
    // expected result.
    Occupy(9 * 128, "Edited");
    engine->rack.editedAddress = 9 * 128;
    engine->shownSlot = 3;
    MainHeaderPanel& strip = *controller->GetHeaderPanel();
    auto* toggle = dynamic_cast<OV::VGX::SwitchControl*>(strip.FindControl(MainHeaderPanel::MiniViewSwitchControl));
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->GetState(), 1u) << "on: the full view";
    EXPECT_FALSE(FullBar()->inactive);
    EXPECT_TRUE(MiniBar()->inactive);

    // The value has to be set before the message, since Switch doesn't move the control. State 1
    // means the full view, so 0 asks for the mini view.
    toggle->SetValue(0);
    Switch(strip, MainHeaderPanel::MiniViewSwitchControl);
    EXPECT_TRUE(GetPreferences().v2PMiniView);
    EXPECT_EQ(engine->rack.editedAddress, -1) << "the editor closes";
    EXPECT_EQ(engine->shownSlot, 9) << "the shown slot moves onto the occupied one";
    EXPECT_TRUE(strip.FindControl(MainHeaderPanel::MiniBarControl)->IsVisible());
    EXPECT_FALSE(strip.FindControl(MainHeaderPanel::FullBarControl)->IsVisible());
    EXPECT_TRUE(FullBar()->inactive);
    EXPECT_FALSE(MiniBar()->inactive);

    // The tick holds the strip to the preference, whatever the switch shows.
    GetPreferences().v2PMiniView = false;
    // The preference was changed without a message to the strip, so the switch and both bars can
    // follow it only through the tick.
    Ticks(1);
    EXPECT_EQ(toggle->GetState(), 1u);
    EXPECT_TRUE(strip.FindControl(MainHeaderPanel::FullBarControl)->IsVisible());
    EXPECT_FALSE(strip.FindControl(MainHeaderPanel::MiniBarControl)->IsVisible());
}

// The group text gives the selected count, the total and the first selected name, with ", ..."
// when more are selected. When both counts are equal it reads "- ALL -", which also covers an
// instrument without groups, as 0 equals 0. The word "group" is singular for a total of 1.
TEST_F(Header, TheStatusLineShowsTheEditedGroupsAndTheStatusTextOncePerPost)
{
    GroupDisplayPanel& status = *controller->GetStatusPanel();
    // A missing control or one of another type gives "(none)", so it shows up as a text mismatch
    // and not as a null access.
    auto text = [&](int32_t id) {
        auto* label = dynamic_cast<OV::VGX::LabelControl*>(status.FindControl(id));
        return label != nullptr ? label->GetText() : std::string("(none)");
    };
    auto shown = [&] { return status.FindControl(GroupDisplayPanel::GroupTextLabel)->IsVisible(); };

    Instrument* instrument = Occupy(0, "Groups");
    struct Case {
        const char* what;
        std::vector<const char*> groups;
        std::vector<bool> selected;
        std::string text;
    };
    const Case cases[] = {
        {"two of five", {"Bass", "Keys", "Lead", "Pad", "Drums"}, {false, true, false, true, false},
         "2 / 5 (Keys, ...)"},
        {"one of three", {"A", "B", "C"}, {false, false, true}, "1 / 3 (C)"},
        {"none of two", {"A", "B"}, {false, false}, "0 / 2 ()"},
        {"the one group of one", {"Only"}, {true}, "- ALL -  (1 group total)"},
        {"all of three", {"A", "B", "C"}, {true, true, true}, "- ALL -  (3 groups total)"},
        {"no groups", {}, {}, "- ALL -  (0 groups total)"},
    };
    // The group text belongs to an edited instrument, so address 0 is made the edited one before
    // the panel is notified. Setting it to -1 at the end is what hides the group labels.
    engine->rack.editedAddress = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the group that Occupy made sure of, and in later rounds the groups of the case
        // before, so that index g below is the group just added.
        while (instrument->GetGroupCount() > 0)
            instrument->RemoveGroup(0);
        for (size_t g = 0; g < c.groups.size(); ++g) {
            instrument->AddGroup(-1);
            Group* group = instrument->GetGroup(int32_t(g));
            group->name = String(c.groups[g]);
            group->selectedForEdit = c.selected[g] ? 1 : 0;
        }
        const int16_t address = 0;
        // The panel is notified directly, so the labels are checked without a tick in between.
        status.OnNotify(&address, 4);
        EXPECT_TRUE(shown());
        EXPECT_EQ(text(GroupDisplayPanel::GroupTextLabel), c.text);
    }

    // The status text: shown at the tick after a post, and only then.
    engine->PostStatusText("loading done");
    Ticks(1);
    EXPECT_EQ(text(GroupDisplayPanel::StatusTextLabel), "loading done");
    // Overwrites the label by hand: a tick that copied the engine's text again without a new post
    // would replace "other" and be noticed.
    dynamic_cast<OV::VGX::LabelControl*>(status.FindControl(GroupDisplayPanel::StatusTextLabel))->SetText("other");
    Ticks(1);
    EXPECT_EQ(text(GroupDisplayPanel::StatusTextLabel), "other") << "not posted again";
    // The same words are posted a second time and must appear again, so the post itself counts and
    // not a difference from the last text.
    engine->PostStatusText("loading done");
    Ticks(1);
    EXPECT_EQ(text(GroupDisplayPanel::StatusTextLabel), "loading done");

    // Leaving the editor hides the groups and keeps the status text.
    engine->rack.editedAddress = -1;
    const int16_t multi = -1;
    status.OnNotify(&multi, 4);
    EXPECT_FALSE(shown());
    EXPECT_FALSE(status.FindControl(GroupDisplayPanel::GroupCaptionLabel)->IsVisible());
    EXPECT_EQ(text(GroupDisplayPanel::StatusTextLabel), "loading done");
}

TEST_F(Header, PressingEitherLogoOpensTheAboutDialogAndReleasingThereDoesNothing)
{
    MainHeaderPanel& strip = *controller->GetHeaderPanel();
    // The logo rectangles are relative to the strip, while injected clicks use window positions,
    // so this offset is added to each click.
    const OV::UIA::Rect placed = Placement(&strip);
    // The engine asks this recorder instead of the editor while the test
    // clicks; the editor is given back at the end.
    AboutRecorder recorder;
    GuiServices* editor = engine->guiServices;
    engine->guiServices = &recorder;
    const window::WindowId id = window->GetHandle();
    // Returns the running total of dialogs asked for, not the number caused by this one event.
    // That is why a release is expected to repeat the count of its press.
    auto button = [&](int32_t x, int32_t y, bool pressed) {
        screen->InjectButton(id, 1, pressed, placed.left + x, placed.top + y);
        screen->Dispatch();
        return recorder.opened;
    };
    for (int32_t logo : {MainHeaderPanel::LogoControl, MainHeaderPanel::SecondLogoControl}) {
        SCOPED_TRACE(logo);
        const OV::UIA::Rect rect = strip.FindControl(logo)->GetRect();
        const int32_t x = (rect.left + rect.right) / 2, y = (rect.top + rect.bottom) / 2;
        // Starts the count afresh for each logo, so both go through the same totals 1, 1, 2 and 2.
        recorder.opened = 0;
        EXPECT_EQ(button(x, y, true), 1) << "the press opens it";
        EXPECT_EQ(button(x, y, false), 1) << "the release does nothing";
        EXPECT_EQ(button(x, y, true), 2) << "the second press of a double click opens it too";
        EXPECT_EQ(button(x, y, false), 2);
    }
    // Between the first logo and the full bar: no logo.
    const int32_t between = (strip.FindControl(MainHeaderPanel::LogoControl)->GetRect().right +
                             strip.FindControl(MainHeaderPanel::FullBarControl)->GetRect().left) /
                            2;
    recorder.opened = 0;
    EXPECT_EQ(button(between, 20, true), 0);
    EXPECT_EQ(button(between, 20, false), 0);
    // The recorder is a local object and TearDown runs after this body, so the engine must not
    // keep a pointer to it.
    engine->guiServices = editor;
}

TEST_F(Header, ALibraryChoiceLoadsIntoItsTargetOnceAndNothingAfterTheTargetIsUsed)
{
    ScratchFolder scratch;
    const std::string file = scratch / "Library.vqi";
    {
        // The file is written by a second engine in its own scope, so the rack under test stays
        // empty and the slots found occupied later come from the library choice.
        auto writer = MakeEngine();
        Instrument* instrument = AddInstrument(*writer, 0);
        instrument->EnsureGroup();
        ASSERT_EQ(writer->WriteInstrumentFile(0, NativePath(file)), 0);
    }
    CreateLibraryMenus();
    MainHeaderPanel& strip = *controller->GetHeaderPanel();
    const int32_t target = 6 * 128;
    LibraryMenus& menus = *GetLibraryMenus();
    OV::VGX::PopupMenu& menu = *menus.GetMenu(LibraryInstruments);
    // The menu shows over the window where it was asked for: its pixels
    // there change.
    const OV::UIA::Rect placed = Placement(&strip);
    const int32_t x = 300, y = 10;
    Ticks(1);
    // Reads 10 rows of 38 pixels, beginning 2 pixels in from the point where the menu is asked
    // for. Comparing two such readings shows whether something was drawn there.
    auto area = [&] {
        std::vector<uint32_t> pixels;
        for (int32_t dy = 2; dy < 12; ++dy)
            for (int32_t dx = 2; dx < 40; ++dx)
                pixels.push_back(Pixel(placed.left + x + dx, placed.top + y + dy));
        return pixels;
    };
    const std::vector<uint32_t> before = area();
    strip.ShowInstrumentLibraryMenu(x, y, target);
    EXPECT_EQ(strip.GetPendingLibraryTarget(), target);
    Ticks(1);
    EXPECT_NE(menu.GetOwner(), nullptr) << "a form shows the menu";
    EXPECT_NE(area(), before) << "the menu is drawn where it was asked for";
    OV::VGX::PopupMenu::CloseAll();
    // The database's one instrument, as the menu would list it.
    menu.RemoveAllItems();
    // The one path stands at index 0 and the item appended next has id 0, which is the id that
    // choose selects.
    menus.GetPaths(LibraryInstruments)->assign({NativePath(file)});
    menu.AppendItem("Library", nullptr, 0);
    // Selects the item and then sends the strip the message of a choice. The ASSERT leaves just
    // this lambda, not the test.
    auto choose = [&] {
        ASSERT_TRUE(menu.SelectItemById(0));
        strip.OnControlMessage(LibraryMenuFirstId, 100001, nullptr);
    };
    choose();
    // The first choice uses up the target that ShowInstrumentLibraryMenu stored. It had survived
    // the closing of the menu, and -1 now means that none is waiting.
    EXPECT_EQ(strip.GetPendingLibraryTarget(), -1);
    EXPECT_EQ(OccupiedSlots(), std::vector<int32_t>{6});
    ASSERT_NE(engine->rack.GetInstrument(target), nullptr);
    EXPECT_STREQ(engine->rack.GetInstrument(target)->name.Text(), "Library") << "named after its file";

    // Chosen again with the target used: nothing loads anywhere.
    engine->rack.Reset();
    choose();
    EXPECT_EQ(OccupiedSlots(), std::vector<int32_t>{});
    // The references menus and menu point into what is destroyed here, so they must not be used
    // after this line.
    DestroyLibraryMenus();
}
