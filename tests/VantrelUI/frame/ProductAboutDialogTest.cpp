// The program's about box over the module's built resources: its "About"
// page shows the module's version and one line for each library loaded at
// run time, the streaming and convolution extensions and the converter,
// with "-" for each one not loaded, and the installed content's version
// ("-" without one); the lines are made again for each opening and each
// time the page's switch shows it. A line's control missing or of another
// type is a fatal report of the about box naming the check that failed.
#include "VantrelUI/frame/about/ProductAboutDialog.h"
#include "effects/convolution/ConvolutionExtension.h"
#include "engine/core/DfdBinding.h"
#include "gp/src/Common/ProductName.h"
#include "gp/src/Settings/RegistryStore.h"
#include "samples/files/ConverterLibrary.h"
#include "tests/platform/registry/TemporarySettings.h"
#include "tests/support/Commands.h"
#include "tests/vgx/Framework/HeadlessLayer.h"
#include "tests/vgx/ModuleResources.h"
#include "vgx/src/BuiltinControls.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Fields/TextEditControl.h"
#include "vgx/src/Forms/ContainerForm.h"
#include "vgx/src/Resources/ResourceContainer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace AboutPageTesting {

// A death test's child keeps its fatal report in this file for the parent.
std::string reportFile;
// The child's own settings folder: the report ends the child without its
// destructors, so the folder goes when the report is kept.
std::filesystem::path childSettings;

int KeepReport(const char*, const char* text, const int* buttons, int, int preset, int)
{
    WriteBytes(reportFile, text);
    std::error_code ignored;
    std::filesystem::remove_all(childSettings, ignored);
    return buttons[preset];
}

// The file where the child of this process keeps its report.
std::string ReportFileOf(pid_t parent)
{
    return std::string(VANTREL_TEST_BINARY_DIR) + "/about_report." + std::to_string(parent);
}

struct Libraries {
    bool dfd, irc, converter;
};

struct ProductAbout : public WidgetTesting::HeadlessLayer {
    void SetUp() override
    {
        HeadlessLayer::SetUp();
        OV::VGX::RegisterBuiltinControlTypes();
        const std::string records = VANTREL_RESOURCE_RECORDS;
        for (const char* type : {"PM", "FM", "PICTURE", "FNT", "FRM"})
            for (const auto& file : std::filesystem::directory_iterator(records + "/" + type))
                SetModuleResource(type, std::stoi(file.path().filename().string()), ReadBytes(file.path().string()));
        ASSERT_TRUE(resources.Open(ProductAboutDialog::ResourceMapId, ProductAboutDialog::ResourceMapId));
        ASSERT_EQ(OV::GP::OpenRegistryStore(ProductName), 1);
        kept = {DfdBinding::Get().IsReady(), IsConvolutionExtensionLoaded(), IsConverterLibraryBound()};
    }
    void TearDown() override
    {
        Load(kept);
        OV::GP::CloseRegistryStore();
        resources.Close();
        HeadlessLayer::TearDown();
    }

    // Binds and releases the libraries of the build tree to match.
    void Load(const Libraries& wanted)
    {
        if (wanted.dfd && !DfdBinding::Get().IsReady()) {
            ASSERT_TRUE(DfdBinding::Get().LoadFrom(VANTREL_DFD_LIBRARY_FOLDER));
        }
        if (!wanted.dfd)
            DfdBinding::Get().Release();
        if (wanted.irc && !IsConvolutionExtensionLoaded()) {
            ASSERT_EQ(LoadConvolutionExtensionFrom(VANTREL_IRC_LIBRARY_FOLDER), 1);
        }
        if (!wanted.irc)
            UnloadConvolutionExtension();
        if (wanted.converter)
            LoadConverterLibrary();
        else
            UnloadConverterLibrary();
        ASSERT_EQ(DfdBinding::Get().IsReady(), wanted.dfd);
        ASSERT_EQ(IsConvolutionExtensionLoaded(), wanted.irc);
        ASSERT_EQ(IsConverterLibraryBound(), wanted.converter);
    }

    static OV::VGX::Form& AboutPage(ProductAboutDialog& dialog)
    {
        return *dialog.GetPageArea()->GetManager().GetForm(0);
    }
    static std::string Line(ProductAboutDialog& dialog, int32_t id)
    {
        auto* label = dynamic_cast<OV::VGX::LabelControl*>(AboutPage(dialog).FindControl(id));
        return label != nullptr ? label->item.GetText() : "(no label)";
    }
    // Lines 16, 18, 20, 19 and 21, one a line.
    static std::string Lines(ProductAboutDialog& dialog)
    {
        std::string lines;
        for (int32_t id : {16, 18, 20, 19, 21})
            lines += Line(dialog, id) + "\n";
        return lines;
    }
    // A left click on the switch of the switch panel, through the about form.
    static void Click(ProductAboutDialog& dialog, int32_t id)
    {
        const OV::UIA::Rect& panel = dialog.GetAboutForm().FindControl(9)->GetRect();
        const OV::UIA::Rect& rect = dialog.GetSwitchPanel()->FindControl(id)->GetRect();
        const int32_t x = panel.left + (rect.left + rect.right) / 2, y = panel.top + (rect.top + rect.bottom) / 2;
        OV::UIA::MouseButtonEvent press{x, y, 0, 1, 1}, release{x, y, 0, 1, 2};
        dialog.GetAboutForm().HandleEvent(OV::UIA::EventMouseButton, &press);
        dialog.GetAboutForm().HandleEvent(OV::UIA::EventMouseButton, &release);
    }
    static std::string ModuleVersion()
    {
        std::string version;
        OV::UIA::GetModule()->GetFileVersion(version);
        return version;
    }

    testing_support::TemporarySettings settings;
    OV::VGX::ResourceContainer resources;
    Libraries kept{};
};

} // namespace AboutPageTesting

using AboutPageTesting::Libraries;
using AboutPageTesting::ReportFileOf;
using AboutPageTesting::ProductAbout;

TEST_F(ProductAbout, TheAboutPageShowsTheVersionOfEachLibraryLoadedAndADashForEachMissing)
{
    ASSERT_EQ(OV::GP::GetRegistryStore()->WriteString("ContentVersion", "3.1.2", true), 1);
    const std::string module = ModuleVersion() + "\n";
    struct Case {
        Libraries libraries;
        std::string lines;
    } cases[] = {
        {{true, true, true},
         module + "DFD version: 1.4.0.0\nIRC version: 1.1.0.0\nVConvert version: 2.0.0.1\nLibrary Version: 3.1.2\n"},
        {{false, false, false}, module + "DFD version: -\nIRC version: -\nVConvert version: -\nLibrary Version: 3.1.2\n"},
        {{true, true, false}, module + "DFD version: 1.4.0.0\nIRC version: 1.1.0.0\nVConvert version: -\nLibrary Version: 3.1.2\n"},
        {{true, false, true}, module + "DFD version: 1.4.0.0\nIRC version: -\nVConvert version: 2.0.0.1\nLibrary Version: 3.1.2\n"},
        {{false, true, true}, module + "DFD version: -\nIRC version: 1.1.0.0\nVConvert version: 2.0.0.1\nLibrary Version: 3.1.2\n"},
    };
    for (const Case& c : cases) {
        Load(c.libraries);
        ProductAboutDialog dialog;
        dialog.Setup(&resources);
        ASSERT_EQ(AboutPage(dialog).GetResourceId(), 10101);
        EXPECT_EQ(Lines(dialog), c.lines);
        auto* credits = dynamic_cast<OV::VGX::TextEditControl*>(AboutPage(dialog).FindControl(14));
        ASSERT_NE(credits, nullptr);
        EXPECT_EQ(credits->lineColour, 0xFFFFFFFFu);
    }
    // The user's value before the machine's; without either, "-".
    ASSERT_EQ(OV::GP::GetRegistryStore()->WriteString("ContentVersion", "4.0", false), 1);
    {
        ProductAboutDialog dialog;
        dialog.Setup(&resources);
        EXPECT_EQ(Line(dialog, 21), "Library Version: 4.0");
    }
    OV::GP::GetRegistryStore()->DeleteValue("ContentVersion", false);
    OV::GP::GetRegistryStore()->DeleteValue("ContentVersion", true);
    ProductAboutDialog dialog;
    dialog.Setup(&resources);
    EXPECT_EQ(Line(dialog, 21), "Library Version: -");
}

TEST_F(ProductAbout, ShowingThePageAgainMakesItsLinesAgain)
{
    Load({false, false, false});
    ProductAboutDialog dialog;
    dialog.Setup(&resources);
    ASSERT_GE(dialog.GetPageCount(), 2);
    EXPECT_EQ(Line(dialog, 18), "DFD version: -");
    Load({true, true, true});
    // Still the lines of the showing before.
    EXPECT_EQ(Line(dialog, 18), "DFD version: -");
    Click(dialog, 19002);
    EXPECT_EQ(dialog.GetCurrentPage(), 1);
    for (int32_t id : {19001, 19101, 19201}) {
        Load({id != 19101, id != 19201, true});
        Click(dialog, 19002);
        Click(dialog, id);
        EXPECT_EQ(dialog.GetCurrentPage(), 0) << id;
        EXPECT_EQ(Line(dialog, 18), id != 19101 ? "DFD version: 1.4.0.0" : "DFD version: -") << id;
        EXPECT_EQ(Line(dialog, 20), id != 19201 ? "IRC version: 1.1.0.0" : "IRC version: -") << id;
        EXPECT_EQ(Line(dialog, 19), "VConvert version: 2.0.0.1") << id;
    }
}

TEST_F(ProductAbout, AMissingOrMistypedLineIsAFatalReportNamingItsOwnCheck)
{
    ProductAboutDialog dialog;
    dialog.Setup(&resources);
    OV::VGX::Form& page = AboutPage(dialog);
    // Each line's control, and a control of the page of another type: the
    // label 1 for the credits field, the text field 18000 for the labels.
    const struct {
        int32_t id, otherType;
    } cases[] = {{14, 1}, {16, 18000}, {18, 18000}, {20, 18000}, {19, 18000}, {21, 18000}};
    const std::string report = ReportFileOf(getpid());
    std::set<std::string> reports;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const auto& c : cases) {
        std::string missingReport;
        for (bool missing : {true, false}) {
            SCOPED_TRACE(std::to_string(c.id) + (missing ? " missing" : " of another type"));
            std::filesystem::remove(report);
            EXPECT_EXIT(
                {
                    AboutPageTesting::reportFile = ReportFileOf(getppid());
                    AboutPageTesting::childSettings = settings.Base();
                    OV::GP::SetMessagePresenter(&AboutPageTesting::KeepReport);
                    page.FindControl(c.id)->SetId(9999);
                    if (!missing)
                        page.FindControl(c.otherType)->SetId(c.id);
                    dialog.BindControls(page);
                },
                ::testing::ExitedWithCode(1), "");
            const std::string text = std::filesystem::exists(report) ? ReadBytes(report) : "(no report)";
            EXPECT_EQ(text.rfind("Error AboutDialog:", 0), 0u) << text;
            if (missing) {
                missingReport = text;
            } else {
                EXPECT_EQ(text, missingReport) << "one check for the control, whatever is wrong with it";
            }
        }
        reports.insert(missingReport);
    }
    std::filesystem::remove(report);
    EXPECT_EQ(reports.size(), std::size(cases)) << "each line's check reports a line of its own";
}
