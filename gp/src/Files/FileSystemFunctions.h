#pragma once
// Files and folders by Path: existence, deletion, moving, times, folder
// creation and removal, deleting folder trees, and the drive list. Results
// are ResultCodes unless stated. Only plain file-system paths reach the disk;
// a path into a container is answered from the container's directory where
// that makes sense.

#include "gp/src/Paths/Path.h"
#include "gp/src/Text/String.h"

#include <cstdint>
#include <vector>

// A file or folder on disk, or a member listed in a container's directory.
bool PathExists(const Path& path);
// ResultOk when deleted or not there at all; ResultRefusedBySystem.
// A read-only file is made writable first.
int DeleteFileAtPath(const Path& path);
// ResultOk, or ResultRefusedBySystem (also when the destination exists).
int MoveFileToPath(const Path& destination, const Path& source);
// Moves a file (a symbolic link itself, not what it leads to) to the first
// free name of its own name followed by the suffix and a number from 1
// ("x.vqm" with ".bad-": "x.vqm.bad-1", "x.vqm.bad-2", ...), never over
// anything that exists; the name it got, or the empty path when it could
// not be moved.
Path MoveToFreeName(const Path& file, const char* suffix);
// A plain file-system path that is a symbolic link becomes the path of the
// file the link leads to; false, the path unchanged, for any other path.
bool FollowSymbolicLink(Path& path);
// 1 and the last-write time of a file or folder (100-ns intervals since
// 1601, in two halves); 0 with both halves 0 when it cannot be read.
int GetFileTimes(const Path& path, uint32_t& high, uint32_t& low);
// ResultOk, or ResultFolderFailed (also for a folder that is not empty).
int RemoveFolder(const Path& path);
// Creates every missing folder level of an absolute path. ResultOk, or
// ResultFolderFailed when the last level cannot be made (also when it
// exists).
int CreateFolderPath(const Path& path);
// A new folder that did not exist before: the stem's folder path followed by
// a dot and six characters that make it unique. ResultOk and its path, or
// ResultFolderFailed.
int CreateFreshFolder(const Path& stem, Path& made);
// A folder on disk (also through a symbolic link).
bool IsFolderAtPath(const Path& path);
// A file on disk (also through a symbolic link) with its execute permission.
bool IsExecutableFileAtPath(const Path& path);
// Deletes the files of a folder and, with recurse, empties and removes its
// subfolders (container files are deleted whole, and stay without recurse);
// the folder itself stays. Symbolic links are deleted as links and never
// followed: a folder that is a link itself is left alone. ResultOk, or
// ResultScanFailed when the folder could not be opened as one or something
// in it could not be deleted.
int DeleteFolderTree(const Path& folder, bool recurse);
// Deletes every file of the tree that is not an audio file; folders stay.
// Links are treated as above.
void DeleteNonAudioFilesInTree(const Path& folder);
String GetFileExtension(const Path& path);

enum DriveKind : int32_t {
    FixedDrive = 1,
    RemovableDrive = 2,
    CdRomDrive = 3,
    NetworkDrive = 4,
};

struct DriveEntry {
    Path path; // the volume's root folder
    String label;
    int32_t kind = FixedDrive;
    String second;
};

// Appends the volumes that hold a medium, as the drive system in place lists
// them: the root first, then the mounted ones. Local file systems are fixed,
// network file systems network drives; a volume of another kind (RAM disk,
// unknown) counts as fixed.
void ListDrives(std::vector<DriveEntry>& drives);
