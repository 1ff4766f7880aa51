/*
 * Stores instrument snapshots back to back in one buffer file per owner and address, and keeps in
 * memory where each one starts and ends. StartHistory must come first, since it makes the entry
 * that PushStep appends to; ReadStep then copies one snapshot out and moves the position. The file
 * is changed before the entry, so a failed file operation leaves the entry describing bytes that
 * are still there. Without a held folder the buffer paths are empty, StartHistory makes no entry,
 * and the later calls find nothing to work on.
 */
#include "engine/core/UndoHistory.h"

#include "gp/src/Files/File.h"
#include "gp/src/Files/FileSystemFunctions.h"
#include "gp/src/Common/ResultCode.h"
#include "gp/src/Files/SafeFileWriter.h"
#include "VantrelUI/base/Preferences.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <string>

namespace {

// The file type the history's files are opened with.
constexpr uint32_t HistoryFileType = 0x58585858;
constexpr const char* FolderName = "UndoBuffers";
constexpr const char* ProcessFolderStem = "session";

std::atomic<uint32_t> ownerCounter{0};

// Copies length bytes from offset of the source file into a new file at
// target that replaces the old one only when complete; false (the target
// unchanged) when any part fails or the source is too short.
bool CopyRange(const Path& source, int64_t offset, int64_t length, const Path& target)
{
    // The copy call takes a 32-bit count, so a longer range is refused here rather than cut by the
    // cast below.
    if (offset < 0 || length < 0 || length > INT32_MAX)
        return false;
    File input;
    if (input.Open(source, false, false, false, HistoryFileType) != ResultOk)
        return false;
    int64_t size = input.GetSize64();
    // The length is compared with what is left after the offset, so the test cannot overflow as
    // offset + length could; offset > size is ruled out first, which keeps that difference from
    // going negative.
    if (size < 0 || offset > size || length > size - offset || input.Seek64(offset) != ResultOk)
        return false;
    File output;
    // The history lives for the session: the next start removes the files
    // of an ended process, so its copies need not wait for the disk.
    SafeFileWriter writer(output, target, SafeFileWriter::Durability::Scratch);
    return writer.Open(HistoryFileType) == ResultOk && output.CopyFrom(input, int32_t(length)) == 1 &&
        writer.Commit();
}

} // namespace

// The first owner is 1, so the 0 that entries and the restoring state start with names no engine
// until the counter wraps.
uint32_t UndoHistory::NewOwner() { return ownerCounter.fetch_add(1) + 1; }

UndoHistory& GetUndoHistory()
{
    // Built on the first call, which the language makes safe between threads.
    static UndoHistory history;
    return history;
}

void UndoHistory::InitFolder()
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    // A repeated call starts afresh: entries of the earlier folder must not outlive it, as their
    // paths are built from whichever folder is held.
    Clear();
    Path folder = GetPreferences().GetInstallDir();
    if (folder.IsEmpty())
        return;
    folder.Append(Path::ConstructFromText(String(FolderName), true));
    if (!PathExists(folder))
        CreateFolderPath(folder);
    std::string native = folder.ToNativeText();
    // Trailing slashes go, but a path that is only "/" keeps its one character.
    while (native.size() > 1 && native.back() == '/')
        native.pop_back();
    // What is left of ended processes goes; the folders of running ones
    // stay. An "UndoBuffers" that is a link is not entered.
    if (os::RemoveUnheldFolders(native) == ELOOP)
        return;
    folder_.Make(native, ProcessFolderStem);
}

void UndoHistory::Clear()
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    // The files go first: their paths need both the entries and the held folder, which the next
    // two steps give up.
    for (const UndoEntry& entry : entries_)
        DeleteFileAtPath(GetBufferPath(entry.owner, entry.address));
    entries_.clear();
    folder_.Release(true);
}

bool UndoHistory::HasFolder() const
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return folder_.IsHeld();
}

// Takes no lock itself; the callers hold it, so the folder cannot be released between the test and
// the use of its path.
Path UndoHistory::FolderFile(const char* name) const
{
    Path path;
    if (folder_.IsHeld())
        path.SetFromNativeText((folder_.GetPath() + "/" + name).c_str());
    return path;
}

Path UndoHistory::GetBufferPath(uint32_t owner, int32_t address) const
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    char name[64];
    // Owner 3 and address 130 give "UndoBuffer0130-3.bin". Four digits hold every address below
    // AddressLimit.
    std::snprintf(name, sizeof name, "UndoBuffer%04d-%u.bin", static_cast<int>(address), static_cast<unsigned>(owner));
    return FolderFile(name);
}

Path UndoHistory::GetTempBufferPath(uint32_t owner) const
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    char name[64];
    std::snprintf(name, sizeof name, "UndoBuffer-%u.tmp", static_cast<unsigned>(owner));
    return FolderFile(name);
}

Path UndoHistory::GetTempPatchPath(uint32_t owner) const
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    char name[64];
    std::snprintf(name, sizeof name, "Undo_tmp-%u.vqi", static_cast<unsigned>(owner));
    return FolderFile(name);
}

// The pointer holds only while the lock is held and until entries_ grows or loses an entry. An
// owner and address pair has one entry at most, since StartHistory reuses the one it finds.
UndoHistory::UndoEntry* UndoHistory::Find(uint32_t owner, int32_t address)
{
    for (UndoEntry& entry : entries_)
        if (entry.owner == owner && entry.address == address)
            return &entry;
    return nullptr;
}

const UndoHistory::UndoEntry* UndoHistory::Find(uint32_t owner, int32_t address) const
{
    for (const UndoEntry& entry : entries_)
        if (entry.owner == owner && entry.address == address)
            return &entry;
    return nullptr;
}

bool UndoHistory::IsRestoring(uint32_t owner, int32_t address) const
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    // During a restore of address 130, 130 and a negative address answer true for that owner, 131
    // answers false.
    return restoring_ && restoringOwner_ == owner && (address < 0 || address == restoringAddress_);
}

// Snapshots lie without gaps, so this sum is also the offset just behind the last one counted.
// With a base of 1000 bytes and steps of 200 and 300, a count of 1 gives 1200 and a count of 2
// gives 1500. The sum is 64-bit because the caller has yet to test it against the 32-bit limit.
int64_t UndoHistory::KeptBytes(const UndoEntry& entry, int32_t count)
{
    int64_t bytes = entry.baseLength;
    for (int32_t i = 0; i < count && i < int32_t(entry.steps.size()); ++i)
        bytes += entry.steps[std::size_t(i)].length;
    return bytes;
}

bool UndoHistory::DiscardRedoSteps(UndoEntry& entry)
{
    // The size is compared even when there is no step to redo: an append that failed halfway
    // leaves extra bytes behind the last step, and this cuts them off. A file shorter than the
    // kept part makes CopyRange fail, so the entry takes no further step.
    int64_t keep = KeptBytes(entry, entry.position);
    Path buffer = GetBufferPath(entry.owner, entry.address);
    File current;
    if (current.Open(buffer, false, false, false, HistoryFileType) != ResultOk)
        return false;
    int64_t size = current.GetSize64();
    current.Close();
    // The kept part is written whole to a new file that then takes the
    // buffer's place: a failure leaves the old buffer as it was. A buffer
    // that holds exactly the kept part needs no cut.
    if (size != keep && !CopyRange(buffer, 0, keep, buffer))
        return false;
    entry.steps.resize(std::size_t(entry.position));
    return true;
}

void UndoHistory::PushStep(uint32_t owner, const Path& snapshot, int32_t action, int32_t detail1, int32_t detail2,
                           int32_t address)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (IsRestoring(owner, address))
        return;
    UndoEntry* entry = Find(owner, address);
    if (entry == nullptr)
        return;
    // Without a snapshot nothing changes, the redo steps included.
    File input;
    if (input.Open(snapshot, false, false, false, HistoryFileType) != ResultOk)
        return;
    // The redo steps go also when the new step is merged below.
    if (!DiscardRedoSteps(*entry))
        return;
    // The redo steps are gone by now, so the newest step is the one at the position, not one that
    // was undone.
    if (action < MergedActionLimit && !entry->steps.empty()) {
        const UndoStep& newest = entry->steps.back();
        if (newest.action == action && newest.detail1 == detail1 && newest.detail2 == detail2)
            return;
    }
    int64_t length = input.GetSize64();
    int64_t offset = KeptBytes(*entry, int32_t(entry->steps.size()));
    // Steps store offset and length in 32 bits, so the whole buffer has to stay within that range.
    if (length <= 0 || offset + length > INT32_MAX)
        return;
    File buffer;
    // The file must end exactly where the new step is to start; otherwise the recorded offset
    // would point at other bytes.
    if (buffer.Open(GetBufferPath(owner, address), true, false, false, HistoryFileType) != ResultOk ||
        buffer.GetSize64() != offset || buffer.Seek64(offset) != ResultOk ||
        buffer.CopyFrom(input, int32_t(length)) != 1)
        return;
    buffer.Close();
    input.Close();
    DeleteFileAtPath(snapshot);
    // Recorded only once the bytes are in the file, so no step names a range that was not written.
    entry->steps.push_back({action, detail1, detail2, int32_t(offset), int32_t(length)});
    entry->position = int32_t(entry->steps.size());
}

void UndoHistory::StartHistory(uint32_t owner, int32_t address, const Path& snapshot)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    // Negative addresses stand for all of an owner's entries in other calls, so none may become an
    // entry.
    if (IsRestoring(owner, address) || address < 0 || address >= AddressLimit)
        return;
    Path buffer = GetBufferPath(owner, address);
    if (buffer.IsEmpty())
        return;
    int64_t length = -1;
    {
        // This scope closes the snapshot before CopyRange opens it again and before it is deleted.
        File input;
        if (input.Open(snapshot, false, false, false, HistoryFileType) == ResultOk)
            length = input.GetSize64();
    }
    // A base that cannot be stored leaves no history: the one before
    // belongs to another state of the instrument.
    if (length <= 0 || length > INT32_MAX || !CopyRange(snapshot, 0, length, buffer)) {
        RemoveSlotSteps(owner, address);
        return;
    }
    UndoEntry* entry = Find(owner, address);
    if (entry == nullptr) {
        entries_.push_back({});
        entry = &entries_.back();
        entry->owner = owner;
        entry->address = address;
    }
    // An existing entry is reused. Its old steps must go, as their offsets refer to the buffer
    // that was just replaced.
    entry->steps.clear();
    entry->position = 0;
    entry->baseLength = int32_t(length);
    DeleteFileAtPath(snapshot);
}

bool UndoHistory::ReadStep(uint32_t owner, int32_t address, const Path& output, int32_t delta)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (delta == 0)
        return false;
    UndoEntry* entry = Find(owner, address);
    if (entry == nullptr)
        return false;
    // Position 0 is the base and position n the state after step n, stored at index n − 1. From
    // position 2 a delta of −1 gives target 1 and reads steps[0]; from position 1 it gives 0 and
    // reads the base. The 64-bit sum cannot overflow for any delta.
    int64_t target = int64_t(entry->position) + delta;
    if (target < 0 || target > int64_t(entry->steps.size()))
        return false;
    int64_t offset = 0;
    int64_t length = entry->baseLength;
    if (target > 0) {
        const UndoStep& step = entry->steps[std::size_t(target - 1)];
        offset = step.offset;
        length = step.length;
    }
    // CopyRange checks the range against the buffer's size.
    if (length <= 0 || !CopyRange(GetBufferPath(owner, address), offset, length, output))
        return false;
    // Moved only after the copy succeeded, so a failed undo can be tried again from the same
    // state.
    entry->position = int32_t(target);
    return true;
}

// Unlike ReadStep, a delta of 0 succeeds here when the entry exists.
bool UndoHistory::MovePosition(uint32_t owner, int32_t address, int32_t delta)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    UndoEntry* entry = Find(owner, address);
    if (entry == nullptr)
        return false;
    int64_t target = int64_t(entry->position) + delta;
    if (target < 0 || target > int64_t(entry->steps.size()))
        return false;
    entry->position = int32_t(target);
    return true;
}

// Shifts the later entries down, so pointers from Find are no longer valid and loops that call
// this run from the end.
void UndoHistory::RemoveEntryAt(std::size_t index)
{
    DeleteFileAtPath(GetBufferPath(entries_[index].owner, entries_[index].address));
    entries_.erase(entries_.begin() + std::ptrdiff_t(index));
}

void UndoHistory::RemoveSlotSteps(uint32_t owner, int32_t address)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    // With a negative address, a restore at any one address of the owner keeps all of the owner's
    // entries.
    if (IsRestoring(owner, address))
        return;
    for (std::size_t i = entries_.size(); i-- > 0;)
        if (entries_[i].owner == owner && (address < 0 || entries_[i].address == address))
            RemoveEntryAt(i);
}

void UndoHistory::SwapAddresses(uint32_t owner, int32_t a, int32_t b)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (a == b)
        return;
    UndoEntry* atA = Find(owner, a);
    UndoEntry* atB = Find(owner, b);
    if (atA == nullptr && atB == nullptr)
        return;
    Path fileA = GetBufferPath(owner, a);
    Path fileB = GetBufferPath(owner, b);
    bool moved;
    if (atA != nullptr && atB != nullptr) {
        Path scratch = GetTempBufferPath(owner);
        DeleteFileAtPath(scratch);
        // The target comes first in these calls. B's file steps aside, A's takes its name, then
        // the scratch file takes A's; each failure undoes the moves already made, in reverse
        // order.
        moved = MoveFileToPath(scratch, fileB) == ResultOk;
        if (moved && MoveFileToPath(fileB, fileA) != ResultOk) {
            MoveFileToPath(fileB, scratch);
            moved = false;
        }
        if (moved && MoveFileToPath(fileA, scratch) != ResultOk) {
            MoveFileToPath(fileA, fileB);
            MoveFileToPath(fileB, scratch);
            moved = false;
        }
    } else {
        const Path& from = atA != nullptr ? fileA : fileB;
        const Path& to = atA != nullptr ? fileB : fileA;
        // No entry owns a file at the target, so whatever is left there may go.
        DeleteFileAtPath(to);
        moved = MoveFileToPath(to, from) == ResultOk;
    }
    if (!moved) {
        // Histories whose files did not follow their instruments would
        // restore the wrong instrument: they go.
        for (std::size_t i = entries_.size(); i-- > 0;)
            if (entries_[i].owner == owner && (entries_[i].address == a || entries_[i].address == b))
                RemoveEntryAt(i);
        return;
    }
    // Both pointers were looked up before either address changed, so the two entries cannot be
    // confused here.
    if (atA != nullptr)
        atA->address = b;
    if (atB != nullptr)
        atB->address = a;
}

bool UndoHistory::HasSteps(uint32_t owner, int32_t address) const
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    // An entry with only its base does not count, as there is nothing to undo.
    for (const UndoEntry& entry : entries_)
        if (entry.owner == owner && (address < 0 || entry.address == address) && !entry.steps.empty())
            return true;
    return false;
}

bool UndoHistory::HasHistory(uint32_t owner, int32_t address) const
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return Find(owner, address) != nullptr;
}

int32_t UndoHistory::GetStepCount(uint32_t owner, int32_t address) const
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    const UndoEntry* entry = Find(owner, address);
    // 0 stands both for no entry and for a base without steps; HasHistory tells them apart.
    return entry != nullptr ? int32_t(entry->steps.size()) : 0;
}

std::optional<UndoStep> UndoHistory::GetStep(uint32_t owner, int32_t address, int32_t index) const
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    const UndoEntry* entry = Find(owner, address);
    if (entry == nullptr || index < 0 || index >= int32_t(entry->steps.size()))
        return std::nullopt;
    return entry->steps[std::size_t(index)];
}

int32_t UndoHistory::GetPosition(uint32_t owner, int32_t address) const
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    const UndoEntry* entry = Find(owner, address);
    return entry != nullptr ? entry->position : 0;
}

// guard_ is declared before the saved values, so the lock is taken before they are read. It is
// recursive: the loading thread can still call the history and is refused by IsRestoring, while
// other threads wait.
UndoHistory::RestoreScope::RestoreScope(UndoHistory& history, uint32_t owner, int32_t address)
    : history_(history), guard_(history.mutex_), wasRestoring_(history.restoring_),
      previousOwner_(history.restoringOwner_), previousAddress_(history.restoringAddress_)
{
    history_.restoring_ = true;
    history_.restoringOwner_ = owner;
    history_.restoringAddress_ = address;
}

UndoHistory::RestoreScope::~RestoreScope()
{
    // Puts back the outer scope's state, so scopes may nest. The lock is released only after this
    // body, when guard_ is destroyed.
    history_.restoring_ = wasRestoring_;
    history_.restoringOwner_ = previousOwner_;
    history_.restoringAddress_ = previousAddress_;
}
