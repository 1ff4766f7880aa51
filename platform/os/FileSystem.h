#pragma once
// Files and folders by UTF-8 path: existence, deletion, moving without
// overwriting, times, folders and disk space. Results are 0 or an errno.

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace os {

// Whether anything exists at the path (a dangling symbolic link does not).
bool PathExists(const char* path);

// Deletes a file; a read-only file is made writable first.
int DeleteFile(const char* path);

// Renames `from` to `to` and fails with EEXIST when `to` exists. Across
// filesystems a file is copied (contents, permissions and modification
// time; every write checked) and the original deleted; a folder is refused
// with EXDEV.
int MoveNoReplace(const char* from, const char* to);

// The path of the file a symbolic link leads to, every link on the way
// followed: 0 with the target, EINVAL when the path is no symbolic link, or
// another errno (a dangling link gives ENOENT).
int LinkTarget(const char* path, std::string& target);

// Renames `from` to `to`, replacing `to` when it exists, in one step.
int ReplaceFile(const char* from, const char* to);

// The process's current folder.
int CurrentFolder(std::string& folder);

// Puts the file's contents on the disk (fsync), so that a rename of it that
// survives a crash finds it whole.
int SyncFile(const char* path);

// The last modification time as 100-ns intervals since 1 January 1601 UTC.
int LastWriteTime(const char* path, uint64_t& time);
// Seconds and nanoseconds since 1970 in the same count.
uint64_t FileTimeFromUnix(int64_t seconds, int64_t nanoseconds);

int CreateFolder(const char* path);
// Creates the folder and each missing folder above it with the mode; one
// that exists already is no failure, a file in its place is ENOTDIR.
int CreateFolders(const std::string& path, mode_t mode);
// A folder, or a link to one.
bool IsFolder(const char* path);
// A file (or a link to one) that this process may run.
bool IsExecutableFile(const char* path);
// The folder must be empty.
int RemoveFolder(const char* path);

// Writes every byte to the open file, resuming after a signal.
int WriteAll(int descriptor, const void* bytes, std::size_t size);

// Size and free space (all free blocks, not only the caller's share) of the
// filesystem that holds the path.
int DiskSpace(const char* path, uint64_t& total, uint64_t& free);
// The free space of that filesystem that the calling process may use.
int AvailableSpace(const char* path, uint64_t& available);

} // namespace os
