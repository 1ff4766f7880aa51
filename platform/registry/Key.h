#pragma once
// An open key of the settings store, in the manner of a registry key handle.
// Every change goes to the file at once: under the folder's lock the key
// re-reads the file, applies the one change to what it finds and writes the
// result, so changes of other processes and other handles are kept, and a
// change that cannot be stored is reported. Reads see the file as it is now.
// A key may be used from several threads.

#include "platform/registry/KeyTree.h"
#include "platform/registry/SettingsFile.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace registry {

// One change of Key::ApplyEdits: a value set in the key at a path below the
// edited one or, without a value, deleted there.
struct KeyEdit {
    std::vector<std::string> path;
    std::string name;
    std::optional<Value> value;
};

class Key {
public:
    // Creates or opens the key at a path ("Vantrel2\searches") below a
    // root, creating the root's folder, its file and the missing keys as
    // needed. Null when the path is invalid or the root cannot be written.
    static std::unique_ptr<Key> Create(Root root, std::string_view path);
    // Opens the key at a path below a root for reading and writing without
    // writing anything: the root's folder is created as needed, but the key
    // and the file come with the first value set in it. Null when the path is
    // invalid or the root cannot be written.
    static std::unique_ptr<Key> Open(Root root, std::string_view path);
    // Opens an existing key for reading only. Null when the path is invalid
    // or no such key can be read.
    static std::unique_ptr<Key> OpenForReading(Root root, std::string_view path);
    // The same, telling why no key was opened: ENOENT when the key does not
    // exist, EINVAL for an invalid path or no root folder, else the errno of
    // reading the settings file.
    static std::unique_ptr<Key> OpenForReading(Root root, std::string_view path, int& error);

    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    bool IsWritable() const { return writable_; }

    // Nothing when the value (or the key) does not exist now.
    std::optional<Value> GetValue(std::string_view name);
    // The names of the key's subkeys now, in the case they were first written
    // with, ordered without regard to case; none when the key does not exist.
    std::vector<std::string> SubkeyNames();

    // The changes answer 0 or an errno value: EACCES on a key opened for
    // reading, ENOENT for a value or subkey that does not exist, EFBIG for a
    // file too long to be read whole (rewriting it would lose what was not
    // read), anything else when the file cannot be read or written. A key
    // that another handle deleted is created again by the next value set in
    // it.
    int SetValue(std::string_view name, const Value& value);
    int DeleteValue(std::string_view name);
    // Deletes the key at a path below this one with everything it holds.
    int DeleteTree(std::string_view subpath);

    // Makes the changes in order as one replacement of the file: all of them
    // are stored, or on a failure none. Deleting a value that is not there is
    // passed over. Answers as the single changes do.
    int ApplyEdits(const std::vector<KeyEdit>& edits);

    // Makes every change made through this key durable; 0 or an errno value.
    int Flush();

private:
    // A change answers 0 to have the tree saved, Unchanged when there is
    // nothing to save, or an errno value.
    static constexpr int Unchanged = -1;
    using Change = std::function<int(KeyNode& root)>;

    Key(SettingsFile file, std::vector<std::string> path, bool writable);
    // Create and Open: the key made writable, and created now or later.
    static std::unique_ptr<Key> OpenWritable(Root root, std::string_view path, bool createNow);

    int Apply(const Change& change);
    // Brings the cached tree up to the file's present version.
    int Refresh();

    const SettingsFile file_;
    const std::vector<std::string> path_;
    const bool writable_;

    std::mutex mutex_;
    KeyNode cache_;
    FileStamp cacheStamp_;
    bool cacheValid_ = false;
    bool unsynced_ = false;
};

} // namespace registry
