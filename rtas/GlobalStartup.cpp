// The once-per-module start-up and shut-down of every subsystem, the
// installation-folder check and the settings store of the module.
#include "ab/src/Init_AB.h"
#include "engine/core/Engine.h"
#include "engine/parametertable/EngineParameterTable.h"
#include "engine/kernels/HighResolutionCounter.h"
#include "engine/editing/ClipboardTransfers.h"
#include "engine/core/UndoHistory.h"
#include "formats/containers/ContainerDirectoryCache.h"
#include "formats/containers/MonolithContainerReader.h"
#include "formats/PatchFileLayer.h"
#include "formats/containers/QuickSearchDatabase.h"
#include "gp/src/Paths/Drives.h"
#include "gp/src/Files/FileSystemFunctions.h"
#include "gp/src/Settings/Init_GP.h"
#include "gp/src/Memory/MemorySystem.h"
#include "gp/src/Common/MessageBox.h"
#include "gp/src/Common/ProductName.h"
#include "gp/src/Settings/RegistryStore.h"
#include "gp/src/Common/ResultCode.h"
#include "gp/src/Text/String.h"
#include "rtas/ModuleMain.h"
#include "rtas/PlugInFactory.h"
#include "samples/core/SampleFiles.h"
#include "script/ScriptBuiltinNames.h"
#include "uia/src/windows/CursorTable.h"
#include "uia/src/Init_UIA.h"
#include "uia/src/windows/Module.h"
#include "voice/SincTable.h"
#include "vgx/src/BuiltinControls.h"
#include "vgx/src/Framework/Init_VGX.h"
#include "VantrelUI/base/ContentLibraries.h"
#include "VantrelUI/base/Dialogs/FileDialogRequest.h"
#include "VantrelUI/base/Dialogs/MessageBoxes.h"
#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/base/SearchFolders.h"
#include "VantrelUI/frame/GuiClassRegistration.h"
#include "VantrelUI/frame/dialogs/InstallDialogs.h"

namespace {

// How far the start-up came, so that the shut-down undoes only that.
enum StartupStage : int32_t {
    StageNone = 0,
    StageLibraries,
    StageMemory,
    StageSettings,
    StageSubsystems,
    StageStarted,
};

StartupStage stage = StageNone;
bool settingsOpen = false;

constexpr uint8_t WarningOk = MessageButtonsOk | MessageIconExclamation;
constexpr uint8_t ErrorOk = MessageButtonsOk | MessageIconStop;

void OpenSettingsStore(const char* key)
{
    if (settingsOpen)
        OV::GP::CloseRegistryStore();
    OV::GP::OpenRegistryStore(key);
    settingsOpen = true;
}

void LoadSettingsAtStartup()
{
    if (settingsOpen)
        return;
    OpenSettingsStore(ProductName);
    GetPreferences().Load();
    LoadContentLibraries(*OV::GP::GetRegistryStore());
    // The volume knob's default is the level new instruments get.
    SetEngineParameterDefault(AmplifierVolumeTag, -float(GetPreferences().defaultVolume.load()) * 0.01f);
}

void SaveSettingsAtShutdown()
{
    GetPreferences().Save();
    GetPreferences().Release();
    OV::GP::CloseRegistryStore();
    settingsOpen = false;
}

} // namespace

bool CheckInstallationFolder()
{
    bool chosen = false;
    Path temporary;
    for (;;) {
        Path folder = GetPreferences().GetInstallDir();
        bool exists = !folder.IsEmpty() && PathExists(folder);
        if (exists) {
            temporary.SetToTempFolder();
            if (CreateFolderPath(temporary) == ResultOk)
                break;
        }
        ShowMessageBox(exists ? "Installation folder is not writable. Please select a folder now"
                              : "Installation folder not found. Please select a folder now",
                       WarningOk, 0);
        FileDialogRequest request(FileDialogRequest::FolderBrowser);
        request.ApplySavePreferences();
        if (!request.Run(Path()))
            return false;
        GetPreferences().SetInstallDir(request.result);
        chosen = true;
    }
    RemoveFolder(temporary);
    if (chosen)
        GetPreferences().Save();
    Path defaultFolder = GetPreferences().GetDefaultFolder();
    if (!PathExists(defaultFolder))
        CreateFolderPath(defaultFolder);
    return true;
}

bool PlugInGlobalStartup()
{
    SetStartupAborted(false);
    OV::GP::SetMessageCaption(ProductName);
    OV::GP::Init(OV::GP::LibraryVersion, OV::GP::LibraryBuild);
    InitWindowLayer(OV::UIA::LibraryVersion, OV::UIA::LibraryBuild);
    OV::UIA::LoadCursorTable();
    Init_VGX(OV::VGX::LibraryVersion, OV::VGX::LibraryBuild);
    // Questions and choosers from here on are the editor's own boxes while
    // a window system is open, and stderr otherwise; their forms are made of
    // the library's built-in types.
    InstallFrameDialogs();
    OV::VGX::RegisterBuiltinControlTypes();
    Init_AB(OV::AB::LibraryVersion, OV::AB::LibraryBuild);
    OV::GP::InitDrives();
    stage = StageLibraries;

    if (InitMemorySystem() != ResultOk) {
        SetStartupAborted(true);
        return false;
    }
    stage = StageMemory;
    String::InitFormatBuffer();
    LoadSettingsAtStartup();
    stage = StageSettings;
    // The menus' font follows the preferences just loaded. No type name of
    // the editor is one of the library's built-in ones, so coming after
    // them changes no lookup.
    RegisterGuiClasses();

    if (!CheckInstallationFolder()) {
        ShowMessageBox("Installation folder not found. Vantrel will terminate.", ErrorOk, 0);
        SetStartupAborted(true);
        return false;
    }
    // The interpolation tables of the voices: the last two of the six the
    // renderer knows equal the third and fourth, so one pair serves both.
    BuildSincTables();
    SampleFilesStartup();
    InitBuiltinConstantTable();
    InstallPatchFileServices();
    InstallMonolithReader();
    // A rebuild of the database scans the search folders of the
    // preferences: the drives or the user's own folders, as the options
    // dialog chooses them.
    SearchLocationsSource = [] { return GetSearchFolders().activeFolders; };
    QuickSearchDatabase::Create()->Load();
    GetUndoHistory().InitFolder();
    RegisterClipboardFormats();
    InitSseFlag();
    InitClockScale();
    Engine::EnableFlushToZero();
    SetMessageBoxCaption(ProductName);
    stage = StageSubsystems;

    OV::UIA::Module* module = OV::UIA::GetModule();
    if (module == nullptr || !module->SetApplication(new PlugInFactory))
        return false;
    stage = StageStarted;
    return true;
}

void PlugInGlobalShutdown(bool)
{
    UnregisterGuiClasses();
    if (OV::UIA::Module* module = OV::UIA::GetModule())
        if (module->HasApplication())
            module->DeleteApplication();
    if (stage >= StageSubsystems) {
        if (QuickSearchDatabase* database = GetQuickSearchDatabase()) {
            database->Save();
            QuickSearchDatabase::Destroy();
        }
        GetUndoHistory().Clear();
        SampleFilesShutdown();
        ClearContainerDirectories();
        ReleaseSincTables();
    }
    if (stage >= StageSettings) {
        SaveSettingsAtShutdown();
        String::ExitFormatBuffer();
    }
    OV::GP::ExitDrives();
    Exit_AB();
    RemoveFrameDialogs();
    Shutdown_VGX();
    OV::UIA::ReleaseCursorTable();
    WindowLayerShutdown();
    // The heaps' locks go back to the base library's lock records, so the
    // heaps go before the base library.
    if (stage >= StageMemory)
        ExitMemorySystem();
    OV::GP::Exit();
    stage = StageNone;
}
