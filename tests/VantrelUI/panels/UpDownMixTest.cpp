// The channel routing panel inside the edit view: rows for the group's
// channels and columns for the instrument's, cells coloured by their gain
// code, left clicks connecting at 0 dB and disconnecting, right clicks
// stepping the gain down with a wrap from the lowest to the highest, a
// full-scale meter value restarting the peak hold, and a scroll bar without
// arrow buttons.
#include "VantrelUI/controls/LevelMeter.h"
#include "VantrelUI/controls/LevelMeterForm.h"
#include "VantrelUI/panels/UpDownMixModule.h"
#include "effects/base/ModuleClassId.h"
#include "effects/modules/SurroundPannerDsp.h"
#include "engine/model/InstrumentSlot.h"
#include "tests/VantrelUI/panels/InstEditTesting.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Controls/LabelControl.h"

#include <gtest/gtest.h>

#include <algorithm>

using InstEditTesting::EditView;

class RoutingPanel : public EditView {
protected:
    void SetUp() override
    {
        EditView::SetUp();
        if (HasFatalFailure())
            return;
        group->channelCount = 1;
        instrument->channelCount = 2;
        CloseEverything();
        instrument->upDownMixOpenGroup = true;
        Announce();
        ASSERT_NE(Matrix(), nullptr);
    }
    UpDownMixModule* Panel() const
    {
        InstEditSubFormCtrl* host = View()->GetUpDownMixPanel();
        return host != nullptr ? dynamic_cast<UpDownMixModule*>(host->GetForm()) : nullptr;
    }
    UpDownMixSubForm* Matrix() const
    {
        UpDownMixModule* panel = Panel();
        return panel != nullptr && panel->GetMatrixControl() != nullptr ? panel->GetMatrixControl()->GetTypedForm()
                                                                         : nullptr;
    }
    int32_t Code(int32_t row, int32_t column) { return engine->GetGroupOutputRouting(0, 0, row, column); }
    // A press of the button in the middle of the cell, in the matrix frame.
    void Click(int32_t button, int32_t row, int32_t column, int32_t action = 1)
    {
        const OV::UIA::Rect rect = Matrix()->GetCell(row, column)->GetRect();
        OV::UIA::MouseButtonEvent press{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2, 0, button,
                                        action};
        Matrix()->OnEvent(OV::UIA::EventMouseButton, &press);
    }
    static bool Shown(const OV::VGX::Control* control) { return control != nullptr && control->IsVisible(); }
};

TEST_F(RoutingPanel, AMonoGroupInAStereoInstrumentShowsOneRowAndTwoColumns)
{
    UpDownMixSubForm* matrix = Matrix();
    EXPECT_EQ(matrix->owner, Panel());
    for (int32_t i = 0; i < UpDownMixSubForm::ChannelCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Shown(matrix->GetRowLabel(i)), i < 1);
        EXPECT_EQ(Shown(matrix->GetGroupMeter(i)), i < 1);
        EXPECT_EQ(Shown(matrix->GetColumnLabel(i)), i < 2);
        EXPECT_EQ(Shown(matrix->GetOutputMeter(i)), i < 2);
        for (int32_t j = 0; j < UpDownMixSubForm::ChannelCount; ++j)
            EXPECT_EQ(Shown(matrix->GetCell(i, j)), i < 1 && j < 2) << j;
    }
    // The bar carries no arrow buttons, unlike a plain scrolling form.
    EXPECT_EQ(matrix->GetScrollView().GetButtonMode(), 0);
    // Without a surround panner the channel has no name.
    EXPECT_EQ(matrix->GetRowLabel(0)->GetText(), "");
    // The content ends 4 pixels beyond the last visible cell.
    const OV::UIA::Rect last = matrix->GetCell(0, 1)->GetRect();
    EXPECT_EQ(matrix->OV::VGX::Form::GetSize().width, last.right + UpDownMixSubForm::ContentMargin);
    EXPECT_EQ(matrix->OV::VGX::Form::GetSize().height, last.bottom + UpDownMixSubForm::ContentMargin);
}

TEST_F(RoutingPanel, ClicksSetClearAndStepTheCells)
{
    struct Step {
        int32_t before;
        int32_t button;
        int32_t after;
    };
    const Step steps[] = {
        {0, 1, 4}, // left on an empty cell: 0 dB
        {4, 1, 0}, // left again: cleared
        {3, 1, 0}, // left on any gain clears
        {4, 2, 3}, // right steps down
        {2, 2, 1},
        {1, 2, 6}, // -36 dB wraps to +12 dB
        {6, 2, 5},
        {0, 2, 0}, // right on an unconnected cell changes nothing
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.before << " button " << step.button);
        engine->SetGroupOutputRouting(0, 0, 0, 1, step.before);
        Panel()->Refresh();
        Click(step.button, 0, 1);
        EXPECT_EQ(Code(0, 1), step.after);
        EXPECT_EQ(Matrix()->GetCell(0, 1)->item.GetColor(), UpDownMixSubForm::CellColour(step.after));
    }
}

TEST_F(RoutingPanel, ADoubleClickLeavesTheCellAlone)
{
    constexpr int32_t DoubleClick = 3;
    for (int32_t button : {1, 2}) {
        SCOPED_TRACE(button);
        engine->SetGroupOutputRouting(0, 0, 0, 1, 2);
        Panel()->Refresh();
        Click(button, 0, 1, DoubleClick);
        EXPECT_EQ(Code(0, 1), 2);
    }
}

TEST_F(RoutingPanel, AGroupBehindASurroundPannerShowsItsSpeakersAsRows)
{
    constexpr int32_t Slot = 2;
    engine->AddGroupInsertEffect(0, 0, Slot, EffectSurroundPanner, 0);
    auto* panner = dynamic_cast<SurroundPannerDsp*>(group->insertObjects[Slot].object);
    ASSERT_NE(panner, nullptr);
    panner->speakers.count = 3;
    const uint8_t roles[] = {2, 3, 6};
    for (int32_t i = 0; i < 3; ++i)
        panner->speakers.entries[i].role = roles[i];
    Panel()->Refresh();
    UpDownMixSubForm* matrix = Matrix();
    const char* names[] = {"L", "R", "LS"};
    for (int32_t i = 0; i < UpDownMixSubForm::ChannelCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Shown(matrix->GetRowLabel(i)), i < 3);
        EXPECT_EQ(Shown(matrix->GetGroupMeter(i)), i < 3);
        EXPECT_EQ(Shown(matrix->GetCell(i, 1)), i < 3);
        if (i < 3)
            EXPECT_EQ(matrix->GetRowLabel(i)->GetText(), names[i]);
    }
}

TEST_F(RoutingPanel, TheCellColoursFollowTheGainCodes)
{
    const uint32_t colours[] = {0, 0xff0000ff, 0xff4040ff, 0xff40b040, 0xffffb000, 0xffff4000, 0xffff0000};
    for (int32_t code = 0; code <= UpDownMixSubForm::HighestGain; ++code) {
        engine->SetGroupOutputRouting(0, 0, 0, 0, code);
        Panel()->Refresh();
        EXPECT_EQ(Matrix()->GetCell(0, 0)->item.GetColor(), colours[code]) << code;
    }
}

TEST_F(RoutingPanel, AFullScaleOutputLevelRestartsThePeakHold)
{
    InstrumentSlot* slot = engine->rack.GetSlot(0);
    ASSERT_NE(slot, nullptr);
    LevelMeterForm* first = Matrix()->GetOutputMeter(0)->GetTypedForm();
    LevelMeterForm* second = Matrix()->GetOutputMeter(1)->GetTypedForm();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    first->SetHoldLength(10);
    second->SetHoldLength(10);
    slot->displayLevels[0] = 1.0f;
    slot->displayLevels[1] = 0.99f;
    Matrix()->OnEvent(OV::UIA::EventTimerTick, nullptr);
    EXPECT_EQ(first->GetLevel(), 1.0f);
    // The same tick reaches the meters after the levels: the restarted hold
    // has counted once.
    EXPECT_EQ(first->GetHoldCounter(), 9);
    EXPECT_EQ(second->GetHoldCounter(), 0);
}

// The matrix's bar has no arrow buttons: its track runs the frame's whole
// height, so a press at either end of the bar pages or takes the thumb
// where buttons would step a line.
TEST_F(RoutingPanel, TheBarsEndsPageTheMatrixForNoButtonsStandThere)
{
    group->channelCount = UpDownMixSubForm::ChannelCount;
    instrument->channelCount = UpDownMixSubForm::ChannelCount;
    Panel()->Refresh();
    UpDownMixSubForm* matrix = Matrix();
    OV::VGX::ScrollView& bar = matrix->GetScrollView();
    const OV::UIA::Rect track = bar.GetPart(OV::VGX::VerticalTrackPart).rect;
    // The matrix's frame is the size its form gives the host.
    const OV::UIA::Rect frame = bar.GetFrame();
    EXPECT_EQ(frame.Width(), Panel()->GetMatrixControl()->GetRect().Width());
    EXPECT_EQ(frame.Height(), Panel()->GetMatrixControl()->GetRect().Height());
    EXPECT_EQ(Panel()->GetMatrixControl()->GetRect(), (OV::UIA::Rect{8, 22, 520, 174}));
    EXPECT_FALSE(bar.IsHorizontalBarShown()) << "sixteen columns fit the matrix's width";
    EXPECT_EQ(track.top, frame.top);
    EXPECT_EQ(track.bottom, frame.bottom);
    const int32_t view = bar.GetViewRect().Height();
    const int32_t lowest = view - matrix->OV::VGX::Form::GetSize().height;
    ASSERT_LT(lowest, -view / 2) << "the matrix must be taller than its view";

    struct Press {
        const char* where;
        int32_t from;
        int32_t y;
        int32_t after;
    };
    const int32_t top = track.top + 1, bottom = track.bottom - 2;
    const Press presses[] = {
        {"top end, at the top: the thumb", 0, top, 0},
        {"bottom end, at the top: a page down", 0, bottom, std::max(-view, lowest)},
        {"top end, at the bottom: a page up", lowest, top, std::min(lowest + view, 0)},
        {"bottom end, at the bottom: the thumb", lowest, bottom, lowest},
    };
    const int32_t x = (track.left + track.right) / 2;
    for (const Press& press : presses) {
        SCOPED_TRACE(press.where);
        bar.SetScrollPosition(0, press.from);
        OV::UIA::MouseButtonEvent down{x, press.y, 0, 1, 1};
        matrix->OnEvent(OV::UIA::EventMouseButton, &down);
        EXPECT_EQ(bar.GetScrollPosition().y, press.after);
        OV::UIA::MouseButtonEvent up{x, press.y, 0, 1, 2};
        matrix->OnEvent(OV::UIA::EventMouseButton, &up);
        EXPECT_EQ(bar.GetPressedPart(), OV::VGX::NothingPressed);
    }
}
