// ".sou" sound indexes written by python: one AIFF item per entry, in the
// "waves" folder beside the index's folder.

#include "converter/dispatch/SourceEnumeration.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

namespace {

TEST(SoundFolderListing, EntriesPointIntoTheSiblingWavesFolder)
{
    ScratchFolder scratch;
    // sou lays out a head of 33 + 52 * records bytes, with the record and name counts as
    // big-endian words at 16 and 18, then one 54-byte field per name. For cut.sou ten bytes go
    // from the end, which still leaves 44 for the single name.
    RunPython("import struct\nF = '" + scratch.Os() + R"(/'
import os
os.makedirs(F + 'lib/index')
os.makedirs(F + 'lib/waves')
def sou(names, records):
    head = bytearray(33 + 52 * records)
    struct.pack_into('>HH', head, 16, records, len(names))
    return bytes(head) + b''.join(n.encode().ljust(54, b'\0') for n in names)
open(F + 'lib/index/kit.sou', 'wb').write(sou(['Kick 1', 'Snare', '../../escape'], 2))
# An entry count past the file's end lists the names that are there.
open(F + 'lib/index/cut.sou', 'wb').write(sou(['Only'], 0)[:-10] + b'')
data = bytearray(sou(['Only'], 0))
struct.pack_into('>H', data, 18, 5000)
open(F + 'lib/index/long.sou', 'wb').write(data)
# Entries without a name are no sounds.
open(F + 'lib/index/gaps.sou', 'wb').write(sou(['A', '', '   ', 'B'], 1))
# A "SOU1" record's first word is its marker, a step past any file.
open(F + 'lib/index/marked.sou', 'wb').write(b'SOU1' + sou(['X'], 0))
)");
    // items pairs the display name with the file name expected in the waves folder; the two differ
    // where the name holds separators.
    struct Case {
        const char* file;
        bool firstOnly;
        std::vector<std::pair<std::string, std::string>> items;
    } cases[] = {
        {"kit.sou", false, {{"Kick 1", "Kick 1"}, {"Snare", "Snare"}, {"../../escape", ".._.._escape"}}},
        {"kit.sou", true, {{"Kick 1", "Kick 1"}}},
        {"cut.sou", false, {{"Only", "Only"}}},
        {"long.sou", false, {{"Only", "Only"}}},
        {"gaps.sou", false, {{"A", "A"}, {"B", "B"}}},
        {"marked.sou", false, {}},
    };
    for (const Case& c : cases) {
        auto request = std::make_unique<CSamplerObject>();
        request->SetPathAndName(u"", scratch.Path(std::string("lib/index/") + c.file));
        request->FileType = 220;
        SamplerObjectList list;
        EnumerateSource(list, *request, false, c.firstOnly);
        // The size is asserted because the loop below indexes the expected items by the list's
        // positions.
        ASSERT_EQ(list.size(), c.items.size()) << c.file;
        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(N(list[i]->DisplayName), c.items[i].first);
            // Names come from the index file, so "../../escape" has to turn into ".._.._escape" or
            // the path would leave lib/waves.
            EXPECT_EQ(N(list[i]->SourcePath), N(scratch.Path("lib/waves/" + c.items[i].second)));
            EXPECT_EQ(list[i]->FileType, 199);
        }
    }
}

} // namespace
