/*
 * Lists the samples that could not be found and lets the user locate them with file choosers or
 * with a search of a chosen folder, the file system or the database. Realize copies the missing
 * list into entries_, and MarkFound writes each hit back to that list. A search normally runs on
 * its own thread and leaves its results as data and flags under lock_; the timer tick in OnEvent
 * turns these into changes of the controls and ends the dialog. After a duplicate check, samples
 * with several candidate folders are put to the user for a choice.
 */
#include "VantrelUI/frame/dialogs/SamplesMissingForm.h"

#include "VantrelUI/base/Dialogs/FileDialogRequest.h"
#include "VantrelUI/base/Dialogs/MessageBoxes.h"
#include "VantrelUI/controls/ProgressBar.h"
#include "VantrelUI/frame/dialogs/SamplesMissingWindow.h"
#include "formats/containers/QuickSearchDatabase.h"
#include "gp/src/Files/FileSystemFunctions.h"
#include "gp/src/Files/FileTypeDetection.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Fields/TextEditControl.h"
#include "vgx/src/Framework/WindowManager.h"
#include "vgx/src/Lists/ListControl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

using Lock = OV::GP::ScopedLock<OV::GP::CriticalSection>;

constexpr int32_t ActionMessage = 100001;
constexpr uint32_t SearchBarColour = 0xFF325459;
constexpr int32_t SearchBarFont = 2;
constexpr int32_t BusyStep = 4;
constexpr int32_t OpenSampleMode = 16;
constexpr int32_t OpenPictureMode = 18;

constexpr const char* AmbiguityText =
    "some samples were found in different positions\nplease specify the correct folder(s) in the above list!\n\n"
    "NOTE: if there are multiple ambiguities, you will be prompted\nto do the selection for each of these cases!";
constexpr const char* NoDatabaseText = "Please make sure your database is set up!\nYou can rebuild your database in the browser";
constexpr const char* FileNotFoundText = "could not find the desired file";
constexpr const char* SearchOutOfMemoryText = "Out of memory: the search was stopped.";

// Gives null for a missing id and for a control of another type alike, so the members Realize sets
// from it have to be tested before use.
template <class ControlType>
ControlType* Found(const OV::VGX::Form& form, int32_t id)
{
    return dynamic_cast<ControlType*>(form.FindControl(id));
}

const char* TextOf(const String& text)
{
    return text.Text() != nullptr ? text.Text() : "";
}

int32_t TextWidth(OV::VGX::Font* font, const String& text)
{
    const char* chars = TextOf(text);
    return font != nullptr ? font->GetTextWidth(chars, int32_t(std::strlen(chars))) : 0;
}

bool IsChecked(const OV::VGX::SwitchControl* box)
{
    return box != nullptr && box->GetState() != 0;
}

} // namespace

SamplesMissingForm::SamplesMissingForm()
{
    lock_.Create();
}

SamplesMissingForm::~SamplesMissingForm()
{
    // The search thread uses this form's entries and lock, so it has to end before either goes
    // away.
    JoinSearch(true);
    lock_.Destroy();
}

// Has to come before Realize, which builds the entries from missingList_. Just the pointer is
// kept, so the list must stay alive while the form works on it.
void SamplesMissingForm::Attach(SamplesMissingWindow* window, const Path& basePath, MissingSampleList* missingList)
{
    window_ = window;
    basePath_ = basePath;
    missingList_ = missingList;
}

// Without `cancel` this waits for the search to end by itself, so both such callers first check
// that searching_ is clear. The thread object is freed last because the running thread works on
// it.
void SamplesMissingForm::JoinSearch(bool cancel)
{
    if (searchThread_ == nullptr)
        return;
    // The request comes first: a walk through a deep tree stops at its next
    // folder instead of running to its end.
    if (cancel)
        cancelRequested_.store(true);
    searchThread_->handle.Wait();
    searchThread_->handle.Close();
    searchThread_.reset();
}

void SamplesMissingForm::Realize()
{
    Form::Realize();
    list_ = Found<OV::VGX::ListControl>(*this, ListId);
    countLine_ = Found<OV::VGX::LabelControl>(*this, CountLineId);
    resolveAll_ = Found<OV::VGX::SwitchControl>(*this, ResolveAllCheck);
    duplicateCheck_ = Found<OV::VGX::SwitchControl>(*this, DuplicateCheck);
    cover_ = Found<OV::VGX::LabelControl>(*this, CoverId);
    messageText_ = Found<OV::VGX::TextEditControl>(*this, MessageTextId);
    searchBar_ = Found<ProgressBar>(*this, SearchBarId);

    if (OV::VGX::Control* spotlight = FindControl(SpotlightButton)) {
        spotlight->SetVisible(false);
        spotlight->SetEnabled(false);
    }
    if (OV::VGX::Control* frame = FindControl(SpotlightFrameId))
        frame->SetVisible(false);
    if (resolveAll_ != nullptr)
        resolveAll_->SetState(1);
    // Keeps a repeated Realize from adding this form as a listener a second time.
    if (!listening_) {
        listening_ = true;
        for (int32_t id : {BrowseFilesButton, BrowseFolderButton, CancelSearchButton, FileSystemButton, ListId,
                           SpotlightButton, DatabaseButton})
            if (OV::VGX::Control* control = FindControl(id))
                control->AddListener(this);
    }
    if (searchBar_ != nullptr) {
        searchBar_->SetBarColour(SearchBarColour);
        searchBar_->SetFontId(SearchBarFont);
    }
    {
        Lock hold(lock_);
        entries_.clear();
        if (missingList_ != nullptr) {
            for (size_t i = 0; i < missingList_->size(); ++i) {
                const Path& assumed = (*missingList_)[i].assumedPath;
                MissingFileEntry entry;
                // The position in missingList_, which the sort below would otherwise lose;
                // MarkFound needs it to write the path to the right sample.
                entry.index = int32_t(i);
                entry.name = assumed.GetFileNamePath();
                entry.fileName = entry.name.GetDisplayText();
                entry.folder = assumed.GetFolder().GetDisplayText();
                entries_.push_back(std::move(entry));
            }
            // Byte-wise, as the samples of one folder list together.
            std::stable_sort(entries_.begin(), entries_.end(), [](const MissingFileEntry& a, const MissingFileEntry& b) {
                return std::strcmp(TextOf(a.folder), TextOf(b.folder)) < 0;
            });
        }
    }
    SetSearchLayout(false);
    RefreshList();
}

bool SamplesMissingForm::OnEvent(int32_t code, void* data)
{
    Lock hold(lock_);
    const bool handled = Form::OnEvent(code, data);
    if (code != OV::UIA::EventTimerTick)
        return handled;
    ApplyBarText();
    if (listDirty_) {
        RefreshList();
        listDirty_ = false;
    }
    // Runs once per search, at the first tick that finds it ended. Joining with lock_ held does
    // not block, because clearing searching_ is the last thing the search does under that lock. A
    // search step that took the lock after that would hang here.
    if (layoutRestorePending_ && !searching_) {
        layoutRestorePending_ = false;
        if (searchBar_ != nullptr)
            searchBar_->SetBusy(false);
        SetSearchLayout(false);
        // The search is over: its thread has returned or is about to.
        if (searchThread_ != nullptr && !searching_)
            JoinSearch(false);
    }
    // A search that ran out of memory says so once it has ended, on its
    // thread or, without one, here.
    bool ranOutOfMemory = false;
    {
        Lock hold(lock_);
        ranOutOfMemory = searchRanOutOfMemory_ && !searching_;
        // Cleared before the box opens, so a tick arriving while it is open does not show a second
        // one. While the search still runs, the flag stays set.
        searchRanOutOfMemory_ = searchRanOutOfMemory_ && !ranOutOfMemory;
    }
    if (ranOutOfMemory)
        ShowMessageBox(SearchOutOfMemoryText, MessageButtonsOk | MessageIconStop, 0);
    // The search and the control handlers only set allResolved_; the result and the end of the
    // window are left to this tick.
    if (allResolved_) {
        result = AllResolved;
        if (window_ != nullptr)
            window_->End();
    }
    // Set only by a duplicate pass that ran to its end, so a cancelled one offers no folder
    // choice.
    if (searchDone_) {
        searchDone_ = false;
        if (ambiguityMode_)
            SetAmbiguityMode(true);
    }
    return handled;
}

// Expects lock_ to be held, as in OnEvent, since ReportFolder replaces barText_ from the search
// thread.
void SamplesMissingForm::ApplyBarText()
{
    if (!barTextChanged_ || searchBar_ == nullptr)
        return;
    barTextChanged_ = false;
    searchBar_->SetProgress(0.1f, barText_.c_str());
}

// Shows the entries not yet found, so a row number is not an index into entries_: when just the
// first entry is found, row 0 shows the second.
void SamplesMissingForm::RefreshList()
{
    if (list_ == nullptr || missingList_ == nullptr)
        return;
    Lock hold(lock_);
    list_->RemoveAllRows();
    OV::VGX::Font* font = list_->GetRowFont();
    int32_t nameWidth = 0, folderWidth = 0;
    for (const MissingFileEntry& entry : entries_) {
        if (entry.found)
            continue;
        const int32_t row = list_->AddRow();
        list_->SetCellText(row, 0, TextOf(entry.fileName), nullptr);
        list_->SetCellText(row, 1, TextOf(entry.folder), nullptr);
        nameWidth = std::max(nameWidth, TextWidth(font, entry.fileName) + 16);
        folderWidth = std::max(folderWidth, TextWidth(font, entry.folder) + 8);
    }
    // A name 100 wide asks for 116 and gets it; one 150 wide asks for 166 and is held at 160.
    list_->columns[0].width = std::clamp(nameWidth, 60, 160);
    list_->columns[1].width = std::clamp(folderWidth, 60, 600);
    list_->columns[0].title = " File";
    list_->columns[1].title = " assumed at";
    if (countLine_ != nullptr) {
        char text[64];
        std::snprintf(text, sizeof text, "%d file(s) could not be found:", list_->GetRowCount());
        countLine_->SetText(text);
    }
    SetDirtyFlag();
}

void SamplesMissingForm::SetSearchLayout(bool on)
{
    if (cover_ != nullptr)
        cover_->SetLayer(on ? BackLayer : FrontLayer);
    if (messageText_ != nullptr)
        messageText_->SetLayer(on ? FrontLayer : BackLayer);
    SetDirtyFlag();
}

// Turned on, it offers the candidate folders of the first ambiguous entry. ApplyFolderChoice calls
// it again after each choice to bring up the next.
void SamplesMissingForm::SetAmbiguityMode(bool on)
{
    Lock hold(lock_);
    if (!on) {
        if (messageText_ != nullptr) {
            messageText_->SetLayer(BackLayer);
            messageText_->SetText("");
        }
        if (cover_ != nullptr)
            cover_->SetLayer(FrontLayer);
        if (list_ != nullptr)
            list_->selectionMode = 0;
        SetDirtyFlag();
        return;
    }
    if (list_ != nullptr)
        list_->selectionMode = 1;
    if (messageText_ != nullptr) {
        messageText_->SetLayer(FrontLayer);
        messageText_->SetText(AmbiguityText);
    }
    if (cover_ != nullptr)
        cover_->SetLayer(FrontLayer);
    if (list_ != nullptr)
        list_->RemoveAllRows();
    // Cleared ahead of the early return below, because ApplyFolderChoice takes an empty
    // possibleFolders_ to mean that no ambiguity is left.
    possibleFolders_.clear();
    ambiguityGroup_.clear();
    SetDirtyFlag();

    auto first = std::find_if(entries_.begin(), entries_.end(),
                              [](const MissingFileEntry& e) { return !e.found && e.candidates.size() > 1; });
    if (first == entries_.end())
        return;
    possibleFolders_ = first->candidates;
    // Groups the entries that one choice can settle. If the first has folders A and B, an entry
    // with B and A joins it, but one with A and C or with A, B and C does not. The first entry
    // matches itself.
    for (size_t j = 0; j < entries_.size(); ++j) {
        const MissingFileEntry& other = entries_[j];
        if (other.found || other.candidates.size() != first->candidates.size())
            continue;
        const bool same = std::all_of(other.candidates.begin(), other.candidates.end(), [&](const Path& folder) {
            return std::any_of(possibleFolders_.begin(), possibleFolders_.end(),
                               [&](const Path& offered) { return folder.Equals(offered); });
        });
        if (same)
            ambiguityGroup_.push_back(int32_t(j));
    }
    if (list_ == nullptr)
        return;
    OV::VGX::Font* font = list_->GetRowFont();
    int32_t width = 0;
    for (const Path& folder : possibleFolders_) {
        const int32_t row = list_->AddRow();
        const String text = folder.GetDisplayText();
        list_->SetCellText(row, 0, TextOf(text), nullptr);
        width = std::max(width, TextWidth(font, text) + 16);
    }
    list_->columns[0].width = width;
    list_->columns[0].title = " possible folder";
    list_->columns[1].width = 0;
    list_->columns[1].title.clear();
    if (countLine_ != nullptr) {
        char text[96];
        std::snprintf(text, sizeof text, "%d file(s) were found in %d different folders:", int(ambiguityGroup_.size()),
                      int(possibleFolders_.size()));
        countLine_->SetText(text);
    }
}

// The list holds one row per possible folder in the same order, so `row` is the index.
// SetAmbiguityMode and RefreshList take lock_ again while it is held here, so it has to be
// re-entrant.
void SamplesMissingForm::ApplyFolderChoice(int32_t row)
{
    Lock hold(lock_);
    if (row < 0 || size_t(row) >= possibleFolders_.size())
        return;
    const Path folder = possibleFolders_[size_t(row)];
    for (int32_t j : ambiguityGroup_) {
        Path path = folder;
        if (path.Append(entries_[size_t(j)].name))
            MarkFound(entries_[size_t(j)], path);
    }
    SetAmbiguityMode(true);
    // Folders on offer mean another choice is due. With none, the normal list returns, as samples
    // without any candidate may still be missing.
    if (!possibleFolders_.empty())
        return;
    ambiguityMode_ = false;
    SetAmbiguityMode(false);
    RefreshList();
    if (EveryEntryFound())
        allResolved_ = true;
}

bool SamplesMissingForm::OnControlMessage(int32_t controlId, int32_t message, void* record)
{
    // The list reports row selection under a code of its own, so only the other controls are held
    // to ActionMessage.
    if (controlId != ListId && message != ActionMessage)
        return false;
    bool ambiguity;
    {
        Lock hold(lock_);
        // Taken but ignored: during a search only the cancel button acts.
        if (searching_ && controlId != CancelSearchButton)
            return true;
        ambiguity = ambiguityMode_;
    }
    if (ambiguity && controlId != ListId)
        return true;
    switch (controlId) {
    case ListId:
        if (ambiguity && message == OV::VGX::ListMessageRowSelected && record != nullptr)
            ApplyFolderChoice(static_cast<OV::VGX::ListNotification*>(record)->row);
        break;
    case BrowseFilesButton:
        BrowseForFiles();
        if (Lock hold(lock_); EveryEntryFound())
            allResolved_ = true;
        break;
    case BrowseFolderButton:
        BrowseForFolder();
        break;
    case FileSystemButton:
        StartFileSystemSearch();
        break;
    case DatabaseButton:
        StartDatabaseSearch();
        break;
    case CancelSearchButton:
        // Only a request: the search stops at its next check and clears searching_ itself, and a
        // later tick restores the layout.
        cancelRequested_.store(true);
        break;
    default:
        break;
    }
    return true;
}

// With an empty `hint` the file system search stays in the tree under `root`; otherwise it also
// climbs from there and goes through the other active search folders. The database search uses
// neither path.
void SamplesMissingForm::StartSearch(const Path& root, const Path& hint, bool duplicateCheck, bool databaseMode)
{
    {
        Lock hold(lock_);
        if (searching_)
            return;
    }
    // A search that has ended is joined before the next one starts.
    JoinSearch(false);
    // A request left over from the last search would stop the new one almost at once.
    cancelRequested_.store(false);
    {
        Lock hold(lock_);
        // Set before the thread starts: a short search could finish first, and setting this after
        // its FinishSearch would leave the form searching for good.
        searching_ = true;
        layoutRestorePending_ = true;
    }
    SetSearchLayout(true);
    if (searchBar_ != nullptr) {
        searchBar_->SetBusyOffset(0);
        searchBar_->SetBusyStep(BusyStep);
        searchBar_->SetBusy(true);
    }
    searchThread_ = std::make_unique<SampleSearchThread>(*this, root, hint, duplicateCheck, databaseMode);
    // A result of 0 means no thread was started. The search then holds up the caller until it is
    // done, and the next tick restores the layout with nothing to join.
    if (searchThread_->handle.Start(searchThread_.get(), OV::GP::PriorityNormal, 0, false) == 0) {
        // Without a thread the search runs here.
        searchThread_.reset();
        SampleSearchThread(*this, root, hint, duplicateCheck, databaseMode).Run();
    }
}

void SamplesMissingForm::StartDatabaseSearch()
{
    if (IsSearching())
        return;
    QuickSearchDatabase* database = GetQuickSearchDatabase();
    if (database == nullptr || !database->HasContent()) {
        ShowMessageBox(NoDatabaseText, MessageButtonsOk | MessageIconInformation, 0);
        return;
    }
    StartSearch(basePath_, basePath_, IsChecked(duplicateCheck_), true);
}

void SamplesMissingForm::StartFileSystemSearch()
{
    StartSearch(basePath_, basePath_, IsChecked(duplicateCheck_), false);
}

namespace {

uint64_t OwnerHandle(OV::VGX::Form& form)
{
    auto* manager = dynamic_cast<OV::VGX::WindowManager*>(form.GetHost());
    OV::UIA::WindowBase* window = manager != nullptr ? manager->GetHostWindow() : nullptr;
    return window != nullptr ? window->GetHandle() : 0;
}

} // namespace

void SamplesMissingForm::BrowseForFolder()
{
    if (IsSearching())
        return;
    FileDialogRequest request(FileDialogRequest::FolderBrowser);
    request.ApplySavePreferences();
    request.owner = OwnerHandle(*this);
    request.SetInitialFolder(basePath_);
    if (!request.Run(Path()) || request.result.IsEmpty())
        return;
    // The empty hint keeps the search in the chosen tree, and without a duplicate check the first
    // hit counts, whatever the check box says.
    StartSearch(request.result, Path(), false, false);
}

// Asks for one missing file after another until none is left or a round fails, for instance when
// the chooser is cancelled; earlier hits stay marked. Each round looks from the first entry again,
// since ResolveInFolder may have settled several.
void SamplesMissingForm::BrowseForFiles()
{
    Path lastFolder;
    for (;;) {
        MissingFileEntry* entry = nullptr;
        {
            Lock hold(lock_);
            for (MissingFileEntry& e : entries_)
                if (!e.found) {
                    // The pointer is used after the lock is released, so entries_ must not be
                    // resized while the chooser is open.
                    entry = &e;
                    break;
                }
        }
        if (entry == nullptr || missingList_ == nullptr || size_t(entry->index) >= missingList_->size())
            return;
        Path s = (*missingList_)[size_t(entry->index)].assumedPath;
        Path member;
        // For a sample inside a container the user picks the container file, and the member is
        // added to that choice afterwards.
        const bool inContainer = s.GetKind() == PathKind::ThroughContainer;
        if (inContainer) {
            Path container;
            if (!s.SplitContainerPath(container, member))
                return;
            s = container;
        }
        Path start;
        if (!IsChecked(resolveAll_) && !lastFolder.IsEmpty()) {
            start = lastFolder;
        } else {
            // Climbs to the nearest folder that exists: for /a/b/c with only /a present, it drops
            // c, then b, and starts in /a.
            start = s.GetFolder();
            while (!start.IsEmpty() && !PathExists(start) && start.GetComponentCount() > 0 &&
                   start.RemoveLastComponents(1)) {
            }
        }
        FileDialogRequest request(GetAudioFileType(s, false) ? OpenSampleMode
                                  : IsTgaFile(s)             ? OpenPictureMode
                                                             : OpenSampleMode);
        if (!start.IsEmpty())
            request.SetInitialFolder(start);
        request.owner = OwnerHandle(*this);
        request.ApplySavePreferences();
        if (!request.Run(s.GetFileNamePath()))
            return;
        Path chosen = request.result;
        if (inContainer) {
            Path memberPath;
            // An empty path leads to the not-found box below.
            if (!memberPath.MakeContainerMember(request.result, member))
                memberPath.Clear();
            chosen = memberPath;
        }
        if (chosen.IsEmpty() || !PathExists(chosen)) {
            ShowMessageBox(FileNotFoundText, MessageButtonsOk | MessageIconStop, 0);
            return;
        }
        lastFolder = chosen.GetFolder();
        {
            Lock hold(lock_);
            MarkFound(*entry, chosen);
        }
        // Spares the user a chooser for other missing samples in the same folder. It is called
        // without the lock, which it takes itself in short steps around the file system checks.
        if (IsChecked(resolveAll_))
            ResolveInFolder(lastFolder);
        RefreshList();
    }
}

bool SamplesMissingForm::IsSearching()
{
    Lock hold(lock_);
    return searching_;
}

bool SamplesMissingForm::IsAmbiguityMode()
{
    Lock hold(lock_);
    return ambiguityMode_;
}

bool SamplesMissingForm::IsAllResolved()
{
    Lock hold(lock_);
    return allResolved_;
}

// A copy made under the lock, so the caller can read it while a search goes on changing the
// entries.
std::vector<MissingFileEntry> SamplesMissingForm::GetEntries()
{
    Lock hold(lock_);
    return entries_;
}

std::string SamplesMissingForm::GetSearchText()
{
    Lock hold(lock_);
    return barText_;
}
