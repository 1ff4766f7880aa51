// Reads arbitrary bytes as a Kurzweil source, chosen by the first byte:
// even, the rest is a Kurzweil file whose blocks, segments, keymap levels
// and samples are walked and listed, whose programs are laid on the zone
// table, cut and mapped, and whose samples' frames are prepared; odd, the rest is a FAT16 medium from
// which files are read whole and whose folders and object files are
// listed. Every walk must end inside the bytes.

#include "converter/hardware/kurzweil/FatVolume.h"
#include "converter/hardware/kurzweil/KurzweilFile.h"
#include "converter/hardware/kurzweil/KurzweilListing.h"
#include "converter/hardware/kurzweil/KurzweilSamples.h"
#include "converter/hardware/kurzweil/KurzweilZoneTable.h"
#include "fuzz/ConverterFuzzFiles.h"

#include <cstdlib>
#include <cstring>

namespace {

void Inside(const ByteBuffer& buffer, int64_t offset)
{
    if (offset != -1 && (offset < 0 || offset >= buffer.Size()))
        std::abort();
}

void WalkFile(const ByteBuffer& file)
{
    int blocks = 0;
    ForEachKurzweilBlock(file, [&](int32_t block) {
        Inside(file, block);
        if (++blocks > file.Size())
            std::abort();
        const int32_t data = KurzweilDataStart(file, block);
        Inside(file, data);
        if (data < 0)
            return true;
        FindKurzweilObject(file, KurzweilObjectId(file, block), KurzweilObjectType(file, block));
        if (KurzweilObjectType(file, block) == KurzweilProgramType) {
            for (int32_t at = data, layers = 0; layers < 40; ++layers) {
                at = FindKurzweilSegment(file, at, KurzweilLayerTag);
                Inside(file, at);
                if (at < 0)
                    break;
                Inside(file, FindKurzweilSegment(file, at, KurzweilCalibrationTag));
            }
        } else if (KurzweilObjectType(file, block) == KurzweilKeymapType) {
            HasSingleVelocityLevel(file, data + 12);
            for (int level = 0; level < 8; ++level)
                Inside(file, KurzweilLevelTable(file, data, level));
        }
        return true;
    });
}

// Every program through the zone table, with a row for every sample, and
// every sample's frames as a WAV wants them.
void ConvertFile(const ByteBuffer& file)
{
    static KurzweilZoneTable table;
    FileTable rows(FileTableRows, FileTableRow{u"x.wav", u"x", u"1", u""});
    const KurzweilSampleIndex samples = IndexKurzweilSamples(file);
    ForEachKurzweilBlock(file, [&](int32_t block) {
        if (KurzweilObjectType(file, block) == KurzweilSampleType) {
            CWAVFileInfo info;
            ByteBuffer frames;
            PrepareKurzweilSample(file, block, 0, 198, info, frames);
        }
        if (KurzweilObjectType(file, block) != KurzweilProgramType)
            return true;
        table.Clear();
        if (!BuildKurzweilZoneTable(file, block, table, rows, samples).written)
            return true;
        for (const KurzweilRectangle& r : FindKurzweilRectangles(table)) {
            CVantrelStruct zone;
            MapKurzweilZone(zone, file, table.At(r.plane, r.lowKey, r.lowVelocity), rows, r.lowKey, r.highKey,
                            r.lowVelocity, r.highVelocity);
        }
        return true;
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (1 << 21))
        return 0;
    const bool medium = data[0] & 1;
    const std::u16string path = WriteFuzzFile(medium ? "medium.img" : "bank.krz", data + 1, size - 1);
    ByteBuffer bytes;
    bytes.Allocate(static_cast<int32_t>(size - 1));
    if (size > 1)
        std::memcpy(bytes.Data(), data + 1, size - 1);
    SamplerObjectList items;
    CSamplerObject request;
    if (!medium) {
        WalkFile(bytes);
        ConvertFile(bytes);
        request.SetPathAndName(u"bank", path);
        request.FileType = 212;
        EnumerateKurzweilFile(items, request, false, false);
        return 0;
    }
    const std::u16string device = u"{" + path + u"}";
    for (int32_t at = 0; at < bytes.Size(); at += FatEntrySize) {
        GetFatEntryName(bytes, at);
        IsListableFatEntry(bytes, at);
    }
    ByteBuffer file;
    for (const char16_t* name : {u"A.KRZ", u"B.K25", u"C.K26"})
        if (ReadKurzweil(device, file, name, 0) == 2)
            WalkFile(file);
    request.SetPathAndName(u"medium", device);
    request.FileType = 0;
    EnumerateKurzweilMedium(items, request, false, false);
    const std::size_t listed = items.size();
    for (std::size_t i = 0; i < listed && i < 8; ++i) {
        CSamplerObject inner;
        inner.CopyFrom(*items[i]);
        EnumerateKurzweilMedium(items, inner, false, false);
    }
    return 0;
}
