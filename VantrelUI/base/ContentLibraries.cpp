/*
 * Collects the installed libraries from the settings keys beside the product's own, keeps them in
 * one ordered list and answers look-ups by id. Id 0 is never in that list: the content folder
 * functions send it to the contentDir preference instead. Each entry holds its folder as a path,
 * as a published text for the audio thread and, until the folder is set, as the raw text it was
 * loaded from. Loading and saving move the store from key to key and finish at the product key.
 */
#include "VantrelUI/base/ContentLibraries.h"

#include "gp/src/Files/FileSystemFunctions.h"
#include "gp/src/Common/ProductName.h"
#include "gp/src/Settings/RegistryStore.h"
#include "VantrelUI/base/SettingsSwitch.h"
#include "VantrelUI/base/Preferences.h"

#include <strings.h>

#include <array>
#include <string>

namespace {

// The sub-folders of the factory content, in the order they are looked for.
constexpr std::array<const char*, 15> FactoryContentFolders{
    "01 - Quenmor Vantrel Orchestra",
    "02 - VTL Instruments",
    "03 - Grand Pianos",
    "04 - Electric Pianos",
    "05 - Organs and Harpsichord",
    "06 - Acoustic Drums",
    "07 - Electronic Drums",
    "08 - Percussion",
    "09 - Guitars",
    "10 - Basses",
    "11 - Synthesizers",
    "12 - Loops",
    "13 - Surround",
    "14 - Banks",
    "15 - Multis",
};

// A folder of a library as callers use it: a file path names the folder of
// that name. Only an absolute folder leads anywhere: a relative one would
// be found wherever the process happens to run.
Path UsableFolder(Path folder)
{
    if (!folder.IsEmpty() && folder.IsFile())
        folder.MakeFolder();
    if (!folder.IsAbsolute())
        folder.Clear();
    return folder;
}

// Which side a library's value is saved to: the side the next load reads it
// from. That is the machine side, where installers put it, unless the user
// side holds the value, which the load prefers.
bool SavedOnMachineSide(OV::GP::RegistryStore& store, const char* name)
{
    std::string text;
    // Only the result of the read matters; the text is dropped. The answer holds for the key the
    // store is open for at that moment.
    return store.ReadFullString(name, "", text, OV::GP::ReadUserKey) != 1;
}

} // namespace

void ContentLibraryEntry::SetFolder(const Path& folder)
{
    // Setting a folder, even the same one, drops the loaded text, so the next save writes the
    // native text of folder_.
    loadedFolderText_.reset();
    folder_ = folder;
    Path named = folder;
    if (!named.IsEmpty() && named.IsFile())
        named.MakeFolder();
    // Only the published text has a file path turned into a folder; folder_ keeps the path as it
    // was given.
    folderText_.Publish(named.ToText(SlashSeparators).Text());
}

void ContentLibraryEntry::SetFolderFromStoredText(const std::string& text)
{
    Path folder;
    folder.SetFromNativeText(text.c_str());
    SetFolder(folder.IsAbsolute() ? folder : Path());
    // Must come after SetFolder, which resets it. A relative text such as "Lib" leaves the folder
    // empty but is still saved as "Lib".
    loadedFolderText_ = text;
}

std::string ContentLibraryEntry::FolderTextToStore() const
{
    // Tests whether a text was loaded, not what it holds: a loaded empty text is returned as well.
    if (loadedFolderText_)
        return *loadedFolderText_;
    return folder_.IsEmpty() ? std::string() : folder_.ToNativeText();
}

void ContentLibraryList::Add(std::unique_ptr<ContentLibraryEntry> entry)
{
    if (entry)
        entries_.push_back(std::move(entry));
}

ContentLibraryEntry* ContentLibraryList::Find(uint32_t id) const
{
    if (id == 0)
        return nullptr;
    // Where two entries share an id, the one added first wins. The list owns each entry through a
    // pointer of its own, so the address returned stays good while others are added, until Clear.
    for (const std::unique_ptr<ContentLibraryEntry>& entry : entries_)
        if (entry->id == id)
            return entry.get();
    return nullptr;
}

ContentLibraryList& GetContentLibraries()
{
    static ContentLibraryList list;
    return list;
}

Path GetContentLibraryFolder(uint32_t id)
{
    const ContentLibraryEntry* entry = GetContentLibraries().Find(id);
    return entry ? entry->GetFolder() : Path();
}

String GetContentLibraryName(uint32_t id)
{
    const ContentLibraryEntry* entry = GetContentLibraries().Find(id);
    return entry ? entry->name : String();
}

String GetContentLibraryVersion(uint32_t id)
{
    const ContentLibraryEntry* entry = GetContentLibraries().Find(id);
    return entry ? entry->version : String("???");
}

Path GetContentFolder(int32_t libraryId)
{
    if (libraryId == 0)
        return UsableFolder(GetPreferences().contentDir.GetFolder());
    // The cast keeps the bits, so an id above the signed range still matches: -1 looks for
    // 4294967295.
    return UsableFolder(GetContentLibraryFolder(uint32_t(libraryId)));
}

// Copies text published beforehand and builds no Path. An unknown id gives an empty text, written
// only if there is room for its terminator.
void ReadContentFolderText(int32_t libraryId, char* text, std::size_t size)
{
    if (libraryId == 0)
        GetPreferences().contentDir.ReadScriptText(text, size);
    else if (const ContentLibraryEntry* entry = GetContentLibraries().Find(uint32_t(libraryId)))
        entry->ReadFolderText(text, size);
    else if (size != 0)
        *text = '\0';
}

void SetContentFolder(uint32_t id, const Path& folder)
{
    // The assignment also publishes the new folder for ReadContentFolderText.
    if (id == 0)
        GetPreferences().contentDir = String(folder.ToNativeText().c_str());
    else if (ContentLibraryEntry* entry = GetContentLibraries().Find(id))
        entry->SetFolder(folder);
}

bool IsContentFolderValid() { return IsContentFolderValid(GetContentFolder(0)); }

bool IsContentFolderValid(const Path& folder)
{
    if (folder.IsEmpty())
        return false;
    Path base = folder;
    if (base.IsFile())
        base.MakeFolder();
    for (const char* name : FactoryContentFolders) {
        // A fresh copy for each name, since Append changes the path it is called on.
        Path candidate = base;
        // If Append fails, the disk is not asked, as the candidate would not name the sub-folder.
        // The first one found ends the search.
        if (candidate.Append(Path::ConstructFromText(String(name), false)) && PathExists(candidate))
            return true;
    }
    return false;
}

void LoadContentLibraries(OV::GP::RegistryStore& store)
{
    ContentLibraryList& list = GetContentLibraries();
    // Deletes the old entries, so no pointer from Find may be kept across a load.
    list.Clear();
    // Done before the loop moves the store away from the key it is open for.
    store.Flush();
    for (const std::string& name : OV::GP::ListMakerKeys()) {
        // Case is ignored, so the product's key is skipped however it is spelled.
        if (strcasecmp(name.c_str(), ProductName) == 0)
            continue;
        store.OpenForReading(name.c_str());
        uint32_t id = 0;
        store.ReadInt("LibraryID", uint32_t(0), id, OV::GP::ReadUserThenMachineKey);
        // 0 is also the default of the read, so a key without "LibraryID" is skipped like one that
        // holds 0.
        if (id == 0)
            continue;
        auto entry = std::make_unique<ContentLibraryEntry>();
        entry->id = id;
        entry->name = String(name.c_str());
        std::string text;
        store.ReadString("ContentVersion", "", text, OV::GP::ReadUserThenMachineKey);
        entry->version = String(text.c_str());
        store.ReadFullString("ContentDir", "", text, OV::GP::ReadUserThenMachineKey);
        entry->SetFolderFromStoredText(text);
        store.ReadFullString("lastBrowserPath", "@", text, OV::GP::ReadUserThenMachineKey);
        entry->lastBrowserPath.SetFromStoredText(std::string_view(text), false);
        list.Add(std::move(entry));
    }
    // Stands after the loop because skipped keys have moved the store too, even when no library
    // was found.
    store.Open(ProductName);
}

void SaveContentLibraryPaths(OV::GP::RegistryStore& store)
{
    const ContentLibraryList& list = GetContentLibraries();
    // Returns before any switch, so the store stays on its present key.
    if (list.Entries().empty())
        return;
    for (const std::unique_ptr<ContentLibraryEntry>& entry : list.Entries()) {
        SwitchSettingsKey(store, entry->name.Text());
        // The side is looked up after the switch, in this library's key. Each value is looked up
        // by itself, so the two can go to different sides.
        store.WriteString("lastBrowserPath", entry->lastBrowserPath.ToStoredText().Text(),
                          SavedOnMachineSide(store, "lastBrowserPath"));
        store.WriteString("ContentDir", entry->FolderTextToStore().c_str(), SavedOnMachineSide(store, "ContentDir"));
    }
    SwitchSettingsKey(store, ProductName);
}

// The list object itself is static and remains, empty; look-ups by id then find nothing.
void ReleaseContentLibraries() { GetContentLibraries().Clear(); }
