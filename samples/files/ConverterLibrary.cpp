#include "samples/files/ConverterLibrary.h"

#include "gp/src/Paths/ConverterBinding.h"
#include "gp/src/Files/FileSystemFunctions.h"
#include "gp/src/Common/MessageBox.h"
#include "samples/files/TemporaryConversionsFolder.h"

#include "platform/os/DynamicLibrary.h"

#include <cstring>

namespace {

constexpr const char* ConverterFileName = "vconvert.so";
// The converter's export that answers its version text.
constexpr const char* VersionFunctionName = "VConvertVersion";

struct ConverterBindingState {
    char versionText[64] = {};
    os::DynamicLibrary library;
    std::string folderOverride;
};

ConverterBindingState& Binding()
{
    static ConverterBindingState state;
    return state;
}

// The folder the converter lies in, with its closing slash: the one of the
// module's own file, links resolved, as for the module's other libraries; a
// host may load the module through a link in a folder of its own.
std::string LibraryFolder()
{
    if (!Binding().folderOverride.empty())
        return Binding().folderOverride + "/";
    return os::LoadedFolderOf(reinterpret_cast<const void*>(&LoadConverterLibrary));
}

// Empties the folder, keeping the folder itself; with create, a missing
// folder is made first.
void EmptyTemporaryConversions(bool create)
{
    const Path folder = GetTemporaryConversionsFolder();
    if (folder.IsEmpty())
        return;
    if (!PathExists(folder)) {
        if (!create)
            return;
        CreateFolderPath(folder);
    }
    DeleteFolderTree(folder, true);
}

void ReadVersionText()
{
    using VersionFunction = const char* (*)();
    const auto version = reinterpret_cast<VersionFunction>(Binding().library.Symbol(VersionFunctionName));
    const char* text = version ? version() : nullptr;
    if (!text || !*text)
        return;
    std::strncpy(Binding().versionText, text, sizeof(Binding().versionText) - 1);
    Binding().versionText[sizeof(Binding().versionText) - 1] = 0;
}

} // namespace

void LoadConverterLibrary()
{
    ConverterBindingState& state = Binding();
    if (ConverterEntry || state.library.IsOpen())
        return;
    if (!state.library.Open(LibraryFolder() + ConverterFileName)) {
        OV::GP::ShowMessageBox("vconvert.so is not installed properly!", OV::GP::ButtonsOk, OV::GP::AnswerNoDefault,
                               OV::GP::IconStop);
        return;
    }
    ReadVersionText();
    ConverterEntry = reinterpret_cast<GetSamplerObjectFunction>(state.library.Symbol("GetSamplerObject"));
    if (!ConverterEntry) {
        UnloadConverterLibrary();
        return;
    }
    EmptyTemporaryConversions(true);
}

void UnloadConverterLibrary()
{
    EmptyTemporaryConversions(false);
    // An entry installed by someone else (not bound from the library) is
    // theirs to remove.
    if (!Binding().library.IsOpen())
        return;
    ConverterEntry = nullptr;
    Binding().library.Close();
}

const char* GetConverterVersionText() { return Binding().versionText; }

bool IsConverterLibraryBound() { return Binding().library.IsOpen(); }

void SetConverterLibraryFolder(const std::string& folder) { Binding().folderOverride = folder; }
