// Reads arbitrary bytes as a sliced loop or a drum kit, the first byte
// choosing the kind: 0 an ACID WAV file, 1 an Apple Loops AIFF file, 2 a
// Zero-X grid (beside a small WAV file it may name), 3 an LM-4 kit. The
// slices are read with and without cutting them into files, the grid and
// the kit are listed, and the kit's pads are mapped. Nothing may read
// outside the bytes, and every start must lie in the loop.

#include "converter/sources/CSamplerObject.h"
#include "converter/dispatch/SourceEnumeration.h"
#include "converter/readers/lm4/Lm4Kit.h"
#include "converter/readers/slices/SliceFiles.h"
#include "fuzz/ConverterFuzzFiles.h"

#include <cstdlib>
#include <filesystem>

namespace {

// 16 stereo 16-bit frames, for a grid to name.
void WriteGridWave()
{
    static const bool written = [] {
        std::string wave = "RIFF";
        const auto put = [&](uint32_t value, int bytes) {
            for (int i = 0; i < bytes; ++i)
                wave.push_back(static_cast<char>(value >> (8 * i)));
        };
        put(36 + 64, 4);
        wave += "WAVEfmt ";
        put(16, 4), put(1, 2), put(2, 2), put(44100, 4), put(44100 * 4, 4), put(4, 2), put(16, 2);
        wave += "data";
        put(64, 4);
        for (int i = 0; i < 32; ++i)
            put(static_cast<uint32_t>(i * 977), 2);
        WriteFuzzFile("grid.wav", reinterpret_cast<const uint8_t*>(wave.data()), wave.size());
        return true;
    }();
    (void)written;
}

void List(const std::u16string& path, FileType type)
{
    CSamplerObject request;
    request.SetPathAndName(u"source", path);
    request.FileType = type;
    SamplerObjectList items;
    EnumerateSource(items, request, false, false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (1 << 20))
        return 0;
    const int kind = data[0] % 4;
    static constexpr const char* Names[] = {"loop.wav", "loop.aif", "loop.zgr", "kit.txt"};
    static constexpr FileType Types[] = {198, 199, 364, 281};
    WriteGridWave();
    const std::u16string path = WriteFuzzFile(Names[kind], data + 1, size - 1);
    if (kind == 3) {
        List(path, 281);
        Lm4Kit kit;
        const std::u16string text(data + 1, data + size);
        if (ReadLm4Kit(path, text, kit)) {
            const FileTable table = {{path, u"", u"0", u""}};
            for (std::size_t i = 0; i < kit.pads.size() && i < 256; ++i) {
                CVantrelStruct zone;
                MapLM4Zone(zone, kit.pads[i], table);
            }
        }
        return 0;
    }
    if (kind == 2)
        List(path, 364);
    const std::string slices = FuzzFolder() + "/slices";
    std::filesystem::remove_all(slices);
    std::filesystem::create_directory(slices);
    for (bool map : {false, true}) {
        SliceReading reading;
        FileType type = Types[kind];
        ReadSliceFile(path, FromOsPath(slices), type, 198, map, reading);
        for (const int32_t start : reading.sliceStarts)
            if (start < 0)
                std::abort();
    }
    return 0;
}
