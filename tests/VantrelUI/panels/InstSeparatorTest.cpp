// The section bars of the instrument edit view: the section and panel mode
// each takes from its form, its switch writing the instrument's flag and
// the view stacking anew when the notification arrives, a switch without
// an instrument changing nothing, and a hidden bar showing the new state
// once shown again.
#include "VantrelUI/panels/InstSeparatorModule.h"
#include "VantrelUI/forms/GuiContext.h"
#include "tests/VantrelUI/panels/InstEditTesting.h"
#include "vgx/src/Controls/SwitchControl.h"

#include <gtest/gtest.h>

using InstEditTesting::EditView;

namespace {

struct SectionBarRow {
    int32_t control;
    int32_t form;
    int32_t section;
    bool Instrument::*flag;
};

constexpr SectionBarRow SectionBarRows[] = {
    {InstEdit::InsertSeparator, 48, 1, &Instrument::ifxVisible},
    {InstEdit::SendSeparator, 53, 2, &Instrument::sfxVisible},
    {InstEdit::ModulatorSeparator, 47, 3, &Instrument::modVisible},
};

} // namespace

class SectionBars : public EditView {
protected:
    InstSeparatorModule* Separator(const SectionBarRow& bar) const
    {
        auto* host = dynamic_cast<InstEditSubFormCtrl*>(Control(bar.control));
        return host != nullptr ? dynamic_cast<InstSeparatorModule*>(host->GetForm()) : nullptr;
    }
    // A click on the bar's switch as its listener hears it.
    void Click(InstSeparatorModule* separator, uint32_t state)
    {
        separator->GetSwitch()->SetValue(state);
        separator->OnControlMessage(InstSeparatorModule::Switch, 100001, nullptr);
    }
    void Deliver() { RackView()->GetContext()->DeliverPendingNotifications(true); }
};

TEST_F(SectionBars, EachBarTakesItsSectionAndPanelModeFromItsForm)
{
    for (const SectionBarRow& bar : SectionBarRows) {
        SCOPED_TRACE(bar.control);
        InstSeparatorModule* separator = Separator(bar);
        ASSERT_NE(separator, nullptr);
        EXPECT_EQ(separator->GetResourceId(), bar.form);
        EXPECT_EQ(separator->GetSection(), bar.section);
        EXPECT_EQ(separator->GetPanelMode(), bar.section);
        ASSERT_NE(separator->GetSwitch(), nullptr);
        EXPECT_FALSE(separator->GetSwitch()->focusable);
        EXPECT_EQ(separator->GetSwitch()->GetState(), 1u) << "a new instrument shows every section";
    }
}

TEST_F(SectionBars, TheSwitchWritesTheFlagAndTheViewStacksAgain)
{
    for (const SectionBarRow& bar : SectionBarRows) {
        SCOPED_TRACE(bar.control);
        CloseEverything();
        instrument->ifxVisible = instrument->sfxVisible = instrument->modVisible = true;
        Announce();
        const int32_t height = ContentHeight();
        InstSeparatorModule* separator = Separator(bar);
        Click(separator, 0);
        EXPECT_FALSE(instrument->*bar.flag);
        // The notification is posted: the view stacks anew when it arrives.
        EXPECT_EQ(ContentHeight(), height);
        Deliver();
        EXPECT_EQ(ContentHeight(), height - (bar.section == 3 ? 0 : 65));
        Click(separator, 1);
        EXPECT_TRUE(instrument->*bar.flag);
        Deliver();
        EXPECT_EQ(ContentHeight(), height);
        // A flag changed elsewhere shows on the switch at the next refresh.
        instrument->*bar.flag = false;
        Announce();
        EXPECT_EQ(separator->GetSwitch()->GetState(), 0u);
    }
}

TEST_F(SectionBars, WithoutAnInstrumentTheSwitchChangesNoFlag)
{
    InstSeparatorModule* separator = Separator(SectionBarRows[0]);
    engine->rack.editedAddress = 7;
    const size_t pending = RackView()->GetContext()->GetPendingCount();
    Click(separator, 0);
    EXPECT_TRUE(instrument->ifxVisible);
    EXPECT_EQ(RackView()->GetContext()->GetPendingCount(), pending) << "nothing is posted";
    separator->Refresh();
    EXPECT_EQ(separator->GetSwitch()->GetState(), 0u) << "the switch keeps its state";
}

TEST_F(SectionBars, AHiddenBarShowsTheNewStateWhenShownAgain)
{
    InstSeparatorModule* separator = Separator(SectionBarRows[1]);
    separator->SetShown(false);
    instrument->sfxVisible = false;
    Announce();
    EXPECT_EQ(separator->GetSwitch()->GetState(), 1u);
    EXPECT_TRUE(separator->IsRefreshPending());
    separator->SetShown(true);
    EXPECT_EQ(separator->GetSwitch()->GetState(), 0u);
}
