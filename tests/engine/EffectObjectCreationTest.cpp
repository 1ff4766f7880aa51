/*
 * Checks how effect objects come into being inside a DspSlot. A table pairs class ids with a type
 * test, and one test walks it: create by id, inspect the untouched object, then clear the slot.
 * Other tests cover ids that must create nothing, an occupied slot, an exhausted heap and
 * constructor defaults. The last test follows delay memory, which must be absent after creation
 * and appear once the sample rate and channel count are set, unless the lines were marked
 * memoryless beforehand. The heap test swaps the global ModelHeap and has to put it back before
 * its expectations run.
 */
#include "effects/modules/ChorusDsp.h"
#include "effects/modules/CompressorDsp.h"
#include "effects/convolution/Convolution.h"
#include "effects/modules/DelayDsp.h"
#include "effects/modules/DistortionDsp.h"
#include "effects/modules/FlangerDsp.h"
#include "effects/filters/FourPoleFilters.h"
#include "effects/modules/GainerDsp.h"
#include "effects/modules/InverterDsp.h"
#include "effects/filters/LadderFilter.h"
#include "effects/modules/LimiterDsp.h"
#include "effects/modules/LoFiDsp.h"
#include "effects/base/ModuleClassId.h"
#include "effects/filters/OnePoleFilters.h"
#include "effects/filters/ParametricEq.h"
#include "effects/modules/PhaserDsp.h"
#include "effects/filters/PhaserFilter.h"
#include "effects/filters/QuorvelFilter.h"
#include "effects/modules/ReverbDsp.h"
#include "effects/modules/SaturationDsp.h"
#include "effects/modules/SendLevelsDsp.h"
#include "effects/filters/SixPoleFilter.h"
#include "effects/modules/StereoModellerDsp.h"
#include "effects/modules/SurroundPannerDsp.h"
#include "effects/filters/TwoPoleFilters.h"
#include "effects/filters/VersatileFilter.h"
#include "effects/filters/VowelFilters.h"
#include "engine/modules/DspSlot.h"
#include "engine/processing/EffectObjectCreation.h"
#include "gp/src/Memory/MemoryHeap.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The dynamic_cast alone would also accept a class derived from T, so the recorded size is
// compared too. A null object fails the cast and gives false instead of crashing.
template <typename T>
bool EffectSlotHolds(const DspSlot& slot)
{
    return dynamic_cast<T*>(slot.object) != nullptr && slot.size == int32_t(sizeof(T));
}

// A plain function pointer lets instantiations of EffectSlotHolds for different types sit in one
// table, since they share the same signature.
struct EffectClassCase {
    int32_t classId;
    bool (*holds)(const DspSlot&);
};

// Every effect and filter class id with the class it creates.
const std::vector<EffectClassCase>& EffectClassCases()
{
    // Built on the first call and shared afterwards. The filter subtypes leave gaps at 0, 5, 18,
    // 20, 21 and 25; IdsWithoutAClassCreateNothing expects those to fail, so a new filter needs an
    // entry here and its id removed there.
    static const std::vector<EffectClassCase> cases = {
        {EffectClassId(EffectCompressor), EffectSlotHolds<CompressorDsp>},
        {EffectClassId(EffectLimiter), EffectSlotHolds<LimiterDsp>},
        {EffectClassId(EffectInverter), EffectSlotHolds<InverterDsp>},
        {EffectClassId(EffectSurroundPanner), EffectSlotHolds<SurroundPannerDsp>},
        {EffectClassId(EffectSaturation), EffectSlotHolds<SaturationDsp>},
        {EffectClassId(EffectLoFi), EffectSlotHolds<LoFiDsp>},
        {EffectClassId(EffectStereoModeller), EffectSlotHolds<StereoModellerDsp>},
        {EffectClassId(EffectDistortion), EffectSlotHolds<DistortionDsp>},
        {EffectClassId(EffectSendLevels), EffectSlotHolds<SendLevelsDsp>},
        {EffectClassId(EffectPhaser), EffectSlotHolds<PhaserDsp>},
        {EffectClassId(EffectFlanger), EffectSlotHolds<FlangerDsp>},
        {EffectClassId(EffectChorus), EffectSlotHolds<ChorusDsp>},
        {EffectClassId(EffectReverb), EffectSlotHolds<ReverbDsp>},
        {EffectClassId(EffectDelay), EffectSlotHolds<DelayDsp>},
        {EffectClassId(EffectConvolution), EffectSlotHolds<Convolution>},
        {EffectClassId(EffectGainer), EffectSlotHolds<GainerDsp>},
        {EffectClassId(EffectFilter, 2), EffectSlotHolds<Lp1Filter>},
        {EffectClassId(EffectFilter, 3), EffectSlotHolds<Hp1Filter>},
        {EffectClassId(EffectFilter, 4), EffectSlotHolds<Bp2Filter>},
        {EffectClassId(EffectFilter, 6), EffectSlotHolds<Lp2Filter>},
        {EffectClassId(EffectFilter, 7), EffectSlotHolds<Hp2Filter>},
        {EffectClassId(EffectFilter, 8), EffectSlotHolds<Lp4Filter>},
        {EffectClassId(EffectFilter, 9), EffectSlotHolds<Hp4Filter>},
        {EffectClassId(EffectFilter, 10), EffectSlotHolds<Bp4Filter>},
        {EffectClassId(EffectFilter, 11), EffectSlotHolds<Br4Filter>},
        {EffectClassId(EffectFilter, 12), EffectSlotHolds<Lp6Filter>},
        {EffectClassId(EffectFilter, 13), EffectSlotHolds<PhaserFilter>},
        {EffectClassId(EffectFilter, 14), EffectSlotHolds<VowelAFilter>},
        {EffectClassId(EffectFilter, 15), EffectSlotHolds<VowelBFilter>},
        {EffectClassId(EffectFilter, 16), EffectSlotHolds<QuorvelFilter>},
        {EffectClassId(EffectFilter, 17), EffectSlotHolds<LadderFilter>},
        {EffectClassId(EffectFilter, 19), EffectSlotHolds<VersatileFilter>},
        {EffectClassId(EffectFilter, 22), EffectSlotHolds<ParametricEq1Dsp>},
        {EffectClassId(EffectFilter, 23), EffectSlotHolds<ParametricEq2Dsp>},
        {EffectClassId(EffectFilter, 24), EffectSlotHolds<ParametricEq3Dsp>},
    };
    return cases;
}

TEST(EffectObjectCreation, EveryClassIdCreatesItsClassInItsEmptyState)
{
    for (const EffectClassCase& c : EffectClassCases()) {
        // The loop runs the same lines for each id, so without the trace a failure would not tell
        // which id it belongs to.
        SCOPED_TRACE(c.classId);
        DspSlot slot;
        // These two are ASSERTs because the lines below dereference the object. A failure here
        // ends the whole test, leaving the remaining ids untried.
        ASSERT_TRUE(CreateEffectObject(slot, c.classId));
        ASSERT_NE(nullptr, slot.object);
        EXPECT_TRUE(c.holds(slot));
        // The size the slot recorded must agree with what the object reports about itself,
        // whichever creation function filled it in.
        EXPECT_EQ(slot.object->GetObjectSize(), slot.size);
        EXPECT_EQ(-1, slot.object->classId) << "the owner sets the class id";
        EXPECT_EQ(-1, slot.object->index);
        EXPECT_FALSE(slot.object->bypass);
        EXPECT_FALSE(slot.inUse);
        // The static_cast is unchecked, so a class added to the table must derive from DspModule.
        auto* module = static_cast<DspModule*>(slot.object);
        EXPECT_EQ(1.0f, module->outLevel);
        EXPECT_EQ(-1, module->sendFXOutPartition);
        // For a module that is not a FilterBaseDsp the cast gives null and the glide checks are
        // skipped.
        if (auto* filter = dynamic_cast<FilterBaseDsp*>(module)) {
            // Subtypes 16 and 17, QuorvelFilter and LadderFilter in the table, start with a glide
            // coefficient of 0.02; the other FilterBaseDsp classes start with 0.015. The band
            // coefficient is the same for both groups.
            const bool slowGlide = ModuleSubtypeOf(c.classId) == 16 || ModuleSubtypeOf(c.classId) == 17;
            EXPECT_EQ(slowGlide ? 0.02f : 0.015f, filter->glideCoefficient);
            EXPECT_EQ(0.01f, filter->bandGlideCoefficient);
        }
        slot.Clear();
        EXPECT_EQ(nullptr, slot.object);
    }
}

TEST(EffectObjectCreation, IdsWithoutAClassCreateNothing)
{
    // The list mixes an invalid -1, main types without a class, the gaps in the filter subtypes, a
    // subtype on an effect that has none, an internal modulator id and a valid compressor id with
    // one extra high bit. The last one shows that stray bits must not be masked away.
    const int32_t ids[] = {
        -1, EffectClassId(EffectEmpty), EffectClassId(1), EffectClassId(12), EffectClassId(13),
        EffectClassId(21),
        EffectClassId(EffectFilter, 0), EffectClassId(EffectFilter, 5), EffectClassId(EffectFilter, 18),
        EffectClassId(EffectFilter, 20), EffectClassId(EffectFilter, 21), EffectClassId(EffectFilter, 25),
        EffectClassId(EffectCompressor, 1), IntModClassId(IntModLfo, 0), EffectClassId(EffectCompressor) | 0x1000000,
    };
    for (int32_t id : ids) {
        DspSlot slot;
        // Beyond returning false, a refused id must leave the fresh slot as it was: no object and
        // size 0.
        EXPECT_FALSE(CreateEffectObject(slot, id)) << id;
        EXPECT_FALSE(slot.HoldsObject()) << id;
        EXPECT_EQ(0, slot.size) << id;
    }
}

TEST(EffectObjectCreation, AnActiveSlotIsLeftAsItIsAndAFullHeapLeavesTheSize)
{
    DspSlot slot;
    CreateCompressorDsp(slot);
    DspObject* compressor = slot.object;
    // Creation leaves inUse false, so the test sets it by hand. With an object held and the mark
    // set, the reverb creation below must change neither the object nor the size.
    slot.inUse = true;
    CreateReverbDsp(slot);
    EXPECT_EQ(compressor, slot.object);
    EXPECT_EQ(int32_t(sizeof(CompressorDsp)), slot.size);
    // The slot has to be inactive again, or the next creation would be skipped just as the
    // reverb's was and the size check at the end would fail.
    slot.Clear();

    // One chunk is added before the heap is fixed. The loop relies on the heap no longer growing:
    // it takes 16 bytes at a time until Allocate gives null, which leaves no room for an effect
    // object.
    MemoryHeap full;
    full.SetDefaultChunkSize(4096);
    full.AddChunk(0);
    full.SetFixed(true);
    while (full.Allocate(16) != nullptr) {
    }
    // The creation draws from the global ModelHeap, so it is swapped for this one call. It is
    // restored before the expectations because the full heap is a local that dies with the test.
    MemoryHeap* engineHeap = ModelHeap;
    ModelHeap = &full;
    CreateParametricEqDsp(slot, 3);
    ModelHeap = engineHeap;
    EXPECT_EQ(nullptr, slot.object);
    // The size is recorded although the allocation failed, so a slot can have a size and no
    // object. Code that asks whether a slot is filled must look at the object, not at the size.
    EXPECT_EQ(int32_t(sizeof(ParametricEq3Dsp)), slot.size);
    EXPECT_FALSE(slot.IsActive());
}

TEST(EffectObjectCreation, ConstructionDefaults)
{
    DspSlot modeller, sends, inverter;
    CreateStereoModellerDsp(modeller);
    CreateSendLevelsDsp(sends);
    CreateInverterDsp(inverter);
    auto& m = static_cast<StereoModellerDsp&>(*modeller.object);
    EXPECT_EQ(0.5f, m.spread);
    EXPECT_EQ(nullptr, m.modulationInput);
    EXPECT_EQ(0.0f, m.modulationOffset);
    EXPECT_FALSE(m.pseudo);
    // The loop covers however many send factors the class has, and each must start at unity.
    for (float factor : static_cast<SendLevelsDsp&>(*sends.object).factors)
        EXPECT_EQ(1.0f, factor);
    EXPECT_FALSE(static_cast<InverterDsp&>(*inverter.object).phase);
    EXPECT_FALSE(static_cast<InverterDsp&>(*inverter.object).panorama);
}

// The delay lines of one effect and the length each must get.
struct EffectLines {
    // These point into the effect object itself, so they are valid only until its slot is cleared.
    std::vector<const DelayLine*> lines;
    int32_t length;
};

// Tries DelayDsp, then ModulatedDelayDsp, which covers chorus and flanger, and treats what remains
// as a reverb. The reference form of dynamic_cast throws std::bad_cast for another class, so an
// unexpected effect fails the test loudly.
EffectLines LinesOf(DspObject& object)
{
    if (auto* delay = dynamic_cast<DelayDsp*>(&object))
        return {{&delay->line}, 262144};
    if (auto* modulated = dynamic_cast<ModulatedDelayDsp*>(&object))
        return {{&modulated->line}, 4096};
    auto& reverb = dynamic_cast<ReverbDsp&>(object);
    EffectLines result{{&reverb.preDelayLine}, 8192};
    for (const DelayLine& line : reverb.allpassLine)
        result.lines.push_back(&line);
    for (const DelayLine& line : reverb.combLine)
        result.lines.push_back(&line);
    return result;
}

TEST(EffectObjectCreation, DelayMemoryComesWithTheChannelCountAndNeverWhenSuppressed)
{
    void (*const creations[])(DspSlot&) = {CreateDelayDsp, CreateChorusDsp, CreateFlangerDsp, CreateReverbDsp};
    for (auto create : creations) {
        // Both passes build a new object, since the suppression mark must be set before memory is
        // first requested.
        for (bool suppressed : {false, true}) {
            DspSlot slot;
            create(slot);
            ASSERT_NE(nullptr, slot.object);
            auto& module = static_cast<DspModule&>(*slot.object);
            EffectLines lines = LinesOf(module);
            // Among these effects only the reverb has length 8192, so the length serves to
            // recognise it. Its 13 lines are the pre-delay plus the allpass and comb lines.
            EXPECT_EQ(lines.length == 8192 ? 13u : 1u, lines.lines.size());
            for (const DelayLine* line : lines.lines) {
                EXPECT_FALSE(line->HasRing());
                EXPECT_FALSE(line->memory.IsAllocated());
                EXPECT_FALSE(line->memoryless);
                // LinesOf hands out const pointers, but the lines belong to a non-const object, so
                // casting the const away to set the mark is allowed.
                const_cast<DelayLine*>(line)->memoryless = suppressed;
            }
            module.SetSampleRate(44100.0f);
            module.SetChannelCount(2);
            for (const DelayLine* line : lines.lines) {
                EXPECT_EQ(!suppressed, line->HasRing()) << suppressed;
                EXPECT_EQ(!suppressed, line->memory.IsAllocated()) << suppressed;
                // The lengths are powers of two, so length - 1 works as an index mask: 4096 gives
                // 4095. It must be set even when the line was denied its memory.
                EXPECT_EQ(lines.length - 1, line->mask);
            }
            slot.Clear();
        }
    }
}

} // namespace
