#include "formats/elements/PatchPaths.h"

#include "VantrelUI/base/Preferences.h"
#include "gp/src/Files/FileSystemFunctions.h"
#include "gp/src/Paths/ConverterLocation.h"

Path FolderOf(const Path& base) { return base.IsFile() ? base.GetFolder() : base; }

Path PathForMode(const Path& file, const Path& preferred, int32_t mode, const Path& baseFolder, const char* subfolder,
                 int32_t libraryId)
{
    switch (mode) {
    case PathModeAsIs: return file;
    case PathModeRelative: {
        Path relative = preferred;
        relative.MakeRelativeTo(FolderOf(baseFolder));
        return relative;
    }
    case PathModeBesidePatch: {
        Path beside = FolderOf(baseFolder);
        if (subfolder != nullptr)
            beside.Append(Path::ConstructFromText(String(subfolder), true));
        beside.Append(preferred.GetFileNamePath());
        return beside;
    }
    case PathModeLibrary:
        if (file.GetKind() == PathKind::LibraryRelative)
            return file;
        return file.MakeLibraryRelative(GetContentFolder(libraryId));
    default: return Path();
    }
}

void ResolveAgainstBase(Path& path, const Path& baseFolder)
{
    if (path.IsEmpty())
        return;
    // A converter location counts as absolute, yet the bank file its source
    // names may be relative (the location makes that source absolute only
    // for a bank file's kind); an absolute component path stays as it is.
    if (path.GetConverterLocation() != nullptr || !path.IsAbsolute())
        path.MakeAbsolute(FolderOf(baseFolder));
    path.Normalize();
}

Path ResolveStoredPath(std::string_view storedText, const Path& baseFolder, int32_t libraryId)
{
    Path path;
    path.SetFromStoredText(storedText, false);
    if (path.IsEmpty())
        return path;
    if (path.GetKind() == PathKind::LibraryRelative)
        return path.ResolveLibraryRoot(GetContentFolder(libraryId));
    ResolveAgainstBase(path, baseFolder);
    return path;
}

bool SampleSourceExists(const Path& path)
{
    const ConverterLocation* location = path.GetConverterLocation();
    if (location == nullptr)
        return PathExists(path);
    // Whatever the kind, the source names a file, folder, image or device
    // path; only a location without one is left to the converter to tell.
    if (location->SourcePath == nullptr)
        return true;
    Path source;
    source.Parse(location->SourcePath, ConverterSourceSeparators);
    return source.IsEmpty() || PathExists(source);
}
