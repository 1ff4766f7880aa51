#pragma once
// Two sounding instruments with effect chains: the fixture's instrument in
// rack slot 0 (MIDI channel 1, output "st. 1") and a second one in slot 1
// (MIDI channel 2, output "st. 2"), each playing a click (one frame of 1.0)
// on every key; the convolution library bound, and a response file of a
// single unit frame, so that a convolution passes its input on delayed by
// exactly its block size. The engine starts at 44.1 kHz unless another rate
// is given; the click and the response are made at that rate. Renders
// collect the first host channels.

#include "effects/convolution/ConvolutionExtension.h"
#include "effects/base/ModuleClassId.h"
#include "engine/modules/EffectSlot.h"
#include "engine/model/GroupSubRecords.h"
#include "tests/engine/SoundingEngine.h"

#include <cmath>
#include <string>
#include <vector>

class ChainRig : public SoundingEngine {
public:
    static constexpr int32_t HostChannels = 12;

    explicit ChainRig(int32_t rate = 44100) : SoundingEngine(rate)
    {
        UnloadConvolutionExtension();
        EXPECT_EQ(1, LoadConvolutionExtensionFrom(VANTREL_DFD_LIBRARY_FOLDER));
        second = AddInstrument(*engine, 128);
        second->volume = 1.0f;
        second->pan = 0.0f;
        engine->rack.GetSlot(1)->SetOutput(1, true);
        second->EnsureGroup();
        Group& group = *second->GetGroup(0);
        group.volume = 1.0f;
        group.channelCount = 2;
        group.ResetOutputRouting();
        click = LoadSample(1, 4000, [](int32_t f, int32_t) { return f == 0 ? 1.0f : 0.0f; });
        AddZone(click, 0, 127, 60);
        int32_t index = second->AddZone(0);
        Zone* zone = second->GetZone(index);
        zone->sample = engine->samplePool.AddReference(click);
        zone->lowKey = 0;
        zone->highKey = 127;
        zone->rootKey = 60;
        zone->lowVelocity = 0;
        zone->highVelocity = 127;
        second->RebuildKeyMap();
        unitResponse = folder + "/unit.wav";
        WriteTestWav(unitResponse, uint32_t(engine->GetSampleRate()), 1, {32767, 0, 0, 0});
    }
    ~ChainRig()
    {
        // The objects go with the engine; the library after them.
        engine.reset();
        UnloadConvolutionExtension();
    }

    // The record of a chain slot, made on first use, of a type (and filter
    // subtype).
    static EffectSlot& Put(EffectSlot*& record, int32_t type, int32_t subtype = 0)
    {
        ProvideEffectSlot(record);
        record->effectType = type;
        record->filter.type = subtype;
        return *record;
    }
    // A convolution of the unit response with a block size.
    EffectSlot& PutConvolution(EffectSlot*& record, int32_t blockSize)
    {
        EffectSlot& slot = Put(record, EffectConvolution);
        slot.irc.irFile = NativePath(unitResponse);
        slot.irc.convolutionBlockSize = blockSize;
        return slot;
    }
    static EffectSlot& PutOutput(EngineOutputChannel& output, int32_t i, int32_t type, int32_t subtype = 0)
    {
        EffectSlot& slot = output.effects[i];
        slot.SetDefaults();
        slot.effectType = type;
        slot.filter.type = subtype;
        return slot;
    }
    void RebuildAll()
    {
        for (Instrument* i : {instrument, second}) {
            i->RebuildInsertEffects(false);
            i->RebuildSendEffects(false);
        }
        engine->rack.SyncOutputs(false, false);
    }

    // Renders total frames in blocks of the sizes given (taken in turn),
    // the events at their frames, as the plug-in does; answers the first
    // HostChannels host channels. Counts what the blocks allocate and the
    // locks their rendering takes.
    std::vector<std::vector<float>> Render(std::vector<MidiEvent> events, int32_t total,
                                           const std::vector<int32_t>& blocks)
    {
        std::stable_sort(events.begin(), events.end(),
                         [](const MidiEvent& a, const MidiEvent& b) { return a.frame < b.frame; });
        std::vector<std::vector<float>> out(HostChannels);
        std::vector<float> host[HostChannels];
        float* pointers[Engine::HostOutputCount] = {};
        for (int32_t h = 0; h < HostChannels; ++h) {
            host[h].assign(Engine::MaxBlockFrames, 0.0f);
            pointers[h] = host[h].data();
        }
        // The thread that plays is the audio thread from the first event
        // processing on, as a render call of the plug-in makes it.
        engine->CaptureAudioThread();
        size_t next = 0;
        for (int32_t done = 0, b = 0; done < total; ++b) {
            int32_t frames = std::min(blocks[size_t(b) % blocks.size()], total - done);
            for (int32_t order = 0; next < events.size() && events[next].frame < done + frames; ++next, ++order) {
                const MidiEvent& e = events[next];
                engine->ReceiveMidiEvent(e.status, e.data1, e.data2, 0, (e.frame - done) * 1024 + order);
            }
            long allocations = AllocationCount();
            engine->DispatchDueInputEvents(frames);
            engine->ProcessEvents(frames);
            long locks = LockCount();
            CountLocks(true);
            engine->ProcessBlock(pointers, 0, frames);
            CountLocks(false);
            locksInBlocks += LockCount() - locks;
            allocationsInEngine += AllocationCount() - allocations;
            ++blocksRendered;
            for (int32_t h = 0; h < HostChannels; ++h)
                out[size_t(h)].insert(out[size_t(h)].end(), host[h].begin(), host[h].begin() + frames);
            done += frames;
        }
        return out;
    }

    Instrument* second = nullptr;
    Sample* click = nullptr;
    std::string unitResponse;
    long blocksRendered = 0;
};

// The first frame at or above the threshold in magnitude; -1 for none.
inline int32_t FirstSound(const std::vector<float>& x, float threshold = 1e-3f)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) >= threshold)
            return int32_t(i);
    return -1;
}
