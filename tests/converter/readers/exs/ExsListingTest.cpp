// The listings of an EXS24 instrument (its samples, a group's zones with
// their samples, a zone's sample) equal the lists of the python writer that
// made the instrument, in both byte orders and across a chunk whose size
// has bits above the walk's 15.

#include "converter/files/ByteBuffer.h"
#include "converter/readers/exs/ExsListing.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/converter/readers/exs/ExsTestSupport.h"
#include "tests/support/Commands.h"
#include "tests/support/RunawayBounds.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

std::string ItemLine(const CSamplerObject& item)
{
    std::ostringstream line;
    line << item.LocatorL << '\t' << item.FileType << '\t' << (item.DisplayName ? N(item.DisplayName) : "") << '\t'
         << (item.SourcePath ? ToOsPath(item.SourcePath) : "") << '\t' << (item.NameCopy ? ToOsPath(item.NameCopy) : "")
         << '\t' << item.LocatorP << '\t' << int(item.FlagH) << '\t' << int(item.IsFolder);
    return line.str();
}

TEST(ExsListing, ListsEqualTheWritersOwnLists)
{
    const ScratchFolder folder;
    // Requests "<file> <kind> <location> <first only>", each followed by the
    // items the writer's records give, one line each.
    const std::string model = RunPython(ExsScript(folder, R"py(
sox_sample(FOLDER + '/Samples/Kick.wav', 300)
sox_sample(FOLDER + '/Lib/Snare.aif', 300)
samples = [dict(name='Kick.wav', folder=win(FOLDER + '/Samples'), tag='EVAW'),
           dict(name='Snare.aif', folder=win('/nonexistent-exs-list/'), tag='FFIA'),
           dict(name='Hat.sd2', folder=win('/nonexistent-exs-list/'), tag='XXXX'),
           dict(name='Ride.sd2', folder=win('/nonexistent-exs-list/'), tag='Sd2f')]
zones = [dict(group=0, sample=0, name='z0'), dict(group=0, sample=0, name='z1'), dict(group=0, sample=2, name='z2'),
         dict(group=1, sample=1, name='z3'), dict(group=0, sample=1, name='z4')]
groups = [dict(), dict()]
def form(item):
    return '\t'.join(str(v) for v in item)
for name, big, header in (('le', False, None), ('be', True, None), ('wide', False, 0x8010)):
    path = FOLDER + '/Lib/' + name + '.exs'
    open(path, 'wb').write(instrument(zones, groups, samples, [], big=big, header_size=header))
    start = 184 if header is None else 100
    zo, go, so = chunk_offsets(zones, groups, samples, start)
    requests = [(225, 0, 0), (225, 0, 1), (248, go[0], 0), (248, go[0], 1), (248, go[1], 0)]
    requests += [(249, z, 0) for z in zo]
    for kind, location, first in requests:
        print('request', name + '.exs', kind, location, first)
        for item in listing(path, zones, groups, samples, kind, location, first, start):
            print(form(item))
)py"));
    std::istringstream lines(model);
    std::string line;
    std::getline(lines, line);
    int requests = 0;
    while (line.starts_with("request ")) {
        std::istringstream words(line.substr(8));
        std::string file;
        int32_t kind = 0, location = 0, first = 0;
        words >> file >> kind >> location >> first;
        std::vector<std::string> expected;
        while (std::getline(lines, line) && !line.starts_with("request "))
            expected.push_back(line);
        SCOPED_TRACE(file + " " + std::to_string(kind) + " " + std::to_string(location) + " " + std::to_string(first));
        CSamplerObject request;
        request.SetPathAndName(u"", folder.Path("Lib/" + file));
        request.FileType = kind;
        request.LocatorL = location;
        SamplerObjectList items;
        EnumerateEXS(items, request, false, first != 0);
        std::vector<std::string> got;
        for (const auto& item : items)
            got.push_back(ItemLine(*item));
        EXPECT_EQ(got, expected);
        ++requests;
    }
    EXPECT_EQ(requests, 3 * 10);
}

// A group listing finds the run of zone chunks once, not once per zone: an
// instrument of 10000 zones behind 20000 other chunks lists with a few reads
// of the file's bytes per chunk, where a walk to each zone would read 10000
// times as many.
TEST(ExsListing, GroupListingsWalkToTheZonesOnce)
{
    constexpr int32_t Fillers = 20000, Zones = 10000, ZoneLength = 184;
    std::string bytes(100 + 84 * Fillers, '\0');
    // Little-endian, a header chunk of 100 bytes, 10000 zones, one group.
    bytes[0] = 1;
    bytes[4] = 16;
    bytes.replace(88, 4, std::string("\x10\x27\0\0", 4));
    bytes[92] = 1;
    for (int32_t z = 0; z < Zones; ++z) {
        std::string zone(ZoneLength, '\0');
        zone[3] = 1;
        zone[4] = ZoneLength - 84;
        zone[172] = 5; // in a group the request does not name
        bytes += zone;
    }
    const int32_t group = static_cast<int32_t>(bytes.size());
    std::string groupChunk(84, '\0');
    groupChunk[3] = 2;
    bytes += groupChunk;
    const ScratchFolder folder;
    WriteBytes(folder.Os("many.exs"), bytes);
    CSamplerObject request;
    request.SetPathAndName(u"", folder.Path("many.exs"));
    request.FileType = 248;
    request.LocatorL = group;
    const RunawayCost cost = MeasureInChild(
        [&] {
            SamplerObjectList items;
            EnumerateEXS(items, request, false, false);
            return items.empty();
        },
        60, &ByteBuffer::TypedAccesses);
    EXPECT_TRUE(cost.ended && cost.passed) << cost.Text();
    EXPECT_LT(cost.work, 8u * (Fillers + Zones + 2)) << cost.Text();
}

} // namespace
