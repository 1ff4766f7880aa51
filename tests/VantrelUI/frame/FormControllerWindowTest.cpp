// Form controllers in a window of the headless window system: the
// selection frame drawn with the module's own frame picture, clicks that
// toggle it and keep it exclusive, and Delete and Backspace reaching the
// controller whose frame shows.
#include "resources/ModuleResources.h"
#include "tests/VantrelUI/frame/FrameTesting.h"
#include "engine/model/Zone.h"
#include "tests/engine/EngineFixture.h"
#include "tests/vgx/Framework/HeadlessLayer.h"
#include "tests/vgx/ModuleResources.h"
#include "uia/src/windows/Window.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Framework/Window.h"
#include "vgx/src/Resources/ResourceContainer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace FrameWindowTesting {

using FrameTesting::Log;
using FrameTesting::Subscriber;

// Controllers stacked in a window, each its own background colour.
class FrameWindow : public WidgetTesting::HeadlessLayer {
protected:
    // Every controller placed is 120 by 40, so the n-th one, counted from 0, covers the rows from
    // n * 40 up to n * 40 + 39. The tests derive their points from this: y = Height + 20 = 60 is
    // the middle of the second controller, 2 * Height + 20 = 100 the middle of the third.
    static constexpr int32_t Width = 120, Height = 40;
    // The border of the module's selection-frame picture.
    static constexpr uint32_t FrameColour = 0xFF3A8FD0;

    void SetUp() override
    {
        HeadlessLayer::SetUp();
        for (const os::Resource& resource : ModuleResourceTable())
            SetModuleResource(resource.type, resource.id,
                              std::string(reinterpret_cast<const char*>(resource.data), resource.size));
        ASSERT_TRUE(resources.Open(1, 1));
        window = std::make_unique<OV::VGX::Window<OV::UIA::Window>>();
        window->SetResourceContainer(&resources);
    }
    void TearDown() override
    {
        // The window's manager holds plain pointers to the controllers, so the forms are taken out
        // before the vector deletes them. The controllers go before the hub they registered with,
        // and the resources close after the window and the controllers that were given a pointer
        // to them.
        window->Close();
        window->GetManager()->RemoveAllForms();
        window.reset();
        controllers.clear();
        context.reset();
        resources.Close();
        HeadlessLayer::TearDown();
    }

    // Realized inside the hub's lock, registered under kind 4 and placed
    // below the controllers placed before.
    Subscriber* Place(const std::string& name, int32_t editAddress, uint32_t colour, bool frame)
    {
        auto controller = std::make_unique<Subscriber>(log, name, editAddress);
        controller->SetResourceContainer(&resources);
        controller->SetSize({Width, Height});
        controller->SetBackgroundColor(colour);
        context->Lock();
        controller->Realize();
        context->Unlock();
        // Kind 4 is what follows the slash in the log, as in "A:2/4".
        controller->Register(4);
        window->GetManager()->AddFormBelow(controller.get(), true);
        if (frame)
            controller->EnableSelectionFrame(true);
        // Moving the unique_ptr leaves the controller where it is, so the pointer the window was
        // given above and the one returned stay valid when the vector grows.
        controllers.push_back(std::move(controller));
        return controllers.back().get();
    }
    void Open()
    {
        OV::UIA::WindowParams params;
        params.mask = OV::UIA::ParamSize | OV::UIA::ParamPosition | OV::UIA::ParamClientSize;
        // The tests click and read pixels far outside these 10 by 10, so they rely on the window
        // having taken the size of its forms by the end of Open. Controllers are therefore placed
        // before it is called.
        params.rect = {0, 0, 10, 10};
        window->Create(params);
        window->Show(true);
        window->GetManager()->Update(nullptr);
        ASSERT_NE(window->GetHandle(), 0u);
    }
    // A left press and release at the point of the window.
    void Click(int32_t x, int32_t y)
    {
        screen->InjectButton(window->GetHandle(), 1, true, x, y);
        screen->InjectButton(window->GetHandle(), 1, false, x, y);
        screen->Dispatch();
    }
    void Key(uint32_t keycode, uint32_t keysym)
    {
        screen->InjectKey(window->GetHandle(), keycode, keysym, true);
        screen->InjectKey(window->GetHandle(), keycode, keysym, false);
        screen->Dispatch();
    }
    uint32_t Pixel(int32_t x, int32_t y) const
    {
        window::WindowId id = window->GetHandle();
        window::Rect geometry = screen->GetGeometry(id);
        // The pixels lie row by row: in a window 120 wide, (8, 60) is element 60 * 120 + 8 = 7208.
        // Nothing checks the range, so the point must lie inside the window.
        return screen->GetPixels(id)[size_t(y) * size_t(geometry.Width()) + size_t(x)];
    }
    // The hub's part of the editor's tick.
    void DeliverNotifications() { context->DeliverPendingNotifications(true); }

    // Each Subscriber keeps a reference to this log, so it is declared ahead of the controllers
    // and outlives them.
    Log log;
    FrameTesting::RecordingOwner owner;
    // The initializer takes the owner's address, so the owner has to be declared above.
    std::unique_ptr<GuiContext> context = std::make_unique<GuiContext>(&owner);
    OV::VGX::ResourceContainer resources;
    std::unique_ptr<OV::VGX::Window<OV::UIA::Window>> window;
    std::vector<std::unique_ptr<Subscriber>> controllers;
};

// Takes every key down.
class KeyTaker : public OV::VGX::Control {
public:
    bool OnEvent(int32_t code, void* data) override
    {
        // For a key down the base class is not asked at all; other events take their usual way.
        return code == OV::UIA::EventKeyDown || Control::OnEvent(code, data);
    }
};

// An instrument without zones counts as having none selected.
inline bool AnyZoneSelected(const Instrument& instrument)
{
    for (const Zone* zone : instrument.zones)
        if (zone->selected)
            return true;
    return false;
}

} // namespace FrameWindowTesting

using FrameTesting::Log;
using FrameTesting::Subscriber;
using FrameWindowTesting::FrameWindow;

TEST_F(FrameWindow, AClickShowsTheFrameAloneClearsTheZoneSelectionAndTellsTheOthers)
{
    auto engine = MakeEngine();
    context->SetEngine(engine.get());
    std::vector<Instrument*> instruments;
    // Two instruments, at 0 and 389, so that clearing only the first would be noticed. Each gets a
    // selected zone and a master zone of 0, which makes the later "not selected" and -1 real
    // changes.
    for (int32_t address : {0, 3 * 128 + 5}) {
        Instrument* instrument = AddInstrument(*engine, address);
        instrument->EnsureGroup();
        instrument->GetZone(instrument->AddZone(0))->selected = true;
        instrument->masterZoneIdx = 0;
        instruments.push_back(instrument);
    }

    Subscriber* a = Place("A", 1, 0xFF202020, true);
    Subscriber* b = Place("B", 2, 0xFF404040, true);
    Subscriber* plain = Place("plain", 3, 0xFF606060, false);
    Open();
    EXPECT_FALSE(a->IsSelectionFrameShown()) << "a new frame is hidden";
    // The right and bottom edges are exclusive: the frame covers the columns 8 to 111, which is
    // why its right border is looked for at Width - 9 = 111 and the plain background at Width - 8
    // = 112.
    const OV::UIA::Rect frameRect{8, 0, Width - 8, Height};
    EXPECT_EQ(a->GetSelectionFrame()->GetRect(), frameRect);

    // B's frame shows; the zones of every instrument are deselected and
    // B's address goes to the others at the next tick.
    Click(60, Height + 20);
    EXPECT_TRUE(b->IsSelectionFrameShown());
    EXPECT_EQ(b->toggles, 1);
    for (const Instrument* instrument : instruments) {
        EXPECT_FALSE(FrameWindowTesting::AnyZoneSelected(*instrument));
        EXPECT_EQ(instrument->masterZoneIdx, -1);
    }
    // The click only leaves the notification pending; nobody hears it until the hub delivers.
    EXPECT_TRUE(log.empty());
    DeliverNotifications();
    // The address is B's edit address 2, and the controller registered last hears it first.
    EXPECT_EQ(log, (Log{"plain:2/4", "A:2/4"})) << "B is not told of its own selection";

    // Painted with the frame picture: its border 8 pixels in from each
    // side, its tint inside.
    Ticks(1);
    const int32_t top = Height;
    EXPECT_EQ(Pixel(8, top + 20), FrameColour);
    EXPECT_EQ(Pixel(Width - 9, top + 20), FrameColour);
    EXPECT_EQ(Pixel(60, top), FrameColour);
    EXPECT_EQ(Pixel(60, top + Height - 1), FrameColour);
    EXPECT_EQ(Pixel(7, top + 20), 0xFF404040u) << "outside the frame";
    EXPECT_EQ(Pixel(Width - 8, top + 20), 0xFF404040u);
    uint32_t tint = Pixel(60, top + 20);
    EXPECT_NE(tint, 0xFF404040u) << "tinted inside";
    // The low byte of B's background is 0x40 and that of the frame colour 0xD0, so a blend of the
    // two lies above 0x40.
    EXPECT_GT(tint & 0xFF, 0x40u) << "towards the frame's blue";
    EXPECT_EQ(Pixel(8, 20), 0xFF202020u) << "A shows no frame";

    // A click on A moves the frame there; another hides it again.
    Click(60, 20);
    EXPECT_TRUE(a->IsSelectionFrameShown());
    EXPECT_FALSE(b->IsSelectionFrameShown());
    Ticks(1);
    EXPECT_EQ(Pixel(8, 20), FrameColour);
    EXPECT_EQ(Pixel(8, top + 20), 0xFF404040u);
    Click(60, 20);
    EXPECT_FALSE(a->IsSelectionFrameShown());
    // One click showed A's frame and one hid it; B's click before them did not count for A.
    EXPECT_EQ(a->toggles, 2);
    Ticks(1);
    EXPECT_EQ(Pixel(8, 20), 0xFF202020u);

    // A click on a controller without frame deselects every selectable
    // one and leaves the frames alone.
    b->UpdateSelection(true);
    context->AddSelectable(a);
    context->AddSelectable(b);
    a->SetSelected(true);
    // The clicks before may have ended text entry too; from zero, the count belongs to the next
    // click alone.
    owner.endings = 0;
    Click(60, 2 * Height + 20);
    EXPECT_FALSE(a->IsSelected());
    EXPECT_EQ(owner.endings, 1);
    EXPECT_TRUE(b->IsSelectionFrameShown());
    EXPECT_EQ(plain->toggles, 0);
}

TEST_F(FrameWindow, OnlyALeftPressOrDoubleClickThatNoControlTookTogglesTheFrame)
{
    Subscriber* a = Place("A", 1, 0xFF202020, true);
    Open();
    const struct {
        const char* name;
        int32_t button, action;
        bool toggles;
    } cases[] = {
        {"left press", 1, 1, true},
        {"left double click", 1, 3, true},
        {"left release", 1, 2, false},
        {"right press", 2, 1, false},
        {"middle press", 4, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a hidden frame, so a shown frame afterwards means exactly that
        // this event toggled it.
        a->UpdateSelection(false);
        OV::UIA::MouseButtonEvent event{30, 20, 0, c.button, c.action};
        // The answer is false even when the frame toggles: the form acts on the press without
        // claiming it.
        EXPECT_FALSE(a->HandleEvent(OV::UIA::EventMouseButton, &event));
        EXPECT_EQ(a->IsSelectionFrameShown(), c.toggles);
    }

    // A control that takes the press keeps it from the form.
    struct PressTaker : OV::VGX::Control {
        bool OnEvent(int32_t code, void* data) override
        {
            return code == OV::UIA::EventMouseButton || Control::OnEvent(code, data);
        }
    };
    auto* taker = new PressTaker;
    // The control covers x 20 to 40 and y 10 to 30, so the click at (30, 20) meets it and the one
    // at (80, 20) only the form.
    taker->SetRect({20, 10, 40, 30});
    a->AddControl(taker);
    a->UpdateSelection(false);
    Click(30, 20);
    EXPECT_FALSE(a->IsSelectionFrameShown());
    Click(80, 20);
    EXPECT_TRUE(a->IsSelectionFrameShown()) << "beside the control";
}

TEST_F(FrameWindow, DeleteAndBackspaceReachOnKeyOnlyWhileTheFrameShowsAndNoControlTookThem)
{
    // These are the X11 keysyms of the two keys.
    constexpr uint32_t Delete = 0xFFFF, BackSpace = 0xFF08;
    const struct {
        const char* name;
        bool frame, shown, taker;
        uint32_t keycode, keysym;
        int keys;
    } cases[] = {
        {"Delete", true, true, false, 119, Delete, 1},
        {"Backspace", true, true, false, 22, BackSpace, 1},
        {"another key", true, true, false, 38, 'a', 0},
        {"frame hidden", true, false, false, 119, Delete, 0},
        {"no frame", false, false, false, 119, Delete, 0},
        {"a control took it", true, true, true, 119, Delete, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This one has a frame too but never shows it, so a key handed to every controller with a
        // frame would be counted here.
        Subscriber* other = Place("other", 1, 0xFF202020, true);
        Subscriber* view = Place("view", 2, 0xFF404040, c.frame);
        if (c.taker)
            view->AddControl(new FrameWindowTesting::KeyTaker);
        Open();
        view->UpdateSelection(c.shown);
        Key(c.keycode, c.keysym);
        EXPECT_EQ(view->keys, c.keys);
        EXPECT_EQ(other->keys, 0) << "its frame is hidden";
        // The same order as in TearDown: the window lets go of the forms before they are deleted.
        // The new window serves the next case, and after the last one TearDown, which expects a
        // window.
        window->Close();
        window->GetManager()->RemoveAllForms();
        controllers.clear();
        window = std::make_unique<OV::VGX::Window<OV::UIA::Window>>();
        window->SetResourceContainer(&resources);
    }
}

TEST_F(FrameWindow, TheFrameRectangleMovesByTheGivenEdgeOffsets)
{
    Subscriber* a = Place("A", 1, 0xFF202020, false);
    a->SetSelectionFrameRect(0, 0, 14, 0);
    EXPECT_EQ(a->GetSelectionFrame(), nullptr) << "nothing without a frame";
    a->EnableSelectionFrame(true);
    OV::VGX::LabelControl* frame = a->GetSelectionFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetId(), SelectionFrameId);
    EXPECT_EQ(frame->GetLayer(), 6u);
    a->SetSelectionFrameRect(0, 0, 14, 0);
    // The offsets are added to the edges {8, 0, 112, 40}: 112 + 14 = 126, which is Width + 6.
    EXPECT_EQ(frame->GetRect(), (OV::UIA::Rect{8, 0, Width + 6, Height})) << "widened to the right";
    a->SetSelectionFrameRect(-3, 2, -4, -5);
    // The offsets count from the original edges, not from the last call: the right edge is 112 - 4
    // = 108, where adding to the 126 from before would give 122.
    EXPECT_EQ(frame->GetRect(), (OV::UIA::Rect{5, 2, Width - 12, Height - 5}));
    a->EnableSelectionFrame(true);
    EXPECT_EQ(a->GetSelectionFrame(), frame) << "a second create keeps the frame";
}
