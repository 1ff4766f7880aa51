/*
 * Checks how HeadlessConnection takes injected drops and volume changes, and how it keeps cursors.
 * The event tests share one order: the recorder becomes the handler, events are injected, Dispatch
 * runs, and the recorded events are read after that. What InjectDrop returns is checked apart from
 * the events, since it already tells whether a window took the drop. The cursor test needs no
 * handler, as it asks the connection directly.
 */
#include "platform/window/HeadlessConnection.h"
#include "tests/platform/window/EventRecorder.h"

#include <gtest/gtest.h>

using namespace window;

TEST(HeadlessStandIns, DropsReachOnlyWindowsThatTakeThem)
{
    HeadlessConnection connection;
    EventRecorder recorder;
    connection.SetHandler(&recorder);
    WindowId top = connection.Create({WindowKind::TopLevel, 0, {0, 0, 100, 80}, ""});
    EXPECT_FALSE(connection.InjectDrop(top, 5, 5, {"/a"})) << "a new window takes no drops";
    connection.AcceptDrops(top, true);
    EXPECT_TRUE(connection.AcceptsDrops(top));
    EXPECT_TRUE(connection.InjectDrop(top, 12, 34, {"/home/u/Kits", "/home/u/a.wav"}));
    connection.AcceptDrops(top, false);
    EXPECT_FALSE(connection.InjectDrop(top, 1, 1, {"/b"}));
    // No window here has this id: the drop is refused with the same false as for a window that
    // takes none.
    EXPECT_FALSE(connection.InjectDrop(0x999, 1, 1, {"/b"}));
    connection.Dispatch();
    std::vector<Event> drops = recorder.Of(EventKind::Drop);
    // Four drops were injected and one was taken, so a single event shows that refused drops leave
    // none behind. The test must stop on another count, because drops[0] is read next.
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].window, top);
    EXPECT_EQ(drops[0].x, 12);
    EXPECT_EQ(drops[0].y, 34);
    EXPECT_EQ(drops[0].names, (std::vector<std::string>{"/home/u/Kits", "/home/u/a.wav"}));
}

// As over X, a drop on a window that takes none goes outwards to the
// nearest window around it that does, at the same point in that window;
// the owner of a dialog is not around it.
TEST(HeadlessStandIns, ADropGoesToTheNearestWindowAroundThatTakesDrops)
{
    HeadlessConnection connection;
    EventRecorder recorder;
    connection.SetHandler(&recorder);
    WindowId top = connection.Create({WindowKind::TopLevel, 0, {0, 0, 200, 160}, ""});
    WindowId middle = connection.Create({WindowKind::Child, top, {10, 20, 110, 120}, ""});
    WindowId inner = connection.Create({WindowKind::Child, middle, {5, 6, 55, 56}, ""});
    WindowId dialog = connection.Create({WindowKind::Transient, top, {0, 0, 50, 50}, ""});
    connection.AcceptDrops(top, true);
    // Neither inner nor middle takes drops yet, so this one goes out to top, adding both offsets:
    // x is 1 + 5 + 10 = 16, y is 2 + 6 + 20 = 28.
    EXPECT_TRUE(connection.InjectDrop(inner, 1, 2, {"/a"}));
    connection.AcceptDrops(middle, true);
    // Now the search ends at middle although top still accepts, and inner's offset alone counts: 3
    // + 5 = 8, 4 + 6 = 10.
    EXPECT_TRUE(connection.InjectDrop(inner, 3, 4, {"/b"}));
    EXPECT_FALSE(connection.InjectDrop(dialog, 1, 1, {"/c"}));
    connection.Dispatch();
    std::vector<Event> drops = recorder.Of(EventKind::Drop);
    ASSERT_EQ(drops.size(), 2u);
    EXPECT_EQ(drops[0].window, top);
    EXPECT_EQ(drops[0].x, 16);
    EXPECT_EQ(drops[0].y, 28);
    EXPECT_EQ(drops[1].window, middle);
    EXPECT_EQ(drops[1].x, 8);
    EXPECT_EQ(drops[1].y, 10);
}

TEST(HeadlessStandIns, VolumeChangesArriveInOrderWithoutAWindow)
{
    HeadlessConnection connection;
    EventRecorder recorder;
    connection.SetHandler(&recorder);
    connection.InjectVolumeChange("/media/u/USB", true);
    connection.InjectVolumeChange("/media/u/USB", false);
    connection.Dispatch();
    // Counts events of every kind, so a stray one beside the two volume changes fails here as
    // well.
    ASSERT_EQ(recorder.events.size(), 2u);
    EXPECT_EQ(recorder.events[0].kind, EventKind::VolumeArrived);
    EXPECT_EQ(recorder.events[1].kind, EventKind::VolumeRemoved);
    for (const Event& e : recorder.events) {
        EXPECT_EQ(e.text, "/media/u/USB");
        EXPECT_EQ(e.window, 0u);
    }
}

TEST(HeadlessStandIns, CursorsStandardAndMadeFromPictures)
{
    HeadlessConnection connection;
    WindowId top = connection.Create({WindowKind::TopLevel, 0, {0, 0, 10, 10}, ""});
    CursorId wait = connection.StandardCursor(PointerShape::Wait);
    EXPECT_NE(wait, 0u);
    // Asking again for a shape must give the same id, not a second cursor.
    EXPECT_EQ(connection.StandardCursor(PointerShape::Wait), wait);
    EXPECT_NE(connection.StandardCursor(PointerShape::Arrow), wait);
    EXPECT_TRUE(connection.IsStandardCursor(wait, PointerShape::Wait));

    // The alpha values include 0, 0xFF and both sides of the half, 0x80 and 0x7F: the kept picture
    // must match bit for bit, with no rounding to opaque or clear.
    const uint32_t picture[6] = {0xFF000000, 0x00FFFFFF, 0xFFFFFFFF, 0x80000000, 0x7F000000, 0xFF808080};
    struct Case {
        const char* name;
        int32_t width, height, hotX, hotY;
        bool made;
        int32_t keptX, keptY;
    };
    // A hot spot outside the picture is moved to the nearest pixel instead of refusing the cursor:
    // 7, 5 in a 3 by 2 picture becomes 2, 1. Sizes out of range give no cursor.
    const Case cases[] = {
        {"a hot spot inside", 3, 2, 1, 1, true, 1, 1},
        {"a hot spot beyond the right and bottom", 3, 2, 7, 5, true, 2, 1},
        {"a hot spot before the left and top", 2, 3, -4, -1, true, 0, 0},
        {"no width", 0, 2, 0, 0, false, 0, 0},
        {"a negative height", 3, -2, 0, 0, false, 0, 0},
        {"wider than the largest cursor", MaxCursorSize + 1, 1, 0, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        // Clamped before the cast: a height of -2 would otherwise become a huge size_t.
        std::vector<uint32_t> pixels(size_t(std::max(c.width, 0)) * size_t(std::max(c.height, 0)), 0xFF000000);
        // The copy writes six pixels, so it runs just for the 3 by 2 and 2 by 3 cases; the other
        // buffers keep their plain fill.
        if (c.width * c.height == 6)
            std::copy(picture, picture + 6, pixels.begin());
        CursorId made = connection.CreateCursor(pixels.data(), c.width, c.height, c.hotX, c.hotY);
        EXPECT_EQ(made != 0, c.made) << c.name;
        if (made == 0)
            continue;
        const HeadlessConnection::CursorPicture* kept = connection.FindCursorPicture(made);
        ASSERT_NE(kept, nullptr) << c.name;
        EXPECT_EQ(kept->argb, pixels) << c.name;
        EXPECT_EQ(kept->hotX, c.keptX) << c.name;
        EXPECT_EQ(kept->hotY, c.keptY) << c.name;
        // The cursor is set on a window before it is freed, so that FreeCursor has a use to clear.
        connection.SetCursor(top, made);
        EXPECT_EQ(connection.GetCursor(top), made) << c.name;
        connection.FreeCursor(made);
        EXPECT_EQ(connection.GetCursor(top), 0u) << "a freed cursor leaves its windows: " << c.name;
        EXPECT_EQ(connection.FindCursorPicture(made), nullptr) << c.name;
    }
    connection.SetCursor(top, wait);
    connection.FreeCursor(wait);
    EXPECT_EQ(connection.GetCursor(top), wait) << "standard cursors are not freed";
}
