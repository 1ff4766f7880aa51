/*
 * Runs dialogs against the test layer's screen: how their templates are computed, where their
 * windows are placed, what closes them and which windows get input meanwhile. Probe records the
 * events a dialog receives and lets a test answer them in the dialog's place. A modal Create
 * returns only when its loop has ended, so a test first queues with ScriptModalLoop what should
 * happen inside; a modeless Create returns at once and the test acts on the dialog afterwards.
 * Injected keys and close requests reach a window through a running loop or Dispatch. The forms
 * are built in memory and served as the module's resources.
 */
#include "tests/uia/LayerFixture.h"
#include "uia/src/dialogs/Dialog.h"
#include "uia/src/dialogs/DialogTemplate.h"
#include "uia/src/windows/DragDrop.h"
#include "uia/src/windows/KeyCodes.h"
#include "uia/src/windows/WindowClasses.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {
namespace DialogTestScope {

using namespace OV::UIA;

// The module instance is the address of this object; its value is not read.
const char ModuleHandle = 0;
// The fixture below has a method of the same name, which hides this constant inside it. That is
// why the tests write DialogTestScope::Escape.
constexpr uint32_t Escape = 0xFF1B;
constexpr uint32_t EscapeKeycode = 9;

// Forms as the module stores them, least significant byte first: the
// version, then (from version 2) a 20-byte background panel, then (from
// version 3) width and height.
std::vector<unsigned char> Form(uint32_t version, uint32_t width, uint32_t height, size_t cut = 0)
{
    // `cut` drops that many bytes from the end to make a damaged form. A version 4 form has 4 + 20
    // + 8 + 4 = 36 bytes; a cut of 10 leaves 26, which ends two bytes into the width.
    std::vector<unsigned char> bytes;
    // Appends the low byte first whatever the machine's own byte order: 320 becomes 0x40, 0x01, 0,
    // 0.
    auto word = [&](uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(uint8_t(value >> shift));
    };
    word(version);
    if (version == 1)
        word(0);
    if (version >= 2) {
        word(1);
        word(1);
        word(0xFFB0B0B0);
        word(1);
        word(0);
    }
    if (version >= 3) {
        word(width);
        word(height);
    }
    // Of the versions built here only 5 has this extra byte, which makes its form 37 bytes long.
    if (version == 5)
        bytes.push_back(0);
    word(0);
    bytes.resize(bytes.size() - cut);
    return bytes;
}

// The resource table below stores pointers into these vectors. They have to be defined before it,
// so that they are filled when it is built, and must not change size afterwards.
const std::vector<unsigned char> FormV5 = Form(5, 320, 240);
const std::vector<unsigned char> FormV3 = Form(3, 101, 51);
const std::vector<unsigned char> FormV2 = Form(2, 0, 0);
const std::vector<unsigned char> FormV1 = Form(1, 0, 0);
const std::vector<unsigned char> FormV6 = Form(6, 320, 240);
const std::vector<unsigned char> FormNoWidth = Form(5, 0, 240);
const std::vector<unsigned char> FormHuge = Form(5, 40000, 240);
const std::vector<unsigned char> FormCut = Form(4, 320, 240, 10);

// Id 520 holds the bytes of a good form under another type, so a lookup that went by the id alone
// would be caught. There is no entry 499: the tests use that id for a resource that does not
// exist.
const os::Resource Resources[] = {
    {"FRM", 500, FormV5.data(), FormV5.size()},       {"FRM", 503, FormV3.data(), FormV3.size()},
    {"FRM", 502, FormV2.data(), FormV2.size()},       {"FRM", 501, FormV1.data(), FormV1.size()},
    {"FRM", 506, FormV6.data(), FormV6.size()},       {"FRM", 510, FormNoWidth.data(), FormNoWidth.size()},
    {"FRM", 511, FormHuge.data(), FormHuge.size()},   {"FRM", 512, FormCut.data(), FormCut.size()},
    {"PICTURE", 520, FormV5.data(), FormV5.size()},
};

// A dialog that records its events; `reaction` may answer them instead of
// the dialog.
class Probe : public Dialog {
public:
    ~Probe() override { ++deleted; }
    bool OnEvent(int32_t code, void* data) override
    {
        // Recorded before the reaction is asked, so the list also holds events that the reaction
        // answers itself.
        codes.push_back(code);
        // The created event's data is read as a 32-bit integer. Null data is noted as 0, which
        // keeps it apart from the -1 expected of a modal dialog.
        if (code == EventWindowCreated)
            createdWords.push_back(data != nullptr ? *static_cast<int32_t*>(data) : 0);
        // A reaction replaces the dialog's own handling for every event, and returning false from
        // it does not fall back to Dialog::OnEvent. One that still wants that handling has to call
        // the base itself.
        if (reaction)
            return reaction(code, data);
        return Dialog::OnEvent(code, data);
    }
    std::vector<int32_t> codes;
    std::vector<int32_t> createdWords;
    std::function<bool(int32_t, void*)> reaction;
    // Counts over all probes and outlives a single test, so SetUp sets it back to 0. A test that
    // checks it more than once has to reset it in between.
    static inline int deleted = 0;
};

// A window inside a dialog that sees its key presses (only Escape is
// pressed on it) and may take them.
class Surface : public ChildWindow {
public:
    bool OnEvent(int32_t code, void*) override
    {
        if (code != EventKeyDown)
            return false;
        ++escapes;
        // True keeps the key from the dialog around this window; false passes it on.
        return takesEscape;
    }
    bool takesEscape = false;
    int escapes = 0;
};

// A window that records its events and refuses to close.
class Owner : public Window {
public:
    bool OnEvent(int32_t code, void* data) override
    {
        codes.push_back(code);
        if (code == EventCloseQuery)
            static_cast<PermissionQuery*>(data)->allowed = 0;
        // Handled and refused: the window survives a close request, so a test can go on using it
        // and count the queries that reached it.
        return code == EventCloseQuery;
    }
    std::vector<int32_t> codes;
};

WindowParams Params(uint32_t mask, const Rect& rect = {}, uint32_t flags = 0)
{
    WindowParams params;
    params.mask = mask;
    params.rect = rect;
    params.flags = flags;
    return params;
}

WindowParams FromResource(uint16_t id, uint32_t mask = 0, const Rect& rect = {})
{
    // The resource flag is added to the caller's mask, so a form can be combined with a position,
    // a parent or a title.
    WindowParams params = Params(mask | ParamDialogResource, rect);
    params.dialogResource = id;
    return params;
}

// Offers the test forms as resources before a dialog is created and sets a work area whose middle
// is (500, 360). The centred rectangles expected in the placement test rest on that point.
class Dialogs : public layer_fixture::Layer {
protected:
    void SetUp() override
    {
        Layer::SetUp();
        module.SetResources(Resources);
        Module::SetInstance(&ModuleHandle);
        ASSERT_TRUE(RegisterWindowClasses());
        screen->SetWorkArea({0, 20, 1000, 700});
        Probe::deleted = 0;
    }
    void TearDown() override
    {
        UnregisterWindowClasses();
        Module::SetInstance(nullptr);
        Layer::TearDown();
    }

    // Queues a press and a release. The dialog hears them only once a modal loop runs or the test
    // calls Dispatch.
    void Escape(const WindowBase& window)
    {
        screen->InjectKey(window.GetHandle(), EscapeKeycode, DialogTestScope::Escape, true);
        screen->InjectKey(window.GetHandle(), EscapeKeycode, DialogTestScope::Escape, false);
    }
    void CloseBox(const WindowBase& window) { screen->InjectCloseRequest(window.GetHandle()); }

    // Client area and frame position of a dialog's native window.
    Rect Client(const WindowBase& window) const
    {
        Rect rect;
        window.GetRect(rect, true);
        return rect;
    }
};

// A template is computed from the parameters alone, so these tests need neither a screen nor the
// fixture.
TEST(DialogTemplates, FlagsPositionSizeAndTitle)
{
    struct Case {
        const char* what;
        uint32_t mask, flags;
        Rect rect;
        uint32_t style;
        int32_t x, y, width, height;
    };
    // Positions and sizes are stored in units of 2 pixels but round differently: a position of 301
    // becomes 150, a size of 301 becomes 151. Sizes are kept from 1 to 32767, so -5 gives 1, and
    // 100000, whose half is 50000, gives 32767. Without ParamSize the size is 100 by 100 units, or
    // 200 by 200 pixels.
    const Case cases[] = {
        {"nothing given", 0, 0, {}, 0x00C00880, 0, 0, 100, 100},
        {"resizable", 0, 0x2, {}, 0x00C40800, 0, 0, 100, 100},
        {"pop-up without caption", 0, 0x8, {}, 0x80000880, 0, 0, 100, 100},
        {"system menu", 0, 0x10, {}, 0x00C80880, 0, 0, 100, 100},
        {"no frame style", 0, 0x80, {}, 0x00C00800, 0, 0, 100, 100},
        {"no frame style though resizable", 0, 0x82, {}, 0x00C00800, 0, 0, 100, 100},
        {"all at once", 0, 0x2 | 0x8 | 0x10, {}, 0x800C0800, 0, 0, 100, 100},
        {"a position clears the centring", ParamPosition, 0, {40, 60, 0, 0}, 0x00C00080, 20, 30, 100, 100},
        {"odd positions round toward zero", ParamPosition, 0, {301, 161, 0, 0}, 0x00C00080, 150, 80, 100, 100},
        {"left of and above the parent", ParamPosition, 0, {-3, -5, 0, 0}, 0x00C00080, -1, -2, 100, 100},
        {"a size", ParamSize, 0, {0, 0, 300, 200}, 0x00C00880, 0, 0, 150, 100},
        {"an odd size is held whole", ParamSize, 0, {0, 0, 301, 201}, 0x00C00880, 0, 0, 151, 101},
        {"an empty size", ParamSize, 0, {0, 0, 0, -5}, 0x00C00880, 0, 0, 1, 1},
        {"a size beyond the template's fields", ParamSize, 0, {0, 0, 100000, 10}, 0x00C00880, 0, 0, 32767, 5},
    };
    for (const Case& c : cases) {
        DialogTemplate layout = BuildDialogTemplate(Params(c.mask, c.rect, c.flags));
        // The flags change bits of the default 0x00C00880. Resizable adds 0x40000 and drops 0x80,
        // a system menu adds 0x80000, a pop-up trades 0x00C00000 for 0x80000000, and a given
        // position drops 0x800. The flag 0x80 wins over resizable: neither 0x40000 nor 0x80 is
        // left.
        EXPECT_EQ(layout.style, c.style) << c.what;
        EXPECT_EQ((Rect{layout.x, layout.y, layout.width, layout.height}), (Rect{c.x, c.y, c.width, c.height}))
            << c.what;
        EXPECT_EQ(layout.title, "") << c.what;
    }
    // Dialog units are 2 pixels each way.
    EXPECT_EQ(HorizontalDialogPixels(100), 200);
    EXPECT_EQ(VerticalDialogPixels(100), 200);
    // The conversion itself rounds toward zero on both sides of it: -3 pixels are -1 unit, not -2.
    // Only template sizes are rounded up.
    EXPECT_EQ(HorizontalDialogUnits(-3), -1);
    EXPECT_EQ(VerticalDialogUnits(7), 3);
}

TEST(DialogTemplates, TitlesAreCutAt255Characters)
{
    for (size_t length : {0u, 1u, 254u, 255u, 256u, 300u, 5000u}) {
        WindowParams params;
        std::string title(length, 'T');
        // A different last character shows a cut that is off by one: at length 255 the 'e' is
        // kept, at 256 it is gone. An empty title has no last character to set.
        if (length > 0)
            title.back() = 'e';
        params.SetTitle(title.c_str());
        DialogTemplate layout = BuildDialogTemplate(params);
        EXPECT_EQ(layout.title, title.substr(0, 255)) << length;
    }
}

TEST_F(Dialogs, PermissionsDecideWhatEndsAModalDialog)
{
    struct Case {
        uint32_t permissions;
        bool escape;
        bool ends;
    };
    // Permission 1 lets the close box end the dialog and permission 2 lets Escape do so; each
    // leaves the other way refused, and 3 allows both.
    const Case cases[] = {
        {0, false, false}, {0, true, false}, {1, false, true}, {1, true, false},
        {2, false, false}, {2, true, true},  {3, false, true}, {3, true, true},
    };
    for (const Case& c : cases) {
        std::string what = std::to_string(c.permissions) + (c.escape ? " Escape" : " close box");
        Probe dialog;
        dialog.SetClosePermissions(c.permissions);
        // Queued before Create, because Create runs the loop and does not return until it is over.
        screen->ScriptModalLoop([&] { c.escape ? Escape(dialog) : CloseBox(dialog); });
        // The count keeps growing over the cases, so each case compares it with its value from
        // just before.
        int failedBefore = screen->FailedModalLoops();
        // Create answers true for the refused cases as well: the result says that the dialog was
        // made and run, not how it ended.
        ASSERT_TRUE(dialog.Create(Params(0), 0)) << what;
        // A refused query leaves the loop running: the script cannot end it.
        EXPECT_EQ(screen->FailedModalLoops() - failedBefore, c.ends ? 0 : 1) << what;
        int32_t query = c.escape ? EventCancelQuery : EventCloseQuery;
        // The query is asked exactly once whether it is allowed or refused; the permissions decide
        // the answer, not whether the question is put.
        EXPECT_EQ(std::count(dialog.codes.begin(), dialog.codes.end(), query), 1) << what;
        // Ended or not, a modal dialog's window goes when its loop returns.
        EXPECT_EQ(dialog.GetPeer(), nullptr) << what;
        EXPECT_EQ(dialog.codes.back(), EventWindowDestroying) << what;
    }
}

TEST_F(Dialogs, AModelessDialogAnswersItsQueriesAndOnlyAHandledAllowingOneCloses)
{
    struct Case {
        const char* what;
        uint32_t permissions;
        bool escape;
        int answer; // -1: the dialog's own; 0/1: handled with this flag; 2: not handled
        bool closes;
    };
    const Case cases[] = {
        {"close box allowed", 1, false, -1, true},
        {"close box refused", 2, false, -1, false},
        {"Escape allowed", 2, true, -1, true},
        {"Escape refused", 1, true, -1, false},
        {"nobody handles the close query", 3, false, 2, false},
        {"nobody handles the cancel query", 3, true, 2, false},
        {"handled and allowed by a subclass", 0, true, 1, true},
        {"handled and refused by a subclass", 3, false, 0, false},
    };
    for (const Case& c : cases) {
        Probe dialog;
        dialog.SetClosePermissions(c.permissions);
        // With -1 no reaction is set and the dialog answers from its permissions. A reaction
        // bypasses them: answer 1 closes a dialog with permissions 0, and answer 0 keeps one with
        // permissions 3 open.
        if (c.answer >= 0)
            dialog.reaction = [&](int32_t code, void* data) {
                if (code != EventCloseQuery && code != EventCancelQuery)
                    return false;
                // The flag arrives already set to 1. Leaving it so is not consent: with answer 2
                // it stays 1, but the query counts as unhandled and the dialog has to stay open.
                EXPECT_EQ(static_cast<PermissionQuery*>(data)->allowed, 1) << "preset";
                if (c.answer == 2)
                    return false;
                static_cast<PermissionQuery*>(data)->allowed = uint8_t(c.answer);
                return true;
            };
        ASSERT_TRUE(dialog.Create(FromResource(500), DialogModeless)) << c.what;
        // Kept aside, because the dialog's own handle reads 0 once it has closed and could no
        // longer be looked up on the screen.
        window::WindowId handle = dialog.GetHandle();
        ASSERT_NE(handle, 0u) << c.what;
        c.escape ? Escape(dialog) : CloseBox(dialog);
        screen->Dispatch();
        EXPECT_EQ(screen->Exists(handle), !c.closes) << c.what;
        EXPECT_EQ(dialog.GetHandle() == 0, c.closes) << c.what;
        // Other keys do nothing.
        if (!c.closes) {
            screen->InjectKey(handle, 36, 0xFF0D, true);
            screen->Dispatch();
            EXPECT_TRUE(screen->Exists(handle)) << c.what;
        }
    }
    EXPECT_EQ(screen->FailedModalLoops(), 0);
}

// A dialog gives its keyboard focus to a window inside it: an Escape that
// window leaves asks the dialog's cancel query, as one on the dialog does.
TEST_F(Dialogs, AnEscapeAWindowInsideLeavesIsTheDialogs)
{
    struct Case {
        const char* what;
        uint32_t permissions;
        bool taken;  // by the focused window
        bool nested; // the focus one window deeper
        bool closes;
    };
    const Case cases[] = {
        {"left to the dialog", 2, false, false, true},
        {"from a window two levels down", 2, false, true, true},
        {"the dialog refuses", 1, false, false, false},
        {"taken by the window", 2, true, false, false},
    };
    // As the layer's start-up builds them.
    BuildKeyCodeTables();
    for (const Case& c : cases) {
        Probe dialog;
        dialog.SetClosePermissions(c.permissions);
        ASSERT_TRUE(dialog.Create(FromResource(500), DialogModeless)) << c.what;
        window::WindowId handle = dialog.GetHandle();
        Surface surface, inner;
        WindowParams params = Params(ParamParent);
        params.parent = &dialog;
        surface.Create(params);
        // Changed only after `surface` has been made, so `inner` becomes a child of `surface` and
        // its Escape has two levels to climb to the dialog.
        params.parent = &surface;
        if (c.nested)
            inner.Create(params);
        Surface& focused = c.nested ? inner : surface;
        ASSERT_NE(focused.GetHandle(), 0u) << c.what;
        focused.takesEscape = c.taken;
        focused.SetFocus();
        ASSERT_EQ(screen->Focused(), focused.GetHandle()) << c.what;
        screen->InjectKey(focused.GetHandle(), EscapeKeycode, DialogTestScope::Escape, true);
        screen->Dispatch();
        EXPECT_EQ(focused.escapes, 1) << c.what;
        // A key the focused window takes must not reach the dialog at all. One it leaves gives
        // exactly one cancel query, however deep the focus was.
        EXPECT_EQ(std::count(dialog.codes.begin(), dialog.codes.end(), EventCancelQuery), c.taken ? 0 : 1) << c.what;
        EXPECT_EQ(screen->Exists(handle), !c.closes) << c.what;
        EXPECT_EQ(dialog.GetHandle() == 0, c.closes) << c.what;
    }
}

TEST_F(Dialogs, EndLeavesTheModalLoopAndTheDialogCanBeMadeAgain)
{
    Probe dialog;
    window::WindowId seen = 0;
    // The checks that need a living window are made inside the loop; `seen` carries the handle
    // out, so that the test can look for it after Create has returned.
    screen->ScriptModalLoop([&] {
        seen = dialog.GetHandle();
        EXPECT_TRUE(screen->IsShown(seen));
        EXPECT_EQ(screen->Topmost(), seen);
        // The front cannot be made twice.
        EXPECT_FALSE(dialog.Create(Params(0), DialogModal));
        dialog.End();
        EXPECT_TRUE(screen->Exists(seen)) << "the window goes when the loop returns";
    });
    EXPECT_TRUE(dialog.Create(Params(0), 0));
    EXPECT_EQ(dialog.GetMode(), DialogModal);
    EXPECT_NE(seen, 0u);
    EXPECT_FALSE(screen->Exists(seen));
    EXPECT_EQ(dialog.GetPeer(), nullptr);
    // No query is among the events: End() closes without asking, unlike the close box and Escape.
    EXPECT_EQ(dialog.codes, (std::vector<int32_t>{EventWindowCreated, EventWindowDestroying}));
    EXPECT_EQ(dialog.createdWords, std::vector<int32_t>{-1});

    // Ended from its created event, it is never shown and runs no loop.
    dialog.codes.clear();
    // No script is queued for the next Create, since End() in the created event has to keep the
    // loop from starting. The reaction returns false, so the dialog's own handling of that event
    // is left out too.
    dialog.reaction = [&](int32_t code, void*) {
        if (code == EventWindowCreated)
            dialog.End();
        return false;
    };
    EXPECT_TRUE(dialog.Create(Params(0), DialogModal));
    EXPECT_EQ(dialog.codes, (std::vector<int32_t>{EventWindowCreated, EventWindowDestroying}));
    EXPECT_EQ(screen->FailedModalLoops(), 0);

    // Both modes at once are refused and leave no native side.
    EXPECT_FALSE(dialog.Create(Params(0), DialogModal | DialogModeless));
    EXPECT_EQ(dialog.GetPeer(), nullptr);
}

TEST_F(Dialogs, NestedModalDialogsEndInnermostFirst)
{
    Probe outer, inner;
    std::vector<std::string> steps;
    // Scripts are used in the order they are queued. This one runs in the outer dialog's loop; the
    // next runs in the loop that inner.Create starts from within this one.
    screen->ScriptModalLoop([&] {
        steps.push_back("outer runs");
        WindowParams params = Params(ParamParent);
        params.parent = &outer;
        EXPECT_TRUE(inner.Create(params, DialogModal));
        steps.push_back("inner returned");
        // The outer dialog was told to end while the inner one ran, yet its window must still
        // exist here, because its own loop has not returned.
        EXPECT_TRUE(screen->Exists(outer.GetHandle()));
        EXPECT_EQ(inner.GetPeer(), nullptr);
    });
    screen->ScriptModalLoop([&] {
        steps.push_back("inner runs");
        EXPECT_EQ(screen->GetKind(inner.GetHandle()), window::WindowKind::Transient);
        EXPECT_EQ(screen->GetParent(inner.GetHandle()), outer.GetHandle());
        EXPECT_EQ(screen->Topmost(), inner.GetHandle());
        // Ending the outer dialog here waits for the inner one to return.
        outer.End();
        // Neither dialog has its close permissions set, so this relies on the default letting
        // Escape through.
        Escape(inner);
    });
    EXPECT_TRUE(outer.Create(Params(0), DialogModal));
    EXPECT_EQ(steps, (std::vector<std::string>{"outer runs", "inner runs", "inner returned"}));
    EXPECT_EQ(outer.GetPeer(), nullptr);
    EXPECT_EQ(screen->FailedModalLoops(), 0);
    EXPECT_EQ(outer.codes, (std::vector<int32_t>{EventWindowCreated, EventWindowDestroying}));
    EXPECT_EQ(std::count(inner.codes.begin(), inner.codes.end(), EventCancelQuery), 1);
}

TEST_F(Dialogs, AModalDialogHoldsTheInputOfItsOwnerWhileItRuns)
{
    Owner owner;
    owner.Create(Params(ParamSize, {0, 0, 400, 300}));
    ASSERT_NE(owner.GetHandle(), 0u);
    // Drops the events of creating the owner, so that the checks below see only what reached it
    // during and after the dialogs.
    owner.codes.clear();
    Probe outer, inner;
    screen->ScriptModalLoop([&] {
        // Sent while only the outer dialog runs; the inner script sends it again one level deeper,
        // where the owner is no longer the direct parent of the running dialog.
        CloseBox(owner);
        WindowParams params = Params(ParamParent);
        params.parent = &outer;
        EXPECT_TRUE(inner.Create(params, DialogModal));
        // The inner dialog has returned: the outer one hears again.
        Escape(outer);
    });
    screen->ScriptModalLoop([&] {
        // Neither the outer dialog nor the window below it hears this.
        Escape(outer);
        CloseBox(outer);
        CloseBox(owner);
        CloseBox(inner);
    });
    WindowParams params = Params(ParamParent);
    params.parent = &owner;
    EXPECT_TRUE(outer.Create(params, DialogModal));
    EXPECT_EQ(screen->FailedModalLoops(), 0);
    EXPECT_EQ(owner.codes, std::vector<int32_t>{});
    // The single cancel query comes from the Escape sent after the inner dialog returned. The
    // Escape and the close request sent while it ran are discarded, not kept for later; otherwise
    // a second cancel query or a close query would stand here.
    EXPECT_EQ(outer.codes, (std::vector<int32_t>{EventWindowCreated, EventCancelQuery, EventWindowDestroying}));
    EXPECT_EQ(inner.codes, (std::vector<int32_t>{EventWindowCreated, EventCloseQuery, EventWindowDestroying}));
    // Once the dialogs are gone, the owner hears its close box again.
    CloseBox(owner);
    screen->Dispatch();
    EXPECT_EQ(owner.codes, std::vector<int32_t>{EventCloseQuery});
}

// A modal dialog that opens while a window of the layer holds the pointer
// takes it away: the grab goes (or the dialog could not be clicked), and
// the holder is told it lost the pointer and the focus, so that what it
// had captured lets go. Nobody else is told.
TEST_F(Dialogs, AModalDialogTakesThePointerFromItsHolder)
{
    Owner owner, other;
    owner.Create(Params(ParamSize, {0, 0, 400, 300}));
    other.Create(Params(ParamSize, {500, 0, 700, 300}));
    ASSERT_NE(owner.GetHandle(), 0u);
    owner.Show(true);
    other.Show(true);
    // Delivers what showing the windows has queued before the lists are cleared, so that it cannot
    // turn up later among the events of the dialog.
    screen->Dispatch();
    owner.CaptureMouse();
    ASSERT_EQ(screen->Grabbed(), owner.GetHandle());
    owner.codes.clear();
    other.codes.clear();
    Probe dialog;
    // Starts as something other than 0, so that a 0 after the loop proves both that the script ran
    // and that the grab was gone by then.
    window::WindowId grabbedInside = 1;
    screen->ScriptModalLoop([&] {
        grabbedInside = screen->Grabbed();
        CloseBox(dialog);
    });
    WindowParams params = Params(ParamParent);
    params.parent = &owner;
    EXPECT_TRUE(dialog.Create(params, DialogModal));
    EXPECT_EQ(screen->FailedModalLoops(), 0);
    EXPECT_EQ(grabbedInside, 0u);
    // The order counts: the holder first hears that the capture is lost, then that the focus is.
    EXPECT_EQ(owner.codes, (std::vector<int32_t>{EventCaptureLost, EventFocusLost}));
    EXPECT_EQ(other.codes, std::vector<int32_t>{});
    EXPECT_EQ(GetInputOwners().capture, 0u);

    // Nobody holding it: nobody is told.
    owner.codes.clear();
    // A script serves one loop, so the second Create needs its own. The first run has already
    // taken the pointer from the owner, and nothing captures it again.
    screen->ScriptModalLoop([&] { CloseBox(dialog); });
    EXPECT_TRUE(dialog.Create(params, DialogModal));
    EXPECT_EQ(owner.codes, std::vector<int32_t>{});
}

// Files another program drops on the owner while its dialog runs would
// enter the owner's handlers from inside the dialog: a drop waiting from
// before is dropped, and a drag over the owner is refused.
TEST_F(Dialogs, AModalDialogHoldsFilesDroppedOnItsOwner)
{
    // Released here and again at the end, so that this test shares no drag state with those before
    // or after it.
    ReleaseDragState();
    RegisterDragFormat();
    Owner owner;
    owner.Create(Params(ParamSize, {0, 0, 400, 300}));
    ASSERT_NE(owner.GetHandle(), 0u);
    owner.AcceptDrops(ShellFileFormat);
    owner.codes.clear();
    const std::vector<std::string> names{"/tmp"};
    Probe dialog;
    screen->ScriptModalLoop([&] {
        EXPECT_FALSE(screen->InjectDrop(owner.GetHandle(), 5, 5, names));
        CloseBox(dialog);
    });
    // Accepted but not dispatched, so this drop is still waiting when Create starts the dialog's
    // loop.
    ASSERT_TRUE(screen->InjectDrop(owner.GetHandle(), 5, 5, names));
    WindowParams params = Params(ParamParent);
    params.parent = &owner;
    EXPECT_TRUE(dialog.Create(params, DialogModal));
    EXPECT_EQ(screen->FailedModalLoops(), 0);
    EXPECT_EQ(owner.codes, std::vector<int32_t>{});
    // Once the dialog is gone, drops reach the owner again.
    EXPECT_TRUE(screen->InjectDrop(owner.GetHandle(), 5, 5, names));
    screen->Dispatch();
    // One event for two accepted drops: the one that was waiting when the dialog opened is lost,
    // not postponed until the dialog has gone.
    EXPECT_EQ(owner.codes, std::vector<int32_t>{EventDragOver});
    ReleaseDragState();
}

TEST_F(Dialogs, ADialogDeletedInsideItsOwnLoopIsDeletedOnceAndItsWindowGoesAfterTheLoop)
{
    for (bool withNative : {false, true}) {
        Probe::deleted = 0;
        // The script deletes this object while its Create is still running. Create has to finish
        // without it: it still answers true and destroys the window once the loop returns. With
        // the flag set, the end of the window must not delete the front a second time.
        auto* dialog = new Probe;
        dialog->SetDeleteWithNativeWindow(withNative);
        window::WindowId handle = 0;
        screen->ScriptModalLoop([&] {
            handle = dialog->GetHandle();
            delete dialog;
            EXPECT_TRUE(screen->Exists(handle));
        });
        EXPECT_TRUE(dialog->Create(Params(0), DialogModal)) << withNative;
        EXPECT_EQ(Probe::deleted, 1) << withNative;
        EXPECT_FALSE(screen->Exists(handle)) << withNative;
        EXPECT_EQ(screen->FailedModalLoops(), 0) << withNative;
    }
    // Flagged for deletion with its native window, a dialog goes when it ends.
    Probe::deleted = 0;
    // Nothing here calls delete: the dialog deletes itself when its window goes, so the pointer
    // must not be used after Create returns.
    auto* dialog = new Probe;
    dialog->SetDeleteWithNativeWindow(true);
    screen->ScriptModalLoop([&] { CloseBox(*dialog); });
    EXPECT_TRUE(dialog->Create(Params(0), DialogModal));
    EXPECT_EQ(Probe::deleted, 1);
}

// The widget library draws a dialog on a child window that fills it: the
// child sits inside the dialog's window, not beside it, and goes with it.
TEST_F(Dialogs, AChildWindowOfADialogSitsInsideIt)
{
    for (uint32_t mode : {DialogModeless, DialogModal}) {
        Probe dialog;
        ChildWindow surface;
        window::WindowId surfaceId = 0;
        dialog.reaction = [&](int32_t code, void* data) {
            if (code == EventWindowCreated) {
                // The client size is already final in the created event. Form 500 makes it 320 by
                // 240, the geometry expected of the child below.
                Size size;
                dialog.GetSize(size, true);
                WindowParams params = Params(ParamParent | ParamSize | ParamClientSize | ParamBackground,
                                             {0, 0, size.width, size.height});
                params.parent = &dialog;
                surface.Create(params);
                surfaceId = surface.GetHandle();
            }
            // The qualified name goes straight to the base. A plain OnEvent call would enter
            // Probe's version again, and through it this reaction, without end.
            return dialog.Dialog::OnEvent(code, data);
        };
        auto look = [&] {
            ASSERT_NE(surfaceId, 0u);
            EXPECT_EQ(screen->GetKind(surfaceId), window::WindowKind::Child) << mode;
            EXPECT_EQ(screen->GetParent(surfaceId), dialog.GetHandle()) << mode;
            EXPECT_EQ(screen->GetGeometry(surfaceId), (window::Rect{0, 0, 320, 240})) << mode;
            EXPECT_TRUE(screen->IsShown(surfaceId)) << mode;
            dialog.End();
        };
        // For a modal dialog the checks have to be queued before Create, as its window is gone
        // when Create returns. For a modeless one they are called afterwards.
        if (mode == DialogModal)
            screen->ScriptModalLoop(look);
        ASSERT_TRUE(dialog.Create(FromResource(500), mode)) << mode;
        if (mode == DialogModeless)
            look();
        // Only the dialog was ended. The child's window goes with it, while the `surface` object
        // lives on with a handle of 0.
        EXPECT_FALSE(screen->Exists(surfaceId)) << mode;
        EXPECT_EQ(surface.GetHandle(), 0u) << mode;
    }
    EXPECT_EQ(screen->FailedModalLoops(), 0);
}

TEST_F(Dialogs, PlacesItsWindowByTemplateOrResource)
{
    // Must be set before the windows are made, as the expected rectangles include it. With nothing
    // given the client is 200 by 200 and the frame 204 by 222, so the frame starts at 500 - 102 =
    // 398 and 360 - 111 = 249, and the client at (400, 269).
    screen->SetFrame({2, 20, 2, 2});
    Window owner;
    owner.Create(Params(ParamSize | ParamPosition | ParamClientSize | ParamClientPosition, {100, 60, 500, 460}));
    ASSERT_NE(owner.GetHandle(), 0u);
    struct Case {
        const char* what;
        WindowParams params;
        uint32_t mode;
        bool owned;
        Rect client;
    };
    // Without an owner the frame goes to (300, 160) and the client starts 2 and 20 further in, at
    // (302, 180). With the owner the same numbers count from (100, 60), which gives (402, 240).
    WindowParams positioned = Params(ParamPosition | ParamSize, {300, 160, 400, 220});
    // Going through dialog units loses the odd pixel of a position and adds one to a size: offset
    // 301 becomes 150 units or 300 pixels, and width 101 becomes 51 units or 102 pixels. A
    // resource's position is not converted: 301 + 2 = 303.
    WindowParams oddly = Params(ParamPosition | ParamSize, {301, 161, 402, 222});
    // Centred: the frame's middle on the work area's (0, 20, 1000, 700).
    const Case cases[] = {
        {"nothing given", Params(0), DialogModal, false, {400, 269, 600, 469}},
        {"nothing given, owned", Params(0), DialogModal, true, {400, 269, 600, 469}},
        {"a position and size", positioned, DialogModal, false, {302, 180, 402, 240}},
        // Counted from the owner's client origin (100, 60).
        {"relative to the owner", positioned, DialogModal, true, {402, 240, 502, 300}},
        {"odd offsets and sizes", oddly, DialogModal, true, {402, 240, 504, 302}},
        {"resource, centred", FromResource(500), DialogModeless, true, {340, 249, 660, 489}},
        {"resource, modal", FromResource(500), DialogModal, true, {340, 249, 660, 489}},
        {"resource at a screen position", FromResource(500, ParamPosition | ParamSize, {301, 161, 302, 162}),
         DialogModeless, true, {303, 181, 623, 421}},
        {"resource of version 3", FromResource(503), DialogModeless, false, {450, 344, 551, 395}},
        {"resource without stored size", FromResource(502), DialogModeless, false, {350, 269, 650, 469}},
        {"resource of version 1", FromResource(501), DialogModeless, false, {350, 269, 650, 469}},
    };
    for (const Case& c : cases) {
        Probe dialog;
        // A copy, because the table is constant and the owner is added only for some cases.
        WindowParams params = c.params;
        if (c.owned) {
            params.mask |= ParamParent;
            params.parent = &owner;
        }
        Rect client;
        // Child is expected in none of the cases, so a script that never ran would be noticed.
        window::WindowKind kind = window::WindowKind::Child;
        auto look = [&] {
            client = Client(dialog);
            kind = screen->GetKind(dialog.GetHandle());
            EXPECT_EQ(screen->GetParent(dialog.GetHandle()), c.owned ? owner.GetHandle() : 0) << c.what;
            dialog.End();
        };
        if (c.mode == DialogModal)
            screen->ScriptModalLoop(look);
        ASSERT_TRUE(dialog.Create(params, c.mode)) << c.what;
        if (c.mode == DialogModeless)
            look();
        EXPECT_EQ(client, c.client) << c.what;
        EXPECT_EQ(kind, c.owned ? window::WindowKind::Transient : window::WindowKind::TopLevel) << c.what;
        // The parent can still be asked for after the dialog has ended, although its native side
        // is gone.
        EXPECT_EQ(dialog.GetParent(), c.owned ? &owner : nullptr) << c.what;
        EXPECT_EQ(dialog.GetPeer(), nullptr) << c.what;
    }
    EXPECT_EQ(screen->FailedModalLoops(), 0);
}

TEST_F(Dialogs, AChildWindowHandsTheDialogToItsTopLevelWindow)
{
    Window top;
    top.Create(Params(ParamSize | ParamPosition, {100, 60, 500, 460}));
    EmbeddedWindow child;
    WindowParams childParams = Params(ParamParent);
    childParams.parent = &top;
    child.Create(childParams);
    ASSERT_NE(child.GetHandle(), 0u);
    Probe dialog;
    WindowParams params = FromResource(500, ParamParent);
    params.parent = &child;
    ASSERT_TRUE(dialog.Create(params, DialogModeless));
    // On the screen the dialog belongs to the top-level window, since that is what it is placed
    // above, but its front still names the child it was given as its parent.
    EXPECT_EQ(screen->GetKind(dialog.GetHandle()), window::WindowKind::Transient);
    EXPECT_EQ(screen->GetParent(dialog.GetHandle()), top.GetHandle());
    EXPECT_EQ(dialog.GetParent(), &child);
}

TEST_F(Dialogs, AModelessDialogIsDestroyedByEndCloseAndItsFrontAndWithItsOwner)
{
    struct Case {
        const char* what;
        std::function<void(Probe&, Window&)> act;
    };
    const Case cases[] = {
        {"End", [](Probe& dialog, Window&) { dialog.End(); }},
        {"Close", [](Probe& dialog, Window&) { EXPECT_TRUE(dialog.Close()); }},
        {"its owner goes", [](Probe&, Window& owner) { owner.Close(); }},
    };
    for (const Case& c : cases) {
        Window owner;
        owner.Create(Params(ParamSize, {0, 0, 300, 300}));
        Probe dialog;
        WindowParams params = FromResource(500, ParamParent | ParamTitle);
        params.parent = &owner;
        params.SetTitle("Settings");
        ASSERT_TRUE(dialog.Create(params, DialogModeless)) << c.what;
        window::WindowId handle = dialog.GetHandle();
        EXPECT_EQ(screen->GetTitle(handle), "Settings") << c.what;
        EXPECT_TRUE(screen->IsShown(handle)) << c.what;
        // Nothing is dispatched after this: each of the three ways has to destroy the window
        // before it returns.
        c.act(dialog, owner);
        EXPECT_FALSE(screen->Exists(handle)) << c.what;
        EXPECT_EQ(dialog.GetPeer(), nullptr) << c.what;
        // The list shows that none of the three ways asks a close or cancel query first.
        EXPECT_EQ(dialog.codes, (std::vector<int32_t>{EventWindowCreated, EventWindowDestroying})) << c.what;
    }
    // Deleting the front destroys its open dialog.
    window::WindowId handle = 0;
    {
        // The block ends the dialog's life while its window is open; the handle is kept outside
        // for the check.
        Probe dialog;
        ASSERT_TRUE(dialog.Create(FromResource(500), DialogModeless));
        handle = dialog.GetHandle();
    }
    EXPECT_FALSE(screen->Exists(handle));
}

TEST_F(Dialogs, ADialogWithoutItsResourceIsNotMade)
{
    struct Case {
        const char* what;
        uint16_t id;
        uint32_t mode;
    };
    // The cut form goes through the modal path, so both modes are tried with a missing resource
    // and with a bad one. The modal cases queue no script, because a refused dialog must not reach
    // its loop.
    const Case cases[] = {
        {"modeless, no resource", 499, DialogModeless},
        {"modal, no resource", 499, DialogModal},
        {"not a form", 520, DialogModeless},
        {"an unknown form version", 506, DialogModeless},
        {"a form of no width", 510, DialogModeless},
        {"a form wider than a window can be", 511, DialogModeless},
        {"a form cut short", 512, DialogModal},
    };
    for (const Case& c : cases) {
        Probe dialog;
        EXPECT_FALSE(dialog.Create(FromResource(c.id), c.mode)) << c.what;
        EXPECT_EQ(dialog.GetPeer(), nullptr) << c.what;
        // Not even the created event is sent: the form is checked before the dialog has a window
        // to report.
        EXPECT_TRUE(dialog.codes.empty()) << c.what;
        // The front is free for another try.
        EXPECT_TRUE(dialog.Create(FromResource(500), DialogModeless)) << c.what;
        dialog.End();
    }
    // A modeless dialog is always made from its resource.
    Probe dialog;
    EXPECT_FALSE(dialog.Create(Params(0), DialogModeless));
    EXPECT_EQ(screen->FailedModalLoops(), 0);
}

TEST_F(Dialogs, LongTitlesAreCutAt255Characters)
{
    // The limit also holds for a dialog made from a resource, and is read back here from the
    // native window instead of from a template.
    std::string title(300, 'x');
    Probe dialog;
    WindowParams params = FromResource(500);
    params.SetTitle(title.c_str());
    ASSERT_TRUE(dialog.Create(params, DialogModeless));
    EXPECT_EQ(screen->GetTitle(dialog.GetHandle()), title.substr(0, 255));
}

} // namespace DialogTestScope
} // namespace
