// The listings of Kurzweil object files and of Kurzweil FAT16 media, made
// by python (kurzweil_files.py, fat_media.py beside this file): the files
// and folders a medium lists carry the names and sizes mdir shows, and the
// objects of a file, fragmented on the medium or not, are those python put
// there.

#include "converter/dispatch/SourceEnumeration.h"
#include "converter/hardware/kurzweil/KurzweilListing.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Prefixes a test's Python with the imports and with F, the scratch folder's path ending in a
// slash, so a body can write F + 'bank.krz'. The body is appended as top-level code and therefore
// has to start at column zero. The path lands inside a single-quoted Python literal, so it must
// hold no quote or backslash.
std::string KurzweilListingScript(const ScratchFolder& folder, const std::string& body)
{
    return "import os, struct, sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR
           "/tests/converter/hardware/kurzweil')\nfrom fat_media import *\nfrom kurzweil_files import *\nF = '" +
           folder.Os() + "/'\n" + body;
}

// Programs 1 and 2, two keymaps (one spanning clusters) and three samples,
// interleaved.
const char* const ObjectFile = R"(
def object_file(tag):
    k = KrzFile()
    k.add(PROGRAM, 1, tag + ' PROG ONE', segment(8, b2=1) + segment(9) + bytes(1))
    k.add(SAMPLE, 200, tag + ' SAMPLE A', sample_data([sample_header(start=0, end=1000)]))
    k.add(KEYMAP, 300, 'MAP', keymap_data(200, 1, 0, [b''], single=True))
    k.add(KEYMAP, 301, 'BIG MAP', keymap_data(200, 1, 0, [bytes(2000)], single=True))
    k.add(SAMPLE, 201, tag + ' SAMPLE B', sample_data([sample_header(start=1001, end=1501)] * 2))
    k.add(PROGRAM, 2, tag + ' PROG TWO', segment(8, b2=0) + bytes(40))
    k.add(SAMPLE, 202, tag + ' SAMPLE C', sample_data([sample_header(start=1502, end=1503)]))
    data = k.build()
    return k, data
def describe(k, kinds):
    for (kind, ident, name, body), at in zip(k.objects, k.offsets):
        if kind not in kinds:
            continue
        length = 28 + len(body) + (-(28 + len(body)) % 4)
        if kind == PROGRAM:
            print(241, at, length, name.replace(' ', '_'))
        else:
            start, end = struct.unpack_from('>I', body, 20)[0], struct.unpack_from('>I', body, 32)[0]
            print(245, at, end - start, name.replace(' ', '_'))
)";

// One row of a listing, filled either from the python model or from the converter so that the two
// can be compared. For an object, location is its offset in the file. In the model a program's
// size is 28 plus its body, rounded up to a multiple of four (a body of 41 gives 69, then 72), and
// a sample's is end minus start of its first header (1001 to 1501 gives 500).
struct Item {
    int type, location, size;
    std::string name;
};

// Turns the converter's list into rows, keeping its order. With halveSamples a sample's size is
// doubled again to bring it back to the model's words: 1000 words are listed as 500 and come back
// as 1000. An odd count loses its last word on the way.
std::vector<Item> ItemsOf(const SamplerObjectList& list, bool halveSamples)
{
    std::vector<Item> items;
    for (const auto& item : list)
        items.push_back({item->FileType, item->LocatorL,
                         halveSamples && item->FileType == 245 ? item->LocatorS * 2 : item->LocatorS,
                         N(item->DisplayName ? item->DisplayName : u"")});
    return items;
}

// Reads back what describe prints, four fields a line. Names travel with underscores because the
// stream splits at spaces; a name that really held an underscore would come back changed. Reading
// ends at the first line that does not fit.
std::vector<Item> ParseItems(const std::string& text)
{
    std::vector<Item> items;
    std::istringstream lines(text);
    Item item;
    while (lines >> item.type >> item.location >> item.size >> item.name) {
        std::replace(item.name.begin(), item.name.end(), '_', ' ');
        items.push_back(item);
    }
    return items;
}

// Flattens rows to one string, so that a single comparison covers order as well as content and a
// failure prints both lists whole.
std::string Text(const std::vector<Item>& items)
{
    std::string text;
    for (const Item& item : items)
        text += std::to_string(item.type) + " " + std::to_string(item.location) + " " + std::to_string(item.size) +
                " " + item.name + "\n";
    return text;
}

// Builds the item whose contents are to be listed. Despite the parameter's name, the tests on a
// medium put the sector of the directory holding the item into LocatorP, and the item's own first
// sector into LocatorL. Callers dereference the returned pointer inside the call, so the request
// lives only until that statement ends.
std::unique_ptr<CSamplerObject> Request(std::u16string_view path, int type, int32_t partition = 0,
                                        int32_t location = 0)
{
    auto request = std::make_unique<CSamplerObject>();
    request->SetPathAndName(u"", path);
    request->FileType = type;
    request->LocatorP = partition;
    request->LocatorL = location;
    return request;
}

TEST(KurzweilListing, ObjectFilesListProgramsAndSamplesInFileOrder)
{
    ScratchFolder scratch;
    // Samples' sizes are halved in this listing; the model gives words.
    const std::string expected = RunPython(KurzweilListingScript(scratch, std::string(ObjectFile) + R"(
k, data = object_file('F')
open(F + 'bank.krz', 'wb').write(data)
describe(k, (PROGRAM, SAMPLE))
print('--')
# A damaged chain: the fifth block's word is positive.
damaged = bytearray(data)
struct.pack_into('>i', damaged, k.offsets[4], 64)
open(F + 'damaged.k25', 'wb').write(damaged)
)"));
    // Sample and program names hold no "--", so the first one found is the separator that the
    // script prints.
    const std::vector<Item> all = ParseItems(expected.substr(0, expected.find("--")));
    // Two programs and three samples; the keymaps are not described. The cases below index into
    // this list, so the count has to hold first.
    ASSERT_EQ(all.size(), 5U);
    // The expected sizes after halving and doubling: sample C, 1 word long, is listed as 0 and
    // stays 0, while 1000 and 500 are unchanged.
    std::vector<Item> sized = all;
    for (Item& item : sized)
        if (item.type == 245)
            item.size = item.size / 2 * 2;
    // File order is program one, sample A, sample B, program two, sample C, so the programs are
    // rows 0 and 3. The damaged word belongs to the fifth object, sample B: that sample is still
    // listed, but nothing behind it is.
    struct Case {
        const char* file;
        bool skipSamples, firstOnly;
        std::vector<Item> items;
    } cases[] = {
        {"bank.krz", false, false, sized},
        {"bank.krz", true, false, {all[0], all[3]}},
        {"bank.krz", false, true, {all[0]}},
        {"damaged.k25", false, false, {all[0], sized[1], sized[2]}},
    };
    for (const Case& c : cases) {
        SamplerObjectList list;
        EnumerateSource(list, *Request(scratch.Path(c.file), c.file[0] == 'b' ? 212 : 213), c.skipSamples,
                        c.firstOnly);
        EXPECT_EQ(Text(ItemsOf(list, true)), Text(c.items)) << c.file << c.skipSamples << c.firstOnly;
        // Objects of a host file keep the plain path of the file, unlike those on a medium, whose
        // paths end in the object's name.
        for (const auto& item : list)
            EXPECT_EQ(N(item->SourcePath), N(scratch.Path(c.file)));
    }
}

TEST(KurzweilListing, MediaListTheFilesMdirShowsAndTheObjectsInside)
{
    ScratchFolder scratch;
    const std::string out = RunPython(KurzweilListingScript(scratch, std::string(ObjectFile) + R"(
import re
vol = F + 'vol.img'
make_volume(vol)
raw = bytearray(open(vol, 'rb').read())
raw[3:11] = b'KCDM    '
open(vol, 'wb').write(raw)
ka, a = object_file('A')
kb, b = object_file('B')
open(F + 'A.KRZ', 'wb').write(a)
open(F + 'B.K26', 'wb').write(b)
open(F + 'GAP', 'wb').write(bytes(1500))
open(F + 'NOTES.TXT', 'wb').write(b'text')
copy_in(vol, F + 'GAP', 'GAP.KRZ')
copy_in(vol, F + 'A.KRZ', 'A.KRZ')
copy_in(vol, F + 'NOTES.TXT', 'NOTES.TXT')
make_folder(vol, 'SUB')
delete(vol, 'GAP.KRZ')
copy_in(vol, F + 'B.K26', 'SUB/B.K26')
def shown(folder):
    for line in subprocess.run(['mdir', '-i', vol, '::' + folder], capture_output=True, text=True).stdout.splitlines():
        m = re.match(r'^(\S+)\s+(\S*)\s+(\d+|<DIR>)\s', line)
        if not m or m.group(1) in ('.', '..') or m.group(2) not in ('KRZ', 'K25', 'K26', ''):
            continue
        if m.group(3) == '<DIR>':
            print('DIR', m.group(1))
        else:
            print('FILE', m.group(1) + '.' + m.group(2).lower(), m.group(3))
import subprocess
lay = Layout(vol)
shown('')
print('--')
shown('SUB')
print('--')
sub = lay.cluster_sector(struct.unpack_from('<H', lay.data, lay.find(lay.root, 'SUB        ') + 26)[0])
entry = lay.find(sub, 'B       K26', 1)
first = struct.unpack_from('<H', lay.data, entry + 26)[0]
chain = lay.chain(first)
print(sub, lay.cluster_sector(first), lay.root, int(any(y != x + 1 for x, y in zip(chain, chain[1:]))))
print('--')
describe(kb, (PROGRAM,))
describe(kb, (SAMPLE,))
)"));
    // Three separators cut the output into four parts: the root as mdir shows it, the folder SUB,
    // the sectors, and the objects of B.K26.
    std::vector<std::string> parts;
    for (std::size_t at = 0; at != std::string::npos;) {
        const std::size_t next = out.find("--\n", at);
        parts.push_back(out.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next == std::string::npos ? next : next + 3;
    }
    ASSERT_EQ(parts.size(), 4U);
    // Writes a listing in the form the script gives mdir's output. Items of other types add no
    // text, which is why the sizes of the lists are checked separately.
    const auto shown = [](const SamplerObjectList& list) {
        std::string text;
        for (const auto& item : list) {
            if (item->FileType == KurzweilFolderItem)
                text += "DIR " + N(item->DisplayName) + "\n";
            else if (item->FileType == KurzweilFileTypeOnMedium)
                text += "FILE " + N(item->DisplayName) + " " + std::to_string(item->LocatorS) + "\n";
        }
        return text;
    };
    const std::u16string device = u"{" + scratch.Path("vol.img") + u"}";
    SamplerObjectList root;
    EnumerateSource(root, *Request(device, 0), false, false);
    EXPECT_EQ(shown(root), parts[0]);
    // A.krz and SUB; NOTES.TXT must not appear.
    ASSERT_EQ(root.size(), 2U);
    EXPECT_EQ(N(root[1]->SourcePath), N(device) + "\\SUB");
    EXPECT_EQ(root[1]->FlagH, 1);

    std::istringstream places(parts[2]);
    int32_t subSector, fileSector, rootSector, fragmented;
    places >> subSector >> fileSector >> rootSector >> fragmented;
    // Guards the test's own setup: B.K26 has to be split around other clusters, or the object
    // listing would not exercise following the chain.
    EXPECT_EQ(fragmented, 1);
    // A folder is located by its own first sector, with the sector of its parent directory in
    // LocatorP; the next request hands both back.
    EXPECT_EQ(root[1]->LocatorL, subSector);
    EXPECT_EQ(root[1]->LocatorP, rootSector);
    SamplerObjectList folder;
    EnumerateSource(folder, *Request(device + u"\\SUB", KurzweilFolderItem, rootSector, subSector), false, false);
    EXPECT_EQ(shown(folder), parts[1]);
    ASSERT_EQ(folder.size(), 1U);
    EXPECT_EQ(folder[0]->LocatorL, fileSector);
    EXPECT_EQ(folder[0]->LocatorP, subSector);

    SamplerObjectList objects;
    EnumerateSource(objects, *Request(device + u"\\SUB\\B.k26", 212, subSector, fileSector), false, false);
    // On a medium the programs come before the samples, not in file order, which is why the script
    // describes them in two passes. Sizes are full words here, so nothing is doubled and sample C
    // keeps its 1.
    EXPECT_EQ(Text(ItemsOf(objects, false)), Text(ParseItems(parts[3])));
    for (const auto& item : objects) {
        EXPECT_EQ(item->LocatorP, subSector);
        // LocatorL already holds the object's offset in the file, so the file's first sector is
        // carried in LocatorV.
        EXPECT_EQ(item->LocatorV, fileSector);
        EXPECT_EQ(N(item->SourcePath), N(device) + "\\SUB\\B.k26\\" + N(item->DisplayName));
    }
    SamplerObjectList first;
    EnumerateSource(first, *Request(device, 13), false, true);
    // The root has two items to offer, so a single one shows that the listing stopped early.
    EXPECT_EQ(first.size(), 1U);
}

} // namespace
