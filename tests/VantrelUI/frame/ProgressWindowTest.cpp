// The progress window on the headless window system: its form as the
// module builds it, the row layout a job asks for, meters and status lines
// with their marks, the Cancel flags clicked and taken once, the window
// that cannot be closed by the user and ends at the tick after its job,
// and its look kept across a closing for a chooser.
#include "tests/VantrelUI/frame/ProgressTesting.h"

#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Fields/TextEditControl.h"

#include <cstring>
#include <vector>

using ProgressTesting::ProgressWindowFixture;
// Puts one progress window through its whole life on a single thread: content, reports, an
// optional modal run, release and content again. The fixture has already created the content, so
// layouts, meters and lines can be given and read back from the form's controls before anything is
// opened. Painting, clicks and closing need the open window, so those tests pass a step to
// RunModal, where Tick advances the clock and repaints. A run ends by itself only if SetFinished
// is followed by a Tick; otherwise the loop counts as failed and RunModal answers false.
struct ProgressWindows : public ProgressWindowFixture {};

namespace ProgressWindowTesting {

// A meter and its button are kept apart because a row may show a meter without a button.
struct Row {
    bool meter, button;
};

// Row i's meter, frames and button as shown.
Row Shown(const ProgressForm& form, int i)
{
    bool meter = form.meters[i]->IsVisible();
    // The pairs are checked here so that each caller also proves that a hidden control is disabled
    // and that its frame goes with it. A control left enabled while hidden fails the test even if
    // the returned row is as expected.
    EXPECT_EQ(form.meters[i]->IsEnabled(), meter) << "row " << i;
    EXPECT_EQ(form.meterFrames[i]->IsVisible(), meter) << "row " << i;
    bool button = form.cancelButtons[i]->IsVisible();
    EXPECT_EQ(form.cancelButtons[i]->IsEnabled(), button) << "row " << i;
    EXPECT_EQ(form.cancelFrames[i]->IsVisible(), button) << "row " << i;
    return {meter, button};
}

// A row counts as visible only when its whole height lies within the rows area; one cut off at
// either edge does not.
bool RowVisible(OV::VGX::ListControl& list, int32_t row)
{
    OV::UIA::Rect cell = list.GetCellRect(row, 0), area = list.GetRowsArea();
    return cell.top >= area.top && cell.bottom <= area.bottom;
}

} // namespace ProgressWindowTesting

using ProgressWindowTesting::Row;
using ProgressWindowTesting::RowVisible;
using ProgressWindowTesting::Shown;

TEST_F(ProgressWindows, TheFormHoldsItsControlsWhereTheResourcePutsThemAndRealizingStylesThem)
{
    // No layout has been asked for yet, so all four rows are still visible here.
    const ProgressForm& form = *Content();
    struct Placed {
        int32_t id;
        const char* type;
        OV::UIA::Rect rect;
    };
    // The rows repeat every 21 pixels, and each frame is a label lying around its control: meter 1
    // at (13, 38, 311, 50) sits 3 pixels inside label 14 at (10, 35, 314, 53), and switch 23 sits
    // 2 pixels inside label 13. The pixel tests below rely on these borders.
    const Placed placed[] = {
        {2, "Label", {11, 10, 396, 28}},      {1, "ProgressBar", {13, 38, 311, 50}},
        {3, "ProgressBar", {13, 59, 311, 71}}, {4, "ProgressBar", {13, 80, 311, 92}},
        {5, "ProgressBar", {13, 101, 311, 113}}, {14, "Label", {10, 35, 314, 53}},
        {15, "Label", {10, 56, 314, 74}},     {16, "Label", {10, 77, 314, 95}},
        {17, "Label", {10, 98, 314, 116}},    {23, "Switch", {320, 37, 396, 51}},
        {24, "Switch", {320, 58, 396, 72}},   {25, "Switch", {320, 79, 396, 93}},
        {26, "Switch", {320, 100, 396, 114}}, {13, "Label", {318, 35, 398, 53}},
        {18, "Label", {318, 56, 398, 74}},    {19, "Label", {318, 77, 398, 95}},
        {20, "Label", {318, 98, 398, 116}},   {21, "List", {12, 122, 396, 274}},
        {22, "Label", {10, 120, 398, 276}},
    };
    // Besides these, the list's cell editor joins the form.
    ASSERT_NE(form.statusList, nullptr);
    // The loop over the table finds only what it lists, so the count is what catches a control the
    // table does not know.
    size_t own = 0;
    for (const OV::VGX::Control* control : form.GetControls())
        own += control != form.statusList->GetEditor() ? 1 : 0;
    EXPECT_EQ(own, std::size(placed));
    for (const Placed& p : placed) {
        SCOPED_TRACE(p.id);
        const OV::VGX::Control* control = form.FindControl(p.id);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->typeName, p.type);
        EXPECT_EQ(control->GetRect(), p.rect);
        EXPECT_TRUE(control->IsVisible());
    }
    // Each row's controls are found in the row order of the ids.
    const int32_t meters[] = {1, 3, 4, 5}, buttons[] = {23, 24, 25, 26};
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(form.meters[i], nullptr);
        // The ids are not consecutive: row 0 is id 1 but row 1 is id 3, because id 2 belongs to a
        // label.
        EXPECT_EQ(form.meters[i]->GetId(), meters[i]);
        ASSERT_NE(form.cancelButtons[i], nullptr);
        EXPECT_EQ(form.cancelButtons[i]->GetId(), buttons[i]);
        ASSERT_NE(form.meterFrames[i], nullptr);
        ASSERT_NE(form.cancelFrames[i], nullptr);
        EXPECT_EQ(form.meters[i]->GetFontId(), 2);
        EXPECT_EQ(form.cancelButtons[i]->item.GetText(), "Cancel");
    }
    ASSERT_NE(form.title, nullptr);
    EXPECT_EQ(form.title->GetText(), "Converting");
    EXPECT_EQ(form.statusList->columns[0].width, 360);
    EXPECT_EQ(form.statusList->columns[0].title, " items");
    EXPECT_EQ(form.statusList->columns[1].width, -1) << "one column";
    EXPECT_EQ(form.statusList->iconPicture1Id, 661);
    // The id alone would not show that the picture was found, so the pointer is checked as well.
    EXPECT_NE(form.statusList->iconPicture1, nullptr);
}

TEST_F(ProgressWindows, SetLayoutShowsTheMetersAskedForAndCancelButtonsOnlyBesideShownMeters)
{
    struct Case {
        int32_t meters, buttons;
        int shownMeters, shownButtons;
    };
    // Both counts are held to the range 0 to 4, and the buttons also to the number of meters
    // shown: 2 meters with 5 buttons give 2 and 2, 6 with 9 give 4 and 4, and -1 meters with 2
    // buttons give none of either.
    const Case cases[] = {
        {0, 0, 0, 0}, {0, 3, 0, 0}, {2, 5, 2, 2}, {4, 0, 4, 0}, {1, 1, 1, 1},
        {3, 2, 3, 2}, {4, 4, 4, 4}, {6, 9, 4, 4}, {-1, 2, 0, 0}, {2, -1, 2, 0},
    };
    // Each case starts from the one before: a row shown earlier is hidden
    // again.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.meters << " meters, " << c.buttons << " buttons");
        // Asked for on this thread, the layout takes effect at once, so the rows can be read
        // without a tick.
        progress->SetLayout(c.meters, c.buttons);
        for (int i = 0; i < 4; ++i) {
            Row row = Shown(*Content(), i);
            EXPECT_EQ(row.meter, i < c.shownMeters) << "row " << i;
            EXPECT_EQ(row.button, i < c.shownButtons) << "row " << i;
        }
    }
}

TEST_F(ProgressWindows, TheOpenWindowShowsOnlyTheRowsOfTheLayoutWithTheMetersFilled)
{
    bool ended = RunModal([&] {
        progress->SetLayout(2, 1);
        const float full[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        // Empty texts rather than null: null would keep whatever text a bar holds, and letters
        // could cover the pixels read below.
        const char* none[4] = {"", "", "", ""};
        progress->SetMeters(full, none, -1);
        // The pixels are read from the painted surface, so the changes need a tick before they can
        // be seen.
        Tick();
        // Row 0: the filled meter and a button; row 1: a meter without
        // button, whose frame's place shows the form's colour; rows 2 and 3
        // hidden whole.
        EXPECT_EQ(Pixel(300, 44), ProgressTesting::MeterColour);
        // The heights 44, 65 and 86 are the middles of rows 0, 1 and 2: the first meter spans 38
        // to 50, and each row adds 21. At 300 the point is near the meter's right end at 311, so
        // only a nearly full bar colours it.
        EXPECT_EQ(Pixel(300, 65), ProgressTesting::MeterColour);
        // Row 2 was given a full meter too; it is the layout that keeps it from being painted.
        EXPECT_EQ(Pixel(300, 86), ProgressTesting::FormColour);
        // The point (11, 36) is inside the frame, which starts at (10, 35), but outside the meter,
        // which starts at (13, 38).
        EXPECT_EQ(Pixel(11, 36), ProgressTesting::FrameColour) << "row 0's meter frame";
        EXPECT_EQ(Pixel(11, 99), ProgressTesting::FormColour) << "row 3's meter frame is hidden";
        EXPECT_EQ(Pixel(319, 36), ProgressTesting::FrameColour) << "row 0's button frame";
        EXPECT_NE(Pixel(358, 44), ProgressTesting::FrameColour) << "row 0's button face";
        EXPECT_EQ(Pixel(319, 57), ProgressTesting::FormColour) << "row 1 has no button";
        EXPECT_EQ(Pixel(358, 65), ProgressTesting::FormColour);
        progress->SetFinished();
        Tick();
    });
    EXPECT_TRUE(ended);
}

TEST_F(ProgressWindows, SetMetersMarksTheFirstRowsUnmarksTheRestAndScrollsToTheRowAfterTheMarks)
{
    // More lines than the list shows at once.
    for (int i = 0; i < 30; ++i)
        progress->AddStatusLine(("item " + std::to_string(i)).c_str());
    // The first case must scroll back to row 0, which proves nothing unless the list has left it.
    ASSERT_FALSE(RowVisible(List(), 0)) << "the list scrolled along with the status lines";
    struct Case {
        int32_t marked;
        int markedRows;
        int32_t visibleRow;
    };
    // With 12 marked, rows 0 to 11 get frame 1, the rest frame 0, and row 12 comes into view. With
    // 30 or 500 no row follows the marks, so the last one, 29, is shown. The closing 3 takes marks
    // away again and scrolls back up.
    const Case cases[] = {
        {0, 0, 0}, {12, 12, 12}, {29, 29, 29}, {30, 30, 29}, {500, 30, 29}, {3, 3, 3},
    };
    const float fractions[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marked);
        progress->SetMeters(fractions, nullptr, c.marked);
        for (int32_t row = 0; row < 30; ++row)
            EXPECT_EQ(List().GetRow(row)->icon1Frame, row < c.markedRows ? 1 : 0) << "row " << row;
        EXPECT_TRUE(RowVisible(List(), c.visibleRow));
    }
    // -1 leaves the marks and the scrolling alone.
    OV::UIA::Rect before = List().GetCellRect(0, 0);
    progress->SetMeters(fractions, nullptr, -1);
    EXPECT_EQ(List().GetCellRect(0, 0), before);
    // The last case left three marks, on rows 0 to 2, and they are still there.
    EXPECT_EQ(List().GetRow(2)->icon1Frame, 1);
    EXPECT_EQ(List().GetRow(3)->icon1Frame, 0);
}

TEST_F(ProgressWindows, MetersTakeFractionsAndTextsHiddenOnesTooAndGetMetersReadsThemBack)
{
    // Only row 0 stays visible, so the values of rows 1 to 3 go to hidden meters.
    progress->SetLayout(1, 0);
    const float fractions[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    const char* texts[4] = {"reading", "writing", "", "packing"};
    progress->SetMeters(fractions, texts, -1);
    // Null texts keep theirs, a negative fraction keeps its fraction.
    const float next[4] = {0.6f, -1.0f, 0.7f, 0.8f};
    progress->SetMeters(next, nullptr, -1);
    float read[4] = {};
    const char* readTexts[4] = {};
    progress->GetMeters(read, readTexts);
    const float expected[4] = {0.6f, 0.2f, 0.7f, 0.8f};
    for (int i = 0; i < 4; ++i) {
        // Exact comparison is meant: a fraction has to come back as it was given, without
        // rounding.
        EXPECT_EQ(read[i], expected[i]) << "row " << i;
        EXPECT_STREQ(readTexts[i], texts[i]) << "row " << i;
        // This compares addresses, not characters: GetMeters hands out the bar's own text instead
        // of a copy.
        EXPECT_EQ(readTexts[i], Content()->meters[i]->GetText()) << "the bar's own text";
    }
    EXPECT_FALSE(Content()->meters[3]->IsVisible());
}

TEST_F(ProgressWindows, StatusLinesAreMarkedAndScrolledToWhileAddedLinesArePlainAndStay)
{
    // A null entry still makes a row, with an empty text, so the count of rows matches the count
    // of lines passed.
    const char* lines[] = {"first", nullptr, "third"};
    progress->AddLines(lines, 3);
    // Neither a null array with a count nor a count of zero adds a row, which is why three rows
    // are expected below.
    progress->AddLines(nullptr, 5);
    progress->AddLines(lines, 0);
    ASSERT_EQ(List().GetRowCount(), 3);
    for (int32_t row = 0; row < 3; ++row)
        EXPECT_EQ(List().GetRow(row)->icon1Frame, -1);
    EXPECT_EQ(List().GetRow(1)->texts[0], "");
    // Plain lines never scroll the list; status lines bring theirs into view.
    for (int i = 0; i < 30; ++i)
        progress->AddLines(lines, 1);
    EXPECT_TRUE(RowVisible(List(), 0));
    // Three rows and thirty more are there already, so this line becomes row 33.
    progress->AddStatusLine("now");
    EXPECT_TRUE(RowVisible(List(), 33));
    EXPECT_FALSE(RowVisible(List(), 0));
    EXPECT_EQ(List().GetRow(33)->texts[0], "now");
    EXPECT_EQ(List().GetRow(33)->icon1Frame, 1);
}

TEST_F(ProgressWindows, ACancelClickIsKeptUntilTakenAndTakenOnceAndAReopeningForgetsIt)
{
    bool ended = RunModal([&] {
        // All four buttons have to be shown, since the clicks below go to their places: x 358 is
        // the middle of a button and y is 44 plus 21 for each row, so 86 is row 2 and 107 is row
        // 3.
        progress->SetLayout(4, 4);
        Tick();
        // Row 2's button, then row 0's twice before anything is taken.
        Click(358, 86);
        Click(358, 44);
        Click(358, 44);
        Tick();
        // Taking a flag also clears it, and leaves the flags of the other rows alone: row 0's
        // click is still there afterwards.
        EXPECT_TRUE(progress->TakeFlag(2));
        EXPECT_FALSE(progress->TakeFlag(2)) << "taken once";
        EXPECT_TRUE(progress->TakeFlag(0));
        EXPECT_FALSE(progress->TakeFlag(0)) << "two clicks before the job looks are one";
        EXPECT_FALSE(progress->TakeFlag(1));
        EXPECT_FALSE(progress->TakeFlag(3));
        // A row outside 0 to 3 answers false, as a row without a click does.
        for (int32_t row : {-1, 4, 1000})
            EXPECT_FALSE(progress->TakeFlag(row)) << row;
        // A click the job has not taken when the window closes.
        Click(358, 107);
        progress->SetFinished();
        Tick();
    });
    EXPECT_TRUE(ended);
    progress->ReleaseContent();
    // The new content is made without an event to signal, which is allowed. Row 3's click was
    // never taken, so only the new start can have dropped it.
    progress->CreateContent(nullptr);
    EXPECT_FALSE(progress->TakeFlag(3)) << "every opening starts without clicks";
}

TEST_F(ProgressWindows, TheCloseBoxAndEscapeDoNotCloseTheWindow)
{
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "close box");
        // Each round makes the content anew, even the first, where the fixture has already made
        // some.
        progress->CreateContent(&created);
        bool ended = RunModal([&] {
            if (escape) {
                window::WindowId surface = progress->GetSurface().GetHandle();
                screen->InjectKey(surface, 9, 0xFF1B, true);
                screen->InjectKey(surface, 9, 0xFF1B, false);
            } else {
                screen->InjectCloseRequest(progress->GetHandle());
            }
            // The injected input has to be delivered before the step returns; otherwise the window
            // would stay open merely because it had seen nothing.
            screen->Dispatch();
        });
        EXPECT_FALSE(ended) << "the loop was left running";
        // The window goes only when its job is done.
        progress->Close();
    }
}

TEST_F(ProgressWindows, AWindowCentresItselfSignalsItsCreationAndEndsAtTheFirstTickAfterItsJob)
{
    struct Case {
        const char* what;
        bool finished;
        int ticks;
        bool ends;
    };
    // A job that returned at once has set the finished flag before the
    // window opened; the window still shows until a tick.
    const Case cases[] = {
        {"finished, no tick yet", true, 0, false},
        {"finished, one tick", true, 1, true},
        {"running, ticking", false, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The running case follows two finished ones, so a finished flag must not carry over into
        // new content. SetFinished comes after this call and before the opening, and the opening
        // has to leave the flag set.
        progress->CreateContent(&created);
        // The event must be unsignalled again after the round before, or the wait inside the loop
        // would prove nothing.
        ASSERT_EQ(created.WaitFor(0), 0);
        if (c.finished)
            progress->SetFinished();
        // Filled inside the loop, while the window is open, and checked after it.
        OV::UIA::Rect placed;
        bool ended = RunModal([&] {
            EXPECT_EQ(created.WaitFor(0), 1) << "signalled once the window existed";
            EXPECT_TRUE(screen->IsShown(progress->GetHandle()));
            progress->GetRect(placed, false);
            for (int i = 0; i < c.ticks; ++i)
                Tick();
        });
        EXPECT_EQ(ended, c.ends);
        // The window's middle on the middle of the placement (100, 50, 900,
        // 650).
        EXPECT_EQ((placed.left + placed.right) / 2, 500);
        EXPECT_EQ((placed.top + placed.bottom) / 2, 350);
        // Needed for the rounds whose loop was left running, so that the next one starts with a
        // closed window.
        progress->Close();
    }
}

TEST_F(ProgressWindows, AReopenedWindowShowsTheTitleMetersButtonsAndLinesItShowedBefore)
{
    progress->SetLayout(3, 1);
    progress->SetTitle("Loading Strings");
    const float fractions[4] = {0.5f, 0.25f, 1.0f, 0.9f};
    const char* texts[4] = {"Violins.vqi", "Zone 4", "Sample", "hidden"};
    // Row 3 is hidden by the layout but gets values all the same, to show that the snapshot leaves
    // them out.
    progress->SetMeters(fractions, texts, -1);
    const char* plain[] = {"a plain line"};
    progress->AddLines(plain, 1);
    progress->AddStatusLine("marked");
    progress->AddStatusLine("also marked");
    // One mark turns the plain row 0 from frame -1 to 1 and the two status lines from 1 to 0, so
    // the frames to be restored differ from those the lines were added with.
    progress->SetMeters(fractions, nullptr, 1);

    ProgressSnapshot snapshot;
    // Saving must replace the lines of a used snapshot: with this one kept there would be four,
    // not three.
    snapshot.lines.push_back({"left over", 1});
    progress->SaveState(snapshot);
    EXPECT_EQ(snapshot.title, "Loading Strings");
    const bool shown[4] = {true, true, true, false};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(snapshot.meters[i].shown, shown[i]);
        EXPECT_EQ(snapshot.meters[i].cancelShown, i == 0);
        // A hidden meter is saved as fraction 0 with an empty text, whatever it holds: row 3's 0.9
        // is not kept.
        EXPECT_EQ(snapshot.meters[i].fraction, shown[i] ? fractions[i] : 0.0f);
        EXPECT_EQ(snapshot.meters[i].text, shown[i] ? texts[i] : "");
    }
    ASSERT_EQ(snapshot.lines.size(), 3u);
    EXPECT_EQ(snapshot.lines[0].text, "a plain line");
    EXPECT_EQ(snapshot.lines[0].icon, 1) << "marked by the meters";
    EXPECT_EQ(snapshot.lines[2].text, "also marked");
    EXPECT_EQ(snapshot.lines[2].icon, 0);

    progress->ReleaseContent();
    EXPECT_EQ(Content(), nullptr);
    progress->CreateContent(&created);
    // The state goes into the form's controls, so the content must exist first.
    progress->RestoreState(snapshot);
    // Taken after the content was made again, so that the checks read the new form and not the
    // released one.
    const ProgressForm& form = *Content();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        Row row = Shown(form, i);
        EXPECT_EQ(row.meter, shown[i]);
        EXPECT_EQ(row.button, i == 0);
        if (shown[i]) {
            EXPECT_EQ(form.meters[i]->GetProgress(), fractions[i]);
            EXPECT_STREQ(form.meters[i]->GetText(), texts[i]);
        }
    }
    EXPECT_EQ(form.title->GetText(), "Loading Strings");
    ASSERT_EQ(List().GetRowCount(), 3);
    const int32_t icons[3] = {1, 0, 0};
    for (int32_t row = 0; row < 3; ++row)
        EXPECT_EQ(List().GetRow(row)->icon1Frame, icons[row]);
    EXPECT_EQ(List().GetRow(1)->texts[0], "marked");
    // The snapshot lets go of all but the title.
    EXPECT_EQ(snapshot.title, "Loading Strings");
    EXPECT_TRUE(snapshot.lines.empty());
    for (const ProgressSnapshot::Meter& meter : snapshot.meters) {
        EXPECT_FALSE(meter.shown);
        EXPECT_TRUE(meter.text.empty());
    }
}

TEST_F(ProgressWindows, QuestionsGoToTheEditorAndReportsWithoutContentGoNowhere)
{
    editor.answer = true;
    EXPECT_TRUE(progress->Ask("Continue loading?"));
    EXPECT_EQ(editor.asked, "Continue loading?");
    editor.answer = false;
    EXPECT_FALSE(progress->Ask("Really?"));
    // Without an editor there is nobody to ask, and the answer is no.
    ProgressWindow orphan(&resources, nullptr);
    EXPECT_FALSE(orphan.Ask("Anyone?"));

    // Before content and after its release the reporter is harmless.
    for (ProgressWindow* window : {&orphan, progress.get()}) {
        // The first window never had content and the second has the fixture's, so this covers a
        // release with nothing to release as well as a real one.
        window->ReleaseContent();
        window->SetLayout(2, 2);
        window->SetTitle("t");
        window->AddStatusLine("s");
        const char* lines[] = {"x"};
        window->AddLines(lines, 1);
        const float fractions[4] = {1, 1, 1, 1};
        window->SetMeters(fractions, nullptr, 3);
        // The nines show that GetMeters writes zeros itself when there is no content, and does not
        // just leave the array alone.
        float read[4] = {9, 9, 9, 9};
        const char* texts[4] = {};
        window->GetMeters(read, texts);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(read[i], 0.0f);
            // The texts come back as empty strings, not null, so a caller may read them without a
            // check.
            EXPECT_STREQ(texts[i], "");
        }
        ProgressSnapshot snapshot;
        snapshot.title = "old";
        window->SaveState(snapshot);
        // Saving without content still empties the snapshot, so an old title cannot pass for the
        // window's.
        EXPECT_TRUE(snapshot.title.empty());
    }
}
