// Reads arbitrary bytes as a Roland S-7xx medium. A hard disk's areas lie
// megabytes apart, so the input describes the medium sparsely: byte 0
// selects the object kind (volume, performance or patch by its value
// mod 3), bytes 1-4 the object's byte address (LE32), then records of an
// LE32 position, an LE16 length and that many bytes are laid over a
// zeroed medium of 3,200,000 bytes. The medium's layout is read and the
// object's image is gathered; every section the image's header names must
// lie inside the image.

#include "converter/hardware/roland/RolandDisk.h"
#include "converter/hardware/roland/RolandImage.h"
#include "fuzz/ConverterFuzzFiles.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t MediumBytes = 3200000;

uint32_t Le(const uint8_t* at, int width)
{
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | at[i];
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 5 || size > (1 << 20))
        return 0;
    std::vector<uint8_t> medium(MediumBytes, 0);
    for (std::size_t at = 5; at + 6 <= size;) {
        const uint32_t position = Le(data + at, 4);
        const std::size_t length = std::min<std::size_t>(Le(data + at + 4, 2), size - at - 6);
        if (position < MediumBytes)
            std::memcpy(medium.data() + position, data + at + 6, std::min(length, MediumBytes - position));
        at += 6 + length;
    }
    const std::u16string device = u"{" + WriteFuzzFile("medium.img", medium.data(), medium.size()) + u"}";
    CRolandDiskLocations locations;
    ReadRolandDiskLocations(device, locations);
    ByteBuffer image;
    ReadRoland(device, image, Le(data + 1, 4), RolandVolumeKind + data[0] % 3);
    if (image.Size() < 512 || image.Size() % RolandClusterBytes != 0)
        std::abort();
    for (int32_t at = RolandImagePerformanceDir; at <= RolandImageData; at += 4)
        if (int64_t(image.GetInt32LE(at)) * 512 > image.Size())
            std::abort();
    return 0;
}
