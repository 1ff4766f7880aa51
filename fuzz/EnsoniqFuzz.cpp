// Reads arbitrary bytes as an Ensoniq source, chosen by the first byte:
// even, the rest is an instrument file whose wavesamples are described and
// their words cut out, whose layers' key runs are scanned and mapped to
// zones; odd, the rest is a disk image from which the instrument at the
// block in the next two bytes is read through its allocation chain and
// then walked the same way. Every object found must lie inside the bytes.

#include "converter/hardware/ensoniq/EnsoniqInstrument.h"
#include "converter/hardware/ensoniq/EnsoniqLayers.h"
#include "converter/hardware/ensoniq/EnsoniqMapping.h"
#include "converter/hardware/ensoniq/EnsoniqSamples.h"
#include "fuzz/ConverterFuzzFiles.h"

#include <cstdlib>
#include <cstring>

namespace {

void Inside(const ByteBuffer& buffer, int32_t offset, int32_t bytes)
{
    if (offset != 0 && (offset < 0 || int64_t(offset) + bytes > buffer.Size()))
        std::abort();
}

void WalkInstrument(const ByteBuffer& buffer)
{
    static const FileTable rows(FileTableRows, FileTableRow{u"x.wav", u"x", u"1", u""});
    for (int n = 1; n <= EnsoniqWavesamples; ++n) {
        EnsoniqWavesampleInfo info;
        DescribeEnsoniqWavesample(n, info, buffer);
        Inside(buffer, info.record, EnsoniqWavesampleHeader);
        Inside(buffer, info.layerRecord, EnsoniqLayerBytes);
        if (!IsEnsoniqWavesampleShared(info, buffer))
            EnsoniqSampleWords(buffer, info.ownerRecord);
    }
    for (int select = 0; select < 4; ++select)
        for (int layer = 0; layer < EnsoniqLayers; ++layer) {
            const int32_t at = LayerSoundsInPatchSelect(buffer, layer, select);
            Inside(buffer, at, EnsoniqLayerBytes);
            if (at == 0)
                continue;
            EnsoniqKeyRun run;
            for (int key = 0; key < EnsoniqKeys && ScanEnsoniqKeyRun(buffer, at, key, run); key = run.last + 1) {
                if (run.last < key || run.last >= EnsoniqKeys)
                    std::abort();
                if (!run.playable)
                    continue;
                CVantrelStruct zone;
                MapEnsoniqZone(zone, buffer, rows,
                               {at, FindEnsoniqWavesample(buffer, run.wavesample), run.wavesample, run.first + 21,
                                run.last + 21, run.rootKey, run.fineTune, select});
            }
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (1 << 21))
        return 0;
    ByteBuffer bytes;
    bytes.Allocate(static_cast<int32_t>(size - 1));
    if (size > 1)
        std::memcpy(bytes.Data(), data + 1, size - 1);
    if (!(data[0] & 1)) {
        if (bytes.Size() >= EnsoniqHeaderBlock)
            WalkInstrument(bytes);
        return 0;
    }
    const int32_t first = size >= 3 ? data[1] * 256 + data[2] : 0;
    const std::u16string path = WriteFuzzFile("disk.img", data + 1, size - 1);
    ByteBuffer instrument;
    ReadEnsoniq(u"{" + path + u"}", instrument, first);
    WalkInstrument(instrument);
    return 0;
}
