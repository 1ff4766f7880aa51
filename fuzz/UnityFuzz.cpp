// Reads arbitrary bytes as a Unity bank the way a conversion does: the
// header, the whole walk over programs, keymaps and samples, every locator
// of every program found, the listing, then the bank, one program and one
// sample converted into a scratch folder. Nothing may read outside the
// bytes, and every offset found must lie inside them.

#include "converter/files/FileUtil.h"
#include "converter/readers/unity/UnityBank.h"
#include "converter/readers/unity/UnityDriver.h"
#include "converter/readers/unity/UnityListing.h"
#include "fuzz/ConverterFuzzDriver.h"

#include <cstdlib>

namespace {

void WalkProgram(const std::u16string& path, int32_t offset, int32_t kind)
{
    ByteBuffer program;
    FileUtil::ReadFileRange(path, program, offset, UnityProgramBytes);
    const int32_t matrix = ReadUnity(program, UnityMatrixCount, UnityFileType, kind, u"");
    const int32_t modulators = ReadUnity(program, UnityModulatorCount, UnityFileType, kind, u"");
    if (matrix < 0 || modulators < 0)
        std::abort();
    for (int32_t locator : {0, 1, 2, 3, 6, 128, 256, 512, 1024})
        if (ReadUnity(program, locator, UnityFileType, kind, u"") >= program.Size() + 1)
            std::abort();
    for (int32_t i = 0; i < matrix && i < 64; ++i)
        if (ReadUnity(program, UnityMatrixEntry + i, UnityFileType, kind, u"") + 16 > program.Size())
            std::abort();
    int32_t amount = 0, a = 0, b = 0, c = 0, d = 0;
    for (int32_t source : {1, 9, 10, 11, 12})
        for (int32_t destination : {0, 1, 101, 106, 114, 200, 205})
            FindUnityModulation(program, UnityFileType, kind, source, destination, amount, 1, a, b, c, d);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > (1 << 20))
        return 0;
    const std::u16string path = WriteFuzzFile("bank.uds", data, size);
    const UnityBankLayout bank = ReadUnityLayout(path);
    for (const int32_t program : bank.programs) {
        if (program < 0 || program >= static_cast<int64_t>(size))
            std::abort();
        WalkProgram(path, program, bank.kind);
    }
    for (const UnitySampleHeader& sample : bank.samples)
        if (sample.dataOffset + sample.dataLength > static_cast<int64_t>(size))
            std::abort();

    CSamplerObject request;
    request.SetPathAndName(u"bank", path);
    request.FileType = UnityFileType;
    SamplerObjectList items;
    EnumerateUnity(items, request, false, false);

    RunFuzzConversion(ConvertUnity, path, UnityFileType);
    if (!bank.samples.empty()) {
        const std::string out = FuzzFolder() + "/out";
        std::filesystem::remove_all(out);
        int32_t targetKind = 271, position = bank.samples.front().offset;
        ConversionOptions options{};
        SamplerObjectList written;
        ProgressSink sink{};
        TranslationCall call;
        call.request = &request;
        call.sourcePath = path;
        call.fileType = UnitySampleFileType;
        call.position = &position;
        call.programFolder = FromOsPath(out);
        call.sampleFolder = FromOsPath(out);
        call.targetKind = &targetKind;
        call.options = &options;
        call.sink = &sink;
        call.written = &written;
        ConvertUnitySample(call);
    }
    return 0;
}
