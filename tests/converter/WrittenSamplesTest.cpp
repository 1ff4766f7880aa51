// The record of written sample files: what it finds by a sample's digest
// and by a path, within the part recorded before a given point.

#include "converter/samples/WrittenSamples.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Files = std::vector<std::u16string>;

// A record of the files a.wav (digest 1), B.wav (2), A.WAV (the first file
// again, folded, digest 1), c.wav (1) and B.wav again, now holding the
// bytes of digest 3.
WrittenSamples Record()
{
    WrittenSamples record;
    record.Add(u"/out/a.wav", 1);
    record.Add(u"/out/B.wav", 2);
    record.Add(u"/out/A.WAV", 1);
    record.Add(u"/out/c.wav", 1);
    record.Add(u"/out/B.wav", 3);
    return record;
}

TEST(WrittenSamples, KeepsEveryPathInOrderAndFindsFilesByDigestBeforeAPoint)
{
    const WrittenSamples record = Record();
    EXPECT_EQ(record.Paths(), (Files{u"/out/a.wav", u"/out/B.wav", u"/out/A.WAV", u"/out/c.wav", u"/out/B.wav"}));
    const struct {
        uint64_t digest;
        std::size_t before;
        Files files;
    } cases[] = {
        // Each file once, by its first path, in the order first recorded.
        {1, 5, {u"/out/a.wav", u"/out/c.wav"}},
        {1, 3, {u"/out/a.wav"}},
        {1, 0, {}},
        // B.wav holds digest 3's bytes now, wherever the point lies.
        {2, 5, {}},
        {3, 5, {u"/out/B.wav"}},
        {3, 2, {u"/out/B.wav"}},
        {9, 5, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.digest) + " before " + std::to_string(c.before));
        EXPECT_EQ(record.FilesMaybeHolding(c.digest, c.before), c.files);
    }
}

TEST(WrittenSamples, AnswersForAPathAsThePathLookupFoldsIt)
{
    const WrittenSamples record = Record();
    EXPECT_TRUE(record.Holds(u"/OUT/a.wav", 1));
    EXPECT_FALSE(record.Holds(u"/out/c.wav", 3)) << "recorded at place 3";
    EXPECT_TRUE(record.Holds(u"/out/c.wav", 4));
    EXPECT_FALSE(record.Holds(u"/out/d.wav", 5));
    EXPECT_TRUE(record.MayHold(u"/out/A.wav", 1));
    EXPECT_FALSE(record.MayHold(u"/out/a.wav", 2));
    EXPECT_FALSE(record.MayHold(u"/out/b.wav", 2)) << "B.wav was written again with other bytes";
    EXPECT_TRUE(record.MayHold(u"/out/d.wav", 7)) << "not recorded";
}

// A record that forgets its last paths answers every question as one that
// never recorded them: the paths, the files of each digest, the places of
// the paths and the digests a file was last recorded with.
TEST(WrittenSamples, ForgettingItsLastPathsLeavesItAsBeforeThem)
{
    const Files paths = Record().Paths();
    const uint64_t digests[] = {1, 2, 1, 1, 3}; // as Record() adds them
    for (std::size_t kept = 0; kept <= paths.size(); ++kept) {
        SCOPED_TRACE(kept);
        WrittenSamples forgot = Record(), fresh;
        forgot.Forget(kept);
        for (std::size_t i = 0; i < kept; ++i)
            fresh.Add(paths[i], digests[i]);
        EXPECT_EQ(forgot.Paths(), fresh.Paths());
        for (const uint64_t digest : {1, 2, 3})
            for (std::size_t before = 0; before <= kept; ++before)
                EXPECT_EQ(forgot.FilesMaybeHolding(digest, before), fresh.FilesMaybeHolding(digest, before))
                    << digest << " before " << before;
        for (const char16_t* path : {u"/out/a.wav", u"/out/b.wav", u"/out/c.wav"}) {
            for (std::size_t before = 0; before <= kept; ++before)
                EXPECT_EQ(forgot.Holds(path, before), fresh.Holds(path, before));
            for (const uint64_t digest : {1, 2, 3})
                EXPECT_EQ(forgot.MayHold(path, digest), fresh.MayHold(path, digest));
        }
        // What it records after forgetting goes on from there.
        forgot.Add(u"/out/d.wav", 2);
        fresh.Add(u"/out/d.wav", 2);
        EXPECT_EQ(forgot.FilesMaybeHolding(2, kept + 1), fresh.FilesMaybeHolding(2, kept + 1));
    }
}

} // namespace
