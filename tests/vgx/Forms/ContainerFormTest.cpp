// A container form's pages: the current page is shown, painted and hears
// the events; adding, choosing and removing pages keeps one current in the
// order the pages were shown, and the pages' requests reach the host with
// the container in their place.
#include "gp/src/Screen/RectNodePool.h"
#include "tests/vgx/Framework/FormTesting.h"
#include "tests/vgx/LookLibraries.h"
#include "tests/vgx/ModuleResources.h"
#include "tests/vgx/RecordBytes.h"
#include "vgx/src/Controls/SubFormControl.h"
#include "vgx/src/Forms/ContainerForm.h"
#include "vgx/src/Framework/Init_VGX.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using FormTesting::Log;
using FormTesting::Probe;
using OV::VGX::ContainerForm;
using OV::VGX::Form;

namespace ContainerTesting {

// Each number is both the FRM resource id that a page is loaded from and the id that SetPage looks
// for, so it must match the "form" line of its source text below.
constexpr int32_t PageA = 930, PageB = 931, Stretchy = 932;

// A and B share one size and differ only in colour, so a painted pixel tells which of the two is
// current.
const char* const A = "form 930\nsize 60 40\nbackground colour 0xFFFF0000\n";
const char* const B = "form 931\nsize 60 40\nbackground colour 0xFF00FF00\n";
// Its own size, 10 by 10, is unlike any size the container takes in these tests, so a changed size
// shows that the container resized the page.
const char* const C = "form 932\nsize 10 10\nresizable 5 5\nbackground colour 0xFF0000FF\n";

} // namespace ContainerTesting


// A host holding one shown container, with two forms that stay empty until AddBoth loads them as
// pages. The fixture owns the forms and the managers get plain pointers, so a page can be removed
// and added again.
struct Containers : public ::testing::Test {
    void SetUp() override
    {
        ASSERT_EQ(OV::GP::InitRegions(), 1);
        // Compiled once per process, by the first test that runs; the records are published again
        // for each test because TearDown clears them.
        static const std::map<int, std::string> compiled = FormTesting::CompileForms(
            {{"a.form", ContainerTesting::A}, {"b.form", ContainerTesting::B}, {"c.form", ContainerTesting::C}}, "",
            "");
        ClearModuleResources();
        for (const auto& [id, bytes] : compiled)
            SetModuleResource("FRM", id, bytes);
        host = std::make_unique<FormTesting::Host>(&log);
        host->container = &resources;
        container = std::make_unique<ContainerForm>();
        container->SetResourceContainer(&resources);
        // Placed at 0,0, so a point in the host is the same point in the container.
        host->AddForm(container.get(), 0, 0, 100, 100, true);
        a = std::make_unique<Form>();
        b = std::make_unique<Form>();
    }
    // The host goes before the container it holds, and the container before its pages. Left to the
    // members' own destruction, a and b would go first.
    void TearDown() override
    {
        host.reset();
        container.reset();
        a.reset();
        b.reset();
        ClearModuleResources();
        OV::GP::ExitRegions();
    }
    // Both are added as shown, so B, the later one, ends up current and A hidden.
    void AddBoth()
    {
        container->GetManager().LoadAndAddFormBelow(a.get(), ContainerTesting::PageA, true);
        container->GetManager().LoadAndAddFormBelow(b.get(), ContainerTesting::PageB, true);
    }
    // The image starts as all zeros and the whole 100 by 100 area is painted, so a result of 0
    // means that the container painted nothing at that point.
    uint32_t Painted(int32_t x, int32_t y)
    {
        OV::UIA::Image image;
        image.Resize(100, 100, true);
        std::fill_n(image.GetPixels(), 100 * 100, 0u);
        OV::GP::Region area;
        area.SetRect(0, 0, 100, 100);
        container->PaintControls(image, area);
        return image.PixelAt(x, y);
    }

    LookTesting::MemoryResources resources;
    Log log;
    std::unique_ptr<FormTesting::Host> host;
    std::unique_ptr<ContainerForm> container;
    std::unique_ptr<Form> a, b;
};

TEST_F(Containers, TheLastPageShownIsCurrentAndRemovingItShowsTheOneBefore)
{
    AddBoth();
    EXPECT_EQ(container->GetCurrentPage(), b.get());
    EXPECT_FALSE(a->IsShown());
    EXPECT_TRUE(b->IsShown());
    // The container was added with 100 by 100 and took 60 by 40 from page A.
    EXPECT_EQ(container->GetSize(), (OV::UIA::Size{60, 40})) << "the first page's size";
    EXPECT_EQ(Painted(10, 10), 0xFF00FF00u);
    EXPECT_EQ(Painted(70, 10), 0u) << "nothing beyond the container";

    container->GetManager().RemoveForm(b.get());
    EXPECT_EQ(container->GetCurrentPage(), a.get());
    EXPECT_TRUE(a->IsShown());
    EXPECT_EQ(container->GetManager().GetCount(), 1u);
    EXPECT_EQ(Painted(10, 10), 0xFFFF0000u);

    container->GetManager().RemoveForm(a.get());
    EXPECT_EQ(container->GetCurrentPage(), nullptr);
    // With no page left to show in its place, the whole container has to be repainted.
    EXPECT_TRUE(container->IsWhollyDirty());
}

TEST_F(Containers, RemovingAPageThatIsNotCurrentKeepsTheCurrentOne)
{
    AddBoth();
    container->GetManager().RemoveForm(a.get());
    EXPECT_EQ(container->GetCurrentPage(), b.get());
    EXPECT_TRUE(b->IsShown());
}

TEST_F(Containers, ChosenPagesRememberThePreviousOneForTheirRemoval)
{
    AddBoth();
    container->SetPage(ContainerTesting::PageA);
    EXPECT_EQ(container->GetCurrentPage(), a.get());
    // SetPage records the page it replaces, here B; the removal of A below goes back to it.
    EXPECT_EQ(container->GetPreviousPageId(), ContainerTesting::PageB);
    EXPECT_FALSE(b->IsShown());
    // Were this recorded as a change, A would become its own previous page and the way back to B
    // would be lost.
    container->SetPage(ContainerTesting::PageA);
    EXPECT_EQ(container->GetPreviousPageId(), ContainerTesting::PageB) << "the current page again changes nothing";
    container->SetPage(999);
    EXPECT_EQ(container->GetCurrentPage(), a.get()) << "an unknown id changes nothing";

    container->GetManager().RemoveForm(a.get());
    EXPECT_EQ(container->GetCurrentPage(), b.get());
    EXPECT_TRUE(b->IsShown());
    // The removal uses up the previous id, and -1 stands for none.
    EXPECT_EQ(container->GetPreviousPageId(), -1);

    // A hidden container only makes the page current.
    container->GetManager().LoadAndAddFormBelow(a.get(), ContainerTesting::PageA, false);
    // A was added again without being shown, so B is still the current page, and hiding the
    // container hides it too.
    container->SetShown(false);
    EXPECT_FALSE(b->IsShown());
    container->SetPage(ContainerTesting::PageA);
    EXPECT_EQ(container->GetCurrentPage(), a.get());
    EXPECT_FALSE(a->IsShown());
    // Showing the container shows the page chosen meanwhile, not the one that was visible when it
    // was hidden.
    container->SetShown(true);
    EXPECT_TRUE(a->IsShown());
}

TEST_F(Containers, EventsAndRequestsOfTheCurrentPage)
{
    AddBoth();
    auto* probe = new Probe(log, "b", {0, 0, 10, 10}, 1);
    b->AddControl(probe);
    // Both probes cover the same rectangle, so only which page is current decides who hears the
    // event.
    a->AddControl(new Probe(log, "a", {0, 0, 10, 10}, 1));
    log.clear();
    OV::UIA::MouseMoveEvent move{3, 4, 0};
    host->HandleEvent(OV::UIA::EventMouseMove, &move);
    EXPECT_NE(std::find(log.begin(), log.end(), "b:1001@3,4"), log.end());
    EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const std::string& e) { return e[0] == 'a'; }))
        << "the hidden page hears nothing";

    // The page's capture is the container's in the host.
    probe->CaptureMouse();
    EXPECT_EQ(host->GetCaptureForm(), container.get());
    // Capture is kept at two levels: the host knows only the container, and the container's own
    // manager knows the page.
    EXPECT_EQ(container->GetManager().GetCaptureForm(), b.get());
    probe->ReleaseMouse();
    EXPECT_EQ(host->GetCaptureForm(), nullptr);
    probe->focusable = true;
    probe->BeginKeyInput();
    // Unlike the capture, the focus reaches the host as the control itself.
    EXPECT_EQ(host->focusControl, probe);
    int32_t tag = -1;
    probe->SetTag(5);
    EXPECT_EQ(container->FindTaggedControlAt(1, 1, tag), probe);
    EXPECT_EQ(container->FindControlByTag(5), probe);
}

TEST_F(Containers, SizesPagesAndWhatAContainerRefuses)
{
    AddBoth();
    Form stretchy;
    container->GetManager().LoadAndAddFormBelow(&stretchy, ContainerTesting::Stretchy, false);
    // The page is added hidden and still grows at once from 10 by 10.
    EXPECT_EQ(stretchy.GetSize(), (OV::UIA::Size{60, 40})) << "a later resizable page takes the container's size";
    container->SetSize({80, 50});
    EXPECT_EQ(stretchy.GetSize(), (OV::UIA::Size{80, 50}));

    // No controls, no resource, no record.
    container->AddControl(new Probe(log, "lost", {0, 0, 1, 1}));
    EXPECT_TRUE(container->GetControls().empty());
    // Page A's record is published, so the refusal does not come from a missing resource.
    EXPECT_FALSE(container->LoadFromResource(ContainerTesting::PageA));
    // Starts as true so that the false below must come from Write.
    bool written = true;
    RecordTesting::WrittenBy([&](OV::GP::BinaryWriter& writer) { return container->Write(writer); }, &written);
    EXPECT_FALSE(written);
    // stretchy is a local while the container lives until TearDown, so the pages must be taken out
    // before the test returns.
    container->GetManager().RemoveAllForms();
    EXPECT_EQ(container->GetCurrentPage(), nullptr);
    EXPECT_FALSE(container->IsTransparent());
}

namespace ContainerTesting {

// A sub-form whose embedded form is a container of pages.
class PagedSubForm : public OV::VGX::SubFormControl {
public:
    // Makes the sub-form embed a container, which the test below gets back from GetForm by a cast.
    Form* CreateForm() override { return new ContainerForm; }
};

} // namespace ContainerTesting

TEST_F(Containers, AContainerInASubFormTakesTheControlsSizeAndPassesItsPagesRequestsUp)
{
    Form owner;
    owner.SetResourceContainer(&resources);
    owner.SetSize({200, 200});
    owner.Realize();
    FormTesting::Host outerHost(&log);
    outerHost.container = &resources;
    outerHost.AddForm(&owner, 0, 0, 200, 200, true);
    auto* paged = new ContainerTesting::PagedSubForm;
    paged->SetRect({20, 30, 100, 90});
    owner.AddControl(paged);
    auto* pages = dynamic_cast<ContainerForm*>(paged->GetForm());
    ASSERT_NE(pages, nullptr);
    // The control's rectangle gives the size: 100 - 20 = 80 wide and 90 - 30 = 60 high.
    EXPECT_EQ(pages->GetSize(), (OV::UIA::Size{80, 60}));
    // This link is the path by which a page's requests climb from the container to the sub-form
    // and on to the owner.
    EXPECT_EQ(pages->GetManager().GetParentHost(), &paged->GetManager());

    Form page;
    pages->GetManager().LoadAndAddFormBelow(&page, ContainerTesting::Stretchy, true);
    EXPECT_EQ(pages->GetCurrentPage(), &page);
    // Even as the first page, a resizable one adapts to the container; the fixed page A did the
    // reverse and gave the container its size.
    EXPECT_EQ(page.GetSize(), (OV::UIA::Size{80, 60})) << "a resizable page takes the container's size";
    auto* probe = new Probe(log, "page", {0, 0, 10, 10}, 1);
    page.AddControl(probe);
    log.clear();
    // The click is at 24,36 in the host; less the control's corner at 20,30 it reaches the page's
    // probe as 4,6.
    OV::UIA::MouseButtonEvent click{20 + 4, 30 + 6, 0, 1, 1};
    outerHost.HandleEvent(OV::UIA::EventMouseButton, &click);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "page:1000@4,6");
    probe->CaptureMouse();
    EXPECT_EQ(owner.GetCaptureControl(), paged) << "the capture climbs to the owner form";
    probe->ReleaseMouse();
    EXPECT_EQ(owner.GetCaptureControl(), nullptr);
    // page and owner are locals that are destroyed before outerHost and before the embedded
    // container's owner respectively, so both are taken out while they still exist.
    pages->GetManager().RemoveAllForms();
    outerHost.RemoveAllForms();
}

TEST_F(Containers, APageRefusedByAFullContainerLeavesTheCurrentPageShown)
{
    std::vector<std::unique_ptr<Form>> pages;
    for (uint32_t i = 0; i < OV::VGX::MaxPlacedForms; ++i) {
        pages.push_back(std::make_unique<Form>());
        container->GetManager().AddFormBelow(pages.back().get(), true);
    }
    Form* current = container->GetCurrentPage();
    ASSERT_EQ(current, pages.back().get());
    Form refused;
    // A return value equal to the limit means refused. The form asks to be shown, so this also
    // checks that the current page is not hidden for a page that never gets in.
    EXPECT_EQ(container->GetManager().AddFormBelow(&refused, true), OV::VGX::MaxPlacedForms);
    EXPECT_EQ(container->GetCurrentPage(), current);
    EXPECT_TRUE(current->IsShown());
    // The vector's forms end with this test, before TearDown destroys the container.
    container->GetManager().RemoveAllForms();
}

TEST_F(Containers, APreviousPageThatIsGoneFallsBackToTheFirstOtherPage)
{
    AddBoth();
    container->SetPage(ContainerTesting::PageA);
    ASSERT_EQ(container->GetPreviousPageId(), ContainerTesting::PageB);
    // B now holds another form, so the previous id names no page.
    b->LoadFromResource(ContainerTesting::Stretchy);
    // Cleared so that the dirty state checked at the end can only come from the removal.
    container->ClearDirty();
    container->GetManager().RemoveForm(a.get());
    EXPECT_EQ(container->GetCurrentPage(), b.get());
    EXPECT_TRUE(b->IsShown());
    EXPECT_TRUE(container->IsWhollyDirty());
}
