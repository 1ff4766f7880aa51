// Forms in a dialog of the window layer on the headless window system: the
// dialog opens at the forms' extent, resizable only for one resizable form;
// its surface shows the forms, follows the dialog's client size and ticks
// the forms while the modal loop runs; the close box and Escape end it as
// the dialog's permissions and the forms allow.
#include "tests/vgx/Framework/FormTesting.h"
#include "tests/vgx/Framework/HeadlessLayer.h"
#include "tests/vgx/ModuleResources.h"
#include "tests/vgx/LookLibraries.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Framework/Dialog.h"
#include "vgx/src/Framework/Window.h"
#include "vgx/src/Framework/WindowManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using OV::UIA::Size;
using OV::VGX::Form;

namespace DialogTesting {

// The key symbol and the key code of one key. InjectKey takes both, the code first.
constexpr uint32_t Escape = 0xFF1B;
constexpr uint32_t EscapeKeycode = 9;

// A form of one colour that counts its ticks and resizes, and answers the
// close and cancel queries as told.
class Watched : public Form {
public:
    // The minimum given to SetResizable is half the size in each direction: a form of 200 x 120
    // may shrink to 100 x 60, which the test of the size limits relies on.
    Watched(Size size, uint32_t colour, bool resizable)
    {
        // Runs this class's own override, not a derived one. The counters have their initial
        // values by then, so the call may count.
        SetSize(size);
        SetBackgroundMode(OV::VGX::PanelColour);
        SetBackgroundColor(colour);
        SetResizable(resizable, {size.width / 2, size.height / 2});
        // The SetSize call above may have counted as a resize, so the count starts over once the
        // form has its first size.
        resizes = 0;
    }
    bool OnEvent(int32_t code, void* data) override
    {
        if (code == OV::UIA::EventTimerTick)
            ++ticks;
        // A dialog keeps these to itself: the forms hear them only from
        // the surface.
        if (code == OV::UIA::EventWindowResized)
            ++surfaceResizes;
        // Counted so that a test can prove the absence of this event: the surface handles its
        // paint without passing it to the forms.
        if (code == OV::UIA::EventWindowPaint)
            ++paints;
        // Both queries carry a PermissionQuery, which makes the cast valid. The form can withdraw
        // the permission but does not grant it, so a refusal already in the record stands. The
        // query is counted before it is answered.
        if (code == OV::UIA::EventCloseQuery || code == OV::UIA::EventCancelQuery) {
            ++queries;
            if (refuses)
                static_cast<OV::UIA::PermissionQuery*>(data)->allowed = 0;
        }
        // The base class hears each event as well, whatever was counted or refused above.
        return Form::OnEvent(code, data);
    }
    // Compares before the base class stores the new size; afterwards the two would be equal and no
    // change would be seen. Setting the same size again does not count.
    void SetSize(Size size) override
    {
        if (size != GetSize())
            ++resizes;
        Form::SetSize(size);
    }
    int ticks = 0, queries = 0, resizes = 0, surfaceResizes = 0, paints = 0;
    bool refuses = false;
};

// The fixture for dialogs on the headless screen. Its resources are a member, so they outlive the
// dialogs, which are local to the test bodies and hold a pointer to them.
struct Dialogs : public WidgetTesting::HeadlessLayer {
    // Placed below the forms already there, shown and realized.
    void Place(OV::VGX::Dialog& dialog, Form& form)
    {
        // The container is set before the form is placed and realized, so that it is at hand when
        // realizing the form looks for resources.
        dialog.SetResourceContainer(&resources);
        dialog.GetManager()->AddFormBelow(&form, true);
        form.Realize();
    }
    // Reads one pixel from the window's rows, which lie one after the other. With a window 200
    // wide, the point (150, 115) is element 115 * 200 + 150 = 23150. The point must lie inside the
    // window, as the index is not checked.
    uint32_t Pixel(window::WindowId id, int32_t x, int32_t y) const
    {
        return screen->GetPixels(id)[size_t(y) * size_t(screen->GetGeometry(id).Width()) + size_t(x)];
    }
    // The true asks GetSize for the client area instead of the whole window with its frame.
    Size ClientOf(const OV::UIA::WindowBase& window) const
    {
        Size size;
        window.GetSize(size, true);
        return size;
    }

    LookTesting::MemoryResources resources;
};

} // namespace DialogTesting

using DialogTesting::Dialogs;
using DialogTesting::Watched;

TEST_F(Dialogs, OneResizableFormOpensResizableAndOtherwiseTheDialogIsFixedAtTheExtent)
{
    // One row: a form is made for each entry of resizable, flags go into the window parameters,
    // and the last two fields are what the open dialog must show.
    struct Case {
        const char* what;
        std::vector<bool> resizable;
        uint32_t flags;
        bool opensResizable;
        Size client;
    };
    // Forms of 200 x 120 and 160 x 40, one below the other.
    const Case cases[] = {
        {"one resizable form", {true}, 0, true, {200, 120}},
        {"one fixed form", {false}, 0, false, {200, 120}},
        {"two forms, the first resizable", {true, false}, 0, false, {200, 160}},
        {"two resizable forms", {true, true}, 0, false, {200, 160}},
        {"one resizable form in a frame the caller fixed", {true}, OV::VGX::DialogFixedFrame, false, {200, 120}},
    };
    // Indexed by the form's position, so a row may have at most two forms. Together they give the
    // extent 200 x 160: the larger width, and 120 + 40 for the height.
    const Size sizes[] = {{200, 120}, {160, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::unique_ptr<Watched>> forms;
        OV::VGX::Dialog dialog;
        for (size_t i = 0; i < c.resizable.size(); ++i) {
            // The colours differ in the last digit, 0xFF203040 and 0xFF203041, so that a pixel
            // tells which form was drawn there.
            forms.push_back(std::make_unique<Watched>(sizes[i], 0xFF203040u + uint32_t(i), c.resizable[i]));
            Place(dialog, *forms.back());
        }
        // Zero until the script fills them in. The checks after the loop use them, and a handle
        // still zero shows that the script did not run.
        window::WindowId handle = 0, surface = 0;
        // Only sets up the script; it runs inside the modal loop that OpenForm enters further
        // down. It captures by reference, so what it uses must live until OpenForm returns.
        screen->ScriptModalLoop([&] {
            // Delivers what opening the dialog left waiting, so that the surface has been drawn
            // before its pixels are read.
            screen->Dispatch();
            handle = dialog.GetHandle();
            surface = dialog.GetSurface().GetHandle();
            EXPECT_EQ(screen->GetHints(handle).resizable, c.opensResizable);
            EXPECT_EQ(ClientOf(dialog), c.client);
            // The surface fills the client area, holds the keyboard focus
            // and shows the forms one below the other.
            ASSERT_NE(surface, 0u);
            EXPECT_EQ(screen->GetKind(surface), window::WindowKind::Child);
            EXPECT_EQ(screen->GetParent(surface), handle);
            EXPECT_EQ(ClientOf(dialog.GetSurface()), c.client);
            EXPECT_EQ(screen->Focused(), surface);
            EXPECT_EQ(Pixel(surface, 5, 5), 0xFF203040u);
            // Row 115 is near the bottom of the first form, which ends at 120. The second form
            // starts there, so rows 125 and 159, the last of the 160, must show its colour. Column
            // 150 lies inside both widths.
            EXPECT_EQ(Pixel(surface, 150, 115), 0xFF203040u);
            if (c.resizable.size() == 2) {
                EXPECT_EQ(Pixel(surface, 150, 125), 0xFF203041u);
                EXPECT_EQ(Pixel(surface, 150, 159), 0xFF203041u);
            }
            // Lets the modal loop return. Without it the loop would be counted as failed.
            dialog.End();
        });
        // Taken before opening, because the count runs on over the rows of the table. An unchanged
        // count means that the script itself ended the loop.
        int failed = screen->FailedModalLoops();
        OV::UIA::WindowParams params;
        // The mask is left alone, so no size is given and the dialog has to take the extent of its
        // forms.
        params.flags = c.flags;
        EXPECT_EQ(dialog.OpenForm(params, 0), 1);
        EXPECT_EQ(screen->FailedModalLoops(), failed);
        EXPECT_NE(handle, 0u);
        EXPECT_FALSE(screen->Exists(handle)) << "a modal dialog's window goes when its loop returns";
        EXPECT_FALSE(screen->Exists(surface));
        // The forms belong to the vector, so they are taken out of the manager before either goes
        // out of scope.
        dialog.GetManager()->RemoveAllForms();
    }
}

// Opens the same dialog twice, first without a size and then with one, which also shows that a
// dialog can be opened again after its loop has ended.
TEST_F(Dialogs, AGivenSizeAndParentAreKeptAndTheParentContainersWindowIsTheDefaultParent)
{
    Watched form({200, 120}, 0xFF405060u, false);
    OV::VGX::Window<OV::UIA::Window> owner;
    OV::UIA::WindowParams ownerParams;
    ownerParams.mask = OV::UIA::ParamSize | OV::UIA::ParamPosition | OV::UIA::ParamClientSize;
    ownerParams.rect = {50, 50, 450, 350};
    owner.Create(ownerParams);
    ASSERT_NE(owner.GetHandle(), 0u);
    // The parent container is named here, while both OpenForm calls pass 0 for the parent window.
    // The parent found later can therefore only come from this container.
    OV::VGX::Dialog dialog(&owner, nullptr, true);
    Place(dialog, form);
    Size client;
    window::WindowId handle = 0;
    screen->ScriptModalLoop([&] {
        handle = dialog.GetHandle();
        client = ClientOf(dialog);
        // Refused while it runs: the dialog has its native side.
        EXPECT_EQ(dialog.OpenForm(OV::UIA::WindowParams{}, 0), 0);
        dialog.End();
    });
    // No size was given, so the client area is the form's 200 x 120. The result 1 belongs to this
    // outer call; the nested one inside the script got 0.
    EXPECT_EQ(dialog.OpenForm(OV::UIA::WindowParams{}, 0), 1);
    EXPECT_EQ(client, (Size{200, 120}));
    EXPECT_NE(handle, 0u);

    OV::UIA::WindowParams params;
    // With ParamClientSize the 320 x 240 is the size of the client area, without the frame. It
    // takes precedence over the form's extent of 200 x 120.
    params.mask = OV::UIA::ParamSize | OV::UIA::ParamClientSize;
    params.rect = {0, 0, 320, 240};
    // Starts as a kind the dialog must not have, so the check for Transient cannot pass unless the
    // script has run.
    window::WindowKind kind = window::WindowKind::Child;
    window::WindowId parent = 0;
    screen->ScriptModalLoop([&] {
        kind = screen->GetKind(dialog.GetHandle());
        parent = screen->GetParent(dialog.GetHandle());
        client = ClientOf(dialog);
        dialog.End();
    });
    EXPECT_EQ(dialog.OpenForm(params, 0), 1);
    EXPECT_EQ(client, (Size{320, 240}));
    EXPECT_EQ(kind, window::WindowKind::Transient) << "kept above the parent container's window";
    EXPECT_EQ(parent, owner.GetHandle());
    dialog.GetManager()->RemoveAllForms();
}

// Sizes are recorded inside the script, while the windows exist, and compared after the loop has
// returned.
TEST_F(Dialogs, TheSurfaceFollowsTheDialogsClientSizeAndOnlyASingleResizableFormFollowsIt)
{
    for (bool resizable : {true, false}) {
        SCOPED_TRACE(resizable ? "resizable form" : "fixed form");
        Watched form({200, 120}, 0xFF506070u, resizable);
        OV::VGX::Dialog dialog;
        Place(dialog, form);
        std::vector<Size> surfaces, forms;
        std::vector<int> surfaceResizes;
        screen->ScriptModalLoop([&] {
            screen->Dispatch();
            // The last row is a resize that leaves the client size as it
            // was: the surface is not touched.
            for (Size size : {Size{300, 200}, Size{240, 100}, Size{240, 100}}) {
                // Both sizes used here are above the resizable form's minimum of 100 x 60, so its
                // limits do not come into play.
                dialog.SetSize(size, true);
                // The dialog hears of its new size, then the surface of its.
                screen->Dispatch();
                // The second round is needed because the surface is resized only while the
                // dialog's own event is handled, which leaves a further event for the surface.
                screen->Dispatch();
                surfaces.push_back(ClientOf(dialog.GetSurface()));
                forms.push_back(form.GetSize());
                // The running total, not the number for this row: equal neighbours mean that the
                // surface heard nothing in between.
                surfaceResizes.push_back(form.surfaceResizes);
            }
            // A resize event the dialog hears without any change.
            dialog.HandleEvent(OV::UIA::EventWindowResized, nullptr);
            screen->Dispatch();
            screen->Dispatch();
            surfaceResizes.push_back(form.surfaceResizes);
            dialog.End();
        });
        ASSERT_TRUE(dialog.Open(OV::UIA::WindowParams{}, 0));
        EXPECT_EQ(surfaces, (std::vector<Size>{{300, 200}, {240, 100}, {240, 100}}));
        // Three rows and the bare event make four entries. This must hold before the elements are
        // read by index.
        ASSERT_EQ(surfaceResizes.size(), 4u);
        // Asks only for an increase, since the number of events that one change of size causes is
        // left open.
        EXPECT_LT(surfaceResizes[0], surfaceResizes[1]);
        EXPECT_EQ(surfaceResizes[2], surfaceResizes[1]) << "the same client size set again";
        EXPECT_EQ(surfaceResizes[3], surfaceResizes[1]) << "a resize event without a new size";
        // A fixed form keeps its 200 x 120 even when the dialog is only 100 high, while the
        // surface follows in both cases.
        if (resizable)
            EXPECT_EQ(forms, (std::vector<Size>{{300, 200}, {240, 100}, {240, 100}}));
        else
            EXPECT_EQ(forms, (std::vector<Size>{{200, 120}, {200, 120}, {200, 120}}));
        dialog.GetManager()->RemoveAllForms();
    }
}

TEST_F(Dialogs, TheSurfacesTimerTicksTheFormsWhileTheModalLoopRunsAndStopsWithTheDialog)
{
    Watched form({200, 120}, 0xFF607080u, false);
    OV::VGX::Dialog dialog;
    Place(dialog, form);
    // No count can be -1, so a script that did not run cannot pass for one that saw no ticks.
    int before = -1, during = -1;
    screen->ScriptModalLoop([&] {
        screen->Dispatch();
        // Dispatching alone must not tick the forms; the ticks come from the timer that Ticks
        // drives.
        before = form.ticks;
        Ticks(4);
        during = form.ticks;
        dialog.End();
    });
    ASSERT_TRUE(dialog.Open(OV::UIA::WindowParams{}, 0));
    EXPECT_EQ(before, 0);
    EXPECT_EQ(during, 4);
    // Driven after the dialog has ended. A timer still running would bring the form to 7.
    Ticks(3);
    EXPECT_EQ(form.ticks, 4) << "the surface's timer stopped with the dialog";
    dialog.GetManager()->RemoveAllForms();
}

TEST_F(Dialogs, CloseAndCancelQueriesAreAnsweredByTheDialogAndThenTheForm)
{
    // The permissions are bits: as the rows show, 1 allows the close box and 2 allows Escape, so 3
    // allows both. A dialog ends only if its own bit is set and the form does not refuse.
    struct Case {
        const char* what;
        bool escape;
        uint32_t permissions;
        bool formRefuses;
        bool ends;
    };
    const Case cases[] = {
        {"close box", false, 3, false, true},
        {"close box, the form refuses", false, 3, true, false},
        {"close box the dialog does not allow", false, 2, false, false},
        {"Escape", true, 3, false, true},
        {"Escape, the form refuses", true, 3, true, false},
        {"Escape the dialog does not allow", true, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Watched form({200, 120}, 0xFF708090u, false);
        form.refuses = c.formRefuses;
        OV::VGX::Dialog dialog;
        dialog.SetClosePermissions(c.permissions);
        Place(dialog, form);
        screen->ScriptModalLoop([&] {
            screen->Dispatch();
            if (c.escape) {
                // At the surface, which has the focus and leaves Escape to
                // the dialog.
                window::WindowId surface = dialog.GetSurface().GetHandle();
                // Both the press and the release are sent, yet the form must count a single query,
                // so only one of them may ask.
                screen->InjectKey(surface, DialogTesting::EscapeKeycode, DialogTesting::Escape, true);
                screen->InjectKey(surface, DialogTesting::EscapeKeycode, DialogTesting::Escape, false);
            } else {
                // Sent to the dialog's own window, which has the frame, and not to the surface as
                // the key is.
                screen->InjectCloseRequest(dialog.GetHandle());
            }
        });
        // Refused rows add to the count for good, so each row compares with the value from just
        // before its own loop.
        int failed = screen->FailedModalLoops();
        ASSERT_TRUE(dialog.Open(OV::UIA::WindowParams{}, 0));
        // A refused query leaves the loop running: the script cannot end it.
        EXPECT_EQ(screen->FailedModalLoops() - failed, c.ends ? 0 : 1);
        EXPECT_EQ(form.queries, 1) << "the form hears the query whatever the dialog answered";
        dialog.GetManager()->RemoveAllForms();
    }
}

// The dialog is not opened here. The queries are handed straight to HandleEvent, so the answers
// come from the manager and its forms without a window.
TEST_F(Dialogs, SizeLimitsAndTheZoomSizeAreTheManagers)
{
    Watched form({200, 120}, 0xFF8090A0u, true);
    form.SetDefaultSize({260, 180});
    OV::VGX::Dialog dialog;
    Place(dialog, form);
    // Starts zeroed, so a flag or size found afterwards was written by the answer.
    OV::UIA::SizeLimitsQuery limits{};
    EXPECT_TRUE(dialog.HandleEvent(OV::UIA::EventSizeLimits, &limits));
    EXPECT_EQ(limits.flags & 1u, 1u);
    // Half of 200 x 120, the minimum that Watched sets for itself.
    EXPECT_EQ((Size{limits.minWidth, limits.minHeight}), (Size{100, 60}));
    OV::UIA::ZoomSizeQuery zoom{};
    EXPECT_TRUE(dialog.HandleEvent(OV::UIA::EventZoomSize, &zoom));
    EXPECT_EQ((Size{zoom.width, zoom.height}), (Size{260, 180}));

    // Two forms: the manager does not answer, nor does the dialog.
    Watched second({200, 40}, 0xFF8090A1u, true);
    Place(dialog, second);
    OV::UIA::SizeLimitsQuery none{};
    EXPECT_FALSE(dialog.HandleEvent(OV::UIA::EventSizeLimits, &none));
    EXPECT_EQ(none.flags, 0u);
    // The second form was declared after the dialog and is destroyed before it, so it has to leave
    // the manager here.
    dialog.GetManager()->RemoveAllForms();
}

TEST_F(Dialogs, TheSurfaceSharesTheDialogsManagerAndResourceContainer)
{
    OV::VGX::Dialog dialog;
    // Taken once and used to the end: the surface stays the same object while the manager behind
    // it is exchanged.
    OV::VGX::ManagerContainer& surface = dialog.GetSurface();
    EXPECT_TRUE(dialog.OwnsManager());
    EXPECT_EQ(surface.GetManager(), dialog.GetManager());
    EXPECT_FALSE(surface.OwnsManager());
    EXPECT_EQ(dialog.GetManager()->GetHost(), &surface) << "the manager draws on the surface";
    EXPECT_EQ(surface.GetParentContainer(), &dialog);

    // Set on the dialog alone; the surface and the manager must both receive it from there.
    dialog.SetResourceContainer(&resources);
    EXPECT_EQ(surface.GetResourceContainer(), &resources);
    EXPECT_EQ(dialog.GetManager()->GetResourceContainer(), &resources);

    // The owned manager goes; the surface took the new one first.
    OV::VGX::WindowManager other;
    // The false leaves the ownership with the test, as this manager lives on the stack.
    dialog.SetManager(&other, false);
    EXPECT_EQ(surface.GetManager(), &other);
    EXPECT_EQ(other.GetHost(), &surface);
    // The second manager was declared after the dialog and is destroyed first, so the dialog lets
    // go of it here and the manager must lose its host.
    dialog.SetManager(nullptr, false);
    EXPECT_EQ(other.GetHost(), nullptr);
}

TEST_F(Dialogs, OpenFormPlacesTheDialogsFormFromItsResourceUnlessAFormIsPlacedAlready)
{
    // Compiled once from the form's source text into bytes by resource id; static, so the bytes
    // remain after the test body has ended.
    static const std::map<int, std::string> compiled = FormTesting::CompileForms(
        {{"d.form", "form 940\nsize 180 90\nbackground colour 0xFF304050\n"}}, "", "");
    for (const auto& [id, bytes] : compiled)
        SetModuleResource("FRM", id, bytes);

    for (bool placedAlready : {false, true}) {
        SCOPED_TRACE(placedAlready ? "a form placed while the dialog was built" : "no form placed");
        // Has no size or colour of its own, so the 180 x 90 and the colour found later can only
        // come from resource 940.
        Form content;
        Watched other({120, 60}, 0xFF102030u, false);
        OV::VGX::Dialog dialog;
        dialog.SetResourceContainer(&resources);
        // Names the form and its resource id. Whether it is placed is decided on opening, which is
        // why another form may still be placed after this.
        dialog.SetForm(&content, 940);
        if (placedAlready)
            Place(dialog, other);
        Size client;
        uint32_t pixel = 0;
        screen->ScriptModalLoop([&] {
            screen->Dispatch();
            client = ClientOf(dialog);
            // The point (10, 10) lies in both the 120 x 60 and the 180 x 90 form, so one reading
            // serves both cases.
            pixel = Pixel(dialog.GetSurface().GetHandle(), 10, 10);
            dialog.End();
        });
        EXPECT_EQ(dialog.OpenForm(OV::UIA::WindowParams{}, 0), 1);
        // One form in either case: the dialog's own form is not added beside one placed earlier.
        ASSERT_EQ(dialog.GetManager()->GetCount(), 1u);
        if (placedAlready) {
            EXPECT_EQ(dialog.GetManager()->GetForm(0), &other);
            EXPECT_EQ(client, (Size{120, 60}));
            EXPECT_EQ(pixel, 0xFF102030u);
        } else {
            EXPECT_EQ(dialog.GetManager()->GetForm(0), &content);
            EXPECT_EQ(content.GetSize(), (Size{180, 90}));
            EXPECT_EQ(client, (Size{180, 90})) << "the dialog opens at the placed form's extent";
            EXPECT_EQ(pixel, 0xFF304050u);
        }
        dialog.GetManager()->RemoveAllForms();
    }
}

TEST_F(Dialogs, TheSurfacePresentsThePaintItselfAndTheFormsDoNotHearIt)
{
    Watched form({200, 120}, 0xFF90A0B0u, false);
    OV::VGX::Dialog dialog;
    Place(dialog, form);
    uint32_t shown = 0, again = 0;
    // Starts at -1, so the expected 0 proves that the script ran and read the counter.
    int paints = -1;
    screen->ScriptModalLoop([&] {
        screen->Dispatch();
        window::WindowId surface = dialog.GetSurface().GetHandle();
        shown = Pixel(surface, 20, 20);
        // Asks for the whole surface to be painted again. The same colour afterwards, with no
        // paint counted by the form, shows that the surface did it without the form's help.
        screen->Invalidate(surface, {0, 0, 200, 120});
        screen->Dispatch();
        again = Pixel(surface, 20, 20);
        paints = form.paints;
        dialog.End();
    });
    ASSERT_TRUE(dialog.Open(OV::UIA::WindowParams{}, 0));
    EXPECT_EQ(shown, 0xFF90A0B0u);
    EXPECT_EQ(again, 0xFF90A0B0u);
    EXPECT_EQ(paints, 0);
    dialog.GetManager()->RemoveAllForms();
}
