#pragma once
// An engine that sounds, built in the test: a host, the default outputs,
// one instrument in rack slot 0 (a single program on output "st. 1" at unity
// volume) with one group, and samples made in memory, written as WAV files
// and loaded through the engine's sample pool. MIDI is played into it chunk
// by chunk as the plug-in does (input dispatch, event processing, the writes
// those kept, block), and host channels 0 and 1 are collected.

#include "VantrelUI/base/Preferences.h"
#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/modules/ModulatorRecords.h"
#include "engine/model/Zone.h"
#include "gp/src/Paths/Path.h"
#include "samples/core/Sample.h"
#include "tests/engine/EngineFixture.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/LockCounter.h"
#include "voice/VoiceStep.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

struct MidiEvent {
    int32_t frame;
    uint8_t status, data1, data2;
};

inline MidiEvent NoteOn(int32_t frame, int32_t key, int32_t velocity = 100)
{
    return {frame, 0x90, uint8_t(key), uint8_t(velocity)};
}
inline MidiEvent NoteOff(int32_t frame, int32_t key) { return {frame, 0x80, uint8_t(key), 64}; }

// The master tuning while the scope lasts, then 440 Hz again. Every block
// takes the module's tuning factor from the preference; the scope puts the
// factor back with the preference, so that voices rendered after it without
// a block of an engine (kernels a test drives itself) play untuned.
class MasterTuningScope {
public:
    static constexpr int32_t Standard = 2000;

    explicit MasterTuningScope(int32_t tune = Standard) { Set(tune); }
    ~MasterTuningScope() { Set(Standard); }
    MasterTuningScope(const MasterTuningScope&) = delete;
    MasterTuningScope& operator=(const MasterTuningScope&) = delete;

    void Set(int32_t tune)
    {
        GetPreferences().masterTuneFactor = Preferences::TuneFactor(tune);
        MasterTuningFactor.store(GetPreferences().GetMasterTuneFactor());
    }
};

// Host channels 0 and 1 of a rendering.
struct StereoOut {
    std::vector<float> left, right;
};

class SoundingEngine {
public:
    explicit SoundingEngine(int32_t rate = 44100) : engine(MakeEngine())
    {
        // A loaded machine must not make the overload protection kill
        // voices of a test.
        GetPreferences().overloadVoiceKillMode = 0;
        engine->SetSampleRate(rate);
        engine->SetHostObject(&host);
        engine->rack.SetDefaultOutputs();
        instrument = AddInstrument(*engine, 0);
        instrument->volume = 1.0f;
        instrument->pan = 0.0f;
        engine->rack.GetSlot(0)->SetOutput(0, true);
        instrument->EnsureGroup();
        group = instrument->GetGroup(0);
        // A new group routes nothing and plays at half volume: this one
        // routes its two channels one to one at unity, so a stored value
        // sounds as itself.
        group->volume = 1.0f;
        group->channelCount = 2;
        group->ResetOutputRouting();
        folder = std::string(VANTREL_TEST_BINARY_DIR) + "/sounding-" + std::to_string(getpid()) + "-" +
                 std::to_string(serial++);
        std::filesystem::create_directories(folder);
    }
    ~SoundingEngine()
    {
        engine.reset();
        GetPreferences().overloadVoiceKillMode = 1;
        std::filesystem::remove_all(folder);
    }

    // A float sample of frames frames at the rate (0: the engine's) whose
    // channel c holds value(frame, c), written as a WAV file and loaded
    // through the engine's pool.
    Sample* LoadSample(int32_t channels, int32_t frames, const std::function<float(int32_t, int32_t)>& value,
                       int32_t rate = 0)
    {
        return Load(channels, frames, 32, rate, [&](uint8_t* p, int32_t f, int32_t c) {
            FloatSamples::Encode(p, value(f, c));
        });
    }
    // A sample whose channel c holds the 16-bit value(frame, c), stored with
    // bits bits: v, v << 8, or v / 32768 as a float, all of which play as
    // the same float.
    Sample* LoadStoredSample(int32_t channels, int32_t frames, int32_t bits,
                             const std::function<int16_t(int32_t, int32_t)>& value)
    {
        return Load(channels, frames, bits, 0, [&](uint8_t* p, int32_t f, int32_t c) {
            int16_t v = value(f, c);
            if (bits == 16) {
                p[0] = uint8_t(v);
                p[1] = uint8_t(uint16_t(v) >> 8);
            } else if (bits == 24) {
                uint32_t wide = uint32_t(int32_t(v) * 256);
                p[0] = uint8_t(wide);
                p[1] = uint8_t(wide >> 8);
                p[2] = uint8_t(wide >> 16);
            } else {
                FloatSamples::Encode(p, float(v) / 32768.0f);
            }
        });
    }

    // A zone of group g on keys low..high, velocities 0..127, playing the
    // sample with its root key; the key map is rebuilt. The samples made
    // here stay referenced by the fixture until the engine ends.
    Zone* AddZone(Sample* sample, int32_t low, int32_t high, int32_t root, int32_t g = 0)
    {
        int32_t index = instrument->AddZone(g);
        Zone* zone = instrument->GetZone(index);
        // Each zone holds its own reference, as a loaded patch's zones do.
        zone->sample = engine->samplePool.AddReference(sample);
        zone->lowKey = int16_t(low);
        zone->highKey = int16_t(high);
        zone->rootKey = int16_t(root);
        zone->lowVelocity = 0;
        zone->highVelocity = 127;
        instrument->RebuildKeyMap();
        return zone;
    }
    // Loop i of the zone, playing from start for length frames until the
    // end (count 0: endlessly).
    static void SetLoop(Zone& zone, int32_t i, int32_t start, int32_t length, uint8_t mode = SampleLoopUntilEnd,
                        int32_t count = 0)
    {
        SampleLoop& loop = zone.loops[i];
        loop.mode = mode;
        loop.loopStart = start;
        loop.loopLength = length;
        loop.loopCount = count;
    }

    // An envelope record in internal modulator slot i of the group, acting
    // on the volume with intensity 1; the group's envelopes are rebuilt.
    IntMod& AddVolumeEnvelope(int32_t i, int32_t type)
    {
        IntMod*& record = group->intMods[i];
        if (record == nullptr)
            record = NewModelObject<IntMod>();
        record->Reset();
        record->kind = IntModEnvelope;
        record->envelope.type = type;
        record->targets[0].target = 2;
        record->targets[0].targetObjIdx = -1;
        record->targets[0].intensity = 1.0f;
        record->targetCount = 1;
        return *record;
    }
    void RebuildModulators() { group->RebuildDspObjects(true); }

    // A note on the instrument at address 0, ready for voice start.
    NoteRecord& NewNote(int32_t key = 60, int32_t velocity = 100)
    {
        NoteRecord* note = engine->notePool.Allocate();
        note->Reset();
        note->key = int16_t(key);
        note->velocity = int16_t(velocity);
        note->address = 0;
        return *note;
    }
    // Starts the note's voice through the engine's voice start; answers it.
    Voice& StartVoiceOf(NoteRecord& note)
    {
        engine->StartVoice(0, 0, note, -1, -1);
        return *engine->voicePool.GetTail();
    }

    // Renders total frames with the events at their frames, in blocks of
    // the sizes given (taken in turn); answers host channels 0 and 1.
    StereoOut Play(std::vector<MidiEvent> events, int32_t total, const std::vector<int32_t>& blocks = {1024})
    {
        std::vector<std::vector<float>> host = PlayHost(std::move(events), total, blocks, 2);
        return {std::move(host[0]), std::move(host[1])};
    }

    // As Play, answering the first channels host channels.
    std::vector<std::vector<float>> PlayHost(std::vector<MidiEvent> events, int32_t total,
                                             const std::vector<int32_t>& blocks, int32_t channels)
    {
        std::stable_sort(events.begin(), events.end(),
                         [](const MidiEvent& a, const MidiEvent& b) { return a.frame < b.frame; });
        std::vector<std::vector<float>> out(static_cast<size_t>(channels));
        for (std::vector<float>& channel : out)
            channel.reserve(size_t(total));
        std::vector<float> host[Engine::HostOutputCount];
        float* pointers[Engine::HostOutputCount] = {};
        for (int32_t h = 0; h < channels; ++h) {
            host[h].assign(Engine::MaxBlockFrames, 0.0f);
            pointers[h] = host[h].data();
        }
        // The thread that plays is the audio thread from the first event
        // processing on, as a render call of the plug-in makes it.
        engine->CaptureAudioThread();
        size_t next = 0;
        for (int32_t done = 0, b = 0; done < total; ++b) {
            int32_t frames = std::min(blocks[size_t(b) % blocks.size()], total - done);
            long allocations = AllocationCount();
            for (int32_t order = 0; next < events.size() && events[next].frame < done + frames; ++next, ++order) {
                const MidiEvent& e = events[next];
                engine->ReceiveMidiEvent(e.status, e.data1, e.data2, 0,
                                         std::max(e.frame - done, 0) * 1024 + order);
            }
            engine->FlushControllerChanges();
            engine->DispatchDueInputEvents(frames);
            engine->ProcessEvents(frames);
            engine->MakeDeferredWrites();
            long locks = LockCount();
            CountLocks(true);
            engine->ProcessBlock(pointers, 0, frames);
            CountLocks(false);
            locksInBlocks += LockCount() - locks;
            allocationsInEngine += AllocationCount() - allocations;
            for (int32_t h = 0; h < channels; ++h)
                out[size_t(h)].insert(out[size_t(h)].end(), host[h].begin(), host[h].begin() + frames);
            done += frames;
        }
        return out;
    }

    std::unique_ptr<Engine> engine;
    RecordingHost host;
    // What the engine's calls of Play allocated, and the locks its blocks
    // took.
    long allocationsInEngine = 0;
    long locksInBlocks = 0;
    Instrument* instrument = nullptr;
    Group* group = nullptr;
    std::string folder;

private:
    // A sample of the stored format of bits whose frames store writes.
    Sample* Load(int32_t channels, int32_t frames, int32_t bits, int32_t rate,
                 const std::function<void(uint8_t*, int32_t, int32_t)>& store)
    {
        Sample source;
        source.sampleRate = rate > 0 ? rate : int32_t(engine->GetSampleRate());
        int32_t format = bits == 32 ? SampleFormatFloat : bits == 24 ? SampleFormatInt24 : SampleFormatInt16;
        EXPECT_EQ(0, source.AllocateData(format, channels, frames));
        int32_t bytes = bits / 8;
        for (int32_t c = 0; c < channels; ++c) {
            uint8_t* data = source.WithBufferSet(
                [&](auto& set) { return set.GetElement(uint32_t(c))->GetFramePointer(); }, (uint8_t*)nullptr);
            for (int32_t f = 0; f < frames; ++f)
                store(data + int64_t(f) * bytes, f, c);
        }
        std::string file = folder + "/sample" + std::to_string(files++) + ".wav";
        EXPECT_EQ(0, source.WriteWav(NativePath(file), bits, nullptr, false));
        Sample* sample = engine->samplePool.Acquire(NativePath(file), 0, 0, false, 0);
        EXPECT_NE(sample, nullptr);
        return sample;
    }

    int32_t files = 0;
    static inline int32_t serial = 0;
};
