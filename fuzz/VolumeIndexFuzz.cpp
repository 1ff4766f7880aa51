// Reads arbitrary bytes as a volume index file: looks keys up, stores two
// values into it, and requires both to be found again afterwards.

#include "converter/files/VolumeIndex.h"

#include <cstdlib>
#include <cstring>

namespace {

void ExpectStored(const ByteBuffer& image, std::u16string_view key, std::u16string_view value)
{
    std::u16string found;
    if (!FindVolumeIndexValue(image, key, found) || found != value)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > (1 << 20))
        return 0;
    ByteBuffer image;
    image.Allocate(static_cast<int32_t>(size));
    if (size > 0)
        std::memcpy(image.Data(), data, size);
    std::u16string value;
    for (std::u16string_view key : {u"", u"A", u"Cells|3000000000"})
        FindVolumeIndexValue(image, key, value);
    PutVolumeIndexValue(image, u"Cells|3000000000", u"AIFF|\\|2|Kick||40");
    PutVolumeIndexValue(image, u"a", u"second");
    ExpectStored(image, u"CELLS|3000000000", u"AIFF|\\|2|Kick||40");
    ExpectStored(image, u"A", u"second");
    return 0;
}
