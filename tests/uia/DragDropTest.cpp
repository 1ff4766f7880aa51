/*
 * Runs drags through the drag service and checks which events each window, source and provider
 * hears, which cursor shows and who holds the mouse. The parties log what reaches them, and most
 * tests compare whole logs, so both the order and the number of events count. Moves, releases and
 * keys go straight to a window's peer, while held buttons and drops from another program are
 * injected into the screen and arrive on its next dispatch. The running drag and the registered
 * formats outlive a single test, so the fixture releases them before and after each one.
 */
#include "gp/src/Paths/FileList.h"
#include "tests/uia/LayerFixture.h"
#include "uia/src/windows/DragDrop.h"
#include "uia/src/windows/StandardCursors.h"
#include "uia/src/windows/Window.h"
#include "uia/src/windows/WindowClasses.h"
#include "uia/src/windows/WindowPeer.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {
namespace DragDropTestScope {

using namespace OV::UIA;

// Just the address matters, as the module's instance; the value is never read here.
const char ModuleHandle = 0;

// What a party of a drag heard: the code, and the data and accepting
// target of the record (null for records without them).
struct Heard {
    int32_t code;
    void* data;
    // The point comes from drag-over and drop records; for all other codes it stays 0, 0.
    int32_t x, y;
    bool operator==(const Heard&) const = default;
};

// GoogleTest finds this by the namespace of its argument, so it has to stay beside Heard. Without
// it a failed comparison would print raw bytes.
void PrintTo(const Heard& heard, std::ostream* out)
{
    *out << "{" << heard.code << ", " << heard.data << ", " << heard.x << ", " << heard.y << "}";
}

// Copies the values at the moment of the call, because a record can change while it is being
// handled: a provider puts other data into the very record it was asked with.
Heard Of(int32_t code, void* data)
{
    // These two codes lie inside the drag range as well but carry a DragEvent, so they must be
    // tested before the range check below, which would read their record as a DragNotice.
    if (code == EventDragOver || code == EventDrop) {
        const auto* record = static_cast<const DragEvent*>(data);
        return {code, record->data, record->x, record->y};
    }
    if (code >= FirstDragEvent && code <= LastDragEvent)
        return {code, static_cast<const DragNotice*>(data)->data, 0, 0};
    // Events outside the drag range are kept by code alone, which is why a passed-on move is
    // expected as {EventMouseMove, nullptr, 0, 0}.
    return {code, nullptr, 0, 0};
}

// A window that takes drags where `accepts` says so, with its own cursor
// when one is set.
class Party : public Window {
public:
    bool OnEvent(int32_t code, void* data) override
    {
        // Logged before anything answers, so the log shows the record as it arrived.
        heard.push_back(Of(code, data));
        // An accepting party answers drag-over here and never passes it to `reaction`; a test that
        // wants to handle drag-over itself must leave `accepts` false.
        if (code == EventDragOver && accepts) {
            auto* record = static_cast<DragEvent*>(data);
            record->accepting = this;
            // Zero leaves the choice to the drag, which then shows its standard accept cursor.
            record->cursor = ownCursor;
            return true;
        }
        if (reaction)
            return reaction(code, data);
        return false;
    }
    std::vector<Heard> heard;
    bool accepts = false;
    CursorHandle ownCursor = 0;
    // Answers whatever the accepting branch did not take; when empty, those events are reported as
    // unhandled.
    std::function<bool(int32_t, void*)> reaction;
};

// The data provider: answers the drop query with other data.
class Provider : public EventTarget {
public:
    bool OnEvent(int32_t code, void* data) override
    {
        // The query is logged with the original data, before the answer overwrites it. The notice
        // at the end then shows the replacement.
        heard.push_back(Of(code, data));
        if (code == EventDropQuery)
            static_cast<DragNotice*>(data)->data = replacement;
        return true;
    }
    std::vector<Heard> heard;
    // Written into the query's record even while null, so a test whose provider lives until the
    // drop sets it first.
    void* replacement = nullptr;
};

// Counts its own deletions in an int of the test, which must outlive it; a count of 2 would reveal
// a double delete.
class Payload : public DragData {
public:
    explicit Payload(int& deletions) : deletions_(deletions) {}
    ~Payload() override { ++deletions_; }

private:
    int& deletions_;
};

// Three equal windows and a provider on the layer's screen. They are members, so they outlive any
// drag that TearDown still has to end.
class Drags : public layer_fixture::Layer {
protected:
    void SetUp() override
    {
        Layer::SetUp();
        Module::SetInstance(&ModuleHandle);
        ASSERT_TRUE(RegisterWindowClasses());
        // Drops formats and any drag left from before, so format numbering starts at 1 again.
        ReleaseDragState();
        for (Party* party : {&a, &b, &c}) {
            WindowParams params;
            params.mask = ParamSize | ParamPosition;
            // All three windows lie on the same spot. That does no harm, as the tests address a
            // window's peer directly instead of relying on what is under the mouse.
            params.rect = {10, 30, 110, 90};
            party->Create(params);
            ASSERT_NE(party->GetHandle(), 0u);
            party->Show(true);
        }
        // Delivers what creating and showing the windows caused, so that it can be forgotten
        // before the test body runs.
        screen->Dispatch();
        Forget();
    }
    void TearDown() override
    {
        // Ends a drag still running while its windows exist; the windows in turn close before
        // their classes are unregistered.
        ReleaseDragState();
        for (Party* party : {&a, &b, &c})
            party->Close();
        UnregisterWindowClasses();
        Module::SetInstance(nullptr);
        Layer::TearDown();
    }

    // The buttons held as the next input event reports them; the move that
    // reports them is no part of what a test hears.
    void Hold(uint32_t buttons)
    {
        // The motion always goes to A, whatever window the test uses later, and so only A's log
        // needs clearing.
        screen->InjectMotion(a.GetHandle(), 1, 1, buttons);
        screen->Dispatch();
        a.heard.clear();
    }

    // What the window procedure does with a mouse event of the window.
    bool Move(Party& window, int32_t x, int32_t y)
    {
        // The coordinates reach the drag unchanged. The result is true when the drag took the move
        // and false when neither the drag nor the window did.
        MouseMoveEvent move{x, y, 0};
        return window.GetPeer()->DispatchEvent(EventMouseMove, &move, false);
    }
    bool Release(Party& window, int32_t x, int32_t y)
    {
        MouseButtonEvent release{x, y, 0, 1, 2};
        return window.GetPeer()->DispatchEvent(EventMouseButton, &release, false);
    }
    bool Shows(Party& window, window::PointerShape shape) const
    {
        // Compares the cursor now set on the window, so it also tells when a drag has put the
        // former one back.
        return screen->IsStandardCursor(screen->GetCursor(window.GetHandle()), shape);
    }
    void Forget()
    {
        for (Party* party : {&a, &b, &c})
            party->heard.clear();
        provider.heard.clear();
    }

    Party a, b, c;
    Provider provider;
    // Only the addresses are used: two distinct objects tell the source's data from the
    // provider's.
    int data = 0, replaced = 0;
};

TEST_F(Drags, FormatsAreSingleBitsBelowTheFilesFormat)
{
    EXPECT_FALSE(HasDragFormats());
    std::vector<DragFormat> formats;
    // Seventeen requests for fifteen free bits: request i gives 1 << i up to 0x4000 for i = 14,
    // and the last two fail with 0.
    for (int i = 0; i < 17; ++i)
        formats.push_back(RegisterDragFormat());
    EXPECT_EQ(formats[0], 1u);
    EXPECT_EQ(formats[1], 2u);
    EXPECT_EQ(formats[2], 4u);
    EXPECT_EQ(formats[14], 0x4000u);
    EXPECT_EQ(formats[15], 0u) << "the files' format is never handed out";
    EXPECT_EQ(formats[16], 0u);
    // Failed requests take nothing back, so the fifteen earlier formats still count.
    EXPECT_TRUE(HasDragFormats());
    ReleaseDragState();
    EXPECT_FALSE(HasDragFormats());
    // Releasing starts the numbering afresh instead of going on after the last bit.
    EXPECT_EQ(RegisterDragFormat(), 1u);
}

// A tracked drag from A over B to C, dropped on C: 1300 to each window
// under the mouse, 1303 to B once when C takes over, the provider's data in
// the drop, 1304 to the window, the source and the provider once each.
TEST_F(Drags, ATrackedDragFromTargetToTargetEndsWithTheDropAndItsNotices)
{
    b.accepts = c.accepts = true;
    c.ownCursor = GetStandardCursor(window::PointerShape::Cross);
    provider.replacement = &replaced;
    // Must come before the moves: in mode 1 a move with no button held ends the drag at once.
    Hold(window::StateLeftButton);
    // Mode 1 from source A with a provider, starting at 5, 6. The false says that the drag does
    // not own the data, which here is a plain int of the fixture.
    StartDrag({1, 4, &a, &provider, 5, 6, &data, false, 0, 0});
    EXPECT_TRUE(Shows(a, window::PointerShape::Hand)) << "the source shows the accept cursor";
    EXPECT_EQ(screen->Grabbed(), 0u) << "mode 1 leaves the mouse free";

    int32_t x = 0, y = 0;
    EXPECT_TRUE(GetDragPosition(x, y));
    // Folds both coordinates into one number: 5 * 100 + 6 = 506, and 20 * 100 + 21 = 2021 after
    // the first move.
    EXPECT_EQ(x * 100 + y, 506) << "the start point before any move";
    EXPECT_TRUE(Move(b, 20, 21));
    EXPECT_TRUE(GetDragPosition(x, y));
    EXPECT_EQ(x * 100 + y, 2021) << "where the last move was seen";
    EXPECT_TRUE(Shows(b, window::PointerShape::Hand));
    EXPECT_TRUE(Move(b, 22, 23));
    // Changes the target from B to C, which is where B's single leave notice comes from; the
    // second move inside B caused none.
    EXPECT_TRUE(Move(c, 30, 31));
    EXPECT_TRUE(Shows(c, window::PointerShape::Cross)) << "the target's own cursor";
    EXPECT_FALSE(Shows(b, window::PointerShape::Hand)) << "the window left has its normal cursor back";
    EXPECT_TRUE(Move(c, 32, 33));
    EXPECT_TRUE(Release(c, 32, 33));

    EXPECT_FALSE(IsDragActive());
    EXPECT_FALSE(GetDragPosition(x, y));
    EXPECT_EQ(b.heard, (std::vector<Heard>{{EventDragOver, &data, 20, 21},
                                           {EventDragOver, &data, 22, 23},
                                           {EventDragLeft, &data, 0, 0}}));
    // The moves still show the source's data. The provider is asked only at the drop, and from
    // then on every party sees its answer.
    EXPECT_EQ(c.heard, (std::vector<Heard>{{EventDragOver, &data, 30, 31},
                                           {EventDragOver, &data, 32, 33},
                                           {EventDrop, &replaced, 32, 33},
                                           {EventDragFinished, &replaced, 0, 0}}));
    // The mouse never passed over A, so as the source it hears of the end and nothing else.
    EXPECT_EQ(a.heard, (std::vector<Heard>{{EventDragFinished, &replaced, 0, 0}}));
    EXPECT_EQ(provider.heard, (std::vector<Heard>{{EventDropQuery, &data, 0, 0},
                                                  {EventDragFinished, &replaced, 0, 0}}));
    EXPECT_FALSE(Shows(c, window::PointerShape::Cross));
    EXPECT_FALSE(Shows(a, window::PointerShape::Hand));
}

TEST_F(Drags, TheModesDecideWhatIsTrackedAndCaptured)
{
    // Mode 0: no cursor, no mouse event taken.
    StartDrag({0, 4, &a, nullptr, 0, 0, &data, false, 0, 0});
    EXPECT_FALSE(Move(a, 1, 1));
    // Even a release leaves a mode 0 drag running, so it has to be ended by hand.
    EXPECT_FALSE(Release(a, 1, 1));
    EXPECT_TRUE(IsDragActive());
    EXPECT_EQ(screen->GetCursor(a.GetHandle()), 0u);
    EndDrag();

    // Mode 2: the source captures the mouse; other windows' events pass.
    b.accepts = true;
    StartDrag({2, 4, &a, nullptr, 0, 0, &data, false, 0, 0});
    EXPECT_EQ(screen->Grabbed(), a.GetHandle());
    // Leaves only the events of the following moves to compare.
    Forget();
    // B would accept, yet it is never asked: in mode 2 only events of the capturing source are
    // tracked.
    EXPECT_FALSE(Move(b, 3, 3));
    EXPECT_EQ(b.heard, (std::vector<Heard>{{EventMouseMove, nullptr, 0, 0}})) << "passed on untouched";
    // The source's own moves are tracked; refused, they go on to it.
    EXPECT_FALSE(Move(a, 4, 4));
    // A does not accept, so the drag-over is refused and the same move then reaches A as an
    // ordinary one. That gives the first two entries of its log.
    EXPECT_TRUE(Shows(a, window::PointerShape::NoEntry));
    // Taken by the drag although nothing is dropped, so A hears no mouse button event.
    EXPECT_TRUE(Release(a, 4, 4));
    EXPECT_FALSE(IsDragActive());
    EXPECT_EQ(screen->Grabbed(), 0u);
    EXPECT_EQ(a.heard, (std::vector<Heard>{{EventDragOver, &data, 4, 4},
                                           {EventMouseMove, nullptr, 0, 0},
                                           {EventDragFinished, &data, 0, 0}}))
        << "a release without a target drops nothing but still ends with the notice";

    // Mode 1: a move with no button held any more ends the drag.
    Hold(0);
    StartDrag({1, 4, &a, nullptr, 0, 0, &data, false, 0, 0});
    Forget();
    // The move that ends the drag is itself taken, and B is not asked although it accepts.
    EXPECT_TRUE(Move(b, 5, 5));
    EXPECT_FALSE(IsDragActive());
    EXPECT_TRUE(b.heard.empty());
}

TEST_F(Drags, EscEndsTheDragAndOtherKeysWaitForTheDrop)
{
    Hold(window::StateLeftButton);
    StartDrag({1, 4, &a, nullptr, 0, 0, &data, false, 0, 0});
    Forget();
    KeyEvent letter{{'A', 'A'}, 1};
    CommandEvent command{7};
    EXPECT_TRUE(a.GetPeer()->DispatchEvent(EventKeyDown, &letter, true));
    EXPECT_TRUE(a.GetPeer()->DispatchEvent(EventCommand, &command, true));
    EXPECT_TRUE(a.heard.empty()) << "swallowed before the drop";
    // The same dispatch as for the letter, and also taken, but this key ends the drag as well. A
    // hears neither the key nor an end notice.
    KeyEvent esc{{1, 1}, 1};
    EXPECT_TRUE(a.GetPeer()->DispatchEvent(EventKeyDown, &esc, true));
    EXPECT_FALSE(IsDragActive());
    EXPECT_TRUE(a.heard.empty());

    // A drop handler's own dialogs get their keys and commands.
    c.accepts = true;
    // Sends A a command from inside the drop, when the drag no longer holds keys and commands
    // back.
    c.reaction = [&](int32_t code, void*) {
        if (code == EventDrop) {
            CommandEvent inner{8};
            a.GetPeer()->DispatchEvent(EventCommand, &inner, false);
        }
        return true;
    };
    // The left button reported by the earlier Hold is still held, so the moves keep this drag
    // alive.
    StartDrag({1, 4, &a, nullptr, 0, 0, &data, false, 0, 0});
    Move(c, 1, 1);
    Release(c, 1, 1);
    // The command comes before the end notice, which shows that it got through during the drop and
    // not after the drag.
    EXPECT_EQ(a.heard, (std::vector<Heard>{{EventCommand, nullptr, 0, 0}, {EventDragFinished, &data, 0, 0}}));
}

TEST_F(Drags, OwnedDataIsDeletedExactlyOnce)
{
    int first = 0, second = 0;
    // Owned data is deleted as a DragData, but the record holds an untyped pointer. The cast makes
    // sure that the stored address is that of the base.
    StartDrag({2, 4, &a, nullptr, 0, 0, static_cast<DragData*>(new Payload(first)), true, 0, 0});
    EndDrag();
    EndDrag();
    EXPECT_EQ(first, 1) << "a second end does nothing";

    // A drag started while one runs ends that one first.
    first = 0;
    StartDrag({2, 4, &a, nullptr, 0, 0, static_cast<DragData*>(new Payload(first)), true, 0, 0});
    // Starting from B first ends A's drag: the first payload goes, A loses mouse and cursor, and
    // the second payload stays alive.
    StartDrag({2, 4, &b, nullptr, 0, 0, static_cast<DragData*>(new Payload(second)), true, 0, 0});
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(screen->Grabbed(), b.GetHandle()) << "the first source let the mouse go";
    EXPECT_FALSE(Shows(a, window::PointerShape::Hand));
    EndDrag();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);

    // A drop's end deletes it as well, once.
    second = 0;
    c.accepts = true;
    // Source and target are the same window here, so the drop ends on the window that began it.
    StartDrag({3, 4, &c, nullptr, 0, 0, static_cast<DragData*>(new Payload(second)), true, 0, 0});
    Move(c, 1, 1);
    Release(c, 1, 1);
    // The drop has already ended the drag; this further end must not raise the count to 2.
    EndDrag();
    EXPECT_EQ(second, 1);
}

TEST_F(Drags, AWindowGoneDuringTheDragIsSkipped)
{
    // On the heap so that it can go in mid-drag. It is both the provider and, after the first
    // move, the current target, so the drag has to let go of it in two roles.
    auto* gone = new Party;
    WindowParams params;
    params.mask = ParamSize | ParamPosition;
    params.rect = {0, 0, 50, 50};
    gone->Create(params);
    gone->accepts = true;
    Hold(window::StateLeftButton);
    StartDrag({1, 4, &a, gone, 0, 0, &data, false, 0, 0});
    EXPECT_TRUE(Move(*gone, 1, 1));
    delete gone;
    b.accepts = true;
    Forget();
    // Would normally send the old target a leave notice; that target no longer exists.
    EXPECT_TRUE(Move(b, 2, 2));
    EXPECT_TRUE(Release(b, 2, 2));
    // With the provider gone there is nobody to query, so the drop brings the source's own data.
    EXPECT_EQ(b.heard, (std::vector<Heard>{{EventDragOver, &data, 2, 2},
                                           {EventDrop, &data, 2, 2},
                                           {EventDragFinished, &data, 0, 0}}));
    EXPECT_EQ(a.heard, (std::vector<Heard>{{EventDragFinished, &data, 0, 0}}));
}

// Content inside a window may take the drag or provide its data; when such
// a target goes during the drag, the drag goes on without it.
TEST_F(Drags, TargetsAndProvidersThatAreNotWindowsMayGoDuringTheDrag)
{
    auto* content = new Provider;
    auto* source = new Provider;
    // Takes the drag-over for the window but names the content inside it as the target. This works
    // only while `accepts` is false.
    a.reaction = [&](int32_t code, void* data) {
        if (code == EventDragOver && content != nullptr)
            static_cast<DragEvent*>(data)->accepting = content;
        return code == EventDragOver;
    };
    Hold(window::StateLeftButton);
    StartDrag({1, 4, &b, source, 0, 0, &data, false, 0, 0});
    EXPECT_TRUE(Move(a, 1, 1));
    EXPECT_TRUE(IsDragAccepted());
    // Clears the pointer before the object is deleted, so the reaction can no longer offer it.
    delete std::exchange(content, nullptr);
    a.accepts = true;
    EXPECT_TRUE(Move(a, 2, 2));
    // Goes between the last move and the release, just before it would have been queried; the drop
    // then carries &data unchanged.
    delete source;
    EXPECT_TRUE(Release(a, 2, 2));
    EXPECT_EQ(a.heard, (std::vector<Heard>{{EventDragOver, &data, 1, 1},
                                           {EventDragOver, &data, 2, 2},
                                           {EventDrop, &data, 2, 2},
                                           {EventDragFinished, &data, 0, 0}}));
    EXPECT_EQ(b.heard, (std::vector<Heard>{{EventDragFinished, &data, 0, 0}}));
}

// Files another program drops: the window that takes the files' format is
// asked at the drop point and gets the list, the folder before the file.
TEST_F(Drags, FilesDroppedByAnotherProgramArriveAsADropOfTheFilesFormat)
{
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's folders.
    fs::path folder = fs::temp_directory_path() / ("drops-" + std::to_string(getpid()));
    // The folder has to exist: its name is passed without a trailing slash, so only the disk can
    // tell that it is one.
    fs::create_directories(folder / "Kits");
    { std::ofstream(folder / "a.wav") << "x"; }
    std::vector<std::string> names{(folder / "Kits").string(), (folder / "a.wav").string()};

    a.AcceptDrops(ShellFileFormat);
    EXPECT_TRUE(screen->AcceptsDrops(a.GetHandle()));
    a.accepts = true;
    std::vector<std::pair<int32_t, std::string>> kinds;
    // Copies kind and text out while the drop is handled, so nothing needs the list once the drag
    // is over. Drag-over never gets here, as A accepts.
    a.reaction = [&](int32_t code, void* data) {
        if (code == EventDrop) {
            const auto* files = static_cast<const OV::GP::FileList*>(static_cast<DragEvent*>(data)->data);
            for (size_t i = 0; i < files->Count(); ++i)
                kinds.push_back({files->At(i).Kind(), files->At(i).OsText()});
        }
        return true;
    };

    // The injection itself succeeds, but without a registered format nothing is asked, dropped or
    // counted as taken.
    ASSERT_TRUE(screen->InjectDrop(a.GetHandle(), 12, 34, names));
    screen->Dispatch();
    EXPECT_TRUE(a.heard.empty()) << "no drag format registered: no drop service";
    EXPECT_EQ(screen->DropsTaken(), 0);

    // The returned bit is not needed; having any format registered is what turns the drop service
    // on.
    RegisterDragFormat();
    ASSERT_TRUE(screen->InjectDrop(a.GetHandle(), 12, 34, names));
    screen->Dispatch();
    ASSERT_EQ(a.heard.size(), 3u);
    EXPECT_EQ(a.heard[0].code, EventDragOver);
    EXPECT_EQ(a.heard[1].code, EventDrop);
    EXPECT_EQ(a.heard[1].x, 12);
    EXPECT_EQ(a.heard[1].y, 34);
    EXPECT_EQ(a.heard[2].code, EventDragFinished);
    EXPECT_FALSE(IsDragActive());
    EXPECT_EQ(screen->DropsTaken(), 1);
    // The folder was named without a slash and arrives with one; the file's name is unchanged.
    EXPECT_EQ(kinds, (std::vector<std::pair<int32_t, std::string>>{
                         {OV::GP::FolderPathKind, names[0] + "/"}, {OV::GP::FilePathKind, names[1]}}));

    // Names gone before the drop arrived: one written as a folder stays a
    // folder.
    fs::remove_all(folder);
    kinds.clear();
    a.heard.clear();
    // With nothing left on disk, the slash alone marks the first name as a folder, and the second
    // counts as a file.
    const std::vector<std::string> gone{(folder / "Kits").string() + "/", (folder / "a.wav").string()};
    ASSERT_TRUE(screen->InjectDrop(a.GetHandle(), 12, 34, gone));
    screen->Dispatch();
    EXPECT_EQ(kinds, (std::vector<std::pair<int32_t, std::string>>{{OV::GP::FolderPathKind, gone[0]},
                                                                   {OV::GP::FilePathKind, gone[1]}}));
}

} // namespace DragDropTestScope
} // namespace
