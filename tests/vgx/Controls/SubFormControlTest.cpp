// Forms inside forms: a sub-form control read from a compiled form loads
// its embedded form, sizes itself or the form, passes events, ticks and
// painting down in its own coordinates and the embedded form's requests up
// shifted by its corner, and replaces its form when the id changes.
#include "gp/src/Screen/RectNodePool.h"
#include "tests/support/Commands.h"
#include "tests/vgx/Framework/FormTesting.h"
#include "tests/vgx/LookLibraries.h"
#include "tests/vgx/ModuleResources.h"
#include "tests/vgx/RecordBytes.h"
#include "vgx/src/Controls/SubFormControl.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/ControlRegistry.h"
#include "vgx/src/Framework/FormRegistry.h"
#include "vgx/src/Framework/Init_VGX.h"

#include <gtest/gtest.h>

#include <memory>

using FormTesting::Log;
using FormTesting::Probe;
using OV::UIA::Point;
using OV::UIA::Rect;
using OV::VGX::Form;
using OV::VGX::SubFormControl;
using RecordTesting::Bytes;

namespace SubFormTesting {

// After the leading part every control record has, the fields follow in this order. The round-trip
// test spells the same layout by hand as version 1, the text "Panel" and the word 920, so a change
// here needs the same change there.
const char* const Schema = R"(
type SubForm
    version uint32 1
    class string
    form uint32 0
)";

// The control is 50 x 50 at (30, 40), smaller than the 200 x 100 form it embeds, so growing to fit
// is visible. The unequal corner offsets show up a swapped x and y, and the blue background tells
// the owner's pixels from the embedded form's green.
const char* const Outer = R"(
form 921
size 300 200
background colour 0xFF0000FF

control 4 SubForm
    rect 30 40 80 90
    form 920
)";

// Without a "resizable" line the form keeps its 200 x 100, and the control has to give way.
const char* const Fixed = R"(
form 920
size 200 100
background colour 0xFF00FF00
)";

// The two numbers after "resizable" are the smallest width and height: a control asked to be 20 x
// 10 around this form ends up 40 x 30.
const char* const Resizable = R"(
form 922
size 80 60
resizable 40 30
background colour 0xFFFF0000
)";

// A form that holds itself, and two that hold each other.
const char* const Itself = R"(
form 930
size 100 100

control 5 SubForm
    rect 10 10 60 60
    form 930
)";

// Forms 931 and 932 use different control ids, 6 and 7, so a lookup by id tells which of the two
// was really loaded at a given depth.
const char* const First = R"(
form 931
size 100 100

control 6 SubForm
    rect 10 10 60 60
    form 932
)";

const char* const Second = R"(
form 932
size 100 100

control 7 SubForm
    rect 10 10 60 60
    form 931
)";

// Places its form at (0, 0) and answers conversions to the window and
// the screen with fixed offsets.
class Host : public FormTesting::Host {
public:
    using FormTesting::Host::Host;
    // The offsets differ by axis and from those for the screen, so a result such as (1033, 2044)
    // can be split back into host offset, control corner and original point.
    bool FormPointToWindow(const Form*, Point& point) override
    {
        point.x += 1000;
        point.y += 2000;
        return true;
    }
    bool FormRectToScreen(const Form*, Rect& rect) override
    {
        rect = {rect.left + 5000, rect.top + 6000, rect.right + 5000, rect.bottom + 6000};
        return true;
    }
};

// Throws an int from the middle of event dispatch, to check that a sub-form puts the caller's
// record back while an exception unwinds through it.
class Thrower : public OV::VGX::Control {
public:
    Thrower() { SetId(99); }
    bool OnEvent(int32_t code, void*) override
    {
        if (code == OV::UIA::EventMouseMove)
            throw 7;
        return false;
    }
};

// Switches the sub-form holding it to another form when pressed, then
// counts the press: a panel replacing itself.
class Switcher : public OV::VGX::Control {
public:
    explicit Switcher(SubFormControl& sub) : sub_(sub) { SetId(98); }
    bool OnEvent(int32_t code, void*) override
    {
        if (code != OV::UIA::EventMouseButton)
            return false;
        // This replaces the form that owns this very control while its handler is still running.
        // The next line writes to a member, so the old form has to stay alive until the event has
        // returned.
        sub_.SetFormId(922);
        ++presses;
        return true;
    }
    int presses = 0;

private:
    // Refers to the sub-form whose embedded form owns this control, so the sub-form has to outlive
    // it.
    SubFormControl& sub_;
};

// A form class registered by name, to tell it from a plain form.
class Panel : public Form {};

} // namespace SubFormTesting

// Every test starts with form 921 loaded into a host and realized, and with its sub-form, control
// 4, already holding form 920. The control class and the form class are registered before anything
// is loaded, since loading creates objects by those names.
struct SubForms : public ::testing::Test {
    void SetUp() override
    {
        ASSERT_EQ(OV::GP::InitRegions(), 1);
        Shutdown_VGX();
        OV::VGX::RegisterSubFormControl();
        OV::VGX::RegisterFormClass("Panel", []() -> Form* { return new SubFormTesting::Panel; });
        // Static, so the forms are compiled once per process, by the first test that gets here.
        // The later tests only install the finished bytes again.
        static const std::map<int, std::string> compiled = FormTesting::CompileForms(
            {{"subform.schema", SubFormTesting::Schema},
             {"outer.form", SubFormTesting::Outer},
             {"fixed.form", SubFormTesting::Fixed},
             {"resizable.form", SubFormTesting::Resizable},
             {"itself.form", SubFormTesting::Itself},
             {"first.form", SubFormTesting::First},
             {"second.form", SubFormTesting::Second}},
            "", "");
        ClearModuleResources();
        for (const auto& [id, bytes] : compiled)
            SetModuleResource("FRM", id, bytes);
        forms = compiled;
        host = std::make_unique<SubFormTesting::Host>(&log);
        host->container = &resources;
        outer = new Form;
        // From here the host deletes the forms added to it, which is why the tests pass in plain
        // new pointers and don't delete them.
        host->SetOwnsForms(true);
        // Loading the outer form also attaches control 4, which loads form 920 in turn. The result
        // counts up with each form added: later tests expect 2 and 3 for theirs.
        ASSERT_EQ(host->AddFormFromResource(outer, 921, true), 1u);
        sub = dynamic_cast<SubFormControl*>(outer->FindControl(4));
        ASSERT_NE(sub, nullptr);
    }
    void TearDown() override
    {
        // The host goes first, taking the outer form and its sub-forms along while the resources,
        // registrations and regions they use still exist.
        host.reset();
        ClearModuleResources();
        Shutdown_VGX();
        OV::GP::ExitRegions();
    }

    // The resources and the log are declared before the host, which keeps pointers to both, so
    // they're also destroyed after it.
    LookTesting::MemoryResources resources;
    Log log;
    std::unique_ptr<SubFormTesting::Host> host;
    std::map<int, std::string> forms;
    // Owned by the host; the sub-form below is owned by this form. Neither pointer may be used
    // once the host is reset.
    Form* outer = nullptr;
    SubFormControl* sub = nullptr;
};

TEST_F(SubForms, AFixedFormGrowsItsControlAndAResizableOneTakesTheControlsSize)
{
    ASSERT_NE(sub->GetForm(), nullptr);
    EXPECT_EQ(sub->GetForm()->GetResourceId(), 920);
    // The corner stays and the far edges move: 30 + 200 = 230 and 40 + 100 = 140.
    EXPECT_EQ(sub->GetRect(), (Rect{30, 40, 230, 140})) << "200 x 100 in a 50 x 50 control";
    EXPECT_TRUE(sub->GetForm()->IsRealized());
    EXPECT_TRUE(sub->GetForm()->IsShown());
    // The embedded form's host is the sub-form's own manager, and that manager's parent is the
    // real host. Requests going up pass through this chain, which is where they get shifted.
    EXPECT_EQ(sub->GetForm()->GetHost(), &sub->GetManager());
    EXPECT_EQ(sub->GetManager().GetParentHost(), host.get());
    EXPECT_TRUE(sub->IsTicking());
    EXPECT_FALSE(sub->IsTransparent());

    // A resizable form takes the control's size, down to its minimum.
    sub->SetRect({30, 40, 130, 110});
    sub->SetFormId(922);
    ASSERT_NE(sub->GetForm(), nullptr);
    EXPECT_EQ(sub->GetForm()->GetResourceId(), 922) << "replaced at once while attached";
    // The control was set to 130 - 30 = 100 by 110 - 40 = 70, which is above the 40 x 30 minimum,
    // so the form takes that size instead of its own 80 x 60.
    EXPECT_EQ(sub->GetForm()->GetSize(), (OV::UIA::Size{100, 70}));
    // Asks for 20 x 10. The form refuses to go below 40 x 30, and the control follows it: 30 + 40
    // = 70 and 40 + 30 = 70.
    sub->SetRect({30, 40, 50, 50});
    EXPECT_EQ(sub->GetRect(), (Rect{30, 40, 70, 70})) << "the form's minimum";

    // A class name gives the form's class; an unknown one a plain form.
    SubFormControl named;
    named.SetFormClassName("Panel");
    // CreateForm hands over ownership. The temporary unique_ptr lives until the end of the full
    // expression, so the cast looks at a live form, which is then deleted.
    EXPECT_NE(dynamic_cast<SubFormTesting::Panel*>(std::unique_ptr<Form>(named.CreateForm()).get()), nullptr);
    named.SetFormClassName("Nothing");
    std::unique_ptr<Form> plain(named.CreateForm());
    EXPECT_EQ(dynamic_cast<SubFormTesting::Panel*>(plain.get()), nullptr);
}

TEST_F(SubForms, ChangingTheIdWhileDetachedOnlyStoresIt)
{
    // This one is never added to a form, so it has no host to load through and the id is merely
    // kept for later.
    SubFormControl detached;
    detached.SetRect({0, 0, 10, 10});
    detached.SetFormId(922);
    EXPECT_EQ(detached.GetFormId(), 922);
    EXPECT_EQ(detached.GetForm(), nullptr);
    auto* later = new SubFormControl;
    later->SetRect({0, 0, 10, 10});
    later->SetFormId(920);
    // Attaching to a realized form is what triggers the load of the id stored before.
    outer->AddControl(later);
    ASSERT_NE(later->GetForm(), nullptr);
    EXPECT_EQ(later->GetForm()->GetResourceId(), 920);

    // Detached, the form is unrealized and kept; the timer stops.
    Form* kept = later->GetForm();
    // RemoveControl detaches without deleting, unlike DeleteControl, so the pointer stays usable
    // and the same control can be added again below.
    outer->RemoveControl(later->GetId());
    EXPECT_EQ(later->GetForm(), kept);
    EXPECT_FALSE(kept->IsRealized());
    EXPECT_FALSE(later->IsTicking());
    // The kept form belongs to id 920. Were it still there after the id changed, the next
    // attachment would show the wrong form.
    later->SetFormId(922);
    EXPECT_EQ(later->GetForm(), nullptr) << "the kept form goes; the next attachment loads the new one";
    outer->AddControl(later);
    ASSERT_NE(later->GetForm(), nullptr);
    EXPECT_EQ(later->GetForm()->GetResourceId(), 922);

    // Without a resource container nothing is made.
    Form bare;
    bare.Realize();
    auto* empty = new SubFormControl;
    empty->SetFormId(920);
    bare.AddControl(empty);
    EXPECT_EQ(empty->GetForm(), nullptr);
    // With no form inside there is nothing to cover the area, in contrast to the loaded sub-form,
    // which reports itself as not transparent.
    EXPECT_TRUE(empty->IsTransparent());
}

TEST_F(SubForms, EventsArriveInTheEmbeddedFormsCoordinatesAndTheRecordIsRestored)
{
    Form* inner = sub->GetForm();
    auto* probe = new Probe(log, "inner", {0, 0, 20, 20}, 1);
    inner->AddControl(probe);
    log.clear();
    // In the owner's coordinates the click is at (35, 47). Less the control's corner (30, 40) that
    // is (5, 7), inside the probe and the position it logs.
    OV::UIA::MouseButtonEvent click{30 + 5, 40 + 7, 0, 1, 1};
    host->HandleEvent(OV::UIA::EventMouseButton, &click);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "inner:1000@5,7");
    // The shift is made in the caller's own record, so it has to be undone before returning, or
    // whoever reads the record next would see (5, 7).
    EXPECT_EQ(click.x, 35);
    EXPECT_EQ(click.y, 47);

    // A handler that throws still finds the record put back.
    auto* thrower = new SubFormTesting::Thrower;
    thrower->SetRect({0, 0, 5, 5});
    // The probe also covers the point (2, 3), so the thrower is placed on a higher layer to be the
    // one that gets the move.
    thrower->SetLayer(7);
    inner->AddControl(thrower);
    OV::UIA::MouseMoveEvent move{30 + 2, 40 + 3, 0};
    EXPECT_THROW(sub->HandleEvent(OV::UIA::EventMouseMove, &move), int);
    EXPECT_EQ(move.x, 32);
    EXPECT_EQ(move.y, 43);
    inner->DeleteControl(thrower->GetId());

    // A drag over the control reaches the form shifted; a drop does not.
    log.clear();
    OV::UIA::DragEvent drag{};
    drag.x = 30 + 9;
    drag.y = 40 + 1;
    sub->HandleEvent(OV::UIA::EventDragOver, &drag);
    EXPECT_EQ(log, (Log{"inner:1300"}));
    EXPECT_EQ(drag.x, 39);
    // The same record as the accepted drag, so the refusal depends on the event code alone.
    EXPECT_FALSE(sub->HandleEvent(OV::UIA::EventDrop, &drag));

    // Ticks of the owner's timers reach the embedded form's timers.
    probe->StartTimer(3, 0);
    log.clear();
    OV::UIA::TimerEvent tick{};
    // Sent to the host, not to the sub-form: the tick has to travel through the outer form and the
    // sub-form's own timer before the probe logs it as code 2.
    host->HandleEvent(OV::UIA::EventTimerTick, &tick);
    EXPECT_EQ(log, (Log{"inner:2"}));
}

TEST_F(SubForms, TheEmbeddedFormsRequestsPassUpShifted)
{
    Form* inner = sub->GetForm();
    auto* probe = new Probe(log, "inner", {0, 0, 20, 20}, 1);
    probe->focusable = true;
    inner->AddControl(probe);

    Point point{3, 4};
    EXPECT_TRUE(inner->PointToWindow(point));
    // The point is shifted by the control's corner first and by the host's offset second: 3 + 30 +
    // 1000 and 4 + 40 + 2000.
    EXPECT_EQ(point, (Point{1000 + 33, 2000 + 44}));
    Rect rect{1, 2, 3, 4};
    EXPECT_TRUE(inner->RectToScreen(rect));
    // Both corners of the rectangle move alike, by 30 + 5000 across and 40 + 6000 down, so its
    // size of 2 x 2 stays.
    EXPECT_EQ(rect, (Rect{5031, 6042, 5033, 6044}));
    Point back{33, 44};
    // The opposite direction, from the owner's coordinates into the form's, takes the corner away:
    // 33 - 30 and 44 - 40.
    sub->GetManager().ManagerPointToForm(inner, back);
    EXPECT_EQ(back, (Point{3, 4}));

    // Capture: the sub-form holds its owner's, and gives it up with it.
    probe->CaptureMouse();
    // Each level knows only its own holder: the outer form names the sub-form, the sub-form's
    // manager names the inner form, and the inner form names the probe. All of them have to be set
    // and cleared together.
    EXPECT_EQ(outer->GetCaptureControl(), sub);
    EXPECT_EQ(sub->GetManager().GetCaptureForm(), inner);
    probe->ReleaseMouse();
    EXPECT_EQ(outer->GetCaptureControl(), nullptr);
    EXPECT_EQ(sub->GetManager().GetCaptureForm(), nullptr);
    probe->CaptureMouse();
    // The cancellation starts at the top and has to reach the bottom, otherwise the inner form
    // would go on believing that the probe holds the mouse.
    host->HandleEvent(OV::VGX::EventCaptureCancelled, nullptr);
    EXPECT_EQ(outer->GetCaptureControl(), nullptr);
    EXPECT_EQ(inner->GetCaptureControl(), nullptr);

    // Focus, cursor and state notices reach the owner's host.
    log.clear();
    probe->BeginKeyInput();
    // Unlike capture and cursor, for which the outer form records the sub-form, focus reports the
    // innermost control itself to the host.
    EXPECT_EQ(host->focusControl, probe);
    probe->SetCursor(77);
    EXPECT_EQ(outer->GetCursorControl(), sub);
    probe->ResetCursor();
    EXPECT_EQ(outer->GetCursorControl(), nullptr);
    probe->SetEnabled(false);
    EXPECT_EQ(log, (Log{"host:focus", "host:enabled"}));

    // Tags are found through the sub-form.
    probe->SetEnabled(true);
    probe->SetTag(12);
    int32_t tag = -1;
    // The point (31, 41) becomes (1, 1) inside the form. The search returns the control within,
    // not the sub-form, and replaces the -1 with its tag.
    EXPECT_EQ(outer->FindTaggedControlAt(30 + 1, 40 + 1, tag), probe);
    EXPECT_EQ(tag, 12);
    EXPECT_EQ(outer->FindControlByTag(12), probe);
}

TEST_F(SubForms, TheEmbeddedFormIsPaintedAtTheControlAndItsDirtyAreasShifted)
{
    Form* inner = sub->GetForm();
    auto* plate = new FormTesting::Plate;
    plate->SetRect({10, 10, 20, 20});
    plate->look.SetMode(OV::VGX::PanelColour);
    plate->look.SetColor(0xFFFFFF00);
    inner->AddControl(plate);
    // Adding the plate may already have marked areas, so they're dropped first and what is found
    // below comes from the Invalidate alone.
    outer->ClearDirty();
    plate->Invalidate(0);

    OV::GP::Region area;
    ASSERT_TRUE(outer->GetDirtyArea(area, 0));
    // The plate's (10, 10) to (20, 20) moved by the control's corner (30, 40).
    EXPECT_EQ((Rect{area.Left(), area.Top(), area.Right(), area.Bottom()}), (Rect{40, 50, 50, 60}))
        << "the plate's area in the owner's coordinates";
    outer->ClearDirty();
    EXPECT_FALSE(outer->GetDirtyArea(area, 0));

    OV::UIA::Image image;
    image.Resize(300, 200, true);
    // Starting from zero makes an unpainted pixel different from each colour checked below.
    std::fill_n(image.GetPixels(), 300 * 200, 0u);
    area.SetRect(0, 0, 300, 200);
    outer->PaintControls(image, area);
    EXPECT_EQ(image.PixelAt(29, 39), 0xFF0000FFu) << "the owner's background";
    // The four pixels around the edges sit on both sides of the control's opposite corners. Right
    // and bottom are exclusive, so (229, 139) is the last pixel inside and (230, 140) the first
    // one outside.
    EXPECT_EQ(image.PixelAt(30, 40), 0xFF00FF00u) << "the embedded form's";
    EXPECT_EQ(image.PixelAt(229, 139), 0xFF00FF00u);
    EXPECT_EQ(image.PixelAt(230, 140), 0xFF0000FFu);
    EXPECT_EQ(image.PixelAt(45, 55), 0xFFFFFF00u) << "its plate";
    EXPECT_FALSE(image.IsClipping()) << "origin and clip restored";
    EXPECT_EQ(image.GetOrigin(), (Point{0, 0}));
}

TEST_F(SubForms, RecordsRoundTripAndRefuseOtherVersions)
{
    std::string part = Bytes().U32(6).I32(1).I32(2).I32(3).I32(4).U8(0).U32(0).U32(3).data;
    std::string record = part + Bytes().U32(1).Text("Panel").U32(920).data;
    SubFormControl read;
    ASSERT_TRUE(
        RecordTesting::ReadFrom(record, [&](OV::GP::BinaryReader& reader) { return read.Read(reader); }).result);
    EXPECT_EQ(read.GetFormClassName(), "Panel");
    EXPECT_EQ(read.GetFormId(), 920);
    EXPECT_EQ(read.GetForm(), nullptr) << "reading loads nothing";
    // Writing gives exactly the bytes that were read, including the leading part, although no form
    // was ever loaded.
    EXPECT_EQ(RecordTesting::WrittenBy([&](OV::GP::BinaryWriter& writer) { return read.Write(writer); }), record);

    SubFormControl old, cut;
    // Complete apart from its version 0, so the refusal comes from the version and not from
    // missing bytes.
    EXPECT_FALSE(RecordTesting::ReadFrom(part + Bytes().U32(0).Text("").U32(1).data,
                                         [&](OV::GP::BinaryReader& reader) { return old.Read(reader); })
                     .result);
    // The right version, but the record ends one word into the class name, and reading has to
    // report that.
    EXPECT_FALSE(RecordTesting::ReadFrom(part + Bytes().U32(1).U32(9).data,
                                         [&](OV::GP::BinaryReader& reader) { return cut.Read(reader); })
                     .result);

    // In this style the child process runs the test binary afresh instead of carrying on from a
    // fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            SubFormControl newer;
            RecordTesting::ReadFrom(part + Bytes().U32(2).data,
                                    [&](OV::GP::BinaryReader& reader) { return newer.Read(reader); });
        },
        "Invalid SubForm control resource version!");
}

TEST_F(SubForms, ASubFormOfAFormBeingLoadedOnTheSameChainStaysEmpty)
{
    // Form 930 inside itself: its sub-form finds 930 loading and stays empty.
    auto* itself = new Form;
    ASSERT_EQ(host->AddFormFromResource(itself, 930, true), 2u);
    auto* inner = dynamic_cast<SubFormControl*>(itself->FindControl(5));
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(inner->GetForm(), nullptr);
    EXPECT_EQ(inner->GetForm()->FindControl(5), nullptr);
    // The form object exists, but its content wasn't loaded, so its size comes from the control:
    // 60 - 10 in each direction.
    EXPECT_EQ(inner->GetForm()->GetSize(), (OV::UIA::Size{50, 50})) << "an empty form of the control's size";

    // 931 holds 932, which holds 931 again: that one stays empty.
    auto* first = new Form;
    ASSERT_EQ(host->AddFormFromResource(first, 931, true), 3u);
    auto* middle = dynamic_cast<SubFormControl*>(first->FindControl(6));
    ASSERT_NE(middle, nullptr);
    ASSERT_NE(middle->GetForm(), nullptr);
    EXPECT_EQ(middle->GetForm()->GetResourceId(), 932);
    auto* last = dynamic_cast<SubFormControl*>(middle->GetForm()->FindControl(7));
    ASSERT_NE(last, nullptr);
    ASSERT_NE(last->GetForm(), nullptr);
    EXPECT_EQ(last->GetForm()->FindControl(6), nullptr);

    // Loaded again once the first load is over, 932 holds 931, whose own
    // 932 is the repeat.
    middle->SetFormId(920);
    // Going by way of 920 makes 932 a real change of id, so it is loaded again. Only forms whose
    // loading is still under way count as repeats, so 931 now loads although the outermost form is
    // a 931 too.
    middle->SetFormId(932);
    ASSERT_NE(middle->GetForm(), nullptr);
    last = dynamic_cast<SubFormControl*>(middle->GetForm()->FindControl(7));
    ASSERT_NE(last, nullptr);
    ASSERT_NE(last->GetForm(), nullptr);
    EXPECT_EQ(last->GetForm()->GetResourceId(), 931);
    EXPECT_NE(last->GetForm()->FindControl(6), nullptr);
}

TEST_F(SubForms, AnEmbeddedControlReplacingItsOwnFormFinishesItsEventFirst)
{
    auto* switcher = new SubFormTesting::Switcher(*sub);
    switcher->SetRect({0, 0, 5, 5});
    switcher->SetLayer(7);
    // Usable only until the press below. Neither this form nor the switcher it owns may be touched
    // after that, which is why the press count isn't read here.
    Form* old = sub->GetForm();
    old->AddControl(switcher);
    OV::UIA::MouseButtonEvent press{30 + 2, 40 + 3, 0, 1, 1};
    EXPECT_TRUE(sub->HandleEvent(OV::UIA::EventMouseButton, &press));
    ASSERT_NE(sub->GetForm(), nullptr);
    EXPECT_EQ(sub->GetForm()->GetResourceId(), 922) << "replaced at once";
    EXPECT_EQ(press.x, 32) << "the record put back after the old form let go";
}
