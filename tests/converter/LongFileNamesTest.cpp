// Sources whose names pass the file systems' 255 bytes per name convert
// through the built library: every file and folder written has a name that
// fits and is well-formed UTF-8, names that meet only once cut still get a
// file each, and every zone names a sample file that exists.

#include "tests/converter/ConverterLibraryTest.h"
#include "tests/converter/SliceFileMaker.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Over the output folder (argv[1]): every name's length and form, the
// sample files and patches written, and each zone's sample file found or
// not, read from the patches as another reader sees them.
const char* const LongNameCensus = "import sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/support')\n"
    R"py(
import os, sys, zlib
import xml.etree.ElementTree as ET
from stored_paths import sample_path
root = sys.argv[1]
long_names = bad_names = zones = missing = 0
samples, patches = [], []
for folder, dirs, files in os.walk(os.fsencode(root)):
    for name in dirs + files:
        long_names += len(name) > 255
        try:
            name.decode('utf-8')
        except UnicodeDecodeError:
            bad_names += 1
    for name in files:
        path = os.path.join(folder, name).decode('utf-8', 'replace')
        (patches if name.endswith((b'.vqi', b'.vqb')) else samples).append(path)
for patch in patches:
    data = open(patch, 'rb').read()
    tree = ET.fromstring(zlib.decompress(data[170:]))
    for zone in tree.iter('V2_Zone'):
        zones += 1
        value = zone.find("Sample/V[@name='file_ex2']").get('value')
        missing += not os.path.exists(sample_path(os.path.dirname(patch), value))
print('samples %d patches %d zones %d missing %d long %d malformed %d' %
      (len(samples), len(patches), zones, missing, long_names, bad_names))
)py";

class LongFileNames : public ConverterLibraryFixture<::testing::Test> {
protected:
    void SetUp() override
    {
        // Mapped slices are written as files of their own.
        WriteBytes(HostFolder() + "/vconvert.ini", "Vantrel2=yes\r\nMapSlices=1\r\n");
        library = ::dlopen(VCONVERT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << ::dlerror();
        entry = reinterpret_cast<GetSamplerObjectFunction>(::dlsym(library, "GetSamplerObject"));
        ASSERT_NE(entry, nullptr);
    }
};

// A GigaStudio file of the named shape: the group, two samples and two
// instruments of the names given as Windows-1252 bytes.
std::string GigOfNames(const ScratchFolder& scratch, const std::string& file, const std::vector<std::string>& names)
{
    std::string command = std::string(GIG_TEST_WRITER) + " '" + scratch.Os(file) + "' 3 named";
    for (const std::string& name : names)
        command += " '" + name + "'";
    RunCommand(command);
    return scratch.Os(file);
}

TEST_F(LongFileNames, EverySourceGetsFilesOfItsOwnThatFit)
{
    ScratchFolder scratch;
    const std::string p299(299, 'P'), w300(300, 'W'), g300(300, 'G');
    const std::string e1252(300, '\xE9'), euro(300, '\x80');
    const std::string map(245, 'M'), loop(250, 'S');
    struct Case {
        std::string what;
        std::string source; // below the scratch folder
        FileType type;
        std::string census;
    };
    // The GigaStudio format holds names to 64 bytes (the writer keeps the
    // first 64, the reader reads no more): names of 300 bytes that differ
    // at the end meet as they are read, and are numbered apart.
    GigOfNames(scratch, "ascii.gig", {g300, w300 + "1", w300 + "2", p299 + "1", p299 + "2"});
    // The same in characters of 2 ("é") and 3 ("€") bytes of UTF-8.
    GigOfNames(scratch, "multi.gig", {"a" + e1252.substr(0, 150), euro + "1", euro + "2", e1252 + "1", e1252 + "2"});
    RunPython("import sys, os\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/converter/readers/synthmaps')\n"
              "from fluxora_maps import *\n"
              "entry = lambda: dict(folder=None, name='', data=np.array([[0.25], [0.5]], np.float32),\n"
              "                     p=dict(low=0, high=127, highvel=127, frames=2))\n"
              "open('" + scratch.Os(map + ".map") + "', 'wb').write(write_map([entry(), entry()]))\n");
    RunPython(std::string(SliceFileMaker) + "acid_wav('" + scratch.Os(loop + ".wav") +
              "', audio(1, 16, 44100, 5000, 1), 16, 44100, [0, 1000, 2501, 4000], tempo=97.5)\n");
    const Case cases[] = {
        {"giga of 300-byte names", "ascii.gig", 202, "samples 3 patches 2 zones 6 missing 0 long 0 malformed 0\n"},
        {"giga of multibyte names", "multi.gig", 202, "samples 3 patches 2 zones 6 missing 0 long 0 malformed 0\n"},
        {"synth map entries without a file name", map + ".map", 221,
         "samples 2 patches 1 zones 2 missing 0 long 0 malformed 0\n"},
        {"slices of a 250-byte loop", loop + ".wav", 198,
         "samples 4 patches 1 zones 5 missing 0 long 0 malformed 0\n"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string out = scratch.Os("out" + std::to_string(i));
        std::vector<std::string> patches;
        EXPECT_EQ(Convert(scratch.Os(c.source), c.type, c.source, out, patches), 2);
        EXPECT_FALSE(patches.empty());
        EXPECT_EQ(RunPython("import sys\nsys.argv = ['census', '" + out + "']\n" + LongNameCensus), c.census);
    }
}

} // namespace
