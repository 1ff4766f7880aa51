// The progress window between a job's thread and the GUI thread: the job
// starts once the window exists and reports while the GUI ticks, paints
// and takes Cancel clicks; row layouts from the job's thread wait for the
// GUI's next tick; the window ends at the tick after the job and the job's
// thread is joined once it has closed.
#include "tests/VantrelUI/frame/ProgressTesting.h"
#include "tests/support/HangCeiling.h"
#include "tests/support/WaitUntil.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

struct ProgressThreads : public ProgressTesting::ProgressWindowFixture {
    bool MeterShown(int row) const { return Content()->meters[row]->IsVisible(); }
    bool ButtonShown(int row) const { return Content()->cancelButtons[row]->IsVisible(); }
};

TEST_F(ProgressThreads, AJobReportsFromItsThreadWhileTheGuiTicks)
{
    constexpr int MinimumReports = 300;
    constexpr int MinimumTicks = 40;
    constexpr int ClickTick = 5;
    std::atomic<int> ticks{0};
    std::atomic<bool> abandoned{false};
    int reports = 0, statusLines = 0, cancels = 0, misread = 0;
    bool answer = false;
    std::string lastText;

    std::thread job([&] {
        if (created.WaitFor(int(std::chrono::milliseconds(HangCeiling).count())) != 1)
            EndHungTest("the progress window was never created");
        ProgressReporter* reporter = progress->GetReporter();
        reporter->SetLayout(2, 1);
        reporter->SetTitle("Converting Strings");
        answer = reporter->Ask("Go on?");
        for (int i = 0; !abandoned.load(); ++i) {
            if (i >= MinimumReports && ticks.load() >= MinimumTicks && cancels > 0)
                break;
            lastText = "step " + std::to_string(i);
            const float fractions[4] = {float(i % 100) / 100.0f, 0.5f, 0.0f, 0.0f};
            const char* texts[4] = {lastText.c_str(), "second", nullptr, nullptr};
            bool marks = i % 16 == 0;
            reporter->SetMeters(fractions, texts, marks ? statusLines / 2 : -1);
            if (marks) {
                reporter->AddStatusLine(lastText.c_str());
                ++statusLines;
            }
            float read[4] = {};
            const char* readTexts[4] = {};
            reporter->GetMeters(read, readTexts);
            if (read[0] != fractions[0] || lastText != readTexts[0])
                ++misread;
            if (reporter->TakeFlag(0))
                ++cancels;
            ++reports;
        }
        progress->SetFinished();
    });

    bool ended = RunModal([&] {
        // The GUI gives up at a ceiling only a hang reaches: a tick takes no
        // time of its own, and the job's thread may get no turn for a while.
        const auto deadline = std::chrono::steady_clock::now() + HangCeiling;
        while (!progress->IsFinished()) {
            if (std::chrono::steady_clock::now() > deadline) {
                abandoned.store(true);
                break;
            }
            Tick();
            if (ticks.fetch_add(1) + 1 == ClickTick)
                Click(358, 44);
        }
        // The job may still be setting the flag; the window ends at the
        // tick after it.
        WaitUntil([&] { return progress->IsFinished(); }, "the job never finished");
        Tick();
    });
    job.join();
    ASSERT_FALSE(abandoned.load()) << "the job never saw the Cancel click";
    EXPECT_TRUE(ended);
    EXPECT_GE(reports, MinimumReports);
    EXPECT_GE(ticks.load(), MinimumTicks);
    EXPECT_EQ(misread, 0) << "GetMeters reads back what the job set";
    EXPECT_EQ(cancels, 1) << "one click, taken once";
    EXPECT_TRUE(answer);
    EXPECT_EQ(editor.asked, "Go on?");

    // What the job left is what the window shows.
    const ProgressForm& form = *Content();
    EXPECT_EQ(form.title->GetText(), "Converting Strings");
    EXPECT_STREQ(form.meters[0]->GetText(), lastText.c_str());
    EXPECT_EQ(List().GetRowCount(), statusLines);
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(MeterShown(row), row < 2) << row;
        EXPECT_EQ(ButtonShown(row), row < 1) << row;
    }
}

TEST_F(ProgressThreads, ALayoutFromTheJobsThreadWaitsForTheNextTickAndTheLatestOneWins)
{
    std::thread([&] { progress->SetLayout(1, 0); }).join();
    for (int row = 0; row < 4; ++row)
        EXPECT_TRUE(MeterShown(row) && ButtonShown(row)) << "nothing changes on the job's thread";
    // A snapshot taken for a chooser sees the layout the job asked for.
    ProgressSnapshot snapshot;
    progress->SaveState(snapshot);
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(snapshot.meters[row].shown, row < 1) << row;
        EXPECT_FALSE(snapshot.meters[row].cancelShown) << row;
        EXPECT_EQ(MeterShown(row), row < 1) << row;
    }

    std::thread([&] {
        progress->SetLayout(4, 4);
        progress->SetLayout(3, 2);
    }).join();
    bool ended = RunModal([&] {
        EXPECT_FALSE(MeterShown(2)) << "not before the tick";
        Tick();
        for (int row = 0; row < 4; ++row) {
            EXPECT_EQ(MeterShown(row), row < 3) << row;
            EXPECT_EQ(ButtonShown(row), row < 2) << row;
        }
        EXPECT_EQ(Pixel(11, 78), ProgressTesting::FrameColour) << "row 2's frame painted";
        EXPECT_EQ(Pixel(11, 99), ProgressTesting::FormColour) << "row 3's frame hidden";
        progress->SetFinished();
        Tick();
    });
    EXPECT_TRUE(ended);
}
