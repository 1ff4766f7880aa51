// The group list: its grid of cells growing and shrinking at the end, the
// Ctrl-, Shift- and plain clicks on a group's name, the edit switches,
// renaming by double click, the styles of the sounding and selected groups
// and scrolling the edited group into view.
#include "tests/VantrelUI/panels/GroupEditorTesting.h"

#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Fields/TextEditControl.h"

namespace GroupEditorTesting {

// Feeds the group list the messages and events its controls and window would send, then compares
// the instrument's groups with what the list shows. Each test makes its groups before ShowEditor,
// whose refresh and delivery build the cells from them. Clicks are checked on the groups at once,
// while the switches are read after a Deliver, a Refresh or a timer tick. ClickName names a group
// by its control id and skips hit testing; Mouse goes through it with a point.
class GroupList : public GroupEditor {
protected:
    // A click on group k's name with the modifiers, as the switch reports it.
    void ClickName(int32_t k, uint32_t modifiers)
    {
        // The position stays 0, 0 because the id passed to OnControlMessage picks the group. The
        // event and its record live on the stack, so they are valid only during the call.
        OV::UIA::MouseButtonEvent press{0, 0, modifiers, 1, 1};
        OV::VGX::SwitchNotification record{uint32_t(OV::UIA::EventMouseButton), &press, 0};
        List()->OnControlMessage(k, 100001, &record);
    }
    // The list's selection marks, in group order.
    std::vector<int> Marks() const
    {
        // Read from the groups and not from the switches, so a click's effect shows here without a
        // Deliver.
        std::vector<int> marks;
        for (Group* group : instrument->groups)
            marks.push_back(group->selectedInGroupEditor);
        return marks;
    }
    // This flag is independent of the one Marks reads: a plain click clears every selection mark
    // but moves the edit mark to the clicked group.
    std::vector<int> EditMarks() const
    {
        std::vector<int> marks;
        for (Group* group : instrument->groups)
            marks.push_back(group->selectedForEdit);
        return marks;
    }
    // A button event at a point of the list's frame.
    bool Mouse(int32_t x, int32_t y, int32_t action)
    {
        // Action 1 is a press and 3 a double click. The point is in frame coordinates, so a test
        // that has scrolled must add the scroll offset to a cell's top.
        OV::UIA::MouseButtonEvent event{x, y, 0, 1, action};
        return List()->OnEvent(OV::UIA::EventMouseButton, &event);
    }
};

TEST_F(GroupList, NineGroupsFillThreeRowsAndShrinkingRemovesCellsAtTheEnd)
{
    MakeGroups(9);
    ShowEditor();
    ASSERT_NE(List(), nullptr);
    ASSERT_EQ(List()->GetCellCount(), 9u);
    // Four cells fit in a row, so nine groups take three rows: a top margin of 4 plus 3 * 16 gives
    // 52.
    EXPECT_EQ(List()->GetDefaultSize().height, 52);
    struct Case {
        int32_t k;
        OV::UIA::Rect name, edit;
    };
    // The cases cover the first cell, the last column and the third row. Columns are 145 apart and
    // rows 16, so cell 3 starts at 17 + 3 * 145 = 452 and cell 8, in row 2, at 4 + 2 * 16 = 36.
    // The edit switch starts 13 to the left of the name and 1 below it.
    for (Case c : {Case{0, {17, 4, 145, 16}, {4, 5, 132, 17}}, Case{3, {452, 4, 580, 16}, {439, 5, 567, 17}},
                   Case{8, {17, 36, 145, 48}, {4, 37, 132, 49}}}) {
        SCOPED_TRACE(c.k);
        EXPECT_EQ(List()->GetNameSwitch(c.k)->GetRect(), c.name);
        EXPECT_EQ(List()->GetEditSwitch(c.k)->GetRect(), c.edit);
        EXPECT_EQ(List()->GetNameSwitch(c.k)->GetId(), c.k);
        EXPECT_EQ(List()->GetEditSwitch(c.k)->GetId(), GroupListForm::EditSwitchBase + c.k);
        EXPECT_EQ(List()->GetNameSwitch(c.k)->item.GetText(), "g" + std::to_string(c.k + 1));
    }
    // Held to compare addresses after the refresh: a surviving cell must keep its control and not
    // be built again.
    OV::VGX::SwitchControl* kept = List()->GetNameSwitch(2);
    // Removed from the end down, because taking out 7 first would move group 8 to index 7 and
    // leave nothing at 8.
    instrument->RemoveGroup(8);
    instrument->RemoveGroup(7);
    editor->Refresh();
    EXPECT_EQ(List()->GetCellCount(), 7u);
    EXPECT_EQ(List()->FindControl(7), nullptr);
    EXPECT_EQ(List()->FindControl(GroupListForm::EditSwitchBase + 8), nullptr);
    EXPECT_EQ(List()->GetNameSwitch(2), kept);
    // Seven groups need only two rows, 4 + 2 * 16 = 36, so 52 shows that the size was not worked
    // out again.
    EXPECT_EQ(List()->GetDefaultSize().height, 52) << "shrinking keeps the scrollable size";
}

TEST_F(GroupList, CtrlShiftAndPlainClicksBuildTheSelection)
{
    MakeGroups(9);
    instrument->activeGroupIdx = 2;
    ShowEditor();
    // Group 0 lies outside the range from the edited group 2 to the clicked 7, so its mark shows
    // that Shift adds to the selection and does not replace it.
    G(0)->selectedInGroupEditor = 1;
    ClickName(7, OV::UIA::ModifierShift);
    EXPECT_EQ(Marks(), (std::vector<int>{1, 0, 1, 1, 1, 1, 1, 1, 0})) << "2 to 7 marked, earlier marks kept";
    ClickName(5, OV::UIA::ModifierCtrl);
    EXPECT_EQ(Marks(), (std::vector<int>{1, 0, 1, 1, 1, 0, 1, 1, 0}));
    ClickName(5, OV::UIA::ModifierCtrl | OV::UIA::ModifierShift);
    EXPECT_EQ(Marks(), (std::vector<int>{1, 0, 1, 1, 1, 1, 1, 1, 0})) << "Ctrl wins over Shift";
    // Ctrl on the edited group changes nothing but still tells the views.
    Deliver();
    // The queue must be empty here, or the count of 1 below could come from an earlier click.
    ASSERT_EQ(context->GetPendingCount(), 0u);
    ClickName(2, OV::UIA::ModifierCtrl);
    // The Shift range had marked group 2, so a plain toggle would have left 0 here.
    EXPECT_EQ(G(2)->selectedInGroupEditor, 1);
    EXPECT_EQ(context->GetPendingCount(), 1u);
    Deliver();
    EXPECT_EQ(instrument->activeGroupIdx, 2);

    // Only the edited group is selected for edit: the mark follows a plain
    // click.
    for (Group* group : instrument->groups)
        group->selectedForEdit = 0;
    G(2)->selectedForEdit = 1;
    ClickName(6, 0);
    EXPECT_EQ(instrument->activeGroupIdx, 6);
    EXPECT_EQ(Marks(), std::vector<int>(9, 0)) << "every mark cleared, the clicked group's too";
    EXPECT_EQ(EditMarks(), (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 0, 0}));
    EXPECT_TRUE(editor->IsSelected()) << "the click selects the group editor";
}

TEST_F(GroupList, EditSwitchesToggleEveryGroupButTheEditedOne)
{
    MakeGroups(3);
    ShowEditor();
    // Gives the edit marks a known start, whatever making the groups and showing the editor left
    // in them.
    for (Group* group : instrument->groups)
        group->selectedForEdit = 0;
    G(0)->selectedForEdit = 1;
    List()->OnControlMessage(GroupListForm::EditSwitchBase + 2, 100001, nullptr);
    EXPECT_EQ(EditMarks(), (std::vector<int>{1, 0, 1}));
    // Group 0 is the edited one; an ordinary toggle would give 0, 0, 1.
    List()->OnControlMessage(GroupListForm::EditSwitchBase + 0, 100001, nullptr);
    EXPECT_EQ(EditMarks(), (std::vector<int>{1, 0, 1})) << "the edited group stays selected for edit";
    Deliver();
    EXPECT_EQ(List()->GetEditSwitch(2)->GetState(), 1u);
    EXPECT_EQ(List()->GetEditSwitch(1)->GetState(), 0u);
}

TEST_F(GroupList, ADoubleClickRenamesAndTheEditEndsStoredOrDropped)
{
    MakeGroups(2);
    ShowEditor();
    const OV::UIA::Rect cell = GroupListForm::NameRect(1);
    // Two groups fill one row, which ends far above y 60, so the point hits no cell.
    EXPECT_TRUE(Mouse(300, 60, 3)) << "a double click on empty space is swallowed";
    EXPECT_EQ(List()->GetRenameTarget(), -1);

    struct Case {
        const char* typed;
        int32_t message;
        const char* name;
    };
    // The order matters, as every case renames group 1 from the name the case before left: message
    // 100001 stores the text, 100005 drops it and so keeps "pads", and an empty text is stored as
    // a name like any other.
    for (Case c : {Case{"pads", 100001, "pads"}, Case{"lost", 100005, "pads"}, Case{"", 100001, ""}}) {
        SCOPED_TRACE(c.typed);
        EXPECT_TRUE(Mouse(cell.left + 5, cell.top + 4, 3));
        ASSERT_EQ(List()->GetRenameTarget(), 1);
        OV::VGX::TextEditControl* field = List()->GetRenameField();
        EXPECT_TRUE(field->IsVisible());
        EXPECT_FALSE(List()->GetNameSwitch(1)->IsVisible());
        EXPECT_EQ(field->GetRect(), cell);
        field->SetText(c.typed);
        List()->OnControlMessage(GroupListForm::RenameFieldId, c.message, nullptr);
        // The name's text may be null, which std::string must not be built from, so null counts as
        // empty.
        EXPECT_EQ(std::string(G(1)->name.Text() != nullptr ? G(1)->name.Text() : ""), c.name);
        EXPECT_FALSE(field->IsVisible());
        EXPECT_TRUE(List()->GetNameSwitch(1)->IsVisible());
        EXPECT_EQ(List()->GetRenameTarget(), -1);
        // A second end of the same edit does nothing.
        List()->OnControlMessage(GroupListForm::RenameFieldId, 100001, nullptr);
        Deliver();
        EXPECT_EQ(List()->GetNameSwitch(1)->item.GetText(), c.name);
    }
}

TEST_F(GroupList, APressOnEmptySpaceSelectsTheEditorAndClearsTheMarks)
{
    MakeGroups(3);
    ShowEditor();
    G(1)->selectedInGroupEditor = 1;
    EXPECT_TRUE(Mouse(300, 60, 1));
    EXPECT_TRUE(editor->IsSelected());
    EXPECT_EQ(Marks(), (std::vector<int>{0, 0, 0}));
}

TEST_F(GroupList, TheTickStylesEditedSelectedAndSoundingGroups)
{
    MakeGroups(6);
    instrument->activeGroupIdx = 0;
    ShowEditor();
    // Together with the voice counts below this covers the combinations: 0 edited, 1 and 5
    // sounding, 2 selected, 3 selected and sounding, 4 none of these.
    G(2)->selectedInGroupEditor = 1;
    G(3)->selectedInGroupEditor = 1;
    G(1)->activeVoiceCount = 1;
    G(3)->activeVoiceCount = 2;
    G(5)->activeVoiceCount = 1;
    List()->OnEvent(OV::UIA::EventTimerTick, nullptr);
    struct Case {
        int32_t k;
        int32_t font;
        uint32_t mode;
    };
    // Sounding decides the font, 25 even for the selected group 3, while selection decides the
    // mode, 3 whether or not the group sounds. The silent edited group has font 21 and mode 1.
    for (Case c : {Case{0, 21, 1}, Case{1, 25, 0}, Case{2, 16, 3}, Case{3, 25, 3}, Case{4, 16, 0}, Case{5, 25, 0}}) {
        SCOPED_TRACE(c.k);
        OV::VGX::SwitchControl* name = List()->GetNameSwitch(c.k);
        EXPECT_EQ(name->item.GetFontId(), c.font);
        EXPECT_EQ(name->item.GetMode(), c.mode);
    }
    EXPECT_EQ(List()->GetNameSwitch(2)->GetPictureId(), 401);
    EXPECT_EQ(List()->GetNameSwitch(3)->GetPictureId(), 402);
    EXPECT_EQ(List()->GetNameSwitch(0)->item.GetColor(), 0xFF95D4DCu);
    G(0)->activeVoiceCount = 1;
    List()->OnEvent(OV::UIA::EventTimerTick, nullptr);
    EXPECT_EQ(List()->GetNameSwitch(0)->item.GetColor(), 0xFFF4AE44u);
    // The counts were written by hand with no voices behind them, so they go back to zero before
    // the fixture is torn down.
    G(0)->activeVoiceCount = 0;
    G(1)->activeVoiceCount = 0;
    G(3)->activeVoiceCount = 0;
    G(5)->activeVoiceCount = 0;
}

TEST_F(GroupList, ARefreshScrollsTheEditedGroupToTheMiddle)
{
    MakeGroups(40);
    ShowEditor();
    EXPECT_EQ(List()->GetScrollView().GetScrollPosition().y, 0);
    instrument->activeGroupIdx = 37;
    editor->Refresh();
    const OV::UIA::Rect cell = GroupListForm::NameRect(37);
    const int32_t viewHeight = List()->GetScrollView().GetViewRect().Height();
    // Group 37 sits in row 9, the last of ten, so centring it would scroll past the end of the
    // content and the maximum caps the offset.
    const int32_t maximum = List()->GetDefaultSize().height - viewHeight;
    // The content moves up: its offset in the frame is negative.
    EXPECT_EQ(List()->GetScrollView().GetScrollPosition().y,
              -std::min(maximum, cell.top + cell.Height() / 2 - viewHeight / 2));
    // A double click hits the cell where it is shown now.
    const int32_t shownTop = cell.top + List()->GetScrollView().GetScrollPosition().y;
    EXPECT_TRUE(Mouse(cell.left + 5, shownTop + 4, 3));
    EXPECT_EQ(List()->GetRenameTarget(), 37);
    // Ends the rename without storing it, so that no edit is open during the next refresh.
    List()->OnControlMessage(GroupListForm::RenameFieldId, 100005, nullptr);
    const int32_t before = List()->GetScrollView().GetScrollPosition().y;
    // Group 36 is in the same row as 37 and thus already in view.
    instrument->activeGroupIdx = 36;
    editor->Refresh();
    EXPECT_EQ(List()->GetScrollView().GetScrollPosition().y, before) << "a visible cell does not scroll";
}

} // namespace GroupEditorTesting
