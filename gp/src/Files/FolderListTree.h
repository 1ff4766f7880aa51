#pragma once
// A folder listing held in memory as a tree: each folder entry heads a chain
// of its child folders and a chain of its files. The root entry is held by
// value; every further entry and chain node is owned by the one before it,
// so a whole tree goes with its root.
//
// Listings of large folders give chains of hundreds of thousands of nodes
// and deep trees give long chains of chains: the chains are released in a
// loop over a work list threaded through the nodes themselves, never by
// recursion, so releasing any tree takes a fixed amount of stack and
// allocates nothing.

#include "gp/src/Paths/Path.h"

#include <string>

// Apart from the base library's list of dropped paths of the same name.
namespace Listing {

struct FolderListItem;
struct FileListItem;

// One node of a chain of child folders. Releasing it releases its entry,
// then the rest of the chain, entries in chain order, head first.
struct FolderList {
    FolderList() = default;
    FolderList(const FolderList&) = delete;
    FolderList& operator=(const FolderList&) = delete;
    ~FolderList();

    FolderListItem* item = nullptr;
    FolderList* next = nullptr;
};

// One node of a chain of files, released like a folder chain.
struct FileList {
    FileList() = default;
    FileList(const FileList&) = delete;
    FileList& operator=(const FileList&) = delete;
    ~FileList();

    FileListItem* item = nullptr;
    FileList* next = nullptr;
};

// Names are UTF-16, as the file system gives them: a name outside the
// narrow code page is kept whole.
struct FileListItem {
    std::u16string name;
    Path path;
};

// One folder of a listing. Members go in reverse order: the file chain, then
// the child-folder chain, then the name.
struct FolderListItem {
    std::u16string name;
    FolderList folders;
    FileList files;
};

} // namespace Listing
