/*
 * Checks how a sampler file is listed as browsable items: instruments first, then samples, with
 * names, holding files, locations and sizes. List wraps a request and flattens the resulting
 * objects into comparable records, checking the folder flags on the way. The test lists a whole
 * file whose last two samples live in an extension file, then feeds the instrument locations from
 * that listing into requests for single instruments.
 */
#include "converter/sources/CSamplerObject.h"
#include "converter/files/FileUtil.h"
#include "converter/readers/giga/GigaListing.h"

#include "tests/converter/GigaTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Listed {
    // path is the file that holds the item, which for a moved sample is the extension file.
    std::string name, path;
    // location means a file offset for an instrument and a pool index for a sample.
    int32_t type, location, size;
    bool operator==(const Listed&) const = default;
};

// Lets the test framework print a record readably when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Listed& l)
{
    return out << l.name << " " << l.path << " " << l.type << " " << l.location << " " << l.size;
}

std::vector<Listed> List(const std::u16string& path, int32_t type, int32_t location = 0, bool firstOnly = false)
{
    CSamplerObject request;
    request.SetPathAndName(u"", path);
    request.FileType = type;
    request.LocatorL = location;
    SamplerObjectList result;
    EnumerateGiga(result, request, false, firstOnly);
    std::vector<Listed> listed;
    for (const auto& item : result) {
        // The text pointers may be null, so they are checked before conversion.
        listed.push_back({item->DisplayName ? N(item->DisplayName) : "", item->SourcePath ? N(item->SourcePath) : "",
                          item->FileType, item->LocatorL, item->LocatorS});
        EXPECT_EQ(item->FlagH, type == 202 && firstOnly ? 1 : 0);
        EXPECT_EQ(item->IsFolder, (type == 202 && firstOnly) || item->FileType == 242 ? 1 : 0);
    }
    return listed;
}

// The byte size of the list at a file offset, header included.
int32_t ListSize(const std::string& bytes, int32_t at)
{
    // The casts to unsigned keep bytes above 127 from spreading their sign over the sum. The final
    // 8 adds the id and size field, which a stored size leaves out.
    return int32_t(uint8_t(bytes[at + 4]) | uint8_t(bytes[at + 5]) << 8 | uint8_t(bytes[at + 6]) << 16 |
                   uint8_t(bytes[at + 7]) << 24) + 8;
}

TEST(GigaListing, InstrumentsThenSamplesWithTheirFilesAndSizes)
{
    ScratchFolder folder;
    const std::string os = WriteGig(folder, 3);
    MoveToExtensionFile(os);
    const std::u16string path = FromOsPath(os);
    const std::string gig = N(path), ext = N(folder.Path("test.gx01"));
    const std::string gigBytes = ReadBytes(os), extBytes = ReadBytes(folder.Os("test.gx01"));

    const std::vector<Listed> listed = List(path, 202);
    // Three instruments and five samples; the indexing below relies on it.
    ASSERT_EQ(listed.size(), 8u);
    const char* instruments[] = {"Piano", "Strings", "Bells"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(listed[i].name, instruments[i]);
        EXPECT_EQ(listed[i].type, 242);
        // The location points at the instrument's list header; its type text follows 8 bytes in.
        EXPECT_EQ(gigBytes.substr(std::size_t(listed[i].location) + 8, 4), "ins ");
    }
    const char* samples[] = {"Kick", "Pad Stereo", "Bell 24", "Release Noise", "Unused"};
    for (int i = 0; i < 5; ++i) {
        const Listed& s = listed[std::size_t(3 + i)];
        EXPECT_EQ(s.name, samples[i]);
        EXPECT_EQ(s.type, 370);
        EXPECT_EQ(s.location, i);
        EXPECT_EQ(s.path, i < 3 ? gig : ext);
        const std::string& holder = i < 3 ? gigBytes : extBytes;
        // The listed size is the wave list's, found where its name is.
        const std::size_t at = holder.rfind("wave", holder.find(samples[i])) - 8;
        // "wave" sits 8 bytes into its list, so at is where the list's header begins.
        EXPECT_EQ(s.size, ListSize(holder, int32_t(at))) << samples[i];
    }

    // One instrument lists the samples its dimension regions use, each
    // once, in pool order; 299 finds the ".gig" beside its file.
    struct Case {
        int32_t type, instrument;
        std::vector<int32_t> samples;
    };
    for (const Case& c : {Case{242, 0, {0, 2, 3}}, Case{242, 1, {1, 2}}, Case{242, 2, {0, 2}}}) {
        // The location must be the exact one from the full listing; the check after the loop shows
        // that two bytes further on finds nothing.
        const std::vector<Listed> one = List(path, c.type, listed[std::size_t(c.instrument)].location);
        std::vector<int32_t> pool;
        for (const Listed& l : one)
            pool.push_back(l.location);
        EXPECT_EQ(pool, c.samples) << c.instrument;
    }
    EXPECT_TRUE(List(path, 242, listed[0].location + 2).empty());
    folder.Write("test.txt", "");
    EXPECT_EQ(List(folder.Path("test.txt"), 299).size(), 8u);
    folder.Write("other.txt", "");
    EXPECT_TRUE(List(folder.Path("other.txt"), 299).empty());
    EXPECT_EQ(List(path, 202, 0, true), (std::vector<Listed>{{"", "", 0, 0, 0}}));
    // This instrument uses two samples, so one item shows that firstOnly stops the listing early.
    EXPECT_EQ(List(path, 242, listed[1].location, true).size(), 1u);
}

} // namespace
