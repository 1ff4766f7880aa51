// Reads arbitrary bytes as an EXS24 instrument the way a conversion does:
// the layout with its checked counts, the parameter block, the program
// numbering, every zone mapped, the three listings, then the whole driver
// into a scratch folder. Nothing may read outside the bytes, and every
// counted chunk must begin inside them.

#include "converter/files/FileUtil.h"
#include "converter/readers/exs/ExsDriver.h"
#include "converter/readers/exs/ExsInstrument.h"
#include "converter/readers/exs/ExsListing.h"
#include "converter/readers/exs/ExsMapping.h"
#include "fuzz/ConverterFuzzDriver.h"

#include <cstdlib>

namespace {

void List(const std::u16string& path, FileType kind, int32_t location)
{
    CSamplerObject request;
    request.SetPathAndName(u"instrument", path);
    request.FileType = kind;
    request.LocatorL = location;
    SamplerObjectList items;
    EnumerateEXS(items, request, false, false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > (1 << 20))
        return 0;
    const std::u16string path = WriteFuzzFile("instrument.exs", data, size);
    ByteBuffer file;
    FileUtil::ReadFileToBuffer(file, path);
    ExsChunks chunks;
    ReadExsChunks(file, chunks);
    const auto inside = [&](int32_t count, int64_t last) { return count == 0 || (last >= 0 && last < file.Size()); };
    if (!inside(chunks.zones, chunks.Zone(chunks.zones - 1)) ||
        !inside(chunks.groups, chunks.Group(chunks.groups - 1)) ||
        !inside(chunks.samples, chunks.Sample(chunks.samples - 1)))
        std::abort();
    CEXSParams params;
    LoadExsParams(file, chunks.layout, params);
    FindEXSModSlot(26, params);
    std::vector<int32_t> numbers;
    int32_t programs = 0;
    NumberEXSPrograms(file, chunks, 271, true, numbers, programs);
    if (numbers.size() != static_cast<std::size_t>(chunks.zones))
        std::abort();
    const ExsBytes bytes(file);
    const FileTable table;
    for (int32_t z = 0; z < chunks.zones && z < 256; ++z) {
        ExsZoneSite site;
        site.zone = chunks.Zone(z);
        site.groupIndex = bytes.Int32(site.zone + ExsZone::GroupIndex);
        site.group = chunks.GroupOf(site.groupIndex);
        const int32_t sample = bytes.Int32(site.zone + ExsZone::SampleIndex);
        if (sample < 0 || sample >= chunks.samples)
            continue;
        site.sample = static_cast<int32_t>(chunks.Sample(sample));
        CVantrelStruct zone;
        MapEXSZone(zone, file, table, site, params);
    }

    List(path, 225, 0);
    List(path, 248, chunks.layout.groupOffset);
    List(path, 249, chunks.layout.zoneOffset);

    ConversionOptions options{};
    options.words[16] = 1;
    RunFuzzConversion(ConvertEXS, path, ExsFileType, options);
    return 0;
}
