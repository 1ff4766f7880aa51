// An NN-XT patch through the built converter library, as the module calls
// it: its listing names each sample where it is found (at its stored
// absolute path, moved together with the patch, beside the patch, or
// nowhere), and its conversion writes one instrument in the current dialect
// that inflates, passes xmllint and refers to those same files.

#include "converter/interface/SamplerObject.h"

#include "tests/converter/ConverterLibraryTest.h"
#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <vector>

namespace {

// Calls the converter library's entry point on one generated patch, first with Translate 0 to list
// its samples, then with Translate 1 to write an instrument. Both answers come back through a
// callback that copies the items into parallel vectors, a fresh struct for each call. The python
// writer prints path, position and size for each reference, and these lines are what the listing
// must match. The same paths then go to a second script, which unpacks the instrument and compares
// the files its zones refer to.
struct NnxtHanded {
    std::vector<std::string> names, paths, itemNames;
    std::vector<int32_t> kinds, sizes, locations;
};

// `context` must point to the NnxtHanded given to the entry call. The strings are copied, so the
// checks need no item after that call, and a null string becomes an empty one, so that one index
// means the same item in each vector.
int SeeNnxtItems(const SamplerObject* items, int32_t count, void* context)
{
    auto& handed = *static_cast<NnxtHanded*>(context);
    for (int32_t i = 0; i < count; ++i) {
        const SamplerObject& item = items[i];
        handed.names.push_back(item.DisplayName ? N(item.DisplayName) : "");
        handed.paths.push_back(item.SourcePath ? N(item.SourcePath) : "");
        handed.itemNames.push_back(item.NameCopy ? N(item.NameCopy) : "");
        handed.kinds.push_back(item.FileType);
        handed.sizes.push_back(item.LocatorS);
        handed.locations.push_back(item.LocatorL);
    }
    return 0;
}

// Writes the patch Lib/Patches/Kit.sxt and its samples; prints the file
// each reference finds and the reference's position.
const char* const NnxtKitWriter = R"py(
lib = FOLDER + '/Lib'
for d in ('/elsewhere', '/Lib/Patches', '/Lib/Samples'):
    os.makedirs(FOLDER + d, exist_ok=True)
sox_sample(FOLDER + '/elsewhere/a.wav', 700)
sox_sample(lib + '/Samples/b.wav', 800)
sox_sample(lib + '/Patches/c.wav', 900)
stale = '/nonexistent-nnxt-library/Old'
refs = [refe(relative=(3, ['elsewhere', 'gone', 'a.wav']), absolute=('', computer_parts(FOLDER + '/elsewhere/a.wav')),
             file_name='a.wav', odd=True),
        refe(relative=(1, ['Samples', 'b.wav']), absolute=('', computer_parts(stale + '/Samples/b.wav')),
             file_name='b.wav'),
        refe(relative=(1, ['Gone', 'c.wav']), absolute=('', computer_parts(stale + '/c.wav')), file_name='c.wav',
             odd=True),
        refe(relative=(0, ['d.wav']), absolute=('', computer_parts(stale + '/d.wav')), file_name='d.wav')]
zones = []
for k in range(5):
    z = Zone(); z.s32(0, 0); z.u8(4, 30 * k); z.u8(5, 30 * k + 20); z.u8(7, 127); z.u8(8, 60)
    z.s32(15, 600); z.s32(228, 0); zones.append(z)
# The last zone names a sample without a reference: it has no file.
data = patch(refs, 'Kit Name', body([group(4, 47)], zones, [link(0), link(1), link(2), link(3), link(9)]))
open(lib + '/Patches/Kit.sxt', 'wb').write(data)
at = 24
for r, found in zip(refs, (FOLDER + '/elsewhere/a.wav', lib + '/Samples/b.wav', lib + '/Patches/c.wav',
                            lib + '/Patches/d.wav')):
    print(found, at, os.path.getsize(found) if os.path.exists(found) else 0)
    at += len(r)
)py";

// Checks the written instrument: it inflates, xmllint takes it, and its
// zones refer to the files given, one each. Prints the problems.
const char* const NnxtInstrumentChecker = "import sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/support')\n"
    R"py(
import os, subprocess, sys, zlib
import xml.etree.ElementTree as ET
from stored_paths import sample_path
patch, expected = sys.argv[1], sys.argv[2:]

text = zlib.decompress(open(patch, 'rb').read()[170:])
xml = patch + '.xml'
open(xml, 'wb').write(text)
lint = subprocess.run(['xmllint', '--noout', xml], capture_output=True, text=True)
if lint.returncode != 0 or lint.stderr:
    print('xmllint:', lint.stderr[:400])
root = ET.fromstring(text)
found = sorted(sample_path(os.path.dirname(patch), z.find("Sample/V[@name='file_ex2']").get('value'))
               for z in root.iter('V2_Zone'))
if found != sorted(os.path.normpath(e) for e in expected):
    print('zones refer to', found)
print('checked')
)py";

class NnxtLibrary : public ConverterLibraryTest {
protected:
    // The request holds bare pointers into the three local strings, so these must live until
    // `entry` returns. Value initialisation leaves the fields not set here at zero. Results are
    // appended to `handed`, so each call needs a fresh one.
    int Run(const std::string& source, uint8_t translate, const std::string& programs, NnxtHanded& handed)
    {
        std::u16string path = U(source), display = U("Kit.sxt"), destination = U(programs);
        SamplerObject request{};
        request.SourcePath = path.data();
        request.DisplayName = display.data();
        request.DestProgramPath = destination.data();
        request.FileType = 278;
        request.Translate = translate;
        ConversionOptions options{};
        return entry(nullptr, &request, &options, nullptr, nullptr, SeeNnxtItems, &handed);
    }

    ScratchFolder scratch;
};

TEST_F(NnxtLibrary, TheListingAndTheInstrumentFindEverySampleWhereItLies)
{
    std::istringstream lines(RunPython("import sys, os\nsys.path.insert(0, '" VANTREL_SOURCE_DIR
                                       "/tests/converter/readers/nnxt')\nfrom nnxt_patches import *\nFOLDER = '" +
                                       scratch.Os() + "'\n" + NnxtKitWriter));
    std::vector<std::string> found;
    std::vector<int32_t> positions, sizes;
    // Each line holds path, position and size. Reading with >> splits at blanks, so the scratch
    // folder's path must contain none.
    for (std::string file; lines >> file;) {
        int32_t position = 0, size = 0;
        lines >> position >> size;
        found.push_back(file);
        positions.push_back(position);
        sizes.push_back(size);
    }
    // The patch has five zones but four references: the link to sample 9 has nothing behind it and
    // adds neither a line here nor an item to the listing.
    ASSERT_EQ(found.size(), 4u);
    const std::string patch = scratch.Os("Lib/Patches/Kit.sxt");

    NnxtHanded listed;
    Run(patch, 0, "", listed);
    EXPECT_EQ(listed.paths, found);
    EXPECT_EQ(listed.names, (std::vector<std::string>{"a.wav", "b.wav", "c.wav", "d.wav"}));
    // d.wav exists nowhere, so it has kind 0 and the size 0 the script prints for a missing file,
    // yet it is still listed, with its path beside the patch.
    EXPECT_EQ(listed.kinds, (std::vector<int32_t>{198, 198, 198, 0}));
    EXPECT_EQ(listed.sizes, sizes);
    EXPECT_EQ(listed.locations, positions);
    // The first chunk starts at 24, an even position, so the second one's position is even only if
    // the pad byte is counted with the odd first chunk.
    EXPECT_EQ(positions[1] % 2, 0) << "an odd reference is followed by its pad byte";
    for (const std::string& name : listed.itemNames)
        EXPECT_EQ(name, patch);

    NnxtHanded converted;
    // The result 2 and the single item of kind 271 are asserted, because the item's path is used
    // below as the instrument to inspect.
    ASSERT_EQ(Run(patch, 1, scratch.Os("out"), converted), 2);
    ASSERT_EQ(converted.kinds, std::vector<int32_t>{271});
    // The checker takes its arguments from sys.argv, so an assignment to it is put in front of the
    // script: the instrument first, then the expected samples. The bracket that closes the list is
    // added at the call.
    std::string script = "import sys\nsys.argv = ['check', '" + converted.paths[0] + "'";
    for (const std::string& file : found)
        script += ", '" + file + "'";
    const std::string report = RunPython(script + "]\n" + NnxtInstrumentChecker);
    // Problems are printed before the last word, so this word alone means there were none. The
    // missing d.wav must be referred to as well, and the fifth zone must add nothing.
    EXPECT_EQ(report, "checked\n");
}

} // namespace
