// Media whose folders nest walked whole through the built converter library
// when a folder lists itself or a folder around it: an Ensoniq directory
// naming the root's block, Mac HFS folders whose id is their parent's,
// their own or 0, a FAT sub-directory whose cluster is its own. Each walk
// must end, pass the loop over with a log line, and succeed.

#include "tests/converter/BulkConversionSupport.h"
#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"
#include "tests/support/ReturnsWithin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Writes ensoniq.img, hfs.img and fat.img into the folder @F@.
const char* const LoopingMedia = R"py(
import os, struct, subprocess, sys
sys.path.insert(0, r'@SOURCE@/tests/support')
sys.path.insert(0, r'@SOURCE@/tests/converter/hardware/kurzweil')
F = r'@F@' + '/'
from ensoniq_media import disk, directory, directory_entry
import fat_media

# Ensoniq: the root directory (block 3) holds one sub-directory whose
# directory is the root again.
img = bytearray(disk([], blocks_total=40))
img[550:552] = b'ID'
img[1052:1054] = b'OS'
img[512 * 3:512 * 5] = directory([directory_entry(2, 'LOOP', 2, 3)])
open(F + 'ensoniq.img', 'wb').write(img)

# Mac HFS: :A:B with B's id made A's; :C with the root's id (2); :D with 0.
env = dict(os.environ, HOME=F)
run = lambda *c: subprocess.run(c, env=env, check=True, capture_output=True)
with open(F + 'hfs.img', 'wb') as f:
    f.truncate(2 << 20)
run('hformat', '-l', 'Loops', F + 'hfs.img')
run('hmount', F + 'hfs.img')
run('hmkdir', ':A', ':A:B', ':C', ':D')
run('humount')
data = bytearray(open(F + 'hfs.img', 'rb').read())
# hfsutils may leave an older copy of a record in a node it no longer
# uses: every copy is patched alike.
def patch_folder(parent, name, offset, form, value):
    key = b'\0' + struct.pack('>I', parent) + bytes([len(name)]) + name
    found = 0
    at = data.find(bytes([len(key)]) + key)
    while at > 0:
        record = at + 1 + len(key)
        record += record % 2
        if data[record] == 1:
            struct.pack_into(form, data, record + offset, value)
            found += 1
        at = data.find(bytes([len(key)]) + key, at + 1)
    assert found
def folder_id(parent, name):
    key = b'\0' + struct.pack('>I', parent) + bytes([len(name)]) + name
    record = data.find(bytes([len(key)]) + key) + 1 + len(key)
    return struct.unpack_from('>I', data, record + record % 2 + 6)[0]
a_id = folder_id(2, b'A')
patch_folder(a_id, b'B', 6, '>I', a_id)
patch_folder(2, b'C', 6, '>I', 2)
patch_folder(2, b'D', 6, '>I', 0)
for name in (b'C', b'D'):
    patch_folder(2, name, 4, '>H', 1)
open(F + 'hfs.img', 'wb').write(data)

# FAT: SUB holds LOOP, whose cluster is SUB's own.
vol = F + 'fat.vol'
fat_media.make_volume(vol)
fat_media.make_folder(vol, 'SUB')
fat_media.make_folder(vol, 'SUB/LOOP')
layout = fat_media.Layout(vol)
sub = layout.find(layout.root, 'SUB        ')
cluster = struct.unpack_from('<H', layout.data, sub + 26)[0]
loop = layout.find(layout.cluster_sector(cluster), 'LOOP       ', layout.cluster_sectors)
struct.pack_into('<H', layout.data, loop + 26, cluster)
layout.save(vol)
fat_media.wrap(vol, F + 'fat.img', 'insignia')
)py";

class BulkFolderLoop : public BulkLibraryTest {};

// The script builds the three images once, then each is converted in turn and judged by its
// result, by the instruments reported and by the number of folders the log says were passed over.
TEST_F(BulkFolderLoop, AFolderListingItselfOrAnAncestorIsPassedOver)
{
    ScratchFolder scratch;
    std::string script = LoopingMedia;
    // The script is a raw literal, so the paths are put in afterwards. Each search starts again
    // from the front and the loop ends when no mark is left, so a path put in must not contain the
    // mark itself.
    for (const auto& [mark, text] : {std::pair<std::string, std::string>{"@SOURCE@", VANTREL_SOURCE_DIR},
                                     {"@F@", scratch.Os()}})
        for (std::size_t at; (at = script.find(mark)) != std::string::npos;)
            script.replace(at, mark.size(), text);
    RunPython(script);
    const struct {
        const char* image;
        FileType type;
        // One for each folder the script bends: LOOP on the Ensoniq disk, B, C and D on the HFS
        // volume, and LOOP below SUB on the FAT volume.
        int loops; // folders passed over
    } cases[] = {
        {"ensoniq.img", 12, 1},
        {"hfs.img", 15, 3},
        {"fat.img", 13, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        // Opens the library anew for each image, with no extra lines in its settings.
        ReloadWithIni("");
        std::vector<std::string> paths;
        // Starts at a value other than the expected 2, so a conversion that never sets it fails
        // the check below. It lives outside the lambda because it is read after the call.
        int result = 0;
        ReturnsWithin([&] {
            result = ConvertMedium("{" + scratch.Os(c.image) + "}", c.type, "Disc", scratch.Os("out"), paths);
        });
        // The script puts only folders on these media, so a walk that ends well still has no
        // instrument to report, and 2 is the result for that.
        EXPECT_EQ(result, 2);
        EXPECT_TRUE(paths.empty());
        // Hands out only what was logged since the last call, so it has to be called once per
        // image. A second call here would find nothing, and a skipped one would add this image's
        // lines to the next count.
        const std::string log = NewLibraryLogLines();
        int passed = 0;
        // Stepping one character past the start of a match is enough to keep the same line from
        // being counted twice.
        for (std::size_t at = 0; (at = log.find("Folder already being walked, passed over: ", at)) != std::string::npos;
             ++at)
            ++passed;
        // The count must match exactly. Fewer means a loop was not noticed, and more means that a
        // folder was met again before the walk stopped. For hfs.img the three bent folders must
        // give three lines, not four.
        EXPECT_EQ(passed, c.loops) << log;
    }
}

} // namespace
