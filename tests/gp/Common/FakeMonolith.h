#pragma once
// A small monolith container made by the tests, and a container reader that
// knows its directory, standing in for the patch-file subsystem's reader.
// Entry headers are written as the format has them, in either byte order.

#include "gp/src/Files/MonolithReader.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class FakeMonolith {
public:
    // The container bytes start with `prefix` (a patch header, or nothing);
    // the directory starts behind it.
    FakeMonolith(std::string prefix, bool bigEndian);

    // Members are named by their relative slash-style text ("Samples/a.wav",
    // a folder "Samples/").
    void AddFile(const std::string& member, const std::string& data);
    void AddPatch(const std::string& member, const std::string& data);
    void AddSample(const std::string& member, const std::string& data);
    void AddFolder(const std::string& member);
    // An entry whose header claims more data than the container holds.
    void AddOversizedFile(const std::string& member, uint32_t claimedSize);

    const std::string& Bytes() const { return bytes_; }

    struct Entry {
        uint32_t offset; // from the start of the directory
        bool isFolder;
        uint32_t size;
    };
    const std::map<std::string, Entry>& Entries() const { return entries_; }

private:
    void AddEntry(const std::string& member, uint32_t magic, int headerSize, int sizeOffset,
                  const std::string& data, uint32_t claimedSize);
    std::string bytes_;
    std::size_t directory_;
    bool bigEndian_;
    std::map<std::string, Entry> entries_;
};

class FakeMonolithReader : public MonolithReader {
public:
    // Serves the container by its member texts; installed while
    // it lives.
    explicit FakeMonolithReader(const FakeMonolith& monolith);
    ~FakeMonolithReader() override;

    bool HasEntry(File& container, const Path& member, uint32_t& offset) override;
    bool OpenPatchEntry(File& container, const Path& member, uint32_t& offset, uint32_t& length) override;
    bool ListFolder(File& container, const Path& folder, uint32_t directoryOffset, MonolithListing& listing) override;
    bool NextFolderEntry(MonolithListing& listing, MonolithListingEntry& entry, bool foldersOnly,
                         bool listingFlag) override;

private:
    const FakeMonolith& monolith_;
};
