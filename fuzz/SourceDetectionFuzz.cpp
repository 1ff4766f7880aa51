// Detects the kind of arbitrary files under every extension with a content
// test (and none), refines loop files, and reads arbitrary images as sampler
// media. Whatever the bytes, the answers are codes of the code space.

#include "converter/files/DiskSectors.h"
#include "converter/sources/SourceDetection.h"
#include "converter/text/TextUtil.h"
#include "fuzz/ConverterFuzzFiles.h"

#include <array>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static constexpr std::array<std::string_view, 14> Names = {
        "in.efe", "in.ins", "in.bnk", "in.fxp", "in.txt", "in.dat", "in.krz", "in.out",
        "Sounds/in.sou", "in.wav", "in.aif", "noextension", "in.sf2", "in.sdk"};
    if (size == 0 || size > (1 << 20))
        return 0;
    const std::string_view name = Names[data[0] % Names.size()];
    const std::u16string path = WriteFuzzFile(name, data + 1, size - 1);
    const FileType code = DetectFileType(path);
    if (code < 0 || code > LastFileKind)
        std::abort();
    const FileType refined = RefineLoopFileType(path, code);
    if (refined != code && refined != 229 && refined != 369)
        std::abort();
    IsConvertibleFile(path);
    const double medium = TextUtil::ToFloat(GetDeviceType(u"{" + path + u"}"));
    if (medium < 0 || medium > 26)
        std::abort();
    return 0;
}
