#pragma once
// The program's settings store: values under the user's key
// "Software\Orvale\<product key>", read and written, and the machine's key
// "SOFTWARE\Orvale\<product key>", written only where the process may
// write it and otherwise read only. The library holds one store for the
// whole program, opened by the settings code and closed by Exit.
//
// Every write is stored (and visible to other processes) when it answers 1;
// a write that cannot be stored answers 0. Flush makes the stored values
// durable on the disk.

#include "gp/src/Text/String.h"
#include "gp/src/Settings/RegistryKey.h"
#include "gp/src/Settings/SettingsStore.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace OV::GP {

class RegistryStore final : public SettingsStore {
public:
    RegistryStore();
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;
    // Closes both keys.
    ~RegistryStore() override;

    // Closes the keys held, then opens both keys for the product key name,
    // which may name a subkey ("Vantrel2\searches"), for reading and
    // writing where the root can be written; a key that does not exist yet
    // is created by the first value written to it. A key that cannot be
    // opened stays without a handle: reads of it find nothing and writes to
    // it fail. Answers the store.
    RegistryStore* Open(const char* productKey);
    // Closes the keys held, then opens those of the two keys for the key name
    // that exist, for reading only: nothing is created and every write fails.
    RegistryStore* OpenForReading(const char* key);
    bool IsOpen() const { return open_; }

    // Gathers the writes that follow (values set or deleted), under whichever
    // keys the store is opened for meanwhile, until CommitBatch. Reads
    // through this store see them at once, other stores and processes after
    // the commit; a key opened meanwhile is created by the commit when
    // something is written to it. A write answers whether its root can be
    // written. Begun again within the batch, the batch goes on, and each
    // begin takes a commit of its own: a save called within another batch
    // becomes part of it instead of ending it early. Never committed, the
    // batch stores nothing.
    void BeginBatch();
    // The last commit, the one matching the first begin, stores the
    // gathered writes: each root's settings file is replaced once, holding
    // all of them or, on a failure, none, and made durable. It ends the
    // batch and answers 0 or the first failure's error code; the commits of
    // later begins store nothing and answer 0.
    // The two roots are two files, replaced one after the other, the user's
    // first: a crash between the two leaves the user's values new and the
    // machine's (the installation and content folders, the libraries'
    // values) as they were. A crash while a file is written leaves the old
    // file whole and a temporary ".settings.conf.XXXXXX" beside it, which
    // nothing removes.
    int CommitBatch();

    // A value longer than 4 bytes is not found; the type is not checked, so
    // a string of up to 3 characters reads as its bytes (little-endian).
    int ReadInt(const char* name, int32_t defaultValue, int32_t& value, int readFrom) override;
    int ReadInt(const char* name, uint32_t defaultValue, uint32_t& value, int readFrom) override;
    int ReadInt(const char* name, int64_t defaultValue, int64_t& value, int readFrom) override;
    // A value of more than 256 bytes (terminator included) is not found; the
    // text ends at the first zero byte. A null default gives the empty text.
    int ReadString(const char* name, const char* defaultText, std::string& text, int readFrom) override;
    // The same for a text of up to FullTextCapacity bytes (terminator
    // included): folders the program wrote come back whole, however deep
    // they lie, while a longer value, which no folder comes near, is not
    // found, so that a damaged or hostile settings file cannot make the
    // program decode megabytes of path components.
    int ReadFullString(const char* name, const char* defaultText, std::string& text, int readFrom);
    // Far above the stored form of any folder the system can open (4096
    // bytes, a few times that with escaped names), far below what costs
    // noticeable memory or time to decode.
    static constexpr size_t FullTextCapacity = 64 * 1024;

    int WriteInt(const char* name, int32_t value, bool machine) override;
    int WriteInt(const char* name, uint32_t value, bool machine) override;
    // Answers 0 for a value outside the signed 32-bit range.
    int WriteInt(const char* name, int64_t value, bool machine) override;
    // A null text is stored as the empty text (one zero byte).
    int WriteString(const char* name, const char* text, bool machine) override;
    int DeleteValue(const char* name, bool machine) override;
    // Deletes a subkey (a path below the product key) with all it holds, at
    // once; answers 0 when it does not exist or cannot be deleted. A batch
    // gathers values only: within one the tree is left as it is and the
    // call answers 0.
    int DeleteKeyTree(const char* subkey, bool machine) override;
    // Not supported by this store: answers 0.
    int Reserved(int argument) override;
    // Flushes the user key, then the machine key; answers 0 when both
    // succeed, else the first failure's error code.
    int Flush() override;

private:
    int Query(const char* name, int readFrom, size_t capacity, std::string& data) const;
    int ReadDword(const char* name, uint32_t& bits, int readFrom) const;
    int ReadStringWithin(const char* name, const char* defaultText, std::string& text, int readFrom,
                         size_t capacity) const;
    template <typename Integer>
    int ReadIntAs(const char* name, Integer defaultValue, Integer& value, int readFrom) const;
    registry::Key* Writable(bool machine) const;
    bool Find(bool machine, const char* name, size_t capacity, std::string& data) const;
    const registry::KeyEdit* Staged(bool machine, const char* name) const;
    int Stage(bool machine, const char* name, std::optional<registry::Value> value);
    void OpenKeys(const char* key, bool create);

    struct Batch;
    std::unique_ptr<Batch> batch_;
    // The begins not yet committed.
    int batchDepth_ = 0;
    // The key opened, as names, for the batch's edits.
    std::string keyName_;
    std::vector<std::string> keyPath_;
    bool keyValid_ = false;
    bool writable_ = false;

    bool open_ = false;
    std::unique_ptr<RegistryKey> userKey_;
    std::unique_ptr<RegistryKey> machineKey_;
};

// Closes the library-wide store when there is one, then makes a new store
// for the product key the library-wide one. Answers 1.
int OpenRegistryStore(const char* productKey);
int OpenRegistryStore(const String& productKey);
// Opens the library-wide store again for another product key, creating it
// when there is none. Answers the store.
RegistryStore* ReopenRegistryStore(const char* productKey);
// Flushes and deletes the library-wide store when there is one. Answers 1.
int CloseRegistryStore();
// The library-wide store; null when none is open.
RegistryStore* GetRegistryStore();

// The names of the keys directly below the maker's key: the user's, then
// those only the machine has (a name counts once, whatever its case).
std::vector<std::string> ListMakerKeys();

} // namespace OV::GP
