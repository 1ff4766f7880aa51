// Reads arbitrary bytes as an Akai S1000/S3000 disk image (padded with
// zeros to 64 KB): every listing level, the reader for each volume and
// program listed, the sample extraction into a scratch folder, and the zone
// lookup, overlap measures and zone mapping for every keygroup zone of the
// image read.
// Nothing may be read outside the bytes and every walk must end.

#include "converter/samples/AkaiNames.h"
#include "converter/hardware/akai/AkaiDisk.h"
#include "converter/hardware/akai/AkaiListing.h"
#include "converter/hardware/akai/AkaiMapping.h"
#include "converter/hardware/akai/AkaiOverlaps.h"
#include "converter/hardware/akai/AkaiSamples.h"
#include "converter/hardware/akai/AkaiZoneLookup.h"
#include "fuzz/ConverterFuzzFiles.h"

#include <algorithm>
#include <vector>

namespace {

// Each level looks at no more than this many items, to keep runs short.
constexpr std::size_t ItemsPerLevel = 4;

SamplerObjectList List(const SamplerObject& request, int type)
{
    CSamplerObject child;
    child.CopyFrom(request);
    child.FileType = type;
    SamplerObjectList items;
    AkaiMediumListing(items, child, false, false);
    if (items.size() > ItemsPerLevel)
        items.resize(ItemsPerLevel);
    return items;
}

void MapPrograms(ByteBuffer& image, FileTable& table)
{
    for (int32_t entry = 0; entry + 24 <= AkaiDirectorySize(image); entry += 24) {
        const int type = image.Data()[entry + 16];
        if (type != 0x70 && type != 0xF0)
            continue;
        const int32_t program = image.GetUInt16LE(entry + 20) * 8192;
        const int32_t stride = image.Data()[std::min(image.Size() - 1, program + 150)] == 2 ? 150 : 192;
        const int keygroups = std::min(image.GetUInt16LE(program + 42), uint16_t(99));
        for (int k = 1; k <= keygroups; ++k) {
            const int32_t keygroup = program + stride * k;
            if (keygroup + stride > image.Size())
                break;
            int low = 0, high = 0;
            akai::AkaiKeyOverlap(image, program, keygroup, low, high);
            for (int z = 0; z < 4; ++z) {
                const int32_t zone = keygroup + 34 + 24 * z;
                akai::AkaiVelocityOverlap(image, keygroup, zone, z, low, high);
                const int row =
                    akai::FindZoneSampleRecord(table, AkaiNameToString(image, zone), true, image, z, keygroup);
                CVantrelStruct record;
                akai::MapAkaiZone(record, image, {program, keygroup, z, type, program, row}, table);
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > (1 << 20))
        return 0;
    std::vector<uint8_t> bytes(data, data + size);
    bytes.resize(std::max<std::size_t>(size, 1 << 16));
    const std::u16string image = WriteFuzzFile("akai.img", bytes.data(), bytes.size());
    const std::string folder = FuzzFolder() + "/akai";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    const std::u16string samples = FromOsPath(folder) + u"\\";

    CSamplerObject medium;
    medium.SetPathAndName(u"", u"{" + image + u"}");
    for (const auto& partition : List(medium, 10))
        for (const auto& volume : List(*partition, 32)) {
            std::vector<std::u16string> paths = {volume->SourcePath};
            for (const auto& object : List(*volume, 33)) {
                if (object->FileType == 34 || object->FileType == 35) {
                    List(*object, object->FileType);
                    paths.push_back(object->SourcePath);
                }
            }
            for (const std::u16string& path : paths) {
                ByteBuffer read;
                SamplerObjectList items;
                akai::ReadAkai(path, read, volume->LocatorL, 0, items);
                FileTable table;
                akai::ExtractAkaiSamples(read, samples, table, 198, {});
                MapPrograms(read, table);
            }
            ByteBuffer one;
            SamplerObjectList none;
            akai::ReadAkai(paths.back(), one, volume->LocatorL, akai::SingleSampleMode, none);
        }
    return 0;
}
