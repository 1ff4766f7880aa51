// The cursor table over the module's own "CURSOR" records as the resource
// tools build them: each record's hot spot and picture become a cursor of
// the window system, the widget column shows the system's hand for kind 10,
// and a record that is missing or holds its hot spot outside the picture
// leaves its kind without a cursor; process-wide scopes show their kind in
// every window.
#include "gp/src/Screen/CursorScope.h"
#include "platform/window/HeadlessConnection.h"
#include "tests/support/Commands.h"
#include "tests/support/WaitUntil.h"
#include "tests/vgx/ModuleResources.h"
#include "uia/src/windows/CursorTable.h"
#include "uia/src/Init_UIA.h"
#include "uia/src/windows/NativeDisplay.h"
#include "uia/src/windows/StandardCursors.h"
#include "uia/src/windows/Window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace {
namespace CursorTableTestScope {

const std::string Records = VANTREL_RESOURCE_RECORDS;

class CursorTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto headless = std::make_unique<window::HeadlessConnection>();
        screen = headless.get();
        OV::UIA::SetNativeConnection(std::move(headless));
        ClearModuleResources();
        for (int id = 500; id <= 502; ++id)
            SetModuleResource("CURSOR", id, ReadBytes(Records + "/CURSOR/" + std::to_string(id)));
    }
    void TearDown() override
    {
        OV::UIA::ReleaseCursorTable();
        ClearModuleResources();
        OV::UIA::SetNativeConnection(nullptr);
    }
    window::HeadlessConnection* screen = nullptr;
};

TEST_F(CursorTable, TheModulesCursorRecordsBecomeCursorsWithTheirHotSpots)
{
    // What another reader finds in the records: hot spot, then the TGA
    // header's width and height.
    std::istringstream expected(RunPython("import struct\n"
                                          "for i in (500, 501, 502):\n"
                                          "    data = open('" +
                                          Records +
                                          "/CURSOR/%d' % i, 'rb').read()\n"
                                          "    x, y = struct.unpack_from('<HH', data, 0)\n"
                                          "    w, h = struct.unpack_from('<HH', data, 4 + 12)\n"
                                          "    print(x, y, w, h)\n"));
    OV::UIA::LoadCursorTable();
    for (int32_t kind = 8; kind <= 10; ++kind) {
        SCOPED_TRACE(kind);
        int32_t hotX = -1, hotY = -1, width = -1, height = -1;
        expected >> hotX >> hotY >> width >> height;
        OV::UIA::CursorHandle cursor = OV::UIA::GetTableCursor(kind);
        ASSERT_NE(cursor, 0u);
        const window::HeadlessConnection::CursorPicture* picture = screen->FindCursorPicture(cursor);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->hotX, hotX);
        EXPECT_EQ(picture->hotY, hotY);
        EXPECT_EQ(picture->width, width);
        EXPECT_EQ(picture->height, height);
        EXPECT_EQ(OV::UIA::GetTableCursor(kind), cursor) << "made once";
    }
    EXPECT_EQ(screen->FindCursorPicture(OV::UIA::GetTableCursor(8))->argb[0] >> 24, 0xFFu) << "the arrow's tip";

    // Over a widget: the module's first two, the system's hand for kind 10
    // and the standard cursors for the others.
    EXPECT_EQ(OV::UIA::GetWidgetCursor(8), OV::UIA::GetTableCursor(8));
    EXPECT_EQ(OV::UIA::GetWidgetCursor(9), OV::UIA::GetTableCursor(9));
    struct Standard {
        int32_t kind;
        window::PointerShape shape;
    };
    for (Standard s : {Standard{1, window::PointerShape::Arrow}, Standard{2, window::PointerShape::SizeNwSe},
                       Standard{3, window::PointerShape::SizeNeSw}, Standard{4, window::PointerShape::SizeNs},
                       Standard{5, window::PointerShape::SizeWe}, Standard{6, window::PointerShape::SizeAll},
                       Standard{7, window::PointerShape::Cross}, Standard{10, window::PointerShape::Hand},
                       Standard{11, window::PointerShape::Wait}}) {
        EXPECT_TRUE(screen->IsStandardCursor(OV::UIA::NativeCursor(*screen, OV::UIA::GetWidgetCursor(s.kind)),
                                             s.shape))
            << s.kind;
    }
    EXPECT_EQ(OV::UIA::GetTableCursor(0), 0u);
    EXPECT_EQ(OV::UIA::GetTableCursor(12), 0u);
}

TEST_F(CursorTable, AMissingOrMisplacedRecordLeavesItsKindWithoutACursor)
{
    std::string arrow = ReadBytes(Records + "/CURSOR/500");
    std::string outside = arrow;
    outside[0] = char(16); // the arrow is 16 pixels wide
    ClearModuleResources();
    SetModuleResource("CURSOR", 500, outside);
    SetModuleResource("CURSOR", 502, arrow.substr(0, 20));
    OV::UIA::LoadCursorTable();
    EXPECT_EQ(OV::UIA::GetTableCursor(8), 0u) << "hot spot outside the picture";
    EXPECT_EQ(OV::UIA::GetTableCursor(9), 0u) << "no record";
    EXPECT_EQ(OV::UIA::GetTableCursor(10), 0u) << "cut short";
}


TEST_F(CursorTable, AProcessWideScopeShowsItsKindInEveryWindowAndGivesEachItsOwnBack)
{
    ASSERT_TRUE(InitWindowLayer(OV::UIA::LibraryVersion, OV::UIA::LibraryBuild));
    OV::UIA::LoadCursorTable();
    OV::UIA::WindowParams params;
    params.mask = OV::UIA::ParamSize;
    params.rect = {0, 0, 50, 50};
    OV::UIA::Window plain, pointing;
    plain.Create(params);
    pointing.Create(params);
    pointing.SetCursor(OV::UIA::GetStandardCursor(window::PointerShape::Hand));
    {
        CursorScope outer(CursorWait);
        CursorScope inner(CursorModule501);
        for (const OV::UIA::Window* window : {&plain, &pointing}) {
            const window::HeadlessConnection::CursorPicture* picture =
                screen->FindCursorPicture(screen->GetCursor(window->GetHandle()));
            ASSERT_NE(picture, nullptr);
            EXPECT_EQ(picture->hotX, 10) << "the module's move cursor";
        }
    }
    EXPECT_EQ(screen->GetCursor(plain.GetHandle()), 0u) << "its default";
    EXPECT_TRUE(screen->IsStandardCursor(screen->GetCursor(pointing.GetHandle()), window::PointerShape::Hand));
    plain.Close();
    pointing.Close();
    WindowLayerShutdown();
}

// A connection put in place of another (perhaps at the same address) gets
// the module's cursors made anew; the old one's ids mean nothing there.
TEST_F(CursorTable, EachNewConnectionGetsTheModulesCursorsMadeAnew)
{
    OV::UIA::LoadCursorTable();
    for (int round = 0; round < 8; ++round) {
        auto headless = std::make_unique<window::HeadlessConnection>();
        window::HeadlessConnection* next = headless.get();
        OV::UIA::SetNativeConnection(std::move(headless));
        screen = next;
        OV::UIA::CursorHandle cursor = OV::UIA::GetTableCursor(CursorModule501);
        const window::HeadlessConnection::CursorPicture* picture = screen->FindCursorPicture(cursor);
        ASSERT_NE(picture, nullptr) << round;
        EXPECT_EQ(picture->hotX, 10);
    }
}

// Parameter jobs and file work open wait scopes on their own threads; the
// window system is the GUI thread's alone, which shows the kind at its
// next tick.
using CursorTableThreads = CursorTable;

TEST_F(CursorTableThreads, AWorkersWaitScopeTouchesNoWindowAndTheTickShowsIt)
{
    ASSERT_TRUE(InitWindowLayer(OV::UIA::LibraryVersion, OV::UIA::LibraryBuild));
    OV::UIA::LoadCursorTable();
    OV::UIA::WindowParams params;
    params.mask = OV::UIA::ParamSize;
    params.rect = {0, 0, 50, 50};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        while (!done) {
            CursorScope wait(CursorWait);
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 200; ++i) {
        OV::UIA::Window window;
        window.Create(params);
        window.Close();
    }
    done = true;
    worker.join();

    OV::UIA::Window shown;
    shown.Create(params);
    std::atomic<bool> open{false}, finish{false};
    std::thread holder([&] {
        CursorScope wait(CursorWait);
        open = true;
        WaitUntil([&] { return finish.load(); }, "the holder was never let go");
    });
    WaitUntil([&] { return open.load(); }, "the holder never opened its cursor");
    EXPECT_EQ(screen->GetCursor(shown.GetHandle()), 0u) << "the worker touched no window";
    ShowCurrentCursor();
    EXPECT_TRUE(screen->IsStandardCursor(screen->GetCursor(shown.GetHandle()), window::PointerShape::Wait));
    finish = true;
    holder.join();
    ShowCurrentCursor();
    EXPECT_EQ(screen->GetCursor(shown.GetHandle()), 0u) << "the arrow gives the window its own back";
    shown.Close();
    WindowLayerShutdown();
}

} // namespace CursorTableTestScope
} // namespace
