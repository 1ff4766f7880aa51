#pragma once
// The editor's main controller in a window of the headless window system
// with the frame's own message boxes and choosers, scripted as a user would
// answer them; workers that make one request of it each and a progress job
// that records what it saw.
#include "VantrelUI/base/Dialogs/MessageBoxes.h"
#include "VantrelUI/controls/ProgressBar.h"
#include "VantrelUI/frame/MainController.h"
#include "VantrelUI/frame/ProgressForm.h"
#include "VantrelUI/frame/ProgressWindow.h"
#include "VantrelUI/frame/dialogs/FileChooser.h"
#include "VantrelUI/frame/dialogs/InstallDialogs.h"
#include "VantrelUI/frame/dialogs/MessageBoxWindow.h"
#include "gp/src/Common/CriticalSection.h"
#include "gp/src/Memory/MemoryPolicy.h"
#include "tests/VantrelUI/controls/ControlsWindow.h"
#include "tests/VantrelUI/frame/HostWindowTesting.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/HangCeiling.h"
#include "tests/support/WaitingWorker.h"
#include "uia/src/windows/NativeDisplay.h"
#include "uia/src/windows/NativeWindowPeer.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Lists/ListControl.h"
#include "vgx/src/Controls/SwitchControl.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace GuiRequestTesting {

constexpr uint32_t ReturnKey = 36, ReturnSym = 0xFF0D;
constexpr uint32_t EscapeKey = 9, EscapeSym = 0xFF1B;
// A ceiling only a hang reaches; a test that reaches it has lost a request
// or a job.
constexpr std::chrono::seconds WaitLimit = HangCeiling;

// Looks until the condition holds; false once the limit has passed.
inline bool Within(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + WaitLimit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Ticks until the condition holds; false once the limit has passed. A
// tick takes no time of its own, so the limit is one of time, not of
// ticks: the thread the condition waits for may get no turn for a while.
inline bool TickUntilWithin(const std::function<bool()>& condition, const std::function<void()>& tick)
{
    const auto deadline = std::chrono::steady_clock::now() + WaitLimit;
    while (std::chrono::steady_clock::now() <= deadline) {
        if (condition())
            return true;
        tick();
        std::this_thread::yield();
    }
    return condition();
}

// What a scripted user saw of a message box, and on which thread.
struct Box {
    std::string text;
    std::vector<std::string> buttons;
    int32_t icon = 0;
    std::thread::id thread;
};

// The window-layer object of a native window of ours.
template <class Front>
Front* FrontOf(window::WindowId id)
{
    OV::UIA::NativeWindowPeerBase* peer = OV::UIA::FindBoundPeer(id);
    return peer != nullptr ? dynamic_cast<Front*>(peer->GetFront()) : nullptr;
}

using ThreadTesting::Asleep;
using ThreadTesting::Worker;

class Fixture : public ControlsTesting::ControlsWindow {
protected:
    void SetUp() override
    {
        ASSERT_EQ(OV::GP::InitCriticalSectionPool(), 1);
        ControlsWindow::SetUp();
        InstallFrameDialogs();
        controller = CreateMainController();
        ASSERT_NE(controller, nullptr);
        // The editor window owns its controller, as the plug-in's does.
        if (InHostWindow()) {
            hosted.Open(*screen, resources, controller, {30, 40, 1230, 940}, {120, 80});
            editor = hosted.editor.get();
        } else {
            topLevel = std::make_unique<OV::VGX::Window<OV::UIA::Window>>();
            topLevel->SetResourceContainer(&resources);
            topLevel->SetManager(controller, true);
            editor = topLevel.get();
        }
        OpenEditorWindow();
        ASSERT_NE(editor->GetHandle(), 0u);
        samples = scratch / "samples";
        std::filesystem::create_directories(samples);
        std::ofstream(samples + "/kick.wav") << "x";
    }
    void TearDown() override
    {
        CloseEditor();
        RemoveFrameDialogs();
        ControlsWindow::TearDown();
    }

    // Whether the editor's window is a child of a host's window, as in the
    // plug-in, rather than a top-level window of its own.
    virtual bool InHostWindow() const { return false; }
    // The editor's native window, shown; as the host opens it again after
    // closing it.
    void OpenEditorWindow()
    {
        if (InHostWindow()) {
            if (editor->GetHandle() == 0)
                hosted.CreateEditorWindow();
            editor->Show(true);
            return;
        }
        OV::UIA::WindowParams params;
        params.mask = OV::UIA::ParamSize | OV::UIA::ParamPosition | OV::UIA::ParamClientSize;
        params.rect = {120, 80, 1028, 720};
        topLevel->Create(params);
        editor->Show(true);
    }
    // As the host closes the editor's view: the controller stays.
    void CloseEditorWindow() { editor->Close(); }
    // Deleting the editor window deletes its controller.
    void CloseEditor()
    {
        editor = nullptr;
        topLevel.reset();
        hosted.Close();
        controller = nullptr;
    }
    // One 40 ms period of the GUI: the editor's tick and every other
    // window's timer.
    void Tick()
    {
        screen->AdvanceClock(40);
        screen->Dispatch();
    }
    // Ticks until the condition holds. At the limit the editor is closed,
    // which lets every waiting worker go, and the answer is false.
    bool TickUntil(const std::function<bool()>& condition)
    {
        if (TickUntilWithin(condition, [this] { Tick(); }))
            return true;
        CloseEditor();
        return false;
    }
    void Key(window::WindowId id, uint32_t keycode, uint32_t keysym)
    {
        screen->InjectKey(id, keycode, keysym, true);
        screen->InjectKey(id, keycode, keysym, false);
        screen->Dispatch();
    }
    // The next message box: kept in `boxes`, then answered with Return
    // (its default button) when `accept` says so for its text, else with
    // Escape.
    void ScriptBox(std::function<bool(const std::string&)> accept)
    {
        screen->ScriptModalLoop([this, accept = std::move(accept)] {
            Box box;
            box.thread = std::this_thread::get_id();
            if (auto* dialog = FrontOf<FormDialog>(screen->Topmost())) {
                OV::VGX::Form& form = dialog->GetForm();
                if (auto* line = dynamic_cast<OV::VGX::LabelControl*>(form.FindControl(MessageBoxFirstLineId)))
                    box.text = line->GetText();
                for (int32_t id = 1; id <= 3; ++id)
                    if (auto* button = dynamic_cast<OV::VGX::SwitchControl*>(form.FindControl(id)))
                        box.buttons.push_back(button->item.GetText());
                if (auto* icon = dynamic_cast<OV::VGX::LabelControl*>(form.FindControl(MessageBoxIconId)))
                    box.icon = icon->item.GetPictureId();
            }
            bool yes = accept(box.text);
            {
                std::lock_guard hold(boxesLock);
                boxes.push_back(box);
            }
            window::WindowId surface = screen->Focused();
            if (yes)
                Key(surface, ReturnKey, ReturnSym);
            else
                Key(surface, EscapeKey, EscapeSym);
        });
    }
    // The next chooser: its title and the folder it opened in are kept,
    // then Return takes what its name field offers.
    void ScriptChooser()
    {
        screen->ScriptModalLoop([this] {
            window::WindowId chooser = screen->Topmost();
            chooserTitle = screen->GetTitle(chooser);
            if (auto* dialog = FrontOf<FileChooser>(chooser))
                chooserFolder = dialog->GetModel().GetFolder().ToNativeText();
            Key(screen->Focused(), ReturnKey, ReturnSym);
        });
    }
    std::vector<Box> Boxes()
    {
        std::lock_guard hold(boxesLock);
        return boxes;
    }

    static Path NativePath(const std::string& text, bool folder = false)
    {
        Path path;
        path.SetFromNativeText(text.c_str());
        if (folder)
            path.MakeFolder();
        return path;
    }

    MainController* controller = nullptr;
    // The editor's window: top-level or in the host's window.
    OV::UIA::WindowBase* editor = nullptr;
    std::unique_ptr<OV::VGX::Window<OV::UIA::Window>> topLevel;
    HostWindowTesting::HostedEditor hosted;
    ScratchFolder scratch;
    std::string samples;
    std::mutex boxesLock;
    std::vector<Box> boxes;
    std::string chooserTitle, chooserFolder;
};

// The open progress window, seen from the GUI thread.
inline ProgressWindow* OpenProgress(MainController& controller)
{
    return dynamic_cast<ProgressWindow*>(controller.GetProgressReporter());
}

// What a job saw; written by the job's thread, read after the job.
struct JobRecord {
    std::thread::id thread;
    ProgressReporter* reporter = nullptr;
    ProgressReporter* askedReporter = nullptr;
    MemoryMessageSink* sink = nullptr;
    bool answer = false;
    int reports = 0;
    std::string chosen;
    float fractions[4] = {};
    std::string texts[4];
    std::function<void(JobRecord&)> body;
    MainController* controller = nullptr;
};

inline void RecordingJob(ProgressReporter* reporter, void* argument)
{
    auto& record = *static_cast<JobRecord*>(argument);
    record.thread = std::this_thread::get_id();
    record.reporter = reporter;
    record.askedReporter = record.controller->GetProgressReporter();
    record.sink = GetMemoryMessageSink();
    if (record.body)
        record.body(record);
}

} // namespace GuiRequestTesting
