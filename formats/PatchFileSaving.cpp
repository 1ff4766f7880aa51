// Engine::SavePatchFile: an instrument, the bank of a slot or the multi
// written as a patch file, with or without copies of its samples, and the
// record in the slot or rack of where and how it was saved.
//
// Every file a save writes (the patch, each sample and wallpaper copy) is
// written to a temporary file and renamed into place once all its bytes
// arrived; a save that cannot complete reports it once, answers -1 and
// leaves the previous patch file as it was, as does one that throws; no
// temporary file or folder of a save outlasts it.
#include "engine/core/Engine.h"
#include "engine/core/GuiServices.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/core/ProgressReporter.h"
#include "engine/core/SuspensionScope.h"
#include "engine/model/Zone.h"
#include "effects/convolution/ConvolutionSettings.h"
#include "formats/containers/MonolithFormat.h"
#include "formats/containers/MonolithWriter.h"
#include "formats/MonolithWorkingFolder.h"
#include "formats/elements/MultiElement.h"
#include "formats/PatchFileWriting.h"
#include "formats/elements/PatchPaths.h"
#include "formats/elements/RackSlotElement.h"
#include "gp/src/Screen/CursorScope.h"
#include "gp/src/Files/File.h"
#include "gp/src/Files/FileSystemFunctions.h"
#include "gp/src/Files/FileTypeDetection.h"
#include "gp/src/Common/MessageBox.h"
#include "gp/src/Files/PatchHeader.h"
#include "gp/src/Common/ResultCode.h"
#include "samples/core/Sample.h"
#include "samples/core/SampleLoadResult.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char* MonolithOverwriteQuestion =
    "WARNING: you are about to overwrite a monolithic patch\nwith a non-monolithic one. If doing so, you will LOSE\n"
    "all contained samples!!!\n\nReally proceed?";

// The instruments a save writes: every used program of the slots in range,
// or only the program asked for.
std::vector<Instrument*> SavedInstruments(InstrumentRack& rack, int32_t slot, int32_t program)
{
    std::vector<Instrument*> list;
    int32_t first = slot < 0 ? 0 : slot;
    int32_t last = slot < 0 ? InstrumentRack::SlotCount - 1 : slot;
    for (int32_t s = first; s <= last; ++s) {
        InstrumentSlot* rackSlot = rack.GetSlot(s);
        for (int16_t used : rackSlot->usedPrograms)
            if (program < 0 || used == program)
                if (Instrument* instrument = rackSlot->GetInstrument(used))
                    list.push_back(instrument);
    }
    return list;
}

void CopyText(unsigned char* field, std::size_t size, const String& text)
{
    std::memset(field, 0, size);
    if (text.Text() != nullptr)
        std::memcpy(field, text.Text(), std::min(size, std::strlen(text.Text())));
}

void FillHeader(ContainerFileHeader& header, const std::vector<Instrument*>& instruments, bool instrumentSave)
{
    double total = 0.0;
    uint32_t zones = 0, groups = 0;
    for (Instrument* instrument : instruments) {
        zones += uint32_t(instrument->zones.size());
        groups += uint32_t(instrument->groups.size());
        instrument->numBytesSamplesTotal = instrument->GetTotalSampleSize(false, false, false);
        total += instrument->numBytesSamplesTotal;
    }
    header.zoneCount = uint16_t(zones);
    header.groupCount = uint16_t(groups);
    header.instrumentCount = instrumentSave ? 1 : uint16_t(instruments.size());
    double high = std::trunc(total / 4294967296.0);
    header.sampleBytesHigh = uint32_t(high);
    header.sampleBytesLow = uint32_t(total - high * 4294967296.0);
    header.minReaderVersion = 0x02000909;
    if (instrumentSave && !instruments.empty()) {
        const Instrument& last = *instruments.back();
        header.catIconIdx = uint32_t(last.catIconIdx);
        CopyText(header.author, sizeof header.author, last.instrumentAuthor);
        header.cat1 = uint8_t(last.instrumentCat1);
        header.cat2 = uint8_t(last.instrumentCat2);
        header.cat3 = uint8_t(last.instrumentCat3);
        CopyText(header.url, sizeof header.url, last.instrumentURL);
    }
}

constexpr const char* MonolithSamplesFolder = "Samples";
// Every offset of a container is 32-bit; the save keeps well below.
constexpr uint64_t MonolithSizeLimit = 2000ull * 1048576ull;

// The bytes of a file, or of a member of a container (a sample of a loaded
// monolith); 0 when it cannot be opened.
uint64_t FileSizeOf(const Path& path)
{
    if (path.GetKind() == PathKind::ThroughContainer)
        return GetFileSizeAtPath(path);
    File file;
    if (file.Open(path, false, false, false, NoFileType) != ResultOk)
        return 0;
    return uint64_t(std::max<int64_t>(file.GetSize64(), 0));
}

// The files a monolith would pack (the samples' sources, the impulse
// responses, the wallpapers) add up to more than it may hold.
bool MonolithSourcesTooLarge(const std::vector<Sample*>& samples, const std::vector<ConvolutionSettings*>& impulses,
                             const std::vector<Instrument*>& wallpapers)
{
    uint64_t total = 0;
    for (Sample* sample : samples)
        if ((total += FileSizeOf(sample->filePath)) > MonolithSizeLimit)
            return true;
    for (ConvolutionSettings* impulse : impulses)
        if ((total += FileSizeOf(impulse->irFile)) > MonolithSizeLimit)
            return true;
    for (Instrument* instrument : wallpapers)
        if ((total += FileSizeOf(instrument->wallpaperFile)) > MonolithSizeLimit)
            return true;
    return false;
}

std::u16string FileNameOf(const Path& path)
{
    const char16_t* name = path.GetComponentNameW(path.GetComponentCount() - 1);
    return name != nullptr ? name : u"";
}

// The sample format byte of a copy: 1 WAV, 2 AIFF, 0 other.
int SampleFormatOf(const Path& copy)
{
    String extension = copy.GetExtension();
    if (extension.Text() == nullptr)
        return 0;
    extension.MakeUpper();
    if (std::strcmp(extension.Text(), "WAV") == 0)
        return 1;
    return std::strcmp(extension.Text(), "AIF") == 0 || std::strcmp(extension.Text(), "AIFF") == 0 ? 2 : 0;
}

// Packs the written patch and the copies of its samples, impulse responses
// and wallpapers into the container behind the patch header, which carries
// the monolith mark; the patch stored inside keeps its own header unmarked.
bool WriteMonolith(const Path& file, const Path& patchFile, ContainerFileHeader header,
                   const std::vector<Sample*>& samples, const std::vector<ConvolutionSettings*>& impulses,
                   const std::vector<Instrument*>& wallpapers)
{
    MonolithWriter writer;
    MonolithFolderNode* sampleFolder = writer.root.AddFolder(u"Samples");
    MonolithFolderNode* responses = sampleFolder->AddFolder(u"IR Samples");
    MonolithFolderNode* pictures = sampleFolder->AddFolder(u"Wallpaper");
    for (Sample* sample : samples)
        sampleFolder->AddFile(MonolithKindSample, FileNameOf(sample->savePath), sample->savePath)->sampleFormat =
            SampleFormatOf(sample->savePath);
    // Effects, and instruments, that use one file share its one copy.
    std::vector<const Path*> stored;
    for (ConvolutionSettings* impulse : impulses) {
        const Path& copy = impulse->irFileForSave;
        if (std::any_of(stored.begin(), stored.end(), [&](const Path* p) { return p->Equals(copy); }))
            continue;
        stored.push_back(&copy);
        responses->AddFile(MonolithKindSample, FileNameOf(copy), copy)->sampleFormat = SampleFormatOf(impulse->irFile);
    }
    std::vector<const Path*> storedPictures;
    for (Instrument* instrument : wallpapers) {
        const Path& copy = instrument->wallpaperFile;
        if (std::any_of(storedPictures.begin(), storedPictures.end(), [&](const Path* p) { return p->Equals(copy); }))
            continue;
        storedPictures.push_back(&copy);
        pictures->AddFile(MonolithKindFile, FileNameOf(copy), copy);
    }
    String extension = file.GetExtension();
    extension.MakeUpper();
    const char* type = extension.Text() != nullptr ? extension.Text() : "";
    writer.root.AddFile(MonolithKindPatch, FileNameOf(file), patchFile)->patchType =
        std::strcmp(type, "VQI") == 0 ? 1 : std::strcmp(type, "VQM") == 0 ? 2 : std::strcmp(type, "VQB") == 0 ? 3 : 0;
    header.monolithFlag = 1;
    unsigned char prefix[ContainerFileHeader::Size];
    header.Write(prefix);
    return writer.WriteContainer(file, prefix, sizeof prefix);
}

// The copying of a save's samples, run directly or as a progress job.
struct SampleCopyJob {
    Engine* engine;
    Path* folder;
    bool convert;
    const std::vector<ConvolutionSettings*>* impulses;
    const std::vector<Instrument*>* wallpapers;
    int32_t result;
};

void RunSampleCopyJob(ProgressReporter* reporter, void* context)
{
    auto& job = *static_cast<SampleCopyJob*>(context);
    job.result = job.engine->WriteSamples(*job.folder, job.convert, *job.impulses, *job.wallpapers, reporter);
}

// The impulse responses of the output section's insert effects, on every
// output in use; a save with samples takes them along, whatever it saves.
void CollectOutputImpulseResponses(InstrumentRack& rack, std::vector<ConvolutionSettings*>& impulses)
{
    for (EngineOutputChannel& output : rack.outputs)
        if (output.numChannels >= 1)
            for (EffectSlot& slot : output.effects)
                if (slot.effectType == EffectConvolution && !slot.irc.irFile.IsEmpty())
                    impulses.push_back(&slot.irc);
}

// The copies of the impulse responses belong to one save only.
void ForgetImpulseCopies(const std::vector<ConvolutionSettings*>& impulses)
{
    for (ConvolutionSettings* impulse : impulses)
        impulse->irFileForSave.Clear();
}

// The file's folder joined with a relative path.
Path Within(const Path& folder, const Path& relative)
{
    Path path = folder;
    path.Append(relative);
    return path;
}

// Samples of other formats go into a monolith as WAV files: every sample a
// monolith holds is a WAV or AIFF file.
bool IsWavOrAiff(String extension)
{
    if (extension.Text() == nullptr)
        return false;
    extension.MakeUpper();
    const char* text = extension.Text();
    return std::strcmp(text, "WAV") == 0 || std::strcmp(text, "AIF") == 0 || std::strcmp(text, "AIFF") == 0;
}

// The source read whole into a sample of its own and written as a WAV file
// of its own depth, loops included.
bool WriteAsWav(const Path& destination, const Path& source)
{
    Sample converted;
    return converted.Load(source, 0, false, 0) == SampleLoadOk &&
           converted.WriteWav(destination, 0, nullptr, false) == SampleLoadOk;
}

// The sample's overview, built from the copy when the sample has none, in
// the overview file beside the copy.
void StoreOverviewOfCopy(Sample& sample, const Path& copy)
{
    Path own = sample.filePath;
    sample.filePath = copy;
    if (sample.overview.entries.GetCount() == 0)
        sample.BuildWaveformOverview();
    sample.StoreWaveformOverview();
    sample.filePath = own;
}

// Whether the two plain files hold the same bytes.
bool SameBytes(const Path& a, const Path& b)
{
    if (a.GetKind() != PathKind::FileSystem || b.GetKind() != PathKind::FileSystem)
        return false;
    std::ifstream first(a.ToNativeText(), std::ios::binary), second(b.ToNativeText(), std::ios::binary);
    if (!first || !second)
        return false;
    return std::equal(std::istreambuf_iterator<char>(first), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(second), std::istreambuf_iterator<char>());
}

// The destination of a copy of the source in the folder: "name" with the
// extension, or, when a file stands there that is neither the source nor a
// copy of its bytes (one the user put there) or when `taken` answers true
// for the name (another copy of this save has it), the first "name_N" (N =
// 1, 2 ...) free of both. A file the user put there is never written over.
// A name that is no plain file name of the folder has no destination (the
// empty path): an empty one (a place inside a bank file without a name of
// its own) takes no suffix, the join refuses an absolute one, and one that
// is only a parent or goes up a folder names a file outside it (a name
// from a file never steers a copy out of its folder), so a suffix would
// never move the destination.
template <typename Taken>
Path FreeCopyDestination(const Path& folder, const Path& name, const String& extension, const Path& source,
                         Taken taken)
{
    if (name.IsEmpty() || name.IsAbsolute() || !name.IsFile() ||
        std::any_of(name.Components().begin(), name.Components().end(),
                    [](const PathComponent& part) { return part.kind == ComponentKind::ParentFolder; }))
        return Path();
    auto named = [&](const Path& stem) {
        Path destination = Within(folder, stem);
        if (extension.Text() != nullptr && extension.Text()[0] != 0)
            destination.AppendExtension(extension, -1);
        return destination;
    };
    auto usable = [&](const Path& stem, const Path& destination) {
        return !taken(stem, destination) &&
               (!PathExists(destination) || destination.Equals(source) || SameBytes(destination, source));
    };
    Path stem = name;
    Path destination = named(stem);
    for (int n = 1; !usable(stem, destination); ++n) {
        stem = name;
        stem.AddToLastName(("_" + std::to_string(n)).c_str(), true);
        destination = named(stem);
    }
    return destination;
}

// A sample's copy is named by its save name; the names of the save's other
// samples are theirs.
Path FreeSampleDestination(const Path& folder, const Sample& sample, const String& extension,
                           const std::vector<Sample*>& marked)
{
    return FreeCopyDestination(folder, sample.savePath, extension, sample.filePath, [&](const Path& name, const Path&) {
        return std::any_of(marked.begin(), marked.end(), [&](const Sample* other) {
            return other != &sample && other->savePath.Equals(name);
        });
    });
}

// The copies of files made into one folder: each file under its own name,
// copied once however many refer to it; a name that a copy of another file
// took, or that a file of the user's holds, gets "_1", "_2" ... so that no
// copy replaces another file.
class FolderCopies {
public:
    explicit FolderCopies(Path folder) : folder_(std::move(folder)) {}

    // The copy of the source, made on its first call; false when it could
    // not be written.
    bool Copy(const Path& source, Path& destination)
    {
        for (const auto& [copied, made] : copies_)
            if (copied.Equals(source)) {
                destination = made;
                return true;
            }
        Path name = source.GetFileNamePath();
        destination = FreeCopyDestination(folder_, name.WithoutExtension(), name.GetExtension(), source,
                                          [&](const Path&, const Path& candidate) { return Taken(candidate); });
        copies_.push_back({source, destination});
        return CopyFileToPath(destination, source) == 1;
    }

private:
    bool Taken(const Path& destination) const
    {
        return std::any_of(copies_.begin(), copies_.end(),
                           [&](const std::pair<Path, Path>& copy) { return copy.second.Equals(destination); });
    }

    Path folder_;
    std::vector<std::pair<Path, Path>> copies_;
};

// What a save changes before it writes: the record of where and how it
// was saved and the name it takes from the file (both go into the text),
// and the modified flags the writers clear. A save that fails puts them
// back: it must not look saved, nor move the next plain save elsewhere.
class SaveRecordBackup {
public:
    SaveRecordBackup(Engine& engine, InstrumentSlot* slot, const std::vector<Instrument*>& instruments)
        : engine_(engine), slot_(slot)
    {
        if (slot != nullptr) {
            patchPath_ = slot->GetPatchPath();
            subDir_ = slot->origSubDir;
            saveMode_ = slot->origSaveMode;
            absolutePaths_ = slot->origAbsolutePaths;
            hasBeenSaved_ = slot->hasBeenSaved;
            name_ = slot->name;
        } else {
            patchPath_ = engine.lastPatchPath;
            subDir_ = engine.rack.origSubDir;
            saveMode_ = engine.rack.origSaveMode;
            absolutePaths_ = engine.rack.origAbsolutePaths;
            name_ = engine.rack.name;
        }
        rackModified_ = engine.rack.modified;
        for (Instrument* instrument : instruments)
            instruments_.push_back({instrument, instrument->name, instrument->modified});
    }

    void Restore()
    {
        if (slot_ != nullptr) {
            slot_->SetPatchPath(patchPath_);
            slot_->origSubDir = subDir_;
            slot_->origSaveMode = saveMode_;
            slot_->origAbsolutePaths = absolutePaths_;
            slot_->hasBeenSaved = hasBeenSaved_;
            slot_->name = name_;
        } else {
            engine_.lastPatchPath = patchPath_;
            engine_.rack.origSubDir = subDir_;
            engine_.rack.origSaveMode = saveMode_;
            engine_.rack.origAbsolutePaths = absolutePaths_;
            engine_.rack.name = name_;
        }
        engine_.rack.modified = rackModified_;
        for (const KeptInstrument& kept : instruments_) {
            kept.instrument->name = kept.name;
            kept.instrument->modified = kept.modified;
        }
    }

private:
    struct KeptInstrument {
        Instrument* instrument;
        String name;
        bool modified;
    };

    Engine& engine_;
    InstrumentSlot* slot_;
    Path patchPath_;
    Path subDir_;
    int32_t saveMode_ = 0;
    bool absolutePaths_ = false;
    bool hasBeenSaved_ = false;
    String name_;
    bool rackModified_ = false;
    std::vector<KeptInstrument> instruments_;
};

} // namespace

int32_t Engine::SavePatchFile(int32_t slot, const Path& file, const Path& sampleFolder, int32_t saveMode,
                              bool absolutePaths, bool writeSamplesDirectly, int32_t program, bool clearPurged)
{
    if (slot >= InstrumentRack::SlotCount || file.GetKind() != PathKind::FileSystem || !file.IsFile())
        return ReportPatchSaveFailure(file);
    if (saveMode != 2 && PathExists(file) && IsMonolithPatchFile(file) &&
        OV::GP::ShowMessageBox(MonolithOverwriteQuestion, OV::GP::ButtonsYesNo, OV::GP::AnswerNo,
                               OV::GP::IconQuestion) != OV::GP::AnswerYes)
        return 0;
    // The instruments saved stay in the rack to the save's end: a load on
    // another thread (the worker's, for a script) would replace and free
    // them.
    std::unique_lock<std::recursive_mutex> loading = LockLoads();

    // The record of the save, written into the text and kept only when the
    // save succeeds.
    Path patchFolder = file.GetFolder();
    String patchName = file.GetFileNamePath().WithoutExtension().GetDisplayText();
    InstrumentSlot* rackSlot = slot >= 0 ? rack.GetSlot(slot) : nullptr;
    bool bankSave = rackSlot != nullptr && program < 0 && rackSlot->state == SlotMultiProgram;
    std::vector<Instrument*> instruments = SavedInstruments(rack, slot, program);
    SaveRecordBackup record(*this, rackSlot, instruments);

    // What the save sets for its own use and the copies it makes.
    std::vector<std::pair<Sample*, Path>> keptPaths;
    std::vector<std::pair<Instrument*, Path>> keptWallpapers;
    std::vector<Instrument*> wallpapers;
    std::vector<ConvolutionSettings*> impulses;
    std::vector<Sample*> marked;
    Path folder;
    MonolithWorkingFolder working;
    bool monolith = saveMode == 2;
    // Put back on every way out, a throw included: a failed save leaves the
    // instruments pointing at their own files and its record as it was, and
    // a monolith's copies go with its working folder whatever became of the
    // save (a throw must not leave them, nor the patch written among them,
    // beside the user's files). Removing the folder can throw, so this is no
    // scope guard's action, and it comes last: a throw there must not keep
    // the rest from being put back.
    const auto finish = [&](bool saved) {
        for (auto& [sample, kept] : keptPaths)
            sample->relativePath = kept;
        if (!saved || monolith)
            for (auto& [instrument, kept] : keptWallpapers)
                instrument->wallpaperFile = kept;
        if (!saved)
            record.Restore();
        ForgetImpulseCopies(impulses);
        samplePool.ClearSavePaths();
        working.Remove();
    };
    try {
        if (rackSlot != nullptr) {
            rackSlot->SetPatchPath(patchFolder);
            rackSlot->origSubDir = sampleFolder;
            rackSlot->origSaveMode = saveMode;
            rackSlot->origAbsolutePaths = absolutePaths;
            rackSlot->hasBeenSaved = true;
            if (bankSave)
                rackSlot->name = patchName;
            else if (Instrument* named = rackSlot->GetInstrument(program < 0 ? 0 : program))
                named->name = patchName;
            // A single instrument that does not sit at program 0 is the one saved.
            else if (program < 0 && !rackSlot->usedPrograms.empty())
                rackSlot->GetInstrument(rackSlot->usedPrograms.front())->name = patchName;
        } else {
            rack.name = patchName;
            lastPatchPath = patchFolder;
            rack.origSubDir = sampleFolder;
            rack.origSaveMode = saveMode;
            rack.origAbsolutePaths = absolutePaths;
        }

        int32_t pathMode = monolith ? PathModeBesidePatch
                           : saveMode == 0 && absolutePaths ? PathModeAsIs
                                                            : PathModeRelative;
        // A monolith's text refers to its members below the folder "Samples".
        Path textBase = monolith ? Path::ConstructFromText(String(MonolithSamplesFolder), true) : patchFolder;

        // The samples' copies, written before the text that refers to them.
        bool failed = false;
        if (saveMode == 1 || monolith) {
            // A monolith always collects its files in a folder of its own, made
            // fresh under a name no other file has, and deletes it afterwards; a
            // caller's folder, or one that stood there before, is never used for
            // it. The samples of a plain save go to a folder that may stand from
            // an earlier save.
            if (monolith) {
                failed = working.Make(file, folder) != ResultOk;
            } else {
                folder = sampleFolder;
                if (folder.IsEmpty()) {
                    folder = file.WithoutExtension();
                    folder.AddToLastName(" Samples", true);
                }
                folder.MakeFolder();
                failed = CreateFolderPath(folder) != ResultOk && !IsFolderAtPath(folder);
            }
            samplePool.ClearSaveMarks();
            for (Instrument* instrument : instruments) {
                for (Zone* zone : instrument->zones)
                    if (zone->sample != nullptr)
                        zone->sample->saveMark = 1;
                instrument->CollectImpulseResponses(impulses);
                if (!instrument->wallpaperFile.IsEmpty())
                    wallpapers.push_back(instrument);
            }
            CollectOutputImpulseResponses(rack, impulses);
            samplePool.AssignSaveNames();
            samplePool.CollectMarkedSamples(marked);
            for (Sample* sample : marked)
                keptPaths.push_back({sample, sample->relativePath});
            for (Instrument* instrument : wallpapers)
                keptWallpapers.push_back({instrument, instrument->wallpaperFile});
            if (!failed && monolith && MonolithSourcesTooLarge(marked, impulses, wallpapers)) {
                OV::GP::ShowMessageBox("Cannot save as monolith - total file size is too big", OV::GP::ButtonsOk,
                                       OV::GP::AnswerOk, OV::GP::IconStop);
                finish(false);
                return -1;
            }
            if (!failed) {
                SampleCopyJob job{this, &folder, monolith, &impulses, &wallpapers, -1};
                if (writeSamplesDirectly || guiServices == nullptr)
                    RunSampleCopyJob(nullptr, &job);
                else
                    guiServices->RunWithProgress(&RunSampleCopyJob, &job);
                failed = job.result != 0;
            }
            // Every zone of one file names its one copy, whichever of the
            // file's samples it plays. The samples sharing a copy stay off
            // `marked`, which a monolith packs, one file each.
            std::vector<Sample*> sharing;
            samplePool.ShareSavedCopies(sharing);
            for (Sample* sample : marked)
                sample->relativePath = sample->savePath;
            for (Sample* sample : sharing) {
                keptPaths.push_back({sample, sample->relativePath});
                sample->relativePath = sample->savePath;
            }
        }

        int32_t result = 0;
        if (!failed) {
            ContainerFileHeader header;
            if (rackSlot == nullptr)
                header.InitMulti();
            else if (bankSave)
                header.InitBank();
            else
                header.InitInstrument();
            FillHeader(header, instruments, rackSlot != nullptr && !bankSave);
            if (rackSlot == nullptr) {
                header.libraryID = uint16_t(rack.libraryID);
                header.loadingFlags = uint32_t(rack.loadingFlags);
            } else if (bankSave || instruments.empty()) {
                header.libraryID = uint16_t(rackSlot->libraryID);
                header.loadingFlags = uint32_t(rackSlot->loadingFlags);
            } else {
                header.libraryID = uint16_t(instruments.back()->libraryID);
                header.loadingFlags = uint32_t(instruments.back()->loadingFlags);
            }
            bool written;
            {
                SuspensionScope suspended(*this);
                samplePool.CloseStreamedFiles();
                // The streamed files open again on every way out, before the
                // engine sounds again: a voice reads them at once. Opening them
                // copies paths and can throw, so it is no scope guard's action.
                try {
                    // A monolith's patch is written into its working folder first
                    // and then packed.
                    Path patchFile = file;
                    if (monolith) {
                        patchFile = folder;
                        patchFile.Append(file.GetFileNamePath());
                    }
                    written = WritePatchImage(
                        patchFile, header,
                        [&](File& text) {
                            File::WriteIndentedLine(text, 0, "<?xml version=\"1.0\"?>");
                            if (rackSlot == nullptr)
                                WriteXml(rack, text, 0, pathMode, textBase, clearPurged);
                            else
                                WriteXml(*rackSlot, text, slot, 0, pathMode, textBase, bankSave ? -1 : program,
                                         clearPurged);
                        },
                        true);
                    if (written && monolith) {
                        CursorScope wait(CursorWait);
                        written = WriteMonolith(file, patchFile, header, marked, impulses, wallpapers);
                    }
                    if (monolith)
                        DeleteFileAtPath(patchFile);
                } catch (...) {
                    samplePool.ReopenStreamedFiles();
                    throw;
                }
                samplePool.ReopenStreamedFiles();
            }
            if (!written)
                result = ReportPatchSaveFailure(file);
        } else {
            result = ReportPatchSaveFailure(file);
        }

        finish(result == 0);
        return result;
    } catch (...) {
        finish(false);
        throw;
    }
}

int32_t Engine::WriteSamples(Path& folder, bool convert, const std::vector<ConvolutionSettings*>& impulses,
                             const std::vector<Instrument*>& wallpapers, ProgressReporter* reporter)
{
    if (reporter != nullptr) {
        reporter->SetStep(1, 0);
        reporter->SetTitle("writing samples");
    }
    if (folder.IsFile())
        folder.MakeFolder();
    std::vector<Sample*> marked;
    samplePool.CollectMarkedSamples(marked);
    for (std::size_t k = 0; k < marked.size(); ++k) {
        Sample* sample = marked[k];
        if (reporter != nullptr) {
            std::string text =
                "writing sample " + std::to_string(k + 1) + " / " + std::to_string(marked.size());
            float values[ProgressReporter::MeterCount] = {float(k) * (1.0f / float(marked.size()))};
            const char* texts[ProgressReporter::MeterCount] = {text.c_str()};
            reporter->SetMeters(values, texts, -1);
        }
        String extension = sample->filePath.GetExtension();
        const bool converted = convert && !IsWavOrAiff(extension);
        Path destination = FreeSampleDestination(folder, *sample, converted ? String("wav") : extension, marked);
        if (destination.IsEmpty())
            return -1;
        if (converted ? !WriteAsWav(destination, sample->filePath)
                      : CopyFileToPath(destination, sample->filePath) != 1)
            return -1;
        sample->savePath = destination;
        // A monolith carries each sample's overview in its entry.
        if (convert)
            StoreOverviewOfCopy(*sample, destination);
        if (reporter != nullptr) {
            String shown = sample->filePath.GetDisplayText();
            reporter->SetStatusText(shown.Text() != nullptr ? shown.Text() : "");
        }
    }
    if (!impulses.empty()) {
        Path responses = folder;
        responses.Append(Path::ConstructFromText(String("IR Samples"), true));
        if (CreateFolderPath(responses) != ResultOk && !IsFolderAtPath(responses))
            return -1;
        FolderCopies copies(responses);
        for (ConvolutionSettings* impulse : impulses)
            if (!copies.Copy(impulse->irFile, impulse->irFileForSave))
                return -1;
    }
    if (!wallpapers.empty()) {
        Path pictures = folder;
        pictures.Append(Path::ConstructFromText(String("Wallpaper"), true));
        if (CreateFolderPath(pictures) != ResultOk && !IsFolderAtPath(pictures))
            return -1;
        // Pictures of one name from different folders keep their own copies.
        FolderCopies copies(pictures);
        for (Instrument* instrument : wallpapers) {
            Path destination;
            if (!copies.Copy(instrument->wallpaperFile, destination))
                return -1;
            instrument->wallpaperFile = destination;
        }
    }
    return 0;
}

int32_t Engine::SavePatch(int32_t slot, const Path& file, const Path& folder, int32_t option, bool flag,
                          int32_t program)
{
    const Path fileCopy = file, folderCopy = folder;
    return SavePatchFile(slot, fileCopy, folderCopy, option, flag, false, program, false);
}
