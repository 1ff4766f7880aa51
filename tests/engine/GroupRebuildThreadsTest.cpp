// Group rebuilds on the editor's thread while the audio thread starts,
// renders and releases voices of the group and changes the tempo: class
// changes, parameter changes, pruning and insert reorders meet the voices
// only through the engine lock, and a running panner's new shape through a
// suspension that begins outside it.
#include "engine/modules/EffectSlot.h"
#include "engine/model/GroupSubRecords.h"
#include "tests/engine/SoundingEngine.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// The checks come down to getting through 300 rounds beside a live audio thread, then one
// comparison of the group's memory count once that thread has ended.
TEST(GroupRebuildThreads, RebuildsWhileTheAudioThreadRendersAndStartsVoices)
{
    SoundingEngine s;
    // The zone covers keys 0 to 127, so each key the audio thread strikes, 48 to 71, finds this
    // sample.
    s.AddZone(s.LoadSample(1, 20000, [](int32_t f, int32_t) { return float(f % 100) / 100.0f - 0.5f; }), 0, 127, 60);
    Engine& engine = *s.engine;
    Group& group = *s.group;
    // Refills a target list from its start, each entry at 0.5, and leaves count at the number
    // written. Nothing checks the list's capacity, so callers must pass no more entries than it
    // holds.
    auto targets = [](ModTarget* list, int32_t& count, std::initializer_list<std::pair<int, int>> entries) {
        count = 0;
        for (auto [tag, index] : entries)
            list[count++] = {int16_t(tag), int16_t(index), 0.5f};
    };
    {
        // The guard's scope ends before the rebuild below, which has to start with the lock free.
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
        IntMod& envelope = *ProvideIntMod(group.intMods[0]);
        envelope.kind = IntModEnvelope;
        targets(envelope.targets, envelope.targetCount, {{2, -1}});
        IntMod& lfo = *ProvideIntMod(group.intMods[1]);
        lfo.kind = IntModLfo;
        targets(lfo.targets, lfo.targetCount, {{6, -1}, {16, 0}});
        ExtMod& velocity = *ProvideExtMod(group.extMods[0]);
        velocity.active = 1;
        velocity.source = ExtModSourceVelocity;
        targets(velocity.targets, velocity.targetCount, {{73, 0}});
        ExtMod& wheel = *ProvideExtMod(group.extMods[1]);
        wheel.active = 1;
        wheel.source = ExtModSourceMidiCC;
        wheel.ccNumber = 1;
        targets(wheel.targets, wheel.targetCount, {{18, 1}});
        ProvideEffectSlot(group.insertFx[2])->effectType = EffectInverter;
        EffectSlot& panner = *ProvideEffectSlot(group.insertFx[5]);
        panner.effectType = EffectSurroundPanner;
        panner.surroundPanner.numSrc = 1;
        panner.surroundPanner.useSpeakerDelays = true;
    }
    group.RebuildDspObjects(true);

    std::atomic<bool> done{false};
    std::thread audio([&] {
        std::vector<float> left(256), right(256);
        float* outputs[Engine::HostOutputCount] = {left.data(), right.data()};
        for (int32_t block = 0; !done.load(); ++block) {
            // A host's audio thread waits for its next period between
            // blocks; without that pause this one could take the engine
            // lock back at once, block after block, and starve the rebuilds.
            if (block > 0)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
            // The velocity runs from 1 to 127 and skips 0, since MIDI reads a note-on of velocity
            // 0 as a release.
            if (block % 3 == 0)
                engine.ReceiveMidiEvent(0x90, uint8_t(48 + block % 24), uint8_t(1 + block % 127), 0, 0);
            // Names the key of three blocks earlier: block 15 gives 48 + 36 % 24 = 60, which block
            // 12 struck.
            if (block % 5 == 0)
                engine.ReceiveMidiEvent(0x80, uint8_t(48 + (block + 21) % 24), 64, 0, 0);
            engine.ReceiveMidiEvent(0xb0, 1, uint8_t(block % 128), 0, 0);
            // Multiples of 14 set 90 and the other multiples of 7 set 140, so the tempo
            // alternates.
            if (block % 7 == 0)
                engine.SetTempo(block % 14 == 0 ? 90.0f : 140.0f);
            engine.DispatchDueInputEvents(256);
            engine.ProcessEvents(256);
            engine.ProcessBlock(outputs, 0, 256);
        }
    });

    for (int32_t round = 0; round < 300; ++round) {
        {
            OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
            // The record can be gone after a rebuild; a new one needs its kind and targets again
            // before the writes below.
            if (group.intMods[1] == nullptr) {
                IntMod& lfo = *ProvideIntMod(group.intMods[1]);
                lfo.kind = IntModLfo;
                targets(lfo.targets, lfo.targetCount, {{6, -1}, {16, 0}});
            }
            IntMod& lfo = *group.intMods[1];
            lfo.lfo.type = round % 6;
            lfo.frequency = 1.0f + float(round % 9);
            // Each envelope type stays for three rounds: round 7 gives 7 / 3 % 3 = 2.
            group.intMods[0]->envelope.type = (round / 3) % 3;
            group.intMods[0]->envelope.attack = float(round % 50);
            group.playbackMode.type = round % 4 == 0 ? PlaybackTimeMachine : 0;
            group.extMods[1]->source = round % 2 ? ExtModSourceMidiCC : ExtModSourcePitchBend;
            EffectSlot& insert = *group.insertFx[2];
            // The filter comes every third round, and parity then alternates its type: 6 in round
            // 0, 7 in round 3.
            insert.effectType = round % 3 == 0 ? EffectFilter : EffectInverter;
            insert.filter.type = 6 + round % 2;
            insert.outLevel = 0.5f + float(round % 5) * 0.1f;
            // The speaker count holds for 25 rounds at a time: 6 in rounds 0 to 24, 2 in rounds 25
            // to 49.
            group.insertFx[5]->surroundPanner.numSpk = (round / 25) % 2 != 0 ? 2 : 6;
            group.reorderRequest = round % 10 == 0;
            // A rotation by one names each slot once, so the order remains a permutation.
            for (int32_t i = 0; i < Group::InsertSlotCount; ++i)
                group.insertOrder[i] = int16_t((i + 1) % Group::InsertSlotCount);
        }
        // The lock is free between the writes and this call, so a block may render with the new
        // settings before the rebuild.
        group.RebuildDspObjects(true);
    }
    // Must precede the join, as the audio loop ends only on this flag.
    done = true;
    audio.join();
    EXPECT_EQ(group.ComputeDspMemorySize(), group.dspMemory);
}

} // namespace
