/*
 * Drives a SamplePool through a fake loader and checks what it answers, which slot it fills and
 * what it counts. The tests fill the loader's file table first, acquire samples from the pool,
 * then move them through references, playing voices and purges while reading slots, counts and the
 * memory total back. A sample leaves its slot only when it has neither a reference nor a voice and
 * a purge runs, so the order of release, voice end and purge decides each result. Two table-driven
 * tests make allocations fail at chosen moments and disarm that before checking. The last test
 * compares the pool with a plain linear search over a long pseudo-random run.
 */
#include "gp/src/Memory/MemoryHeap.h"
#include "gp/src/Memory/MemorySystem.h"
#include "samples/core/Sample.h"
#include "tests/support/FailingAllocation.h"
#include "tests/voice/FakeSampleLoader.h"
#include "voice/SamplePool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace {

class SamplePoolTest : public ::testing::Test {
protected:
    // The engine rate set here is what the first test reads back as each new sample's targetRate.
    SamplePoolTest() : pool(loader) { pool.engineSampleRate = 48000; }

    // The fixed arguments are 0 for the wanted channel count, which accepts a file of any count,
    // and false for a header-only load. Tests that need either one call the pool directly.
    Sample* Acquire(const std::string& file, int32_t preload = 0, int32_t streamStart = 0)
    {
        return pool.Acquire(FakeSampleLoader::PathOf(file), preload, 0, false, streamStart);
    }

    // Declared before the pool so that it is constructed first and destroyed last: the pool is
    // built on it and loads through it. Files added to it after construction are still seen by the
    // pool.
    FakeSampleLoader loader;
    SamplePool pool;
};

TEST_F(SamplePoolTest, ZonesOfOneFileShareOneSample)
{
    loader.files["/lib/a.wav"] = {};
    // Starts at 9, a value Acquire is not expected to write, so the 1 and the 0 checked below both
    // prove that the flag was really set.
    uint8_t loaded = 9;
    Sample* first = pool.Acquire(FakeSampleLoader::PathOf("/lib/a.wav"), 0, 0, false, 0, &loaded);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(loaded, 1);
    Sample* second = pool.Acquire(FakeSampleLoader::PathOf("/lib/a.wav"), 0, 0, false, 0, &loaded);
    EXPECT_EQ(second, first);
    EXPECT_EQ(loaded, 0);
    EXPECT_EQ(pool.GetReferenceCount(first->poolIndex), 2);
    // One default file counts 4000. The second Acquire adds a reference but no memory and no load.
    EXPECT_EQ(pool.memoryTotal, 1000 * 2 * 2);
    EXPECT_EQ(loader.loads, 1);

    // What the pool gives every new sample.
    EXPECT_EQ(first->poolIndex, 0);
    EXPECT_EQ(first->targetRate, 48000);
    EXPECT_EQ(first->playbackRatio, 1.0);
    EXPECT_EQ(pool.GetCapacity(), 256);
}

TEST_F(SamplePoolTest, IdentityIsFilePreloadAndForStreamedSamplesTheStreamStart)
{
    loader.files["/lib/a.wav"] = {};
    Sample* inMemory = Acquire("/lib/a.wav");
    Sample* streamedAt0 = Acquire("/lib/a.wav", 512, 0);
    Sample* streamedAt100 = Acquire("/lib/a.wav", 512, 100);
    EXPECT_NE(streamedAt0, inMemory);
    EXPECT_NE(streamedAt100, streamedAt0);
    EXPECT_EQ(Acquire("/lib/a.wav", 512, 100), streamedAt100);
    // With a preload of 0 the stream start is not part of the identity, so 77 still finds the
    // sample acquired with 0. Five requests thus make three loads.
    EXPECT_EQ(Acquire("/lib/a.wav", 0, 77), inMemory);
    EXPECT_TRUE(streamedAt0->streamed);
    // Streamed samples are not counted.
    EXPECT_EQ(pool.memoryTotal, 4000);
    EXPECT_EQ(loader.loads, 3);
}

TEST_F(SamplePoolTest, ASampleGoesOnlyOnceNoVoicePlaysIt)
{
    loader.files["/lib/a.wav"] = {};
    loader.files["/lib/b.wav"] = {};
    Sample* a = Acquire("/lib/a.wav");
    Sample* b = Acquire("/lib/b.wav");
    int32_t slotA = a->poolIndex, slotB = b->poolIndex;

    // No voice plays this sample, so releasing its last reference with purge destroys it at once.
    // The 4000 left in the total belong to the other sample.
    pool.Release(a, true);
    EXPECT_EQ(pool.GetSample(slotA), nullptr);
    EXPECT_EQ(pool.memoryTotal, 4000);

    ASSERT_TRUE(pool.VoiceStarted(b));
    ASSERT_TRUE(pool.VoiceStarted(b));
    // Two voices still play it, so the same call only drops the reference. The sample stays in its
    // slot, unreferenced, with a play count of 2.
    pool.Release(b, true);
    EXPECT_EQ(pool.GetSample(slotB), b);
    EXPECT_TRUE(pool.IsUnreferenced(slotB));
    EXPECT_EQ(pool.GetPlayCount(slotB), 2);
    pool.VoiceEnded(b);
    // One of the two voices remains, which is enough to keep the purge away from the sample.
    pool.PurgeUnused();
    EXPECT_EQ(pool.GetSample(slotB), b);
    pool.VoiceEnded(b);
    EXPECT_EQ(pool.GetPlayCount(slotB), 0);
    // The end of the last voice frees nothing by itself; the sample waits for the next purge. Code
    // holding the pointer after VoiceEnded depends on no purge having run in between.
    EXPECT_EQ(pool.GetSample(slotB), b);
    pool.PurgeUnused();
    EXPECT_EQ(pool.GetSample(slotB), nullptr);
    EXPECT_EQ(pool.memoryTotal, 0);

    // The freed slot is the first one taken again.
    Sample* again = Acquire("/lib/b.wav");
    // Slots 0 and 1 are both empty here. This file sat in slot 1 before and that slot was freed
    // last, so getting 0 shows that the lowest index wins, not the latest freed.
    EXPECT_EQ(again->poolIndex, 0);
}

TEST_F(SamplePoolTest, PlayCountsIgnoreForeignSamplesAndNeverGoBelowZero)
{
    loader.files["/lib/a.wav"] = {};
    Sample* a = Acquire("/lib/a.wav");
    Sample outsider;
    EXPECT_FALSE(pool.VoiceStarted(&outsider));
    pool.VoiceEnded(&outsider);
    pool.Release(&outsider, true);
    // A valid index is not enough to pass as a pool sample: the slot must also hold this very
    // pointer. Otherwise a stray sample could change the play count of the one that lives there.
    outsider.poolIndex = a->poolIndex;
    EXPECT_FALSE(pool.VoiceStarted(&outsider));
    // Far beyond the capacity of 256, so the index must be checked against the range before any
    // slot is looked up.
    outsider.poolIndex = 100000;
    EXPECT_FALSE(pool.VoiceStarted(&outsider));
    EXPECT_FALSE(pool.VoiceStarted(nullptr));

    // An end without a start must leave the count at 0. At -1, the next start would bring it to 0
    // and a purge could destroy a sample that is playing.
    pool.VoiceEnded(a);
    EXPECT_EQ(pool.GetPlayCount(a->poolIndex), 0);
    EXPECT_FALSE(pool.IsUnreferenced(a->poolIndex));
    EXPECT_EQ(pool.GetReferenceCount(a->poolIndex), 1);
}

TEST_F(SamplePoolTest, AReleasedSampleIsLoadedAnewUnlessPurgingIsSuspended)
{
    loader.files["/lib/a.wav"] = {};
    Sample* a = Acquire("/lib/a.wav");
    // Without purge the unreferenced sample stays in its slot until something purges.
    pool.Release(a, false);
    EXPECT_EQ(pool.GetSample(0), a);
    // Acquire purges before it searches, so the released sample is gone by the time its file is
    // looked for. The file is loaded a second time, into slot 0 again.
    Acquire("/lib/a.wav");
    EXPECT_EQ(loader.loads, 2);

    // While this is set, neither a release with purge nor the purge inside Acquire destroys
    // anything. The released sample can therefore be found and taken back without a load.
    pool.purgeSuspended = true;
    Sample* b = pool.GetSample(0);
    pool.Release(b, true);
    EXPECT_EQ(pool.GetSample(0), b);
    EXPECT_EQ(Acquire("/lib/a.wav"), b);
    EXPECT_EQ(loader.loads, 2);
    EXPECT_FALSE(pool.IsUnreferenced(0));
    // Taking an unreferenced sample back starts its count again at 1 and also removes its
    // unreferenced state.
    EXPECT_EQ(pool.GetReferenceCount(0), 1);
}

TEST_F(SamplePoolTest, FailedLoadsLeaveOnlyTheirResult)
{
    loader.files["/lib/bad.wav"] = {SampleLoadBadFile};
    EXPECT_EQ(Acquire("/lib/bad.wav"), nullptr);
    EXPECT_EQ(pool.lastLoadResult, SampleLoadBadFile);
    EXPECT_EQ(pool.GetSample(0), nullptr);
    EXPECT_EQ(Acquire("/lib/bad.wav"), nullptr);
    // A failure is not remembered: each request for the bad file asks the loader again, so the
    // same path can succeed once the file is good.
    EXPECT_EQ(loader.loads, 2);

    loader.files["/lib/bad.wav"] = {};
    Sample* good = Acquire("/lib/bad.wav");
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(pool.lastLoadResult, 0);
    // The two failures used up no slot, and the success set the last result back to 0.
    EXPECT_EQ(good->poolIndex, 0);

    loader.files["/lib/mono.wav"] = {SampleLoadOk, 1};
    // Asks for two channels from a file that has one. The load itself succeeds, but the pool
    // refuses the sample and reports the mismatch through lastLoadResult.
    EXPECT_EQ(pool.Acquire(FakeSampleLoader::PathOf("/lib/mono.wav"), 0, 2, false, 0), nullptr);
    EXPECT_EQ(pool.lastLoadResult, SampleLoadWrongChannelCount);
    // Adding a reference counts as a successful request too: it clears the error left by the mono
    // file.
    EXPECT_EQ(pool.AddReference(good), good);
    EXPECT_EQ(pool.lastLoadResult, 0);
    EXPECT_EQ(pool.GetReferenceCount(0), 2);
    Sample outsider;
    EXPECT_EQ(pool.AddReference(&outsider), nullptr);
}

// A load that throws leaves its slot as a failed one does: empty, taken by
// the next sample, and nothing counted.
TEST_F(SamplePoolTest, ALoadThatThrowsLeavesItsSlotEmpty)
{
    loader.files["/lib/a.wav"] = {};
    loader.files["/lib/a.wav"].throws = true;
    loader.files["/lib/b.wav"] = {};
    EXPECT_THROW(Acquire("/lib/a.wav"), std::bad_alloc);
    EXPECT_EQ(pool.GetSample(0), nullptr);
    // The file lookup must forget the path as well as the slot. An entry left behind would name a
    // sample that does not exist.
    EXPECT_FALSE(pool.HoldsFile(FakeSampleLoader::PathOf("/lib/a.wav")));
    Sample* b = Acquire("/lib/b.wav");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->poolIndex, 0);
    EXPECT_EQ(pool.GetSample(1), nullptr);
    EXPECT_EQ(pool.memoryTotal, 4000);
}

// Memory that runs out as a load fails or throws, or as a good load is
// indexed, does not keep the slot from going back to the empty ones: giving
// it back allocates nothing, and the next sample takes it.
TEST_F(SamplePoolTest, ASlotGoesBackEmptyWhenMemoryRanOutInItsLoad)
{
    enum class Ending { Fails, Throws, IndexingRunsOut };
    struct Row {
        const char* name;
        Ending ending;
        // The slot was emptied by a purge before, rather than never used.
        bool purgedBefore;
    };
    const Row rows[] = {
        {"a failed load in a new slot", Ending::Fails, false},
        {"a load that throws in a new slot", Ending::Throws, false},
        {"a failed load in a purged slot", Ending::Fails, true},
        {"a load that throws in a purged slot", Ending::Throws, true},
        {"a good load whose indexing runs out", Ending::IndexingRunsOut, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets its own loader and pool, so slot numbers and counts start from zero
        // whatever the row before it did.
        FakeSampleLoader rowLoader;
        SamplePool rowPool(rowLoader);
        const auto acquire = [&](const char* file) {
            return rowPool.Acquire(FakeSampleLoader::PathOf(file), 0, 0, false, 0);
        };
        rowLoader.files["/lib/kept.wav"] = {};
        rowLoader.files["/lib/gone.wav"] = {};
        rowLoader.files["/lib/next.wav"] = {};
        rowLoader.files["/lib/after.wav"] = {};
        // Taken after the other entries are inserted; nothing is added to the table while this
        // reference is in use.
        FakeSampleLoader::File& failing = rowLoader.files["/lib/failing.wav"];
        failing.result = row.ending == Ending::Fails ? SampleLoadCannotOpen : SampleLoadOk;
        failing.throws = row.ending == Ending::Throws;
        // Memory runs out as the load ends: the clean-up of a load that
        // failed or threw must allocate nothing, and after a good load the
        // allocation that fails is the indexing's.
        failing.memoryRunsOut = true;
        const bool indexingRunsOut = row.ending == Ending::IndexingRunsOut;
        // The slot the failing load takes is 1 either way.
        const int32_t slot = 1;
        ASSERT_NE(acquire("/lib/kept.wav"), nullptr);
        if (row.purgedBefore) {
            Sample* gone = acquire("/lib/gone.wav");
            ASSERT_NE(gone, nullptr);
            ASSERT_NE(acquire("/lib/next.wav"), nullptr);
            rowPool.Release(gone, true);
            ASSERT_EQ(rowPool.GetSample(slot), nullptr);
        }

        // Both stay as they are unless the call changes them: a throw skips the assignment, so got
        // is null after a throw just as after a failed load.
        bool threw = false;
        Sample* got = nullptr;
        try {
            got = acquire("/lib/failing.wav");
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        // Allocation must work again before the checks run, since they and the next Acquire
        // allocate. Whether an allocation failed can still be asked afterwards.
        FailAllocationAfter(-1);
        EXPECT_EQ(AllocationFailed(), indexingRunsOut);
        // Two endings throw: the loader's own exception, and the one from the indexing after a
        // good load. A load that merely fails returns null.
        EXPECT_EQ(threw, row.ending != Ending::Fails);
        EXPECT_EQ(got, nullptr);
        EXPECT_EQ(rowPool.GetSample(slot), nullptr);
        EXPECT_FALSE(rowPool.HoldsFile(FakeSampleLoader::PathOf("/lib/failing.wav")));
        Sample* after = acquire("/lib/after.wav");
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(after->poolIndex, slot);
    }
}

// Memory that runs out as the last reference goes or as the purge frees
// the slot loses neither: the release still leaves the sample for the
// purge, the purge still gives the slot back, and the next sample takes it.
// The last two rows' sample is referenced again first, each in its own way,
// which must keep the slot's place among the sets too.
TEST_F(SamplePoolTest, AReleaseAndItsPurgeLoseNoSlotWhenMemoryRunsOut)
{
    enum class Runs { OutInTheRelease, OutInThePurge, OutInAReleaseThatPurges };
    const struct {
        const char* name;
        Runs runs;
        // How the sample was referenced again after a first release (the
        // purges held meanwhile, or the one that starts each would take it).
        std::function<void(SamplePool&, Sample*)> again;
    } rows[] = {
        {"a release, purged later", Runs::OutInTheRelease, nullptr},
        {"a purge", Runs::OutInThePurge, nullptr},
        {"a release that purges", Runs::OutInAReleaseThatPurges, nullptr},
        {"a release after a reference added back", Runs::OutInAReleaseThatPurges,
         [](SamplePool& p, Sample* sample) {
             // Holding the purges lets the sample lose its last reference and stay in place, so
             // that it can be referenced again. The hold is lifted before the allocation failures
             // start.
             p.purgeSuspended = true;
             p.Release(sample, false);
             EXPECT_EQ(p.AddReference(sample), sample);
             p.purgeSuspended = false;
         }},
        {"a purge after the file was acquired back", Runs::OutInThePurge,
         [](SamplePool& p, Sample* sample) {
             p.purgeSuspended = true;
             p.Release(sample, false);
             // Must find the same sample, not load the file anew: the suspended purge left it in
             // its slot, and the count goes from 0 back to 1.
             EXPECT_EQ(p.Acquire(FakeSampleLoader::PathOf("/lib/gone.wav"), 0, 0, false, 0), sample);
             p.purgeSuspended = false;
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeSampleLoader rowLoader;
        SamplePool rowPool(rowLoader);
        const auto acquire = [&](const char* file) {
            return rowPool.Acquire(FakeSampleLoader::PathOf(file), 0, 0, false, 0);
        };
        rowLoader.files["/lib/kept.wav"] = {};
        rowLoader.files["/lib/gone.wav"] = {};
        rowLoader.files["/lib/next.wav"] = {};
        ASSERT_NE(acquire("/lib/kept.wav"), nullptr);
        // The total with only the first sample in the pool. It must come back exactly once the
        // second one is destroyed.
        const int64_t kept = rowPool.memoryTotal;
        Sample* gone = acquire("/lib/gone.wav");
        ASSERT_NE(gone, nullptr);
        const int32_t slot = gone->poolIndex;
        if (row.again)
            row.again(rowPool, gone);
        // Every row has to reach this point with one reference, or the release below would not be
        // the last one and would test nothing.
        ASSERT_EQ(rowPool.GetReferenceCount(slot), 1);
        bool threw = false;
        try {
            // For the purge row the release happens while memory is still available, so that only
            // the purge runs under failing allocations. The other rows release after the failures
            // are armed.
            if (row.runs == Runs::OutInThePurge)
                rowPool.Release(gone, false);
            FailAllocationAfter(0);
            if (row.runs == Runs::OutInThePurge)
                rowPool.PurgeUnused();
            else
                rowPool.Release(gone, row.runs == Runs::OutInAReleaseThatPurges);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        FailAllocationAfter(-1);
        // Neither call may let an allocation failure escape to its caller.
        EXPECT_FALSE(threw);
        // Needed by the row whose release did not purge: the sample must still be known as
        // purgeable. Where it has already gone, this purge changes nothing.
        rowPool.PurgeUnused();
        EXPECT_EQ(rowPool.GetSample(slot), nullptr) << "the purge destroyed the sample";
        EXPECT_EQ(rowPool.memoryTotal, kept);
        Sample* next = acquire("/lib/next.wav");
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->poolIndex, slot) << "the next sample takes the slot";
    }
}

TEST_F(SamplePoolTest, HeaderOnlySamplesCountNoMemory)
{
    loader.files["/lib/a.wav"] = {};
    Sample* a = pool.Acquire(FakeSampleLoader::PathOf("/lib/a.wav"), 0, 0, true, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->headerOnly, 1);
    EXPECT_EQ(pool.memoryTotal, 0);
    // The release must subtract nothing either. Subtracting the size of a default file would take
    // the total from 0 to -4000.
    pool.Release(a, true);
    EXPECT_EQ(pool.memoryTotal, 0);
}

TEST_F(SamplePoolTest, TheSlotArrayDoublesWithoutMovingEarlierSlots)
{
    std::vector<Sample*> samples;
    // 257 samples are one more than the first 256 slots hold, so the last one forces the first
    // growth, to 512.
    for (int i = 0; i < 257; ++i) {
        std::string name = "/lib/s" + std::to_string(i) + ".wav";
        loader.files[name] = {SampleLoadOk, 1, 10};
        samples.push_back(Acquire(name));
        ASSERT_NE(samples.back(), nullptr);
    }
    EXPECT_EQ(pool.GetCapacity(), 512);
    EXPECT_EQ(samples[256]->poolIndex, 256);
    EXPECT_EQ(pool.GetSample(256), samples[256]);
    // A voice still reaches the first sample's slot after the growth.
    EXPECT_TRUE(pool.VoiceStarted(samples[0]));
    EXPECT_EQ(pool.GetPlayCount(0), 1);
    // 1100 samples need two more doublings, 512 to 1024 to 2048. The voice started on slot 0 must
    // keep its count through both.
    for (int i = 257; i < 1100; ++i) {
        std::string name = "/lib/s" + std::to_string(i) + ".wav";
        loader.files[name] = {SampleLoadOk, 1, 10};
        ASSERT_NE(Acquire(name), nullptr);
    }
    EXPECT_EQ(pool.GetCapacity(), 2048);
    EXPECT_EQ(pool.GetPlayCount(0), 1);
}

TEST_F(SamplePoolTest, DestroyingThePoolReturnsEverySampleToItsHeap)
{
    // The fixture's own pool already exists, so whatever it holds is in both readings and cancels
    // out.
    int64_t recordsBefore = SamplePoolHeap->GetUsedSize();
    int64_t dataBefore = SampleHeap->GetUsedSize();
    {
        FakeSampleLoader local;
        SamplePool other(local);
        local.files["/lib/a.wav"] = {};
        local.files["/lib/b.wav"] = {};
        Sample* a = other.Acquire(FakeSampleLoader::PathOf("/lib/a.wav"), 0, 0, false, 0);
        other.Acquire(FakeSampleLoader::PathOf("/lib/b.wav"), 0, 0, false, 0);
        // This voice is never ended. Destroying the pool must free the sample regardless of its
        // play count and references.
        other.VoiceStarted(a);
        EXPECT_GT(SamplePoolHeap->GetUsedSize(), recordsBefore);
    }
    EXPECT_EQ(SamplePoolHeap->GetUsedSize(), recordsBefore);
    EXPECT_EQ(SampleHeap->GetUsedSize(), dataBefore);
}

// Marks the samples of the given files and answers their save names in the
// order of the files.
std::vector<std::string> SaveNames(SamplePool& pool, FakeSampleLoader& loader, const std::vector<std::string>& files)
{
    std::vector<Sample*> samples;
    for (const std::string& file : files) {
        loader.files[file] = {};
        // The reference is never released, which keeps each sample and its slot in place for later
        // calls on the same pool. A file asked for again finds its earlier sample.
        Sample* sample = pool.Acquire(FakeSampleLoader::PathOf(file), 0, 0, false, 0);
        sample->saveMark = 1;
        samples.push_back(sample);
    }
    pool.AssignSaveNames();
    std::vector<std::string> names;
    // A sample whose mark was cleared by the naming, as happens to a second sample of the same
    // file, shows as a dash instead of a name.
    for (Sample* sample : samples)
        names.push_back(sample->saveMark ? sample->savePath.ToNativeText() : "-");
    return names;
}

TEST_F(SamplePoolTest, SaveNamesAreMadeUniqueInSlotOrder)
{
    // Names are compared without folder or extension, so the .aif file collides with the two .wav
    // files and gets the next suffix.
    EXPECT_EQ(SaveNames(pool, loader, {"/one/a.wav", "/two/a.wav", "/one/a.aif"}),
              (std::vector<std::string>{"a", "a_1", "a_2"}));
    // One absolute file keeps one mark.
    pool.ClearSaveMarks();
    // The first file gets its plain name again because only marked samples take part. The one from
    // /two has lost its mark and no longer competes.
    EXPECT_EQ(SaveNames(pool, loader, {"/one/a.wav", "/one/b.wav"}), (std::vector<std::string>{"a", "b"}));
    Sample* again = Acquire("/one/b.wav");
    Sample* copy = pool.GetSample(again->poolIndex);
    EXPECT_EQ(copy, again);

    SamplePool fresh(loader);
    // The first sample takes x_1 and the second x. The third wants x too; since x_1 is taken it
    // becomes x_2. The fourth wants x_1 and gets a suffix on the whole name, x_1_1.
    EXPECT_EQ(SaveNames(fresh, loader, {"/x/x_1.wav", "/y/x.wav", "/z/x.wav", "/w/x_1.wav"}),
              (std::vector<std::string>{"x_1", "x", "x_2", "x_1_1"}));

    std::vector<Sample*> marked;
    fresh.CollectMarkedSamples(marked);
    EXPECT_EQ(marked.size(), 4u);
    fresh.ClearSavePaths();
    EXPECT_TRUE(marked[0]->savePath.IsEmpty());
    EXPECT_EQ(marked[0]->saveMark, 1);
    fresh.ClearSaveMarks();
    // The vector still holds four samples from the first call, so ending up empty shows that the
    // call replaces its contents rather than appending.
    fresh.CollectMarkedSamples(marked);
    EXPECT_TRUE(marked.empty());
}

TEST_F(SamplePoolTest, SameAbsoluteFileMarkedTwiceIsWrittenOnce)
{
    loader.files["/one/a.wav"] = {};
    Sample* inMemory = Acquire("/one/a.wav");
    Sample* streamed = Acquire("/one/a.wav", 512, 0);
    inMemory->saveMark = streamed->saveMark = 1;
    // Two samples share one file because their preloads differ. The naming leaves the mark on the
    // one in the lower slot and clears the other, so the file is written once.
    pool.AssignSaveNames();
    EXPECT_EQ(inMemory->saveMark, 1);
    EXPECT_EQ(streamed->saveMark, 0);
    EXPECT_EQ(inMemory->savePath.ToNativeText(), "a");
}

TEST_F(SamplePoolTest, SavedSamplesReloadFromTheWrittenFile)
{
    loader.files["/tmp/import/a.wav"] = {SampleLoadOk, 2, 1000};
    loader.files["/tmp/import/b.wav"] = {SampleLoadOk, 1, 500};
    loader.files["/patch/Samples/a.wav"] = {SampleLoadOk, 2, 1000};
    Sample* a = Acquire("/tmp/import/a.wav");
    Sample* b = Acquire("/tmp/import/b.wav");
    a->saveMark = b->saveMark = 1;
    a->savePath = FakeSampleLoader::PathOf("/patch/Samples/a.wav");
    b->savePath = FakeSampleLoader::PathOf("/patch/Samples/b.wav"); // never written
    int64_t total = pool.memoryTotal;
    // The first sample moves to its saved file. The second one's target is not in the loader, so
    // it must keep its old path and data rather than end up empty. The total stays the same
    // because the saved file has the same shape as the imported one.
    pool.ReloadSavedSamples();
    EXPECT_EQ(a->filePath.ToNativeText(), "/patch/Samples/a.wav");
    EXPECT_TRUE(a->HasData());
    EXPECT_EQ(b->filePath.ToNativeText(), "/tmp/import/b.wav");
    EXPECT_TRUE(b->HasData());
    EXPECT_EQ(pool.memoryTotal, total);
}

TEST_F(SamplePoolTest, StreamedFilesCloseAndReopenAroundSaving)
{
    std::filesystem::path folder = std::filesystem::path(VANTREL_TEST_BINARY_DIR) / "PoolStreamedFiles";
    std::filesystem::create_directories(folder);
    std::string file = (folder / "long.wav").string();
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the loader opens the file.
    std::ofstream(file) << "RIFF";
    loader.files[file] = {SampleLoadOk, 1, 100000};
    loader.openStreamFiles = true;
    Sample* streamed = Acquire(file, 1024, 0);
    ASSERT_NE(streamed, nullptr);
    ASSERT_TRUE(streamed->streamed);
    ASSERT_GE(streamed->sharedFileIndex, 0);
    pool.CloseStreamedFiles();
    // An index of -1 means that the sample has no open file. The sample itself stays in the pool,
    // ready to be reopened.
    EXPECT_EQ(streamed->sharedFileIndex, -1);
    pool.ReopenStreamedFiles();
    EXPECT_GE(streamed->sharedFileIndex, 0);
    // Released before the folder is removed, since some platforms refuse to delete a file that is
    // still open.
    pool.Release(streamed, true);
    std::filesystem::remove_all(folder);
}

} // namespace

// The pool against a walk over every slot in index order, the way a request
// is defined: after a random run of acquiring, releasing (with and without
// purge), adding references, playing, retiring, renaming and reloading,
// every Acquire answers what the walk answers and fills the slot it names,
// and the pool holds a file when a sample of some slot, retired or not,
// names it.
TEST_F(SamplePoolTest, AcquireAnswersWhatAWalkOverEverySlotAnswers)
{
    constexpr int Files = 700;
    auto name = [](int file) { return "/lib/f" + std::to_string(file) + ".wav"; };
    for (int f = 0; f < Files; ++f)
        loader.files[name(f)] = {SampleLoadOk, 1, 1000};
    loader.files["/lib/bad.wav"] = {SampleLoadBadFile};

    // A fixed seed makes a failing step repeatable. The generator's sequence is set by the
    // standard and the picks use a plain remainder, so the run does not vary with the library.
    std::mt19937 random(7);
    auto pick = [&](int n) { return int(random() % uint32_t(n)); };
    // One entry per reference and one per started voice, so a sample can appear several times.
    // Each release or voice end removes one entry, which keeps the calls balanced.
    std::vector<Sample*> held, playing;
    // Retired samples with their slots.
    std::vector<std::pair<Sample*, int32_t>> retired;
    // Compares pointer and slot together, because a new sample may be given the address of one
    // that was destroyed.
    auto isRetired = [&](Sample* s) {
        return std::find(retired.begin(), retired.end(), std::pair(s, s->poolIndex)) != retired.end();
    };
    // A retired sample that went is forgotten: its memory and slot may come
    // back for a new one.
    auto forgetGone = [&] {
        std::erase_if(retired, [&](const auto& r) { return pool.GetSample(r.second) != r.first; });
    };

    // The walk's answer: the matching sample, or the slot a new one takes,
    // and whether any sample names the file.
    auto walk = [&](const Path& path, int32_t preload, int32_t start, Sample*& found, int32_t& emptySlot,
                    bool& named) {
        found = nullptr;
        emptySlot = -1;
        named = false;
        // Goes through every slot even after a match, since a later sample may still be needed to
        // answer whether the file is named.
        for (int32_t i = 0; i < pool.GetCapacity(); ++i) {
            Sample* s = pool.GetSample(i);
            if (s == nullptr) {
                if (emptySlot < 0)
                    emptySlot = i;
                continue;
            }
            named = named || s->filePath.Equals(path);
            // A retired sample still counts as naming its file but can no longer be the answer to
            // a request. Among several matches the lowest slot wins.
            if (found == nullptr && !isRetired(s) && s->filePath.Equals(path) && s->preloadBytes == preload &&
                (preload == 0 || s->streamStart == start))
                found = s;
        }
        if (found != nullptr)
            return;
        // With no empty slot the new sample takes the first one after the growth: in a full pool
        // of 256 that is slot 256.
        if (emptySlot < 0)
            emptySlot = pool.GetCapacity();
    };

    int matched = 0, created = 0;
    for (int step = 0; step < 8000; ++step) {
        int action = pick(100);
        // A branch whose list is empty passes the step on to a later one: 92 with no voice playing
        // but a reference held retires a sample instead.
        if (action < 45) {
            // The purge runs first: settle it, so that the walk sees what
            // Acquire's own walk would.
            pool.PurgeUnused();
            forgetGone();
            const bool bad = pick(50) == 0;
            Path path = FakeSampleLoader::PathOf(bad ? "/lib/bad.wav" : name(pick(Files)));
            int32_t preload = pick(4) == 0 ? 512 : 0;
            int32_t start = pick(2) * 100;
            Sample* expected;
            int32_t emptySlot;
            bool named;
            // Must run before Acquire, which would fill the very slot this search names as empty.
            walk(path, preload, start, expected, emptySlot, named);
            ASSERT_EQ(pool.HoldsFile(path), named) << "step " << step;
            Sample* got = pool.Acquire(path, preload, 0, false, start);
            if (expected != nullptr) {
                ASSERT_EQ(got, expected) << "step " << step;
                ++matched;
            } else if (bad) {
                ASSERT_EQ(got, nullptr);
                ASSERT_EQ(pool.GetSample(emptySlot), nullptr);
            } else {
                ASSERT_NE(got, nullptr);
                ASSERT_EQ(got->poolIndex, emptySlot) << "step " << step;
                ++created;
            }
            if (got != nullptr)
                held.push_back(got);
        } else if (action < 80 && !held.empty()) {
            int h = pick(int(held.size()));
            pool.Release(held[std::size_t(h)], pick(2) == 0);
            held.erase(held.begin() + h);
        } else if (action < 85 && !held.empty()) {
            Sample* s = held[std::size_t(pick(int(held.size())))];
            ASSERT_EQ(pool.AddReference(s), s);
            held.push_back(s);
        } else if (action < 90 && !held.empty()) {
            Sample* s = held[std::size_t(pick(int(held.size())))];
            if (pool.VoiceStarted(s))
                playing.push_back(s);
        } else if (action < 94 && !playing.empty()) {
            int p = pick(int(playing.size()));
            // The sample may have lost all its references by now. The pointer is still valid
            // because its play count kept the purges away.
            pool.VoiceEnded(playing[std::size_t(p)]);
            playing.erase(playing.begin() + p);
        } else if (action < 96 && !held.empty()) {
            Sample* s = held[std::size_t(pick(int(held.size())))];
            pool.Retire(s);
            retired.emplace_back(s, s->poolIndex);
        } else if (action < 99 && !held.empty()) {
            // Written or loaded anew outside the pool under another name.
            Sample* s = held[std::size_t(pick(int(held.size())))];
            s->filePath = FakeSampleLoader::PathOf(name(pick(Files)));
            // The path was changed behind the pool's back, so the pool has to be told. Otherwise
            // its lookup would still list the sample under the old file.
            pool.FileChanged(s);
        } else if (!held.empty()) {
            Sample* s = held[std::size_t(pick(int(held.size())))];
            s->saveMark = 1;
            s->savePath = FakeSampleLoader::PathOf(name(pick(Files)));
            pool.ReloadSavedSamples();
            // Cleared so that the next reload touches only the sample marked for it. The reload
            // can give two samples the same identity, a case the search settles by slot order.
            s->saveMark = 0;
        }
        forgetGone();
    }
    // Both answers came often, and the pool grew past its first chunk.
    EXPECT_GT(matched, 500);
    EXPECT_GT(created, 500);
    EXPECT_GT(pool.GetCapacity(), SamplePool::InitialCapacity);
}
