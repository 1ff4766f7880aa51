#pragma once
// The settings file of one root folder. Readers take no lock: every save
// writes a new file beside the old one and renames it into place, so a
// reader sees either version whole. Writers hold the folder's lock file
// from reading the file to renaming the new one, so that each works on the
// latest version and no process loses another's change.

#include "platform/registry/KeyTree.h"
#include "platform/registry/SettingsRoot.h"

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace registry {

constexpr const char* SettingsFileName = "settings.conf";
constexpr const char* LockFileName = "settings.lock";
// A settings file is read up to this size; what lies beyond is not read.
constexpr size_t MaxSettingsFileBytes = 16 * 1024 * 1024;

// Tells one version of the settings file from another: a save always puts a
// new file (a new inode) in place.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modifiedNanoseconds = 0;

    bool operator==(const FileStamp&) const = default;
};

class SettingsFile {
public:
    // User folders and files are private to their owner; machine ones are
    // readable by everyone.
    SettingsFile(std::string folder, Root root);

    const std::string& Folder() const { return folder_; }
    std::string Path() const;

    // Every result below is 0 or an errno value.

    // Creates the folder and its missing parents.
    int CreateFolder() const;
    // The stamp of the file now in place (exists is false without a file).
    int Stamp(FileStamp& stamp) const;
    // Reads the file; without a file the tree is empty. A file that exists
    // but cannot be read is an error, never an empty tree; so is anything
    // but a regular file (a pipe or a device would block or never end). A
    // file longer than MaxSettingsFileBytes gives the keys of its whole
    // lines up to there, and sets cut.
    int Read(KeyNode& tree, FileStamp& stamp, bool& cut) const;
    // Writes the tree to a new file in the folder, flushes it to the disk
    // and renames it over the old one; a failure leaves the old file alone.
    int Replace(const KeyNode& tree, FileStamp& stamp) const;
    // Makes the last renames in the folder durable.
    int SyncFolder() const;

private:
    std::string folder_;
    mode_t folderMode_;
    mode_t fileMode_;

    friend class SettingsLock;
};

// Holds the folder's lock file, exclusively, for its lifetime. Opening the
// lock file for writing (creating it when absent) is also the test that the
// folder can be written at all.
class SettingsLock {
public:
    SettingsLock() = default;
    SettingsLock(const SettingsLock&) = delete;
    SettingsLock& operator=(const SettingsLock&) = delete;
    ~SettingsLock();

    int Acquire(const SettingsFile& file);

private:
    int descriptor_ = -1;
};

} // namespace registry
