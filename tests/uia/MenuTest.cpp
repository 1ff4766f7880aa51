// The menu wrapper over the layer's own menus: item kinds by position, the
// depth-first search for a command and enabling by command.
#include "uia/src/windows/EventCodes.h"
#include "uia/src/windows/Menu.h"

#include <gtest/gtest.h>

namespace {
namespace MenuTestScope {

using namespace OV::UIA;

// File: [Open 10] [Recent >] [--- (disabled)] [Save 20]; Recent: [One 20]
// [Two 30] [Deep >]; Deep: [Three 40].
class Menus : public ::testing::Test {
protected:
    void SetUp() override
    {
        model.AppendCommand(10, "&Open");
        MenuModel* recent = model.AppendSubMenu("Recent");
        model.AppendSeparator();
        model.At(2)->enabled = false;
        model.AppendCommand(20, "&Save");
        recent->AppendCommand(20, "One");
        recent->AppendCommand(30, "Two");
        deep = recent->AppendSubMenu("Deep");
        deep->AppendCommand(40, "Three");
        this->recent = recent;
    }

    bool Enabled(MenuModel* in, int32_t position) { return in->At(position)->enabled; }

    MenuModel model;
    MenuModel* recent = nullptr;
    MenuModel* deep = nullptr;
};

TEST_F(Menus, ItemsByPosition)
{
    Menu menu(&model);
    EXPECT_EQ(menu.GetItemCount(), 4);
    struct Case {
        int32_t position, kind, id;
    };
    for (const Case& c : {Case{0, 0, 10}, Case{1, 1, -1}, Case{2, 2, 0}, Case{3, 0, 20}, Case{4, -1, -1},
                          Case{-1, -1, -1}}) {
        EXPECT_EQ(menu.GetItemKind(c.position), c.kind) << c.position;
        EXPECT_EQ(menu.GetItemId(c.position), c.id) << c.position;
    }
    EXPECT_EQ(menu.GetSubMenu(1).GetHandle(), recent);
    EXPECT_EQ(menu.GetSubMenu(0).GetHandle(), nullptr);
    EXPECT_EQ(menu.GetSubMenu(9).GetItemCount(), -1);

    Menu empty;
    EXPECT_EQ(empty.GetItemCount(), -1);
    EXPECT_EQ(empty.GetItemKind(0), -1);
    MenuModel* found = nullptr;
    int32_t position = -1;
    EXPECT_FALSE(empty.FindCommand(10, found, position));
    empty.EnableCommand(10, false);
    empty.EnableByPosition(0, false);
}

// An id in a submenu that comes before the top menu's item with the same
// id is found there first; searches go as deep as the menus do.
TEST_F(Menus, FindCommandSearchesDepthFirstInPositionOrder)
{
    Menu menu(&model);
    struct Case {
        int32_t id;
        bool found;
        MenuModel* menu;
        int32_t position;
    };
    for (const Case& c : {Case{10, true, &model, 0}, Case{20, true, recent, 0}, Case{30, true, recent, 1},
                          Case{40, true, deep, 0}, Case{0, false, nullptr, -1}, Case{-1, false, nullptr, -1},
                          Case{99, false, nullptr, -1}}) {
        MenuModel* found = nullptr;
        int32_t position = -1;
        EXPECT_EQ(menu.FindCommand(c.id, found, position), c.found) << c.id;
        EXPECT_EQ(found, c.menu) << c.id;
        EXPECT_EQ(position, c.position) << c.id;
    }
    MenuModel* found = nullptr;
    int32_t position = -1;
    EXPECT_TRUE(Menu(recent).FindCommand(20, found, position));
    EXPECT_EQ(found, recent);
    EXPECT_FALSE(Menu(deep).FindCommand(20, found, position));
}

TEST_F(Menus, EnablingByCommandAndByPosition)
{
    Menu menu(&model);
    menu.EnableCommand(20, false);
    EXPECT_FALSE(Enabled(recent, 0)) << "the first item with the id";
    EXPECT_TRUE(Enabled(&model, 3));
    menu.EnableCommand(40, false);
    EXPECT_FALSE(Enabled(deep, 0));
    menu.EnableCommand(40, true);
    EXPECT_TRUE(Enabled(deep, 0));
    menu.EnableByPosition(3, false);
    EXPECT_FALSE(Enabled(&model, 3));
    EXPECT_EQ(menu.GetItemKind(2), 2) << "a disabled separator is a separator";

    // An id no item has changes nothing.
    menu.EnableCommand(99, false);
    menu.EnableByPosition(17, false);
    EXPECT_TRUE(Enabled(&model, 0));
    EXPECT_TRUE(Enabled(recent, 1));
    EXPECT_TRUE(Enabled(&model, 1));

    // As a handler of an item's event does.
    MenuEvent item{30, &menu};
    item.SetEnabled(false);
    EXPECT_FALSE(Enabled(recent, 1));
    item.SetEnabled(true);
    EXPECT_TRUE(Enabled(recent, 1));
    MenuEvent none{30, nullptr};
    none.SetEnabled(false);
}

} // namespace MenuTestScope
} // namespace
