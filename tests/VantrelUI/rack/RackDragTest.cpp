// Drags over the rack, as the window hands them over: the ghost of a slot
// view dragged to another place of its page shows above everything and
// follows the mouse, and files dragged from the browser load into the
// slots dropped on.
#include "tests/VantrelUI/rack/RackTesting.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "VantrelUI/forms/EditorDragFormats.h"
#include "VantrelUI/frame/FileTypeRegistration.h"
#include "engine/model/Instrument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using HeaderTesting::Scripted;
using RackTesting::Rack;

namespace {

class RackDrag : public Rack {
protected:
    // The injected motion is dispatched before returning, so callers can check the list's state on
    // the next line.
    void Move(OV::UIA::Point at)
    {
        screen->InjectMotion(window->GetHandle(), at.x, at.y);
        screen->Dispatch();
    }
    void Button(OV::UIA::Point at, bool pressed)
    {
        screen->InjectButton(window->GetHandle(), 1, pressed, at.x, at.y);
        screen->Dispatch();
    }
    // A rectangle of the list in the window's coordinates.
    OV::UIA::Rect InWindow(InstList& list, OV::UIA::Rect rect) const
    {
        // The conversion changes its argument in place. The rectangle is taken by value, so the
        // caller's own copy stays in list coordinates.
        list.RectToWindow(rect);
        return rect;
    }
};

// All four edges move by the same amounts, so the size is kept. Comparing with this rectangle
// checks the ghost's place and its size at once.
OV::UIA::Rect Shifted(const OV::UIA::Rect& rect, int32_t dx, int32_t dy)
{
    return {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}

} // namespace

TEST_F(RackDrag, TheGhostOfADraggedViewFollowsTheMouseAboveEverythingUntilTheRelease)
{
    for (int32_t s : {0, 1, 2})
        Occupy(s * 128, "Row");
    NotifyMulti();
    InstList& list = *List(0);
    const OV::VGX::LabelControl& ghost = list.GetGhost();
    const OV::VGX::Form& overlay = controller->GetOverlay();
    // Taken before the drag starts, this rectangle is the fixed base from which each later ghost
    // position is worked out.
    const OV::UIA::Rect view = InWindow(list, list.GetSlotView(0)->GetRect());
    // Pressed on the one-line view's background, between its edit switch
    // and its slot menu.
    const OV::UIA::Point press{view.left + 47, view.top + 10};

    Move(press);
    Button(press, true);
    // Four pixels of travel leave the list armed with no ghost, while the first step below, five
    // pixels from the press, starts the drag. The pair pins the start distance between the two.
    Move({press.x, press.y + 4});
    EXPECT_EQ(list.GetDragState(), int32_t(InstList::Armed));
    EXPECT_NE(ghost.GetOwner(), &overlay) << "no ghost before the drag starts";

    // The mouse keeps its place on the ghost, which is as large as the view.
    struct Step {
        int32_t dx, dy;
    };
    // Each step is an offset from the press point, not from the step before. After {30, 40}, the
    // step {-3, 120} expects the ghost at the view's place moved by -3 and 120, not by 27 and 160.
    for (const Step& step : {Step{0, 5}, Step{30, 40}, Step{-3, 120}}) {
        SCOPED_TRACE(testing::Message() << step.dx << ", " << step.dy);
        Move({press.x + step.dx, press.y + step.dy});
        EXPECT_EQ(list.GetDragState(), 0);
        EXPECT_EQ(ghost.GetOwner(), &overlay) << "shown above everything";
        EXPECT_TRUE(overlay.IsShown());
        EXPECT_EQ(ghost.GetRect(), Shifted(view, step.dx, step.dy));
        EXPECT_EQ(ghost.item.GetPictureId(), InstList::GhostPicture);
    }

    // Released (before the gap closed, so nothing moves): the ghost is gone.
    Button({press.x - 3, press.y + 120}, false);
    EXPECT_EQ(list.GetDragState(), int32_t(InstList::Idle));
    EXPECT_NE(ghost.GetOwner(), &overlay);
    EXPECT_FALSE(overlay.IsShown());
}

namespace {

class RackBrowserDrops : public Rack {
protected:
    void SetUp() override
    {
        Rack::SetUp();
        // A failed assertion in the base SetUp only returns from that function, so it has to be
        // looked for here before its objects are used.
        if (HasFatalFailure())
            return;
        RegisterFileTypes();
        // The files are written by an engine of their own, which keeps the rack under test free of
        // these instruments.
        auto writer = MakeEngine();
        Instrument* instrument = AddInstrument(*writer, 0);
        instrument->EnsureGroup();
        // One instrument is renamed and saved three times, giving three files that the tests can
        // tell apart by instrument name after loading.
        for (const char* name : {"One", "Two", "Three"}) {
            instrument->name = String(name);
            patches.push_back(scratch / (std::string(name) + ".vqi"));
            ASSERT_EQ(writer->WriteInstrumentFile(0, NativePath(patches.back())), 0);
        }
        // A fresh engine is needed for the multi: the first one still holds the instrument last
        // named "Three" in slot 0.
        writer = MakeEngine();
        for (int32_t s : {0, 1}) {
            Instrument* member = AddInstrument(*writer, s * 128);
            member->EnsureGroup();
            member->name = String(("Multi " + std::to_string(s)).c_str());
        }
        ASSERT_EQ(writer->SavePatch(-1, NativePath(multi), Path(), 0, false, -1), 0);
        for (const char* name : {"a.wav", "b.wav"}) {
            tones.push_back(scratch / name);
            WriteTestWav(tones.back(), 44100, 1, std::vector<int16_t>(64, 1000));
        }
    }
    // The rack is torn down while the file types are still registered, the reverse of the order in
    // SetUp.
    void TearDown() override
    {
        Rack::TearDown();
        UnregisterFileTypes();
    }
    // The middle of a slot's view in the window.
    OV::UIA::Point ViewPoint(int32_t row) const
    {
        OV::UIA::Rect rect = List(0)->GetSlotView(row)->GetRect();
        List(0)->RectToWindow(rect);
        return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    }

    // Members are initialized in the order of declaration, and the multi's path is built from the
    // folder, so the folder must stay declared above it.
    ScratchFolder scratch;
    std::vector<std::string> patches;
    const std::string multi = scratch / "two.vqm";
    std::vector<std::string> tones;
};

} // namespace

TEST_F(RackBrowserDrops, PatchesAMultiOrSamplesFromTheBrowserLoadWhereDropped)
{
    struct Item {
        std::string file;
        int16_t kind;
    };
    struct Case {
        const char* what;
        std::vector<Item> items;
        bool accepted;
        std::vector<int32_t> occupied;
        std::vector<std::string> names; // of the occupied slots
    };
    // The item's kind decides, not the file's extension: patches[0] loads as kind 9 but is refused
    // as kind 8. Patches take precedence over samples, so in the first case the wave file between
    // them uses up no slot and the three patches fill 5, 6 and 7, replacing "Target". A multi in
    // turn leaves out the patches around it and replaces the whole rack. An empty name list marks
    // the case checked by its zones instead.
    const Case cases[] = {
        {"patches of every patch kind load into the slot dropped on and the next",
         {{patches[0], 9}, {tones[0], 3}, {patches[1], 43}, {patches[2], 37}}, true, {5, 6, 7},
         {"One", "Two", "Three"}},
        {"a multi among patches loads alone", {{patches[0], 20}, {multi, 40}, {patches[1], 20}}, true, {0, 1},
         {"Multi 0", "Multi 1"}},
        {"samples alone make one instrument in the slot", {{tones[0], 2}, {tones[1], 6}}, true, {5}, {}},
        {"items of other kinds are refused", {{patches[0], 8}, {patches[1], 38}, {tones[0], 7}}, false, {5},
         {"Target"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with "Target" alone in slot 5, since the drop before it may have filled
        // other slots or replaced the rack.
        engine->rack.Reset();
        Occupy(5 * 128, "Target");
        NotifyMulti();
        BrowserDragItems items;
        for (const Item& item : c.items)
            items.push_back({NativePath(item.file), item.kind});
        const OV::UIA::Point at = ViewPoint(5);
        OV::UIA::Point origin{0, 0};
        // Converting the point 0, 0 yields the rack's own offset in the window. The hover event is
        // given in the rack's coordinates and the drop in the window's. With the rack at 10, 60
        // and the view's middle at 100, 200, the hover carries 90, 140 and the drop 100, 200.
        RackView()->PointToWindow(origin);
        // The event holds only a pointer to the items, so the list has to live until the drop has
        // been handled.
        OV::UIA::DragEvent over{GetFileDragFormat(), &items, 0, at.x - origin.x, at.y - origin.y, nullptr, 0};
        Scripted::Clear();
        EXPECT_EQ(RackView()->OnEvent(OV::UIA::EventDragOver, &over), c.accepted);
        EXPECT_EQ(over.accepting, c.accepted ? RackView() : nullptr);
        EXPECT_EQ(OccupiedSlots(), std::vector<int32_t>{5}) << "hovering loads nothing";
        // The answer is queued for every case, though a case may ask nothing. One left over is
        // removed by the clear in the next round.
        Scripted::buttons = {0}; // Yes: the multi replaces the rack
        OV::UIA::DragEvent drop{GetFileDragFormat(), &items, 0, at.x, at.y, nullptr, 0};
        EXPECT_EQ(RackView()->OnEvent(OV::UIA::EventDrop, &drop), c.accepted);
        EXPECT_EQ(OccupiedSlots(), c.occupied);
        // Names and occupied slots are matched by position: in the multi case "Multi 1" belongs to
        // slot 1, address 128.
        for (size_t i = 0; i < c.names.size(); ++i)
            EXPECT_STREQ(engine->GetInstrumentName(c.occupied[i] * 128).Text(), c.names[i].c_str());
        // The two samples must end up as two zones of a single instrument, not as two instruments.
        if (c.names.empty())
            EXPECT_EQ(engine->rack.GetInstrument(5 * 128)->GetZoneCount(), 2);
    }
}

TEST_F(RackBrowserDrops, AModuleDragIsNoFileDragWhateverItCarries)
{
    BrowserDragItems items{{NativePath(patches[0]), 20}};
    Occupy(5 * 128, "Target");
    NotifyMulti();
    const OV::UIA::Point at = ViewPoint(5);
    OV::UIA::Point origin{0, 0};
    RackView()->PointToWindow(origin);
    // The data is a list with a real patch file, and only the format differs from a file drag. The
    // rack must decide by the format before it looks at the items, so both events return false and
    // slot 5 keeps its instrument.
    OV::UIA::DragEvent over{GetModuleDragFormat(), &items, 0, at.x - origin.x, at.y - origin.y, nullptr, 0};
    EXPECT_FALSE(RackView()->OnEvent(OV::UIA::EventDragOver, &over));
    OV::UIA::DragEvent drop{GetModuleDragFormat(), &items, 0, at.x, at.y, nullptr, 0};
    EXPECT_FALSE(RackView()->OnEvent(OV::UIA::EventDrop, &drop));
    EXPECT_STREQ(engine->GetInstrumentName(5 * 128).Text(), "Target");
}
