#include "converter/dispatch/BulkWalkSteps.h"
#include "converter/dispatch/Dispatch.h"
#include "converter/drivers/MediumBulkDrivers.h"
#include "converter/hardware/mpc/MpcDriver.h"
#include "converter/text/UniqueFileNames.h"

namespace {

constexpr FileType WholeCd = 8;
constexpr FileType OnePartition = 326;
constexpr FileType Program = 239;

// The partition's programs in order into the folders, or where programs
// get folders of their own, each into the one its conversion would make,
// numbered where an earlier program of the partition took it already; the
// first result other than 2 ends them.
int ConvertPrograms(const TranslationCall& call, SamplerObjectList& items, const std::u16string& programFolder,
                    const std::u16string& sampleFolder)
{
    const TranslationDriver driver = FindTranslationDriver(Program);
    if (!driver)
        return ResultFailed;
    const bool ownFolders = call.options && call.options->words[2] > 0;
    UniqueFileNames taken;
    int result = ResultDone;
    for (const auto& item : items) {
        if (ownFolders)
            result = ConvertBulkItemInOwnFolder(call, driver, *item, programFolder, sampleFolder,
                                                MpcProgramName(item->SourcePath ? item->SourcePath : u""), taken);
        else
            result = ConvertBulkItem(call, driver, *item, programFolder, sampleFolder);
        if (result != ResultDone)
            break;
    }
    return result;
}

} // namespace

int ConvertMPCCD(TranslationCall& call)
{
    if (call.fileType == OnePartition) {
        SamplerObjectList items = ListBulkLevel(*call.request);
        if (items.empty())
            return ResultDone;
        // Whichever partition it is, its output goes into "Partition A".
        WalkFolders folders;
        return ConvertPrograms(call, items, folders.Enter(call.programFolder, u"Partition A"),
                               folders.Enter(call.sampleFolder, u"Partition A"));
    }
    if (call.fileType != WholeCd)
        return ResultDone;
    SamplerObjectList partitions = ListBulkLevel(*call.request);
    if (partitions.empty())
        return ResultDone;
    WalkFolders folders;
    const std::u16string cdPrograms = folders.Enter(call.programFolder, u"Akai MPC CD");
    const std::u16string cdSamples = folders.Enter(call.sampleFolder, u"Akai MPC CD");
    int result = ResultDone;
    for (const auto& partition : partitions) {
        SamplerObjectList items = ListBulkLevel(*partition);
        // A partition without programs converts nothing and does not end
        // the walk.
        if (items.empty())
            continue;
        const std::u16string name = partition->DisplayName ? partition->DisplayName : u"";
        result = ConvertPrograms(call, items, folders.Enter(cdPrograms, name), folders.Enter(cdSamples, name));
        if (result != ResultDone)
            break;
    }
    return result;
}
