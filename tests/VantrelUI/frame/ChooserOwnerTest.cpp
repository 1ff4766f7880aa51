// The choosers the views and the editor open belong to the editor's
// window: the request carries that window as its owner, and the frame's
// chooser opens on the window system as a dialog kept above it. A view
// whose hub has no owner, or that has no hub, names no window.
#include "tests/VantrelUI/frame/FrameTesting.h"
#include "tests/VantrelUI/frame/MainWindowTesting.h"
#include "VantrelUI/base/Dialogs/FileDialogRequest.h"
#include "VantrelUI/frame/dialogs/InstallDialogs.h"
#include "engine/model/InstrumentRack.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ChooserOwnerTesting {

using FrameTesting::Log;
using FrameTesting::Subscriber;

// The Cancel button in the chooser's form.
constexpr int32_t CancelX = 500, CancelY = 350;

// What a chooser was asked for; every one is cancelled.
struct AskedChooser {
    int32_t mode;
    uint64_t owner;
};

struct RecordingChooser {
    static inline std::vector<AskedChooser> asked;

    static bool Present(FileDialogRequest& request, const Path&)
    {
        asked.push_back({request.mode, request.owner});
        return false;
    }
};

class ChooserOwners : public MainWindowTesting::MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        RecordingChooser::asked.clear();
        Open();
        ASSERT_NE(engine, nullptr);
        // Slot 0 a bank of two programs, slot 2 one instrument.
        ASSERT_EQ(engine->AddEmptyBank(), 0);
        for (int32_t address : {5, 9, 2 * InstrumentRack::ProgramCount})
            ASSERT_NE(AddInstrument(*engine, address), nullptr);
        view = std::make_unique<Subscriber>(log, "view");
        GuiContext& hub = controller->GetContext();
        hub.Lock();
        view->Realize();
        hub.Unlock();
        ASSERT_EQ(view->GetContext(), &hub);
    }
    void TearDown() override
    {
        // Whichever presenters a test put in place go.
        RemoveFrameDialogs();
        view.reset();
        MainWindow::TearDown();
    }

    Log log;
    std::unique_ptr<Subscriber> view;
    ScratchFolder scratch;
};

TEST_F(ChooserOwners, EveryChooserOfTheViewsAndTheEditorNamesTheEditorsWindow)
{
    FileDialogRequest::SetPresenter(&RecordingChooser::Present);
    const std::string sample = scratch / "kick.wav";
    struct Case {
        const char* what;
        int32_t mode;
        std::function<void()> ask;
    };
    const Case cases[] = {
        {"saving the multi", 4, [&] { view->SavePatchAs(-1, false); }},
        {"saving a bank", 3, [&] { view->SavePatchAs(0, false); }},
        {"saving a program of a bank", 2, [&] { view->SavePatchAs(9, true); }},
        {"saving a slot never saved", 2, [&] { view->SavePatch(2, -1); }},
        {"locating a sample", 16, [&] { EXPECT_TRUE(controller->ChooseFile(NativePath(sample)).IsEmpty()); }},
        {"choosing a folder", FileDialogRequest::FolderBrowser,
         [&] { EXPECT_TRUE(controller->ChooseFolder(NativeFolder(scratch.Path())).IsEmpty()); }},
    };
    const window::WindowId editor = window->GetHandle();
    EXPECT_EQ(controller->GetOwnerWindow(), editor);
    EXPECT_EQ(view->GetOwnerWindow(), editor);
    for (const Case& c : cases) {
        RecordingChooser::asked.clear();
        c.ask();
        ASSERT_EQ(RecordingChooser::asked.size(), 1u) << c.what;
        EXPECT_EQ(RecordingChooser::asked[0].mode, c.mode) << c.what;
        EXPECT_EQ(RecordingChooser::asked[0].owner, editor) << c.what;
    }
}

TEST_F(ChooserOwners, TheFramesChooserOpensAsADialogOfTheEditorsWindow)
{
    InstallFrameDialogs();
    struct Case {
        const char* what;
        std::function<void()> ask;
    };
    const Case cases[] = {
        {"saving the multi", [&] { view->SavePatchAs(-1, false); }},
        {"choosing a folder", [&] { controller->ChooseFolder(NativeFolder(scratch.Path())); }},
    };
    for (const Case& c : cases) {
        window::WindowKind kind = window::WindowKind::TopLevel;
        window::WindowId parent = 0;
        screen->ScriptModalLoop([&] {
            const window::WindowId chooser = screen->Topmost();
            kind = screen->GetKind(chooser);
            parent = screen->GetParent(chooser);
            // The dialog's content has the focus.
            const window::WindowId content = screen->Focused();
            screen->InjectMotion(content, CancelX, CancelY);
            screen->InjectButton(content, 1, true, CancelX, CancelY);
            screen->Dispatch();
            screen->InjectButton(content, 1, false, CancelX, CancelY);
            screen->Dispatch();
        });
        c.ask();
        EXPECT_EQ(kind, window::WindowKind::Transient) << c.what;
        EXPECT_EQ(parent, window->GetHandle()) << c.what;
    }
    EXPECT_EQ(screen->FailedModalLoops(), 0);
}

// A hub's owner without a window, and a view outside every hub.
TEST(ChooserOwnerOfAView, IsZeroWithoutAWindowOrAHub)
{
    ASSERT_EQ(OV::GP::InitRegions(), 1);
    {
        Log log;
        FrameTesting::RecordingOwner owner;
        GuiContext hub(&owner);
        Subscriber inHub(log, "in hub");
        Subscriber loose(log, "loose");
        hub.Lock();
        inHub.Realize();
        hub.Unlock();
        loose.Realize();
        EXPECT_EQ(inHub.GetOwnerWindow(), 0u);
        owner.ownerWindow = 0x2A00007;
        EXPECT_EQ(inHub.GetOwnerWindow(), 0x2A00007u);
        EXPECT_EQ(loose.GetOwnerWindow(), 0u);

        GuiContext ownerless(nullptr);
        Subscriber inOwnerless(log, "in ownerless hub");
        ownerless.Lock();
        inOwnerless.Realize();
        ownerless.Unlock();
        EXPECT_EQ(inOwnerless.GetOwnerWindow(), 0u);
    }
    OV::GP::ExitRegions();
}

} // namespace ChooserOwnerTesting
