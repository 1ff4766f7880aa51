// The listings of python-written Fairlight media and media of code 25,
// through the source enumeration, against the writer's own directories.

#include "converter/sources/FairlightListing.h"
#include "converter/dispatch/SourceEnumeration.h"
#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

// One request printed by the script, together with the item lines expected in answer to it.
struct DirectoryRequest {
    int fileType = 0;
    int32_t location = 0, size = 0;
    std::string path;
    std::vector<std::string> items;
};

// Joins the fields with bars in the order the script prints them, so a change here needs the same
// change in the script. The cast makes FlagH appear as a number.
std::string DescribeItem(const SamplerObject& item)
{
    std::ostringstream line;
    line << N(item.DisplayName) << '|' << N(item.SourcePath) << '|' << item.FileType << '|' << item.LocatorP << '|'
         << item.LocatorL << '|' << item.LocatorS << '|' << int(item.FlagH);
    return line.str();
}

// The script builds the media and prints what each request should list, so the expected items come
// from the code that wrote the directories.
TEST(FairlightListing, VolumesFilesAndDirectoriesEqualTheWriters)
{
    ScratchFolder folder;
    std::vector<DirectoryRequest> requests;
    std::istringstream lines(
        RunCommand("/usr/bin/python3 " VANTREL_SOURCE_DIR "/tests/support/fairlight_media.py '" + folder.Os() + "'"));
    // A REQ line opens a request and the ITEM lines after it belong to that request, so an ITEM
    // must never come first. The path is read last, as the rest of the line, because it may
    // contain spaces.
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("REQ ")) {
            std::istringstream fields(line.substr(4));
            DirectoryRequest request;
            fields >> request.fileType >> request.location >> request.size;
            std::getline(fields >> std::ws, request.path);
            requests.push_back(request);
        } else if (line.starts_with("ITEM ")) {
            requests.back().items.push_back(line.substr(5));
        }
    }
    // Stops the test if the script printed too little, before requests[0] is used.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0].items.size(), 355u);
    for (const DirectoryRequest& r : requests) {
        SCOPED_TRACE(r.path);
        CSamplerObject request;
        request.SetPathAndName(u"", U(r.path));
        request.FileType = r.fileType;
        request.LocatorL = r.location;
        request.LocatorS = r.size;
        SamplerObjectList items;
        EnumerateSource(items, request, false, false);
        std::vector<std::string> listed;
        for (const auto& item : items)
            listed.push_back(DescribeItem(*item));
        // Compares whole lists, so the order of items counts as well as their content.
        EXPECT_EQ(listed, r.items);
        SamplerObjectList first;
        // With the last argument true the enumeration stops after one item, and a request without
        // items still gives none.
        EnumerateSource(first, request, false, true);
        EXPECT_EQ(first.size(), std::min<std::size_t>(1, r.items.size()));
    }
}

TEST(FairlightListing, UnmarkedOrDamagedMediaListNothingOutside)
{
    ScratchFolder folder;
    // No marker: nothing. A directory sector whose entries' places do not
    // fit their field: nothing. A volume table pointing far past the image:
    // items without names or sizes.
    std::string unmarked(1500 * 512, '\0');
    unmarked.replace(32, 4, "ASTE");
    folder.Write("unmarked.img", unmarked);
    std::string far(512, '\0');
    far.replace(0, 14, "Peavey  DPM-SP");
    // The marker is present here, so the listing gets past that check and it is the entry data
    // that has to be refused.
    far[124] = char(0xFF);
    folder.Write("far.img", far);
    std::string table(4 * 512, '\0');
    // Fills the second sector, so any value of two or more bytes read from it is at least 0x7F7F,
    // or 32639, far beyond the image's 2048 bytes.
    for (int k = 512; k < 1024; ++k)
        table[k] = char(0x7F);
    folder.Write("table.img", table);
    CSamplerObject request;
    // All three calls share this list. The first two must leave it empty, so the 127 items counted
    // at the end come from the volume table alone.
    SamplerObjectList items;
    request.SetPathAndName(u"", U("{" + folder.Os("unmarked.img") + "}"));
    EnumerateFairlight(items, request, false, false);
    EXPECT_TRUE(items.empty());
    CSamplerObject farRequest;
    farRequest.SetPathAndName(u"", U("{" + folder.Os("far.img") + "}"));
    EnumerateFairlightDirectory(items, farRequest, false, false);
    EXPECT_TRUE(items.empty());
    CSamplerObject volume;
    volume.SetPathAndName(u"", U("{" + folder.Os("table.img") + "}"));
    volume.FileType = FairlightVolumeItem;
    volume.LocatorS = 4;
    EnumerateFairlight(items, volume, false, false);
    ASSERT_EQ(items.size(), 127u);
    for (const auto& item : items)
        EXPECT_EQ(item->LocatorS, 0);
}

} // namespace
