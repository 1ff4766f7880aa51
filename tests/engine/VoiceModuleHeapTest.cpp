#include "engine/core/VoiceModuleDemand.h"
#include "engine/core/VoiceModuleHeap.h"
#include "gp/src/Common/CriticalSection.h"
#include "gp/src/Memory/MemoryHeap.h"
#include "effects/modules/GainerDsp.h"
#include "modulation/AhdsrEnvelope.h"
#include "modulation/LfoSineModulator.h"
#include "voice/SliceCursor.h"
#include "voice/Voice.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <map>
#include <vector>

namespace {

// A rack described by plain tables: per slot its state, voice limit and used
// programs; per instrument address its voice limit and, per group, the
// module memory and the panner memory of each insert slot (−1 none).
class RackTables final : public VoiceModuleDemand {
public:
    struct Group {
        int32_t moduleMemory = 0;
        std::map<int32_t, int32_t> panners;
    };
    struct Instrument {
        int32_t voiceLimit = 32;
        std::vector<Group> groups;
    };
    struct Slot {
        int32_t state = 0;
        int32_t voiceLimit = 64;
        std::vector<int32_t> programs;
    };

    Slot slots[RackSlots];
    std::map<int32_t, Instrument> instruments;
    int32_t poolSize = 1'000'000;

    // Puts an instrument into a slot at a program, as the slot's list does.
    Instrument& Add(int32_t slot, int32_t program, int32_t state)
    {
        slots[slot].state = state;
        slots[slot].programs.push_back(program);
        return instruments[slot * 128 + program];
    }

    int32_t GetSlotState(int32_t slot) const override { return slots[slot].state; }
    int32_t GetSlotVoiceLimit(int32_t slot) const override { return slots[slot].voiceLimit; }
    int32_t GetUsedProgramCount(int32_t slot) const override { return int32_t(slots[slot].programs.size()); }
    int32_t GetUsedProgram(int32_t slot, int32_t i) const override { return slots[slot].programs[i]; }
    int32_t GetGroupCount(int32_t address) const override
    {
        auto it = instruments.find(address);
        return it == instruments.end() ? 0 : int32_t(it->second.groups.size());
    }
    int32_t GetGroupModuleMemory(int32_t address, int32_t group) const override
    {
        return instruments.at(address).groups[group].moduleMemory;
    }
    int32_t GetInsertPannerMemory(int32_t address, int32_t group, int32_t insertSlot) const override
    {
        const auto& panners = instruments.at(address).groups[group].panners;
        auto it = panners.find(insertSlot);
        return it == panners.end() ? -1 : it->second;
    }
    int32_t GetInstrumentVoiceLimit(int32_t address) const override
    {
        auto it = instruments.find(address);
        return it == instruments.end() ? 0 : it->second.voiceLimit;
    }
    int32_t GetVoicePoolSize() const override { return poolSize; }
};

TEST(VoiceModuleHeap, SizeFollowsTheRack)
{
    RackTables rack;
    EXPECT_EQ(VoiceModuleHeap::ComputeSize(rack), 1048576);

    // A bank: the largest group memory plus the last panner found (not the
    // largest), times the slot's voice limit. Each block costs the heap a
    // 16-byte header and its payload with the 4-byte stored size rounded up
    // to 16 (3500 → 3520, 700 → 720), the chunk 48 bytes of reserve.
    auto& bank = rack.Add(3, 0, 2);
    bank.groups = {{1000, {{2, 500}}}, {3000, {}}, {2000, {{1, 9000}, {6, 700}}}};
    rack.Add(3, 5, 2).groups = {{3500, {}}};
    rack.slots[3].voiceLimit = 100;
    EXPECT_EQ(VoiceModuleHeap::ComputeSize(rack), 1048576);
    rack.slots[3].voiceLimit = 1000;
    EXPECT_EQ(VoiceModuleHeap::ComputeSize(rack), (3520 + 720) * 1000 + 48);

    // A single-program slot counts with its program-0 instrument's limit,
    // not its own.
    auto& single = rack.Add(10, 0, 1);
    single.groups = {{4000, {}}};
    single.voiceLimit = 300;
    rack.slots[10].voiceLimit = 7;
    EXPECT_EQ(VoiceModuleHeap::ComputeSize(rack), (3520 + 720) * 1000 + 4032 * 300 + 48);

    // An empty slot adds nothing even with programs listed.
    rack.Add(11, 0, 0).groups = {{100000, {}}};
    EXPECT_EQ(VoiceModuleHeap::ComputeSize(rack), (3520 + 720) * 1000 + 4032 * 300 + 48);
}

TEST(VoiceModuleHeap, SizeIsRoundedUpToSixteenAndLimitedToOneChunk)
{
    RackTables rack;
    rack.Add(0, 0, 2).groups = {{1048577, {}}};
    rack.slots[0].voiceLimit = 1;
    EXPECT_EQ(VoiceModuleHeap::ComputeSize(rack), 1048608 + 48);

    // A rack whose product exceeds what 32 bits hold stops at the largest
    // chunk instead of wrapping round: one whose 16 bytes of alignment still
    // fit the 32-bit size a chunk takes from the system (2147483632 did not,
    // and the heap stayed empty with a PANIC).
    for (int32_t slot = 0; slot < 64; ++slot) {
        rack.Add(slot, 1, 2).groups = {{2'000'000'000, {}}};
        rack.slots[slot].voiceLimit = 1000;
    }
    EXPECT_EQ(VoiceModuleHeap::ComputeSize(rack), 2147483616);
    EXPECT_LE(VoiceModuleHeap::ComputeSize(rack) + 16, INT32_MAX);
}

TEST(VoiceModuleHeap, NoSlotCountsMoreVoicesThanThePoolHoldsNorFewerThanNone)
{
    // A patch's limits are stored unchecked: 73343 voices of a group with
    // eight insert modules would ask one chunk of 2.4 GB, for voices the
    // pool of 16 can never start.
    RackTables rack;
    rack.poolSize = 16;
    auto& bank = rack.Add(0, 0, 2);
    bank.groups = {{32920, {{4, 11000}}}};
    rack.slots[0].voiceLimit = 73343;
    EXPECT_EQ(VoiceModuleHeap::ComputeSize(rack), 1048576);
    rack.poolSize = 100;
    EXPECT_EQ(VoiceModuleHeap::ComputeSize(rack), (32944 + 11024) * 100 + 48);

    // Limits within the pool count as given; one that is negative counts
    // none instead of taking from the other slots.
    rack.slots[0].voiceLimit = 40;
    auto& single = rack.Add(1, 0, 1);
    single.groups = {{30000, {}}};
    single.voiceLimit = -5;
    EXPECT_EQ(VoiceModuleHeap::ComputeSize(rack), (32944 + 11024) * 40 + 48);
    single.voiceLimit = 50;
    EXPECT_EQ(VoiceModuleHeap::ComputeSize(rack), (32944 + 11024) * 40 + 30032 * 50 + 48);

    // The slots together allow more voices than the pool holds: the pool's
    // voices at the largest need are all that can sound.
    single.voiceLimit = 90;
    EXPECT_EQ(VoiceModuleHeap::ComputeSize(rack), (32944 + 11024) * 100 + 48);
    rack.poolSize = 0;
    EXPECT_EQ(VoiceModuleHeap::ComputeSize(rack), 1048576);
}

// A voice whose module block holds copies of a source module, two
// modulators and an insert module, each recognisable by its serial and by
// running state of its own.
struct VoiceWithModules {
    Voice voice;
    std::ptrdiff_t offsets[4] = {};
    explicit VoiceWithModules(MemoryHeap* heap, int32_t bytes = 4096)
    {
        voice.moduleBlockBytes = bytes;
        voice.moduleBlock = heap->Allocate(bytes);
        auto* block = static_cast<unsigned char*>(voice.moduleBlock);
        std::ptrdiff_t p = 0;
        auto place = [&](auto* object, int32_t serial) {
            object->index = serial;
            offsets[serial - 1] = p;
            p += (object->GetObjectSize() + 15) & ~15;
            return object;
        };
        voice.playCursor = place(new (block + p) SliceCursor(), 1);
        static_cast<SliceCursor*>(voice.playCursor)->fadeInLength = 25;
        voice.modulatorCount = 2;
        auto* envelope = place(new (block + p) AhdsrEnvelope(), 2);
        envelope->SetSampleRate(44100.0f);
        envelope->SetAttackTime(10.0f);
        envelope->StartVoice();
        float out[64];
        envelope->ProcessBlock(out, 64);
        voice.modulators[0] = envelope;
        auto* lfo = place(new (block + p) LfoSineModulator(), 3);
        lfo->SetSampleRate(44100.0f);
        lfo->SetFrequency(5.0f);
        lfo->StartVoice();
        lfo->ProcessBlock(out, 64);
        voice.modulators[1] = lfo;
        voice.insertModules[3] = place(new (block + p) GainerDsp(), 4);
        voice.insertModules[3]->controlCounter = 77;
    }
    std::ptrdiff_t Offset(const void* p) const
    {
        return static_cast<const unsigned char*>(p) - static_cast<const unsigned char*>(voice.moduleBlock);
    }
};

TEST(VoiceModuleHeap, ReplacingTheHeapMovesTheActiveVoicesAlong)
{
    OV::GP::CriticalSection lock;
    lock.Create();
    RackTables rack;
    VoiceModuleHeap heap;
    ASSERT_TRUE(heap.Resize(rack, lock, nullptr));
    MemoryHeap* first = heap.GetHeap();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetTotalSize(), 1048576);
    EXPECT_TRUE(first->IsFixed());

    VoiceWithModules a(first), b(first, 8192);
    a.voice.next = &b.voice;
    b.voice.previous = &a.voice;
    Voice idle;
    b.voice.next = &idle;
    void* oldBlockA = a.voice.moduleBlock;
    // The phase the LFO copies reached before the move.
    LfoSineModulator reference;
    reference.SetSampleRate(44100.0f);
    reference.SetFrequency(5.0f);
    reference.StartVoice();
    float scratch[64];
    reference.ProcessBlock(scratch, 64);
    // The stage the envelope copies reached before the move.
    AhdsrEnvelope envelope;
    envelope.SetSampleRate(44100.0f);
    envelope.SetAttackTime(10.0f);
    envelope.StartVoice();
    envelope.ProcessBlock(scratch, 64);

    // No change: the same heap, nothing moves.
    ASSERT_TRUE(heap.Resize(rack, lock, &a.voice));
    EXPECT_EQ(heap.GetHeap(), first);
    EXPECT_EQ(a.voice.moduleBlock, oldBlockA);

    rack.Add(0, 0, 2).groups = {{40000, {}}};
    ASSERT_TRUE(heap.Resize(rack, lock, &a.voice));
    EXPECT_NE(heap.GetHeap(), first);
    EXPECT_EQ(heap.GetHeap()->GetTotalSize(), 40032 * 64 + 48);
    for (VoiceWithModules* v : {&a, &b}) {
        // Each copy is a working object at its old place in the new block,
        // its running state carried along.
        EXPECT_EQ(v->Offset(v->voice.playCursor), v->offsets[0]);
        EXPECT_EQ(v->Offset(v->voice.modulators[0]), v->offsets[1]);
        EXPECT_EQ(v->Offset(v->voice.modulators[1]), v->offsets[2]);
        EXPECT_EQ(v->Offset(v->voice.insertModules[3]), v->offsets[3]);
        EXPECT_EQ(v->voice.insertModules[0], nullptr);
        EXPECT_EQ(v->voice.playCursor->index, 1);
        EXPECT_EQ(static_cast<SliceCursor*>(v->voice.playCursor)->fadeInLength, 25);
        EXPECT_EQ(v->voice.modulators[0]->index, 2);
        EXPECT_EQ(v->voice.modulators[1]->index, 3);
        EXPECT_EQ(v->voice.insertModules[3]->index, 4);
        EXPECT_EQ(v->voice.insertModules[3]->controlCounter, 77);
        ModulatorPhase expected, moved;
        reference.GetPhase(expected);
        v->voice.modulators[1]->GetPhase(moved);
        EXPECT_EQ(moved.phase, expected.phase);
        // The envelope goes on from where it stood, sample for sample.
        AhdsrEnvelope running = envelope;
        float out[32], expectedOut[32];
        v->voice.modulators[0]->ProcessBlock(out, 32);
        running.ProcessBlock(expectedOut, 32);
        for (int32_t i = 0; i < 32; ++i)
            ASSERT_EQ(out[i], expectedOut[i]);
    }
    EXPECT_EQ(idle.moduleBlock, nullptr);
}

TEST(VoiceModuleHeap, BlocksThatDoNotFitTheNewHeapKeepTheOldOne)
{
    OV::GP::CriticalSection lock;
    lock.Create();
    RackTables rack;
    rack.Add(0, 0, 2).groups = {{50000, {}}};
    VoiceModuleHeap heap;
    ASSERT_TRUE(heap.Resize(rack, lock, nullptr));
    MemoryHeap* big = heap.GetHeap();
    VoiceWithModules large(big, 2'000'000);
    ASSERT_NE(large.voice.moduleBlock, nullptr);
    void* block = large.voice.moduleBlock;

    rack.slots[0].programs.clear();
    EXPECT_FALSE(heap.Resize(rack, lock, &large.voice));
    EXPECT_EQ(heap.GetHeap(), big);
    EXPECT_EQ(large.voice.moduleBlock, block);
    EXPECT_EQ(large.Offset(large.voice.modulators[1]), large.offsets[2]);
}

} // namespace
