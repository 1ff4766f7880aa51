#include "converter/dispatch/BulkWalkSteps.h"
#include "converter/dispatch/Dispatch.h"
#include "converter/drivers/MediumBulkDrivers.h"
#include "converter/files/PathUtil.h"

namespace {

constexpr FileType PerformancesFolder = 66;
constexpr FileType PatchesFolder = 67;
constexpr FileType Performance = 61;
constexpr FileType Patch = 62;

} // namespace

int ConvertRolandCD(TranslationCall& call)
{
    const TranslationDriver driver = FindTranslationDriver(Patch);
    if (!driver)
        return ResultFailed;
    SamplerObjectList items = ListBulkLevel(*call.request);
    // The objects' own conversions create the folders they write into.
    const std::u16string programFolder = PathUtil::AddTrailingSeparator(call.programFolder) + u"Roland CD";
    const std::u16string sampleFolder = PathUtil::AddTrailingSeparator(call.sampleFolder) + u"Roland CD";
    const bool performances =
        PathUtil::GetFileName(PathUtil::RemoveTrailingSeparator(call.sourcePath)) == u"Performances";
    int result = ResultDone;
    for (const auto& item : items) {
        if (item->FileType == Performance || item->FileType == Patch) {
            result = ConvertBulkItem(call, driver, *item, programFolder, sampleFolder);
        } else if (item->FileType == (performances ? PerformancesFolder : PatchesFolder)) {
            SamplerObjectList entries = ListBulkLevel(*item);
            for (const auto& entry : entries) {
                result = ConvertBulkItem(call, driver, *entry, programFolder, sampleFolder);
                if (result != ResultDone)
                    break;
            }
        }
        if (result != ResultDone)
            break;
    }
    return result;
}
