// The batch re-save: every patch file of a folder tree loaded and saved
// again in place, after a first pass that checks them all for missing
// samples. Only a file that loaded whole (every sample it names found) is
// saved: one that did not is left as it was and named on the status line.
// Files that begin with a patch header neither reader takes are left alone.
#include "engine/core/EditorBusy.h"
#include "engine/core/Engine.h"
#include "engine/core/GuiServices.h"
#include "engine/core/LoaderAtWork.h"
#include "engine/model/InstrumentRack.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/core/ProgressReporter.h"
#include "engine/core/SuspensionScope.h"
#include "formats/PatchFileLoading.h"
#include "gp/src/Files/DirectoryScanner.h"
#include "gp/src/Files/FileSystemFunctions.h"
#include "gp/src/Files/FileTypeDetection.h"
#include "gp/src/Common/ResultCode.h"
#include "gp/src/Common/ScopeExit.h"

#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int32_t ResaveMissingSamples = 1;
constexpr int32_t ResaveCancelled = 2;
constexpr int32_t ResaveDone = 3;
// The status line holds 255 characters.
constexpr std::size_t StatusTextLimit = 255;

struct ResaveJobRecord {
    Engine* engine;
    Path folder;
    uint8_t option;
    std::vector<Path>* patches;
    int32_t pass;
    int32_t result;
};

void ResavePatchesJob(ProgressReporter* reporter, void* context)
{
    auto& job = *static_cast<ResaveJobRecord*>(context);
    job.result = job.engine->ResavePatches(job.folder, job.option != 0, reporter, *job.patches, job.pass);
}

// A first-generation patch, or a file without any patch header (a plain
// document); a file whose header neither reader takes is passed over.
bool IsResavable(const Path& file) { return CheckPatchFileMagic(file) || !FileHasPatchHeader(file); }

void ReportProgress(ProgressReporter* reporter, float value, const char* text)
{
    if (reporter == nullptr)
        return;
    float values[ProgressReporter::MeterCount] = {value};
    const char* texts[ProgressReporter::MeterCount] = {text};
    reporter->SetMeters(values, texts, 0);
}

// The lowest empty slot, where a load to address -1 puts an instrument or
// a bank; -1 when every slot is taken.
int32_t LowestEmptySlot(const InstrumentRack& rack)
{
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s)
        if (rack.GetSlot(s)->state == SlotEmpty)
            return s;
    return -1;
}

std::string DisplayName(const Path& file)
{
    String shown = file.GetFileNamePath().GetDisplayText();
    return shown.Text() != nullptr ? shown.Text() : "";
}

// Whether a file that a load's scan listed (the list's entries from `from`
// on) is still neither where the patch says nor where the missing-samples
// dialog found it.
bool StillMissing(const Engine& engine, const MissingSampleList& list, std::size_t from)
{
    for (std::size_t i = from; i < list.size(); ++i)
        if (engine.LocateMissingSample(list[i].assumedPath).IsEmpty())
            return true;
    return false;
}

} // namespace

void Engine::CollectPatchFiles(const Path& folder, std::vector<Path>& patches, ProgressReporter* reporter)
{
    // Symbolic links to folders are never listed, so the walk cannot loop.
    DirectoryScanner scanner;
    if (scanner.Open(folder, false, false, false, false) != ResultOk)
        return;
    while (scanner.Next() == ResultOk) {
        const Path& entry = scanner.GetCurrentPath();
        if (entry.IsEmpty())
            continue;
        if (scanner.IsFolder()) {
            if (entry.GetKind() == PathKind::FileSystem)
                CollectPatchFiles(entry, patches, reporter);
        } else if (GetPatchFileType(entry)) {
            patches.push_back(entry);
        }
    }
}

int32_t Engine::ResavePatches(const Path& folder, bool option, ProgressReporter* reporter,
                              std::vector<Path>& patches, int32_t pass)
{
    LoaderAtWork loader(*this);
    std::lock_guard<std::recursive_mutex> loading(loadMutex);
    if (reporter != nullptr) {
        reporter->SetStep(1, 1);
        reporter->SetTitle("re-saving patches...");
    }
    if (pass == 0) {
        ReportProgress(reporter, 0.0f, "checking for missing samples...");
        CollectPatchFiles(folder, patches, reporter);
        samplePathReplacements.clear();
        for (std::size_t i = 0; i < patches.size(); ++i) {
            if (IsResavable(patches[i]))
                LoadPatchFile(-1, patches[i], false, false, true, true, false, nullptr);
            ReportProgress(reporter, float(i) * 0.5f / float(patches.size()), "checking for missing samples...");
        }
        if (!samplePathReplacements.empty())
            return ResaveMissingSamples;
    }

    ReportProgress(reporter, 0.5f, "re-saving patches...");
    std::string failed;
    {
        SuspensionScope suspended(*this);
        // The rack ends at the default multi however the re-save ends: a
        // load, save or progress report that throws midway would leave it
        // holding the patch being re-saved. A throw of the reset itself
        // then is dropped, so that the caller hears the first.
        try {
            for (std::size_t i = 0; i < patches.size(); ++i) {
                const Path& file = patches[i];
                if (!IsResavable(file))
                    continue;
                {
                    EditorBusy busyEditor(*this);
                    SuspensionScope resetting(*this);
                    rack.Reset();
                    LoadDefaultMulti(false);
                    MarkModified(-1);
                    RebuildZoneMaps(-1, false);
                }
                PostStatusText("");
                String extension = GetFileExtension(file);
                extension.MakeUpper();
                const bool multi = extension.Text() != nullptr && std::string(extension.Text()) == "VQM";
                // The load goes where a load to address -1 would put it, and that
                // slot is the one saved: the default multi may hold the first ones.
                const int32_t slot = multi ? -1 : LowestEmptySlot(rack);
                const int32_t address = slot < 0 ? -1 : slot * InstrumentRack::ProgramCount;
                int32_t loaded = PatchNoFreeSlot;
                const std::size_t listed = samplePathReplacements.size();
                if (multi || slot >= 0)
                    loaded = LoadPatchFile(address, file, true, !CheckPatchFileMagic(file), true, true, false, nullptr);
                // Saving after a failed load would write the default multi over the
                // user's file, and saving a patch that loaded without some of its
                // samples would write it without their zones.
                if (loaded == PatchLoaded && !StillMissing(*this, samplePathReplacements, listed))
                    SavePatchFile(slot, file, Path(), 0, option, true, -1, true);
                else
                    failed += (failed.empty() ? "" : ", ") + DisplayName(file);
                samplePathReplacements.resize(listed);
                ReportProgress(reporter, 0.5f + 0.5f * float(i) / float(patches.size()), "re-saving patches...");
                if (reporter != nullptr)
                    reporter->SetStatusText(DisplayName(file).c_str());
            }
        } catch (...) {
            try {
                ResetToDefaultMulti();
            } catch (...) {
            }
            throw;
        }
        ResetToDefaultMulti();
    }
    if (!failed.empty()) {
        std::string text = "not re-saved (did not load whole): " + failed;
        if (text.size() > StatusTextLimit)
            text = text.substr(0, StatusTextLimit - 3) + "...";
        PostStatusText(text.c_str());
    }
    return ResaveDone;
}

int32_t Engine::BatchResaveWithProgress(const Path& folder, bool option)
{
    GuiServices* gui = GetAttachedGui();
    if (gui == nullptr)
        return 0;
    std::vector<Path> patches;
    ResaveJobRecord job{this, folder, uint8_t(option), &patches, 0, 0};
    // A job's throw reaches here from the progress window: the editor is
    // not left busy for good by a pass that did not finish.
    const auto pass = [&] {
        gui->SetBusy(true);
        const OV::GP::ScopeExit lower([&] { gui->SetBusy(false); });
        gui->RunWithProgress(ResavePatchesJob, &job);
    };
    pass();
    if (job.result == ResaveMissingSamples) {
        if (gui->ShowSamplesMissing(folder, samplePathReplacements, true) == AbortLoading)
            return ResaveCancelled;
        job.pass = 1;
        pass();
    }
    return job.result;
}
