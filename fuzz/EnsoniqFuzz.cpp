// Reads arbitrary bytes as an Ensoniq source, chosen by the first byte:
// even, the rest is an instrument file whose wavesamples are described and
// their words cut out, whose layers' key runs are scanned and mapped to
// zones; odd, the rest is a disk image from which the instrument at the
// block in the next two bytes is read through its allocation chain and
// then walked the same way. Every object found must lie inside the bytes.
// With bit 1 of the first byte set, the wavesample whose record lies at 16
// times the big-endian value of the fourth and fifth bytes (counted from
// the instrument's first byte) is then converted on its own.

#include "converter/hardware/ensoniq/EnsoniqDriver.h"
#include "converter/hardware/ensoniq/EnsoniqInstrument.h"
#include "converter/hardware/ensoniq/EnsoniqLayers.h"
#include "converter/hardware/ensoniq/EnsoniqMapping.h"
#include "converter/hardware/ensoniq/EnsoniqSamples.h"
#include "converter/sources/CSamplerObject.h"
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
    static const FileTable rows(FileTableRows, FileTableRow{u"x.wav", u"x", u"1", u"64"});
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

// Converts the one wavesample at record of the source (a medium's
// instrument starting at block) into the sample folder.
void ConvertWavesample(const std::u16string& source, int32_t block, int32_t record)
{
    const std::string samples = FuzzFolder() + "/waves";
    CSamplerObject request;
    request.SetPathAndName(u"one", source);
    request.FileType = 81;
    request.LocatorP = block;
    request.LocatorL = record;
    ConversionOptions options{};
    int32_t targetKind = 271;
    SamplerObjectList written;
    TranslationCall call;
    call.request = &request;
    call.sourcePath = source;
    call.fileType = 81;
    call.position = &request.LocatorL;
    call.sampleFolder = FromOsPath(samples);
    call.targetKind = &targetKind;
    call.options = &options;
    call.written = &written;
    ConvertEnsoniqWavesample(call);
    std::filesystem::remove(samples + "/one.wav");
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
    const int32_t record = size >= 5 ? 16 * (data[3] * 256 + data[4]) : 0;
    if (!(data[0] & 1)) {
        if (bytes.Size() >= EnsoniqHeaderBlock)
            WalkInstrument(bytes);
        if (data[0] & 2)
            ConvertWavesample(WriteFuzzFile("one.efe", data + 1, size - 1), 0, EnsoniqHeaderBlock + record);
        return 0;
    }
    const int32_t first = size >= 3 ? data[1] * 256 + data[2] : 0;
    const std::u16string path = WriteFuzzFile("disk.img", data + 1, size - 1);
    ByteBuffer instrument;
    ReadEnsoniq(u"{" + path + u"}", instrument, first);
    WalkInstrument(instrument);
    if (data[0] & 2)
        ConvertWavesample(u"{" + path + u"}", first, record);
    return 0;
}
