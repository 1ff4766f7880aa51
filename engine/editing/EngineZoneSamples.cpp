// Zones get their samples from the pool, with the user asked whether to go
// on when a file cannot be loaded; the zones' selection and the groups'
// channel counts.
#include "engine/core/EditorRequest.h"
#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/core/GuiServices.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/model/Zone.h"
#include "gp/src/Paths/ConverterLocation.h"
#include "samples/core/Sample.h"
#include "samples/core/SampleLoadResult.h"
#include "VantrelUI/base/Preferences.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// The question for a failed load and the result of a yes, for the pool's
// errors that ask.
struct FailureQuestion {
    int32_t error;
    const char* format;
    ZoneSampleResult yes;
};

constexpr FailureQuestion FailureQuestions[] = {
    {SampleLoadWrongChannelCount,
     "ERROR: could not load sample (wrong number of channels for this group)\n\n%s\n\nContinue loading?",
     ZoneSampleWrongChannels},
    {SampleLoadOutOfMemory,
     "ERROR: could not load sample (no big enough memory block available)\n\n%s\n\nContinue loading?",
     ZoneSampleNoMemory},
    {SampleLoadNotThisFormat, "ERROR: could not load sample (unsupported format)\n\n%s\n\nContinue loading?",
     ZoneSampleUnreadable},
    {SampleLoadUnsupportedFormat,
     "ERROR: could not load sample (unsupported format feature)\n\n%s\n\nContinue loading?", ZoneSampleUnreadable},
    {SampleLoadBadFile, "ERROR: could not load sample (file seems to be corrupted)\n\n%s\n\nContinue loading?",
     ZoneSampleUnreadable},
};

// A converter location that names its source file: its failure is quiet.
bool HasSourcePath(const Path& path)
{
    const ConverterLocation* location = path.GetConverterLocation();
    if (location == nullptr || location->SourcePath == nullptr)
        return false;
    Path source;
    source.SetFromWideText(location->SourcePath, ConverterSourceSeparators);
    return !source.IsEmpty();
}

// Loops of zones whose patch stored none: the sample file's loops when no
// zone loop plays, then every switched-off loop i at i eighths of the sample
// and loop 0 over the played range.
void SetDefaultLoops(Zone& zone, const Sample& sample)
{
    bool anyPlaying =
        std::any_of(zone.loops, zone.loops + Zone::LoopCount, [](const SampleLoop& loop) { return loop.IsSaved(); });
    if (!anyPlaying)
        std::copy(sample.fileLoops, sample.fileLoops + Sample::FileLoopCount, zone.loops);
    int32_t d = sample.frameCount / 8;
    for (int i = 0; i < Zone::LoopCount; ++i) {
        if (zone.loops[i].mode != SampleLoopOff)
            continue;
        zone.loops[i].loopStart = i * d;
        zone.loops[i].loopLength = d;
    }
    if (zone.loops[0].mode == SampleLoopOff) {
        zone.loops[0].loopStart = zone.sampleStart;
        zone.loops[0].loopLength = int32_t(int64_t(sample.frameCount) + zone.sampleEnd - zone.sampleStart);
    }
}

} // namespace

// The preload rule in force: the settings' override or the instrument's
// own size, for zones of streaming groups only.
int32_t Engine::StreamPreloadBytes(const Instrument& instrument, const Group& group)
{
    if (group.playbackMode.type != PlaybackStreaming)
        return 0;
    const Preferences& preferences = GetPreferences();
    return preferences.overrideInstDFD ? preferences.overrideInstPreloadSize.load() : instrument.dfdChannelPreloadSize;
}

void Engine::PrepareSampleAnalyses(const Group& group, Sample& sample)
{
    int32_t mode = group.playbackMode.type;
    if ((mode == PlaybackToneMachine || mode == PlaybackTimeMachine) && !sample.grains.markers.Exists())
        sample.RunGrainAnalysis();
    if (mode == PlaybackTimeMachine2 && !sample.slices.markers.Exists())
        sample.RunSpectralAnalysis(group.playbackMode.analysisGrainSize);
}

bool Engine::AskYesNo(const char* text)
{
    EditorRequest request(*this);
    return request.Get() != nullptr && request.Get()->AskYesNo(text);
}

int32_t Engine::LoadZoneSample(int32_t address, int32_t z, const Path& path, const Path&, bool loadPurged,
                               bool keepLoops, bool passOn)
{
    return LoadZoneSampleAsking(address, z, path, loadPurged, keepLoops, passOn, true);
}

int32_t Engine::LoadZoneSampleUnasked(int32_t address, int32_t z, const Path& path, bool loadPurged, bool keepLoops,
                                      bool passOn)
{
    return LoadZoneSampleAsking(address, z, path, loadPurged, keepLoops, passOn, false);
}

int32_t Engine::LoadZoneSampleAsking(int32_t address, int32_t z, const Path& path, bool loadPurged, bool keepLoops,
                                     bool passOn, bool ask)
{
    Instrument* instrument = rack.GetInstrument(address);
    Zone* zone = instrument != nullptr ? instrument->GetZone(z) : nullptr;
    Group* group = zone != nullptr ? instrument->GetGroup(zone->groupIndex) : nullptr;
    if (group == nullptr)
        return ZoneSampleMissing;
    if (zone->sample != nullptr) {
        ReleaseSample(zone->sample, true);
        zone->sample = nullptr;
    }

    bool purged = loadPurged || GetPreferences().loadPatchesPurged;
    Sample* sample =
        samplePool.Acquire(path, StreamPreloadBytes(*instrument, *group), group->channelCount, purged, zone->sampleStart);
    if (sample == nullptr) {
        int32_t error = samplePool.lastLoadResult;
        if (error == SampleLoadNoConvertedFile)
            return HasSourcePath(path) ? ZoneSampleMissing : ZoneSampleUnreadable;
        for (const FailureQuestion& question : FailureQuestions) {
            if (question.error != error)
                continue;
            if (!ask)
                return question.yes;
            String fileName = path.GetFileNamePath().GetDisplayText();
            const char* name = fileName.Text() != nullptr ? fileName.Text() : "";
            std::string text(std::size_t(std::snprintf(nullptr, 0, question.format, name)), '\0');
            std::snprintf(text.data(), text.size() + 1, question.format, name);
            return AskYesNo(text.c_str()) ? question.yes : ZoneSampleStop;
        }
        return ZoneSampleMissing;
    }

    zone->sample = sample;
    if (group->channelCount == 0)
        SetGroupChannelCount(address, zone->groupIndex, std::max(sample->channelCount, 2), false, passOn);
    zone->ScaleLoopPositions(sample->fileFramesPerStoredFrame, false);
    zone->ScaleSamplePositions(sample->fileFramesPerStoredFrame, false);
    // A start or end that a file gave past the sample is held inside it.
    zone->SetSampleStart(zone->sampleStart);
    zone->SetSampleEnd(zone->sampleEnd);
    if (!keepLoops)
        SetDefaultLoops(*zone, *sample);
    for (int i = 0; i < Zone::LoopCount; ++i)
        zone->loops[i].ClampToLength(sample->frameCount);
    // Last: the zone holds the sample, whole, should an analysis throw.
    PrepareSampleAnalyses(*group, *sample);
    return ZoneSampleLoaded;
}

void Engine::DeselectZones(int32_t address)
{
    // The zone-solo audition reads the selected flags while it dispatches.
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
    auto deselect = [](Instrument& instrument) {
        for (Zone* zone : instrument.zones)
            zone->selected = false;
        instrument.masterZoneIdx = -1;
    };
    if (address >= 0) {
        if (Instrument* instrument = rack.GetInstrument(address))
            deselect(*instrument);
        return;
    }
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s)
        for (int16_t program : rack.GetSlot(s)->usedPrograms)
            deselect(*rack.GetSlot(s)->GetInstrument(program));
}

int32_t Engine::SetGroupChannelCount(int32_t address, int32_t g, int32_t channels, bool syncPanners, bool)
{
    Instrument* instrument = rack.GetInstrument(address);
    Group* group = instrument != nullptr ? instrument->GetGroup(g) : nullptr;
    if (group == nullptr)
        return -1;
    if (group->channelCount != 0 && group->channelCount != channels && group->zoneCount > 0)
        return -1;
    bool changed = group->channelCount != channels;
    // The panners follow the new count before another write stores theirs.
    std::lock_guard<std::recursive_mutex> rebuilding(rebuildMutex);
    {
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
        group->channelCount = channels;
    }
    if (syncPanners)
        SyncSurroundPannerChannels(address);
    if (changed) {
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
        group->ResetChannelRouting();
    }
    return 0;
}
