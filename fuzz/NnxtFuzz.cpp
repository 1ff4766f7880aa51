// Reads arbitrary bytes as an NN-XT patch the way a conversion does: the
// listing of its sample references, every reference parsed, the BODY
// tables laid out and every linked zone mapped, then the whole driver into
// a scratch folder. Nothing may read outside the bytes, and the tables must
// lie inside them.

#include "converter/readers/nnxt/NnxtDriver.h"
#include "converter/readers/nnxt/NnxtListing.h"
#include "converter/readers/nnxt/NnxtMapping.h"
#include "converter/readers/nnxt/NnxtPatch.h"
#include "converter/files/FileUtil.h"
#include "fuzz/ConverterFuzzDriver.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > (1 << 20))
        return 0;
    const std::u16string path = WriteFuzzFile("patch.sxt", data, size);
    CSamplerObject request;
    request.SetPathAndName(u"patch", path);
    request.FileType = NnxtFileType;
    SamplerObjectList items;
    EnumerateNNXT(items, request, false, false);

    ByteBuffer file;
    FileUtil::ReadFileToBuffer(file, path);
    for (const int32_t position : ListNNXTReferences(file)) {
        if (position < NnxtFirstReference || position >= file.Size())
            std::abort();
        CREFEChunk reference;
        reference.Parse(file, position, path);
    }
    ReadNNXTPatchName(file);
    NnxtBody body;
    if (FindNNXTBody(file, body)) {
        if (int64_t(body.firstZone) + int64_t(NnxtZoneRecordSize) * body.zoneCount > file.Size() ||
            int64_t(body.firstGroup) + int64_t(NnxtGroupRecordSize) * body.groupCount > file.Size() ||
            body.links.size() != static_cast<std::size_t>(body.zoneCount))
            std::abort();
        for (int32_t k = 0; k < body.zoneCount && k < 512; ++k) {
            CVantrelStruct zone;
            MapNNXTZone(zone, u"", u"", file, body, k);
            int32_t sample = 0;
            GetNNXTSampleLink(file, body, k, sample);
        }
    }

    RunFuzzConversion(ConvertNNXT, path, NnxtFileType);
    return 0;
}
