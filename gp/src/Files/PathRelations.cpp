#include "gp/src/Paths/ConverterLocation.h"
#include "gp/src/Files/FileSystemFunctions.h"
#include "gp/src/Paths/InstallFolder.h"
#include "gp/src/Paths/Path.h"

#include "platform/os/Counter.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>

namespace {

// Where the system keeps its own files; its volume is the system volume.
constexpr const char* SystemFolder = "/usr/lib/";

// The next number of the process-wide sequence of temporary folder names,
// seeded once from the millisecond clock. Processes that draw from the same
// state (programs started in the same millisecond, a fork) would name the
// same folder, and in a shared installation folder the one that came second
// would find it there and take the folder for not writable: each process's
// numbers are moved by an odd multiple of its id, which keeps them apart.
uint32_t NextTempNumber()
{
    static std::atomic<uint32_t> seed{uint32_t(os::CounterNow() / (os::CounterFrequency / 1000))};
    uint32_t current = seed.load(std::memory_order_relaxed);
    uint32_t next;
    do {
        next = current * 196314165u + 907633515u;
    } while (!seed.compare_exchange_weak(current, next, std::memory_order_relaxed));
    return (next + uint32_t(::getpid()) * 2654435761u) & 0xFFFFFF;
}

// A step that names a folder, file or container file below the one before
// it, and nothing else once the path is a text.
bool IsStepBelowFolder(const PathComponent& step)
{
    if (step.kind != ComponentKind::Folder && step.kind != ComponentKind::File &&
        step.kind != ComponentKind::ContainerFile)
        return false;
    return !step.name.empty() && step.name != u"." && step.name != u".." &&
           step.name.find_first_of(std::u16string_view(u"/\0", 2)) == std::u16string::npos;
}

} // namespace

void Path::MakeAbsolute(Path base)
{
    if (location_) {
        RewriteConverterSource([](Path& source, const Path& folder) { source.MakeAbsolute(folder); }, base);
        return;
    }
    if (IsAbsolute() || base.IsEmpty() || base.location_ || base.IsFile()) {
        UpdateHash();
        return;
    }
    base.components_.insert(base.components_.end(), components_.begin(), components_.end());
    components_ = std::move(base.components_);
    UpdateHash();
}

void Path::MakeRelativeTo(Path base)
{
    if (location_) {
        RewriteConverterSource([](Path& source, const Path& folder) { source.MakeRelativeTo(folder); }, base);
        return;
    }
    if (!IsAbsolute() || !base.IsAbsolute() || !GetVolume().Equals(base.GetVolume()))
        return;
    std::size_t shared = 0;
    while (shared < components_.size() && shared < base.components_.size() &&
           components_[shared] == base.components_[shared])
        ++shared;
    std::vector<PathComponent> relative(base.components_.size() - shared);
    for (PathComponent& step : relative)
        step.kind = ComponentKind::ParentFolder;
    relative.insert(relative.end(), components_.begin() + std::ptrdiff_t(shared), components_.end());
    components_ = std::move(relative);
    UpdateHash();
}

Path Path::MakeLibraryRelative(Path library) const
{
    const std::size_t n = library.components_.size();
    if (IsEmpty() || !IsAbsolute() || library.IsEmpty() || !PathExists(library) || components_.size() < n ||
        !GetLeadingComponents(int(n)).Equals(library))
        return *this;
    Path below(*this);
    below.MakeRelativeTo(library);
    PathComponent root;
    root.kind = ComponentKind::LibraryRoot;
    below.components_.insert(below.components_.begin(), root);
    below.UpdateHash();
    return below;
}

Path Path::ResolveLibraryRoot(Path library) const
{
    if (components_.empty() || components_.front().kind != ComponentKind::LibraryRoot || library.IsEmpty() ||
        !PathExists(library))
        return *this;
    // The text comes from a patch: what follows the root must stay below the
    // library folder. Parent steps cannot rise above the root, and a step
    // whose name the system would read as a parent step or a separator
    // leaves the path unresolved.
    Path below(*this);
    below.Normalize();
    if (!std::all_of(below.components_.begin() + 1, below.components_.end(), IsStepBelowFolder))
        return *this;
    library.components_.insert(library.components_.end(), below.components_.begin() + 1, below.components_.end());
    library.UpdateHash();
    return library;
}

bool Path::StaysBelowFolder() const
{
    return !location_ && !components_.empty() &&
           std::all_of(components_.begin(), components_.end(), IsStepBelowFolder);
}

void Path::SetToTempFolder()
{
    Clear();
    std::string stem = "Temp";
    if (InstallFolderSource)
        *this = InstallFolderSource();
    if (IsEmpty()) {
        const char* temporary = std::getenv("TMPDIR");
        SetFromNativeText(temporary && *temporary ? temporary : "/tmp/");
        stem = "_Vantrel_temp";
    }
    const std::string name = stem + "." + std::to_string(NextTempNumber());
    MakeFolder();
    Append(ConstructFromText(String(name.c_str()), true));
    MakeFolder();
    UpdateHash();
}

Path Path::GetSystemVolume()
{
    Path system;
    system.SetFromNativeText(SystemFolder);
    system.MakeFolder();
    return system.GetVolume();
}
