#pragma once
// An id-keyed, reference-counted library of objects made from the module's
// resources (pictures, fonts, font faces). A map resource lists the known
// ids with a small record each; an object is made on its first Acquire,
// shared by every user and deleted by the Release that leaves no user.
//
// Map resource, little-endian: version (3), entry count n, then n entries of
// a 32-bit id and the entry's record. A version below 3 is an empty map.

#include "gp/src/Streams/BinaryReader.h"
#include "gp/src/Streams/BinaryWriter.h"

#include <cstdint>
#include <map>
#include <memory>

namespace OV::VGX {

class ResourceEntry {
public:
    ResourceEntry() = default;
    ResourceEntry(const ResourceEntry&) = delete;
    ResourceEntry& operator=(const ResourceEntry&) = delete;
    virtual ~ResourceEntry() = default;

    // The entry's record in a map: its size in bytes, reading and writing.
    virtual int32_t RecordSize() const = 0;
    virtual bool Read(OV::GP::BinaryReader& reader) = 0;
    virtual bool Write(OV::GP::BinaryWriter& writer) = 0;
    virtual bool HasObject() const = 0;
    virtual void DeleteObject() = 0;

    int32_t referenceCount = 0;
};

// The entry head for one kind of object, which the entry owns.
template <class Object>
class ResourceEntryOf : public ResourceEntry {
public:
    Object* GetObject() const { return object_.get(); }
    virtual void SetObject(std::unique_ptr<Object> object) { object_ = std::move(object); }
    bool HasObject() const override { return object_ != nullptr; }
    void DeleteObject() override { object_.reset(); }

private:
    std::unique_ptr<Object> object_;
};

// An entry whose record is one 32-bit word, written 0 and ignored on
// reading.
template <class Object>
class WordEntry : public ResourceEntryOf<Object> {
public:
    int32_t RecordSize() const override { return 4; }
    bool Read(OV::GP::BinaryReader& reader) override
    {
        reader.ReadUInt32();
        return OV::GP::StreamIsGood(reader.GetStream());
    }
    bool Write(OV::GP::BinaryWriter& writer) override
    {
        writer.WriteUInt32(0);
        return OV::GP::StreamIsGood(writer.GetStream());
    }
};

class ResourceLibrary {
public:
    ResourceLibrary() = default;
    ResourceLibrary(const ResourceLibrary&) = delete;
    ResourceLibrary& operator=(const ResourceLibrary&) = delete;
    virtual ~ResourceLibrary();

    // Map 0 opens the library with the entries it has. Otherwise reads the
    // map resource of that id and type name; the library is open when it
    // was read. Entries already there stay.
    virtual bool LoadMap(int32_t mapId);
    // Merges a further map into an open library; false when closed or for
    // map 0.
    virtual bool AddMap(int32_t mapId);
    // When open: every entry and object deleted, the library closed.
    virtual void Clear();
    // One user less of the id; the object goes with the last. True when no
    // user is left, and for an id the library does not know.
    virtual bool Release(uint32_t id);
    // A map already opened, from its version on. An id read twice re-reads
    // into its entry. A count the stream cannot hold is refused before any
    // entry is read, as is a version above 3.
    virtual bool ReadMap(OV::GP::BinaryReader& reader);
    // Version 3, the count and every entry by ascending id.
    virtual bool WriteMap(OV::GP::BinaryWriter& writer);
    virtual std::unique_ptr<ResourceEntry> CreateEntry() = 0;
    // The resource type name of the library's maps.
    virtual const char* GetTypeName() const = 0;

    bool IsOpen() const { return open_; }
    // The entry of the id, or null.
    ResourceEntry* FindEntry(uint32_t id) const;
    size_t GetEntryCount() const { return entries_.size(); }

protected:
    // The entry of the id, made with its defaults when the map has none.
    ResourceEntry& EntryFor(uint32_t id);
    // Every entry and object deleted, open or not; for a library whose
    // objects need its own members while they go.
    void DeleteEntries() { entries_.clear(); }

private:
    bool ReadMapResource(int32_t mapId);

    bool open_ = false;
    std::map<uint32_t, std::unique_ptr<ResourceEntry>> entries_;
};

// A library of one kind of object kept in one kind of entry.
template <class Object, class Entry>
class ResourceLibraryOf : public ResourceLibrary {
public:
    // The object of the id, made on first use; null when it cannot be made.
    // The user is counted either way.
    virtual Object* Acquire(uint32_t id, int32_t flag)
    {
        Entry& entry = static_cast<Entry&>(EntryFor(id));
        if (!entry.HasObject())
            if (std::unique_ptr<Object> object = CreateObject(entry, id, flag))
                entry.SetObject(std::move(object));
        ++entry.referenceCount;
        return entry.GetObject();
    }
    // Every entry of this library is an Entry, which Acquire relies on.
    std::unique_ptr<ResourceEntry> CreateEntry() final { return std::make_unique<Entry>(); }
    Entry* FindEntryOf(uint32_t id) const { return static_cast<Entry*>(FindEntry(id)); }

protected:
    virtual std::unique_ptr<Object> CreateObject(Entry& entry, uint32_t id, int32_t flag) = 0;
};

} // namespace OV::VGX
