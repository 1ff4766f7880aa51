// The group amplifier panel inside the edit view: its two switches write
// the instrument's flags and the view follows before any timer tick; the
// output menu marks the group's output and no other item.
#include "VantrelUI/panels/GroupAmpModule.h"
#include "tests/VantrelUI/panels/InstEditTesting.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Menus/ButtonMenu.h"

#include <gtest/gtest.h>

using InstEditTesting::EditView;

// Finds the amplifier form through the edit view's hosting control on each call and drives its
// switches by hand. Flip() sets a switch's state and then sends the form its message, so the
// effects are there when it returns. It works on the form Amp() finds, so each test asserts Amp()
// first.
class AmpPanel : public EditView {
protected:
    GroupAmpModule* Amp() const
    {
        auto* host = dynamic_cast<InstEditSubFormCtrl*>(Control(InstEdit::Amplifier));
        return host != nullptr ? dynamic_cast<GroupAmpModule*>(host->GetForm()) : nullptr;
    }
    void Flip(int32_t id, uint32_t state)
    {
        auto* control = dynamic_cast<OV::VGX::SwitchControl*>(Amp()->FindControl(id));
        // A fatal assertion leaves just this helper; the calling test carries on after it.
        ASSERT_NE(control, nullptr);
        control->SetValue(state);
        Amp()->OnControlMessage(id, 100001, nullptr);
    }
};

TEST_F(AmpPanel, TheEditViewHostsTheAmplifierOnItsForm)
{
    ASSERT_NE(Amp(), nullptr);
    EXPECT_EQ(Amp()->GetResourceId(), 14);
    for (int32_t id : {GroupAmpModule::VolumeKnob, GroupAmpModule::PanKnob, GroupAmpModule::OutputMenu,
                       GroupAmpModule::ModulationSwitch, GroupAmpModule::ChannelRoutingSwitch})
        EXPECT_NE(Amp()->FindControl(id), nullptr) << id;
}

TEST_F(AmpPanel, ChannelRoutingComesAndGoesAtOnce)
{
    ASSERT_NE(Amp(), nullptr);
    instrument->upDownMixOpenGroup = false;
    Flip(GroupAmpModule::ChannelRoutingSwitch, 1);
    EXPECT_TRUE(instrument->upDownMixOpenGroup);
    // No notification was delivered: the broadcast reached the view itself.
    EXPECT_NE(View()->GetUpDownMixPanel(), nullptr);
    Flip(GroupAmpModule::ChannelRoutingSwitch, 0);
    EXPECT_FALSE(instrument->upDownMixOpenGroup);
    EXPECT_EQ(View()->GetUpDownMixPanel(), nullptr);
}

TEST_F(AmpPanel, TheModulationSwitchOpensTheAmplifierRowsAtOnce)
{
    ASSERT_NE(Amp(), nullptr);
    instrument->routersOpenAmp = false;
    // The flag was written directly on the instrument, so the view is told before its row count is
    // taken as the baseline.
    Announce();
    const size_t closed = View()->GetAmpRouters().size();
    Flip(GroupAmpModule::ModulationSwitch, 1);
    EXPECT_TRUE(instrument->routersOpenAmp);
    EXPECT_GT(View()->GetAmpRouters().size(), closed);
    Flip(GroupAmpModule::ModulationSwitch, 0);
    EXPECT_FALSE(instrument->routersOpenAmp);
    EXPECT_EQ(View()->GetAmpRouters().size(), closed);
}

TEST_F(AmpPanel, TheOutputMenuChecksOnlyTheGroupsOutput)
{
    GroupAmpModule* amp = Amp();
    ASSERT_NE(amp, nullptr);
    // Three outputs of two channels each give the menu the ids 0 to 2 that are chosen below.
    for (int32_t i = 0; i < 3; ++i) {
        engine->rack.outputs[i].numChannels = 2;
        engine->rack.outputs[i].auxIdx = -1;
    }
    auto* button = dynamic_cast<OV::VGX::ButtonMenu*>(amp->FindControl(GroupAmpModule::OutputMenu));
    ASSERT_NE(button, nullptr);
    // Each choice differs from the one before, so a check mark left on the previous item would be
    // caught.
    for (int32_t chosen : {2, 0, 1}) {
        SCOPED_TRACE(chosen);
        amp->Refresh();
        OV::VGX::PopupMenu& menu = button->GetMenu();
        ASSERT_TRUE(menu.SelectItemById(chosen));
        amp->OnControlMessage(GroupAmpModule::OutputMenu, 100001, nullptr);
        // The mask takes the item's id as it is, not a bit made from it: choosing 2 stores 2, and
        // choosing 0 stores 0.
        EXPECT_EQ(group->outputMask, chosen);
        int32_t checked = 0;
        for (size_t i = 0; i < menu.GetItemCount(); ++i) {
            if (menu.GetItem(int32_t(i))->separator)
                continue;
            const uint32_t flags = menu.GetItemFlags(int32_t(i));
            if (flags == GroupAmpModule::CheckedItem) {
                ++checked;
                EXPECT_EQ(menu.GetItem(int32_t(i))->id, chosen);
            } else {
                EXPECT_EQ(flags, GroupAmpModule::UncheckedItem);
            }
        }
        // The loop alone would also pass with no item checked, so the count proves that the mark
        // exists.
        EXPECT_EQ(checked, 1);
    }
}
