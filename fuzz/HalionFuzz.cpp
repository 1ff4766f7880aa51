// Reads arbitrary bytes as a HALion program the way a conversion does: the
// chunk walk, every sample zone laid out and mapped, the split numbering,
// the three listings, then the whole driver into a scratch folder. Nothing
// may read outside the bytes, and the walk must move forward.

#include "converter/files/FileUtil.h"
#include "converter/readers/halion/HalionDriver.h"
#include "converter/readers/halion/HalionListing.h"
#include "converter/readers/halion/HalionMapping.h"
#include "converter/readers/halion/HalionProgram.h"
#include "fuzz/ConverterFuzzDriver.h"

#include <cstdlib>

namespace {

void List(const std::u16string& path, FileType kind, int32_t location)
{
    CSamplerObject request;
    request.SetPathAndName(u"program", path);
    request.FileType = kind;
    request.LocatorL = location;
    SamplerObjectList items;
    EnumerateHALion(items, request, false, false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > (1 << 20))
        return 0;
    const std::u16string path = WriteFuzzFile("program.fxp", data, size);
    ByteBuffer file;
    FileUtil::ReadFileToBuffer(file, path);
    const std::vector<int32_t> chunks = WalkHALionChunks(file);
    std::vector<int32_t> zones;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (i > 0 && chunks[i] <= chunks[i - 1])
            std::abort();
        if (IsHALionChunk(file, chunks[i], "HaSm"))
            zones.push_back(chunks[i]);
    }
    const FileTable table;
    for (std::size_t z = 0; z < zones.size() && z < 256; ++z) {
        CVantrelStruct zone;
        MapHALionZone(zone, file, table, zones[z]);
    }
    std::vector<int32_t> numbers;
    int32_t highest = 0;
    NumberHALionPrograms(file, zones, numbers, highest, 271, true);
    if (numbers.size() != zones.size())
        std::abort();

    List(path, 251, 0);
    List(path, 302, zones.empty() ? 0 : zones.front());
    List(path, 260, zones.empty() ? 0 : zones.back());

    ConversionOptions options{};
    options.words[16] = 1;
    RunFuzzConversion(ConvertHALion, path, HalionFileType, options);
    return 0;
}
