// The Purge menu's commands and the reload of an instrument's samples: sample
// data dropped and loaded again with every zone kept, or the zones given
// their samples anew from the files. Work of more than 8 MiB runs in the
// editor's progress window.

#include "engine/core/EditorCall.h"
#include "engine/core/Engine.h"
#include "engine/core/GuiServices.h"
#include "engine/core/SuspensionScope.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSettings.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/core/ProgressReporter.h"
#include "engine/model/RackScope.h"
#include "engine/model/Zone.h"
#include "gp/src/Common/ScopeExit.h"
#include "gp/src/Screen/CursorScope.h"
#include "samples/core/Sample.h"
#include "samples/core/SampleLoadResult.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

using EngineLockGuard = OV::GP::ScopedLock<OV::GP::CriticalSection>;

namespace {

constexpr double ProgressWindowBytes = 8388608.0;

struct PurgeJobRecord {
    Engine* engine;
    int32_t target;
    uint8_t single;
    int32_t mode;
    int32_t zoneTotal;
};

void SamplePurgeJob(ProgressReporter* reporter, void* context)
{
    auto& job = *static_cast<PurgeJobRecord*>(context);
    job.engine->RunSamplePurge(job.target, job.single != 0, job.mode, job.zoneTotal, reporter);
}

struct ReloadJobRecord {
    Engine* engine;
    int32_t address;
    int32_t group;
    uint8_t selectedOnly;
    uint8_t allowExtra;
};

void ReloadSamplesJob(ProgressReporter* reporter, void* context)
{
    auto& job = *static_cast<ReloadJobRecord*>(context);
    job.engine->ReloadSamples(job.address, job.group, job.selectedOnly != 0, reporter, job.allowExtra != 0);
}

// One zone whose sample is loaded anew, for the length of one reload.
struct SampleReloadEntry {
    Path file;
    int32_t zoneIndex;
    bool isVolatile;
    bool pending;
    // The let-go sample's file frames per frame, which the zone's slices
    // are still in.
    double oldScale;
};

// The entry's zone has its sample again. Its slices go to the new sample's
// frames through the file's, as the load took its start and loops.
void TakeReloadedSample(SampleReloadEntry& entry, Zone& zone)
{
    entry.pending = false;
    Sample& sample = *zone.sample;
    sample.isVolatile = entry.isVolatile;
    // The file may have changed since its overview was drawn.
    sample.ResetWaveformOverview();
    if (sample.fileFramesPerStoredFrame != entry.oldScale) {
        zone.ScaleSlicePositions(entry.oldScale, true);
        zone.ScaleSlicePositions(sample.fileFramesPerStoredFrame, false);
    }
}

// After a throw, the entries from the first not loaded again: a zone that
// got its new sample before the throw keeps it; the others load their file
// without its data. This is the engine's own recovery, and the caller hears
// of the throw: nothing is asked here, since the user asked for none of
// these zones to go and a "no" could not keep them. A zone whose file gives
// not even its header stays without a sample and goes, as in a reload.
void GiveBackPurged(Engine& engine, int32_t address, Instrument& instrument, std::vector<SampleReloadEntry>& entries,
                    std::size_t from, bool allowExtra)
{
    for (std::size_t k = from; k < entries.size(); ++k) {
        SampleReloadEntry& entry = entries[k];
        Zone& zone = *instrument.GetZone(entry.zoneIndex);
        if (zone.sample == nullptr) {
            try {
                engine.LoadZoneSampleUnasked(address, entry.zoneIndex, entry.file, true, true, allowExtra);
            } catch (...) {
                // The zone stays without a sample, and the first throw is
                // the one its caller hears of.
            }
        }
        if (zone.sample != nullptr)
            TakeReloadedSample(entry, zone);
    }
}

// Last first, so that the earlier entries' zone indices stay valid; the
// removal moves the master zone with the list, so it goes with its zone or
// keeps naming the zone it named.
void RemoveZonesLeftWithoutSample(Instrument& instrument, const std::vector<SampleReloadEntry>& entries)
{
    bool removed = false;
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        if (!entry->pending)
            continue;
        instrument.RemoveZone(entry->zoneIndex);
        removed = true;
    }
    // The key map and the groups' zone lists still name the removed zones'
    // indices; notes must not reach past the zone list when the slot resumes.
    if (removed) {
        instrument.RebuildGroupZoneIndex();
        instrument.RebuildKeyMap();
    }
}

// Whether the pool counts more references to a sample of the scope's zones
// than those zones hold.
bool HeldOutsideScope(InstrumentRack& rack, const SamplePool& pool, int32_t target, bool single)
{
    std::vector<const Sample*> held;
    ForEachInstrumentInScope(rack, target, single, [&](InstrumentSlot&, Instrument& instrument) {
        for (const Zone* zone : instrument.zones)
            if (zone->sample != nullptr)
                held.push_back(zone->sample);
    });
    std::sort(held.begin(), held.end());
    for (auto first = held.begin(); first != held.end();) {
        const auto last = std::upper_bound(first, held.end(), *first);
        const int32_t index = (*first)->poolIndex;
        const bool pooled = index >= 0 && index < pool.GetCapacity() && pool.GetSample(index) == *first;
        if (pooled && pool.GetReferenceCount(index) > int32_t(last - first))
            return true;
        first = last;
    }
    return false;
}

// The analyses the groups' playback modes read, for samples that became
// loaded.
void PrepareGroupAnalyses(Instrument& instrument)
{
    for (int32_t g = 0; g < instrument.GetGroupCount(); ++g) {
        instrument.PrepareGroupAnalysis(g);
        instrument.PrepareGroupSlices(g, false);
    }
}

// What a purged sample keeps of its data: the frame count, rate and
// position scale that its zones' positions are in. A purge drops the data
// only, so the positions, and the file frames a save makes of them, stay as
// they were; data loaded again in the same terms moves none of them, where
// a conversion to the file's frames and back would round some by a frame.
// The channel count and the volatile flag are the file's header's once a
// load succeeds, and the sample's own again when it fails.
// The file's loops are read again in the file's frames: they are kept in
// the data's, as the zones' loops are.
struct StoredTerms {
    int32_t frameCount;
    int32_t sampleRate;
    double fileFramesPerStoredFrame;
    int32_t channelCount;
    uint8_t isVolatile;
    SampleLoop fileLoops[Sample::FileLoopCount];
};

StoredTerms TermsOf(const Sample& sample)
{
    StoredTerms terms{sample.frameCount, sample.sampleRate, sample.fileFramesPerStoredFrame, sample.channelCount,
                      sample.isVolatile, {}};
    std::copy(sample.fileLoops, sample.fileLoops + Sample::FileLoopCount, terms.fileLoops);
    return terms;
}

void KeepTerms(Sample& sample, const StoredTerms& terms)
{
    sample.frameCount = terms.frameCount;
    sample.sampleRate = terms.sampleRate;
    sample.fileFramesPerStoredFrame = terms.fileFramesPerStoredFrame;
    std::copy(terms.fileLoops, terms.fileLoops + Sample::FileLoopCount, sample.fileLoops);
}

// A load in place that failed or threw leaves the sample purged, of its
// file, in the terms it had: the load let go of the path before it read,
// and a zone whose sample has no file is saved without one and then
// dropped by the next load of the patch.
void KeepPurged(Sample& sample, const Path& file, const StoredTerms& terms)
{
    sample.FreeBuffers();
    sample.headerOnly = 1;
    sample.filePath = file;
    KeepTerms(sample, terms);
    sample.channelCount = terms.channelCount;
    sample.isVolatile = terms.isVolatile;
}

// Data loaded in place in other terms than the purged sample's (a sample
// loaded purged is in its file's frames, and the engine's rate may have
// changed since the purge): the positions of every zone that holds the
// sample, in any instrument, go through the file's frames to the new
// terms, as a replaced sample's do. In any terms they are held inside the
// data loaded, as a load holds them.
void ConvertZonePositions(InstrumentRack& rack, const Sample& sample, const StoredTerms& before)
{
    const double was = before.fileFramesPerStoredFrame;
    for (int32_t s = 0; s < InstrumentRack::AllSlotCount; ++s) {
        InstrumentSlot& slot = *rack.GetSlot(s);
        for (int16_t program : slot.usedPrograms) {
            Instrument* instrument = slot.GetInstrument(program);
            if (instrument == nullptr)
                continue;
            for (Zone* zone : instrument->zones)
                if (zone->sample == &sample)
                    zone->FollowReloadedSample(was);
        }
    }
}

void ReportMeter(ProgressReporter* reporter, float value, const char* text)
{
    float values[ProgressReporter::MeterCount] = {value};
    const char* texts[ProgressReporter::MeterCount] = {text};
    reporter->SetMeters(values, texts, -1);
}

} // namespace

void Engine::PurgeSamples(int32_t target, bool single, int32_t mode)
{
    // The purge walks the instruments and reads their samples' files for as
    // long as it takes: a load on another thread (the worker's, for a
    // script) would replace and free them meanwhile.
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    const int32_t slot = single ? target / InstrumentRack::ProgramCount : target;
    // The samples change in place: a sample that something outside the
    // scope holds may be playing in another slot, so the whole engine is
    // held then.
    const bool wholeEngine = target < 0 || HeldOutsideScope(rack, samplePool, target, single);
    SuspensionScope suspended(*this, SampleWorkSuspension(slot, wholeEngine));

    int32_t total = 0;
    int32_t purged = 0;
    int32_t wrongState = 0;
    double work = 0.0;
    ForEachInstrumentInScope(rack, target, single, [&](InstrumentSlot& owner, Instrument& instrument) {
        owner.activity = 0;
        for (Zone* zone : instrument.zones) {
            const Sample* sample = zone->sample;
            // A zone whose sample did not load has nothing to purge or load.
            if (sample == nullptr)
                continue;
            ++total;
            const bool isPurged = sample->IsPurged();
            const bool used = sample->playedMark != 0;
            purged += isPurged ? 1 : 0;
            if (isPurged == used)
                ++wrongState;
            const Group* group = instrument.GetGroup(zone->groupIndex);
            const bool streamedPart = group != nullptr && group->playbackMode.type == PlaybackStreaming;
            if ((mode == 1 && isPurged && used) || (mode == 3 && isPurged))
                work += double(sample->GetDataSize(false, streamedPart));
        }
    });

    const bool nothingToDo = (mode == 1 && wrongState == 0) || (mode == 2 && purged == total) ||
                             (mode == 3 && purged == 0);
    if (!nothingToDo) {
        GuiServices* gui = GetAttachedGui();
        if (work > ProgressWindowBytes && gui != nullptr) {
            PurgeJobRecord job{this, target, uint8_t(single), mode, total};
            gui->RunWithProgress(SamplePurgeJob, &job);
        } else {
            RunSamplePurge(target, single, mode, total, nullptr);
        }
    }
}

void Engine::RunSamplePurge(int32_t target, bool single, int32_t mode, int32_t zoneTotal, ProgressReporter* reporter)
{
    if (reporter != nullptr) {
        reporter->SetStep(1, 0);
        reporter->SetTitle("sample purge");
    }
    const float step = zoneTotal > 0 ? 1.0f / float(zoneTotal) : 0.0f;
    int32_t counter = 0;
    // A load clears the played mark: a shared sample is decided at its first
    // zone only, or "update sample pool" would purge at the second zone what
    // it loaded again at the first.
    std::vector<const Sample*> decided;
    std::vector<const Sample*> loaded;
    std::vector<const Instrument*> reached;
    ForEachInstrumentInScope(rack, target, single, [&](InstrumentSlot&, Instrument& instrument) {
        reached.push_back(&instrument);
        for (Zone* zone : instrument.zones) {
            Sample* sample = zone->sample;
            if (sample == nullptr)
                continue;
            // Load clears the sample's own path before it reads: it gets a copy.
            const Path file = sample->filePath;
            if (reporter != nullptr) {
                ReportMeter(reporter, float(counter) * step, "reloading samples");
                String name = file.GetFileNamePath().ToText(SlashSeparators);
                reporter->SetStatusText(name.Text() != nullptr ? name.Text() : "");
            }
            ++counter;
            if (std::find(decided.begin(), decided.end(), sample) != decided.end())
                continue;
            decided.push_back(sample);
            const Group* group = instrument.GetGroup(zone->groupIndex);
            const int32_t channels = group != nullptr ? group->channelCount : 0;
            const bool isPurged = sample->IsPurged();
            const bool used = sample->playedMark != 0;
            const bool load = (mode == 1 || mode == 3) && isPurged && (mode == 3 || used);
            const bool purge = (mode == 1 && !isPurged && !used) || (mode == 2 && !isPurged);
            if (!purge && !load)
                continue;
            const StoredTerms before = TermsOf(*sample);
            int32_t result = SampleLoadOk;
            try {
                if (purge) {
                    result = sampleLoader.Load(*sample, file, channels, true, sample->streamStart);
                } else {
                    sample->preloadBytes = group != nullptr ? StreamPreloadBytes(instrument, *group) : 0;
                    // Through the engine's loader: a sample that streams now
                    // needs the streaming memory before it plays.
                    result = sampleLoader.Load(*sample, file, channels, false, sample->streamStart);
                }
            } catch (...) {
                KeepPurged(*sample, file, before);
                samplePool.FileChanged(sample);
                throw;
            }
            if (result != SampleLoadOk) {
                KeepPurged(*sample, file, before);
            } else if (purge) {
                KeepTerms(*sample, before);
            } else {
                // Under the lock, as every change of a zone's positions: a
                // note starting on the audio thread raises the zone's start
                // for the moment its voice is prepared.
                EngineLockGuard guard(lock);
                ConvertZonePositions(rack, *sample, before);
            }
            // The load cleared the flag; a sample that must be saved again
            // (a re-save that failed) stays so, as a reload keeps it.
            if (result == SampleLoadOk && before.isVolatile != 0)
                sample->isVolatile = before.isVolatile;
            if (load && result == SampleLoadOk)
                loaded.push_back(sample);
            samplePool.FileChanged(sample);
        }
        PrepareGroupAnalyses(instrument);
    });
    if (loaded.empty())
        return;
    // A sample shared with instruments outside the scope was loaded for
    // them too (the purge then holds the whole engine): their groups need
    // its analyses as much as the scope's own before they play it.
    ForEachInstrumentInScope(rack, -1, false, [&](InstrumentSlot&, Instrument& instrument) {
        if (std::find(reached.begin(), reached.end(), &instrument) != reached.end())
            return;
        for (const Zone* zone : instrument.zones)
            if (std::find(loaded.begin(), loaded.end(), zone->sample) != loaded.end()) {
                PrepareGroupAnalyses(instrument);
                return;
            }
    });
}

int32_t Engine::SampleWorkSuspension(int32_t slot, bool wholeEngine)
{
    EngineLockGuard guard(lock);
    // A request the audio thread has not taken up yet is withdrawn: it ends
    // as a played preview does, and its sample is given back by EndPreview.
    if (previewState == 3)
        previewState = 1;
    // The engine's suspension releases the preview voice with the others
    // and waits until every voice has ended.
    return wholeEngine || previewState == 2 || previewState == 4 ? -1 : slot;
}

// On the editor's thread. The editor is held for the window's time: a
// detach on another thread waits for the job, which asks only this thread
// (its window answers the job's questions) and the audio thread.
void Engine::ReloadInProgressWindow(int32_t address, int32_t group, bool selectedOnly, bool allowExtra)
{
    EditorCall editor(*this);
    if (editor.Get() == nullptr) {
        CursorScope cursor(CursorWait);
        ReloadSamples(address, group, selectedOnly, nullptr, allowExtra);
        return;
    }
    ReloadJobRecord job{this, address, group, uint8_t(selectedOnly), uint8_t(allowExtra)};
    editor.Get()->RunWithProgress(ReloadSamplesJob, &job);
}

int32_t Engine::ReloadSamplesWithProgress(int32_t address, int32_t group, bool selectedOnly, bool direct,
                                          bool allowExtra)
{
    const bool wasBusy = busy.exchange(true);
    const OV::GP::ScopeExit putBack([&] { busy = wasBusy; });
    SuspensionScope suspended(*this, SampleWorkSuspension(address / InstrumentRack::ProgramCount, false),
                              allowExtra);
    if (!direct && OnEditorThread()) {
        ReloadInProgressWindow(address, group, selectedOnly, allowExtra);
    } else {
        // The progress window is the editor's thread's alone: another thread
        // (the worker making a handed-on write) reloads as without an editor.
        CursorScope cursor(CursorWait);
        ReloadSamples(address, group, selectedOnly, nullptr, allowExtra);
    }
    return 0;
}

int32_t Engine::ReloadSamples(int32_t address, int32_t group, bool selectedOnly, ProgressReporter* reporter,
                              bool allowExtra)
{
    if (reporter != nullptr) {
        reporter->SetStep(1, 0);
        reporter->SetTitle("reloading samples");
    }
    Instrument* instrument = rack.GetInstrument(address);
    if (instrument == nullptr)
        return 0;
    // As a purge does: a purged sample a note hit is read again now.
    std::atomic_ref<uint8_t>(rack.GetSlot(address / InstrumentRack::ProgramCount)->activity)
        .store(0, std::memory_order_relaxed);

    std::vector<SampleReloadEntry> entries;
    // The entries from here on have not been loaded again yet.
    std::size_t next = 0;
    try {
        for (int32_t z = 0; z < instrument->GetZoneCount(); ++z) {
            Zone& zone = *instrument->GetZone(z);
            if (group >= 0) {
                const Group* own = instrument->GetGroup(zone.groupIndex);
                if (!selectedOnly && zone.groupIndex != group)
                    continue;
                if (selectedOnly && (own == nullptr || !own->selectedForEdit))
                    continue;
            }
            Sample* sample = zone.sample;
            if (sample == nullptr || sample->IsPurged())
                continue;
            entries.push_back({sample->filePath, z, sample->isVolatile != 0, true, sample->fileFramesPerStoredFrame});
            // The load converts file frames to frames of the new sample.
            zone.ScaleLoopPositions(sample->fileFramesPerStoredFrame, true);
            zone.ScaleSamplePositions(sample->fileFramesPerStoredFrame, true);
            zone.sample = nullptr;
            ReleaseSample(sample, true);
        }

        const int32_t n = int32_t(entries.size());
        for (; next < entries.size(); ++next) {
            SampleReloadEntry& entry = entries[next];
            if (reporter != nullptr) {
                char text[64];
                std::snprintf(text, sizeof text, "reloading sample %d / %d", int32_t(next) + 1, n);
                ReportMeter(reporter, float(next) * (1.0f / float(n)), text);
                String name = entry.file.GetFileNamePath().GetDisplayText();
                reporter->SetStatusText(name.Text() != nullptr ? name.Text() : "");
            }
            const int32_t result =
                LoadZoneSample(address, entry.zoneIndex, entry.file, Path(), false, true, allowExtra);
            if (result == ZoneSampleLoaded)
                TakeReloadedSample(entry, *instrument->GetZone(entry.zoneIndex));
            else if (result == ZoneSampleStop)
                break;
        }
    } catch (...) {
        // Every sample was let go before the first load, so that the old
        // and the new do not fill the memory together: the zones not loaded
        // again get their file back without its data, purged as the Purge
        // menu leaves a sample, for a later reload to fill. A zone whose file
        // does not give even that goes as one whose file does not load.
        GiveBackPurged(*this, address, *instrument, entries, next, allowExtra);
        RemoveZonesLeftWithoutSample(*instrument, entries);
        throw;
    }
    RemoveZonesLeftWithoutSample(*instrument, entries);
    return 0;
}

int32_t Engine::RequestPreviewStop()
{
    EngineLockGuard guard(lock);
    if (previewState == 2)
        previewState = 4;
    return previewState;
}
