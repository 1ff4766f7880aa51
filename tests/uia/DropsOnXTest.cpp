/*
 * Lets a second process drag files onto a window over a real X server and checks both what the
 * window receives and what the other program is told. The two sides answer each other, so the test
 * keeps dispatching its own events until the source process has ended. The same window is used
 * twice, first accepting and then refusing. Connection, module instance, window classes and a drag
 * format must all be in place before the window is made, and they are taken down after it closes.
 */
#include "gp/src/Paths/FileList.h"
#include "tests/support/HangCeiling.h"
#include "tests/support/XdndSource.h"
#include "tests/support/XvfbSession.h"
#include "tests/uia/LayerFixture.h"
#include "uia/src/windows/DragDrop.h"
#include "uia/src/windows/Window.h"
#include "uia/src/windows/WindowClasses.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {
namespace DropsOnXTestScope {

using namespace OV::UIA;

const char DropModuleHandle = 0;

// Takes every drag and keeps what the drop brought.
class DropTarget : public Window {
public:
    bool OnEvent(int32_t code, void* data) override
    {
        // Other window events stay out of the log, so the expected list holds drag codes only.
        if (code < FirstDragEvent || code > LastDragEvent)
            return false;
        codes.push_back(code);
        // Read only for drag-over and drop; the remaining drag codes get no further than the log.
        auto* record = static_cast<DragEvent*>(data);
        if (code == EventDragOver) {
            // A refusal names no target but still returns true: the question was answered, and the
            // answer is no.
            record->accepting = accepts ? this : nullptr;
            return true;
        }
        if (code == EventDrop) {
            format = record->format;
            point = {record->x, record->y};
            const auto* files = static_cast<const OV::GP::FileList*>(record->data);
            for (size_t i = 0; i < files->Count(); ++i)
                paths.push_back({files->At(i).Kind(), files->At(i).OsText()});
        }
        return true;
    }
    std::vector<int32_t> codes;
    bool accepts = true;
    DragFormat format = 0;
    Point point;
    std::vector<std::pair<int32_t, std::string>> paths;
};

// A file manager on the same server drags a folder and a file onto the
// window: it gets them as one drop of the files' format, the folder first.
TEST(DropsOnX, AFolderAndAFileDroppedByAnotherProgram)
{
    namespace fs = std::filesystem;
    fs::path folder = fs::temp_directory_path() / ("x-drops-" + std::to_string(getpid()));
    // The blank in the name has to travel as %20 and come back as a blank.
    fs::create_directories(folder / "Drum Kits");
    { std::ofstream(folder / "a.wav") << "x"; }

    std::string display = XvfbDisplay();
    ASSERT_FALSE(display.empty());
    std::string error;
    const char* backend = std::getenv("VANTREL_WINDOW");
    // Copied at once, because changing the environment may invalidate the pointer that getenv
    // returned.
    std::string savedBackend = backend != nullptr ? backend : "";
    setenv("DISPLAY", display.c_str(), 1);
    // Removed only while the connection opens and put back before the assertion, so a failed
    // opening does not leave it unset for later tests.
    unsetenv("VANTREL_WINDOW");
    auto connection = window::Connection::Open(error);
    if (!savedBackend.empty())
        setenv("VANTREL_WINDOW", savedBackend.c_str(), 1);
    ASSERT_NE(connection, nullptr) << error;
    layer_fixture::OpenModule module;
    ASSERT_EQ(GetModule(), &module);
    Module::SetInstance(&DropModuleHandle);
    SetNativeConnection(std::move(connection));
    ASSERT_TRUE(RegisterWindowClasses());
    ReleaseDragState();
    // Without a registered format the window would not be asked about foreign drops at all.
    RegisterDragFormat();

    WindowParams params;
    params.mask = ParamSize | ParamPosition;
    params.rect = {40, 50, 240, 200};
    params.flags = WindowNoTitleBarNoSystemMenu;
    DropTarget target;
    target.Create(params);
    ASSERT_NE(target.GetHandle(), 0u);
    target.AcceptDrops(ShellFileFormat);
    target.Show(true);
    // The connection was moved into the layer above, so it has to be fetched back from there.
    window::Connection* screen = FindNativeConnection();
    screen->Sync();

    XdndDrag drag;
    drag.display = display;
    drag.target = target.GetHandle();
    // Root coordinates: with the window's corner at 40, 50 the root point 100, 120 is 60, 70
    // inside the window, the point expected of the drop.
    drag.rootX = 40 + 60;
    drag.rootY = 50 + 70;
    // A URI list ends each entry with a carriage return and a line feed.
    drag.uriList = "file://" + (folder / "Drum%20Kits").string() + "\r\nfile://" + (folder / "a.wav").string() + "\r\n";
    pid_t source = StartXdndDrag(drag);
    ASSERT_GT(source, 0);
    XdndOutcome outcome = XdndOutcome::Failed;
    auto end = std::chrono::steady_clock::now() + HangCeiling;
    bool ended = false;
    // The source waits for replies that only this loop sends. The ceiling turns a stuck exchange
    // into a failure instead of a hang.
    while (!ended && std::chrono::steady_clock::now() < end) {
        screen->Dispatch();
        ended = XdndDragEnded(source, outcome);
        pollfd descriptor{screen->Descriptor(), POLLIN, 0};
        // Waits at most 10 ms, so the loop neither spins nor misses that the source has ended when
        // no event arrives.
        poll(&descriptor, 1, 10);
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(int(outcome), int(XdndOutcome::Taken));
    EXPECT_EQ(target.codes, (std::vector<int32_t>{EventDragOver, EventDrop, EventDragFinished}));
    EXPECT_EQ(target.format, ShellFileFormat);
    EXPECT_EQ(target.point, (Point{60, 70}));
    EXPECT_EQ(target.paths, (std::vector<std::pair<int32_t, std::string>>{
                                {OV::GP::FolderPathKind, (folder / "Drum Kits").string() + "/"},
                                {OV::GP::FilePathKind, (folder / "a.wav").string()}}));

    // The program is told the files were not taken when no target took
    // them.
    target.codes.clear();
    target.accepts = false;
    // The same description is used again; only the window's answer differs.
    source = StartXdndDrag(drag);
    ASSERT_GT(source, 0);
    end = std::chrono::steady_clock::now() + HangCeiling;
    ended = false;
    while (!ended && std::chrono::steady_clock::now() < end) {
        screen->Dispatch();
        ended = XdndDragEnded(source, outcome);
        pollfd descriptor{screen->Descriptor(), POLLIN, 0};
        poll(&descriptor, 1, 10);
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(int(outcome), int(XdndOutcome::NotTaken));
    // A refused drag stops after the question: neither a drop nor an end notice follows.
    EXPECT_EQ(target.codes, std::vector<int32_t>{EventDragOver});

    target.Close();
    ReleaseDragState();
    UnregisterWindowClasses();
    SetNativeConnection(nullptr);
    Module::SetInstance(nullptr);
    fs::remove_all(folder);
}

} // namespace DropsOnXTestScope
} // namespace
