/*
 * Reads and writes named values through two key handles, the user's and the machine's. Reads pass
 * through Query, which picks the roots in order, to Find, which looks at the batch's edits before
 * the stored value. Writes go straight to the key, or through Stage into the batch while one is
 * open; each edit carries the path of the key open at that moment, so one batch can span several
 * keys. The free functions at the end manage the single library-wide store.
 */
#include "gp/src/Settings/RegistryStore.h"

#include <algorithm>
#include <optional>
#include <limits>

namespace OV::GP {

namespace {

constexpr size_t IntCapacity = 4;
constexpr size_t StringCapacity = 256;

RegistryStore* libraryStore = nullptr;

// The registry's value name for a null name is the key's unnamed value.
const char* ValueName(const char* name) { return name ? name : ""; }

registry::Key* HandleOf(const std::unique_ptr<RegistryKey>& key) { return key ? key->handle.get() : nullptr; }

// A null handle, a missing value and a value over `capacity` bytes all count as not found, and
// `data` is then left untouched.
bool QueryKey(registry::Key* key, const char* name, size_t capacity, std::string& data)
{
    if (!key)
        return false;
    std::optional<registry::Value> value = key->GetValue(ValueName(name));
    if (!value || value->data.size() > capacity)
        return false;
    data = std::move(value->data);
    return true;
}

} // namespace

// A batched write to one root: its maker's key, opened for the commit, and
// the edits in the order they were made.
struct RegistryStore::Batch {
    struct Root {
        // Set by the first edit staged for the root, so a root whose key could not be opened is
        // not tried again in the same batch.
        bool tried = false;
        std::unique_ptr<registry::Key> maker;
        std::vector<registry::KeyEdit> edits;
    };
    // Index 0 is the user's root and 1 the machine's; CommitBatch goes through them in this order.
    Root roots[2];
};

RegistryStore::RegistryStore() = default;
RegistryStore::~RegistryStore() = default;

void RegistryStore::OpenKeys(const char* key, bool create)
{
    userKey_ = std::make_unique<RegistryKey>();
    machineKey_ = std::make_unique<RegistryKey>();
    // A null key or a path that does not split leaves keyValid_ false; Staged then finds nothing
    // and Stage refuses, so keyPath_ is not used.
    keyValid_ = key && registry::SplitKeyPath(key, keyPath_);
    keyName_ = key ? key : "";
    if (key) {
        if (create) {
            // A key is made by the first value written to it: opening one
            // to read it, as the saved searches are read at every start,
            // writes no settings file (only the root's folder and its lock
            // file are made, as for any access).
            userKey_->handle = registry::Key::Open(registry::Root::User, key);
            machineKey_->handle = registry::Key::Open(registry::Root::Machine, key);
        }
        if (!userKey_->handle && !create)
            userKey_->handle = registry::Key::OpenForReading(registry::Root::User, key);
        // With `create` set, this is the fallback for a machine key that could not be opened for
        // writing; its values can still be read.
        if (!machineKey_->handle)
            machineKey_->handle = registry::Key::OpenForReading(registry::Root::Machine, key);
    }
    open_ = true;
}

RegistryStore* RegistryStore::Open(const char* productKey)
{
    userKey_.reset();
    machineKey_.reset();
    open_ = false;
    // In a batch the commit creates the keys written to.
    OpenKeys(productKey, !batch_);
    writable_ = true;
    return this;
}

RegistryStore* RegistryStore::OpenForReading(const char* key)
{
    OpenKeys(key, false);
    writable_ = false;
    return this;
}

void RegistryStore::BeginBatch()
{
    if (!batch_)
        batch_ = std::make_unique<Batch>();
    ++batchDepth_;
}

int RegistryStore::CommitBatch()
{
    // Two begins bring the depth to 2: the first commit lowers it to 1 and returns, the second
    // reaches 0 and stores. Without a batch the count is not touched.
    if (!batch_ || --batchDepth_ > 0)
        return 0;
    // Taking the batch out of the member ends it even if storing fails, and lets the Open below
    // see no batch and open the keys for writing.
    const std::unique_ptr<Batch> batch = std::move(batch_);
    int result = 0;
    for (Batch::Root& root : batch->roots) {
        if (root.edits.empty())
            continue;
        // maker is set here, because Stage adds an edit only after checking it.
        int error = root.maker->ApplyEdits(root.edits);
        if (!error)
            error = root.maker->Flush();
        // A failure of the user's root does not stop the machine's; only the first error code is
        // kept.
        if (error && !result)
            result = error;
    }
    // The keys opened in the batch were opened for reading.
    if (writable_ && keyValid_) {
        // Open assigns keyName_, so it is given a copy and not a pointer into the string being
        // replaced.
        const std::string key = keyName_;
        Open(key.c_str());
    }
    return result;
}

// The newest edit staged for this name under the open key, or null. Names and path parts compare
// without regard to case. The pointer leads into the batch's vector, so it holds only until the
// next Stage or the commit.
const registry::KeyEdit* RegistryStore::Staged(bool machine, const char* name) const
{
    if (!batch_ || !keyValid_)
        return nullptr;
    const std::vector<registry::KeyEdit>& edits = batch_->roots[machine ? 1 : 0].edits;
    const std::string folded = registry::FoldCase(ValueName(name));
    auto samePath = [this](const std::vector<std::string>& path) {
        if (path.size() != keyPath_.size())
            return false;
        for (size_t i = 0; i < path.size(); ++i)
            if (registry::FoldCase(path[i]) != registry::FoldCase(keyPath_[i]))
                return false;
        return true;
    };
    // Searching from the end makes the last write win: a value set and then deleted is found as
    // deleted.
    for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit)
        if (registry::FoldCase(edit->name) == folded && samePath(edit->path))
            return &*edit;
    return nullptr;
}

// Callers check batch_ first, as it is used here without a test. An empty `value` records a
// deletion.
int RegistryStore::Stage(bool machine, const char* name, std::optional<registry::Value> value)
{
    if (!writable_ || !keyValid_)
        return 0;
    Batch::Root& root = batch_->roots[machine ? 1 : 0];
    if (!root.tried) {
        root.tried = true;
        root.maker = registry::Key::Create(machine ? registry::Root::Machine : registry::Root::User, "");
    }
    if (!root.maker)
        return 0;
    root.edits.push_back({keyPath_, ValueName(name), std::move(value)});
    return 1;
}

bool RegistryStore::Find(bool machine, const char* name, size_t capacity, std::string& data) const
{
    if (const registry::KeyEdit* edit = Staged(machine, name)) {
        // A staged edit decides alone. A staged deletion hides the value still stored under the
        // key, which would otherwise show through until the commit.
        if (!edit->value || edit->value->data.size() > capacity)
            return false;
        data = edit->value->data;
        return true;
    }
    return QueryKey(HandleOf(machine ? machineKey_ : userKey_), name, capacity, data);
}

int RegistryStore::Query(const char* name, int readFrom, size_t capacity, std::string& data) const
{
    // A user value that is missing, staged as deleted or too long lets ReadUserThenMachineKey go
    // on to the machine's.
    if ((readFrom == ReadUserKey || readFrom == ReadUserThenMachineKey) && Find(false, name, capacity, data))
        return 1;
    if ((readFrom == ReadMachineKey || readFrom == ReadUserThenMachineKey) && Find(true, name, capacity, data))
        return 1;
    return 0;
}

int RegistryStore::ReadDword(const char* name, uint32_t& bits, int readFrom) const
{
    std::string data;
    if (!Query(name, readFrom, IntCapacity, data))
        return 0;
    // A shorter value fills the low bytes; the others read as zero.
    bits = 0;
    // The bytes 0x39 0x05 give 0x0539, which is 1337. The cast to unsigned char keeps a byte of
    // 0x80 or more from spreading its sign into the higher bits.
    for (size_t i = 0; i < data.size(); ++i)
        bits |= uint32_t(static_cast<unsigned char>(data[i])) << (8 * i);
    return 1;
}

// The three integer forms read one stored dword; the 64-bit form sees it as
// a signed 32-bit value.
template <typename Integer>
int RegistryStore::ReadIntAs(const char* name, Integer defaultValue, Integer& value, int readFrom) const
{
    uint32_t bits;
    if (!ReadDword(name, bits, readFrom)) {
        value = defaultValue;
        return 0;
    }
    // Going through int32_t first extends the sign: the stored bits 0xFFFFFFFF give -1 in the
    // 64-bit form, while the uint32_t form gets the same bits back as 4294967295.
    value = static_cast<Integer>(static_cast<int32_t>(bits));
    return 1;
}

int RegistryStore::ReadInt(const char* name, int32_t defaultValue, int32_t& value, int readFrom)
{
    return ReadIntAs(name, defaultValue, value, readFrom);
}

int RegistryStore::ReadInt(const char* name, uint32_t defaultValue, uint32_t& value, int readFrom)
{
    return ReadIntAs(name, defaultValue, value, readFrom);
}

int RegistryStore::ReadInt(const char* name, int64_t defaultValue, int64_t& value, int readFrom)
{
    return ReadIntAs(name, defaultValue, value, readFrom);
}

int RegistryStore::ReadString(const char* name, const char* defaultText, std::string& text, int readFrom)
{
    return ReadStringWithin(name, defaultText, text, readFrom, StringCapacity);
}

int RegistryStore::ReadFullString(const char* name, const char* defaultText, std::string& text, int readFrom)
{
    return ReadStringWithin(name, defaultText, text, readFrom, FullTextCapacity);
}

int RegistryStore::ReadStringWithin(const char* name, const char* defaultText, std::string& text, int readFrom,
                                    size_t capacity) const
{
    std::string data;
    if (!Query(name, readFrom, capacity, data)) {
        text = defaultText ? defaultText : "";
        return 0;
    }
    text.assign(data.c_str());
    return 1;
}

// Answers whichever handle is held, even one opened for reading; on null the callers answer 0.
registry::Key* RegistryStore::Writable(bool machine) const
{
    return HandleOf(machine ? machineKey_ : userKey_);
}

int RegistryStore::WriteInt(const char* name, int32_t value, bool machine)
{
    // The bit pattern is kept, so -1 is stored as 0xFFFFFFFF and the signed ReadInt gives -1
    // again.
    return WriteInt(name, static_cast<uint32_t>(value), machine);
}

int RegistryStore::WriteInt(const char* name, uint32_t value, bool machine)
{
    if (batch_)
        return Stage(machine, name, registry::Value::Dword(value));
    registry::Key* key = Writable(machine);
    return key && key->SetValue(ValueName(name), registry::Value::Dword(value)) == 0 ? 1 : 0;
}

int RegistryStore::WriteInt(const char* name, int64_t value, bool machine)
{
    // Reads see a signed 32-bit value, so 3000000000 would come back as -1294967296; it is refused
    // instead.
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return 0;
    return WriteInt(name, static_cast<int32_t>(value), machine);
}

int RegistryStore::WriteString(const char* name, const char* text, bool machine)
{
    if (batch_)
        return Stage(machine, name, registry::Value::String(text ? text : ""));
    registry::Key* key = Writable(machine);
    return key && key->SetValue(ValueName(name), registry::Value::String(text ? text : "")) == 0 ? 1 : 0;
}

int RegistryStore::DeleteValue(const char* name, bool machine)
{
    if (batch_) {
        std::string data;
        // A deletion is staged only for a value that exists, counting the batch's own edits, so a
        // second delete in the batch answers 0. The unlimited capacity lets values too long for
        // the read functions be deleted too.
        return Find(machine, name, std::numeric_limits<size_t>::max(), data) ? Stage(machine, name, std::nullopt) : 0;
    }
    registry::Key* key = Writable(machine);
    return key && key->DeleteValue(ValueName(name)) == 0 ? 1 : 0;
}

int RegistryStore::DeleteKeyTree(const char* subkey, bool machine)
{
    if (batch_)
        return 0;
    registry::Key* key = Writable(machine);
    return key && subkey && key->DeleteTree(subkey) == 0 ? 1 : 0;
}

int RegistryStore::Reserved(int) { return 0; }

int RegistryStore::Flush()
{
    int result = 0;
    // The machine's key is flushed even when the user's fails.
    for (registry::Key* key : {HandleOf(userKey_), HandleOf(machineKey_)})
        if (key)
            if (int error = key->Flush(); error && !result)
                result = error;
    return result;
}

int OpenRegistryStore(const char* productKey)
{
    // Deletes the old object, so pointers GetRegistryStore gave out earlier are no longer valid;
    // ReopenRegistryStore keeps the object, along with any batch it has open.
    CloseRegistryStore();
    libraryStore = new RegistryStore();
    libraryStore->Open(productKey);
    return 1;
}

int OpenRegistryStore(const String& productKey) { return OpenRegistryStore(productKey.Text()); }

RegistryStore* ReopenRegistryStore(const char* productKey)
{
    if (!libraryStore)
        libraryStore = new RegistryStore();
    return libraryStore->Open(productKey);
}

int CloseRegistryStore()
{
    if (libraryStore) {
        // Flush concerns stored values only; a batch not yet committed is dropped with the store.
        libraryStore->Flush();
        delete libraryStore;
        libraryStore = nullptr;
    }
    return 1;
}

RegistryStore* GetRegistryStore() { return libraryStore; }

std::vector<std::string> ListMakerKeys()
{
    std::vector<std::string> names;
    std::vector<std::string> folded;
    for (registry::Root root : {registry::Root::User, registry::Root::Machine}) {
        std::unique_ptr<registry::Key> maker = registry::Key::OpenForReading(root, "");
        if (!maker)
            continue;
        for (std::string& name : maker->SubkeyNames()) {
            // The folded form serves only for comparing. The user's root comes first, so its
            // spelling is kept: "Alpha" there and "ALPHA" in the machine's give the one entry
            // "Alpha".
            std::string key = registry::FoldCase(name);
            if (std::find(folded.begin(), folded.end(), key) != folded.end())
                continue;
            folded.push_back(std::move(key));
            names.push_back(std::move(name));
        }
    }
    return names;
}

} // namespace OV::GP
