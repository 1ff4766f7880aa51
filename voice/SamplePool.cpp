#include "voice/SamplePool.h"

#include "gp/src/Memory/MemoryHeap.h"
#include "gp/src/Memory/MemorySystem.h"
#include "gp/src/Paths/Path.h"
#include "samples/core/Sample.h"
#include "samples/core/SampleLoader.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace {

// The use word of a slot: the unreferenced mark, set when the last
// reference went; the claim of a purge that is destroying the sample, after
// which no voice may start on it; and the play count.
constexpr uint32_t UnreferencedMark = 1u << 31;
constexpr uint32_t PurgeClaim = 1u << 30;
constexpr uint32_t PlayCountMask = PurgeClaim - 1;

uint64_t Mix(uint64_t key, uint64_t value) { return (key ^ value) * 0x100000001B3ull + (key >> 29); }

// A key of a path for the lookup by file path: paths that Path::Equals
// calls equal have equal keys. Every converter location has one key (they
// are few; Equals tells them apart).
uint64_t PathKey(const Path& path)
{
    if (path.GetConverterLocation() != nullptr)
        return 1;
    std::hash<std::u16string_view> text;
    uint64_t key = 0xCBF29CE484222325ull;
    for (const PathComponent& component : path.Components()) {
        key = Mix(key, uint64_t(component.kind) | uint64_t(uint16_t(component.libraryNumber)) << 16 |
                           uint64_t(uint32_t(component.fileNumber)) << 32);
        key = Mix(key, text(component.name));
        key = Mix(key, text(component.extension));
    }
    return key;
}

} // namespace

struct SamplePool::Entry {
    std::atomic<Sample*> sample{nullptr};
    std::atomic<uint32_t> useWord{0};
    // Changed only under the engine lock.
    int32_t refCount = 0;
    // Set by Retire: Acquire passes the sample over.
    bool retired = false;
    // The key under which the slot is in the lookup by file path, if it is.
    bool indexed = false;
    uint64_t pathKey = 0;
    // A slot that holds a sample owns one node of the slot sets: in the
    // unreferenced ones while nothing references the sample, here while
    // something does. Moving it between them allocates nothing, so a
    // release or a purge cannot run out of memory halfway and lose the
    // slot or the sample.
    std::set<int32_t>::node_type node;
};

SamplePool::SamplePool(SampleLoader& loader) : loader_(loader) { Grow(); }

SamplePool::~SamplePool()
{
    int32_t capacity = GetCapacity();
    for (int32_t i = 0; i < capacity; ++i) {
        Entry* entry = Slot(i);
        if (Sample* sample = entry->sample.exchange(nullptr))
            DestroySample(sample);
    }
    for (auto& chunk : chunks_) {
        Entry* entries = chunk.exchange(nullptr);
        if (!entries)
            continue;
        for (int32_t i = 0; i < SlotsPerChunk; ++i)
            entries[i].~Entry();
        SampleHeap->Free(entries);
    }
}

SamplePool::Entry* SamplePool::Slot(int32_t index) const
{
    return chunks_[index / SlotsPerChunk].load(std::memory_order_acquire) + index % SlotsPerChunk;
}

SamplePool::Entry* SamplePool::SlotOf(const Sample* sample) const
{
    if (!sample)
        return nullptr;
    int32_t index = sample->poolIndex;
    if (index < 0 || index >= GetCapacity())
        return nullptr;
    Entry* entry = Slot(index);
    return entry->sample.load(std::memory_order_acquire) == sample ? entry : nullptr;
}

Sample* SamplePool::GetSample(int32_t slot) const { return Slot(slot)->sample.load(std::memory_order_acquire); }

int32_t SamplePool::GetReferenceCount(int32_t slot) const { return Slot(slot)->refCount; }

int32_t SamplePool::GetPlayCount(int32_t slot) const
{
    return int32_t(Slot(slot)->useWord.load(std::memory_order_acquire) & PlayCountMask);
}

bool SamplePool::IsUnreferenced(int32_t slot) const
{
    return (Slot(slot)->useWord.load(std::memory_order_acquire) & UnreferencedMark) != 0;
}

bool SamplePool::Grow()
{
    int32_t capacity = GetCapacity();
    int32_t wanted = capacity == 0 ? InitialCapacity : 2 * capacity;
    if (wanted / SlotsPerChunk > MaxChunks)
        return false;
    int32_t first = capacity / SlotsPerChunk, last = wanted / SlotsPerChunk;
    for (int32_t c = first; c < last; ++c) {
        void* memory = SampleHeap->Allocate(int32_t(SlotsPerChunk * sizeof(Entry)));
        if (!memory) {
            // Chunks already added stay for the next attempt.
            return false;
        }
        auto* entries = static_cast<Entry*>(memory);
        for (int32_t i = 0; i < SlotsPerChunk; ++i)
            new (&entries[i]) Entry();
        chunks_[c].store(entries, std::memory_order_release);
    }
    capacity_.store(wanted, std::memory_order_release);
    return true;
}

void SamplePool::Index(int32_t slot)
{
    Entry* entry = Slot(slot);
    Sample* sample = entry->sample.load(std::memory_order_relaxed);
    Index(slot, sample != nullptr ? PathKey(sample->filePath) : 0);
}

void SamplePool::Index(int32_t slot, uint64_t key)
{
    Unindex(slot);
    Entry* entry = Slot(slot);
    if (!entry->sample.load(std::memory_order_relaxed))
        return;
    entry->pathKey = key;
    // Marked only once it is in the lookup: an emplace that runs out of
    // memory leaves the slot unindexed, as it was.
    slotsByPath_.emplace(key, slot);
    entry->indexed = true;
}

void SamplePool::Unindex(int32_t slot)
{
    Entry* entry = Slot(slot);
    if (!entry->indexed)
        return;
    auto [first, last] = slotsByPath_.equal_range(entry->pathKey);
    for (auto it = first; it != last; ++it) {
        if (it->second == slot) {
            slotsByPath_.erase(it);
            break;
        }
    }
    entry->indexed = false;
}

template <typename Visit>
void SamplePool::EachSlotNaming(const Path& path, uint64_t key, Visit visit) const
{
    // Every slot whose sample names the file lies among the slots of the
    // path's key.
    auto [first, last] = slotsByPath_.equal_range(key);
    for (auto it = first; it != last; ++it) {
        const Entry& entry = *Slot(it->second);
        const Sample& sample = *entry.sample.load(std::memory_order_relaxed);
        if (sample.filePath.Equals(path))
            visit(it->second, entry, sample);
    }
}

template <typename Accepts>
int32_t SamplePool::FirstSlotNaming(const Path& path, uint64_t key, Accepts accepts) const
{
    int32_t match = -1;
    EachSlotNaming(path, key, [&](int32_t slot, const Entry& entry, const Sample& sample) {
        if ((match < 0 || slot < match) && accepts(entry, sample))
            match = slot;
    });
    return match;
}

int32_t SamplePool::FirstEmptySlot()
{
    if (!emptySlots_.empty())
        return *emptySlots_.begin();
    if (firstNeverUsed_ == GetCapacity() && !Grow())
        return -1;
    return firstNeverUsed_;
}

void SamplePool::FileChanged(Sample* sample)
{
    if (SlotOf(sample))
        Index(sample->poolIndex);
}

void SamplePool::DestroySample(Sample* sample)
{
    sample->~Sample();
    SamplePoolHeap->Free(sample);
}

void SamplePool::RunPurge()
{
    if (purgeSuspended)
        return;
    // The slots in index order, as a walk over every slot would meet them;
    // a slot with a referenced sample or none cannot be claimed.
    for (auto it = unreferencedSlots_.begin(); it != unreferencedSlots_.end();) {
        int32_t i = *it;
        Entry* entry = Slot(i);
        Sample* sample = entry->sample.load(std::memory_order_acquire);
        // Only a marked sample that no voice plays is claimed; a voice that
        // starts meanwhile makes the claim fail and keeps the sample.
        uint32_t expected = UnreferencedMark;
        if (!entry->useWord.compare_exchange_strong(expected, UnreferencedMark | PurgeClaim,
                                                    std::memory_order_acq_rel)) {
            ++it;
            continue;
        }
        if (!sample->streamed)
            memoryTotal -= sample->GetDataSize(true, false);
        Unindex(i);
        entry->sample.store(nullptr, std::memory_order_release);
        DestroySample(sample);
        entry->refCount = 0;
        entry->useWord.store(0, std::memory_order_release);
        const auto next = std::next(it);
        emptySlots_.insert(unreferencedSlots_.extract(it));
        it = next;
    }
}

void SamplePool::PurgeUnused() { RunPurge(); }

Sample* SamplePool::Acquire(const Path& path, int32_t preloadBytes, int32_t requiredChannels, bool loadPurged,
                            int32_t streamStart, uint8_t* wasLoaded)
{
    RunPurge();
    lastLoadResult = 0;
    if (wasLoaded)
        *wasLoaded = 0;

    const uint64_t key = PathKey(path);
    const int32_t match = FirstSlotNaming(path, key, [&](const Entry& entry, const Sample& sample) {
        return !entry.retired && sample.preloadBytes == preloadBytes &&
               (preloadBytes == 0 || sample.streamStart == streamStart);
    });
    if (match >= 0) {
        Entry* entry = Slot(match);
        if (entry->refCount <= 0)
            entry->node = unreferencedSlots_.extract(match);
        ++entry->refCount;
        entry->useWord.fetch_and(~UnreferencedMark, std::memory_order_acq_rel);
        return entry->sample.load(std::memory_order_relaxed);
    }
    int32_t free = FirstEmptySlot();
    if (free < 0)
        return nullptr;

    // The slot leaves the empty ones as its node, which a load that fails
    // or throws puts back and a good one keeps: giving the slot back then
    // needs no allocation, which may be what ran out. A slot never used
    // gets its node first, while nothing has changed yet.
    if (free == firstNeverUsed_) {
        emptySlots_.insert(free);
        ++firstNeverUsed_;
    }
    void* memory = SamplePoolHeap->Allocate(int32_t(sizeof(Sample)));
    if (!memory)
        return nullptr;
    auto* sample = new (memory) Sample();
    auto emptyNode = emptySlots_.extract(free);
    sample->targetRate = engineSampleRate;
    sample->playbackRatio = sample->sampleRate != 0 && engineSampleRate != 0
                                ? double(sample->sampleRate) / double(engineSampleRate)
                                : 1.0;
    sample->poolIndex = free;
    sample->preloadBytes = preloadBytes;
    Entry* entry = Slot(free);
    entry->refCount = 0;
    entry->retired = false;
    entry->useWord.store(0, std::memory_order_release);
    entry->sample.store(sample, std::memory_order_release);

    // A load that fails or throws, or a good one whose indexing runs out of
    // memory, leaves the slot empty again: a sample there that nothing
    // indexes or references would never be found, purged or given its slot
    // back.
    const auto emptyAgain = [&] {
        entry->sample.store(nullptr, std::memory_order_release);
        DestroySample(sample);
        emptySlots_.insert(std::move(emptyNode));
    };
    try {
        lastLoadResult = loader_.Load(*sample, path, requiredChannels, loadPurged, streamStart);
        // The loaded sample names the file asked for, unless the load gave
        // it another name.
        if (lastLoadResult == 0) {
            if (sample->filePath.Equals(path))
                Index(free, key);
            else
                Index(free);
        }
    } catch (...) {
        emptyAgain();
        throw;
    }
    if (lastLoadResult != 0) {
        emptyAgain();
        return nullptr;
    }
    if (!sample->streamed)
        memoryTotal += sample->GetDataSize(true, false);
    if (wasLoaded)
        *wasLoaded = 1;
    entry->refCount = 1;
    entry->node = std::move(emptyNode);
    return sample;
}

bool SamplePool::HoldsFile(const Path& path) const
{
    return FirstSlotNaming(path, PathKey(path), [](const Entry&, const Sample&) { return true; }) >= 0;
}

void SamplePool::Retire(Sample* sample)
{
    if (Entry* entry = SlotOf(sample))
        entry->retired = true;
}

Sample* SamplePool::AddReference(Sample* sample)
{
    // A sample lives in the slot of its pool index only. Its slot is found
    // before the purge, which may destroy it.
    Entry* entry = SlotOf(sample);
    RunPurge();
    lastLoadResult = 0;
    if (!entry || entry->sample.load(std::memory_order_relaxed) != sample)
        return nullptr;
    if (entry->refCount <= 0)
        entry->node = unreferencedSlots_.extract(sample->poolIndex);
    ++entry->refCount;
    entry->useWord.fetch_and(~UnreferencedMark, std::memory_order_acq_rel);
    return sample;
}

void SamplePool::Release(Sample* sample, bool purgeUnused)
{
    Entry* entry = SlotOf(sample);
    if (!entry)
        return;
    if (entry->refCount != 0)
        --entry->refCount;
    if (entry->refCount == 0) {
        entry->useWord.fetch_or(UnreferencedMark, std::memory_order_acq_rel);
        // Empty when the slot is among the unreferenced ones already.
        if (entry->node)
            unreferencedSlots_.insert(std::move(entry->node));
    }
    if (purgeUnused && !purgeSuspended)
        RunPurge();
}

bool SamplePool::VoiceStarted(Sample* sample)
{
    Entry* entry = SlotOf(sample);
    if (!entry)
        return false;
    uint32_t word = entry->useWord.load(std::memory_order_acquire);
    do {
        if (word & PurgeClaim)
            return false;
    } while (!entry->useWord.compare_exchange_weak(word, word + 1, std::memory_order_acq_rel,
                                                  std::memory_order_acquire));
    return true;
}

void SamplePool::VoiceEnded(Sample* sample)
{
    Entry* entry = SlotOf(sample);
    if (!entry)
        return;
    uint32_t word = entry->useWord.load(std::memory_order_acquire);
    while ((word & PlayCountMask) != 0 &&
           !entry->useWord.compare_exchange_weak(word, word - 1, std::memory_order_acq_rel, std::memory_order_acquire)) {
    }
}

void SamplePool::CloseStreamedFiles()
{
    int32_t capacity = GetCapacity();
    for (int32_t i = 0; i < capacity; ++i)
        if (Sample* sample = GetSample(i); sample && sample->streamed)
            sample->CloseStreamFile();
}

void SamplePool::ReopenStreamedFiles()
{
    int32_t capacity = GetCapacity();
    for (int32_t i = 0; i < capacity; ++i) {
        Sample* sample = GetSample(i);
        if (sample && sample->streamed) {
            Path path = sample->streamPath;
            sample->OpenStreamFile(path);
        }
    }
}

void SamplePool::ClearSaveMarks()
{
    int32_t capacity = GetCapacity();
    for (int32_t i = 0; i < capacity; ++i) {
        if (Sample* sample = GetSample(i)) {
            sample->saveMark = 0;
            sample->savePath.Clear();
        }
    }
}

void SamplePool::ClearSavePaths()
{
    int32_t capacity = GetCapacity();
    for (int32_t i = 0; i < capacity; ++i)
        if (Sample* sample = GetSample(i))
            sample->savePath.Clear();
}

void SamplePool::CollectMarkedSamples(std::vector<Sample*>& list) const
{
    list.clear();
    int32_t capacity = GetCapacity();
    for (int32_t i = 0; i < capacity; ++i)
        if (Sample* sample = GetSample(i); sample && sample->saveMark)
            list.push_back(sample);
}

namespace {

// Appends "_n" to a save name: n one above the number after the name's last
// "_" when the name got a suffix before, else 1.
Path SuffixedName(const Path& name, bool suffixedBefore)
{
    std::u16string text;
    name.ToWideText(text, WindowsSeparators);
    int number = 0;
    if (suffixedBefore) {
        size_t underscore = text.rfind(u'_');
        if (underscore != std::u16string::npos) {
            for (size_t i = underscore + 1; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
                number = number * 10 + int(text[i] - u'0');
            text.erase(underscore);
        }
    }
    text.push_back(u'_');
    for (char c : std::to_string(number + 1))
        text.push_back(char16_t(c));
    Path suffixed;
    suffixed.SetFromWideText(text.c_str(), WindowsSeparators);
    return suffixed;
}

// Two samples whose one written copy serves both.
bool SameAbsoluteFile(const Sample& a, const Sample& b)
{
    return a.filePath.IsAbsolute() && b.filePath.IsAbsolute() && a.filePath.Equals(b.filePath);
}

} // namespace

void SamplePool::AssignSaveNames()
{
    std::vector<Sample*> marked;
    CollectMarkedSamples(marked);
    // Each file is written once.
    for (size_t i = 0; i < marked.size(); ++i) {
        if (!marked[i]->saveMark)
            continue;
        for (size_t j = i + 1; j < marked.size(); ++j)
            if (marked[j]->saveMark && SameAbsoluteFile(*marked[j], *marked[i]))
                marked[j]->saveMark = 0;
    }
    CollectMarkedSamples(marked);

    std::vector<Path> names;
    std::vector<bool> suffixed(marked.size(), false);
    for (Sample* sample : marked)
        names.push_back(sample->filePath.GetFileNamePath().WithoutExtension());
    for (size_t k = 1; k < names.size(); ++k) {
        for (size_t j = 0; j < k;) {
            if (names[k].Equals(names[j])) {
                names[k] = SuffixedName(names[k], suffixed[k]);
                suffixed[k] = true;
                j = 0;
            } else {
                ++j;
            }
        }
    }
    for (size_t i = 0; i < marked.size(); ++i)
        marked[i]->savePath = names[i];
}

void SamplePool::ShareSavedCopies(std::vector<Sample*>& list)
{
    std::vector<Sample*> marked;
    CollectMarkedSamples(marked);
    // Through the lookup by file path, which holds every sample in a slot
    // (a retired or purged one too) under the file it names: (slot, the
    // marked sample's place) for every unmarked sample of a written file.
    std::vector<std::pair<int32_t, size_t>> sharing;
    for (size_t k = 0; k < marked.size(); ++k) {
        const Path& file = marked[k]->filePath;
        if (!file.IsAbsolute())
            continue;
        EachSlotNaming(file, PathKey(file), [&](int32_t slot, const Entry&, const Sample& sample) {
            if (!sample.saveMark)
                sharing.emplace_back(slot, k);
        });
    }
    // In slot order. A slot names one file, and the save's names left one
    // marked sample of each file, so a slot comes once.
    std::sort(sharing.begin(), sharing.end());
    for (const auto& [slot, k] : sharing) {
        Sample* sample = GetSample(slot);
        sample->savePath = marked[k]->savePath;
        sample->saveMark = 1;
        list.push_back(sample);
    }
}

void SamplePool::ReloadSavedSamples()
{
    int32_t capacity = GetCapacity();
    for (int32_t i = 0; i < capacity; ++i) {
        Sample* sample = GetSample(i);
        if (!sample || !sample->saveMark || sample->savePath.IsEmpty())
            continue;
        Path oldPath = sample->filePath;
        Path savedPath = sample->savePath;
        sample->CloseStreamFile();
        sample->FreeBuffers();
        if (loader_.Load(*sample, savedPath, 0, false, sample->streamStart) == 0)
            sample->filePath = savedPath;
        else
            loader_.Load(*sample, oldPath, 0, false, sample->streamStart);
        Index(i);
    }
}
