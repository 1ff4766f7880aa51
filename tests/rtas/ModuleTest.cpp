/*
 * Drives the loaded module through its kit host, its exported open and close calls and its
 * start-up functions, and checks what a host or user would notice. The tests share one process and
 * one module, which is already open once when they begin, so each change to the open count, the
 * settings, the preferences or the screen connection is undone before the test ends. Message boxes
 * and the folder chooser are replaced by scripted functions that answer at once and leave a record
 * in the variables below.
 */
#include "VantrelUI/base/Dialogs/FileDialogRequest.h"
#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/base/SearchFolders.h"
#include "formats/containers/QuickSearchDatabase.h"
#include "ab/src/PlugInDescription.h"
#include "gp/src/Screen/CursorScope.h"
#include "gp/src/Files/FileSystemFunctions.h"
#include "gp/src/Common/MessageBox.h"
#include "gp/src/Settings/RegistryStore.h"
#include "platform/os/DynamicLibrary.h"
#include "platform/rtas/EffectGroup.h"
#include "platform/rtas/HostServices.h"
#include "platform/window/HeadlessConnection.h"
#include "rtas/ModuleMain.h"
#include "rtas/NativeProcessGroup.h"
#include "tests/rtas/KitHost.h"
#include "tests/support/ExternalTools.h"
#include "uia/src/windows/CursorTable.h"
#include "uia/src/windows/NativeDisplay.h"
#include "uia/src/windows/Window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Shared by the tests of this file, so a test clears it before it counts messages.
std::vector<std::string> shownMessages;

// Answers as if the user had pressed the default button. defaultButton is an index into buttons,
// and the button found there is what the caller gets back.
int RecordMessage(const char*, const char* text, const int* buttons, int, int defaultButton, int)
{
    shownMessages.push_back(text);
    return buttons[defaultButton];
}

// What the scripted user picks; an empty path stands for a cancelled dialog.
Path chooserAnswer;
int chooserRuns = 0;

// On a cancel it returns false and leaves request.result untouched; otherwise it hands over
// chooserAnswer. The run is counted in both cases.
bool ScriptedChooser(FileDialogRequest& request, const Path&)
{
    ++chooserRuns;
    EXPECT_EQ(request.mode, FileDialogRequest::FolderBrowser);
    if (chooserAnswer.IsEmpty())
        return false;
    request.result = chooserAnswer;
    return true;
}

} // namespace

// The order of the types matters: index 0 is "ovSS" with input format 1, index 1 is "ovMS" with
// input format 0, and both put out format 1.
TEST(Module, TheGroupOffersAStereoAndAMonoInputType)
{
    KitHost host;
    ASSERT_EQ(host.kit.GetEffectTypeCount(), 2);
    const uint32_t identifiers[] = {KitFourCC("ovSS"), KitFourCC("ovMS")};
    const int32_t inputs[] = {1, 0};
    for (int32_t i = 0; i < 2; ++i) {
        // Zeroed anew for each index, so that nothing left from type 0 can pass for an answer
        // about type 1.
        KitEffectTypeInfo info{};
        ASSERT_EQ(host.kit.GetEffectType(i, &info), KitNoError);
        EXPECT_EQ(info.identifier, identifiers[i]);
        EXPECT_EQ(info.inputStemFormat, inputs[i]);
        EXPECT_EQ(info.outputStemFormat, 1);
        EXPECT_EQ(info.signature, OV::AB::GetPlugInSignature());
        EXPECT_EQ(info.category, 0x800);
        EXPECT_STREQ(info.name, "Vantrel2");
    }
    // A second group registers its own two types from the same stem list.
    OV::RTAS::NativeProcessGroup second;
    EXPECT_EQ(second.GetNumEffectTypes(), 2);
    // Still two although two groups have now registered: the stem records are shared, and
    // registering a further group must not append to them.
    EXPECT_EQ(OV::RTAS::NativeProcessGroup::GetStemRecordCount(), 2);
    EXPECT_EQ(second.GetManufacturerName(), "Orvale\nOV");
    EXPECT_EQ(second.GetManufacturerID(), KitFourCC("OvTq"));
    EXPECT_EQ(second.GetGroupVersion(), 0x10002u);
    CEffectType* type = second.GetEffectType(0);
    EXPECT_EQ(type->GetPageTableResource(), "OV_RTAS_PAGE_TABLE");
    EXPECT_EQ(type->GetGestalts(), (std::vector<int32_t>{8, 14, 7, 41, 48}));
    EXPECT_EQ(type->GetTypeOption(), 6);
}

// The first count of a group's types registers them and shows the message. The second count on the
// same group must not show it again, and a group registered after the setting is deleted adds
// none, which leaves one message for three calls.
TEST(Module, TheDebugSettingShowsTheGroupOncePerRegistration)
{
    OV::GP::SetMessagePresenter(&RecordMessage);
    shownMessages.clear();
    OV::GP::GetRegistryStore()->WriteInt("DebugRTASPlugInInfo", 1, false);
    OV::RTAS::NativeProcessGroup group;
    EXPECT_EQ(group.GetNumEffectTypes(), 2);
    EXPECT_EQ(group.GetNumEffectTypes(), 2);
    OV::GP::GetRegistryStore()->DeleteValue("DebugRTASPlugInInfo", false);
    OV::RTAS::NativeProcessGroup quiet;
    quiet.GetNumEffectTypes();
    OV::GP::SetMessagePresenter(nullptr);
    ASSERT_EQ(shownMessages.size(), 1u);
    char expected[128];
    // Category 2048 is the 0x800 that the kit reports for each type.
    std::snprintf(expected, sizeof expected, "Name: Vantrel2\nSignature: 0x%X\nCategory: 2048",
                  unsigned(OV::AB::GetPlugInSignature()));
    EXPECT_EQ(shownMessages[0], expected);
}

// Follows the count from the one open made at load: 72 is refused and not counted, 73 makes it 2,
// and the two closes bring it to 1 and then 0. Had the refused open counted, the second close
// would leave the group in place.
TEST(Module, OpenAndCloseCountTheHostsOpens)
{
    EXPECT_EQ(WinPlugInOpen(72), -1);
    EXPECT_FALSE(IsOpenedByHost());
    EXPECT_EQ(WinPlugInOpen(73), 0);
    EXPECT_TRUE(IsOpenedByHost());
    EXPECT_EQ(WinPlugInClose(), 0);
    // The module's own open (made at load) still holds the group.
    KitHost host;
    EXPECT_EQ(host.kit.GetEffectTypeCount(), 2);
    char path[4096];
    host.kit.GetResourceFile(path, sizeof path);
    // The resource file is named after the file that holds the module's code, so the expected path
    // is found from the address of an exported function.
    std::string file = os::LoadedFileOf(reinterpret_cast<const void*>(&WinPlugInOpen));
    EXPECT_EQ(std::string(path), file + ".rsr");

    // Closing the module's own open, the last, deletes the group and lets
    // the resource file go; the next open makes both anew.
    EXPECT_EQ(WinPlugInClose(), 0);
    EXPECT_EQ(GetKitGroup(), nullptr);
    EXPECT_EQ(GetRegisteredResourceFile(), "");
    // Also puts back the open made at load, which the later tests rely on.
    EXPECT_EQ(WinPlugInOpen(73), 0);
    EXPECT_NE(GetKitGroup(), nullptr);
    EXPECT_EQ(GetRegisteredResourceFile(), file + ".rsr");
}

// The flag is looked at on each creation: the same host is refused while it is set and gets its
// instance once it is cleared.
TEST(Module, AnAbortedStartUpRefusesEveryInstance)
{
    // A baseline rather than 0, since other synths may be alive; a refused creation must leave
    // none behind.
    int32_t synths = SamplerSynth::GetLiveCount();
    SetStartupAborted(true);
    KitHost host;
    EXPECT_EQ(host.Create(), nullptr);
    EXPECT_EQ(host.lastError, KitErrorInstanceRefused);
    SetStartupAborted(false);
    EXPECT_EQ(SamplerSynth::GetLiveCount(), synths);
    EXPECT_NE(host.Create(), nullptr);
}

TEST(Module, AnUnwritableInstallationFolderIsReplacedByTheUsersChoice)
{
    Preferences& preferences = GetPreferences();
    String kept = preferences.installDir;
    OV::GP::SetMessagePresenter(&RecordMessage);
    FileDialogRequest::SetPresenter(&ScriptedChooser);
    shownMessages.clear();
    chooserRuns = 0;

    std::string chosen = std::string(VANTREL_TEST_BINARY_DIR) + "/chosen_install";
    // Leftovers of an earlier run would upset the count of entries below.
    std::filesystem::remove_all(chosen);
    std::filesystem::create_directories(chosen);
    chooserAnswer = NativeFolder(chosen);
    // Exists, but no folder can be made in it, whatever the user's rights, so the check reports
    // "not writable" rather than "not found".
    preferences.installDir = String("/proc");
    EXPECT_TRUE(CheckInstallationFolder());
    ASSERT_EQ(shownMessages.size(), 1u);
    EXPECT_EQ(shownMessages[0], "Installation folder is not writable. Please select a folder now");
    EXPECT_EQ(chooserRuns, 1);
    EXPECT_EQ(std::string(preferences.installDir.Text()), chosen + "/");
    EXPECT_TRUE(std::filesystem::is_directory(chosen + "/default"));
    std::string stored;
    // The choice must reach the machine's stored setting as well as the preferences in memory.
    OV::GP::GetRegistryStore()->ReadString("InstallDir", "", stored, OV::GP::ReadMachineKey);
    EXPECT_EQ(stored, chosen + "/");
    // Only "default" is left inside.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(chosen), std::filesystem::directory_iterator()), 1);

    // No folder at all, and the user cancels.
    shownMessages.clear();
    chooserAnswer = Path();
    // The parent exists and "missing" was never made in it, which brings up the other message.
    preferences.installDir = String(std::string(chosen + "/missing").c_str());
    EXPECT_FALSE(CheckInstallationFolder());
    ASSERT_EQ(shownMessages.size(), 1u);
    EXPECT_EQ(shownMessages[0], "Installation folder not found. Please select a folder now");

    // Both the preferences and the stored setting go back, because the chosen folder is deleted
    // below.
    preferences.installDir = kept;
    OV::GP::GetRegistryStore()->WriteString("InstallDir", kept.Text(), true);
    FileDialogRequest::SetPresenter(nullptr);
    OV::GP::SetMessagePresenter(nullptr);
    std::filesystem::remove_all(chosen);
}

// The module's start-up loads its cursors between the window layer and the
// widget library, so process-wide scopes show their kind in its windows;
// its shut-down takes the cursors off the connection again.
TEST(Module, StartUpLoadsTheCursorTableAndShutDownReleasesIt)
{
    auto headless = std::make_unique<window::HeadlessConnection>();
    // Taken before the move, which gives the connection away; use it only until the connection is
    // replaced at the end.
    window::HeadlessConnection* screen = headless.get();
    OV::UIA::SetNativeConnection(std::move(headless));
    OV::UIA::CursorHandle arrow = OV::UIA::GetTableCursor(CursorModule500);
    ASSERT_NE(arrow, 0u) << "the module's own arrow";
    EXPECT_NE(screen->FindCursorPicture(arrow), nullptr);
    {
        OV::UIA::WindowParams params;
        params.mask = OV::UIA::ParamSize;
        params.rect = {0, 0, 40, 40};
        OV::UIA::Window window;
        window.Create(params);
        {
            // Ends with the inner block, after which the window must be back at cursor 0.
            CursorScope wait(CursorWait);
            EXPECT_TRUE(screen->IsStandardCursor(screen->GetCursor(window.GetHandle()), window::PointerShape::Wait));
        }
        EXPECT_EQ(screen->GetCursor(window.GetHandle()), 0u);
        window.Close();
    }
    // Runs while the headless connection is still set, so that the release of the cursors can be
    // seen on it. The start-up that follows restores the module for the other tests.
    PlugInGlobalShutdown(true);
    EXPECT_EQ(screen->FindCursorPicture(arrow), nullptr) << "the module's cursors left the connection";
    EXPECT_EQ(OV::UIA::GetTableCursor(CursorModule500), 0u);
    EXPECT_TRUE(PlugInGlobalStartup());
    OV::UIA::SetNativeConnection(nullptr);
}

// The database's rebuild scans the search folders of the preferences as
// they are when it runs: the user's own folders in their order here.
TEST(Module, TheDatabaseRebuildScansTheSearchFoldersOfThePreferences)
{
    ASSERT_NE(SearchLocationsSource, nullptr);
    SearchFolders& folders = GetSearchFolders();
    // Copies, assigned back at the end without another rebuild.
    const std::vector<Path> keptCustom = folders.customFolders, keptActive = folders.activeFolders;
    folders.customFolders.clear();
    for (const char* folder : {"/srv/samples/", "/home/user/loops/"}) {
        Path path;
        path.SetFromNativeText(folder);
        folders.customFolders.push_back(path);
    }
    folders.RebuildSearchFolders(SearchCustomFolders);
    const std::vector<Path> scanned = SearchLocationsSource();
    ASSERT_EQ(scanned.size(), 2u);
    EXPECT_TRUE(scanned[0].Equals(folders.customFolders[0]));
    EXPECT_TRUE(scanned[1].Equals(folders.customFolders[1]));
    folders.customFolders.clear();
    folders.RebuildSearchFolders(SearchCustomFolders);
    // A second call after the folders are emptied shows that the source reads them anew instead of
    // keeping its first answer.
    EXPECT_TRUE(SearchLocationsSource().empty());
    folders.customFolders = keptCustom;
    folders.activeFolders = keptActive;
}
