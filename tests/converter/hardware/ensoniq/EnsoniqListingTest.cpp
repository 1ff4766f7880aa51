// The Ensoniq listings of python-written disks (with a sub-directory, in a
// plain and a ".gkh" image) and instrument files, against the items the
// writer derives from its own directories and records.

#include "converter/dispatch/SourceEnumeration.h"
#include "converter/hardware/ensoniq/EnsoniqListing.h"
#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

struct EnsoniqRequest {
    int fileType = 0;
    int32_t location = 0;
    std::string path;
    std::vector<std::string> items;
};

std::string Describe(const SamplerObject& item)
{
    std::ostringstream line;
    line << N(item.DisplayName) << '|' << N(item.SourcePath ? item.SourcePath : u"") << '|' << item.FileType << '|'
         << item.LocatorP << '|' << item.LocatorL << '|' << item.LocatorS << '|' << int(item.FlagH) << '|'
         << (item.NameCopy ? N(item.NameCopy) : "");
    return line.str();
}

TEST(EnsoniqListing, ListingsEqualTheWritersDirectoriesAndRecords)
{
    ScratchFolder folder;
    std::vector<EnsoniqRequest> requests;
    std::istringstream lines(RunCommand("/usr/bin/python3 " VANTREL_SOURCE_DIR
                                        "/tests/converter/hardware/ensoniq/ensoniq_listing.py '" +
                                        folder.Os() + "'"));
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("REQ ")) {
            std::istringstream fields(line.substr(4));
            EnsoniqRequest request;
            fields >> request.fileType >> request.location;
            std::getline(fields >> std::ws, request.path);
            requests.push_back(request);
        } else if (line.starts_with("ITEM ")) {
            requests.back().items.push_back(line.substr(5));
        }
    }
    ASSERT_EQ(requests.size(), 10u);
    for (const EnsoniqRequest& r : requests) {
        SCOPED_TRACE(std::to_string(r.fileType) + " " + r.path);
        CSamplerObject request;
        request.SetPathAndName(u"", U(r.path));
        request.FileType = r.fileType;
        request.LocatorL = r.location;
        SamplerObjectList items;
        // The ".gkh" image carries no medium signature where detection looks.
        if (r.path.find(".gkh}") != std::string::npos)
            EnumerateEnsoniqMedium(items, request, false, false);
        else
            EnumerateSource(items, request, false, false);
        std::vector<std::string> listed;
        for (const auto& item : items)
            listed.push_back(Describe(*item));
        EXPECT_EQ(listed, r.items);
        SamplerObjectList first;
        EnumerateSource(first, request, false, true);
        if (r.path.find(".gkh}") == std::string::npos)
            EXPECT_EQ(first.size(), std::min<std::size_t>(1, r.items.size()));
    }
}

TEST(EnsoniqListing, DamagedSourcesListOnlyWhatLiesInside)
{
    ScratchFolder folder;
    // A file whose first wavesample lies far past its end; a disk of three
    // sectors whose bytes all read 3, so that every directory entry names an
    // instrument and every wavesample position lies past the disk.
    std::string file(700, '\0');
    file[644 + 4] = char(0x0F);
    file[644 + 7] = char(0xFF);
    folder.Write("short.efe", file);
    folder.Write("short.img", std::string(3 * 512, '\x03'));
    const std::string disk = "{" + folder.Os("short.img") + "}";
    struct Case {
        int type;
        std::string path;
        int32_t location;
        std::size_t items;
    };
    for (const Case& c : {Case{192, folder.Os("short.efe"), 0, 1}, Case{80, folder.Os("short.efe"), 0x7FFFFF00, 0},
                          // Only the table entries within the one sector there: 1 to 94.
                          Case{30, disk, 2, 94}, Case{31, disk, 1, 38}}) {
        SCOPED_TRACE(c.type);
        CSamplerObject request;
        request.SetPathAndName(u"", U(c.path));
        request.FileType = c.type;
        request.LocatorL = c.location;
        SamplerObjectList items;
        if (c.type == 192 || c.type == 80)
            EnumerateEnsoniqFile(items, request, false, false);
        else
            EnumerateEnsoniqMedium(items, request, false, false);
        EXPECT_EQ(items.size(), c.items);
        if (c.type != 31)
            for (const auto& item : items)
                EXPECT_EQ(item->LocatorS, 0) << Describe(*item);
    }
}

} // namespace
