#include "converter/dispatch/BulkWalkSteps.h"
#include "converter/dispatch/Dispatch.h"
#include "converter/drivers/MediumBulkDrivers.h"
#include "converter/files/PathUtil.h"
#include "converter/hardware/roland/RolandDriver.h"
#include "converter/text/UniqueFileNames.h"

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
    // The objects' own conversions create the folders they write into, but
    // for the folders of their own the walk names below.
    const std::u16string programFolder = PathUtil::AddTrailingSeparator(call.programFolder) + u"Roland CD";
    const std::u16string sampleFolder = PathUtil::AddTrailingSeparator(call.sampleFolder) + u"Roland CD";
    const bool performances =
        PathUtil::GetFileName(PathUtil::RemoveTrailingSeparator(call.sourcePath)) == u"Performances";
    // Where objects get folders of their own, each gets the one its
    // conversion would make, numbered where an earlier object of the walk
    // took it already: objects of one name would write over each other's
    // files.
    const bool ownFolders = call.options && call.options->words[2] > 0;
    UniqueFileNames taken;
    const auto convert = [&](CSamplerObject& object) {
        if (!ownFolders)
            return ConvertBulkItem(call, driver, object, programFolder, sampleFolder);
        return ConvertBulkItemInOwnFolder(call, driver, object, programFolder, sampleFolder,
                                          RolandObjectName(&object, object.SourcePath ? object.SourcePath : u""),
                                          taken);
    };
    int result = ResultDone;
    for (const auto& item : items) {
        if (item->FileType == Performance || item->FileType == Patch) {
            result = convert(*item);
        } else if (item->FileType == (performances ? PerformancesFolder : PatchesFolder)) {
            SamplerObjectList entries = ListBulkLevel(*item);
            for (const auto& entry : entries) {
                result = convert(*entry);
                if (result != ResultDone)
                    break;
            }
        }
        if (result != ResultDone)
            break;
    }
    return result;
}
