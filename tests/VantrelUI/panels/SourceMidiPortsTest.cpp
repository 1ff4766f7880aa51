// The source panel's MIDI channel menu is filled again on the timer tick
// after the engine's MIDI ports were mapped anew, once per change.
#include "VantrelUI/panels/GroupSourceModule.h"
#include "tests/VantrelUI/panels/InstEditTesting.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Menus/ButtonMenu.h"

#include <gtest/gtest.h>

using InstEditTesting::EditView;

TEST_F(EditView, TheSourcePanelRefillsItsMidiChannelMenuOnceAfterThePortsChanged)
{
    auto* host = dynamic_cast<InstEditSubFormCtrl*>(Control(InstEdit::Source));
    auto* source = host != nullptr ? dynamic_cast<GroupSourceModule*>(host->GetForm()) : nullptr;
    ASSERT_NE(source, nullptr);
    auto* button = dynamic_cast<OV::VGX::ButtonMenu*>(source->FindControl(GroupSourceModule::MidiChannelMenu));
    ASSERT_NE(button, nullptr);
    OV::VGX::PopupMenu& menu = button->GetMenu();
    const size_t items = menu.GetItemCount();
    ASSERT_GT(items, 0u);
    auto tick = [&] { source->OnEvent(OV::UIA::EventTimerTick, nullptr); };

    // A change from before is taken first.
    tick();
    menu.RemoveAllItemsRecursive(true);
    tick();
    EXPECT_EQ(menu.GetItemCount(), 0u) << "no change, no refill";

    engine->SetHostMidiInputs();
    tick();
    EXPECT_EQ(menu.GetItemCount(), items);
    EXPECT_FALSE(engine->midiPortsChanged.load()) << "the flag is taken";
    menu.RemoveAllItemsRecursive(true);
    tick();
    EXPECT_EQ(menu.GetItemCount(), 0u) << "one refill per change";
}
