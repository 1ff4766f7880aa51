// The wave editor's scrolling waveform on the module's form 56 in a window
// of the headless window system, over a real engine: the first view of a
// zone fits its sample, each zone keeps its own zoom, the zoom limits in
// both directions and the loop edit mode, stored zooms that cannot divide,
// the notices passed on with a dragged marker kept in view, the zoom
// buttons of the bars, and the "Sample Updated" notice.
#include "VantrelUI/controls/SampleTimeScale.h"
#include "VantrelUI/forms/GuiContext.h"
#include "VantrelUI/panels/WaveFormForm.h"
#include "tests/VantrelUI/controls/ParameterControlsWindow.h"
#include "tests/VantrelUI/controls/ShownForm.h"
#include "tests/VantrelUI/frame/FrameTesting.h"
#include "tests/engine/SoundingEngine.h"
#include "tests/rtas/HeldOnThread.h"
#include "tests/support/ReturnsWithin.h"
#include "vgx/src/BuiltinControls.h"
#include "vgx/src/Detail/ControlEvents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace WaveFormFormTesting {

// The bars take 15 pixels off both sides of the frame, which leaves a view of 765 by 256. The
// ruler then takes 20 from the height, so at vertical zoom 1 the wave is 236 high. The zoom and
// scroll numbers in the tests below all follow from these sizes.
constexpr int32_t FormFrameWidth = 780, FormFrameHeight = 271, FormBar = 15;
constexpr int32_t FormViewWidth = FormFrameWidth - FormBar, FormViewHeight = FormFrameHeight - FormBar;
constexpr int32_t FormRulerHeight = 20;

// Holds two zones of different length over one engine, so that tests can switch the shown zone by
// setting masterZoneIdx and calling UpdateFromZone. The index into zones is the same as the zone
// index the instrument uses.
class WaveFormWindow : public ShownFormTesting::ShownForm {
protected:
    void SetUp() override
    {
        // A fatal assertion in the base SetUp returns from that function alone, so the failure has
        // to be asked for here before anything is built on it.
        ShownForm::SetUp();
        if (HasFatalFailure())
            return;
        // The notice is the library's own label.
        OV::VGX::RegisterBuiltinControlTypes();
        sounding = std::make_unique<SoundingEngine>();
        context->SetEngine(sounding->engine.get());
        // The first zone's 44100 frames and the second's 10000 give different fit zooms, 58 and
        // 14, so a zone showing the other's first view can be told apart.
        for (int32_t frames : {44100, 10000}) {
            Sample* sample = sounding->LoadStoredSample(1, frames, 16, [](int32_t f, int32_t) {
                return int16_t(f % 2 == 0 ? 8000 : -8000);
            });
            ASSERT_NE(sample, nullptr);
            zones.push_back(sounding->AddZone(sample, 0, 127, 60));
        }
        sounding->instrument->masterZoneIdx = 0;
        panel.address = 0;
        context->Lock();
        panel.Realize();
        context->Unlock();

        const std::string records = VANTREL_RESOURCE_RECORDS;
        SetModuleResource("FRM", 56, ReadBytes(records + "/FRM/56"));
        // The form pointer owns the object from the next line on. The raw pointer is kept because
        // the members used below belong to WaveFormForm, and it stays valid as long as form does.
        auto* wave = new WaveFormForm;
        form.reset(wave);
        window = std::make_unique<OV::VGX::Window<OV::UIA::Window>>();
        window->SetResourceContainer(&resources);
        ASSERT_EQ(window->GetManager()->AddFormFromResource(form.get(), 56, true), 1u);
        form->ResizeTo({FormFrameWidth, FormFrameHeight});
        OV::UIA::WindowParams params;
        params.mask = OV::UIA::ParamSize | OV::UIA::ParamPosition | OV::UIA::ParamClientSize;
        params.rect = {0, 0, FormFrameWidth, FormFrameHeight};
        window->Create(params);
        window->Show(true);
        id = window->GetHandle();
        wave->owner = &panel;
        // The lambda captures nothing and finds the fixture through its context argument, which
        // hides the member of the same name. That argument is the eventContext set below, so it
        // must stay a WaveFormWindow pointer for the cast to hold.
        wave->eventCallback = [](const WaveFormNotice& notice, void* context) {
            static_cast<WaveFormWindow*>(context)->heard.push_back(notice.kind);
        };
        wave->eventContext = this;
        waveForm = wave;
        ASSERT_NE(wave->GetDisplay(), nullptr);
        ASSERT_NE(wave->GetRuler(), nullptr);
        ASSERT_NE(wave->GetNotice(), nullptr);
        // The first layout needs the window, the owner panel and the current zone in place, so it
        // comes last. The tests start with zone 0 already laid out at its fit.
        wave->UpdateFromZone();
        window->GetManager()->Update(nullptr);
        Ticks(1);
    }
    void TearDown() override
    {
        // The base goes first, while the engine still exists. The context then lets go of the
        // engine before sounding destroys it, so it never holds a pointer to a dead engine.
        ShownForm::TearDown();
        context->SetEngine(nullptr);
        sounding.reset();
    }
    // A left click as the form's host hands it on, at a point of the frame.
    void Click(int32_t x, int32_t y)
    {
        // The last field tells the two events apart: 1 is the press and 2 the release.
        OV::UIA::MouseButtonEvent press{x, y, 0, 1, 1};
        waveForm->OnEvent(OV::UIA::EventMouseButton, &press);
        OV::UIA::MouseButtonEvent release{x, y, 0, 1, 2};
        waveForm->OnEvent(OV::UIA::EventMouseButton, &release);
    }
    int32_t DisplayWidth() const { return waveForm->GetDisplay()->GetRect().Width(); }
    // Scrolling towards the end of the sample makes this negative: -300 means that pixel 300 of
    // the wave is at the view's left edge.
    int32_t ScrollX() { return waveForm->GetScrollView().GetScrollPosition().x; }

    // Declared before context, which is built with its address, and therefore destroyed after it.
    FrameTesting::RecordingOwner owner;
    std::unique_ptr<GuiContext> context = std::make_unique<GuiContext>(&owner);
    ParameterControlsTesting::Panel panel;
    std::unique_ptr<SoundingEngine> sounding;
    std::vector<Zone*> zones;
    WaveFormForm* waveForm = nullptr;
    std::vector<int32_t> heard;
};

} // namespace WaveFormFormTesting

using WaveFormFormTesting::WaveFormWindow;
using namespace WaveFormFormTesting;

TEST_F(WaveFormWindow, AZoneShownFirstFitsItsSampleAndEveryZoneKeepsItsOwnZoom)
{
    ASSERT_EQ(waveForm->GetScrollView().GetViewRect().Width(), FormViewWidth);
    // 44100 / 765 is 57.6; adding 1 and cutting off the fraction gives 58 frames per pixel. The
    // wave is then 44100 / 58 = 760 pixels wide and fits the 765 of the view, where 57 would give
    // 773.
    const int32_t fit = int32_t(44100.0 / FormViewWidth + 1.0);
    EXPECT_EQ(zones[0]->zoomScaleX, fit);
    EXPECT_EQ(zones[0]->fitZoomScaleX, fit);
    EXPECT_FLOAT_EQ(zones[0]->zoomScaleY, 1.0f);
    EXPECT_EQ(DisplayWidth(), 44100 / fit);
    EXPECT_EQ(waveForm->GetDisplay()->GetRect().top, FormRulerHeight);
    EXPECT_EQ(waveForm->GetDisplay()->waveHeight, FormViewHeight - FormRulerHeight);
    EXPECT_EQ(waveForm->GetRuler()->referenceWidth, FormViewWidth);
    EXPECT_EQ(waveForm->GetShownZone(), 0);

    // Zoomed in and scrolled, then another zone and back.
    EXPECT_TRUE(waveForm->ZoomInHorizontal());
    EXPECT_TRUE(waveForm->ZoomInHorizontal());
    // Two halvings take the zoom from 58 to 29 and 14, so the wave is 3150 pixels wide and has
    // room to scroll by 300.
    waveForm->SetScrollPosition(-300, 0, false);
    const int32_t zoom = zones[0]->zoomScaleX;
    const float scroll = zones[0]->waveScrollX;
    // With a stored scroll of zero, the comparison after the return to this zone would prove
    // nothing.
    EXPECT_GT(scroll, 0.0f);
    sounding->instrument->masterZoneIdx = 1;
    waveForm->UpdateFromZone();
    EXPECT_EQ(zones[1]->zoomScaleX, int32_t(10000.0 / FormViewWidth + 1.0)) << "its own first view";
    sounding->instrument->masterZoneIdx = 0;
    waveForm->UpdateFromZone();
    EXPECT_EQ(zones[0]->zoomScaleX, zoom);
    EXPECT_FLOAT_EQ(zones[0]->waveScrollX, scroll);
    EXPECT_EQ(ScrollX(), -300) << "the stored fraction gives the position back";

    // No current zone: nothing laid out, no path kept.
    sounding->instrument->masterZoneIdx = -1;
    waveForm->UpdateFromZone();
    EXPECT_EQ(waveForm->GetShownZone(), -1);
    EXPECT_TRUE(waveForm->GetShownSamplePath().IsEmpty());
    EXPECT_FALSE(waveForm->ZoomInHorizontal());
    EXPECT_FALSE(waveForm->ZoomInVertical());
}

// The sample view is drawn anew when it shows another zone or another
// file; a layout of the same zone leaves it as it is.
TEST_F(WaveFormWindow, AnotherZoneOrSampleFileRedrawsTheViewAndTheSameZoneDoesNot)
{
    // The rows build on one another: zone 0 is shown from SetUp, and the file changes after the
    // view has come back to it.
    WaveFormDisplay* display = waveForm->GetDisplay();
    enum Change { Nothing, Zone0, Zone1, OtherFile };
    struct Step {
        const char* name;
        Change change;
        bool redrawn;
    } steps[] = {
        {"the same zone again", Nothing, false},      {"another zone", Zone1, true},
        {"that zone again", Nothing, false},          {"back to the first", Zone0, true},
        {"its sample from another file", OtherFile, true}, {"that file again", Nothing, false},
    };
    for (const Step& step : steps) {
        // Cleared in every row, so a bit set afterwards comes from this row's update.
        display->dirtyMask = 0;
        if (step.change == Zone0 || step.change == Zone1)
            sounding->instrument->masterZoneIdx = step.change == Zone0 ? 0 : 1;
        // The path is changed in place and the zone index stays 0, so the path is the one thing
        // that can tell the form to redraw.
        if (step.change == OtherFile)
            ASSERT_TRUE(zones[0]->sample->filePath.AddToLastName("b", true));
        waveForm->UpdateFromZone();
        EXPECT_EQ(display->dirtyMask != 0, step.redrawn) << step.name;
        EXPECT_FALSE(waveForm->GetShownSamplePath().IsEmpty()) << step.name;
    }
    EXPECT_TRUE(waveForm->GetShownSamplePath().Equals(zones[0]->sample->filePath));
}

TEST_F(WaveFormWindow, ZoomsStopAtOneFramePerPixelAtTheFitAndVerticallyAtSixtyFour)
{
    struct Case {
        int32_t from;
        bool in;
        int32_t to;
        bool changed;
    } cases[] = {
        {3, true, 1, true}, {2, true, 1, true}, {1, true, 1, false}, {20, false, 40, true}, {40, false, 58, true},
        {58, false, 58, false},
    };
    ASSERT_EQ(zones[0]->fitZoomScaleX, 58);
    for (const Case& c : cases) {
        // Written straight into the zone, so a row does not depend on the result of the one
        // before. Zooming in halves and rounds down, 3 to 1; zooming out doubles and is held at
        // the fit, 40 to 58 instead of 80.
        zones[0]->zoomScaleX = c.from;
        EXPECT_EQ(c.in ? waveForm->ZoomInHorizontal() : waveForm->ZoomOutHorizontal(), c.changed) << c.from;
        EXPECT_EQ(zones[0]->zoomScaleX, c.to) << c.from;
    }
    // A step multiplies by 1.75. The value before the last, 50.27, is still under 64 and so takes
    // one more step, to 87.96, where the zoom stops. The limit decides whether a step may start
    // and does not cap its result.
    std::vector<float> steps;
    while (waveForm->ZoomInVertical())
        steps.push_back(zones[0]->zoomScaleY);
    ASSERT_GE(steps.size(), 3u);
    EXPECT_FLOAT_EQ(steps[0], 1.75f);
    EXPECT_FLOAT_EQ(steps[1], 3.0625f);
    EXPECT_NEAR(steps[steps.size() - 2], 50.27f, 0.01f);
    EXPECT_NEAR(steps.back(), 87.96f, 0.01f);
    // The zoom scales the whole view height and the ruler is taken off afterwards: 256 * 87.96 -
    // 20 gives 22498.
    EXPECT_EQ(waveForm->GetDisplay()->GetRect().Height(),
              int32_t(double(FormViewHeight) * double(steps.back()) - FormRulerHeight));
    while (waveForm->ZoomOutVertical()) {
    }
    EXPECT_FLOAT_EQ(zones[0]->zoomScaleY, 1.0f);
    EXPECT_FALSE(waveForm->ZoomOutVertical());
}

TEST_F(WaveFormWindow, InLoopEditModeTheViewSpansTheWidthAndOnlyVerticalZoomWorks)
{
    sounding->instrument->loopEditMode = true;
    waveForm->UpdateFromZone();
    // Outside this mode the same zone is 760 pixels wide at its fit; here the width is the view's
    // 765 and does not come from the zoom.
    EXPECT_EQ(DisplayWidth(), FormViewWidth);
    const int32_t zoom = zones[0]->zoomScaleX;
    EXPECT_FALSE(waveForm->ZoomInHorizontal());
    EXPECT_FALSE(waveForm->ZoomOutHorizontal());
    EXPECT_EQ(zones[0]->zoomScaleX, zoom);
    EXPECT_TRUE(waveForm->ZoomInVertical());
    EXPECT_EQ(DisplayWidth(), FormViewWidth);
}

TEST_F(WaveFormWindow, StoredZoomsThatCannotDivideAreHeldToTheirRange)
{
    struct Case {
        const char* name;
        int32_t zoomX;
        float zoomY;
        int32_t wantX;
    } cases[] = {
        {"zoom 0", 0, 1.0f, 1},
        {"a negative zoom", -5, 1.0f, 1},
        {"past the fit", 1000, 1.0f, 58},
        {"vertical zoom 0", 10, 0.0f, 10},
        {"vertical zoom NaN", 10, std::numeric_limits<float>::quiet_NaN(), 10},
        {"vertical zoom infinite", 10, std::numeric_limits<float>::infinity(), 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zones[0]->zoomScaleX = c.zoomX;
        zones[0]->zoomScaleY = c.zoomY;
        waveForm->UpdateFromZone();
        EXPECT_EQ(zones[0]->zoomScaleX, c.wantX);
        // The corrected value is written back into the zone. NaN fails the comparison with 1, but
        // infinity passes it, which is why the expectation also asks for a finite value.
        EXPECT_EQ(zones[0]->zoomScaleY, c.zoomY >= 1.0f && std::isfinite(c.zoomY) ? c.zoomY : 1.0f);
        EXPECT_EQ(DisplayWidth(), 44100 / c.wantX);
    }
}

TEST_F(WaveFormWindow, NoticesGoToThePanelAndADraggedMarkerStaysInView)
{
    // At one frame per pixel the wave is far wider than the view, so the positions in the notices
    // can lie outside it.
    zones[0]->zoomScaleX = 1;
    waveForm->UpdateFromZone();
    ASSERT_EQ(DisplayWidth(), 44100);
    WaveFormDisplay* display = waveForm->GetDisplay();
    auto notify = [&](int32_t kind, int32_t x) {
        WaveFormNotice notice{OV::UIA::EventMouseMove, nullptr, kind, x, 40};
        display->NotifyListeners(OV::VGX::MessageCommitted, &notice, false);
    };
    // The view ends at 765, so it moves just far enough to show 2000 at its right edge: 765 - 2000
    // = -1235.
    notify(WaveFormDisplay::NoticeMarkerMoved, 2000);
    EXPECT_EQ(ScrollX(), FormViewWidth - 2000) << "the marker at the right edge";
    // The view now begins at 1235, so 100 lies to its left and becomes the left edge.
    notify(WaveFormDisplay::NoticeLoopMoved, 100);
    EXPECT_EQ(ScrollX(), -100) << "at the left edge";
    // 5000 is well outside the visible 100 to 865, so a press that scrolled would show in the
    // position.
    notify(WaveFormDisplay::NoticePress, 5000);
    EXPECT_EQ(ScrollX(), -100) << "a press scrolls nothing";
    EXPECT_EQ(heard, (std::vector<int32_t>{5, 2, 1}));
}

TEST_F(WaveFormWindow, TheBarsPlusAndMinusButtonsZoom)
{
    const OV::VGX::ScrollView& view = waveForm->GetScrollView();
    auto click = [&](OV::VGX::ScrollPart part) {
        // The rectangle is read anew for every click, since a zoom before it may have laid the
        // bars out again.
        const OV::UIA::Rect rect = view.GetPart(part).rect;
        Click((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    };
    const int32_t fit = zones[0]->zoomScaleX;
    click(OV::VGX::Button1Part);
    EXPECT_EQ(zones[0]->zoomScaleX, fit / 2);
    click(OV::VGX::Button2Part);
    // Here 58 goes to 29 and back to 58. With an odd fit the doubling would end one short of it,
    // which the minimum allows for.
    EXPECT_EQ(zones[0]->zoomScaleX, std::min(fit / 2 * 2, fit));
    click(OV::VGX::Button3Part);
    EXPECT_FLOAT_EQ(zones[0]->zoomScaleY, 1.75f);
    click(OV::VGX::Button4Part);
    EXPECT_FLOAT_EQ(zones[0]->zoomScaleY, 1.0f);
}

TEST_F(WaveFormWindow, TheUpdatedNoticeShowsCentredUntilTheNextClick)
{
    OV::VGX::Control* notice = waveForm->GetNotice();
    EXPECT_FALSE(notice->IsVisible()) << "hidden once realized";
    waveForm->ShowUpdatedNotice(true);
    EXPECT_TRUE(notice->IsVisible());
    const OV::UIA::Rect& rect = notice->GetRect();
    // Centred on the wave's own width of 760, not on the view's 765.
    EXPECT_EQ(rect.left, DisplayWidth() / 2 - rect.Width() / 2);
    Click(200, 100);
    EXPECT_FALSE(notice->IsVisible());
}

// A load on another thread holds the load lock (it may free the zones the
// view keeps its layout in). A scroll, as a held scroll arrow repeats it on
// the editor's tick, moves the view without waiting for the load and
// leaves the zone's stored position, which the form's next tick after the
// load stores; a layout skips its turn and that tick lays the view out.
TEST_F(WaveFormWindow, WhileALoadHoldsTheLockAScrollWaitsForNothingAndALayoutCatchesUpOnTheTick)
{
    EXPECT_TRUE(waveForm->ZoomInHorizontal());
    EXPECT_TRUE(waveForm->ZoomInHorizontal());
    waveForm->SetScrollPosition(-100, 0, false);
    const float stored = zones[0]->waveScrollX;
    ASSERT_GT(stored, 0.0f);
    {
        Engine& engine = *sounding->engine;
        // The lock is held until the end of this block, so a scroll that waited for it could not
        // return inside.
        HeldOnThread load([&] { engine.loadMutex.lock(); }, [&] { engine.loadMutex.unlock(); },
                          "the load lock was never free");
        ReturnsWithin([&] { waveForm->SetScrollPosition(-300, 0, false); });
        EXPECT_EQ(ScrollX(), -300) << "the view moves";
        EXPECT_FLOAT_EQ(zones[0]->waveScrollX, stored) << "the zone is left alone";
        sounding->instrument->masterZoneIdx = 1;
        waveForm->UpdateFromZone();
        EXPECT_EQ(waveForm->GetShownZone(), 0) << "laid out during the load";
        Ticks(1);
        EXPECT_EQ(waveForm->GetShownZone(), 0) << "laid out on a tick during the load";
    }
    Ticks(1);
    EXPECT_EQ(waveForm->GetShownZone(), 1) << "the tick after the load lays the view out";

    // A scroll alone during a load: the tick after it stores it.
    sounding->instrument->masterZoneIdx = 0;
    waveForm->UpdateFromZone();
    // The -300 scrolled during the load was not stored for zone 0, because the tick after it laid
    // out zone 1. Zone 0 therefore comes back at its earlier -100.
    ASSERT_EQ(ScrollX(), -100);
    {
        Engine& engine = *sounding->engine;
        HeldOnThread load([&] { engine.loadMutex.lock(); }, [&] { engine.loadMutex.unlock(); },
                          "the load lock was never free");
        ReturnsWithin([&] { waveForm->SetScrollPosition(-300, 0, false); });
        Ticks(1);
        EXPECT_FLOAT_EQ(zones[0]->waveScrollX, stored) << "stored on a tick during the load";
    }
    Ticks(1);
    EXPECT_GT(zones[0]->waveScrollX, stored) << "the tick after the load stores the scroll";
    EXPECT_EQ(ScrollX(), -300) << "and lays the view out where it is";

    // A load that gives the zone's place another sample: the scroll of the
    // zone shown before is not stored into it.
    const float kept = zones[0]->waveScrollX;
    {
        Engine& engine = *sounding->engine;
        HeldOnThread load([&] { engine.loadMutex.lock(); }, [&] { engine.loadMutex.unlock(); },
                          "the load lock was never free");
        ReturnsWithin([&] { waveForm->SetScrollPosition(-200, 0, false); });
        ASSERT_TRUE(zones[0]->sample->filePath.AddToLastName("b", true));
    }
    Ticks(1);
    EXPECT_FLOAT_EQ(zones[0]->waveScrollX, kept) << "stored into the load's zone";
    EXPECT_TRUE(waveForm->GetShownSamplePath().Equals(zones[0]->sample->filePath)) << "the new zone is laid out";
}
