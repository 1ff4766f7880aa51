#include "converter/dispatch/BulkWalkSteps.h"
#include "converter/dispatch/Dispatch.h"
#include "converter/drivers/MediumBulkDrivers.h"
#include "converter/files/SessionLog.h"
#include "converter/files/Settings.h"
#include "converter/hardware/akai/AkaiDrivers.h"
#include "converter/text/UniqueFileNames.h"

namespace {

constexpr FileType WholeCd = 10;
constexpr FileType OnePartition = 32;

// "WriteFlat": "yes" or a number other than 0 puts every volume's output
// straight into the destination folders.
bool WritesFlat()
{
    const std::u16string value = GetIniSetting(u"WriteFlat");
    return value != IniSentinel && (value == u"yes" || TextUtil::ToFloat(value) != 0);
}

// Converts the volumes in order into the folders; the first result other
// than 2 ends them. Where volumes get folders of their own, each gets the
// one its conversion would make, numbered where an earlier volume of the
// walk took that folder already: names that meet once made file names
// (".." and ".", or names apart only in characters no file name holds)
// would otherwise write over each other's files.
int ConvertVolumes(const TranslationCall& call, SamplerObjectList& volumes, const std::u16string& programFolder,
                   const std::u16string& sampleFolder, bool logged, UniqueFileNames& taken)
{
    const TranslationDriver driver = FindTranslationDriver(33);
    if (!driver)
        return ResultFailed;
    const bool ownFolders = call.options && call.options->words[2] > 0;
    int result = ResultDone;
    for (const auto& volume : volumes) {
        const std::u16string source = volume->SourcePath ? volume->SourcePath : u"";
        if (logged)
            WriteLogLine(u"Converting Akai Volume: " + source);
        if (ownFolders) {
            result = ConvertBulkItemInOwnFolder(call, driver, *volume, programFolder, sampleFolder,
                                                akai::InstrumentNameOf(source), taken);
        } else {
            result = ConvertBulkItem(call, driver, *volume, programFolder, sampleFolder);
        }
        if (result != ResultDone)
            break;
    }
    return result;
}

} // namespace

int ConvertAkaiCD(TranslationCall& call)
{
    const bool flat = WritesFlat();
    if (flat)
        WriteLogLine(u"Writing Akai flat");
    if (call.fileType == OnePartition) {
        SamplerObjectList volumes = ListBulkLevel(*call.request);
        if (volumes.empty())
            return ResultDone;
        // Folders the dispatcher named after the request are the partition's
        // own already.
        const bool own = flat || call.foldersNamed;
        const std::u16string name = call.request->DisplayName ? call.request->DisplayName : u"";
        WalkFolders folders;
        const std::u16string programFolder = own ? call.programFolder : folders.Enter(call.programFolder, name);
        const std::u16string sampleFolder = own ? call.sampleFolder : folders.Enter(call.sampleFolder, name);
        UniqueFileNames taken;
        return ConvertVolumes(call, volumes, programFolder, sampleFolder, false, taken);
    }
    if (call.fileType != WholeCd)
        return ResultDone;
    SamplerObjectList partitions = ListBulkLevel(*call.request);
    WriteLogLine(u"Converting Akai CD");
    if (partitions.empty())
        return ResultDone;
    WalkFolders folders;
    const std::u16string cdPrograms = flat ? call.programFolder : folders.Enter(call.programFolder, u"Akai CD");
    const std::u16string cdSamples = flat ? call.sampleFolder : folders.Enter(call.sampleFolder, u"Akai CD");
    // Flat, every partition's volumes share the destination folders.
    UniqueFileNames taken;
    int result = ResultDone;
    for (const auto& partition : partitions) {
        SamplerObjectList volumes = ListBulkLevel(*partition);
        // A partition without volumes converts nothing and does not end
        // the walk.
        if (volumes.empty())
            continue;
        const std::u16string name = partition->DisplayName ? partition->DisplayName : u"";
        const std::u16string programFolder = flat ? cdPrograms : folders.Enter(cdPrograms, name);
        const std::u16string sampleFolder = flat ? cdSamples : folders.Enter(cdSamples, name);
        WriteLogLine(u"Converting Akai Partition: " +
                     std::u16string(partition->SourcePath ? partition->SourcePath : u""));
        result = ConvertVolumes(call, volumes, programFolder, sampleFolder, true, taken);
        if (result != ResultDone)
            break;
    }
    return result;
}
