// Voice preparation and start: the voice takes its zone's sample and loops,
// its group's voice group and the pitch of its key, the start-time values of
// the external sources, the key and velocity cross-fades, its direction,
// start position and first loop; then it is counted, gets its own copies of
// its group's modulators and insert modules and starts playing.
#include "engine/core/Engine.h"
#include "VantrelUI/base/Preferences.h"
#include "engine/model/Group.h"
#include "engine/kernels/HighResolutionCounter.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/modules/ModulatorRecords.h"
#include "engine/model/Zone.h"
#include "samples/core/Sample.h"
#include "voice/SincTable.h"

#include <algorithm>
#include <cmath>

namespace {

enum StartTimeTarget : int16_t {
    TargetVolume = 2,
    TargetPan = 3,
    TargetTune = 6,
    TargetLoopStart = 7,
    TargetLoopLength = 8,
    TargetPlayPosition = 70,
};

constexpr float Ln2 = 0.6931472f;
constexpr int32_t MinimumLoopFrames = 5;

// A value -1..1 moved by a start-time source of amount a and intensity k.
float MoveBipolar(float x, float a, float k, bool table)
{
    float q = 0.5f * x + 0.5f;
    float r;
    if (!table)
        r = a >= 0.0f ? q + k * (1.0f - q) * a : q + k * q * a;
    else
        r = std::clamp(k * a < 0.0f ? q + k * q * a : q + k * (1.0f - q) * a, -1.0f, 1.0f);
    return 2.0f * r - 1.0f;
}

float VolumeFactor(float a, float k, bool table)
{
    if (table)
        return std::max(a * k + 1.0f, 0.0f);
    return a >= 0.0f ? 1.0f - (1.0f - k) * a : 1.0f + a * k;
}

float TuneFactor(float a, float k, bool table)
{
    if (table)
        return float(std::exp2(double(a) * double(k)));
    float x = a * k * Ln2;
    if (std::fabs(x) < 0.00001f)
        return 1.0f;
    float x2 = x * x, x3 = x2 * x;
    return 1.0f + x + x2 / 2.0f + x3 / 6.0f + x2 * x2 / 24.0f + x3 * x2 / 120.0f + x3 * x3 / 720.0f;
}

// The cross-fade gain of a value near an edge of its range.
float EdgeGain(int32_t value, int32_t low, int32_t high, int32_t lowWidth, int32_t highWidth)
{
    float g = 1.0f;
    if (lowWidth > 0 && value - low < lowWidth)
        g = float(value - low + 1) / float(lowWidth + 1);
    if (highWidth > 0 && high - value < highWidth)
        g *= float(high - value + 1) / float(highWidth + 1);
    return g;
}

// The zero crossing of the sample next to a position of a voice playing in
// direction, by the search mode; the position itself without crossings.
int32_t SnapToCrossing(const Sample& sample, int32_t position, int32_t direction, int32_t mode)
{
    const SliceList& crossings = sample.zeroCrossings.markers;
    if (!crossings.Exists() || crossings.GetCount() <= 0)
        return position;
    const int32_t frames = sample.frameCount;
    int32_t frame = direction > 0 ? position : frames - position;
    if (direction < 0 && mode != SliceNearest)
        mode = mode == SliceUpper ? SliceLower : SliceUpper;
    int32_t index = crossings.FindMarker(frame, mode);
    if (index < 0)
        return position;
    int32_t found = crossings.GetPosition(index);
    return direction > 0 ? found : frames - found;
}

} // namespace

bool Engine::PrepareVoice(Voice& voice, int32_t zoneIndex, int32_t address)
{
    Instrument* instrument = rack.GetInstrument(address);
    Zone* zone = instrument != nullptr ? instrument->GetZone(zoneIndex) : nullptr;
    Group* group = zone != nullptr ? instrument->GetGroup(zone->groupIndex) : nullptr;
    Sample* sample = zone != nullptr ? zone->sample : nullptr;
    if (group == nullptr || sample == nullptr || (!sample->HasData() && !sample->IsPurged()))
        return false;
    const int32_t frames = sample->frameCount;
    // A sample without frames has nothing to play.
    if (frames <= 0)
        return false;

    voice.sample = sample;
    voice.loopTable = zone->loops;
    SincTablePair tables = SincTablesForQuality(
        VoiceInterpolationQuality(group->interpQuality, offline, GetPreferences().interpQualityOffline));
    voice.interpolationTables[0] = tables.down;
    voice.interpolationTables[1] = tables.up;
    voice.voiceGroup = int16_t(group->voiceGroup);
    const VoiceGroup* voiceGroup = instrument->GetVoiceGroup(group->voiceGroup);
    voice.exclusionGroup = int16_t(voiceGroup != nullptr ? voiceGroup->exclusionGroup : -1);
    voice.pitchFactor = group->keyTracking ? float(std::exp2(double(voice.key - zone->rootKey) / 12.0)) : 1.0f;

    // The note's static modulation goes into the group's objects, which the
    // voice copies when it starts.
    group->ApplyStaticModulation(false);
    float startShift = group->playPosOffset.offset;
    float loopStartShift = group->loopOffset.offsetLoopStart;
    float loopLengthShift = group->loopOffset.offsetLoopLength;
    // The editor shows a start-time value only where a source moved it.
    bool volumeMoved = false, panMoved = false, tuneMoved = false;
    for (int32_t i = 0; i < Group::ExtModCount; ++i) {
        const ExtMod* source = group->GetExtMod(i);
        if (source == nullptr || source->active == 0)
            continue;
        bool startKind = source->source == ExtModSourceKeyPos || source->source == ExtModSourceVelocity ||
                         source->source == ExtModSourceReleaseVelocity ||
                         source->source == ExtModSourceRlsTrigCounter;
        float a = group->modulationState[i].value;
        bool table = source->useModTable != 0;
        for (int32_t t = 0; t < std::clamp(source->targetCount, 0, ModTargetCount); ++t) {
            const ModTarget& target = source->targets[t];
            if (target.target == 0 || (target.target != TargetPlayPosition && !startKind))
                continue;
            float k = target.intensity;
            switch (target.target) {
            case TargetVolume: {
                float f = VolumeFactor(a, k, table);
                voice.volume *= f * f * f;
                volumeMoved = true;
                break;
            }
            case TargetPan:
                voice.pan = MoveBipolar(voice.pan, a, k, table);
                panMoved = true;
                break;
            case TargetPlayPosition:
                startShift = MoveBipolar(startShift, a, k, table);
                break;
            case TargetLoopStart:
                loopStartShift = MoveBipolar(loopStartShift, a, k, table);
                break;
            case TargetLoopLength:
                loopLengthShift = MoveBipolar(loopLengthShift, a, k, table);
                break;
            case TargetTune:
                voice.tuneFactor *= TuneFactor(a, k, table);
                tuneMoved = true;
                break;
            default:
                break;
            }
        }
    }
    if (FocusMonitor* monitor = GetFocusMonitor(voice)) {
        if (volumeMoved)
            monitor->volume.Set(voice.volume);
        if (panMoved)
            monitor->pan.Set(voice.pan);
        if (tuneMoved)
            monitor->pitch.Set(voice.tuneFactor);
    }

    int32_t velocity = voice.note != nullptr ? voice.note->velocity : 0;
    float gain = EdgeGain(voice.key, zone->lowKey, zone->highKey, zone->fadeLowKey, zone->fadeHighKey) *
                 EdgeGain(velocity, zone->lowVelocity, zone->highVelocity, zone->fadeLowVelo, zone->fadeHighVelo);
    voice.volume = gain * zone->zoneVolume * voice.volume;
    voice.pan = std::clamp(zone->zonePan + voice.pan, -1.0f, 1.0f);

    bool reverse = group->reverse != 0 && group->playbackMode.type == 0;
    voice.direction = reverse ? -1 : 1;
    voice.position = reverse ? -zone->sampleEnd : zone->sampleStart;
    voice.endBound = std::clamp(reverse ? -zone->sampleStart : zone->sampleEnd, -frames, 0);
    voice.startBound = std::clamp(reverse ? -zone->sampleEnd : zone->sampleStart, 0, frames);

    if (sample->IsPurged()) {
        voice.position = sample->streamed ? sample->streamStart : 0;
    } else if (!sample->streamed) {
        double shifted = std::trunc(double(voice.position) + double(startShift) * double(frames));
        voice.position = int32_t(std::clamp(shifted, 0.0, double(frames - 1)));
        if (group->playPosOffset.snapToZero)
            voice.position =
                std::clamp(SnapToCrossing(*sample, voice.position, voice.direction, SliceNearest), 0, frames - 1);
    }

    // The first loop that plays before the playback end; a sample too short
    // for a loop plays without one.
    voice.currentLoop = Voice::NoLoop;
    for (int32_t i = 0; i < Voice::NoLoop && frames >= MinimumLoopFrames; ++i) {
        const SampleLoop& loop = zone->loops[i];
        if (loop.mode == SampleLoopOff || voice.BoundsOf(loop).start >= int64_t(frames) + voice.endBound)
            continue;
        if (sample->streamed && (loop.mode == SampleLoopUntilEnd || loop.mode == SampleLoopUntilRelease) &&
            voice.position > voice.BoundsOf(loop).start)
            continue;
        voice.currentLoop = i;
        break;
    }
    voice.ApplyCurrentLoop();
    // The group keeps its snapping on only while the sample holds its
    // crossings; the kernel snaps modulated loop points to the same list.
    voice.loopSnapToZero = group->loopOffset.snapToZero;
    voice.zeroCrossings = &sample->zeroCrossings.markers;
    const SampleLoop& current = voice.CurrentLoopRecord();
    if (current.mode == SampleLoopUntilEnd || current.mode == SampleLoopUntilRelease) {
        // The shifted loop is held inside the sample: at least 4 frames from
        // a start no later than 5 frames before the end, ending on the last
        // frame at the latest.
        int64_t start = int64_t(voice.loopStart) + int64_t(double(loopStartShift) * double(frames));
        start = std::clamp<int64_t>(start, 0, frames - MinimumLoopFrames);
        if (voice.loopSnapToZero)
            start = std::clamp(SnapToCrossing(*sample, int32_t(start), voice.direction, SliceNearest), 0,
                               frames - MinimumLoopFrames);
        // The length is laid from the start as snapped: moving the start to
        // a crossing moves the whole loop, never shortens it.
        int64_t end = start + voice.loopLength + int64_t(double(loopLengthShift) * double(frames));
        if (voice.loopSnapToZero)
            end = SnapToCrossing(*sample, int32_t(std::clamp<int64_t>(end, 0, frames - 1)), voice.direction,
                                 SliceUpper);
        voice.loopStart = int32_t(start);
        voice.loopLength = int32_t(std::clamp<int64_t>(end - start, 4, frames - start));
        // The loop set up here stands: a pass marker left set would make the
        // kernel take the loop's record over it.
        for (int32_t i = 0; i < Zone::LoopCount; ++i)
            zone->loops[i].changed = 0;
    }
    return true;
}

bool Engine::StartVoicePlayback(Voice& voice, bool streamed)
{
    // A sample a purge has claimed is no longer the pool's to play.
    if (!samplePool.VoiceStarted(voice.sample))
        return false;
    voice.dfd.ringLength = 0;
    if (streamed && !AllocateStreamBuffers(voice)) {
        samplePool.VoiceEnded(voice.sample);
        return false;
    }
    if (!voice.preview) {
        int32_t slotIndex = voice.instrumentAddress / InstrumentRack::ProgramCount;
        if (InstrumentSlot* slot = rack.GetSlot(slotIndex))
            slot->BeginVoice();
        ++playedVoices;
        ++playedVoicesPerSlot[slotIndex];
        ++playedVoicesPerAddress[voice.instrumentAddress];
        if (Group* group = voice.group) {
            if (group->activeVoiceCount <= 0) {
                group->startVolume = group->volume;
                group->startPan = group->pan;
                group->startTune = group->tune;
            }
            group->AddActiveVoice();
        }
        SetUpVoiceModules(voice);
        if (Instrument* instrument = voice.instrument) {
            if (VoiceGroup* voiceGroup = instrument->GetVoiceGroup(voice.voiceGroup))
                ++voiceGroup->voiceCount;
            ++instrument->activeVoiceCount;
            if (voice.outputOverride < 0)
                ++instrument->slotUseCount;
        }
    }
    if (voicePool.GetCount() == 1)
        noVoicesEvent.WaitFor(0);
    voice.state = VoicePlaying;
    voice.inUse = 1;
    voice.keyHeld = 1;
    return true;
}

bool Engine::AllocateStreamBuffers(Voice& voice)
{
    Sample* sample = voice.sample;
    if (sample == nullptr || sample->frameCount <= 0)
        return false;
    if (sample->IsPurged())
        return true;
    StreamBufferMap& map = streamBuffers;
    const int32_t capacity = std::min(map.capacity, StreamBufferMap::MaxBuffers);
    const int32_t channels = std::min(sample->channelCount, Voice::StreamChannels);
    for (int32_t c = 0; c < channels; ++c) {
        int32_t found = -1;
        for (int32_t i = 0; i < capacity && found < 0; ++i) {
            int32_t n = (map.searchIndex + i) % capacity;
            if ((map.taken[n >> 5] >> (n & 31) & 1) == 0)
                found = n;
        }
        if (found < 0) {
            // The voice does not start: the buffers it took go back.
            map.overflow = true;
            dfdVoiceFailed.store(true, std::memory_order_relaxed);
            ReleaseStreamBuffers(voice, c);
            return false;
        }
        map.taken[found >> 5] |= 1u << (found & 31);
        map.searchIndex = (found + 1) % capacity;
        voice.streamBufferNumbers[c] = int16_t(found);
        voice.streamBuffers[c] = map.base + 64 + int64_t(found) * (128 + map.segmentBytes);
    }
    // Ring index 0 holds the first frame after the resident head.
    const int32_t bytesPerSample = sample->format == SampleFormatInt24   ? 3
                                   : sample->format == SampleFormatFloat ? 4
                                                                         : 2;
    const int32_t ringFrames = map.segmentBytes / bytesPerSample;
    const int32_t head = sample->WithBufferSet(
        [](const auto& set) { return set.GetCount() > 0 ? set.GetElement(0)->FrameCount() : 0; }, 0);
    DfdStream& stream = voice.dfd;
    stream.Reset();
    stream.ringLength = ringFrames;
    if (ringFrames > 0) {
        int64_t offset = (int64_t(ringFrames) - head - sample->streamStart) % ringFrames;
        stream.ringOffset = int32_t(offset < 0 ? offset + ringFrames : offset);
    }
    stream.StampRequest(ReadHighResolutionCounter());
    stream.serviceActive.store(1, std::memory_order_release);
    return true;
}

void Engine::ReleaseStreamBuffers(Voice& voice, int32_t channels)
{
    for (int32_t c = 0; c < std::min(channels, Voice::StreamChannels); ++c) {
        int32_t n = voice.streamBufferNumbers[c];
        if (n < 0 || n >= StreamBufferMap::MaxBuffers)
            continue;
        streamBuffers.taken[n >> 5] &= ~(1u << (n & 31));
        streamBuffers.searchIndex = n;
        voice.streamBufferNumbers[c] = -1;
        voice.streamBuffers[c] = nullptr;
    }
    voice.dfd.ringLength = 0;
}
