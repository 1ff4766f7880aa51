// Byte 0 selects what the rest of the input is. From 192 it is a ".rol"
// object image as the driver reads one: its samples are extracted into a
// scratch folder (up to a word limit of this target's), its performance
// parts grouped and every patch's key runs mapped to zones against the rows
// written. From 128 it is an S-50/S-550 ".out" file, turned into an object
// image whose sections must lie inside it. Below 128 the bytes are a Roland
// S-7xx medium. A hard disk's areas lie megabytes apart, so the input
// describes the medium sparsely: bytes 1-4 are the object's byte address
// (LE32), then records of an LE32 position, an LE16 length and that many
// bytes are laid over a zeroed medium of 3,200,000 bytes. The medium's
// layout is read and the object's image (a volume, performance or patch by
// byte 0 mod 3) is gathered; every section the image's header names must
// lie inside the image. The image's performance parts are grouped and each
// patch's key runs mapped to zones, every sample having a row. The medium
// is also listed, as the request kind that byte 0 / 3 picks asks, at the
// same address.
#include "converter/hardware/roland/RolandDisk.h"
#include "converter/hardware/roland/RolandDriver.h"
#include "converter/hardware/roland/RolandImage.h"
#include "converter/hardware/roland/RolandListing.h"
#include "converter/hardware/roland/RolandS50.h"
#include "converter/hardware/roland/RolandSamples.h"
#include "converter/sources/CSamplerObject.h"
#include "converter/model/ZoneModel.h"
#include "fuzz/ConverterFuzzFiles.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <vector>

namespace {

constexpr std::size_t MediumBytes = 3200000;
// Samples may share their data, so an image's files can hold thousands of
// times its words; this build smooths about 150,000 words a second, so the
// extraction stops far below the reader's own limit.
constexpr int64_t ExtractedWordLimit = 1 << 18;

// A target that takes every zone and writes nothing.
class NullTarget : public CSampler {
public:
    void SetSourceObject(const SamplerObject*) override {}
    int AddProgram(std::u16string_view, std::u16string_view, bool, TextList&) override { return 2; }
    int AddSample(CVantrelStruct&) override { return 2; }
    int WriteFile(std::u16string_view, std::u16string_view, TextList&) override { return 2; }
    int SetFileTable(const FileTable&) override { return 2; }
    int AddFileEntry(std::u16string_view, std::u16string_view, std::u16string_view) override { return 2; }
    int GetFileEntryCount() const override { return 0; }
    void SetUseSampleIndex(const uint8_t*) override {}
    uint8_t UsesSampleIndex() const override { return 0; }
    void SetOutputOption(const int*) override {}
};

uint32_t Le(const uint8_t* at, int width)
{
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | at[i];
    return value;
}

void TranslatePatches(const ByteBuffer& image, const FileTable& table)
{
    std::vector<int> layers, patches;
    ListRolandPerformanceParts(image, layers, patches);
    NullTarget target;
    for (const int q : layers)
        if (q >= 0)
            TranslateRolandPatch(target, image, q, table);
    for (const int q : patches)
        TranslateRolandPatch(target, image, q, table);
}

// What the driver does with an object image after reading it.
void ConvertImage(ByteBuffer& image)
{
    const std::string folder = FuzzFolder() + "/rol";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    FileTable table;
    ExtractRolandSamples(image, FromOsPath(folder + "/"), table, 198, nullptr, ExtractedWordLimit);
    TranslatePatches(image, table);
}

void ListMedium(std::u16string_view device, FileType kind, int32_t location)
{
    CSamplerObject request;
    request.SetPathAndName(u"medium", device);
    request.FileType = kind;
    request.LocatorL = location;
    SamplerObjectList items;
    EnumerateRoland(items, request, false, false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 5 || size > (1 << 20))
        return 0;
    if (data[0] >= 192) {
        if (size - 1 < 512)
            return 0;
        ByteBuffer image;
        image.AllocateFilled(static_cast<int32_t>(size - 1),
                             [&](uint8_t* bytes) { std::memcpy(bytes, data + 1, size - 1); });
        ConvertImage(image);
        return 0;
    }
    if (data[0] >= 128) {
        ByteBuffer image;
        if (ReadRolandS50(WriteFuzzFile("data.out", data + 1, size - 1), u"fuzz", image) == 2) {
            RecomputeRolandObjectSizes(image);
            for (int32_t at = RolandImagePerformanceDir; at <= RolandImageData; at += 4)
                if (int64_t(image.GetInt32LE(at)) * 512 > image.Size())
                    std::abort();
        }
        return 0;
    }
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
    FileTable table(FileTableRows);
    for (int i = 0; i < 16; ++i)
        table[static_cast<std::size_t>(i)] = {u"/nonexistent/x.wav", u"x", TextUtil::IntToString(i), u""};
    TranslatePatches(image, table);
    static constexpr FileType ListedKinds[] = {14, 65, 66, 67, 68, 69, 60, 61, 62, 63, 26, 265};
    ListMedium(device, ListedKinds[(data[0] / 3) % std::size(ListedKinds)], static_cast<int32_t>(Le(data + 1, 4)));
    return 0;
}
