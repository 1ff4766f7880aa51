#pragma once
// The content libraries the machine has installed: sample libraries in
// folders of their own, known by a numeric id that patches store, with id 0
// standing for the factory content folder ("ContentDir"). The list is filled
// from the settings store before any editor or engine runs and emptied after
// they are gone; in between only the folders change, on the GUI thread,
// while the audio thread reads their published texts without a lock.

#include "gp/src/Paths/Path.h"
#include "gp/src/Text/String.h"
#include "VantrelUI/base/PublishedText.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace OV::GP {
class RegistryStore;
}

class ContentLibraryEntry {
public:
    // Never 0.
    uint32_t id = 0;
    // Shown to the user, and the name of the library's own settings key.
    String name;
    String version;
    // The browser's last path inside the library.
    Path lastBrowserPath;

    // Where the library is installed, as stored; may be empty.
    const Path& GetFolder() const { return folder_; }
    void SetFolder(const Path& folder);
    // The folder from its "ContentDir" text: an absolute native folder text,
    // any other leaves the folder empty. The text is kept for saving.
    void SetFolderFromStoredText(const std::string& text);
    // "ContentDir" as it is saved: the text it was loaded from until the
    // folder is set, so that an installer's text this program cannot use
    // is not erased; then the folder's native text, empty for no folder.
    std::string FolderTextToStore() const;
    // The folder in the scripts' narrow text with slash separators (a file
    // path read as the folder of that name), cut to size - 1 bytes. Safe on
    // the audio thread.
    void ReadFolderText(char* text, std::size_t size) const { folderText_.Read(text, size); }

private:
    Path folder_;
    PublishedText folderText_;
    std::optional<std::string> loadedFolderText_;
};

class ContentLibraryList {
public:
    // The list owns the entry from now on; entries keep their order.
    void Add(std::unique_ptr<ContentLibraryEntry> entry);
    // The first entry with the id; null for 0 and for an id not listed.
    ContentLibraryEntry* Find(uint32_t id) const;
    const std::vector<std::unique_ptr<ContentLibraryEntry>>& Entries() const { return entries_; }
    // Deletes every entry.
    void Clear() { entries_.clear(); }

private:
    std::vector<std::unique_ptr<ContentLibraryEntry>> entries_;
};

// The process's list.
ContentLibraryList& GetContentLibraries();

// The library's folder as stored; the empty path for 0 and unknown ids.
Path GetContentLibraryFolder(uint32_t id);
// The null string for 0 and unknown ids.
String GetContentLibraryName(uint32_t id);
// "???" for 0 and unknown ids.
String GetContentLibraryVersion(uint32_t id);
// Id 0: "ContentDir" becomes the folder's native text. Any other id: the
// first entry with it gets the folder; an unknown id changes nothing.
void SetContentFolder(uint32_t id, const Path& folder);

// Whether the folder holds the factory content: one of its fifteen
// sub-folders exists. Without a folder, the one of id 0 is checked; an
// empty folder is never valid and the disk is not asked.
bool IsContentFolderValid();
bool IsContentFolderValid(const Path& folder);

// Fills the list anew from the keys below the maker's key that hold a
// non-zero "LibraryID": the key's name, "ContentVersion", "ContentDir" (an
// absolute native folder text; anything else leaves the folder empty) and
// "lastBrowserPath" (a stored path text), the two paths whole however deep
// they lie. The product's own key is never a library. The store reads each key without creating it and is left open
// for the product key.
void LoadContentLibraries(OV::GP::RegistryStore& store);
// Writes "lastBrowserPath" (stored text) and "ContentDir" (the text it was
// loaded from while the folder is unchanged, else the native text, empty
// for no folder) to each library's key, in list order: each to the
// user side when that side already holds it (the load reads it there
// first), else to the machine side; a refused write is ignored. The store
// is left open for the product key; with an empty list nothing is written.
void SaveContentLibraryPaths(OV::GP::RegistryStore& store);
// Empties the list at shut-down.
void ReleaseContentLibraries();
