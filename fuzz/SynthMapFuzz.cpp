// Reads arbitrary bytes as a sample map of the modular synthesizer the way a
// conversion does: the header, the record walk, every entry's frames and
// zone, then the whole driver into a scratch folder. Nothing may read
// outside the bytes, and every record the walk lists must lie inside them,
// one after the other.

#include "converter/files/FileUtil.h"
#include "converter/readers/synthmaps/FluxoraMap.h"
#include "converter/readers/synthmaps/FluxoraMapDriver.h"
#include "converter/readers/synthmaps/FluxoraMapping.h"
#include "converter/readers/synthmaps/FluxoraSamples.h"
#include "fuzz/ConverterFuzzDriver.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > (1 << 20))
        return 0;
    const std::u16string path = WriteFuzzFile("map.map", data, size);
    ByteBuffer map;
    FileUtil::ReadFileToBuffer(map, path);
    const std::u16string folder = FromOsPath(FuzzFolder()) + u"\\";
    FluxoraMapLayout layout;
    if (ReadFluxoraMapLayout(map, folder, layout)) {
        if (layout.firstRecord < 0 || layout.firstRecord > map.Size())
            std::abort();
        const std::vector<FluxoraRecord> records = ListFluxoraRecords(map, layout, folder);
        int64_t previous = layout.firstRecord;
        for (std::size_t i = 0; i < records.size(); ++i) {
            const FluxoraRecord& record = records[i];
            if (record.offset < previous || record.block < record.offset || record.parameters < record.block ||
                int64_t(record.parameters) + layout.parameterSize > map.Size())
                std::abort();
            previous = int64_t(record.parameters) + layout.parameterSize;
            if (record.blockSize != 0) {
                FluxoraFrames frames;
                if (ReadFluxoraFrames(map, layout, record, frames) &&
                    frames.data.Size() != frames.frames * frames.channels * 2)
                    std::abort();
            }
            int low = 0, high = 0;
            FluxoraRecordKeys(map, layout, records, i, low, high);
            CVantrelStruct zone;
            MapFluxoraMapZone(zone, map, layout, record, u"", low, high);
        }
    }
    RunFuzzConversion(ConvertFluxoraMap, path, FluxoraMapFileType);
    return 0;
}
