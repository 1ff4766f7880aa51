// The module's start-up registers the editor's classes, file types and drag
// formats once, after the preferences; its shut-down undoes the file types,
// and a start-up after it registers everything once again.
#include "VantrelUI/forms/LibraryMenus.h"
#include "VantrelUI/frame/FileTypeRegistration.h"
#include "VantrelUI/frame/GuiClassRegistration.h"
#include "gp/src/Paths/FileTypes.h"
#include "rtas/ModuleMain.h"
#include "vgx/src/Framework/ControlRegistry.h"
#include "vgx/src/Framework/FormRegistry.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
namespace GuiRegistrationAtStartUp {

// Run after the first start-up and again after the restart, so the values must be the same both
// times. A fatal assertion in here leaves this helper alone, and the calling test goes on.
void ExpectRegisteredOnce()
{
    // The three formats are separate bits, 1, 2 and 4, so a repeated registration that took
    // further bits would show up as other values.
    EXPECT_EQ(GetFileDragFormat(), 1u);
    EXPECT_EQ(GetModuleDragFormat(), 2u);
    EXPECT_EQ(GetAutomationDragFormat(), 4u);

    OV::GP::TypeRegistration record = GetFileTypeRegistration();
    // Zero is a valid id; -1 stands for no registration, as the check after the shut-down shows.
    EXPECT_GE(record.id, 0);
    OV::GP::FileType* bank = OV::GP::FindTypeByExtension("vqb");
    ASSERT_NE(bank, nullptr) << "one type lists the extension";
    EXPECT_EQ(bank->Singular(), "VQB File");
    ASSERT_NE(GetBankFileGroup(), nullptr);
    EXPECT_TRUE(GetBankFileGroup()->Contains(bank));

    EXPECT_EQ(OV::VGX::PopupMenu::GetDefaultStyle().fontId, GetDefaultFontId());

    std::vector<std::string> controls = OV::VGX::GetControlTypeNames();
    std::vector<std::string> forms = OV::VGX::GetFormClassNames();
    // Counting the names instead of searching for them also catches a class registered twice.
    for (const char* name : {"Scope", "scope.dll", "ProgressBar", "SimpleWaveFormDisplay"})
        EXPECT_EQ(std::count(controls.begin(), controls.end(), name), 1) << name;
    EXPECT_EQ(std::count(forms.begin(), forms.end(), "LevelMeterForm"), 1);
    EXPECT_EQ(std::count(controls.begin(), controls.end(), "AboutContentSubForm"), 0);
}

TEST(GuiRegistration, TheStartUpRegistersOnceAndTheShutDownUndoesTheFileTypes)
{
    // No start-up is called before this, so the test relies on the module having been started
    // already.
    ExpectRegisteredOnce();
    EXPECT_NE(GetLibraryMenus(), nullptr) << "the shared library menus exist from the start-up";

    PlugInGlobalShutdown(true);
    EXPECT_EQ(GetLibraryMenus(), nullptr) << "and go with the shut-down";
    OV::GP::TypeRegistration record = GetFileTypeRegistration();
    EXPECT_EQ(record.id, -1);
    EXPECT_EQ(record.typeCount, -1);
    EXPECT_EQ(record.filterCount, -1);
    EXPECT_EQ(GetBankFileGroup(), nullptr);

    // Starting again tests the second registration and also leaves the module started, as the test
    // found it.
    ASSERT_TRUE(PlugInGlobalStartup());
    ExpectRegisteredOnce();
}

} // namespace GuiRegistrationAtStartUp
} // namespace
