#pragma once
// The engine's set of loaded samples. Zones that name the same file share
// one Sample; the pool finds it by file and streaming settings, counts the
// holders that acquired it (references) and the voices that play it, keeps
// the total of sample memory, and destroys a sample only once nothing
// references it and no voice plays it. It also carries the bookkeeping with
// which patch saving writes imported samples under unique names.
//
// Threads: everything but the play counts runs on threads that hold the
// engine lock. VoiceStarted and VoiceEnded run on the audio thread, in
// constant time, without allocation or lock, while the pool may grow: the
// slots live in chunks that never move or go away while the pool lives, and
// the words the audio thread touches are atomic.
//
// Acquire and the purge find their slots through lookups kept in step with
// the slots (by file path, the empty slots, the unreferenced ones) rather
// than by walking every slot: the same slots in the same order, at a cost
// that does not grow with the number of samples held.

#include <atomic>
#include <cstdint>
#include <set>
#include <unordered_map>
#include <vector>

class Path;
class Sample;
class SampleLoader;

class SamplePool {
public:
    static constexpr int32_t InitialCapacity = 256;
    static constexpr int32_t SlotsPerChunk = 256;
    // The pool holds at most MaxChunks × SlotsPerChunk samples.
    static constexpr int32_t MaxChunks = 1024;

    explicit SamplePool(SampleLoader& loader);
    SamplePool(const SamplePool&) = delete;
    SamplePool& operator=(const SamplePool&) = delete;
    // Destroys every sample, whatever its counts.
    virtual ~SamplePool();

    // The loaded sample of the same identity (file, preload size and, for a
    // streamed one, stream start) with one more reference, or a new sample
    // loaded with one reference; null when the load failed (its result in
    // lastLoadResult) or no slot could be had.
    Sample* Acquire(const Path& path, int32_t preloadBytes, int32_t requiredChannels, bool loadPurged,
                    int32_t streamStart, uint8_t* wasLoaded = nullptr);
    // The sample is handed out no more: the next Acquire of its identity
    // loads the file anew, while those that hold the sample keep it until
    // they release it. Nothing for a sample of another pool.
    void Retire(Sample* sample);
    // Whether a sample of the pool, retired or not, names the file.
    bool HoldsFile(const Path& path) const;
    // One more reference of a sample of this pool; null for another sample.
    Sample* AddReference(Sample* sample);
    // One reference less; the last one marks the sample unreferenced, and
    // with purgeUnused the unused samples are destroyed at once.
    void Release(Sample* sample, bool purgeUnused);
    // A voice starts playing the sample. False when the sample is no longer
    // the pool's to play (a purge has claimed it): the voice must not start.
    bool VoiceStarted(Sample* sample);
    void VoiceEnded(Sample* sample);
    // Destroys every sample that nothing references and no voice plays.
    void PurgeUnused();
    // The sample was loaded or written anew outside the pool and may name
    // another file now: Acquire finds it by the file it names. Nothing for a
    // sample of another pool.
    void FileChanged(Sample* sample);

    void CloseStreamedFiles();
    void ReopenStreamedFiles();

    void ClearSaveMarks();
    void ClearSavePaths();
    void CollectMarkedSamples(std::vector<Sample*>& list) const;
    // Unmarks second copies of one absolute file, then gives every marked
    // sample its file name without extension as save path, suffixed "_1",
    // "_2" … in slot order until the names differ.
    void AssignSaveNames();
    // Once the marked samples are written (their save paths the written
    // files, their names assigned, so one of each file is marked): gives
    // every sample left unmarked whose absolute file a marked one names
    // that one's save path and mark, and appends it to the list.
    // Two samples of one file (a retired one beside its fresh load, streams
    // of other starts) then both name, and reload from, the one copy.
    void ShareSavedCopies(std::vector<Sample*>& list);
    // Reloads every marked sample from its save path (the written file),
    // which becomes its file path; a sample that fails is loaded again from
    // its old file.
    void ReloadSavedSamples();

    int32_t GetCapacity() const { return capacity_.load(std::memory_order_acquire); }
    Sample* GetSample(int32_t slot) const;
    int32_t GetReferenceCount(int32_t slot) const;
    int32_t GetPlayCount(int32_t slot) const;
    bool IsUnreferenced(int32_t slot) const;

    // Bytes of audio data held in memory by samples not streamed.
    int64_t memoryTotal = 0;
    // Kept equal to the engine's rate; given to every new sample.
    int32_t engineSampleRate = 0;
    // The engine's client number at the streaming extension, −1 for none.
    int32_t streamingClient = -1;
    // While set no purge runs (around the undo restore).
    bool purgeSuspended = false;
    // Of the last load Acquire started; 0 after every other Acquire and
    // after AddReference.
    int32_t lastLoadResult = 0;

private:
    struct Entry;

    Entry* Slot(int32_t index) const;
    // The slot that holds the sample, found through its pool index.
    Entry* SlotOf(const Sample* sample) const;
    // Doubles the capacity; false when no chunk can be had.
    bool Grow();
    void RunPurge();
    void DestroySample(Sample* sample);
    // The slot's sample joins the lookup by file path under the file it
    // names now; Unindex takes it out.
    void Index(int32_t slot);
    // The same under the key of the file the slot's sample names, when the
    // caller has it.
    void Index(int32_t slot, uint64_t key);
    void Unindex(int32_t slot);
    // Calls visit(slot, entry, sample) for every slot whose sample names
    // the file, of the file's key, in no set order.
    template <typename Visit>
    void EachSlotNaming(const Path& path, uint64_t key, Visit visit) const;
    // The first slot in index order whose sample names the file, of the
    // file's key, and that accepts (entry, sample) takes; −1 for none.
    template <typename Accepts>
    int32_t FirstSlotNaming(const Path& path, uint64_t key, Accepts accepts) const;
    // The slot that Acquire fills: the first empty one, or the old capacity
    // after doubling; −1 when the pool cannot grow.
    int32_t FirstEmptySlot();

    SampleLoader& loader_;
    std::atomic<Entry*> chunks_[MaxChunks] = {};
    std::atomic<int32_t> capacity_{0};
    // Every slot that holds a sample, by a key of its file path; samples of
    // equal paths have equal keys, so a request's matches are among the
    // slots of its key.
    std::unordered_multimap<uint64_t, int32_t> slotsByPath_;
    // The empty slots below firstNeverUsed_; every slot from it on is empty.
    std::set<int32_t> emptySlots_;
    int32_t firstNeverUsed_ = 0;
    // The slots whose sample has no reference: the only ones a purge can
    // claim.
    std::set<int32_t> unreferencedSlots_;
};
