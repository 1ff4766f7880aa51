/*
 * Takes a conversion through its set-up in a fixed order, the writer, then the options, then the
 * temporary folder, and stops at the first of the two checked steps that fails; the writer is
 * freed unused on return.
 */
#include "converter/readers/sfz/SfzDriver.h"

#include "converter/drivers/DriverSetup.h"
#include "converter/files/FileUtil.h"
#include "converter/files/PathUtil.h"

namespace {

constexpr int32_t SfzWriterKind = 227;

} // namespace

int ConvertSFZ(TranslationCall& call)
{
    ReadVantrelSearchFolders(PathUtil::GetFolder(call.sourcePath));
    std::unique_ptr<CSampler> writer;
    if (CreateTargetWriter(writer, call.targetKind, &SfzWriterKind) != ResultDone)
        return ResultFailed;
    std::u16string outputPath;
    DriverSwitches switches;
    if (!ReadConversionOptions(outputPath, *call.options, &SfzWriterKind, call.programFolder, u"", switches))
        return 0;
    FileUtil::CreateFolderTree(GetModuleFolder() + u"VConvert Temp", true);
    return ResultDone;
}
