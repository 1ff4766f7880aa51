/*
 * Turns a shared library file into a table of callable entry points. Load works in a fixed order:
 * it drops what is held, looks for the file, opens it, checks its version, binds the names and
 * then opens the library's session. A failure once the file is open goes through Unload, so no
 * failed load leaves a call bound.
 */
#include "converter/readers/slices/RexLibraryBinding.h"

#include <unistd.h>

namespace {

constexpr const char* RexLibraryFileName = "REX Shared Library.so";
constexpr uint32_t RexMajorVersion = 1;

// A static inside a function is built on first use, so it is ready however early the folder is
// asked for or set.
std::string& FolderForTesting()
{
    static std::string folder;
    return folder;
}

// The cast takes the signature from the field alone, so name and field must belong together;
// nothing checks it.
template <class Call>
bool Bind(const os::DynamicLibrary& library, const char* name, Call& call)
{
    call = reinterpret_cast<Call>(library.Symbol(name));
    return call != nullptr;
}

} // namespace

std::string RexLibraryPath()
{
    std::string folder = FolderForTesting();
    if (folder.empty())
        folder = os::LoadedFolderOf(reinterpret_cast<const void*>(&RexLibraryPath));
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + RexLibraryFileName;
}

void SetRexLibraryFolderForTesting(const std::string& folder) { FolderForTesting() = folder; }

int RexLibrary::Load()
{
    Unload();
    const std::string path = RexLibraryPath();
    if (::access(path.c_str(), F_OK) != 0)
        return RexLoadNotFound;
    if (!library_.Open(path))
        return RexLoadCorrupt;
    // The version is checked before the other names are bound, so a library of another major
    // version is reported as too old or too new even if it lacks calls.
    const auto version = reinterpret_cast<RexGetVersionTextCall>(library_.Symbol("GetVersionText"));
    const char* text = version ? version() : nullptr;
    if (!text) {
        Unload();
        return RexLoadCorrupt;
    }
    char scanned[32];
    // The major version is the top byte: 0x01020000 shifted right by 24 gives 1.
    const uint32_t major = os::ScanVersionText(text, scanned, sizeof scanned) >> 24;
    if (major != RexMajorVersion) {
        Unload();
        return major < RexMajorVersion ? RexLoadTooOld : RexLoadTooNew;
    }
    RexEntryPoints& c = calls_;
    const bool bound = Bind(library_, "Open", c.Open) && Bind(library_, "Close", c.Close) &&
                       Bind(library_, "REXCreate", c.Create) && Bind(library_, "REXDelete", c.Delete) &&
                       Bind(library_, "REXGetInfo", c.GetInfo) &&
                       Bind(library_, "REXGetInfoFromBuffer", c.GetInfoFromBuffer) &&
                       Bind(library_, "REXGetCreatorInfo", c.GetCreatorInfo) &&
                       Bind(library_, "REXGetSliceInfo", c.GetSliceInfo) &&
                       Bind(library_, "REXSetOutputSampleRate", c.SetOutputSampleRate) &&
                       Bind(library_, "REXRenderSlice", c.RenderSlice) &&
                       Bind(library_, "REXStartPreview", c.StartPreview) &&
                       Bind(library_, "REXStopPreview", c.StopPreview) &&
                       Bind(library_, "REXRenderPreviewBatch", c.RenderPreviewBatch) &&
                       Bind(library_, "REXSetPreviewTempo", c.SetPreviewTempo);
    if (!bound) {
        Unload();
        return RexLoadCorrupt;
    }
    const int opened = c.Open();
    if (opened != RexNoError) {
        Unload();
        return opened;
    }
    opened_ = true;
    return RexNoError;
}

void RexLibrary::Unload()
{
    // The session is closed while its code is still loaded; after library_.Close the pointers
    // would lead nowhere, so they are cleared as well.
    if (opened_ && calls_.Close)
        calls_.Close();
    opened_ = false;
    calls_ = {};
    library_.Close();
}
