// The about box over the module's built forms, pictures and fonts: one page
// per FRM resource from 10101 on while they last, the first selected; each
// of a page's switches selects it, lights its switches and unlights those
// of the page before; a switch whose number names no page changes nothing;
// the close switch ends the box with result 1; and an about form whose
// areas or bound controls are missing or of another type ends the process.
#include "tests/support/Commands.h"
#include "tests/vgx/Framework/FormTesting.h"
#include "tests/vgx/Framework/HeadlessLayer.h"
#include "tests/vgx/ModuleResources.h"
#include "tests/vgx/RecordBytes.h"
#include "vgx/src/Forms/AboutContentSubForm.h"
#include "vgx/src/BuiltinControls.h"
#include "vgx/src/Controls/SubFormControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Fields/TextEditControl.h"
#include "vgx/src/Forms/ContainerForm.h"
#include "vgx/src/Forms/StandardAboutDialog.h"
#include "vgx/src/Framework/ControlRegistry.h"
#include "vgx/src/Framework/WindowManager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using OV::VGX::StandardAboutDialog;
using OV::VGX::SwitchControl;

namespace AboutTesting {

const std::string Records = VANTREL_RESOURCE_RECORDS;
const std::string FormSources = VANTREL_SOURCE_DIR "/resources/forms/";

// The ids of the built records of a type, comma-separated.
std::string BuiltIds(const char* type)
{
    std::string ids;
    for (const auto& file : std::filesystem::directory_iterator(Records + "/" + type))
        ids += (ids.empty() ? "" : ", ") + file.path().filename().string();
    return ids;
}

using Changes = std::map<std::string, std::vector<std::pair<std::string, std::string>>>;

// For each set of changes (by file name, each replacing one text by
// another), the module's form sources so changed, compiled as the build
// compiles them; one run of the compiler for all.
std::vector<std::map<int, std::string>> CompileChanged(const std::vector<Changes>& variants)
{
    std::map<std::string, std::string> sources;
    for (const auto& file : std::filesystem::directory_iterator(FormSources))
        sources[file.path().filename().string()] = ReadBytes(file.path().string());
    std::string folder = std::string(VANTREL_TEST_BINARY_DIR) + "/about_forms." + std::to_string(getpid());
    RunCommand("rm -rf '" + folder + "'");
    for (size_t v = 0; v < variants.size(); ++v) {
        std::string variant = folder + "/" + std::to_string(v);
        RunCommand("mkdir -p '" + variant + "'");
        for (auto [name, text] : sources) {
            auto edits = variants[v].find(name);
            if (edits != variants[v].end())
                for (const auto& [from, to] : edits->second) {
                    size_t at = text.find(from);
                    EXPECT_NE(at, std::string::npos) << name << ": " << from;
                    if (at != std::string::npos)
                        text.replace(at, from.size(), to);
                }
            WriteBytes(variant + "/" + name, text);
        }
    }
    std::string listing = RunPython(
        "import os, sys\nsys.dont_write_bytecode = True\nsys.path.insert(0, '" VANTREL_SOURCE_DIR
        "/tools/resources')\nimport forms\n"
        "mapped = {'pictures': {" + BuiltIds("PICTURE") + "}, 'fonts': {" + BuiltIds("FNT") + "}}\n"
        "for v in range(" + std::to_string(variants.size()) + "):\n"
        "    for ident, data in sorted(forms.compile_folder(os.path.join('" + folder + "', str(v)), mapped).items()):\n"
        "        print(v, ident, data.hex())\n");
    RunCommand("rm -rf '" + folder + "'");
    std::vector<std::map<int, std::string>> compiled(variants.size());
    std::istringstream lines(listing);
    size_t v = 0;
    int id = 0;
    std::string hex;
    while (lines >> v >> id >> hex)
        compiled.at(v)[id] = FormTesting::Unhex(hex);
    return compiled;
}

// Fatal reports go to stderr, where a death test reads them.
int ReportToStderr(const char*, const char* text, const int* buttons, int, int preset, int)
{
    std::fprintf(stderr, "%s\n", text);
    return buttons[preset];
}

struct AboutBox : public WidgetTesting::HeadlessLayer {
    void SetUp() override
    {
        HeadlessLayer::SetUp();
        OV::VGX::RegisterBuiltinControlTypes();
        for (const char* type : {"PM", "FM", "PICTURE", "FNT"})
            for (const auto& file : std::filesystem::directory_iterator(Records + "/" + type))
                SetModuleResource(type, std::stoi(file.path().filename().string()), ReadBytes(file.path().string()));
        ASSERT_TRUE(resources.Open(10000, 10000));
    }
    void TearDown() override
    {
        resources.Close();
        HeadlessLayer::TearDown();
    }
    // The built about form, switch panel and header, and the built pages
    // of these ids.
    void PublishBuilt(std::initializer_list<int> pages)
    {
        for (int id : {10001, 10002, 10003})
            SetModuleResource("FRM", id, ReadBytes(Records + "/FRM/" + std::to_string(id)));
        for (int id : pages)
            SetModuleResource("FRM", id, ReadBytes(Records + "/FRM/" + std::to_string(id)));
    }
    SwitchControl* Switch(StandardAboutDialog& dialog, int32_t id)
    {
        return dynamic_cast<SwitchControl*>(dialog.GetSwitchPanel()->FindControl(id));
    }
    // The switch's centre in the about form.
    OV::UIA::Point Centre(StandardAboutDialog& dialog, int32_t id)
    {
        const OV::UIA::Rect& panel = dialog.GetAboutForm().FindControl(9)->GetRect();
        const OV::UIA::Rect& rect = dialog.GetSwitchPanel()->FindControl(id)->GetRect();
        return {panel.left + (rect.left + rect.right) / 2, panel.top + (rect.top + rect.bottom) / 2};
    }
    // A left click on the switch, through the about form.
    void Click(StandardAboutDialog& dialog, int32_t id)
    {
        OV::UIA::Point at = Centre(dialog, id);
        OV::UIA::MouseButtonEvent press{at.x, at.y, 0, 1, 1}, release{at.x, at.y, 0, 1, 2};
        dialog.GetAboutForm().HandleEvent(OV::UIA::EventMouseButton, &press);
        dialog.GetAboutForm().HandleEvent(OV::UIA::EventMouseButton, &release);
    }
    // The states of the three switches of each page, and the caption font
    // of each main switch.
    std::string Lights(StandardAboutDialog& dialog, int pages)
    {
        std::string lights;
        for (int i = 0; i < pages; ++i) {
            for (int32_t id : {19001 + i, 19101 + i, 19201 + i})
                lights += std::to_string(Switch(dialog, id)->GetState());
            lights += "/" + std::to_string(Switch(dialog, 19001 + i)->item.GetFontId()) + " ";
        }
        return lights;
    }
    int32_t ShownPageId(StandardAboutDialog& dialog)
    {
        OV::VGX::Form* page = dialog.GetPageArea()->GetCurrentPage();
        return page != nullptr ? page->GetResourceId() : -1;
    }

    OV::VGX::ResourceContainer resources;
};

} // namespace AboutTesting

using AboutTesting::AboutBox;

TEST_F(AboutBox, PagesLastWhileTheirFormsDoAndTheFirstIsSelected)
{
    PublishBuilt({10101, 10102, 10104});
    StandardAboutDialog dialog;
    dialog.Setup(&resources);
    ASSERT_EQ(dialog.GetManager()->GetCount(), 1u);
    EXPECT_EQ(dialog.GetManager()->GetForm(0), &dialog.GetAboutForm());
    EXPECT_EQ(dialog.GetAboutForm().GetResourceId(), 10001);
    EXPECT_EQ(dialog.GetPageCount(), 2) << "10103 is missing: 10104 is no page";
    EXPECT_EQ(dialog.GetCurrentPage(), 0);
    EXPECT_EQ(dialog.GetSelectedPage(), 0);
    EXPECT_EQ(ShownPageId(dialog), 10101);
    ASSERT_NE(dialog.GetHeaderArea(), nullptr);
    ASSERT_NE(dialog.GetHeaderArea()->GetCurrentPage(), nullptr);
    EXPECT_EQ(dialog.GetHeaderArea()->GetCurrentPage()->GetResourceId(), 10003);
    EXPECT_EQ(Lights(dialog, 2), "111/10008 000/10007 ");
    // The pages' texts are read-only wrapping fields with insets of 3.
    for (int i = 0; i < 2; ++i) {
        auto* text = dynamic_cast<OV::VGX::TextEditControl*>(
            dialog.GetPageArea()->GetManager().GetForm(uint32_t(i))->FindControl(18000 + i));
        ASSERT_NE(text, nullptr) << i;
        EXPECT_TRUE(text->readOnly && text->multiLine && text->trimWrappedSpaces) << i;
        EXPECT_EQ(text->item.GetLeftInset(), 3);
        EXPECT_EQ(text->item.GetRightInset(), 3);
        EXPECT_EQ(text->item.GetTopInset(), 3);
        EXPECT_EQ(text->item.GetBottomInset(), 3);
    }
}

// The compiler's records of the about box are what the controls read and
// write: each form, loaded on its own, writes back the same bytes.
TEST_F(AboutBox, TheBuiltFormsReadAndWriteBackToTheSameBytes)
{
    PublishBuilt({10101, 10102, 10103, 10104, 10105});
    // The about form's areas are of a type the box registers when it opens;
    // here the forms are read without a box.
    OV::VGX::RegisterAboutContentSubForm();
    for (int32_t id : {10001, 10002, 10003, 10101, 10102, 10103, 10104, 10105}) {
        SCOPED_TRACE(id);
        OV::VGX::Form form;
        form.SetResourceContainer(&resources);
        ASSERT_TRUE(form.LoadFromResource(id));
        bool written = false;
        std::string back = RecordTesting::WrittenBy([&](OV::GP::BinaryWriter& writer) { return form.Write(writer); },
                                                    &written);
        EXPECT_TRUE(written);
        EXPECT_TRUE(back == ReadBytes(AboutTesting::Records + "/FRM/" + std::to_string(id)));
    }
}

// The areas' type is not a built-in one: the first opening registers it,
// later openings find it there.
TEST_F(AboutBox, TheFirstOpeningRegistersTheAreasTypeOnce)
{
    PublishBuilt({10101});
    auto entries = [] {
        std::vector<std::string> names = OV::VGX::GetControlTypeNames();
        return std::count(names.begin(), names.end(), "AboutContentSubForm");
    };
    ASSERT_EQ(entries(), 0);
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        StandardAboutDialog dialog;
        dialog.Setup(&resources);
        EXPECT_EQ(entries(), 1);
        ASSERT_NE(dialog.GetPageArea(), nullptr);
        ASSERT_NE(dialog.GetHeaderArea(), nullptr);
        EXPECT_EQ(dialog.GetPageCount(), 1);
    }
}

TEST_F(AboutBox, EachSwitchOfAPageSelectsItAndLightsItsSwitchesOnly)
{
    PublishBuilt({10101, 10102});
    StandardAboutDialog dialog;
    dialog.Setup(&resources);
    ASSERT_EQ(dialog.GetPageCount(), 2);
    for (int32_t id : {19002, 19102, 19202}) {
        SCOPED_TRACE(id);
        Click(dialog, id);
        EXPECT_EQ(dialog.GetCurrentPage(), 1);
        EXPECT_EQ(dialog.GetSelectedPage(), 1);
        EXPECT_EQ(ShownPageId(dialog), 10102);
        EXPECT_EQ(Lights(dialog, 2), "000/10007 111/10008 ");
        // And back.
        Click(dialog, 19001 + (id - 19002));
        EXPECT_EQ(ShownPageId(dialog), 10101);
        EXPECT_EQ(Lights(dialog, 2), "111/10008 000/10007 ");
    }
    // The page shown again is the one selected: a second click keeps it lit.
    Click(dialog, 19001);
    EXPECT_EQ(Lights(dialog, 2), "111/10008 000/10007 ");
}

// 19100 and 19200 reduce to 100, which names no page; 19205 to 5, page 4;
// 19003 names page 2. A page the page area does not hold is never asked
// for.
TEST_F(AboutBox, ASwitchWhoseNumberNamesNoPageChangesNothing)
{
    const std::string extra = "\ncontrol 19100 Switch\n    rect 0 286 10 296\n    toggle 0\n"
                              "\ncontrol 19200 Switch\n    rect 10 286 20 296\n    toggle 0\n";
    static const std::map<int, std::string> compiled =
        AboutTesting::CompileChanged({{{"about_switches.form", {{"    action 4\n", "    action 4\n" + extra}}}}}).at(0);
    struct Case {
        int32_t id;
        int pages;
        int32_t shownAfter;
    };
    const Case cases[] = {
        {19100, 2, 10102}, {19200, 2, 10102}, {19205, 2, 10102}, {19003, 2, 10102},
        {19100, 5, 10102}, {19200, 5, 10102}, {19205, 5, 10105}, {19003, 5, 10103},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " with " + std::to_string(c.pages) + " pages");
        ClearModuleResources();
        for (const char* type : {"PM", "FM", "PICTURE", "FNT"})
            for (const auto& file : std::filesystem::directory_iterator(AboutTesting::Records + "/" + type))
                SetModuleResource(type, std::stoi(file.path().filename().string()), ReadBytes(file.path().string()));
        for (const auto& [id, bytes] : compiled)
            if (id < 10101 + c.pages)
                SetModuleResource("FRM", id, bytes);
        StandardAboutDialog dialog;
        dialog.Setup(&resources);
        ASSERT_EQ(dialog.GetPageCount(), c.pages);
        Click(dialog, 19002);
        ASSERT_EQ(ShownPageId(dialog), 10102);
        Click(dialog, c.id);
        EXPECT_EQ(ShownPageId(dialog), c.shownAfter);
        int32_t selected = c.shownAfter - 10101;
        EXPECT_EQ(dialog.GetCurrentPage(), selected);
        EXPECT_EQ(dialog.GetSelectedPage(), selected);
        for (int i = 0; i < c.pages; ++i)
            EXPECT_EQ(Switch(dialog, 19001 + i)->GetState(), i == selected ? 1u : 0u) << i;
        EXPECT_EQ(dialog.GetResult(), -1) << "the box goes on";
    }
}

// A page without a main switch, and the page before it, show the second
// header; such a page is shown but never selected, so the switches of the
// page selected before stay lit until another page is selected. Its main
// switch id, 0, names no switch, even where the panel holds a control 0.
TEST_F(AboutBox, PagesWithoutASwitchShowTheSecondHeaderAndKeepTheSelection)
{
    class SecondHeader : public StandardAboutDialog {
    public:
        int32_t GetSecondHeaderFormId() const override { return 10104; }
    };
    static const std::map<int, std::string> compiled =
        AboutTesting::CompileChanged(
            {{{"about_switches.form",
               {{"control 19003 Switch", "control 19903 Switch"},
                {"    action 4\n", "    action 4\n\ncontrol 0 Switch\n    rect 0 286 10 296\n    toggle 0\n"}}}}})
            .at(0);
    for (const auto& [id, bytes] : compiled)
        SetModuleResource("FRM", id, bytes);
    SecondHeader dialog;
    dialog.Setup(&resources);
    ASSERT_EQ(dialog.GetPageCount(), 5);
    ASSERT_EQ(dialog.GetHeaderArea()->GetManager().GetCount(), 2u);
    auto header = [&] { return dialog.GetHeaderArea()->GetCurrentPage()->GetResourceId(); };
    EXPECT_EQ(header(), 10003);
    struct Step {
        int32_t page;
        int32_t header, selected;
        bool secondLit;
    };
    const Step steps[] = {
        {1, 10104, 1, true},
        {2, 10104, 1, true},
        {3, 10003, 3, false},
        {0, 10003, 0, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.page);
        dialog.SelectPage(step.page);
        EXPECT_EQ(header(), step.header);
        EXPECT_EQ(dialog.GetCurrentPage(), step.page);
        EXPECT_EQ(ShownPageId(dialog), 10101 + step.page);
        EXPECT_EQ(dialog.GetSelectedPage(), step.selected);
        EXPECT_EQ(Switch(dialog, 19002)->GetState(), step.secondLit ? 1u : 0u);
        EXPECT_EQ(Switch(dialog, 19903)->GetState(), 0u) << "no page's switch";
        ASSERT_NE(Switch(dialog, 0), nullptr);
        EXPECT_EQ(Switch(dialog, 0)->GetState(), 0u) << "a page without a main switch lights no control 0";
    }
}

TEST_F(AboutBox, TheCloseSwitchEndsTheBoxWithResultOne)
{
    PublishBuilt({10101, 10102});
    StandardAboutDialog dialog;
    dialog.Setup(&resources);
    bool shown = false;
    screen->ScriptModalLoop([&] {
        screen->Dispatch();
        window::WindowId surface = dialog.GetSurface().GetHandle();
        shown = surface != 0 && screen->IsShown(dialog.GetHandle());
        // At the close switch on the surface: the switch reports on release.
        OV::UIA::Point at = Centre(dialog, 19000);
        screen->InjectButton(surface, 1, true, at.x, at.y);
        screen->InjectButton(surface, 1, false, at.x, at.y);
    });
    int failed = screen->FailedModalLoops();
    ASSERT_EQ(dialog.OpenForm(OV::UIA::WindowParams{}, 0), 1);
    EXPECT_TRUE(shown);
    EXPECT_EQ(screen->FailedModalLoops(), failed) << "the close switch ended the loop";
    EXPECT_EQ(dialog.GetResult(), 1);
}

// What a death test runs: the about box over forms changed from the
// module's; the process ends before Setup returns.
TEST_F(AboutBox, AMissingOrMistypedControlOfTheAboutFormIsFatal)
{
    using AboutTesting::Changes;
    struct Case {
        const char* what;
        Changes changes;
    };
    const Case cases[] = {
        {"no page area", {{"about.form", {{"control 1 AboutContentSubForm", "control 3 AboutContentSubForm"}}}}},
        {"a page area of another type", {{"about.form", {{"control 1 AboutContentSubForm", "control 1 SubForm"}}}}},
        {"a switch panel of another type",
         {{"about.form", {{"control 9 SubForm", "control 9 AboutContentSubForm"}}}}},
        {"no header area", {{"about.form", {{"control 2 AboutContentSubForm", "control 4 AboutContentSubForm"}}}}},
        {"no switch panel", {{"about.form", {{"control 9 SubForm", "control 8 SubForm"}}}}},
        {"a header area of another type", {{"about.form", {{"control 2 AboutContentSubForm", "control 2 SubForm"}}}}},
        {"a page's third switch missing",
         {{"about_switches.form", {{"control 19202 Switch", "control 19302 Switch"}}}}},
        {"a switch number on a label",
         {{"about_switches.form",
           {{"    action 4\n", "    action 4\n\ncontrol 19500 Label\n    rect 0 290 4 294\n"}}}}},
        {"a page text on a label",
         {{"about_page_update.form", {{"control 18001 TextEdit", "control 18001 Label"}, {"look.font", "caption.font"},
                                      {"look.text", "caption.text"}}}}},
    };
    std::vector<Changes> variants;
    for (const Case& c : cases)
        variants.push_back(c.changes);
    const std::vector<std::map<int, std::string>> compiled = AboutTesting::CompileChanged(variants);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        for (const auto& [id, bytes] : compiled[i])
            SetModuleResource("FRM", id, bytes);
        EXPECT_EXIT(
            {
                OV::GP::SetMessagePresenter(&AboutTesting::ReportToStderr);
                StandardAboutDialog dialog;
                dialog.Setup(&resources);
            },
            ::testing::ExitedWithCode(1), "Error .*AboutDialog\\.cpp");
    }
}
