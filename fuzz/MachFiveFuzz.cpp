// Reads arbitrary bytes as a MachFive program inside a bank folder the way a
// conversion does: the keygroup walk, every keygroup with a sample mapped,
// the listing, the whole driver into a scratch folder; then the same bytes
// as a multi whose slots may name that program. Nothing may read outside
// the bytes, and every visited keygroup must lie inside them, in order.

#include "converter/files/FileUtil.h"
#include "converter/readers/machfive/MachFiveDriver.h"
#include "converter/readers/machfive/MachFiveLayout.h"
#include "converter/readers/machfive/MachFiveListing.h"
#include "converter/readers/machfive/MachFiveMapping.h"
#include "fuzz/ConverterFuzzDriver.h"

#include <cstdlib>

namespace {

void List(const std::u16string& path)
{
    CSamplerObject request;
    request.SetPathAndName(u"program", path);
    request.FileType = MachFiveFileType;
    SamplerObjectList items;
    EnumerateMachFive(items, request, false, false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > (1 << 20))
        return 0;
    std::filesystem::create_directories(FuzzFolder() + "/Lib/Bank.m5b/presets");
    std::filesystem::create_directories(FuzzFolder() + "/Lib/Multis/Live");
    const std::u16string path = WriteFuzzFile("Lib/Bank.m5b/presets/Prog.m5p", data, size);
    ByteBuffer file;
    FileUtil::ReadFileToBuffer(file, path);
    const MachFiveWalk walk = WalkMachFiveKeygroups(file);
    int64_t next = MachFiveHeaderSize;
    const std::u16string base = MachFiveSampleBase(path);
    for (const MachFiveKeygroup& keygroup : walk.keygroups) {
        const int64_t length =
            keygroup.referencesSample ? KeygroupName + int64_t(keygroup.nameLength) : KeygroupPlainSize;
        if (keygroup.offset != next || next + length > file.Size())
            std::abort();
        next += length;
        if (!keygroup.NamesSample())
            continue;
        CVantrelStruct zone;
        MapMachFiveZone(zone, file, file, base + MachFiveSampleName(file, keygroup), keygroup, 0);
    }
    List(path);
    RunFuzzConversion(ConvertMachFive, path, MachFiveFileType);

    const std::u16string multi = WriteFuzzFile("Lib/Multis/Live/Set.m5m", data, size);
    List(multi);
    RunFuzzConversion(ConvertMachFive, multi, MachFiveFileType);
    return 0;
}
