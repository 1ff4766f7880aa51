#pragma once
// The module-wide undo history: for every instrument address of every
// engine, complete snapshots of the instrument (instrument patch files) in
// one buffer file, the base state first and then one snapshot per recorded
// step; in memory only five numbers per step. Undo and redo read a
// snapshot back, which the engine then loads in place of the instrument.
//
// Files live in a folder of this process inside "UndoBuffers" of the
// installation folder, held (flock) while the process runs, so that a
// second process never removes a live history and the folders of ended
// processes are cleared at the next start. Entries are keyed by the engine
// (its owner number) and the address; the file names carry both.
//
// Threads: every operation takes the history's recursive lock; an engine
// holds it around writing a snapshot and pushing it, so the engine's
// temporary files are used by one thread at a time.

#include "gp/src/Paths/Path.h"
#include "platform/os/HeldFolder.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

// What one recorded step changed, and where its snapshot lies in the buffer
// file.
struct UndoStep {
    int32_t action = 0;
    int32_t detail1 = 0;
    int32_t detail2 = 0;
    int32_t offset = 0;
    int32_t length = 0;
};

class UndoHistory {
public:
    // Instrument addresses that have a history: slot × 128 + program.
    static constexpr int32_t AddressLimit = 8192;
    // Actions below this one merge with an equal newest step.
    static constexpr int32_t MergedActionLimit = 10;

    UndoHistory() = default;
    UndoHistory(const UndoHistory&) = delete;
    UndoHistory& operator=(const UndoHistory&) = delete;
    // The folder goes with everything in it.
    ~UndoHistory() { folder_.Release(true); }

    // A number that keys one engine's histories, unique in the process.
    static uint32_t NewOwner();

    // At module start-up: makes "UndoBuffers" in the installation folder
    // when missing, removes what ended processes left there and takes a
    // folder of this process. Without an installation folder (or with an
    // "UndoBuffers" that is a link) no history is kept.
    void InitFolder();
    // Removes every entry and buffer file and lets the folder go.
    void Clear();
    bool HasFolder() const;

    // Appends the snapshot as a new step of the entry (after discarding the
    // steps above the position) and deletes the snapshot file. Nothing is
    // recorded without an entry, for an action below MergedActionLimit
    // equal to the newest step (code and details), or when a file operation
    // fails.
    void PushStep(uint32_t owner, const Path& snapshot, int32_t action, int32_t detail1, int32_t detail2,
                  int32_t address);
    // The snapshot becomes the base of the address's history, without
    // steps; the snapshot file is deleted. When the base cannot be stored
    // the address has no history at all.
    void StartHistory(uint32_t owner, int32_t address, const Path& snapshot);
    // Writes the snapshot of the state delta steps away to the output and
    // moves the position there; false (nothing moved) for a delta of 0, a
    // state outside the history, a step that lies outside its buffer file
    // or a failed copy.
    bool ReadStep(uint32_t owner, int32_t address, const Path& output, int32_t delta);
    // Moves the position without reading; false when it would leave the
    // history.
    bool MovePosition(uint32_t owner, int32_t address, int32_t delta);
    // The entry of the address (every entry of the owner for a negative
    // address) goes with its buffer file.
    void RemoveSlotSteps(uint32_t owner, int32_t address);
    // The histories of two addresses change places (also while restoring).
    void SwapAddresses(uint32_t owner, int32_t a, int32_t b);

    // The entry holds a step (any entry of the owner, for a negative
    // address).
    bool HasSteps(uint32_t owner, int32_t address) const;
    bool HasHistory(uint32_t owner, int32_t address) const;
    int32_t GetStepCount(uint32_t owner, int32_t address) const;
    // A copy: the entry may change on another thread once it is answered.
    std::optional<UndoStep> GetStep(uint32_t owner, int32_t address, int32_t index) const;
    int32_t GetPosition(uint32_t owner, int32_t address) const;

    // The files of an owner in the folder of this process; empty paths
    // without a folder.
    Path GetBufferPath(uint32_t owner, int32_t address) const;
    Path GetTempBufferPath(uint32_t owner) const;
    Path GetTempPatchPath(uint32_t owner) const;

    std::recursive_mutex& Mutex() const { return mutex_; }
    // A RestoreScope of the owner holds the address (any address of the
    // owner, for a negative one).
    bool IsRestoring(uint32_t owner, int32_t address) const;

    // Held while an engine loads a snapshot into the address: the lock is
    // held throughout, and the loader's removal and restart of the
    // address's history (pushes and starts of that owner too) are
    // refused meanwhile.
    class RestoreScope {
    public:
        RestoreScope(UndoHistory& history, uint32_t owner, int32_t address);
        ~RestoreScope();
        RestoreScope(const RestoreScope&) = delete;
        RestoreScope& operator=(const RestoreScope&) = delete;

    private:
        UndoHistory& history_;
        std::lock_guard<std::recursive_mutex> guard_;
        bool wasRestoring_;
        uint32_t previousOwner_;
        int32_t previousAddress_;
    };

private:
    struct UndoEntry {
        uint32_t owner = 0;
        int32_t address = 0;
        int32_t baseLength = 0;
        int32_t position = 0;
        std::vector<UndoStep> steps;
    };

    UndoEntry* Find(uint32_t owner, int32_t address);
    const UndoEntry* Find(uint32_t owner, int32_t address) const;
    // Cuts the entry and its buffer file back to the base and the steps
    // below the position; false, nothing changed, when the file cannot be.
    bool DiscardRedoSteps(UndoEntry& entry);
    // The bytes the base and the first count steps take.
    static int64_t KeptBytes(const UndoEntry& entry, int32_t count);
    void RemoveEntryAt(std::size_t index);
    Path FolderFile(const char* name) const;

    mutable std::recursive_mutex mutex_;
    std::vector<UndoEntry> entries_;
    os::HeldFolder folder_;
    bool restoring_ = false;
    uint32_t restoringOwner_ = 0;
    int32_t restoringAddress_ = -1;
};

// The history of the module.
UndoHistory& GetUndoHistory();
