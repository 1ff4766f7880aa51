// The rack area on the headless window system: where the master strip, the
// rack, the output section and the keyboard go for every combination of
// the view preferences, and the mini view's compact extent. The editor
// sizes the area to its window after each layout of the area.
#include "tests/VantrelUI/rack/RackTesting.h"

#include <gtest/gtest.h>

using RackTesting::Rack;

namespace {

// The part is used without a null check, so the id must be one the area really has.
OV::UIA::Rect AreaPartRect(const RackPanel& area, int32_t id) { return area.GetPart(id)->GetRect(); }

// A part counts as shown only if it is visible and enabled. A false result therefore means that at
// least one of the two is off, not necessarily both.
bool AreaPartShown(const RackPanel& area, int32_t id)
{
    const OV::VGX::Control* part = area.GetPart(id);
    return part->IsVisible() && part->IsEnabled();
}

} // namespace

TEST_F(Rack, TheAreaStacksMasterRackOutputsAndKeyboardFromTheViewPreferences)
{
    // These are the heights the layout must give the fixed parts. Together they take 52 + 220 + 87
    // = 359, and the rack gets what is left.
    constexpr int32_t MasterHeight = 52, OutputsHeight = 220, KeyboardHeight = 87;
    struct Case {
        bool master, outputs, keyboard;
    };
    // No part, each part alone, then all three together, in the order master, outputs, keyboard.
    const Case cases[] = {
        {false, false, false}, {true, false, false}, {false, false, true}, {false, true, false}, {true, true, true},
    };
    RackPanel& area = *Area();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "master " << c.master << ", outputs " << c.outputs << ", keyboard "
                                        << c.keyboard);
        // SetViews only writes the preferences. The parts move when Layout reads them, so the size
        // and the rectangles are fetched after that call.
        SetViews(c.master, c.outputs, c.keyboard);
        area.Layout();
        const int32_t Width = area.GetSize().width, Height = area.GetSize().height;
        // With all three parts on, a height of 359 or less would leave the rack no room and make
        // the expected rectangle empty or inverted.
        ASSERT_GT(Height, MasterHeight + OutputsHeight + KeyboardHeight);
        const int32_t top = c.master ? MasterHeight : 0;
        // With a height of 600 and everything shown, the rack runs from 52 to 600 - 87 - 220 = 293
        // and is 241 high. With everything off it runs from 0 to 600.
        const int32_t bottom = Height - (c.keyboard ? KeyboardHeight : 0) - (c.outputs ? OutputsHeight : 0);
        EXPECT_EQ(AreaPartShown(area, RackPanel::MasterControl), c.master);
        EXPECT_EQ(AreaPartShown(area, RackPanel::OutputControl), c.outputs);
        EXPECT_EQ(AreaPartShown(area, RackPanel::KeyboardControl), c.keyboard);
        ASSERT_TRUE(AreaPartShown(area, RackPanel::MultiControl));
        const OV::UIA::Rect rack = AreaPartRect(area, RackPanel::MultiControl);
        EXPECT_EQ(rack, (OV::UIA::Rect{0, top, Width, bottom}));
        EXPECT_EQ(RackView()->GetSize(), (OV::UIA::Size{Width, bottom - top})) << "the rack fills its room";
        if (c.master) {
            // The master strip and the output section keep a width of 662 whatever the area's
            // width, while the rack and the keyboard span all of it.
            EXPECT_EQ(AreaPartRect(area, RackPanel::MasterControl), (OV::UIA::Rect{0, 0, 662, MasterHeight}));
        }
        if (c.keyboard) {
            EXPECT_EQ(AreaPartRect(area, RackPanel::KeyboardControl),
                      (OV::UIA::Rect{0, Height - KeyboardHeight, Width, Height}));
        }
        if (c.outputs) {
            // This bottom is the lower edge of the output section and hides the outer one, which
            // is the rack's. At a height of 600 with the keyboard shown it is 513, so the section
            // starts at 293, where the rack ends.
            const int32_t bottom = c.keyboard ? Height - KeyboardHeight : Height;
            EXPECT_EQ(AreaPartRect(area, RackPanel::OutputControl), (OV::UIA::Rect{0, bottom - OutputsHeight, 662, bottom}))
                << "directly above the keyboard";
        }
    }
}

TEST_F(Rack, TheMiniViewHidesMasterAndOutputsAndPutsTheKeyboardBelowTheFittedRack)
{
    // Addresses count 128 to a slot, so slot 3 is address 384.
    Occupy(3 * 128, "Shown");
    engine->shownSlot = 3;
    // All three views are switched on, so the missing master strip and output section can only be
    // due to the mini view.
    SetViews(true, true, true);
    GetPreferences().v2PMiniView = true;
    RackPanel& area = *Area();
    area.Layout();
    EXPECT_FALSE(AreaPartShown(area, RackPanel::MasterControl));
    EXPECT_FALSE(AreaPartShown(area, RackPanel::OutputControl));
    ASSERT_TRUE(AreaPartShown(area, RackPanel::KeyboardControl));
    EXPECT_TRUE(RackView()->IsCompactMode());
    const OV::UIA::Rect rack = AreaPartRect(area, RackPanel::MultiControl);
    const OV::UIA::Rect keys = AreaPartRect(area, RackPanel::KeyboardControl);
    EXPECT_EQ(rack.top, 0);
    EXPECT_EQ(rack.bottom + 87, area.GetSize().height) << "the window fits the rack and the keyboard";
    EXPECT_EQ(keys, (OV::UIA::Rect{0, rack.bottom, rack.Width(), rack.bottom + 87}));
    EXPECT_EQ(area.GetCompactExtent(), (OV::UIA::Size{rack.Width(), rack.Height() + 87}));
    // The compact list shows the shown slot alone.
    InstList* list = List(0);
    ASSERT_NE(list->GetSlotView(3), nullptr);
    for (int32_t row = 0; row < InstList::RowCount; ++row)
        EXPECT_EQ(list->GetSlotView(row) != nullptr, row == 3) << row;
    // An instrument edited from here ends the mini view.
    engine->rack.editedAddress = 3 * 128;
    // Setting the edited address changes the engine alone. The rack enters edit mode, and clears
    // the mini view preference, when it is notified.
    NotifyMulti();
    EXPECT_TRUE(RackView()->IsEditMode());
    EXPECT_FALSE(GetPreferences().v2PMiniView);
    // An address of -1 stands for no edited instrument, and the next notification takes the rack
    // out of edit mode.
    engine->rack.editedAddress = -1;
    NotifyMulti();
    EXPECT_FALSE(RackView()->IsEditMode());
}
