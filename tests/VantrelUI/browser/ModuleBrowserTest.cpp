// The browser's Modules view (form 127) and its module list on the headless
// window system: the list each remembered category and sub-category opens,
// stored values held to their ranges, each category keeping its own
// sub-category, the layout with and without the sub-category row and the
// information box, the splitter's bounds, the list's stacking, the titles
// the information box gets, selection by a press, and a module dragged out
// of the list with the module drag format onto a target in the window.
#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/browser/BrowserModuleInfo.h"
#include "VantrelUI/browser/BrowserViewModules.h"
#include "VantrelUI/browser/ModuleList.h"
#include "VantrelUI/controls/IFXIcon.h"
#include "VantrelUI/forms/EditorDragFormats.h"
#include "VantrelUI/forms/GuiContext.h"
#include "VantrelUI/forms/GuiContextOwner.h"
#include "effects/base/ModuleClassId.h"
#include "tests/VantrelUI/controls/ControlsWindow.h"
#include "uia/src/windows/DragDrop.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Framework/FormRegistry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ModuleBrowserTesting {

// The view at the left; at the right a target that takes module drags.
const char* const HostForm = R"(
form 61127
size 352 536

control 30 SubForm class BrowserViewSubFormControl
    rect 0 0 252 536
    class BrowserViewModules
    form 127

control 31 SubForm
    rect 260 0 304 44
    class ModuleDropTarget
    form 43
)";

class Owner : public GuiContextOwner {
public:
    void EndTextEditing(OV::VGX::Control*) override {}
    window::WindowId GetOwnerWindow() const override { return 0; }
    void ShowHint(OV::UIA::Point, OV::UIA::Size, const char*) override {}
    void HideHint() override {}
};

// Takes drags of the module format and keeps the class id dropped.
class DropTarget : public OV::VGX::Form {
public:
    static OV::VGX::Form* Create() { return new DropTarget; }
    bool OnEvent(int32_t code, void* data) override
    {
        auto* drag = static_cast<OV::UIA::DragEvent*>(data);
        if (code == OV::UIA::EventDragOver && drag->format == GetModuleDragFormat()) {
            drag->accepting = this;
            return true;
        }
        if (code == OV::UIA::EventDrop && drag->format == GetModuleDragFormat()) {
            dropped.push_back(static_cast<const ModuleDragEntry*>(drag->data)->moduleClassId);
            return true;
        }
        return Form::OnEvent(code, data);
    }
    static inline std::vector<int32_t> dropped;
};

std::string Text(const OV::UIA::Rect& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

} // namespace ModuleBrowserTesting

using namespace ModuleBrowserTesting;

struct ModuleBrowser : public ControlsTesting::ControlsWindow {
    void SetUp() override
    {
        ControlsWindow::SetUp();
        Preferences& preferences = GetPreferences();
        kept = {preferences.lastBrowserView3SubItem.load(), preferences.lastBrowserView3SubSubItem_1.load(),
                preferences.lastBrowserView3SubSubItem_2.load()};
        keptInfo = preferences.browserView3_InfoVisible.load();
        Store(1, 0, 0, true);
        OV::VGX::RegisterFormClass("ModuleDropTarget", &DropTarget::Create);
        SetEditorDragFormats(OV::UIA::RegisterDragFormat(), OV::UIA::RegisterDragFormat(),
                             OV::UIA::RegisterDragFormat());
        DropTarget::dropped.clear();
    }
    void TearDown() override
    {
        OV::UIA::EndDrag();
        if (window != nullptr) {
            window->Close();
            window->GetManager()->RemoveAllForms();
        }
        window.reset();
        form.reset();
        if (locked)
            context->Unlock();
        SetEditorDragFormats(0, 0, 0);
        Store(kept[0], kept[1], kept[2], keptInfo);
        ControlsWindow::TearDown();
    }
    static void Store(int32_t category, int32_t filters, int32_t modulators, bool info)
    {
        Preferences& preferences = GetPreferences();
        preferences.lastBrowserView3SubItem = category;
        preferences.lastBrowserView3SubSubItem_1 = filters;
        preferences.lastBrowserView3SubSubItem_2 = modulators;
        preferences.browserView3_InfoVisible = info;
    }
    void Open()
    {
        if (!locked)
            context->Lock();
        locked = true;
        Show(61127, HostForm);
        view = dynamic_cast<BrowserViewModules*>(Find<BrowserViewSubFormControl>(30)->GetTypedForm());
        ASSERT_NE(view, nullptr);
        view->Realize();
        list = view->GetListControl()->GetTypedForm();
        ASSERT_NE(list, nullptr);
    }
    OV::VGX::SwitchControl* Switch(int32_t id) { return dynamic_cast<OV::VGX::SwitchControl*>(view->FindControl(id)); }
    void Click(int32_t id)
    {
        OV::VGX::SwitchNotification note{100001, nullptr, 0};
        view->OnControlMessage(id, 100001, &note);
    }
    // The entries' names, "|" between, the selected one in brackets.
    std::string Entries()
    {
        std::string text;
        for (const ModuleListEntry& entry : list->GetEntries()) {
            const std::string name = entry.control->displayName;
            text += (text.empty() ? "" : "|") + (entry.selected ? "[" + name + "]" : name);
        }
        return text;
    }
    std::string InfoTitle()
    {
        auto* box = dynamic_cast<BrowserModuleInfoCtrl*>(view->FindControl(BrowserViewModules::InfoBox));
        return box->GetTypedForm()->GetTitle()->GetText();
    }
    std::string Rect(int32_t id) { return Text(view->FindControl(id)->GetRect()); }
    bool Shown(int32_t id)
    {
        const OV::VGX::Control* control = view->FindControl(id);
        return control->IsVisible() && control->IsEnabled();
    }
    // Mouse records for the list, in its frame's coordinates.
    bool ListButton(int32_t x, int32_t y, int32_t action)
    {
        OV::UIA::MouseButtonEvent event{x, y, 0, 1, action};
        return list->OnEvent(OV::UIA::EventMouseButton, &event);
    }
    bool ListMove(int32_t x, int32_t y)
    {
        OV::UIA::MouseMoveEvent event{x, y, 0};
        return list->OnEvent(OV::UIA::EventMouseMove, &event);
    }
    bool Splitter(int32_t action, int32_t x, int32_t y)
    {
        if (action == 0)
            return view->OnMouseMove(x, y, false, false);
        return action == 1 ? view->OnMouseDown(x, y, false, false) : view->OnMouseUp(x, y, false, false);
    }

    std::array<int32_t, 3> kept{};
    bool keptInfo = true;
    Owner owner;
    std::unique_ptr<GuiContext> context = std::make_unique<GuiContext>(&owner);
    bool locked = false;
    BrowserViewModules* view = nullptr;
    ModuleList* list = nullptr;
};

// A first start opens the sampler filters with the first selected and
// shown; stored values outside their ranges open the nearest category and
// sub-category; each category shows the captions of its own sub-categories.
TEST_F(ModuleBrowser, TheStoredChoiceOpensItsListHeldToTheRanges)
{
    struct Case {
        int32_t category, filters, modulators;
        const char* entries;
        const char* captions;
        const char* lit;
    };
    const Case cases[] = {
        {1, 0, 0,
         "[1-pole LP]|1-pole HP|2-pole BP|2-pole LP|2-pole HP|4-pole LP|4-pole HP|4-pole BP|4-pole BR|6-pole LP",
         "Sampler Flt.|Synth Flt.|Effect Flt.|EQs", "010|1000"},
        {7, 0, 0, "[AHDSR]|DBD|flexible", "Envelopes|LFOs|Other|External", "001|1000"},
        {1, -1, 0, "[1-pole LP]|1-pole HP|2-pole BP|2-pole LP|2-pole HP|4-pole LP|4-pole HP|4-pole BP|4-pole BR|6-pole LP",
         "Sampler Flt.|Synth Flt.|Effect Flt.|EQs", "010|1000"},
        {1, 1, 0, "[quorvel]|4-stage ladder|3x2 versatile", "Sampler Flt.|Synth Flt.|Effect Flt.|EQs", "010|0100"},
        {1, 9, 0, "[1-band EQ]|2-band EQ|3-band EQ", "Sampler Flt.|Synth Flt.|Effect Flt.|EQs", "010|0001"},
        {2, 0, 9,
         "[pitch bend]|poly. aftertouch|mono. aftertouch|midi CC|key position|velocity|release velocity|rls. trig. "
         "counter",
         "Envelopes|LFOs|Other|External", "001|0001"},
        {-3, 2, 2,
         "[Compressor]|Limiter|Inverter|Surround Panner|Saturation|Lo-Fi|Stereo Modeller|Distortion|Phaser|Flanger|"
         "Chorus|Reverb|Convolution|Delay|Gainer|Send Levels",
         "", "100|1000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category);
        Store(c.category, c.filters, c.modulators, true);
        Open();
        EXPECT_EQ(Entries(), c.entries);
        std::string captions, lit;
        for (int32_t id : BrowserViewModules::SubCategorySwitches)
            if (Shown(id))
                captions += (captions.empty() ? "" : "|") + Switch(id)->item.GetText();
        EXPECT_EQ(captions, c.captions);
        for (int32_t id : BrowserViewModules::CategorySwitches)
            lit += Switch(id)->item.GetFontId() == BrowserViewModules::HighlightedFont ? "1" : "0";
        lit += "|";
        for (int32_t id : BrowserViewModules::SubCategorySwitches)
            lit += Switch(id)->item.GetFontId() == BrowserViewModules::HighlightedFont ? "1" : "0";
        EXPECT_EQ(lit, c.lit);
        EXPECT_EQ(list->GetEntries().front().control->GetFormId(), SelectedModuleEntryForm);
        EXPECT_EQ(list->GetEntries().back().control->GetFormId(), ModuleEntryForm);
        window->Close();
        window->GetManager()->RemoveAllForms();
        window.reset();
    }
}

// Filters on "Effect Flt.", Modulators on "LFOs", then Filters again shows
// the effect filters: each category keeps its own sub-category, and a
// sub-category click stores it for the category chosen.
TEST_F(ModuleBrowser, EachCategoryKeepsItsOwnSubCategory)
{
    Open();
    Click(17);
    EXPECT_EQ(Entries(), "[phaser]|vowel A|vowel B");
    Click(13);
    Click(16);
    EXPECT_EQ(Entries(), "[sine]|triangle|rectangle|sawtooth|random|multi");
    Click(11);
    EXPECT_EQ(Entries(), "[phaser]|vowel A|vowel B");
    EXPECT_EQ(GetPreferences().lastBrowserView3SubSubItem_1.load(), 2);
    EXPECT_EQ(GetPreferences().lastBrowserView3SubSubItem_2.load(), 1);
    EXPECT_EQ(GetPreferences().lastBrowserView3SubItem.load(), 1);
    Click(13);
    Click(17);
    EXPECT_EQ(Entries(), "[Step Modulator]|Envelope Follower|Glide");
    EXPECT_EQ(Switch(17)->GetState(), 1u) << "a sub-category switch stays on";
}

// At the form's default size: the list under the row with the box below
// the splitter; in category 0 the row is hidden and disabled and the list
// starts at the row's top; without the box the list reaches the bottom
// margin and a press on the former splitter starts nothing.
TEST_F(ModuleBrowser, TheLayoutFollowsTheRowAndTheInformationBox)
{
    Open();
    EXPECT_EQ(Rect(4), "5,74,247,374");
    EXPECT_EQ(Rect(1), "7,76,245,372");
    EXPECT_EQ(Rect(14), "5,374,247,382");
    EXPECT_EQ(Rect(6), "5,382,247,531");
    EXPECT_EQ(Rect(5), "7,384,245,529");
    EXPECT_TRUE(Shown(3));
    Click(31);
    EXPECT_FALSE(view->FindControl(3)->IsVisible());
    EXPECT_FALSE(view->FindControl(3)->IsEnabled());
    for (int32_t id : BrowserViewModules::SubCategorySwitches)
        EXPECT_FALSE(view->FindControl(id)->IsVisible() || view->FindControl(id)->IsEnabled()) << id;
    EXPECT_EQ(Rect(4), "5,51,247,351");
    Click(11);
    Switch(32)->SetState(0);
    Click(32);
    EXPECT_FALSE(GetPreferences().browserView3_InfoVisible.load());
    EXPECT_EQ(Switch(32)->item.GetFontId(), BrowserViewModules::DimmedFont);
    EXPECT_EQ(Rect(4), "5,74,247,531");
    EXPECT_EQ(Rect(1), "7,76,245,529");
    for (int32_t id : {14, 6, 5})
        EXPECT_FALSE(view->FindControl(id)->IsVisible() || view->FindControl(id)->IsEnabled()) << id;
    EXPECT_FALSE(Splitter(1, 100, 378));
    EXPECT_FALSE(view->IsDraggingSplitter());
    Switch(32)->SetState(1);
    Click(32);
    EXPECT_EQ(Switch(32)->item.GetFontId(), BrowserViewModules::HighlightedFont);
    EXPECT_EQ(Rect(4), "5,74,247,374");
}

// The splitter keeps at least 32 pixels for the list and, counted from the
// list's top under the row, for the information area: 32..417 at the
// default size, also in category 0.
TEST_F(ModuleBrowser, TheSplitterStaysBetween32And417)
{
    Open();
    struct Move {
        int32_t y;
        int32_t height;
    };
    EXPECT_FALSE(Splitter(0, 100, 200)) << "no drag yet";
    ASSERT_TRUE(Splitter(1, 100, 378));
    for (const Move& m : {Move{200, 126}, Move{0, 32}, Move{74 + 31, 32}, Move{74 + 33, 33}, Move{536, 417},
                          Move{74 + 417, 417}, Move{74 + 416, 416}}) {
        EXPECT_TRUE(Splitter(0, 100, m.y));
        EXPECT_EQ(view->GetListHeight(), m.height) << m.y;
    }
    EXPECT_TRUE(Splitter(2, 100, 0));
    EXPECT_FALSE(Splitter(2, 100, 0)) << "no drag runs any more";
    EXPECT_EQ(Rect(4), "5,74,247,490");
    Click(31);
    const OV::UIA::Rect bar = view->FindControl(14)->GetRect();
    ASSERT_TRUE(Splitter(1, 100, bar.top));
    EXPECT_TRUE(Splitter(0, 100, 536));
    EXPECT_EQ(view->GetListHeight(), 417);
    EXPECT_TRUE(Splitter(0, 100, 51 + 10));
    EXPECT_EQ(view->GetListHeight(), 32);
    Splitter(2, 100, 0);
}

// Entries of 48 pixels stack to 50 per entry, 2 pixels narrower than the
// list's visible width, and keep doing so when the list is resized.
TEST_F(ModuleBrowser, EntriesStackTo50PixelsEach)
{
    Open();
    for (int32_t category : {1, 0, 2}) {
        Click(BrowserViewModules::CategorySwitches[size_t(category)]);
        const size_t count = list->GetEntries().size();
        const int32_t visible = list->GetScrollView().GetViewRect().Width();
        EXPECT_EQ(list->OV::VGX::Form::GetSize().height, int32_t(50 * count)) << category;
        for (size_t i = 0; i < count; ++i) {
            const OV::UIA::Rect rect = list->GetEntries()[i].control->GetRect();
            EXPECT_EQ(Text(rect), Text({0, int32_t(50 * i), visible - 2, int32_t(50 * i) + 48})) << i;
        }
    }
    view->GetListControl()->Resize(180, 200);
    const int32_t visible = list->GetScrollView().GetViewRect().Width();
    EXPECT_LT(visible, 180);
    EXPECT_EQ(list->GetEntries()[1].control->GetRect().Width(), visible - 2);
}

// Effects have no subtype name; filters, LFOs, envelopes and sources have
// theirs in parentheses.
TEST_F(ModuleBrowser, TitlesHaveTheSubtypeInParenthesesWhereThereIsOne)
{
    struct Case {
        int32_t classId;
        const char* title;
        int32_t picture;
    };
    const Case cases[] = {
        {EffectClassId(EffectReverb), "Reverb", 12},
        {EffectClassId(EffectSendLevels), "Send Levels", 15},
        {EffectClassId(EffectFilter, 8), "Filter (4-pole LP)", 42},
        {EffectClassId(EffectFilter, 24), "Filter (3-band EQ)", 20},
        {EffectClassId(EffectFilter, 5), "Filter", 5},
        {IntModClassId(IntModLfo, 4), "LFO (random)", 28},
        {IntModClassId(IntModEnvelope, EnvelopeFlexible), "Envelope (flexible)", 25},
        {IntModClassId(IntModGlide, 0), "Glide", 26},
        {MakeModuleClassId(ModuleCategoryExtMod, 1, 7), "External (velocity)", 24},
        {EffectClassId(12), "", 12},
        {MakeModuleClassId(ModuleCategorySource, 2, 0), "", 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ModuleList::ModuleTitle(c.classId), c.title) << std::hex << c.classId;
        EXPECT_EQ(ModuleList::InfoPictureIndex(c.classId), c.picture) << std::hex << c.classId;
    }
}

// Every fill, also of the category already chosen, shows its list from
// the top: the previous list's scroll position is gone.
TEST_F(ModuleBrowser, EveryFillShowsItsListFromTheTop)
{
    Store(0, 0, 0, true);
    Open();
    for (int32_t next : {31, 11}) {
        list->GetScrollView().SetScrollPosition(0, -500);
        ASSERT_LT(list->GetScrollView().GetScrollPosition().y, -300) << "the effects list scrolls";
        Click(next);
        if (next == 11)
            ASSERT_GT(list->OV::VGX::Form::GetSize().height, list->GetScrollView().GetViewRect().Height() + 150)
                << "the sampler filters scroll too";
        else
            Click(31);
        EXPECT_EQ(list->GetScrollView().GetScrollPosition().y, 0) << next;
        EXPECT_TRUE(list->GetEntries().front().selected);
    }
}

// An entry's strip stretches with the size given to it: the corner label
// keeps its size at the bottom-right corner, background and frame cover
// the strip, the name and the plain look's extra label end 2 pixels before
// its right edge; a width or height of 0 changes nothing.
TEST_F(ModuleBrowser, AnEntryStretchesToTheSizeGiven)
{
    Open();
    for (size_t index : {size_t(0), size_t(1)}) {
        ModuleForm* entry = list->GetEntries()[index].control->GetTypedForm();
        ASSERT_NE(entry, nullptr);
        const auto rect = [entry](int32_t id) {
            const OV::VGX::Control* control = entry->FindControl(id);
            return control != nullptr ? Text(control->GetRect()) : std::string("none");
        };
        const int32_t stacked = list->GetEntries()[index].control->GetRect().Width();
        EXPECT_EQ(entry->FindControl(ModuleForm::NameLabel)->GetRect().right, stacked - 2) << "as stacked";
        entry->SetSize({300, 60});
        const std::string before = rect(20) + " " + rect(15) + " " + rect(2) + " " + rect(28) + " " + rect(19);
        EXPECT_EQ(before, std::string("257,45,300,60 0,0,300,60 1,1,299,59 51,3,298,35 ") +
                              (index == 0 ? "none" : "51,35,298,46"))
            << (index == 0 ? "selected look" : "plain look");
        entry->SetSize({0, 48});
        entry->SetSize({215, 0});
        EXPECT_EQ(rect(20) + " " + rect(15) + " " + rect(2) + " " + rect(28) + " " + rect(19), before);
    }
}

// A press selects the entry under it (again, when it was selected) and
// shows its module; a press beside every entry changes nothing and is
// left to the scroll form.
TEST_F(ModuleBrowser, APressSelectsAnEntryAndShowsItsModule)
{
    Store(0, 0, 0, true);
    Open();
    EXPECT_EQ(InfoTitle(), "Compressor");
    EXPECT_TRUE(ListButton(20, 50 * 3 + 10, 1));
    ListButton(20, 50 * 3 + 10, 2);
    EXPECT_EQ(InfoTitle(), "Surround Panner");
    EXPECT_TRUE(list->GetEntries()[3].selected);
    EXPECT_EQ(list->GetEntries()[3].control->GetFormId(), SelectedModuleEntryForm);
    EXPECT_EQ(list->GetEntries()[0].control->GetFormId(), ModuleEntryForm);
    const IFXIconForm* icon = list->GetEntries()[3].control->GetTypedForm()->GetIcon()->GetTypedForm();
    EXPECT_TRUE(icon->IsSelected());
    EXPECT_EQ(icon->GetModuleClassId(), EffectClassId(EffectSurroundPanner));
    EXPECT_TRUE(ListButton(20, 50 * 3 + 10, 3)) << "a double click selects as a press does";
    EXPECT_TRUE(list->GetEntries()[3].selected);
    EXPECT_FALSE(ListButton(20, 50 * 3 + 49, 1)) << "the gap below an entry";
    EXPECT_TRUE(list->GetEntries()[3].selected);
    EXPECT_EQ(InfoTitle(), "Surround Panner");
}

// A move of 8 pixels from the press starts no drag, 9 in either direction
// does; the image follows the pointer but stays inside the window; the end
// of the drag takes it away.
TEST_F(ModuleBrowser, ADragStartsBeyond8PixelsAndItsImageStaysInTheWindow)
{
    Store(0, 0, 0, true);
    Open();
    const OV::UIA::Rect host = view->GetListControl()->GetRect();
    for (const OV::UIA::Point step : {OV::UIA::Point{9, 0}, OV::UIA::Point{0, -9}}) {
        ASSERT_TRUE(ListButton(30, 60, 1));
        EXPECT_FALSE(ListMove(30 + 8, 60 - 8));
        EXPECT_EQ(list->GetDraggedEntry(), -1);
        EXPECT_TRUE(ListMove(30 + step.x, 60 + step.y));
        EXPECT_EQ(list->GetDraggedEntry(), 1);
        EXPECT_TRUE(OV::UIA::IsDragActive());
        ModuleFormSubFormControl& image = list->GetDragImage();
        ASSERT_NE(image.GetOwner(), nullptr) << "the image shows in the window's overlay";
        EXPECT_EQ(image.GetTypedForm()->GetNameLabel()->GetText(), "Limiter");
        EXPECT_EQ(Text(image.GetRect()), Text({host.left, host.top + 50, host.right - 15 - 2, host.top + 98}));
        EXPECT_TRUE(ListMove(40, 70));
        EXPECT_EQ(image.GetRect().left, host.left + 40);
        EXPECT_EQ(image.GetRect().top, host.top + 70);
        EXPECT_TRUE(ListMove(340, 900));
        EXPECT_EQ(image.GetRect().right, 352) << "the window's right edge";
        EXPECT_EQ(image.GetRect().bottom, 536) << "the window's bottom edge";
        EXPECT_TRUE(ListMove(-200, -200));
        EXPECT_EQ(image.GetRect().left, 0);
        EXPECT_EQ(image.GetRect().top, 0);
        OV::UIA::DragNotice end{GetModuleDragFormat(), nullptr, 0};
        EXPECT_TRUE(list->OnEvent(OV::UIA::EventDragFinished, &end));
        EXPECT_EQ(image.GetOwner(), nullptr);
        EXPECT_EQ(list->GetDraggedEntry(), -1);
        EXPECT_FALSE(list->OnEvent(OV::UIA::EventDragFinished, &end)) << "no drag any more";
        EXPECT_FALSE(ListMove(100, 100));
        OV::UIA::EndDrag();
    }
}

// A release forgets the press, so a later move drags nothing; a press
// while a drag is registered only ends that drag (its image leaves the
// window) and selects nothing, and the drag's end then is not the list's.
TEST_F(ModuleBrowser, AReleaseOrAPressDuringADragReturnsTheListToIdle)
{
    Store(0, 0, 0, true);
    Open();
    ASSERT_TRUE(ListButton(30, 60, 1));
    ListButton(30, 60, 2);
    EXPECT_FALSE(ListMove(30, 100)) << "no press remembered";
    EXPECT_EQ(list->GetDraggedEntry(), -1);
    EXPECT_FALSE(OV::UIA::IsDragActive());
    ASSERT_TRUE(ListButton(30, 60, 1));
    ASSERT_TRUE(ListMove(30, 100));
    ASSERT_EQ(list->GetDraggedEntry(), 1);
    ASSERT_NE(list->GetDragImage().GetOwner(), nullptr);
    EXPECT_TRUE(ListButton(30, 160, 1));
    EXPECT_EQ(list->GetDraggedEntry(), -1);
    EXPECT_EQ(list->GetDragImage().GetOwner(), nullptr);
    EXPECT_TRUE(list->GetEntries()[1].selected) << "the press only ended the drag";
    EXPECT_FALSE(list->GetEntries()[3].selected);
    EXPECT_FALSE(ListMove(30, 200)) << "nor remembered a press";
    OV::UIA::DragNotice end{GetModuleDragFormat(), nullptr, 0};
    EXPECT_FALSE(list->OnEvent(OV::UIA::EventDragFinished, &end));
    OV::UIA::EndDrag();
}

// Pressed, moved and released with the mouse of the window: "Reverb" leaves
// the list with the module drag format, its image following the pointer,
// and its class id reaches the target it is dropped on.
TEST_F(ModuleBrowser, AModuleDraggedOutReachesTheTargetWithItsClassId)
{
    Store(0, 0, 0, true);
    Open();
    Ticks(1);
    ASSERT_NE(GetModuleDragFormat(), 0u);
    const OV::UIA::Rect host = view->GetListControl()->GetRect();
    list->GetScrollView().SetScrollPosition(0, -500);
    const OV::UIA::Point scroll = list->GetScrollView().GetScrollPosition();
    const OV::UIA::Rect reverb = list->GetEntries()[11].control->GetRect();
    const int32_t x = host.left + reverb.left + 60 + scroll.x, y = host.top + reverb.top + 20 + scroll.y;
    ASSERT_GT(y, host.top);
    ASSERT_LT(y, host.bottom);
    constexpr uint32_t Held = 0x100;
    screen->InjectButton(window->GetHandle(), 1, true, x, y);
    screen->Dispatch();
    EXPECT_EQ(InfoTitle(), "Reverb");
    screen->InjectMotion(window->GetHandle(), x + 20, y, Held);
    screen->Dispatch();
    ASSERT_TRUE(OV::UIA::IsDragActive());
    // The moves reach the targets; the image follows on the next tick.
    screen->InjectMotion(window->GetHandle(), 100, 200, Held);
    screen->Dispatch();
    Ticks(1);
    EXPECT_EQ(list->GetDragImage().GetRect().left, 100);
    EXPECT_EQ(list->GetDragImage().GetRect().top, 200);
    screen->InjectMotion(window->GetHandle(), 280, 20, Held);
    screen->Dispatch();
    screen->InjectButton(window->GetHandle(), 1, false, 280, 20, Held);
    screen->Dispatch();
    Ticks(1);
    EXPECT_FALSE(OV::UIA::IsDragActive());
    EXPECT_EQ(DropTarget::dropped, std::vector<int32_t>{EffectClassId(EffectReverb)});
    EXPECT_EQ(list->GetDraggedEntry(), -1) << "the end of the drag reached the list";
    EXPECT_EQ(list->GetDragImage().GetOwner(), nullptr);
}

// The drag's data lives in the list: a list that goes while its drag runs
// ends the drag, and its image leaves the window.
TEST_F(ModuleBrowser, AListThatGoesEndsItsDrag)
{
    Store(0, 0, 0, true);
    Open();
    ASSERT_TRUE(ListButton(30, 60, 1));
    ASSERT_TRUE(ListMove(30, 80));
    ASSERT_TRUE(OV::UIA::IsDragActive());
    window->Close();
    window->GetManager()->RemoveAllForms();
    window.reset();
    form.reset();
    EXPECT_FALSE(OV::UIA::IsDragActive());
}
