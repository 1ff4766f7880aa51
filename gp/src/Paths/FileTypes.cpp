/*
 * Keeps the file types and filters in one global table, which owns them and hands out raw
 * pointers. Additions are bracketed by a registration: beginning one notes the current counts,
 * creating appends to the two vectors, ending closes it, and undoing cuts the vectors back to the
 * noted counts. InitFileTypes has to run before anything else can be created, and registrations
 * have to be undone newest first. ExitFileTypes drops the whole table, so pointers obtained
 * earlier must not be used after it.
 */
#include "gp/src/Paths/FileTypes.h"

#include "gp/src/Text/TextCompare.h"

#include <algorithm>
#include <array>

namespace OV::GP {

namespace {

// The two vectors own their objects through unique_ptr, so an object's address stays the same when
// a vector grows. The slots and predefined arrays only point into them and have to be cleared when
// an entry goes.
struct FileTypeTable {
    std::vector<std::unique_ptr<FileType>> types;
    std::vector<std::unique_ptr<FileTypeFilter>> filters;
    std::array<FileType*, FileTypeSlotCount> slots{};
    std::array<FileTypeFilter*, PredefinedFilterCount> predefined{};
    TypeRegistration open;
    // Rises with each registration begun and falls with each one undone, so it tells which
    // registration is the newest.
    int nextId = 0;
    TypeRegistration library;
    bool initialised = false;
};

FileTypeTable table;

bool IsOpen() { return table.open.id >= 0; }

struct TypeDefinition {
    const char* singular;
    const char* plural;
    const char* extension;
    const char* extraExtension;
};

// The order must match FileTypeSlot, because InitFileTypes uses the index as the slot. The first
// three share the extension "*", which is stored like any other text and not treated as a pattern.
constexpr std::array<TypeDefinition, FileTypeSlotCount> LibraryTypes{{
    {"Unknown", "All Files", "*", nullptr},
    {"Directory", "Directories", "*", nullptr},
    {"Volume", "Volumes", "*", nullptr},
    {"WAV File", "WAV Files", "wav", nullptr},
    {"AIFF File", "AIFF Files", "aif", "aiff"},
    {"SD2 File", "SD2 Files", "sd2", nullptr},
    {"MIDI File", "MIDI Files", "mid", nullptr},
    {"Executable File", "Executable Files", "exe", "com"},
    {"Dynamic Link Library", "Dynamic Link Libraries", "dll", nullptr},
    {"GIF File", "GIF Files", "gif", nullptr},
    {"Bitmap File", "Bitmap Files", "bmp", nullptr},
    {"Picture File", "Picture Files", "pic", nullptr},
}};

} // namespace

FileTypeFilter::FileTypeFilter(std::string singular, std::string plural)
    : singular_(std::move(singular)), plural_(std::move(plural))
{
}

bool FileTypeFilter::Contains(const FileType* type) const
{
    return std::find(types_.begin(), types_.end(), type) != types_.end();
}

// Removes every occurrence, since AddType does not look for duplicates.
void FileTypeFilter::RemoveType(const FileType* type) { std::erase(types_, type); }

FileType::FileType(std::string singular, std::string plural, FileTypeFilter* ownFilter, uint32_t typeCode)
    : singular_(std::move(singular)), plural_(std::move(plural)), ownFilter_(ownFilter), typeCode_(typeCode)
{
}

TypeRegistration BeginTypeRegistration()
{
    // Registrations do not nest. The refused one holds -1 in every field, which both
    // EndTypeRegistration and UndoTypeRegistration ignore.
    if (IsOpen())
        return {};
    // The counts mark where this registration's entries will start. The library's set-up adds 12
    // types and 16 filters (one per type and four more), so if it came first, the next
    // registration starts as {1, 12, 16}.
    table.open = {table.nextId++, int(table.types.size()), int(table.filters.size())};
    return table.open;
}

void EndTypeRegistration(const TypeRegistration& registration)
{
    if (IsOpen() && registration.id == table.open.id &&
        registration.typeCount == table.open.typeCount &&
        registration.filterCount == table.open.filterCount)
        table.open = {};
}

void UndoTypeRegistration(const TypeRegistration& registration)
{
    // Only the newest registration passes: with ids 0 and 1 given out nextId is 2, so 1 can be
    // undone but 0 cannot. Undoing 1 lowers nextId to 1, and then 0 can follow.
    if (IsOpen() || registration.id < 0 || registration.id + 1 != table.nextId ||
        registration.typeCount < 0 || registration.filterCount < 0)
        return;
    // Without the limit, a count above the present size would make resize grow the vectors with
    // null entries.
    size_t typeCount = std::min(size_t(registration.typeCount), table.types.size());
    size_t filterCount = std::min(size_t(registration.filterCount), table.filters.size());
    // Filters that stay may have been given types that go; they must not keep
    // pointers to them.
    for (size_t t = typeCount; t < table.types.size(); ++t) {
        FileType* removed = table.types[t].get();
        for (size_t f = 0; f < filterCount; ++f)
            table.filters[f]->RemoveType(removed);
        // A slot must not outlive its type, or GetFileType would hand out a dangling pointer.
        std::replace(table.slots.begin(), table.slots.end(), removed, static_cast<FileType*>(nullptr));
    }
    for (size_t f = filterCount; f < table.filters.size(); ++f)
        std::replace(table.predefined.begin(), table.predefined.end(), table.filters[f].get(),
                     static_cast<FileTypeFilter*>(nullptr));
    // Types and filters point at each other, but neither destructor follows those pointers, so the
    // order of these two cuts does not matter.
    table.filters.resize(filterCount);
    table.types.resize(typeCount);
    --table.nextId;
}

FileType* CreateFileType(const std::string& singular, const std::string& plural,
                         const std::string& extension, uint32_t typeCode)
{
    if (!table.initialised || !IsOpen())
        return nullptr;
    // The type and its own filter refer to each other by raw pointer. Moving the unique_ptrs into
    // the table below leaves both addresses unchanged.
    auto filter = std::make_unique<FileTypeFilter>(singular, plural);
    auto type = std::make_unique<FileType>(singular, plural, filter.get(), typeCode);
    type->AddExtension(extension);
    filter->AddType(type.get());
    table.filters.push_back(std::move(filter));
    table.types.push_back(std::move(type));
    return table.types.back().get();
}

FileTypeFilter* CreateFileTypeFilter(const std::string& singular, const std::string& plural)
{
    if (!table.initialised || !IsOpen())
        return nullptr;
    table.filters.push_back(std::make_unique<FileTypeFilter>(singular, plural));
    return table.filters.back().get();
}

void AddTypeToFilter(FileType* type, FileTypeFilter* filter)
{
    if (type && filter)
        filter->AddType(type);
}

FileType* FindTypeByExtension(const std::string& extension)
{
    FileType* found = nullptr;
    for (const auto& type : table.types) {
        for (const std::string& listed : type->Extensions()) {
            if (CompareText(listed, extension, false) != 0)
                continue;
            // A second match ends the search, even within the same type. If the program adds its
            // own type for "wav" beside the library's, "wav" becomes ambiguous and answers null.
            if (found)
                return nullptr;
            found = type.get();
        }
    }
    // Before set-up the slots are empty, so this too can be null.
    return found ? found : GetFileType(UnknownFileType);
}

FileType* GetFileType(int slot)
{
    return slot >= 0 && slot < FileTypeSlotCount ? table.slots[slot] : nullptr;
}

FileTypeFilter* GetFileTypeFilter(int index)
{
    return index >= 0 && index < PredefinedFilterCount ? table.predefined[index] : nullptr;
}

bool InitFileTypes()
{
    if (table.initialised)
        return false;
    // Set before the types are created, because CreateFileType refuses while the flag is false.
    table.initialised = true;
    TypeRegistration registration = BeginTypeRegistration();
    for (int slot = 0; slot < FileTypeSlotCount; ++slot) {
        const TypeDefinition& definition = LibraryTypes[slot];
        FileType* type = CreateFileType(definition.singular, definition.plural, definition.extension);
        if (type && definition.extraExtension)
            type->AddExtension(definition.extraExtension);
        table.slots[slot] = type;
    }
    FileTypeFilter* audio = CreateFileTypeFilter("Audio File", "Audio Files");
    AddTypeToFilter(table.slots[WavFileType], audio);
    AddTypeToFilter(table.slots[AiffFileType], audio);
    FileTypeFilter* samples = CreateFileTypeFilter("Sample File", "Sample Files");
    FileTypeFilter* bitmaps = CreateFileTypeFilter("Bitmap File", "Bitmap Files");
    FileTypeFilter* midi = CreateFileTypeFilter("Midi Sequence", "Midi Sequences");
    AddTypeToFilter(table.slots[MidiFileType], midi);
    FileType* unknown = table.slots[UnknownFileType];
    // The position here is the index that GetFileTypeFilter takes: 0 is the "Unknown" type's own
    // filter, 1 audio and 4 MIDI.
    table.predefined = {unknown ? unknown->OwnFilter() : nullptr, audio, samples, bitmaps, midi};
    EndTypeRegistration(registration);
    table.library = registration;
    return true;
}

void ExitFileTypes()
{
    if (!table.initialised)
        return;
    UndoTypeRegistration(table.library);
    // Releases whatever the undo left, for example when a later registration was still in place,
    // and restarts the ids at 0.
    table = FileTypeTable{};
}

} // namespace OV::GP
