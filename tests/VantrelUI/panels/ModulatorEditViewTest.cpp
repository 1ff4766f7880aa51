// The modulator panels in the instrument edit view of the editor's main
// controller: choosing "multi" in an LFO panel's waveform menu brings the
// multi-waveform panel on the next tick, with its pulse-width knob shown.
#include "VantrelUI/controls/ComboKnob.h"
#include "VantrelUI/panels/ModulatorPanels.h"
#include "tests/VantrelUI/panels/InstEditTesting.h"
#include "vgx/src/Menus/ButtonMenu.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <gtest/gtest.h>

using InstEditTesting::EditView;

TEST_F(EditView, MultiInTheLfoWaveformMenuBringsTheMultiPanelOnTheNextTick)
{
    instrument->modVisible = true;
    Modulator(0, IntModLfo, 0, {{6, -1}});
    Announce();
    InstEditSubFormCtrl* host = View()->GetModulatorPanel(0);
    ASSERT_NE(host, nullptr);
    ASSERT_EQ(host->GetFormId(), 172);
    auto* lfo = dynamic_cast<GroupLFOModule*>(host->GetForm());
    ASSERT_NE(lfo, nullptr);
    auto* menu = dynamic_cast<OV::VGX::ButtonMenu*>(lfo->FindControl(GroupLFOModule::WaveformMenuId));
    ASSERT_NE(menu, nullptr);
    OV::VGX::PopupMenu& items = menu->GetMenu();
    ASSERT_TRUE(items.Choose(&items, items.FindItemById(5), 0, nullptr));
    EXPECT_EQ(group->intMods[0]->lfo.type, 5);
    Ticks(1);
    host = View()->GetModulatorPanel(0);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->GetFormId(), 173);
    EXPECT_EQ(host->GetFormClassName(), "GroupLFOMultiModule");
    auto* multi = dynamic_cast<GroupLFOMultiModule*>(host->GetForm());
    ASSERT_NE(multi, nullptr);
    auto* pulse = multi->FindControl(GroupLFOModule::PulseWidthKnobId);
    ASSERT_NE(pulse, nullptr);
    EXPECT_TRUE(pulse->IsVisible());
    for (int32_t id : GroupLFOMultiModule::LevelKnobIds)
        EXPECT_NE(dynamic_cast<ComboKnob*>(multi->FindControl(id)), nullptr) << id;
}
