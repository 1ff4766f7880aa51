// The engine's side of the browser and its database dialog: listings of
// places that are not file-system folders, and the quick-search scan under
// the progress window.
#include "engine/core/Engine.h"
#include "engine/core/GuiServices.h"
#include "formats/containers/ContainerBrowserListing.h"
#include "formats/containers/QuickSearchDatabase.h"

namespace {

// Carries the arguments of RunQuickSearchScan through the untyped context pointer of RunScan.
struct ScanJob {
    QuickSearchDatabase* database;
    bool skip;
    uint32_t formats;
};

void RunScan(ProgressReporter* reporter, void* context)
{
    const ScanJob& job = *static_cast<const ScanJob*>(context);
    // A skipped scan still runs under the progress window but leaves the database as it is.
    if (!job.skip && job.database != nullptr)
        job.database->Rebuild(job.formats, reporter);
}

} // namespace

int32_t Engine::ListLocationEntries(const Path& path, BrowserListEntry* entries)
{
    return ListPlaceEntries(path, entries);
}

int32_t Engine::ListLocationFolders(const Path& path, int32_t kind, BrowserListEntry* entries)
{
    return ListPlaceFolders(path, kind, entries);
}

void Engine::RunQuickSearchScan(bool skip, bool samples, bool instruments, bool banks, bool multis)
{
    GuiServices* gui = GetAttachedGui();
    if (gui == nullptr)
        return;
    // One bit per wanted kind: samples and banks together give (1 << QuickSearchSampleBit) | (1 <<
    // QuickSearchBankBit); with no kind chosen the mask stays 0.
    uint32_t formats = 0;
    if (samples)
        formats |= 1u << QuickSearchSampleBit;
    if (instruments)
        formats |= 1u << QuickSearchInstrumentBit;
    if (banks)
        formats |= 1u << QuickSearchBankBit;
    if (multis)
        formats |= 1u << QuickSearchMultiBit;
    // The job lives in this stack frame, so RunScan must be finished with it by the time
    // RunWithProgress returns.
    ScanJob job{GetQuickSearchDatabase(), skip, formats};
    gui->RunWithProgress(RunScan, &job);
}
