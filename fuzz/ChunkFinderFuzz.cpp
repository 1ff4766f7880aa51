// Walks arbitrary bytes as chunked files in both byte orders: in memory, on
// an open file and on a C stream, from several starts. Every walk must end
// and find, if anything, a position inside the bytes.

#include "converter/files/ChunkFinder.h"
#include "converter/files/FileUtil.h"
#include "fuzz/ConverterFuzzFiles.h"

#include <algorithm>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > (1 << 20))
        return 0;
    ByteBuffer buffer;
    buffer.Allocate(static_cast<int32_t>(size));
    if (size > 0)
        std::memcpy(buffer.Data(), data, size);
    const std::u16string path = WriteFuzzFile("chunks.bin", data, size);
    std::unique_ptr<os::NativeFile> file = FileUtil::OpenForRead(path);
    FileUtil::Stream stream = FileUtil::OpenStream(path);
    if (!file || !file->IsOpen() || !stream)
        std::abort();
    for (std::u16string_view id : {u"data", u"fmt", u"LIST", u"INFO", u"SSND"})
        for (bool bigEndian : {false, true})
            for (int64_t start : {int64_t(0), int64_t(12), int64_t(size / 2)}) {
                const int64_t inMemory = FindChunkFrom(buffer, id, start, bigEndian);
                const int64_t inFile = FindTag(*file, id, start, file->Size(), bigEndian);
                const int64_t inStream = FindChunkInStream(stream.get(), id, start, 0, bigEndian);
                if (inMemory < -1 || inMemory >= int64_t(size) || inFile < 0 || inFile >= std::max<int64_t>(size, 1) ||
                    inStream < 0 || inStream >= std::max<int64_t>(size, 1))
                    std::abort();
            }
    return 0;
}
