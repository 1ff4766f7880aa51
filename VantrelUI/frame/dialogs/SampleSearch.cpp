// The searches behind the samples-missing dialog, run on its search thread:
// a sample is found by its file name alone, in the first folder (depth
// first, each folder before its subfolders) that holds a file of that name.

#include "VantrelUI/base/SearchFolders.h"
#include "VantrelUI/frame/dialogs/SamplesMissingForm.h"
#include "formats/containers/QuickSearchDatabase.h"
#include "gp/src/Common/ResultCode.h"
#include "gp/src/Files/DirectoryScanner.h"
#include "gp/src/Files/FileSystemFunctions.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

namespace {

using Lock = OV::GP::ScopedLock<OV::GP::CriticalSection>;

// The folder with the name appended, when it exists.
bool Holds(const Path& folder, const Path& name, Path& at)
{
    at = folder;
    return at.Append(name) && PathExists(at);
}

} // namespace

SampleSearchThread::SampleSearchThread(SamplesMissingForm& form, const Path& root, const Path& hint,
                                       bool duplicateCheck, bool databaseMode)
    : form_(form), root_(root), hint_(hint), duplicateCheck_(duplicateCheck), databaseMode_(databaseMode)
{
}

void SampleSearchThread::Run()
{
    // Nothing above this frame on the search's thread would catch memory
    // that runs out: the search ends there, marked finished so that the
    // dialog is usable again, and the dialog says so at its next tick.
    try {
        if (databaseMode_)
            form_.SearchDatabase(root_, hint_, duplicateCheck_);
        else
            form_.SearchFileSystem(root_, hint_, duplicateCheck_);
    } catch (const std::bad_alloc&) {
        form_.FinishSearchOutOfMemory();
    }
}

void SamplesMissingForm::FinishSearchOutOfMemory()
{
    {
        Lock hold(lock_);
        searchRanOutOfMemory_ = true;
    }
    FinishSearch();
}

void SamplesMissingForm::ReportFolder(const std::string& text)
{
    Lock hold(lock_);
    barText_ = text;
    barTextChanged_ = true;
}

bool SamplesMissingForm::EveryEntryFound() const
{
    return std::all_of(entries_.begin(), entries_.end(), [](const MissingFileEntry& e) { return e.found; });
}

void SamplesMissingForm::MarkFound(MissingFileEntry& entry, const Path& path)
{
    entry.found = true;
    if (missingList_ != nullptr && size_t(entry.index) < missingList_->size())
        (*missingList_)[size_t(entry.index)].foundPath = path;
}

void SamplesMissingForm::FinishSearch()
{
    // The last the search does under the lock: the tick may join the thread
    // as soon as it sees searching cleared.
    Lock hold(lock_);
    searching_ = false;
    if (EveryEntryFound())
        allResolved_ = true;
}

void SamplesMissingForm::ResolveInFolder(const Path& folder)
{
    // The names never change: the file system is asked without the lock.
    std::vector<std::pair<size_t, Path>> hits;
    {
        Lock hold(lock_);
        for (size_t i = 0; i < entries_.size(); ++i)
            if (!entries_[i].found)
                hits.emplace_back(i, entries_[i].name);
    }
    for (auto& [i, name] : hits) {
        Path at;
        if (!Holds(folder, name, at))
            continue;
        Lock hold(lock_);
        if (!entries_[i].found)
            MarkFound(entries_[i], at);
    }
}

void SamplesMissingForm::AcceptUniqueCandidates()
{
    Lock hold(lock_);
    for (MissingFileEntry& entry : entries_) {
        if (entry.found || entry.candidates.size() != 1)
            continue;
        Path at = entry.candidates.front();
        if (at.Append(entry.name))
            MarkFound(entry, at);
    }
}

void SamplesMissingForm::EndDuplicatePass()
{
    AcceptUniqueCandidates();
    Lock hold(lock_);
    ambiguityMode_ = std::any_of(entries_.begin(), entries_.end(),
                                 [](const MissingFileEntry& e) { return !e.found && e.candidates.size() > 1; });
    searchDone_ = true;
}

Path SamplesMissingForm::SearchTree(const Path& top, int32_t entryIndex, const Path& skip)
{
    // The walk keeps its own stack of folders still to enter, so a deep
    // tree cannot exhaust the thread's stack; the scanner lists no
    // symbolic link to a folder, so a looping tree cannot keep it going.
    // Subfolders go on the stack in reverse, so each folder is looked at
    // before its subfolders and they in the order of the scan.
    std::vector<Path> pending{top};
    std::vector<std::pair<size_t, Path>> names;
    {
        Lock hold(lock_);
        for (size_t i = 0; i < entries_.size(); ++i)
            if (entryIndex < 0 || size_t(entryIndex) == i)
                names.emplace_back(i, entries_[i].name);
    }
    bool first = true;
    while (!pending.empty()) {
        if (!first && cancelRequested_.load())
            return Path();
        first = false;
        const Path folder = std::move(pending.back());
        pending.pop_back();
        ReportFolder(folder.GetDisplayText().Text() != nullptr ? folder.GetDisplayText().Text() : "");
        for (auto& [i, name] : names) {
            Path at;
            if (!Holds(folder, name, at))
                continue;
            if (entryIndex >= 0)
                return at;
            Lock hold(lock_);
            entries_[i].candidates.push_back(folder);
        }
        DirectoryScanner scanner;
        if (scanner.Open(folder, true, false, true, false) != ResultOk)
            continue;
        std::vector<Path> subfolders;
        while (scanner.Next() == ResultOk)
            if (skip.IsEmpty() || !scanner.GetCurrentPath().Equals(skip))
                subfolders.push_back(scanner.GetCurrentPath());
        pending.insert(pending.end(), subfolders.rbegin(), subfolders.rend());
    }
    return Path();
}

void SamplesMissingForm::SearchFileSystem(const Path& root, const Path& hint, bool duplicateCheck)
{
    {
        Lock hold(lock_);
        for (MissingFileEntry& entry : entries_) {
            entry.tried = false;
            entry.candidates.clear();
        }
    }
    const SearchFolders& folders = GetSearchFolders();
    for (;;) {
        int32_t entry = -1;
        if (!duplicateCheck) {
            Lock hold(lock_);
            for (size_t i = 0; i < entries_.size(); ++i)
                if (!entries_[i].found && !entries_[i].tried) {
                    entries_[i].tried = true;
                    entry = int32_t(i);
                    break;
                }
            if (entry < 0)
                break;
        }
        Path found;
        if (hint.IsEmpty()) {
            found = SearchTree(root, entry, Path());
        } else {
            const int f = folders.FindSearchFolder(root);
            if (f >= 0) {
                // Climbs from the root while the folder lies in an active
                // search folder; each level skips the subtree below it that
                // was searched already.
                const int levels = basePath_.GetComponentCount();
                for (int g = 0; g < levels && found.IsEmpty(); ++g) {
                    Path s = root;
                    if (g > 0 && !s.RemoveLastComponents(g))
                        break;
                    Path r = root;
                    if (g > 1)
                        r.RemoveLastComponents(g - 1);
                    if (folders.FindSearchFolder(s) < 0)
                        break;
                    found = SearchTree(s, entry, g == 0 ? Path() : r);
                }
            }
            for (size_t k = 0; found.IsEmpty() && k < folders.activeFolders.size(); ++k) {
                if (int(k) == f)
                    continue;
                if (cancelRequested_.load())
                    break;
                found = SearchTree(folders.activeFolders[k], entry, Path());
            }
        }
        if (duplicateCheck) {
            if (!cancelRequested_.load())
                EndDuplicatePass();
            break;
        }
        if (!found.IsEmpty()) {
            {
                Lock hold(lock_);
                MarkFound(entries_[size_t(entry)], found);
            }
            ResolveInFolder(found.GetFolder());
            Lock hold(lock_);
            listDirty_ = true;
        }
        if (cancelRequested_.load())
            break;
    }
    FinishSearch();
}

void SamplesMissingForm::SearchDatabase(const Path&, const Path&, bool duplicateCheck)
{
    QuickSearchDatabase* database = GetQuickSearchDatabase();
    Path lastName;
    bool looked = false;
    std::vector<Path> folders;
    size_t count;
    {
        Lock hold(lock_);
        count = entries_.size();
    }
    for (size_t i = 0; database != nullptr && i < count; ++i) {
        if (cancelRequested_.load())
            break;
        Path name;
        {
            Lock hold(lock_);
            if (entries_[i].found)
                continue;
            name = entries_[i].name;
        }
        const String shown = name.GetDisplayText();
        char text[400];
        std::snprintf(text, sizeof text, "searching database (%s)...", shown.Text() != nullptr ? shown.Text() : "");
        ReportFolder(text);
        // A run of entries with the same name asks the database once.
        if (!looked || !name.Equals(lastName)) {
            looked = true;
            lastName = name;
            database->FindFoldersContaining(name, folders);
        }
        for (const Path& folder : folders) {
            Path at;
            if (!Holds(folder, name, at))
                continue;
            if (duplicateCheck) {
                Lock hold(lock_);
                entries_[i].candidates.push_back(at.GetFolder());
                continue;
            }
            {
                Lock hold(lock_);
                MarkFound(entries_[i], at);
            }
            ResolveInFolder(at.GetFolder());
            Lock hold(lock_);
            listDirty_ = true;
            break;
        }
    }
    if (duplicateCheck && !cancelRequested_.load())
        EndDuplicatePass();
    FinishSearch();
}
