// Bytes become the field values of a group's records (finite floats, every
// kind, source and target tag, object indexes in and out of range, playback
// modes and insert types) and the group's and zone's tunes (any finite
// value, 0 included: the tone machine's grains then repeat as slowly as they
// can); the group is rebuilt twice (the second time with a reorder request)
// around notes that start, render 8 blocks and release. Nothing may hang,
// read or write out of range, overflow, or leave the voice-copy size behind
// the objects.

#include "engine/core/Engine.h"
#include "engine/modules/EffectSlot.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Instrument.h"
#include "engine/modules/ModulatorRecords.h"
#include "engine/kernels/ModelAllocation.h"
#include "engine/model/Zone.h"
#include "programs/startup/EngineStartup.h"
#include "samples/core/Sample.h"

#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Spends the input bytes in one fixed order as field values for group 0 of an engine that lives as
// long as the process. The entry point fills modulators, inserts, playback mode and tunes,
// rebuilds the group's DSP objects, and plays a note through Render before and after a reorder.
// Whatever a run does not overwrite carries over from the run before. An added or moved read
// shifts the meaning of all later bytes, so saved inputs then decode differently.
class RecordBytes {
public:
    RecordBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    // Past the end it yields 0 for ever, so short inputs still fill every field. An empty input
    // therefore deletes each modulator, as 0 % 3 is 0.
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    // Both bounds are inclusive. Small(-1, 6) has 8 values, so byte 10 gives 10 % 8 = 2 and
    // returns 1.
    int32_t Small(int32_t low, int32_t high) { return low + int32_t(Byte()) % (high - low + 1); }
    // A finite float: any bit pattern that is a number, else a value in
    // [low, high].
    float Finite(float low, float high)
    {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i)
            w = w << 8 | Byte();
        float f;
        std::memcpy(&f, &w, sizeof f);
        // A pattern is taken as it stands only when its low two bits are clear, and then low and
        // high do not limit it: 3F 80 00 00 gives 1.0 for whatever range was asked. Callers must
        // not rely on the range.
        if ((w & 3) == 0 && std::isfinite(f))
            return f;
        // The top 24 bits are scaled, so FF FF FF FF gives high and 00 00 00 01 gives low. An
        // infinity lands here too: 7F 80 00 00 over 0 to 300 gives about 149.4.
        return low + (high - low) * float(w >> 8) / float(0xffffff);
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

void FillTargets(RecordBytes& bytes, ModTarget* targets, int32_t& count)
{
    // The count is drawn apart from the array size and may be -1, so the rebuild also meets counts
    // that do not match the targets. All targets are filled regardless, which keeps the number of
    // bytes used constant.
    count = bytes.Small(-1, 17);
    for (int32_t t = 0; t < ModTargetCount; ++t)
        targets[t] = {int16_t(bytes.Small(0, 130)), int16_t(bytes.Small(-2, 17)), bytes.Finite(-2.0f, 2.0f)};
}

struct GroupFuzzing {
    GroupFuzzing()
    {
        StartEngineServices();
        engine = std::make_unique<Engine>();
        // The host's MIDI reaches the engine, and the instrument plays to
        // an output, so that the notes start voices.
        engine->SetHostMidiInputs();
        engine->SetSampleRate(44100);
        engine->rack.SetDefaultOutputs();
        engine->rack.CreateInstrument(0, false);
        instrument = engine->rack.GetInstrument(0);
        instrument->EnsureGroup();
        Sample source;
        source.sampleRate = 44100;
        source.AllocateData(SampleFormatInt16, 1, 4000);
        // The process id keeps fuzzers running side by side from overwriting each other's file. It
        // is unlinked only after Acquire has been given the path.
        std::string file = "/tmp/group-rebuild-fuzz-" + std::to_string(getpid()) + ".wav";
        Path path;
        path.SetFromNativeText(file.c_str());
        source.WriteWav(path, 16, nullptr, false);
        Sample* sample = engine->samplePool.Acquire(path, 0, 0, false, 0);
        unlink(file.c_str());
        // Grain marks every 400 frames, for the tone and time machines.
        sample->grains.markers.Reset(11, 4000);
        // Eleven marks bound ten slices: mark 0 is at frame 0 and mark 10 at 4000, the end of the
        // sample.
        for (int32_t k = 0; k <= 10; ++k)
            sample->grains.markers.SetSlicePosition(k, 400 * k);
        int32_t index = instrument->AddZone(0);
        zone = instrument->GetZone(index);
        zone->sample = engine->samplePool.AddReference(sample);
        // The zone spans the whole keyboard, so any key Render picks falls inside it. The key map
        // is rebuilt after the ranges are set.
        zone->lowKey = 0;
        zone->highKey = 127;
        zone->highVelocity = 127;
        instrument->RebuildKeyMap();
    }

    std::unique_ptr<Engine> engine;
    Instrument* instrument = nullptr;
    Zone* zone = nullptr;
};

GroupFuzzing& FuzzState()
{
    // Built on the first call and reused, since starting an engine for every input would be slow.
    static GroupFuzzing state;
    return state;
}

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

void Render(Engine& engine, int32_t blocks, uint8_t key)
{
    std::vector<float> left(512), right(512);
    float* outputs[Engine::HostOutputCount] = {left.data(), right.data()};
    for (int32_t b = 0; b < blocks; ++b) {
        // Velocity stays within 1 to 127 (key 126 gives 127, key 127 gives 1), because a MIDI
        // note-on with velocity 0 means note-off.
        if (b == 0)
            engine.ReceiveMidiEvent(0x90, key, uint8_t(1 + key % 127), 0, 0);
        // With 4 blocks the note is released at block 2, leaving two blocks to render its release.
        if (b == blocks / 2)
            engine.ReceiveMidiEvent(0x80, key, 64, 0, 0);
        // The key serves as both bend bytes, so the bend differs by key: 64 gives 64 * 128 + 64 =
        // 8256, just above the centre of 8192.
        engine.ReceiveMidiEvent(0xe0, key, key, 0, 0);
        engine.DispatchDueInputEvents(512);
        engine.ProcessEvents(512);
        engine.ProcessBlock(outputs, 0, 512);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    GroupFuzzing& state = FuzzState();
    Engine& engine = *state.engine;
    Group& group = *state.instrument->GetGroup(0);
    RecordBytes bytes(data, size);

    for (int32_t i = 0; i < Group::IntModCount; ++i) {
        if (bytes.Byte() % 3 == 0) {
            DeleteModelObjectAt(group.intMods[i]);
            continue;
        }
        // The slot may have been emptied by an earlier run, so this must yield a record either
        // way.
        IntMod& record = *ProvideIntMod(group.intMods[i]);
        record.kind = bytes.Small(0, 7);
        // One byte sets the type in all five sub-records, so whichever one the kind selects has a
        // fuzzed type, -1 included.
        record.lfo.type = record.envelope.type = record.arpegg.type = record.envFollow.type = record.glide.type =
            bytes.Small(-1, 6);
        record.retrigger = bytes.Byte() & 1;
        record.frequency = bytes.Finite(0.0f, 300.0f);
        record.pulseWidth = bytes.Finite(0.0f, 1.0f);
        record.envelope.attack = bytes.Finite(0.0f, 20000.0f);
        record.envelope.releaseEnd = bytes.Small(-2, 33);
        record.envelope.loopStart = bytes.Small(-2, 33);
        record.envelope.loopEnd = bytes.Small(-2, 33);
        record.arpegg.numSteps = bytes.Small(-1, 40);
        record.envFollow.attack = bytes.Finite(0.0f, 1000.0f);
        record.envFollow.adaptionSpeed = bytes.Finite(0.0f, 1.0f);
        record.glide.coef = bytes.Finite(0.0f, 30000.0f);
        FillTargets(bytes, record.targets, record.targetCount);
    }
    for (int32_t i = 0; i < Group::ExtModCount; ++i) {
        if (bytes.Byte() % 3 == 0) {
            DeleteModelObjectAt(group.extMods[i]);
            continue;
        }
        ExtMod& record = *ProvideExtMod(group.extMods[i]);
        record.active = bytes.Small(0, 2);
        record.source = uint8_t(bytes.Small(0, 10));
        record.ccNumber = bytes.Byte();
        record.useModTable = bytes.Byte() & 1;
        record.modTableValid = bytes.Byte() & 1;
        record.initialValue = int16_t(bytes.Small(-5, 120));
        record.delay = bytes.Finite(0.0f, 1000.0f);
        record.legacyStatModBehaviour = bytes.Byte() & 1;
        FillTargets(bytes, record.targets, record.targetCount);
    }
    for (int32_t i = 0; i < Group::InsertSlotCount; ++i) {
        EffectSlot& slot = *ProvideEffectSlot(group.insertFx[i]);
        slot.effectType = bytes.Small(0, 21);
        slot.filter.type = bytes.Small(0, 25);
        slot.filter.cutoff = bytes.Finite(0.0f, 1.0f);
    }
    group.playbackMode.type = bytes.Small(0, 6);
    group.playbackMode.dcFilter = bytes.Byte() & 1;
    group.playbackMode.smooth = bytes.Finite(0.0f, 1.0f);
    group.playbackMode.sliceAttack = bytes.Finite(0.0f, 1000.0f);
    group.playbackMode.grainLength = bytes.Finite(0.0f, 200.0f);
    group.tune = bytes.Finite(0.0f, 4.0f);
    state.zone->zoneTune = bytes.Finite(0.0f, 8.0f);

    group.RebuildDspObjects(true);
    // The stored size must equal one computed afresh from the objects just built.
    Require(group.dspMemory == group.ComputeDspMemorySize());
    Render(engine, 4, bytes.Byte() & 127);
    // Entries are drawn independently, so the order may hold duplicates and -1 and need not be a
    // permutation.
    for (int32_t i = 0; i < Group::InsertSlotCount; ++i)
        group.insertOrder[i] = int16_t(bytes.Small(-1, 8));
    group.reorderRequest = 1;
    group.RebuildDspObjects(true);
    // The rebuild has to consume the request. The next rebuild then runs with none pending, over
    // the order just applied.
    Require(group.reorderRequest == 0);
    group.RebuildDspObjects(true);
    Render(engine, 4, bytes.Byte() & 127);
    return 0;
}
