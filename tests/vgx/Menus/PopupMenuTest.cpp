// The popup menu: items, selections and sub-menus; where it opens and when
// it scrolls; presses, releases, moves and the wheel of an open tree; what
// it tells its listeners; how it looks; and its record.
#include "gp/src/Screen/RectNodePool.h"
#include "tests/vgx/Controls/WidgetForms.h"
#include "tests/vgx/LookLibraries.h"
#include "tests/vgx/RecordBytes.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/ControlListener.h"
#include "vgx/src/Framework/Form.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace PopupTesting {

using OV::UIA::Rect;
using OV::VGX::Form;
using OV::VGX::PopupMenu;
using WidgetTesting::Button;

constexpr int32_t MenuFont = 26, MenuStrip = 601;
// Five different colours, so that one probed pixel tells which part of the menu, or the form
// behind it, was drawn there.
constexpr uint32_t MenuFormColour = 0xFF000080, MenuBackground = 0xFFB0B0B0, MenuHover = 0xFFFFFFFF, MenuShadow = 0xFF0F0F0F,
                   MenuFrame = 0xFFF0F0F0;

// "100101:reason" and "100001:reason:index" as heard.
class Heard : public OV::VGX::ControlListener {
public:
    // The message number decides what the record is cast to, so each cast stays under its own
    // test. Notes are added in the order the messages arrive, which lets a test compare the order
    // of closing and choosing as well as the content. It returns false for every message.
    bool OnControlMessage(int32_t, int32_t message, void* record) override
    {
        if (message == OV::VGX::MessageMenuClosed)
            notes.push_back("100101:" + std::to_string(static_cast<OV::VGX::PopupMenuClosed*>(record)->reason));
        if (message == OV::VGX::MessageCommitted) {
            const auto* chosen = static_cast<OV::VGX::PopupMenuChosen*>(record);
            notes.push_back("100001:" + std::to_string(chosen->reason) + ":" + std::to_string(chosen->index));
            menu = chosen->menu;
        }
        return false;
    }
    std::vector<std::string> notes;
    // Stays null until a choice is heard; a menu that closes without one leaves it as it was.
    PopupMenu* menu = nullptr;
};

// Counts its own destruction.
class CountedMenu : public PopupMenu {
public:
    // The counter is held by reference, so it must outlive the menu; the destructor writes to it.
    explicit CountedMenu(int& count) : count_(count) {}
    ~CountedMenu() override { ++count_; }

private:
    int& count_;
};

struct Menus : public ::testing::Test {
    // The strip is defined before the font that names it, and the menu defaults are set before a
    // test makes a menu, because a menu takes its default style when it is made. The form gets the
    // resources, size and colour before it is realized.
    void SetUp() override
    {
        ASSERT_EQ(OV::GP::InitRegions(), 1);
        // Glyphs 6 wide on rows 9 high: rows of 11 pixels.
        resources.Pictures().Define(MenuStrip, LookTesting::GlyphStrip(9, [](int) { return 6; }));
        resources.Fonts().Define(MenuFont, MenuStrip);
        OV::VGX::SetPopupMenuDefaults(MenuFont, MenuBackground, MenuHover, MenuShadow, MenuFrame, false);
        form = std::make_unique<Form>();
        form->SetResourceContainer(&resources);
        form->SetSize({200, 100});
        form->SetBackgroundColor(MenuFormColour);
        form->Realize();
    }
    // An open tree is closed while the form still exists. The defaults are global, so they are put
    // back from a freshly made style; otherwise the colours of this fixture would reach later
    // tests in the same process. The regions go last, mirroring SetUp.
    void TearDown() override
    {
        PopupMenu::CloseAll();
        form.reset();
        const OV::VGX::PopupMenuStyle library;
        OV::VGX::SetPopupMenuDefaults(library.fontId, library.background, library.hoverBackground, library.shadow,
                                      library.frame, library.highlightText);
        OV::GP::ExitRegions();
    }
    // A root menu of the texts ("-" a separator) in the form, heard.
    PopupMenu* Root(const std::vector<const char*>& texts)
    {
        // The form holds the menu from AddControl on, so the tests never delete it unless they
        // take it out again.
        auto* menu = new PopupMenu;
        for (const char* text : texts) {
            // The id is 100 plus the count before the append, so it follows the index and
            // separators use up a number: "One", "-", "Two" gives "Two" the id 102.
            if (std::string(text) == "-")
                menu->AppendSeparator();
            else
                menu->AppendItem(text, nullptr, 100 + int32_t(menu->GetItemCount()));
        }
        // The fixed id 5 is how tests later delete or remove the menu through the form.
        menu->SetId(5);
        form->AddControl(menu);
        menu->AddListener(&heard);
        return menu;
    }
    // Goes through the form, as a real click would, so capture and the choice of control are
    // tested too. The result tells whether the event was taken. Button 1 is the left one, 2 the
    // right one.
    bool Press(int32_t x, int32_t y, int32_t button = 1)
    {
        OV::UIA::MouseButtonEvent event = Button(x, y, 1, button);
        return form->HandleEvent(OV::UIA::EventMouseButton, &event);
    }
    bool Release(int32_t x, int32_t y)
    {
        OV::UIA::MouseButtonEvent event = Button(x, y, 2);
        return form->HandleEvent(OV::UIA::EventMouseButton, &event);
    }
    bool Move(int32_t x, int32_t y)
    {
        OV::UIA::MouseMoveEvent event{x, y, 0};
        return form->HandleEvent(OV::UIA::EventMouseMove, &event);
    }
    void Ticks(int count)
    {
        for (int i = 0; i < count; ++i)
            form->HandleEvent(OV::UIA::EventTimerTick, nullptr);
    }
    // The region covers the whole 200 by 100 form, so every control is painted afresh and no probe
    // reads a pixel left from an earlier state.
    void Paint(OV::UIA::Image& image)
    {
        image.Resize(200, 100, true);
        OV::GP::Region all;
        all.SetRect(0, 0, 200, 100);
        form->PaintControls(image, all);
    }

    LookTesting::MemoryResources resources;
    std::unique_ptr<Form> form;
    Heard heard;
};

} // namespace PopupTesting

using namespace PopupTesting;

// The root stands alone here, without a form, since items, links and selections need neither
// layout nor events. The sub-menus come from new because the item they are set on owns them and
// deletes them.
TEST_F(Menus, ItemsSelectionsAndSubMenusKeepTheirLinks)
{
    PopupMenu root;
    EXPECT_EQ(root.GetLayer(), OV::VGX::TopLayer);
    EXPECT_EQ(root.openMode, OV::VGX::OpenByRightButton);
    EXPECT_EQ(root.GetFontId(), MenuFont) << "the default style of its making";
    EXPECT_EQ(root.AppendItem("Open file", "Open", 7), 0);
    EXPECT_EQ(root.AppendSeparator(), 1);
    EXPECT_EQ(root.AppendItem("More", nullptr, 8), 2);
    EXPECT_EQ(root.GetItem(0)->shortText, "Open");
    EXPECT_EQ(root.GetItem(2)->shortText, "More") << "the text when no short text is given";
    EXPECT_TRUE(root.GetItem(1)->separator);
    EXPECT_EQ(root.GetItem(1)->id, -1);

    // Out of range: refused, and no flags.
    EXPECT_FALSE(root.SetItemText(3, "x", nullptr));
    EXPECT_FALSE(root.SetItemId(-1, 1));
    EXPECT_FALSE(root.SetItemFlags(3, 1));
    EXPECT_FALSE(root.MakeSeparator(3));
    EXPECT_EQ(root.GetItemFlags(9), 0u);
    EXPECT_FALSE(root.SetItemSubMenu(0, nullptr)) << "a null sub-menu is refused";

    // Sub-menus link to the root of the tree, however deep.
    int deleted = 0;
    // Both menus write to the counter when destroyed, so they have to be gone before the test
    // ends; removing the root's items further down sees to that.
    auto* middle = new CountedMenu(deleted);
    auto* deep = new CountedMenu(deleted);
    middle->AppendItem("Deep", nullptr, 20);
    middle->AppendItem("Twenty-one", "21", 21);
    ASSERT_TRUE(root.SetItemSubMenu(2, middle));
    // The deep menu is attached to the middle one, yet its owner link is the root and not its
    // direct parent.
    ASSERT_TRUE(middle->SetItemSubMenu(0, deep));
    deep->AppendItem("Thirty", nullptr, 30);
    EXPECT_EQ(middle->GetOwnerLink(), &root);
    EXPECT_EQ(deep->GetOwnerLink(), &root);

    // A tree stays a tree: the menu itself, one of its parents, or a menu
    // another item owns is refused, and nothing changes.
    EXPECT_FALSE(root.SetItemSubMenu(0, &root)) << "itself";
    EXPECT_FALSE(deep->SetItemSubMenu(0, middle)) << "its parent";
    EXPECT_FALSE(deep->SetItemSubMenu(0, &root)) << "its root";
    EXPECT_FALSE(root.SetItemSubMenu(0, deep)) << "owned by the middle menu's item";
    EXPECT_FALSE(root.SetItemSubMenu(2, middle)) << "owned by this very item";
    EXPECT_EQ(root.GetItem(0)->subMenu, nullptr);
    EXPECT_EQ(root.GetItem(2)->subMenu.get(), middle);
    EXPECT_EQ(middle->GetItem(0)->subMenu.get(), deep);
    EXPECT_EQ(deep->GetItem(0)->subMenu, nullptr);
    EXPECT_EQ(deleted, 0);

    // Selection by id, here and in sub-menus.
    EXPECT_EQ(root.FindItemById(8), 2);
    EXPECT_EQ(root.FindItemById(30), -1) << "this menu only";
    // The id is found two levels down. The selection is kept by the menu that holds the item, so
    // the root's own index stays -1 and FindSelectionMenu names the deep menu. A tree has at most
    // one selection, which is why choosing 7 next clears this one.
    EXPECT_TRUE(root.SelectItemById(30));
    EXPECT_EQ(deep->GetSelectedIndex(), 0);
    EXPECT_EQ(root.GetSelectedIndex(), -1);
    EXPECT_EQ(root.FindSelectionMenu(), deep);
    EXPECT_TRUE(root.SelectItemById(7));
    EXPECT_EQ(deep->GetSelectedIndex(), -1) << "the old selection is cleared";
    EXPECT_EQ(root.FindSelectionMenu(), &root);
    // An unknown id still clears: item 0 was selected before this call and no menu has a selection
    // after it.
    EXPECT_FALSE(root.SelectItemById(99));
    EXPECT_EQ(root.FindSelectionMenu(), nullptr);

    // Selection by index, in this menu only: items sharing an id are told
    // apart, and an index outside the items or of a separator leaves none.
    ASSERT_TRUE(root.SetItemId(2, 7));
    // Gives the deep menu a selection, so that the next call has something in another menu to
    // clear.
    EXPECT_TRUE(deep->SelectItemByIndex(0));
    EXPECT_TRUE(root.SelectItemByIndex(2));
    EXPECT_EQ(root.GetSelectedIndex(), 2) << "not item 0, which has the same id";
    EXPECT_EQ(deep->GetSelectedIndex(), -1) << "the old selection is cleared";
    // Before the first item, the separator, and one past the last item. Each pass ends by
    // selecting item 0 again, so the next refused index has a selection to clear.
    for (int32_t index : {-1, 1, 3}) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(root.SelectItemByIndex(index));
        EXPECT_EQ(root.FindSelectionMenu(), nullptr);
        EXPECT_TRUE(root.SelectItemByIndex(0));
    }
    // Back to the id it had before the two items were made to share one.
    ASSERT_TRUE(root.SetItemId(2, 8));

    // Emptying the sub-menus keeps them; emptying the root deletes them.
    root.RemoveAllItemsRecursive(false);
    EXPECT_EQ(deleted, 1) << "the deep menu went with the middle menu's items";
    EXPECT_EQ(root.GetItemCount(), 3u);
    EXPECT_EQ(middle->GetItemCount(), 0u);
    root.RemoveAllItems();
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(root.GetSelectedIndex(), -1);
    EXPECT_EQ(root.GetHoverIndex(), -1);
}

// Each case opens a fresh menu at a point and compares the resulting rectangles. The right and
// bottom edges are exclusive: 33 wide from x 10 ends at 43.
TEST_F(Menus, AMenuOpensInsideItsFormAndScrollsWhenTallerThanIt)
{
    // A fixedWidth or maximumHeight of -1 leaves that size to the content and the form. The items
    // area lies 4 inside the left, top and right edges and 5 inside the bottom: for the first case
    // 10 + 4 = 14, 43 - 4 = 39 and 52 - 5 = 47. With a bar another 16 goes off the right, so 59 -
    // 16 - 4 is 39 again.
    struct Case {
        const char* what;
        int items;
        int32_t x, y;
        int32_t fixedWidth, maximumHeight;
        Rect menu;
        bool scroll;
        Rect itemsArea;
    };
    // Three rows of 11 and "Item" texts 24 wide: 24 + 8 + 1 by 33 + 9.
    const Case cases[] = {
        {"where asked", 3, 10, 10, -1, -1, {10, 10, 43, 52}, false, {14, 14, 39, 47}},
        {"near the right and bottom edges", 3, 180, 70, -1, -1, {167, 58, 200, 100}, false, {171, 62, 196, 95}},
        {"left of and above the form", 3, -5, -9, -1, -1, {0, 0, 33, 42}, false, {4, 4, 29, 37}},
        {"wider than the form", 3, 50, 10, 500, -1, {0, 10, 200, 52}, false, {4, 14, 196, 47}},
        {"taller than the form: 16 wider with a bar", 20, 10, 50, -1, -1, {10, 0, 59, 100}, true, {14, 4, 39, 95}},
        {"taller than its maximum", 3, 10, 10, -1, 30, {10, 10, 59, 40}, true, {14, 14, 39, 35}},
    };
    // A menu that would cross an edge is moved before it is cut: from x 180, 180 + 33 passes 200,
    // so the left edge becomes 167, and from y 70, 70 + 42 passes 100, so the top becomes 58.
    // Twenty rows need 220 + 9, more than the form's 100, so there the menu takes the full height
    // and scrolls.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<const char*> texts(size_t(c.items), "Item");
        PopupMenu* menu = Root(texts);
        menu->fixedWidth = c.fixedWidth;
        menu->maximumHeight = c.maximumHeight;
        menu->Popup(c.x, c.y, nullptr, false, false);
        EXPECT_TRUE(menu->IsOpen());
        EXPECT_EQ(PopupMenu::GetOpenTree(), menu);
        EXPECT_EQ(menu->GetMenuRect(), c.menu);
        EXPECT_EQ(menu->GetRect(), c.menu) << "the root's control rectangle";
        EXPECT_EQ(menu->HasScrollBar(), c.scroll);
        EXPECT_EQ(menu->GetItemsArea(), c.itemsArea);
        // The open tree is shared by all menus, so it is closed and checked before the menu is
        // deleted and the next case adds another under the same id.
        PopupMenu::CloseAll();
        EXPECT_FALSE(menu->IsOpen());
        EXPECT_EQ(PopupMenu::GetOpenTree(), nullptr);
        form->DeleteControl(5);
    }

    // Without a font, rows are 10 + spacing.
    PopupMenu bare;
    EXPECT_EQ(bare.RowHeight(), 12);
}

TEST_F(Menus, TheOpeningReleaseIsIgnoredForSevenTimerEventsSoPressDragReleaseChooses)
{
    PopupMenu* menu = Root({"One", "Two", "Three"});
    // Set before the press, since the mode decides which button opens a closed menu.
    menu->openMode = OV::VGX::OpenByLeftButton;
    // The area of the form whose clicks open it.
    menu->SetRect({0, 0, 200, 100});
    EXPECT_TRUE(Press(20, 20));
    ASSERT_TRUE(menu->IsOpen());
    EXPECT_EQ(menu->GetMenuRect().left, 20) << "at the press point";
    EXPECT_EQ(form->GetCaptureControl(), menu) << "a menu opened by a click captures the mouse";
    EXPECT_EQ(menu->GetGuardCountdown(), 7);

    // Dragged down to the second item; the timer runs every second tick.
    EXPECT_TRUE(Move(30, 38));
    EXPECT_EQ(menu->GetHoverIndex(), 1);
    // Thirteen ticks make six timer events, which bring the countdown from 7 to 1. The release
    // that follows is still swallowed; the fourteenth tick makes the seventh event and brings it
    // to 0.
    Ticks(13);
    EXPECT_EQ(menu->GetGuardCountdown(), 1);
    EXPECT_TRUE(Release(30, 38)) << "swallowed";
    EXPECT_TRUE(menu->IsOpen());
    EXPECT_TRUE(heard.notes.empty());
    Ticks(1);
    EXPECT_EQ(menu->GetGuardCountdown(), 0);
    // The same release at the same point now chooses. The closing is told before the choice, so a
    // listener that hears the choice finds the menu already closed.
    EXPECT_TRUE(Release(30, 38));
    EXPECT_FALSE(menu->IsOpen());
    EXPECT_EQ(menu->GetSelectedIndex(), 1);
    EXPECT_EQ(heard.notes, (std::vector<std::string>{"100101:1000", "100001:1000:1"}));
    EXPECT_EQ(heard.menu, menu);
    EXPECT_EQ(form->GetCaptureControl(), nullptr);
}

TEST_F(Menus, RightClicksOpenByModeAndPressesChooseCancelOrDoNothing)
{
    // Four kinds of item side by side: plain, separator, checkable and one with a sub-menu, so
    // that a press on each can be compared.
    PopupMenu* menu = Root({"One", "-", "Check", "More"});
    menu->SetItemFlags(2, OV::VGX::ItemCheckable);
    auto* sub = new PopupMenu;
    sub->AppendItem("Inner", nullptr, 1);
    menu->SetItemSubMenu(3, sub);
    menu->SetRect({0, 0, 200, 100});

    // Mode 1: a right click opens; a left click on the closed menu does not.
    EXPECT_FALSE(Press(10, 10, 1));
    EXPECT_FALSE(menu->IsOpen());
    EXPECT_TRUE(Press(10, 10, 2));
    ASSERT_TRUE(menu->IsOpen());
    EXPECT_EQ(menu->GetMenuRect().left, 10);
    EXPECT_FALSE(Press(12, 30, 2)) << "a right click on the open tree is not the menu's";

    // A separator and an item with a sub-menu: nothing chosen, still open.
    // Rows: items from y 14, 11 each.
    EXPECT_TRUE(Press(30, 27));
    EXPECT_TRUE(Press(30, 49));
    EXPECT_TRUE(menu->IsOpen());
    EXPECT_FALSE(menu->WasChosen());
    EXPECT_TRUE(heard.notes.empty());

    // The checkable item: checked, closed, told in that order.
    EXPECT_TRUE(Press(30, 38));
    EXPECT_EQ(menu->GetItemFlags(2), OV::VGX::ItemChecked);
    EXPECT_EQ(heard.notes, (std::vector<std::string>{"100101:1000", "100001:1000:2"}));
    EXPECT_FALSE(menu->IsOpen());

    // Opened again and choosing it again unchecks it.
    heard.notes.clear();
    menu->Popup(10, 10, nullptr, false, true);
    EXPECT_TRUE(Press(30, 38));
    EXPECT_EQ(menu->GetItemFlags(2), OV::VGX::ItemCheckable);

    // A press outside every open menu cancels.
    heard.notes.clear();
    menu->Popup(10, 10, nullptr, false, true);
    // The menu ends at y 63, so this point is outside. The reason is 1000, the same as for a
    // choice; only the missing second note tells a cancel from a choice.
    EXPECT_TRUE(Press(150, 90));
    EXPECT_FALSE(menu->IsOpen());
    EXPECT_EQ(heard.notes, (std::vector<std::string>{"100101:1000"}));

    // The form cancelling the capture closes it too.
    heard.notes.clear();
    menu->Popup(10, 10, nullptr, false, true);
    // The number after the colon is the reason for closing. It happens to equal the number of the
    // choice message, but no choice is told here.
    form->HandleEvent(OV::VGX::EventCaptureCancelled, nullptr);
    EXPECT_FALSE(menu->IsOpen());
    EXPECT_EQ(heard.notes, (std::vector<std::string>{"100101:100001"}));

    // Close chooses the hovered item of the menu under the mouse when asked.
    heard.notes.clear();
    menu->Popup(10, 10, nullptr, false, true);
    // Hovers row 0, which Close(true) then takes as the choice. A close asked for in code gives
    // the reason 0, unlike the 1000 of a press.
    Move(30, 16);
    menu->Close(true);
    EXPECT_EQ(heard.notes, (std::vector<std::string>{"100101:0", "100001:0:0"}));
    heard.notes.clear();
    menu->Popup(10, 10, nullptr, false, true);
    menu->Close(false);
    EXPECT_EQ(heard.notes, (std::vector<std::string>{"100101:0"}));
}

// Three menus deep, so that leaving the first item has to hide a sub-menu that has an open
// sub-menu of its own.
TEST_F(Menus, HoveringAnotherItemHidesThePreviousSubMenuWithItsOwn)
{
    PopupMenu* menu = Root({"Sub", "Plain"});
    auto* middle = new PopupMenu;
    auto* deep = new PopupMenu;
    middle->AppendItem("Deeper", nullptr, 1);
    middle->SetItemSubMenu(0, deep);
    deep->AppendItem("End", nullptr, 2);
    menu->SetItemSubMenu(0, middle);
    menu->Popup(10, 10, nullptr, false, true);
    // A copy taken before any sub-menu opens; the menu rectangles below are measured against it.
    const Rect root = menu->GetMenuRect();

    // Over the first item: its sub-menu opens right of the menu, level with
    // the item, and the root's control rectangle covers both.
    EXPECT_TRUE(Move(20, 16));
    ASSERT_TRUE(middle->IsOpen());
    EXPECT_EQ(middle->GetMenuRect().left, root.right + 1);
    EXPECT_EQ(middle->GetMenuRect().top, root.top + 4);
    // The covering rectangle takes its right edge from the sub-menu and its bottom from the root:
    // the root's two rows end at 10 + 22 + 9 = 41, while the sub-menu's single row ends at 14 + 11
    // + 9 = 34.
    EXPECT_EQ(menu->GetRect(), (Rect{root.left, root.top, middle->GetMenuRect().right, root.bottom}));
    // Two pixels inside the sub-menu's first item, whose own sub-menu must open in turn.
    int32_t x = middle->GetItemsArea().left + 2, y = middle->GetItemsArea().top + 2;
    EXPECT_TRUE(Move(x, y));
    ASSERT_TRUE(deep->IsOpen());
    EXPECT_EQ(PopupMenu::GetMenuUnderMouse(), middle);
    // The result of a move says whether it changed anything, so repeating the same point gives
    // false.
    EXPECT_FALSE(Move(x, y)) << "nothing changed";

    // The other item of the root: both sub-menus hide.
    EXPECT_TRUE(Move(20, 27));
    EXPECT_FALSE(middle->IsOpen());
    EXPECT_FALSE(deep->IsOpen());
    EXPECT_TRUE(menu->IsOpen());
    EXPECT_EQ(menu->GetHoverIndex(), 1);

    // The margin is no item: nothing changes.
    EXPECT_FALSE(Move(11, 11));
    // The point lies within 4 pixels of the menu's corner, before the items begin. The hovered
    // item is kept rather than cleared.
    EXPECT_EQ(menu->GetHoverIndex(), 1);
}

// The menu shows 91 of 220 pixels of content. The offset is 0 at the top and grows negative
// downwards, so it stays between 91 - 220 = -129 and 0.
TEST_F(Menus, TheWheelAndTheThumbScrollWithinTheContent)
{
    std::vector<const char*> texts(20, "Item");
    PopupMenu* menu = Root(texts);
    menu->Popup(10, 50, nullptr, false, true);
    ASSERT_TRUE(menu->HasScrollBar());
    OV::UIA::Image image;
    Paint(image);
    // Track from x 43, inner 45..53 by 6..93; thumb 87 * 87 / 220 long.
    EXPECT_EQ(menu->GetThumbRect(), (Rect{45, 6, 53, 40}));

    // A wheel step is 120, negative for downwards; one step moves one row of 11.
    OV::UIA::MouseWheelEvent down{20, 20, 0, -120};
    EXPECT_TRUE(form->HandleEvent(OV::UIA::EventMouseWheel, &down));
    EXPECT_EQ(menu->GetScrollOffset(), -11) << "one row";
    OV::UIA::MouseWheelEvent wide{20, 20, 0x20000000, -120};
    form->HandleEvent(OV::UIA::EventMouseWheel, &wide);
    // The items area is 39 - 14 = 25 wide, and -11 - 25 = -36. The larger step adds to the offset
    // already there.
    EXPECT_EQ(menu->GetScrollOffset(), -36) << "with Ctrl, the items' width";
    // Forty steps would be 440 pixels, twice the content, in either direction, so both ends of the
    // range are tried.
    OV::UIA::MouseWheelEvent far{20, 20, 0, -120 * 40};
    form->HandleEvent(OV::UIA::EventMouseWheel, &far);
    EXPECT_EQ(menu->GetScrollOffset(), 91 - 220) << "held to the content";
    OV::UIA::MouseWheelEvent back{20, 20, 0, 120 * 40};
    form->HandleEvent(OV::UIA::EventMouseWheel, &back);
    EXPECT_EQ(menu->GetScrollOffset(), 0);

    // The item under a point counts the offset.
    form->HandleEvent(OV::UIA::EventMouseWheel, &down);
    // The point is 2 below the top of the items; with the offset of -11 it is 13 into the content,
    // and 13 / 11 is row 1. Without the offset it would be row 0.
    Move(20, 6);
    EXPECT_EQ(menu->GetHoverIndex(), 1);

    // Dragging the thumb 10 pixels down moves the content by 10 / (91 / 220).
    Paint(image);
    // Scrolls back to the top and paints again, so that the thumb is at 6 to 40 when the press at
    // y 20 grabs it.
    form->HandleEvent(OV::UIA::EventMouseWheel, &back);
    Paint(image);
    EXPECT_TRUE(Press(48, 20));
    EXPECT_TRUE(Move(48, 30));
    // 10 * 220 / 91 is 24.17, cut to 24 whole pixels.
    EXPECT_EQ(menu->GetScrollOffset(), -24);
    EXPECT_TRUE(Release(48, 30));
    EXPECT_TRUE(menu->IsOpen()) << "the release ended the drag and chose nothing";
    EXPECT_TRUE(heard.notes.empty());
}

// The expected colours are probed pixel by pixel at the places where a wrong edge, column or
// drawing order would show first.
TEST_F(Menus, AnOpenMenuIsDrawnWithItsRowsMarksArrowAndShadow)
{
    PopupMenu* menu = Root({"One", "-", "Two", "Sub"});
    menu->SetItemFlags(2, OV::VGX::ItemChecked);
    auto* sub = new PopupMenu;
    sub->AppendItem("In", nullptr, 1);
    menu->SetItemSubMenu(3, sub);
    OV::UIA::Image image;
    Paint(image);
    EXPECT_EQ(image.PixelAt(20, 20), MenuFormColour) << "nothing while closed";

    // 18 + 10 for the arrow + 8 for the check column, 4 rows of 11: the
    // menu covers (10, 10)-(55, 63); items (14, 14)-(51, 58).
    menu->Popup(10, 10, nullptr, false, true);
    // Hovers the first row, an item without a sub-menu, so no second menu opens over the pixels
    // probed below. The paint has to come after it for the hover colour to appear.
    Move(45, 20);
    ASSERT_EQ(menu->GetMenuRect(), (Rect{10, 10, 55, 63}));
    Paint(image);
    struct Probe {
        const char* what;
        int32_t x, y;
        uint32_t colour;
    };
    // Rows start at y 14, 25, 36 and 47, and each mark sits on its row's middle line, 5 down: the
    // separator at 30, the diamond's tip at 41, the arrow's point at 52. The first glyph starts at
    // 14 + 8 = 22, and its colour carries the letter's code, so the probe also tells which letter
    // was drawn. The shadow is the last column, 54, and the last row, 62, of the menu's own
    // rectangle.
    const Probe probes[] = {
        {"cut corner", 10, 10, MenuFormColour},
        {"body", 11, 10, MenuBackground},
        {"margin beside the items", 12, 30, MenuBackground},
        {"hovered row", 48, 23, MenuHover},
        {"first glyph after the check column", 22, 14, 0xFF000000u | 'O'},
        {"plain row", 48, 27, MenuBackground},
        {"separator", 30, 30, MenuFrame},
        {"diamond's middle", 16, 39, MenuFrame},
        {"diamond's tip", 14, 41, MenuFrame},
        {"beside the tip", 14, 40, MenuBackground},
        {"arrow's first line", 44, 55, MenuFrame},
        {"arrow's point", 47, 52, MenuFrame},
        {"above the point", 47, 51, MenuBackground},
        {"shadow's first row is short", 54, 11, MenuFormColour},
        {"shadow", 54, 30, MenuShadow},
        {"shadow fills the cut corner", 53, 61, MenuShadow},
        {"shadow below", 12, 62, MenuShadow},
        {"shadow's last row is short", 11, 62, MenuFormColour},
        {"outside", 56, 30, MenuFormColour},
    };
    for (const Probe& probe : probes)
        EXPECT_EQ(image.PixelAt(probe.x, probe.y), probe.colour) << probe.what;
}

TEST_F(Menus, RecordsReadAndWriteTheItemsAndANewerVersionIsFatal)
{
    using RecordTesting::Bytes;
    using RecordTesting::ReadFrom;
    // The leading part that every record in this test shares; the menu's own version and item
    // count follow it.
    std::string part = Bytes().U32(6).I32(0).I32(0).I32(0).I32(0).U8(1).U32(0).U32(7).data;
    // Version 1 and three items. A byte of 0 is followed by a text and an id; a byte of 1 is a
    // separator and has nothing after it.
    std::string record = part + Bytes().U32(1).U32(3).U8(0).Text("Open").I32(5).U8(1).U8(0).Text("Quit").I32(-1).data;
    PopupMenu menu;
    // Shows that reading replaces the items: the count below is 3, not 4.
    menu.AppendItem("old", nullptr, 1);
    auto outcome = ReadFrom(record, [&](auto& reader) { return menu.Read(reader); });
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(outcome.position, int64_t(record.size()));
    ASSERT_EQ(menu.GetItemCount(), 3u);
    EXPECT_EQ(menu.GetItem(0)->text, "Open");
    EXPECT_EQ(menu.GetItem(0)->id, 5);
    EXPECT_TRUE(menu.GetItem(1)->separator);
    EXPECT_EQ(menu.GetItem(2)->id, -1);
    // Writing what was read must give the same bytes, so a change to only one of Read and Write is
    // caught here.
    EXPECT_EQ(RecordTesting::WrittenBy([&](auto& writer) { return menu.Write(writer); }), record);

    // A count beyond the record fails at the cut.
    std::string cut = part + Bytes().U32(1).U32(1000000).U8(1).data;
    EXPECT_FALSE(ReadFrom(cut, [&](auto& reader) { return menu.Read(reader); }).result);
    EXPECT_EQ(menu.GetItemCount(), 1u);

    // The reading ends the process, so the check runs it in a child process and looks at its exit
    // code and message. The count of 0 shows that the version alone is enough to refuse the
    // record.
    EXPECT_EXIT(ReadFrom(part + Bytes().U32(2).U32(0).data, [&](auto& reader) { return menu.Read(reader); }),
                ::testing::ExitedWithCode(1), "Invalid PopupMenu control resource version!");
}

TEST_F(Menus, AnOpenTreeThatLeavesItsFormIsClosedAndForgotten)
{
    PopupMenu* menu = Root({"Sub", "Plain"});
    auto* sub = new PopupMenu;
    sub->AppendItem("In", nullptr, 1);
    menu->SetItemSubMenu(0, sub);
    menu->Popup(10, 10, nullptr, false, true);
    Move(20, 16);
    ASSERT_TRUE(sub->IsOpen());
    // Brings the mouse into the sub-menu, so that both shared pointers, to the open tree and to
    // the menu under the mouse, lead into the tree about to leave.
    Move(sub->GetItemsArea().left + 1, sub->GetItemsArea().top + 1);
    ASSERT_EQ(PopupMenu::GetMenuUnderMouse(), sub);
    // Removing hands the menu back without deleting it, so the test has to delete it, and its
    // sub-menu goes with it.
    OV::VGX::Control* taken = form->RemoveControl(5);
    ASSERT_EQ(taken, menu);
    EXPECT_EQ(PopupMenu::GetOpenTree(), nullptr);
    EXPECT_EQ(PopupMenu::GetMenuUnderMouse(), nullptr);
    EXPECT_FALSE(menu->IsOpen());
    EXPECT_FALSE(sub->IsOpen());
    delete taken;
    // Must find nothing open: a pointer still kept here would lead to the menus just deleted.
    PopupMenu::CloseAll();
}
