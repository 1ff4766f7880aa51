/*
 * Keeps the entries of a library by id, fills them from map resources and counts their users.
 * LoadMap and AddMap both read through ReadMap, which creates an entry or re-reads the one already
 * there. Releasing the last user deletes the object but keeps its entry, so the attributes remain
 * for a later load.
 */
#include "vgx/src/Resources/ResourceLibrary.h"

#include "uia/src/windows/Module.h"
#include "uia/src/graphics/PictureAttributes.h"

namespace OV::VGX {

namespace {

constexpr int32_t MapVersion = 3;

} // namespace

ResourceLibrary::~ResourceLibrary()
{
    // During destruction this call reaches this class's own Clear, not an override in a derived
    // class, whose members are already gone.
    if (open_)
        Clear();
}

bool ResourceLibrary::ReadMapResource(int32_t mapId)
{
    OV::UIA::Module* module = OV::UIA::GetModule();
    if (module == nullptr)
        return false;
    std::unique_ptr<OV::GP::ResourceBinaryReader> reader =
        module->OpenResource(mapId, GetTypeName(), OV::GP::LeastSignificantFirst);
    return reader != nullptr && ReadMap(*reader);
}

bool ResourceLibrary::LoadMap(int32_t mapId)
{
    if (mapId == 0) {
        open_ = true;
        return true;
    }
    // A failed read leaves the library closed, but entries read before the failure stay in the
    // map.
    open_ = ReadMapResource(mapId);
    return open_;
}

bool ResourceLibrary::AddMap(int32_t mapId)
{
    if (!open_ || mapId == 0)
        return false;
    return ReadMapResource(mapId);
}

void ResourceLibrary::Clear()
{
    if (!open_)
        return;
    DeleteEntries();
    open_ = false;
}

bool ResourceLibrary::Release(uint32_t id)
{
    ResourceEntry* entry = FindEntry(id);
    if (entry == nullptr)
        return true;
    // A surplus Release leaves the count at 0 instead of driving it negative.
    if (entry->referenceCount > 0)
        --entry->referenceCount;
    if (entry->referenceCount == 0 && entry->HasObject())
        entry->DeleteObject();
    return entry->referenceCount == 0;
}

bool ResourceLibrary::ReadMap(OV::GP::BinaryReader& reader)
{
    int32_t version = reader.ReadInt32();
    if (!OV::GP::StreamIsGood(reader.GetStream()) || version > MapVersion)
        return false;
    if (version < MapVersion)
        return true;
    uint32_t count = reader.ReadUInt32();
    if (!OV::GP::StreamIsGood(reader.GetStream()))
        return false;
    // A throwaway entry tells the record size. With 4-byte records an entry takes 8 bytes, so a
    // count of 1000 needs 8000 bytes left. The check is skipped when the remaining size is
    // negative.
    int64_t entryBytes = 4 + CreateEntry()->RecordSize();
    int64_t remaining = reader.RemainingBytes();
    if (remaining >= 0 && remaining < int64_t(count) * entryBytes)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = reader.ReadUInt32();
        if (!OV::GP::StreamIsGood(reader.GetStream()) || !EntryFor(id).Read(reader))
            return false;
    }
    return true;
}

bool ResourceLibrary::WriteMap(OV::GP::BinaryWriter& writer)
{
    writer.WriteUInt32(MapVersion);
    writer.WriteUInt32(uint32_t(entries_.size()));
    for (const auto& [id, entry] : entries_) {
        writer.WriteUInt32(id);
        entry->Write(writer);
    }
    return OV::GP::StreamIsGood(writer.GetStream());
}

ResourceEntry* ResourceLibrary::FindEntry(uint32_t id) const
{
    auto found = entries_.find(id);
    return found == entries_.end() ? nullptr : found->second.get();
}

ResourceEntry& ResourceLibrary::EntryFor(uint32_t id)
{
    // Indexing inserts a null pointer for a new id, which is filled at once.
    std::unique_ptr<ResourceEntry>& entry = entries_[id];
    if (!entry)
        entry = CreateEntry();
    return *entry;
}

} // namespace OV::VGX
