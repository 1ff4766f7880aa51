#pragma once
// The browser's quick-search database: a tree of the folders under the
// search locations with their patch and audio file records, an attribute
// word on every record (favourite views, kinds found, the mark of the last
// search), the names of the favourite views, and the time and formats of
// the last rebuild. It lives in "QuickAccess.db" in the installation folder.
// Sample records stay in the file until a search needs them; a save copies
// them unread from the file it replaces.

#include "gp/src/Files/File.h"
#include "gp/src/Paths/Path.h"
#include "gp/src/Text/String.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class ProgressReporter;

// Attribute bits of folders and files (0..22 are the favourite views).
enum QuickSearchBits : uint32_t {
    QuickSearchMultiBit = 24,
    QuickSearchBankBit = 25,
    QuickSearchInstrumentBit = 26,
    QuickSearchSampleBit = 27,
    QuickSearchMarkBit = 31,
};

struct QuickSearchEntry {
    Path path; // the file's name only
    uint32_t size = 0;
    uint32_t attributes = 0;
    unsigned char author[8] = {};
    uint32_t sampleRate = 0;
    uint32_t bitsPerSample = 0;
    uint32_t channels = 0;

    bool HasAttribute(uint32_t n) const { return (attributes >> (n % 32) & 1) != 0; }
    void SetAttribute(uint32_t n, bool on);
};

struct QuickSearchFolder {
    Path path;
    uint32_t attributes = 0;
    std::vector<QuickSearchFolder> subfolders;
    std::vector<QuickSearchEntry> files;
    // Sample records still in the file: (offset, length).
    std::vector<std::pair<uint32_t, uint32_t>> deferredSamples;

    bool HasAttribute(uint32_t n) const { return (attributes >> (n % 32) & 1) != 0; }
    // 0 clear, 1 set, 2 mixed among the subfolders (with recursive).
    int GetAttributeState(uint32_t n, bool recursive) const;
    void SetAttribute(uint32_t n, bool on, bool alsoFiles);
    void ClearMarks();
    QuickSearchEntry* FindFile(const Path& path);
    bool IsEmpty() const { return subfolders.empty() && files.empty() && deferredSamples.empty(); }
};

// The folders a rebuild scans, as the preferences choose them; none until a
// source is set.
using SearchLocationsFunction = std::vector<Path> (*)();
extern SearchLocationsFunction SearchLocationsSource;

class QuickSearchDatabase {
public:
    static constexpr int ViewCount = 23;
    static constexpr uint32_t HeaderSize = 2348;

    // Makes the object and sets the global pointer; installs a library's
    // prepared database when there is one.
    static QuickSearchDatabase* Create();
    static void Destroy();
    void Load();
    // False (with a message) when the file could not be written; the file
    // before the save is then untouched. A file that holds what would be
    // written is left as it is.
    bool Save();
    void LoadSampleEntries();
    bool HasContent() const;
    void SearchSamples(const String& text, uint32_t minSize, uint32_t maxSize, uint16_t channelMask,
                       uint16_t rateMask, uint8_t bitsMask);
    void SearchPatches(const String& nameText, const String& authorText, uint32_t minSize, uint32_t maxSize,
                       uint32_t kindBit);
    QuickSearchFolder* FindFirstMarkedFolder();
    // Every folder of the database, depth first, holding a file of the
    // path's name on disk now; counted in folderLookups, as each call walks
    // the whole database.
    void FindFoldersContaining(const Path& path, std::vector<Path>& out);
    void CopyAttribute(uint32_t target, uint32_t source, uint32_t kindMask);

    // The rebuild over the search locations (QuickSearchRebuild.cpp).
    void Rebuild(uint32_t formats, ProgressReporter* reporter);

    // The file of the database and its companions in the installation folder.
    static Path FilePath(const char* name);

    std::vector<QuickSearchFolder> roots;
    std::unique_ptr<std::vector<QuickSearchFolder>> previousRoots;
    String viewNames[ViewCount];
    bool sampleEntriesLoaded = false;
    bool cancelled = false;
    uint64_t folderLookups = 0;
    uint32_t rebuildTimeHigh = 0;
    uint32_t rebuildTimeLow = 0;
    uint32_t rebuildFormats = 0;
    Path systemFolder;

private:
    QuickSearchDatabase();
    // The rebuild time, formats and view names of a database never rebuilt.
    void ClearHeader();
    void Reset();
    // One folder record with its subtree; `reserved` is the least number of
    // bytes that the records still claimed by the folders around it need
    // after it.
    bool ReadFolder(QuickSearchFolder& folder, int depth, uint64_t reserved);
    bool ReadFile(QuickSearchFolder& folder);
    bool ReadPathText(uint32_t length, std::string& text);
    // Notes a record that cannot be read (cut short, a wrong magic, counts
    // or lengths the file cannot hold); false.
    bool Damaged();
    // The file could not be read and could not be moved aside: it is the
    // user's, so nothing is saved over it in this run.
    bool fileLeft_ = false;
    void LoadDeferred(QuickSearchFolder& folder);
    // The file's bytes, to a file being saved or to a comparison with the
    // file in place; only a save clears the folders' marks in memory and
    // moves the deferred records to where the new file holds them.
    bool WriteContents(Stream& out, bool saving);
    bool WriteFolder(Stream& out, QuickSearchFolder& folder, bool saving);

    // The rebuild's steps.
    // False when the folder could not be read (or is one never scanned).
    bool ScanFolder(QuickSearchFolder& record, uint32_t formats);
    void ScanSubfolder(QuickSearchFolder& parent, const Path& path, uint32_t formats);
    void ReadPatchInfo(QuickSearchEntry& record, const Path& path);
    QuickSearchFolder* FindPreviousFolder(const Path& path);
    void ReportScanned();

    File dbFile;
    File previousFile;
    uint64_t fileSize = 0;
    bool damaged = false;
    ProgressReporter* progress = nullptr;
    float meters[4] = {};
    const char* meterTexts[4] = {};
    double bytesScanned = 0;
    double bytesTotal = 0;
    String totalText, statusText, scannedText;
    std::string locationText;
};

// The module's database; null outside start-up and shut-down.
QuickSearchDatabase* GetQuickSearchDatabase();
// The size of a plain file, or of a sample's bytes inside a container file;
// 0 when it cannot be opened.
uint32_t GetFileSizeOfPath(const Path& path);
