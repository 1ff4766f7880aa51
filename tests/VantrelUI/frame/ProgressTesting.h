#pragma once
// The progress window on the headless window system with the module's own
// form 116, its pictures and fonts: made with content as its owner makes
// it, and opened modally by a scripted loop that ticks it as the GUI's
// timer would.

#include "VantrelUI/controls/ProgressBar.h"
#include "VantrelUI/frame/ProgressForm.h"
#include "VantrelUI/frame/ProgressWindow.h"
#include "engine/core/GuiServices.h"
#include "gp/src/Common/CriticalSection.h"
#include "gp/src/Common/Event.h"
#include "tests/VantrelUI/controls/ControlsWindow.h"
#include "uia/src/windows/WindowParams.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Lists/ListControl.h"
#include "vgx/src/Controls/SwitchControl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace ProgressTesting {

// The editor as far as the progress window sees it: it answers the job's
// questions with a preset answer and keeps the last question.
class AnsweringEditor final : public GuiServices {
public:
    bool AskYesNo(const char* question) override
    {
        asked = question != nullptr ? question : "";
        return answer;
    }

    bool answer = true;
    std::string asked;
};

constexpr uint32_t FormColour = 0xFF262B31;
constexpr uint32_t FrameColour = 0xFF15191D;
constexpr uint32_t MeterColour = 0xFF325459;

class ProgressWindowFixture : public ControlsTesting::ControlsWindow {
protected:
    void SetUp() override
    {
        // The form's lock is a record of the base library's lock pool.
        ASSERT_EQ(OV::GP::InitCriticalSectionPool(), 1);
        ControlsWindow::SetUp();
        ASSERT_EQ(created.Create(false), 1);
        progress = std::make_unique<ProgressWindow>(&resources, &editor);
        progress->SetPlacement({100, 50, 900, 650});
        progress->CreateContent(&created);
        ASSERT_NE(Content(), nullptr);
    }
    void TearDown() override
    {
        progress.reset();
        created.Destroy();
        ControlsWindow::TearDown();
    }

    ProgressForm* Content() const { return progress->GetContent(); }
    OV::VGX::ListControl& List() const { return *Content()->statusList; }

    // Runs the window modally; the step runs inside its loop. Answers
    // whether the loop ended as the window asked (none failed).
    bool RunModal(std::function<void()> step)
    {
        screen->ScriptModalLoop(std::move(step));
        int failed = screen->FailedModalLoops();
        OV::UIA::WindowParams params;
        params.SetTitle("Progress");
        EXPECT_EQ(progress->OpenForm(params, 0), 1);
        return screen->FailedModalLoops() == failed;
    }
    // One timer period of the GUI, painting what changed.
    void Tick()
    {
        screen->AdvanceClock(40);
        screen->Dispatch();
        progress->GetManager()->Update(nullptr);
        screen->Dispatch();
    }
    // The open window's pixel at a point of the form.
    uint32_t Pixel(int32_t x, int32_t y) const
    {
        window::WindowId id = progress->GetSurface().GetHandle();
        window::Rect geometry = screen->GetGeometry(id);
        return screen->GetPixels(id)[size_t(y) * size_t(geometry.Width()) + size_t(x)];
    }
    // A left click at a point of the open window's form.
    void Click(int32_t x, int32_t y)
    {
        window::WindowId surface = progress->GetSurface().GetHandle();
        screen->InjectButton(surface, 1, true, x, y);
        screen->InjectButton(surface, 1, false, x, y);
        screen->Dispatch();
    }

    AnsweringEditor editor;
    OV::GP::Event created;
    std::unique_ptr<ProgressWindow> progress;
};

} // namespace ProgressTesting
