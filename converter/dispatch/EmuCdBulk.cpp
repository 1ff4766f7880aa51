#include "converter/dispatch/BulkWalkSteps.h"
#include "converter/dispatch/Dispatch.h"
#include "converter/drivers/MediumBulkDrivers.h"
#include "converter/hardware/emu/EmuE3Driver.h"
#include "converter/hardware/emu/EmuE4Driver.h"
#include "converter/text/UniqueFileNames.h"

namespace {

constexpr FileType WholeCd = 11;
constexpr FileType Partition = 43;
constexpr FileType E3Bank = 40;
constexpr FileType E4Bank = 44;

// The name a bank's own conversion makes its folder of when it makes one.
std::u16string BankName(const CSamplerObject& bank)
{
    const std::u16string_view source = bank.SourcePath ? bank.SourcePath : u"";
    return bank.FileType == E3Bank ? EmuE3BankName(&bank, source) : EmuE4BankName(&bank, source);
}

// The banks in order into the folders, or into a folder of each bank's own
// below them (always on a whole disk's partitions, bankFolders): the one
// the bank's conversion would make, so that a bank listed under its number
// ("B.001 Keys") gets one name ("Keys") whichever way it is reached. Each
// is numbered where an earlier bank took that folder already (names that
// meet once made file names would write over each other's files). Items
// that are no banks are passed over; the first result other than 2 ends
// them.
int ConvertBanks(const TranslationCall& call, SamplerObjectList& banks, const std::u16string& programFolder,
                 const std::u16string& sampleFolder, bool bankFolders)
{
    const bool ownFolders = bankFolders || (call.options && call.options->words[2] > 0);
    UniqueFileNames taken;
    int result = ResultDone;
    for (const auto& bank : banks) {
        if (bank->FileType != E3Bank && bank->FileType != E4Bank)
            continue;
        const TranslationDriver driver = FindTranslationDriver(bank->FileType);
        if (!driver)
            return ResultFailed;
        if (ownFolders) {
            result =
                ConvertBulkItemInOwnFolder(call, driver, *bank, programFolder, sampleFolder, BankName(*bank), taken);
        } else {
            result = ConvertBulkItem(call, driver, *bank, programFolder, sampleFolder);
        }
        if (result != ResultDone)
            break;
    }
    return result;
}

} // namespace

int ConvertEmuCD(TranslationCall& call)
{
    if (call.fileType == Partition) {
        SamplerObjectList banks = ListBulkLevel(*call.request);
        if (banks.empty())
            return ResultDone;
        // Folders the dispatcher named after the request are the partition's
        // own already.
        if (call.foldersNamed)
            return ConvertBanks(call, banks, call.programFolder, call.sampleFolder, false);
        const std::u16string name = call.request->DisplayName ? call.request->DisplayName : u"";
        WalkFolders folders;
        return ConvertBanks(call, banks, folders.Enter(call.programFolder, name),
                            folders.Enter(call.sampleFolder, name), false);
    }
    if (call.fileType != WholeCd)
        return ResultDone;
    SamplerObjectList items = ListBulkLevel(*call.request);
    if (items.empty())
        return ResultDone;
    WalkFolders folders;
    const std::u16string cdPrograms = folders.Enter(call.programFolder, u"Emu CD");
    const std::u16string cdSamples = folders.Enter(call.sampleFolder, u"Emu CD");
    // A medium of one folder lists its banks straight away.
    if (items.front()->FileType != Partition)
        return ConvertBanks(call, items, cdPrograms, cdSamples, false);
    int result = ResultDone;
    for (const auto& partition : items) {
        SamplerObjectList banks = ListBulkLevel(*partition);
        // A partition without banks converts nothing and does not end the
        // walk.
        if (banks.empty())
            continue;
        const std::u16string name = partition->DisplayName ? partition->DisplayName : u"";
        result = ConvertBanks(call, banks, folders.Enter(cdPrograms, name), folders.Enter(cdSamples, name), true);
        if (result != ResultDone)
            break;
    }
    return result;
}
