#pragma once
// The steps the medium walks share: listing one level of a medium, making
// an output folder named after something the medium names, and handing one
// listed item to its format's conversion driver with everything the walk
// itself was given.

#include "converter/drivers/Translation.h"
#include "converter/text/UniqueFileNames.h"

#include <string>
#include <string_view>
#include <vector>

// What the request holds one level down: sample entries left out, every
// item listed.
SamplerObjectList ListBulkLevel(const SamplerObject& request);

// A name read from the medium made the name of an output folder: one path
// component, so that ".." or a name holding separators stays inside its
// folder, without the trailing blanks that the conversions trim from the
// end of their program folders (a name kept with them would put the
// programs and the samples into two folders).
std::u16string BulkFolderComponent(std::u16string_view name);

// The output folders a walk made that were not there before it: when the
// walk ends, each that its conversions left empty is removed again, the
// deepest first (removing a folder that holds anything fails and keeps it).
class WalkFolders {
public:
    WalkFolders() = default;
    WalkFolders(const WalkFolders&) = delete;
    WalkFolders& operator=(const WalkFolders&) = delete;
    ~WalkFolders();

    // Creates the folder and every missing folder above it.
    void Create(std::u16string_view folder);
    // The folder one level below folder, named after a name read from the
    // medium (BulkFolderComponent), created.
    std::u16string Enter(std::u16string_view folder, std::u16string_view name);

private:
    std::vector<std::u16string> made_;
};

// The folders that one item's own conversion makes for itself directly
// inside the walk's folders (the folder option gives each item a folder of
// its own): when this ends, each that was not there before and that the
// conversion left empty is removed again, so that an item that fails or
// writes nothing leaves no folder that keeps the walk's folders above it.
class ItemFolders {
public:
    ItemFolders(std::u16string_view programFolder, std::u16string_view sampleFolder);
    ItemFolders(const ItemFolders&) = delete;
    ItemFolders& operator=(const ItemFolders&) = delete;
    ~ItemFolders();

private:
    struct Listed {
        std::string folder;             // as the system names it
        std::vector<std::string> names; // the folders it held before the item
    };
    std::vector<Listed> listed_;
};

// Converts one listed item with driver: the walk's pass-through values, the
// item's path, kind and locating values, and the given folders. Answers the
// driver's result. foldersNamed tells the driver that both folders are
// named after the item already, so that it makes no second one.
int ConvertBulkItem(const TranslationCall& walk, TranslationDriver driver, CSamplerObject& item,
                    std::u16string_view programFolder, std::u16string_view sampleFolder, bool foldersNamed = false);

// Converts one listed item as above into a folder of its own below both
// folders, named after name (what the item's own conversion would name its
// folder), numbered where an earlier item of the walk took that folder
// already (taken holds the whole program paths): names that meet once made
// file names would write over each other's files. A folder made here that
// the conversion leaves empty is removed again at once.
int ConvertBulkItemInOwnFolder(const TranslationCall& walk, TranslationDriver driver, CSamplerObject& item,
                               std::u16string_view programFolder, std::u16string_view sampleFolder,
                               std::u16string_view name, UniqueFileNames& taken);
