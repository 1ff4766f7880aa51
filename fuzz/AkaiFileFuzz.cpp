// Reads arbitrary bytes as an Akai file chosen by the first byte: an S5000
// program (".akp": its listing, the overlap measures and the zone mapping
// of every keygroup and zone chunk), an S5000 multi (".akm"), a volume file (".ak1": its
// listing, the listing of each program in it and the sample extraction) or
// a program stored beside its samples (".p", also read into an image) or a
// MESA file (".s3p", read into an image). Nothing may be read outside
// the bytes and every walk must end.

#include "converter/files/ChunkFinder.h"
#include "converter/dispatch/SourceEnumeration.h"
#include "converter/hardware/akai/AkaiListing.h"
#include "converter/hardware/akai/AkaiMapping.h"
#include "converter/hardware/akai/AkaiOverlaps.h"
#include "converter/hardware/akai/AkaiProgramFiles.h"
#include "converter/hardware/akai/AkaiSamples.h"
#include "fuzz/ConverterFuzzFiles.h"

#include <array>
#include <cstring>

namespace {

struct Kind {
    const char* name;
    int type;
};

constexpr std::array<Kind, 5> Kinds = {Kind{"p.akp", 232}, Kind{"m.akm", 233}, Kind{"v.ak1", 208}, Kind{"s.p", 200},
                                       Kind{"m.s3p", 223}};

SamplerObjectList List(std::u16string_view path, int type, int32_t location = 0, int32_t size = 0)
{
    CSamplerObject request;
    request.SetPathAndName(u"", path);
    request.FileType = type;
    request.LocatorL = location;
    request.LocatorS = size;
    SamplerObjectList items;
    EnumerateSource(items, request, false, false);
    return items;
}

void MeasureChunks(const ByteBuffer& bytes)
{
    const int64_t program = FindChunk(bytes, u"prg", 12);
    if (program < 0)
        return;
    int64_t keygroup = FindChunk(bytes, u"kgrp", program);
    for (int k = 0; k < 8 && keygroup >= 0 && keygroup + 8 <= bytes.Size(); ++k) {
        int low = 0, high = 0;
        akai::AkaiKeyOverlap(bytes, int32_t(program), int32_t(keygroup), low, high);
        int64_t zone = FindChunk(bytes, u"zone", keygroup + 8);
        for (int z = 0; z < 4 && zone >= 0 && zone + 8 <= bytes.Size(); ++z) {
            akai::AkaiVelocityOverlap(bytes, int32_t(keygroup), int32_t(zone), z, low, high);
            CVantrelStruct record;
            akai::MapAkaiZone(record, bytes, {0, int32_t(keygroup), z, akai::S5000Device, 0, 0},
                              {{u"", u"zone", u"0", u""}});
            zone += int64_t(static_cast<uint32_t>(bytes.GetInt32LE(int32_t(zone + 4)))) + 8;
        }
        keygroup += int64_t(static_cast<uint32_t>(bytes.GetInt32LE(int32_t(keygroup + 4)))) + 8;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (1 << 20))
        return 0;
    const Kind kind = Kinds[data[0] % Kinds.size()];
    const std::u16string path = WriteFuzzFile(kind.name, data + 1, size - 1);
    ByteBuffer bytes;
    bytes.Allocate(static_cast<int32_t>(size - 1));
    if (size > 1)
        std::memcpy(bytes.Data(), data + 1, size - 1);
    const SamplerObjectList items = List(path, kind.type);
    if (kind.type == 232)
        MeasureChunks(bytes);
    ByteBuffer image;
    SamplerObjectList found;
    if (kind.type == 200)
        akai::ReadPulsar(path, image, found);
    if (kind.type == 223)
        akai::ReadAkaiMesaFile(path, image, found);
    if (kind.type == 208) {
        for (const auto& item : items)
            if (item->FileType == 34 || item->FileType == 35)
                List(path, item->FileType, item->LocatorL, item->LocatorS);
        const std::string folder = FuzzFolder() + "/akai-file";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directory(folder);
        FileTable table;
        akai::ExtractAkaiSamples(bytes, FromOsPath(folder) + u"\\", table, 199, {});
    }
    return 0;
}
