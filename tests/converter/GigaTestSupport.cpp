/*
 * Makes GigaStudio files for tests by running outside programs. WriteGig has the writer named by
 * GIG_TEST_WRITER put a file into the scratch folder and returns its path; MoveToExtensionFile
 * takes such a path and rewrites the file in place with Python.
 */
#include "tests/converter/GigaTestSupport.h"

#include "tests/support/Commands.h"

std::string WriteGig(const ScratchFolder& folder, int version, const std::string& name)
{
    const std::string path = folder.Os(name);
    RunCommand(std::string(GIG_TEST_WRITER) + " '" + path + "' " + std::to_string(version));
    return path;
}

void MoveToExtensionFile(const std::string& gigPath)
{
    // The script's order matters: each moved wave is copied before its name turns "Stale" and
    // before the table is replaced. Five entries going from 4 to 8 bytes lengthen the table by 20,
    // yet the offsets hold, as they count from the pool's start. The RIFF size is patched last.
    RunPython(R"(
import struct, sys
path = ')" + gigPath + R"('
data = bytearray(open(path, 'rb').read())
ptbl = data.find(b'ptbl')
size, header, count = struct.unpack_from('<III', data, ptbl + 4)
offsets = list(struct.unpack_from('<%dI' % count, data, ptbl + 16))
# The writer gives each entry 4 bytes when all samples lie in the file;
# entries in extension files take 8: sample file index, then offset.
files = [0] * count
moved = [count - 2, count - 1]
wvpl = data.find(b'wvpl') - 8
base = wvpl + 12
waves = b''
ext_offsets = list(offsets)
for i in moved:
    at = base + offsets[i]
    length = struct.unpack_from('<I', data, at + 4)[0] + 8
    files[i] = 1
    ext_offsets[i] = len(waves)
    waves += bytes(data[at:at + length])
    name = data.find(b'INAM', at)
    data[name + 8:name + 8 + 64] = b'Stale'.ljust(64, b'\0')
def table(offs):
    entries = b''.join(struct.pack('<II', f, o) for f, o in zip(files, offs))
    return b'ptbl' + struct.pack('<III', 8 + len(entries), header, count) + entries
data[ptbl:ptbl + 8 + size] = table(offsets)
wave_pool = b'LIST' + struct.pack('<I', 4 + len(waves)) + b'wvpl' + waves
body = b'GIG ' + table(ext_offsets) + wave_pool
ext = path[:-4] + '.gx01'
open(ext, 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)
name = ext.rsplit('/', 1)[1].encode()
data += b'xfil' + struct.pack('<II', 4 + 144, 1) + name.ljust(144, b'\0')
struct.pack_into('<I', data, 4, len(data) - 8)
open(path, 'wb').write(data)
)");
}
