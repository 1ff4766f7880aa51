/*
 * Gives access to one key of a settings file through a cached copy of the tree. Reads call
 * Refresh, which reads the file again only when its stamp has changed or the cache is invalid;
 * writes go through Apply, which runs a callback on a tree freshly read under the folder's lock
 * and then replaces the file. mutex_ guards the cache, its stamp and both flags: Refresh needs it
 * held, while Apply takes it itself.
 */
#include "platform/registry/Key.h"

#include <cerrno>

namespace registry {

Key::Key(SettingsFile file, std::vector<std::string> path, bool writable)
    : file_(std::move(file)), path_(std::move(path)), writable_(writable)
{
}

std::unique_ptr<Key> Key::Create(Root root, std::string_view path) { return OpenWritable(root, path, true); }

std::unique_ptr<Key> Key::Open(Root root, std::string_view path) { return OpenWritable(root, path, false); }

std::unique_ptr<Key> Key::OpenWritable(Root root, std::string_view path, bool createNow)
{
    std::vector<std::string> names;
    std::string folder = RootFolder(root);
    if (!SplitKeyPath(path, names) || folder.empty())
        return nullptr;
    SettingsFile file(std::move(folder), root);
    if (file.CreateFolder() != 0)
        return nullptr;
    std::unique_ptr<Key> key(new Key(std::move(file), std::move(names), true));
    // Under the lock either way: taking it is the test that the root can be
    // written.
    int result = key->Apply([&key, createNow](KeyNode& tree) {
        // Apply turns Unchanged into 0, so an existing key, or one left for later, opens without
        // the file being rewritten.
        if (!createNow || tree.Find(key->path_))
            return Unchanged;
        tree.Create(key->path_);
        return 0;
    });
    return result == 0 ? std::move(key) : nullptr;
}

std::unique_ptr<Key> Key::OpenForReading(Root root, std::string_view path)
{
    int error;
    return OpenForReading(root, path, error);
}

std::unique_ptr<Key> Key::OpenForReading(Root root, std::string_view path, int& error)
{
    std::vector<std::string> names;
    std::string folder = RootFolder(root);
    // Set ahead of the test so that a bad path and a missing root folder both report it; the
    // result of Refresh replaces it afterwards.
    error = EINVAL;
    if (!SplitKeyPath(path, names) || folder.empty())
        return nullptr;
    std::unique_ptr<Key> key(new Key(SettingsFile(std::move(folder), root), std::move(names), false));
    // Declared after the key, so on the failing returns it unlocks the mutex before the key that
    // owns it is destroyed.
    std::lock_guard guard(key->mutex_);
    error = key->Refresh();
    if (error == 0 && !key->cache_.Find(key->path_))
        error = ENOENT;
    if (error != 0)
        return nullptr;
    return key;
}

std::optional<Value> Key::GetValue(std::string_view name)
{
    std::lock_guard guard(mutex_);
    if (Refresh() != 0)
        return std::nullopt;
    const KeyNode* key = cache_.Find(path_);
    const Value* value = key ? key->FindValue(name) : nullptr;
    if (!value)
        return std::nullopt;
    // Copied while the mutex is held: the pointer leads into the cache, which a later read of the
    // file rebuilds.
    return *value;
}

std::vector<std::string> Key::SubkeyNames()
{
    std::lock_guard guard(mutex_);
    std::vector<std::string> names;
    if (Refresh() != 0)
        return names;
    if (const KeyNode* key = cache_.Find(path_))
        for (const auto& [folded, subkey] : key->Subkeys())
            names.push_back(subkey->Name());
    return names;
}

int Key::SetValue(std::string_view name, const Value& value)
{
    // The file unchanged since it was read and the value held: nothing to
    // lock, read or write.
    {
        std::lock_guard guard(mutex_);
        // A key opened for reading skips this even when the value matches, so that Apply answers
        // EACCES. The block ends before Apply because that locks the same mutex, which is not
        // recursive.
        if (writable_ && Refresh() == 0)
            if (const KeyNode* key = cache_.Find(path_))
                if (const Value* held = key->FindValue(name); held && *held == value)
                    return 0;
    }
    return Apply([&](KeyNode& tree) {
        // A value the file holds already is not written again: callers
        // store their settings whether or not they changed.
        if (const KeyNode* key = tree.Find(path_))
            if (const Value* held = key->FindValue(name); held && *held == value)
                return Unchanged;
        tree.Create(path_).SetValue(name, value);
        return 0;
    });
}

int Key::DeleteValue(std::string_view name)
{
    return Apply([&](KeyNode& tree) {
        KeyNode* key = tree.Find(path_);
        return key && key->DeleteValue(name) ? 0 : ENOENT;
    });
}

int Key::DeleteTree(std::string_view subpath)
{
    std::vector<std::string> names;
    // An empty path would name this key itself, so it is refused.
    if (!SplitKeyPath(subpath, names) || names.empty())
        return EINVAL;
    return Apply([&](KeyNode& tree) {
        KeyNode* key = tree.Find(path_);
        return key && key->DeleteTree(names) ? 0 : ENOENT;
    });
}

int Key::ApplyEdits(const std::vector<KeyEdit>& edits)
{
    return Apply([&](KeyNode& tree) {
        // A batch that leaves every value as the file holds it is not
        // written.
        bool changed = tree.Find(path_) == nullptr;
        // A missing key is created even by a batch without edits, which is why its absence already
        // counts as a change.
        KeyNode& base = tree.Create(path_);
        for (const KeyEdit& edit : edits) {
            if (edit.value) {
                const KeyNode* key = base.Find(edit.path);
                const Value* held = key ? key->FindValue(edit.name) : nullptr;
                if (held && *held == *edit.value)
                    continue;
                base.Create(edit.path).SetValue(edit.name, *edit.value);
                changed = true;
            } else if (KeyNode* key = base.Find(edit.path)) {
                // The deletion stands first in the expression: with changed in front, a batch that
                // had already changed something would skip it.
                changed = key->DeleteValue(edit.name) || changed;
            }
        }
        return changed ? 0 : Unchanged;
    });
}

int Key::Flush()
{
    std::lock_guard guard(mutex_);
    if (!unsynced_)
        return 0;
    // On failure unsynced_ stays set, so the next Flush tries again.
    if (int error = file_.SyncFolder())
        return error;
    unsynced_ = false;
    return 0;
}

int Key::Apply(const Change& change)
{
    std::lock_guard guard(mutex_);
    if (!writable_)
        return EACCES;
    SettingsLock lock;
    if (int error = lock.Acquire(file_))
        return error;
    // The cache is rebuilt from the file here and only kept once the file
    // holds the change, so that a failure leaves nothing visible.
    cacheValid_ = false;
    bool cut;
    if (int error = file_.Read(cache_, cacheStamp_, cut))
        return error;
    // The callback edits cache_ in place. If it or a later step fails, cacheValid_ is still false
    // and the next Refresh reads the file anew, dropping the half-made change.
    int result = change(cache_);
    if (result == Unchanged) {
        cacheValid_ = true;
        return 0;
    }
    if (result != 0)
        return result;
    // Tested only now, so that a change with nothing to save still answers 0 on a file too long to
    // read whole; just the rewrite is refused.
    if (cut)
        return EFBIG;
    if (int error = file_.Replace(cache_, cacheStamp_))
        return error;
    cacheValid_ = true;
    unsynced_ = true;
    return 0;
}

int Key::Refresh()
{
    FileStamp stamp;
    if (int error = file_.Stamp(stamp)) {
        cacheValid_ = false;
        return error;
    }
    if (cacheValid_ && stamp == cacheStamp_)
        return 0;
    cacheValid_ = false;
    // A file cut short is still served to readers; only Apply, which would write it back, looks at
    // this flag.
    bool cut;
    if (int error = file_.Read(cache_, cacheStamp_, cut))
        return error;
    cacheValid_ = true;
    return 0;
}

} // namespace registry
