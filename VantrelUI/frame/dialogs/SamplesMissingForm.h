#pragma once
// The content of the "Samples Missing" dialog (FRM 189): the list of the
// samples a loader could not find, the searches that look for them (the
// file system from the base path, the quick-search database, a chosen
// folder tree), browsing for each file, and the choice between folders
// that hold a sample of the same name. Found locations are written into
// the loader's list; the result tells the loader how to go on.
//
// A search runs on a thread of its own while the dialog stays responsive.
// Everything the two threads share (the entries' flags, candidates and
// found paths, the list's found paths, the state flags and the search
// bar's text) is written and read under the form's lock; the thread never
// touches a control: the GUI thread's timer tick applies what it left.

#include "engine/core/MissingSampleList.h"
#include "gp/src/Common/CriticalSection.h"
#include "gp/src/Common/Thread.h"
#include "gp/src/Paths/Path.h"
#include "gp/src/Text/String.h"
#include "vgx/src/Framework/ControlListener.h"
#include "vgx/src/Framework/Form.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ProgressBar;
class SamplesMissingForm;
class SamplesMissingWindow;

namespace OV::VGX {
class LabelControl;
class ListControl;
class SwitchControl;
class TextEditControl;
} // namespace OV::VGX

// One missing sample as the dialog shows and searches it.
struct MissingFileEntry {
    // Position of the sample in the loader's list.
    int32_t index = 0;
    // The file component of the assumed path, and the display texts of it
    // and of the assumed folder.
    Path name;
    String fileName;
    String folder;
    // Looked for by the one-at-a-time search.
    bool tried = false;
    bool found = false;
    // Folders holding a file of the name (searches with duplicate check).
    std::vector<Path> candidates;
};

// The thread of one search; the form owns it and joins it.
class SampleSearchThread final : public OV::GP::Thread {
public:
    SampleSearchThread(SamplesMissingForm& form, const Path& root, const Path& hint, bool duplicateCheck,
                       bool databaseMode);
    void Run() override;

private:
    SamplesMissingForm& form_;
    Path root_;
    Path hint_;
    bool duplicateCheck_;
    bool databaseMode_;
};

class SamplesMissingForm final : public OV::VGX::Form, public OV::VGX::ControlListener {
public:
    static constexpr int32_t ResourceId = 189;
    // Controls.
    static constexpr int32_t ResolveAllCheck = 2;
    static constexpr int32_t SearchBarId = 3;
    static constexpr int32_t CoverId = 4;
    static constexpr int32_t DuplicateCheck = 6;
    static constexpr int32_t MessageTextId = 7;
    static constexpr int32_t CountLineId = 10;
    static constexpr int32_t SearchBarFrameId = 16;
    static constexpr int32_t SpotlightFrameId = 24;
    static constexpr int32_t DatabaseFrameId = 29;
    static constexpr int32_t AbortButton = 32;
    static constexpr int32_t SkipButton = 33;
    static constexpr int32_t BrowseFilesButton = 34;
    static constexpr int32_t BrowseFolderButton = 35;
    static constexpr int32_t ListId = 36;
    static constexpr int32_t CancelSearchButton = 37;
    static constexpr int32_t FileSystemButton = 38;
    static constexpr int32_t SpotlightButton = 39;
    static constexpr int32_t DatabaseButton = 40;
    // The layers the cover and the message text move between.
    static constexpr uint32_t BackLayer = 0;
    static constexpr uint32_t FrontLayer = 6;

    SamplesMissingForm();
    // Asks a running search to stop, waits for its thread, then goes.
    ~SamplesMissingForm() override;

    // What the form works on; set by its window before the form is read.
    void Attach(SamplesMissingWindow* window, const Path& basePath, MissingSampleList* missingList);

    void Realize() override;
    // Under the lock; on a timer tick, applies what a search left.
    bool OnEvent(int32_t code, void* data) override;
    bool OnControlMessage(int32_t controlId, int32_t message, void* record) override;

    // The rows of the samples still missing, the column widths and the
    // count line.
    void RefreshList();
    // With on, the search row shows and the message text covers the
    // panels; with off, the panels are usable.
    void SetSearchLayout(bool on);
    // With on, the list offers the folders of the next ambiguity (or
    // nothing when none is left); with off, the panels come back.
    void SetAmbiguityMode(bool on);
    // The folder of the row becomes the location of every sample of the
    // current ambiguity; then the next one is offered.
    void ApplyFolderChoice(int32_t row);

    // The buttons' work.
    void StartFileSystemSearch();
    void StartDatabaseSearch();
    void BrowseForFolder();
    void BrowseForFiles();

    // --- The searches (SampleSearch.cpp); on the search thread ---
    void SearchFileSystem(const Path& root, const Path& hint, bool duplicateCheck);
    void SearchDatabase(const Path& root, const Path& hint, bool duplicateCheck);
    // Ends a search that ran out of memory; the next tick tells the user.
    void FinishSearchOutOfMemory();
    // Depth first from the folder: with an entry index, the first location
    // of that entry's sample; with -1, every folder holding a sample is
    // added to its entry's candidates and the answer is empty. The skipped
    // folder is not entered.
    Path SearchTree(const Path& folder, int32_t entryIndex, const Path& skip);
    // Every missing sample whose file is in the folder is taken from there.
    void ResolveInFolder(const Path& folder);
    // A missing sample with exactly one candidate is taken from it.
    void AcceptUniqueCandidates();

    // --- State, for the window and for tests ---
    OV::GP::CriticalSection& GetLock() { return lock_; }
    bool IsSearching();
    bool IsAmbiguityMode();
    bool IsAllResolved();
    void RequestCancel() { cancelRequested_.store(true); }
    // Joins a finished or running search (asking it to stop first when
    // cancel is set); nothing without one.
    void JoinSearch(bool cancel);
    // Copies of the entries, taken under the lock.
    std::vector<MissingFileEntry> GetEntries();
    const std::vector<Path>& GetPossibleFolders() const { return possibleFolders_; }
    std::string GetSearchText();
    int32_t result = 0;

private:
    void StartSearch(const Path& root, const Path& hint, bool duplicateCheck, bool databaseMode);
    // The bar's text, applied at the next tick.
    void ReportFolder(const std::string& text);
    // Ends a search: searching cleared, allResolved when nothing is left.
    void FinishSearch();
    bool EveryEntryFound() const;
    // Found at the path; the list's element gets it too. Under the lock.
    void MarkFound(MissingFileEntry& entry, const Path& path);
    // After a pass with duplicate check: unique candidates taken, the
    // ambiguities noted, the dialog told.
    void EndDuplicatePass();
    // The display of the search bar.
    void ApplyBarText();

    OV::VGX::ListControl* list_ = nullptr;
    OV::VGX::LabelControl* countLine_ = nullptr;
    OV::VGX::SwitchControl* resolveAll_ = nullptr;
    OV::VGX::SwitchControl* duplicateCheck_ = nullptr;
    OV::VGX::LabelControl* cover_ = nullptr;
    OV::VGX::TextEditControl* messageText_ = nullptr;
    ProgressBar* searchBar_ = nullptr;

    // Set under the lock, except the cancel request, which the walk reads
    // before every folder.
    bool searchDone_ = false;
    bool searching_ = false;
    bool searchRanOutOfMemory_ = false;
    std::atomic<bool> cancelRequested_{false};
    bool listDirty_ = false;
    bool layoutRestorePending_ = false;
    bool ambiguityMode_ = false;
    bool allResolved_ = false;
    bool listening_ = false;
    std::string barText_;
    bool barTextChanged_ = false;

    std::vector<Path> possibleFolders_;
    std::vector<int32_t> ambiguityGroup_;
    OV::GP::CriticalSection lock_;
    Path basePath_;
    MissingSampleList* missingList_ = nullptr;
    std::vector<MissingFileEntry> entries_;
    SamplesMissingWindow* window_ = nullptr;
    std::unique_ptr<SampleSearchThread> searchThread_;
};
