#pragma once
// How patches store the files they refer to (samples, wallpapers, impulse
// responses) under the writers' path modes, and how a stored path is read
// back against the folder of the patch being loaded.

#include "gp/src/Paths/Path.h"

#include <cstdint>
#include <string_view>

enum PatchPathMode : int32_t {
    // The file's path as it is.
    PathModeAsIs = 0,
    // Relative to the folder of the patch being written.
    PathModeRelative = 1,
    // That folder (and a subfolder of it) joined with the file's name: the
    // files are collected beside the patch.
    PathModeBesidePatch = 2,
    // Relative to the root of the content library the patch belongs to.
    PathModeLibrary = 3,
};

// The folder of a base path that may name a file.
Path FolderOf(const Path& base);

// The path stored for a file: the file for modes 0 and 3, preferred (the
// place the file was saved to with the patch, when it differs) for modes 1
// and 2; subfolder (may be null) goes between the base folder and the name
// in mode 2. Any other mode stores the empty path.
Path PathForMode(const Path& file, const Path& preferred, int32_t mode, const Path& baseFolder, const char* subfolder,
                 int32_t libraryId);

// A path read back against the base folder (or the folder of a base that
// names a file), normalised: a relative path, and the relative source of a
// bank file's converter location, are taken from that folder, not from the
// working folder; an absolute one stays. The empty path stays empty.
void ResolveAgainstBase(Path& path, const Path& baseFolder);

// A stored path text read back: a library-relative path resolved against
// the library's folder, any other against the base folder as above.
Path ResolveStoredPath(std::string_view storedText, const Path& baseFolder, int32_t libraryId);

// Whether what a stored sample path names is there to load: a file or a
// container member that exists; a converter location while the file,
// folder, image or device its source names exists. A location without a
// source counts as there, since only the converter can tell, and its load
// says so quietly when it is not.
bool SampleSourceExists(const Path& path);
