// Reads arbitrary bytes as the header of every sample kind, from memory
// and from a file. Nothing may be read outside the bytes, every walk must
// end, and the record must describe whole frames.

#include "converter/samples/SampleHeaders.h"
#include "fuzz/ConverterFuzzFiles.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > (1 << 20))
        return 0;
    ByteBuffer image;
    image.Allocate(static_cast<int32_t>(size));
    if (size > 0)
        std::memcpy(image.Data(), data, size);
    const std::u16string path = WriteFuzzFile("header.bin", data, size);
    for (FileType kind : {198, 199, 201, 210, 218, 227, 240, 303}) {
        for (bool fromFile : {false, true}) {
            CWAVFileInfo info;
            FileType code = kind;
            GetWAVInfo(fromFile ? 12 : 0, fromFile ? path : u"", image, info, code);
            if (info.bitsPerSample < 8 || info.channels < 1 || info.frameSize < 1 ||
                info.frameSize != info.channels * (info.bitsPerSample / 8))
                std::abort();
        }
    }
    return 0;
}
