// Converts arbitrary bytes as a whole medium or folder in one request, as
// the module asks for one: byte 0 picks the walk (an Akai, E-mu, MPC or
// Roland CD, a Roland "Performances" or "Patches" folder, or a folder of
// files), bytes 1-4 are the request's location (LE32). A medium's areas lie
// megabytes apart, so the rest describes it sparsely: records of an LE32
// position, an LE16 length and that many bytes laid over a zeroed medium of
// 4 MB. For a folder the records' bytes are files of their own, each named
// by its position's low byte with one of the extensions a bulk run
// converts. Every walk must end, and the request answers as the entry does.

#include "converter/dispatch/Session.h"
#include "converter/sources/FileTypes.h"
#include "fuzz/ConverterFuzzFiles.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <vector>

namespace {

constexpr std::size_t MediumBytes = 4 << 20;
constexpr std::array<FileType, 7> Walks = {10, 11, 8, 14, 66, 67, FolderFileType};
constexpr std::array<const char*, 8> FolderExtensions = {".sf2", ".sfz", ".akp", ".exs", ".fxp", ".kit", ".wav",
                                                         ".txt"};

uint32_t Le(const uint8_t* at, int width)
{
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | at[i];
    return value;
}

// Calls record(position, bytes, length) for each record of the input.
template <class Record>
void ForEachRecord(const uint8_t* data, std::size_t size, Record&& record)
{
    for (std::size_t at = 5; at + 6 <= size;) {
        const std::size_t length = std::min<std::size_t>(Le(data + at + 4, 2), size - at - 6);
        record(Le(data + at, 4), data + at + 6, length);
        at += 6 + length;
    }
}

int Collect(const SamplerObject*, int32_t, void*) { return 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 5 || size > (1 << 20))
        return 0;
    const FileType walk = Walks[data[0] % Walks.size()];
    std::u16string source;
    if (walk == FolderFileType) {
        const std::string folder = FuzzFolder() + "/folder";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder + "/inner");
        source = FromOsPath(folder);
        int file = 0;
        ForEachRecord(data, size, [&](uint32_t position, const uint8_t* bytes, std::size_t length) {
            const std::string name = (position & 0x100 ? "inner/" : "") + std::to_string(file++ % 8) +
                                     FolderExtensions[position % FolderExtensions.size()];
            WriteFuzzFile("folder/" + name, bytes, length);
        });
    } else {
        std::vector<uint8_t> medium(MediumBytes, 0);
        ForEachRecord(data, size, [&](uint32_t position, const uint8_t* bytes, std::size_t length) {
            if (position < MediumBytes)
                std::copy_n(bytes, std::min(length, MediumBytes - position), medium.begin() + position);
        });
        source = u"{" + WriteFuzzFile("medium.img", medium.data(), medium.size()) + u"}";
    }
    const std::string out = FuzzFolder() + "/out";
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    std::u16string display = u"Medium", destination = FromOsPath(out);
    SamplerObject request{};
    request.SourcePath = source.data();
    request.DisplayName = display.data();
    request.DestProgramPath = destination.data();
    request.DestSamplePath = destination.data();
    request.FileType = walk;
    request.LocatorL = static_cast<int32_t>(Le(data + 1, 4));
    request.Translate = 1;
    ConversionOptions options{};
    options.words[2] = 1;
    GetSamplerObject(nullptr, &request, &options, nullptr, nullptr, Collect, nullptr);
    return 0;
}
