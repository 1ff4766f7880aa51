#pragma once
// The library-wide table of file types and file-type filters with which views
// list files of a kind. The library defines twelve types and five filters at
// start-up; the program adds its own inside a registration that it undoes at
// shut-down. The table is changed only during start-up and shut-down, so it
// has no lock.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace OV::GP {

class FileType;

class FileTypeFilter {
public:
    FileTypeFilter(std::string singular, std::string plural);

    const std::string& Singular() const { return singular_; }
    const std::string& Plural() const { return plural_; }
    const std::vector<FileType*>& Types() const { return types_; }
    bool Contains(const FileType* type) const;

    void AddType(FileType* type) { types_.push_back(type); }
    void RemoveType(const FileType* type);

private:
    std::string singular_;
    std::string plural_;
    std::vector<FileType*> types_;
};

class FileType {
public:
    FileType(std::string singular, std::string plural, FileTypeFilter* ownFilter, uint32_t typeCode);

    const std::string& Singular() const { return singular_; }
    const std::string& Plural() const { return plural_; }
    // Four characters as a big-endian number; 0 when the type has none, as
    // the library's own types.
    uint32_t TypeCode() const { return typeCode_; }
    // Extensions without their dot.
    const std::vector<std::string>& Extensions() const { return extensions_; }
    // The filter that holds only this type.
    FileTypeFilter* OwnFilter() const { return ownFilter_; }

    void AddExtension(std::string extension) { extensions_.push_back(std::move(extension)); }

private:
    std::string singular_;
    std::string plural_;
    std::vector<std::string> extensions_;
    FileTypeFilter* ownFilter_;
    uint32_t typeCode_;
};

// The library's types by slot.
enum FileTypeSlot {
    UnknownFileType = 0,
    DirectoryFileType,
    VolumeFileType,
    WavFileType,
    AiffFileType,
    Sd2FileType,
    MidiFileType,
    ExecutableFileType,
    DynamicLibraryFileType,
    GifFileType,
    BitmapFileType,
    PictureFileType,
    FileTypeSlotCount
};

constexpr int PredefinedFilterCount = 5;

// A registration: its id and the type and filter counts at its start; all -1
// when it could not begin.
struct TypeRegistration {
    int id = -1;
    int typeCount = -1;
    int filterCount = -1;
};

TypeRegistration BeginTypeRegistration();
// Closes the registration when all three fields match the open one.
void EndTypeRegistration(const TypeRegistration& registration);
// Removes every type and filter added since the registration began, when it
// is the latest one and none is open. Filters that survive forget the types
// removed with it.
void UndoTypeRegistration(const TypeRegistration& registration);

// Creates a type with one extension (without dot), its four-character type
// code and its own filter. Answers null when the table is not set up or no
// registration is open.
FileType* CreateFileType(const std::string& singular, const std::string& plural,
                         const std::string& extension, uint32_t typeCode = 0);
// Answers null in the same cases as CreateFileType.
FileTypeFilter* CreateFileTypeFilter(const std::string& singular, const std::string& plural);
void AddTypeToFilter(FileType* type, FileTypeFilter* filter);

// The type that lists the extension (without dot; any case), the "Unknown"
// type when none does, null when more than one extension matches.
FileType* FindTypeByExtension(const std::string& extension);

// The library's type of a slot, null outside the slots or before set-up.
FileType* GetFileType(int slot);
// The predefined filter 0..4, null for any other index or before set-up.
FileTypeFilter* GetFileTypeFilter(int index);

// Sets up the library's types and filters as one registration. Answers true
// when it set the table up, false when it was already set up.
bool InitFileTypes();
// Undoes the library's registration and releases every type and filter.
void ExitFileTypes();

} // namespace OV::GP
