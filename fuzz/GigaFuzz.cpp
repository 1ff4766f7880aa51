// Reads arbitrary bytes, chosen by the first byte, as a GigaStudio file (its
// names, dimensions, samples used, release start offsets, the zones its
// dimension regions map to, and its listing) or as
// one wave pool entry written as a sample file (compressed frames
// included). Nothing may be read outside the bytes and every walk must end.

#include "converter/sources/CSamplerObject.h"
#include "converter/files/ChunkFinder.h"
#include "converter/readers/giga/GigaFile.h"
#include "converter/readers/giga/GigaListing.h"
#include "converter/readers/giga/GigaMapping.h"
#include "converter/readers/giga/GigaRegionZones.h"
#include "converter/readers/giga/GigaSamples.h"
#include "fuzz/ConverterFuzzFiles.h"

#include <algorithm>
#include <cstring>

namespace {

void ReadFile(const std::u16string& path)
{
    GigaFileInfo info;
    std::vector<std::u16string> instruments, groups, samples;
    ReadGigaNames(path, info, GigaInstrumentNames | GigaGroupNames | GigaSampleNames, instruments, groups, samples);
    std::vector<int32_t> offsets;
    GetGigaReleaseStartOffsets(path, info, offsets);
    for (const int32_t instrument : GigaInstrumentPositions(info)) {
        std::vector<int32_t> used;
        MarkGigaInstrumentSamples(271, instrument, info.instrumentList, used, info.slotCount);
        for (const int32_t region : GigaRegionPositions(info.instrumentList, instrument)) {
            const GigaRegionLinks links = ReadGigaRegionLinks(info.instrumentList, region, info.slotCount);
            for (const int32_t list : GigaDimensionRegionPositions(info.instrumentList, links.position, links.count))
                GigaDimensionRegionBase(info.instrumentList, list);
            // Every row has a file, so that every dimension region maps.
            FileTable table(std::size_t(info.poolEntryCount), FileTableRow{u"x.wav", u"x", u"0", u"0"});
            const int32_t ewg = int32_t(FindChunk(info.instrumentList, u"3ewg", instrument));
            // The whole region, and the last keyboard pass the driver would walk.
            const int32_t passes = std::max(GigaKeyboardSlots(info.instrumentList, region, info.slotCount), 2);
            for (const int32_t pass : {0, passes - 1}) {
                const GigaRegionZones zones =
                    ReadGigaRegionZones(info.instrumentList, region, info.slotCount, pass > 0, pass, passes);
                const int32_t keyRange = FindGigaKeyRangeList(info.instrumentList, region);
                for (const GigaDimensionZone& z : zones.zones) {
                    CVantrelStruct zone;
                    MapGigaZone(zone, {info.instrumentList, z.list, region, ewg, table, zones.lowKey,
                                       zones.highKey, z.lowVelocity, z.highVelocity, z.poolIndex, zones.dimensions,
                                       z.low, z.high, offsets, keyRange});
                }
            }
        }
    }
    for (const int32_t type : {202, 299}) {
        CSamplerObject request;
        request.SetPathAndName(u"", path);
        request.FileType = type;
        SamplerObjectList items;
        EnumerateGiga(items, request, false, false);
        for (const auto& item : items)
            if (item->FileType == 242) {
                CSamplerObject one;
                one.SetPathAndName(u"", path);
                one.FileType = 242;
                one.LocatorL = item->LocatorL;
                SamplerObjectList used;
                EnumerateGiga(used, one, false, false);
            }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (1 << 20))
        return 0;
    if (data[0] % 2 == 0) {
        ReadFile(WriteFuzzFile("fuzz.gig", data + 1, size - 1));
        return 0;
    }
    ByteBuffer image;
    image.Allocate(static_cast<int32_t>(size - 1));
    if (size > 1)
        std::memcpy(image.Data(), data + 1, size - 1);
    WriteWaveImage(image, data[0] % 4 == 3, FromOsPath(FuzzFolder() + "/entry.wav"));
    return 0;
}
