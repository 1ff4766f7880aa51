// The full header bar on the headless window system: the file menu built
// for the rack and the editor as they stand, its items performed (the
// erase question, loading a patch file as a multi or into a slot), the
// read-outs of memory and voices, and the disk caption lit by the engine's
// disk flag.
#include "tests/VantrelUI/rack/HeaderTesting.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "VantrelUI/base/Dialogs/MessageBoxes.h"
#include "VantrelUI/forms/GuiContext.h"
#include "VantrelUI/forms/LibraryMenus.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "vgx/src/Controls/LabelControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using HeaderTesting::Header;
using HeaderTesting::Scripted;

namespace {

// (text, id) of each item of a menu, separators as ("-", 0).
std::vector<std::pair<std::string, int32_t>> Items(const OV::VGX::PopupMenu& menu)
{
    std::vector<std::pair<std::string, int32_t>> items;
    for (size_t i = 0; i < menu.GetItemCount(); ++i) {
        const OV::VGX::PopupMenuItem* item = menu.GetItem(int32_t(i));
        // Both fields of a separator are replaced, so the tables below need not know what text or
        // id it carries. "new instrument" has id 0 as well, so only the text "-" tells the two
        // apart.
        items.push_back(item->separator != 0 ? std::pair{std::string("-"), 0} : std::pair{item->text, item->id});
    }
    return items;
}

// The sub-menu of the first item of the id that is no separator.
const OV::VGX::PopupMenu* SubMenuOf(const OV::VGX::PopupMenu& menu, int32_t id)
{
    for (size_t i = 0; i < menu.GetItemCount(); ++i) {
        const OV::VGX::PopupMenuItem* item = menu.GetItem(int32_t(i));
        if (item->separator == 0 && item->id == id)
            return item->subMenu.get();
    }
    // Null comes back both for a missing id and for an item that has no sub-menu. The caller can't
    // tell the two apart.
    return nullptr;
}

// A missing control, or one that is no label, gives "(none)", so a comparison fails with readable
// text instead of following a null pointer.
std::string LabelText(OV::VGX::Form& form, int32_t id)
{
    auto* label = dynamic_cast<OV::VGX::LabelControl*>(form.FindControl(id));
    return label != nullptr ? label->GetText() : "(none)";
}

} // namespace

// The rack is built once. Each case then changes only the bank's name and the edited address and
// opens the menu again, so differences between the lists come from those two values.
TEST_F(Header, TheFileMenuListsTheRackBySlotAndOnlyTheEditedInstrumentWhileEditing)
{
    // A bank in slot 3 (slots 0 to 2 taken while it is made) and an
    // instrument in slot 7.
    for (int32_t s = 0; s < 3; ++s)
        Occupy(s * 128, "stand-in");
    ASSERT_EQ(engine->AddEmptyBank(), 3);
    for (int32_t s = 0; s < 3; ++s)
        engine->UnloadSlot(s);
    // Addresses run in steps of 128 per slot, so slot 7 begins at 896.
    Occupy(7 * 128, "Piano");
    // The module's library menus, made at its start-up.
    CreateLibraryMenus();

    // An empty saves list means that the menu must have no save sub-menu at all.
    struct Case {
        const char* what;
        const char* bankName;
        int32_t edited;
        std::vector<std::pair<std::string, int32_t>> top;
        std::vector<std::pair<std::string, int32_t>> saves;
    };
    const std::vector<std::pair<std::string, int32_t>> fullMenu = {
        {"new instrument", 0}, {"new instrument bank", 2}, {"load...", 3}, {"-", 0},
        {"new instrument from list", 1}, {"new instrument bank from list", 4}, {"-", 0}, {"save", -1}, {"-", 0},
        {"reset multi", 6}, {"-", 0}, {"batch re-save", 7}};
    // Titles count slots from one while ids count from zero: slot 3 reads "#4" and has id 100 + 3
    // = 103. The edited instrument's item is built on its address instead: 1000 + 896 = 1896. An
    // edited address of -1 stands for no instrument being edited.
    const Case cases[] = {
        {"a named bank", "Strings", -1, fullMenu,
         {{"save multi", 5}, {"Bank #4 - Strings", 103}, {"Instrument #8 - Piano", 107}}},
        {"a bank without name", "", -1, fullMenu,
         {{"save multi", 5}, {"Bank #4 - Empty Bank", 103}, {"Instrument #8 - Piano", 107}}},
        {"the piano edited", "Strings", 7 * 128, {{"save edited instrument - Piano", 1000 + 7 * 128}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine->rack.GetSlot(3)->name = String(c.bankName);
        engine->rack.editedAddress = c.edited;
        // Name and edited address must be set before this call, since the opening builds the items
        // from them. The menu is fetched afterwards for the same reason.
        OpenFileMenu();
        const OV::VGX::PopupMenu& menu = *FullBar()->GetFileMenu();
        EXPECT_EQ(Items(menu), c.top);
        const OV::VGX::PopupMenu* saves = SubMenuOf(menu, HeaderControls::SaveSubMenuItem);
        if (c.saves.empty()) {
            EXPECT_EQ(saves, nullptr);
            // With an instrument edited the top level holds a single item, so there are no library
            // lists to look at either.
            continue;
        }
        ASSERT_NE(saves, nullptr);
        EXPECT_EQ(Items(*saves), c.saves);
        // The library lists are copies: an empty database says so.
        for (int32_t id : {HeaderControls::InstrumentFromListItem, HeaderControls::BankFromListItem}) {
            const OV::VGX::PopupMenu* library = SubMenuOf(menu, id);
            ASSERT_NE(library, nullptr);
            EXPECT_EQ(Items(*library), (std::vector<std::pair<std::string, int32_t>>{{"<nothing yet>", -1}}));
        }
    }
    DestroyLibraryMenus();
}

// Scripted answers stand in for the user: button 1 is Cancel and button 0 is OK. The same menu
// item is chosen with each, and the occupied slots show whether the rack was erased.
TEST_F(Header, TheEraseQuestionsCancelKeepsTheMultiAndNewItemsTakeTheFirstEmptySlot)
{
    Occupy(7 * 128, "Piano");
    // The library lists are made at the menu's first opening.
    OpenFileMenu();
    // Drops whatever the opening may have shown, so the comparison below sees the erase question
    // alone.
    Scripted::boxes.clear();
    Scripted::buttons = {1};
    ChooseFileItem(HeaderControls::ResetMultiItem);
    EXPECT_EQ(Scripted::boxes, (std::vector<std::string>{"Erase Multi (i.e. discard all Instruments)?"}));
    EXPECT_EQ(OccupiedSlots(), (std::vector<int32_t>{7})) << "Cancel keeps the multi";
    ASSERT_NE(engine->rack.GetInstrument(7 * 128), nullptr);

    ChooseFileItem(HeaderControls::NewInstrumentItem);
    ChooseFileItem(HeaderControls::NewBankItem);
    // The instrument takes slot 0, which leaves slot 1 as the first empty one for the bank; slot 7
    // is untouched. The order of the two choices decides which slot holds the bank.
    EXPECT_EQ(OccupiedSlots(), (std::vector<int32_t>{0, 1, 7}));
    EXPECT_EQ(engine->rack.GetSlot(1)->state, SlotMultiProgram);

    Scripted::boxes.clear();
    Scripted::buttons = {0};
    ChooseFileItem(HeaderControls::ResetMultiItem);
    EXPECT_EQ(Scripted::boxes.size(), 1u);
    EXPECT_EQ(OccupiedSlots(), std::vector<int32_t>{}) << "OK erases it";
}

TEST_F(Header, LoadOpensAMultiFileWhateverTheCaseOfItsExtensionAndAnythingElseIntoASlot)
{
    ScratchFolder scratch;
    const std::string multi = scratch / "Whole.vqm";
    {
        // A second engine writes the files and is gone before the loads, so the instruments found
        // later can only come from disk.
        auto writer = MakeEngine();
        // Slots 2 and 5 leave gaps on purpose: a multi must bring back exactly {2, 5}, while a
        // single instrument lands in slot 0, the first empty one.
        for (int32_t address : {2 * 128, 5 * 128}) {
            Instrument* instrument = AddInstrument(*writer, address);
            instrument->EnsureGroup();
            instrument->name = String("Part");
        }
        ASSERT_EQ(writer->SavePatch(-1, NativePath(multi), Path(), 0, false, -1), 0);
        ASSERT_EQ(writer->WriteInstrumentFile(2 * 128, NativePath(scratch / "Lone.vqi")), 0);
    }
    struct Case {
        const char* name;
        bool asMulti;
        std::vector<int32_t> slots;
    };
    const Case cases[] = {
        {"Whole.vqm", true, {2, 5}},
        {"Whole.VQM", true, {2, 5}},
        {"Whole.Vqm", true, {2, 5}},
        {"Lone.vqi", false, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the reset the multi of the case before would remain, and the lone instrument
        // would give {0, 2, 5} instead of {0}.
        engine->rack.Reset();
        // The two excluded names were written above. The other spellings are copies of the same
        // multi, so the case of the extension is all that differs.
        if (std::string(c.name) != "Whole.vqm" && std::string(c.name) != "Lone.vqi")
            std::filesystem::copy_file(multi, scratch / c.name, std::filesystem::copy_options::overwrite_existing);
        // Must come before the script is filled in. It also forgets the choosers of earlier cases,
        // as exactly one is expected per load.
        Scripted::Clear();
        Scripted::chosen = {scratch / c.name};
        // Yes: the multi replaces the rack.
        Scripted::buttons = {0};
        ChooseFileItem(HeaderControls::LoadItem);
        EXPECT_EQ(Scripted::chooserModes, (std::vector<int32_t>{15}));
        // rfind from position 0 is a test for the beginning only; the rest of the question's
        // wording is left open.
        const bool asked = !Scripted::boxes.empty() && Scripted::boxes[0].rfind("Replace Multi", 0) == 0;
        EXPECT_EQ(asked, c.asMulti);
        EXPECT_EQ(OccupiedSlots(), c.slots);
        EXPECT_EQ(GetPreferences().lastLoadPath.ToNativeText(), NativePath(scratch / c.name).GetFolder().ToNativeText())
            << "the next load starts in the file's folder";
    }
}

TEST_F(Header, TheMemoryTextFollowsTheSamplesAndTheVoicesLabelOnlyTheCountWhenItChanges)
{
    // A voice count shown once is not written again while it stays.
    HeaderControls& bar = *FullBar();
    auto* voices = dynamic_cast<OV::VGX::LabelControl*>(bar.FindControl(HeaderReadouts::VoicesLabel));
    ASSERT_NE(voices, nullptr);
    Ticks(1);
    EXPECT_EQ(LabelText(bar, HeaderReadouts::VoicesLabel), "0");
    EXPECT_EQ(LabelText(bar, HeaderReadouts::MemoryLabel), "0");
    // Text put in behind the bar's back works as a marker: had the bar written its unchanged count
    // again, the marker would be gone.
    voices->SetText("written elsewhere");
    Ticks(2);
    EXPECT_EQ(LabelText(bar, HeaderReadouts::VoicesLabel), "written elsewhere") << "the count stayed 0";
    Occupy(0, "Voice");
    // The count goes from 0 to 1, and this change makes the bar overwrite the marker.
    ASSERT_NE(StartTestVoice(*engine, 0), nullptr);
    Ticks(1);
    EXPECT_EQ(LabelText(bar, HeaderReadouts::VoicesLabel), "1");

    // A sample of a few thousand bytes: kilobytes with two decimals.
    ScratchFolder scratch;
    const std::string tone = scratch / "tone.wav";
    WriteTestWav(tone, 44100, 1, std::vector<int16_t>(3000, 1000));
    ASSERT_EQ(engine->CreateInstrumentFromSamples(128, {NativePath(tone)}), 0);
    Ticks(1);
    // The size is asked of the engine rather than worked out from the 3000 samples, so the test
    // doesn't depend on how they are held in memory.
    const double bytes = engine->GetSampleMemorySize(-1, false);
    // The bounds, 1 kB and 512 kB, make sure that the kilobyte form is the one to expect. A size
    // of 6000 bytes, for instance, would read "5.86 kB".
    ASSERT_GT(bytes, 1024.0);
    ASSERT_LT(bytes, 524288.0);
    char expected[32];
    std::snprintf(expected, sizeof expected, "%.2f kB", bytes / 1024.0);
    EXPECT_EQ(LabelText(bar, HeaderReadouts::MemoryLabel), expected);
}

TEST_F(Header, TheDiskCaptionIsLitWhileTheEnginesDiskFlagIsSet)
{
    HeaderControls& bar = *FullBar();
    auto* caption = dynamic_cast<OV::VGX::LabelControl*>(bar.FindControl(HeaderReadouts::DiskCaption));
    ASSERT_NE(caption, nullptr);
    // The caption's place in the window: the strip, the bar in it, the
    // caption in the bar.
    const OV::UIA::Rect strip = Placement(controller->GetHeaderPanel());
    const OV::UIA::Rect host = controller->GetHeaderPanel()->FindControl(MainHeaderPanel::FullBarControl)->GetRect();
    const OV::UIA::Rect rect = caption->GetRect();
    // The brightest green of the caption's pixels: the lit font is far
    // brighter than the idle one.
    auto brightest = [&] {
        // Shifting by 8 and masking picks the green byte of a pixel. Right and bottom lie outside
        // the rectangle, so the loops stop before them.
        uint32_t most = 0;
        for (int32_t y = rect.top; y < rect.bottom; ++y)
            for (int32_t x = rect.left; x < rect.right; ++x)
                most = std::max(most, (Pixel(strip.left + host.left + x, strip.top + host.top + y) >> 8) & 0xFF);
        return most;
    };
    Ticks(2);
    EXPECT_EQ(caption->GetFontId(), HeaderReadouts::DiskIdleFont);
    const uint32_t idle = brightest();
    // Set once and not renewed: the next tick takes the flag and lights the caption, and the tick
    // after that finds it clear and darkens it.
    engine->streamingTraffic.store(true);
    Ticks(1);
    EXPECT_EQ(caption->GetFontId(), HeaderReadouts::DiskBusyFont);
    EXPECT_FALSE(engine->streamingTraffic.load()) << "the bar took the flag";
    const uint32_t lit = brightest();
    // The limits lie 40 steps apart (152 and 192), so the two states can't both pass through a
    // slight difference in drawing.
    EXPECT_LE(idle, 0x98u);
    EXPECT_GE(lit, 0xC0u);
    Ticks(1);
    EXPECT_EQ(caption->GetFontId(), HeaderReadouts::DiskIdleFont) << "dark again once the flag stays clear";
}

namespace {

// Hears the notifications of the editor's hub.
struct NotifyRecorder final : FormController {
    void Refresh() override {}
    bool OnControlMessage(int32_t, int32_t, void*) override { return false; }
    // The address is copied at once, so nothing depends on the pointer after the call.
    void OnNotify(const int16_t* address, int32_t) override { heard.push_back(*address); }
    std::vector<int16_t> heard;
};

} // namespace

TEST_F(Header, PurgeItemsTellTheOccupiedSlotsAndTheViewMenuChecksTheStoredSize)
{
    Occupy(1 * 128, "One");
    Occupy(4 * 128, "Four");
    HeaderControls& bar = *FullBar();
    auto* purge = dynamic_cast<OV::VGX::ButtonMenu*>(bar.FindControl(HeaderControls::PurgeMenuButton));
    ASSERT_NE(purge, nullptr);
    // The rack tells the multi once it is realized: heard before listening.
    Ticks(1);
    NotifyRecorder recorder;
    GuiContext& context = *bar.GetContext();
    context.RegisterController(&recorder, 4);
    struct PurgeCase {
        int32_t item;
        std::vector<int16_t> told;
    };
    // The occupied slots 1 and 4 start at 1 * 128 = 128 and 4 * 128 = 512. They are told in
    // ascending order, and resetting the markers tells none.
    const PurgeCase purges[] = {
        {ResetMarkersItem, {}},
        {UpdatePoolItem, {128, 512}},
        {PurgeAllItem, {128, 512}},
        {ReloadAllItem, {128, 512}},
    };
    for (const PurgeCase& c : purges) {
        SCOPED_TRACE(c.item);
        recorder.heard.clear();
        ASSERT_TRUE(purge->GetMenu().SelectItemById(c.item));
        // Selecting the item alone doesn't perform it. The message is sent by hand in place of a
        // click, and the bar then reads the selection from the menu.
        bar.OnControlMessage(HeaderControls::PurgeMenuButton, 100001, nullptr);
        Ticks(1);
        EXPECT_EQ(recorder.heard, c.told);
    }
    // The recorder is a local object, so it has to leave the context before the test ends.
    context.UnregisterController(&recorder);

    auto* view = dynamic_cast<OV::VGX::ButtonMenu*>(bar.FindControl(HeaderControls::ViewMenuButton));
    ASSERT_NE(view, nullptr);
    auto checks = [&] {
        std::vector<uint32_t> states;
        for (int32_t i = 0; i < 3; ++i)
            states.push_back(view->GetMenu().GetItemFlags(i));
        return states;
    };
    const uint32_t on = OV::VGX::ItemChecked, off = OV::VGX::ItemCheckable;
    EXPECT_EQ(checks(), (std::vector<uint32_t>{on, off, off}));
    // The check starts at size 0, so going 2, 1, 0 moves it on every pass. The last pass brings it
    // back to the first item, which the final comparison relies on.
    for (int32_t size : {2, 1, 0}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(view->GetMenu().SelectItemById(size));
        bar.OnControlMessage(HeaderControls::ViewMenuButton, 100001, nullptr);
        EXPECT_EQ(int32_t(GetPreferences().lastViewSize), size);
        std::vector<uint32_t> expected(3, off);
        // Ids and positions agree in this menu: size 2 expects {off, off, on}.
        expected[size_t(size)] = on;
        EXPECT_EQ(checks(), expected);
    }
    // A stored size outside the menu changes no check.
    GetPreferences().lastViewSize = 7;
    // No item has the id 7, so the check set by the loop's last pass stays on size 0.
    bar.ApplyViewSizeChecks();
    EXPECT_EQ(checks(), (std::vector<uint32_t>{on, off, off}));
}
