// The default multi, the output configuration file and the host's state
// image: the patch-file layer's side of a new instance and of the host
// session.
#include "formats/PatchFileLayer.h"

#include "engine/core/EditorRequest.h"
#include "engine/core/Engine.h"
#include "engine/core/GuiServices.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/core/PatchFileServices.h"
#include "engine/core/ProgressReporter.h"
#include "engine/core/ScriptDiagnostics.h"
#include "engine/core/SuspensionScope.h"
#include "engine/model/Zone.h"
#include "formats/elements/InstrumentElement.h"
#include "formats/legacy/LegacyPatchLoader.h"
#include "formats/elements/MultiElement.h"
#include "formats/PatchFileLoading.h"
#include "formats/PatchFileWriting.h"
#include "formats/SlotOutputRefit.h"
#include "formats/elements/PatchPaths.h"
#include "formats/containers/QuickSearchDatabase.h"
#include "formats/containers/UnreadableFile.h"
#include "formats/loader/XmlPatchLoader.h"
#include "gp/src/Files/ByteOrder.h"
#include "gp/src/Files/CompressedMemoryStream.h"
#include "gp/src/Screen/CursorScope.h"
#include "gp/src/Files/File.h"
#include "gp/src/Files/FileSystemFunctions.h"
#include "gp/src/Files/FileTypeDetection.h"
#include "gp/src/Common/MessageBox.h"
#include "gp/src/Files/PatchHeader.h"
#include "gp/src/Common/ResultCode.h"
#include "samples/core/Sample.h"
#include "VantrelUI/base/Dialogs/FileDialogRequest.h"
#include "VantrelUI/base/Preferences.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr const char* VolatileQuestion =
    "Vantrel 2: the patch contains volatile samples from a previous import!\n"
    "Do you want to re-save the affected samples? \n\n(Choosing no will NOT save the respective zones!)";

Path InPresetFolder(const char* name)
{
    Path path = GetPreferences().GetDefaultFolder();
    if (!path.IsEmpty())
        path.Append(Path::ConstructFromText(String(name), false));
    return path;
}

bool HasVolatileSamples(Engine& engine, int32_t address)
{
    bool found = false;
    auto visit = [&found](const Instrument& instrument) {
        for (const Zone* zone : instrument.zones)
            found = found || (zone->sample != nullptr && zone->sample->isVolatile);
    };
    if (address >= 0) {
        if (const Instrument* instrument = engine.rack.GetInstrument(address))
            visit(*instrument);
        return found;
    }
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s)
        for (int16_t program : engine.rack.GetSlot(s)->usedPrograms)
            if (const Instrument* instrument = engine.rack.GetSlot(s)->GetInstrument(program))
                visit(*instrument);
    return found;
}

// Writes the volatile samples of every occupied slot into a folder the user
// chooses, under unique names, and makes them use their new files from now
// on. False when no folder was chosen, or when a sample could not be moved
// to its new file: that sample stays volatile.
bool ResaveVolatileSamples(Engine& engine)
{
    FileDialogRequest request(FileDialogRequest::FolderBrowser);
    request.ApplySavePreferences();
    request.title = String("choose folder for re-saved samples");
    if (!request.Run(Path()))
        return false;
    Path folder = request.result;
    CursorScope wait(CursorWait);
    SamplePool& pool = engine.samplePool;
    pool.ClearSaveMarks();
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s) {
        InstrumentSlot* slot = engine.rack.GetSlot(s);
        if (slot->state == SlotEmpty)
            continue;
        for (int16_t program : slot->usedPrograms)
            if (const Instrument* instrument = slot->GetInstrument(program))
                for (const Zone* zone : instrument->zones)
                    if (Sample* sample = zone->sample; sample != nullptr && sample->isVolatile) {
                        sample->saveMark = 1;
                        sample->isVolatile = 0;
                    }
    }
    pool.AssignSaveNames();
    std::vector<Sample*> marked;
    pool.CollectMarkedSamples(marked);
    engine.WriteSamples(folder, false, {}, {}, nullptr);
    // A second sample of a written file is loaded from the copy too, or
    // stays volatile with it.
    pool.ShareSavedCopies(marked);
    // Voices may play the samples whose data is loaded anew.
    {
        SuspensionScope suspended(engine);
        pool.ReloadSavedSamples();
    }
    bool resaved = true;
    for (Sample* sample : marked)
        if (!sample->filePath.Equals(sample->savePath)) {
            sample->isVolatile = 1;
            resaved = false;
        }
    pool.ClearSavePaths();
    return resaved;
}

constexpr const char* UnreadableStateMessage = "The saved state of the plug-in could not be read.";

// Without the missing-samples dialog the user learns which samples are
// missing: the first few of them, after the lead text, each once however
// many zones play it.
void ReportMissingSamples(const std::string& lead, const MissingSampleList& missing)
{
    constexpr std::size_t Shown = 5;
    std::vector<std::string> files;
    std::set<std::string> named;
    for (const auto& entry : missing)
        if (std::string file = entry.assumedPath.ToNativeText(); named.insert(file).second)
            files.push_back(std::move(file));
    std::string text = lead;
    for (std::size_t i = 0; i < files.size() && i < Shown; ++i)
        text += "\n" + files[i];
    if (files.size() > Shown)
        text += "\nand " + std::to_string(files.size() - Shown) + " more";
    OV::GP::ShowMessageBox(text.c_str(), OV::GP::ButtonsOk, OV::GP::AnswerOk, OV::GP::IconStop);
}

// The compile errors and warnings of the scripts a multi or a state brought,
// on the standard error stream, where a host without the editor's script
// panel finds what the plug-in tells it. Not in a message box: nobody is
// asked anything, and a script's diagnostics never take one. Each line names
// its script, then the script's own text ("ERROR (line %d): ...").
void TellScriptDiagnostics(Engine& engine)
{
    std::string lines;
    ListScriptDiagnostics(engine, lines);
    if (lines.empty())
        return;
    std::fprintf(stderr, "Scripts of the multi loaded that did not compile cleanly:\n%s", lines.c_str());
    std::fflush(stderr);
}

// Where the missing-samples dialog of a state restore searches first: the
// first search location, else the root folder.
Path FirstSearchFolder()
{
    std::vector<Path> locations = SearchLocationsSource != nullptr ? SearchLocationsSource() : std::vector<Path>();
    if (!locations.empty())
        return locations.front();
    Path root;
    root.SetFromNativeText("/");
    return root;
}

// The aux outputs made four consecutive stereo-or-wider channels numbered 0
// to 3 from the first aux channel on, and every output behind them cleared.
void NormaliseAuxOutputs(InstrumentRack& rack)
{
    int32_t count = 0;
    int32_t first = -1;
    for (int32_t c = 0; c < InstrumentRack::OutputCount; ++c) {
        const EngineOutputChannel& output = rack.outputs[c];
        if (output.numChannels > 0 && output.auxIdx >= 0) {
            ++count;
            if (first < 0)
                first = c;
        }
    }
    // A configuration without aux outputs is kept as it is.
    if (count == 4 || first < 0)
        return;
    for (int32_t c = first; c < first + 4 && c < InstrumentRack::OutputCount; ++c) {
        rack.outputs[c].auxIdx = int16_t(c - first);
        if (rack.outputs[c].numChannels <= 0)
            rack.outputs[c].numChannels = 2;
    }
    for (int32_t c = first + 4; c < InstrumentRack::OutputCount; ++c)
        rack.outputs[c].Reset();
}

// Keeps the loader's message for later, so that no box waits for the user
// while the engine is silenced and the rebuilds are held.
class HeldMessage final : public ProgressReporter {
public:
    void ShowMessage(const char* text, int style) override
    {
        text_ = text;
        style_ = style;
    }
    // Shows the kept message, if any, in a box of the style the loader gave.
    void Show() const
    {
        if (!text_.empty())
            OV::GP::ShowMessageBox(text_.c_str(), style_ >> 4, OV::GP::AnswerOk, style_ & 15);
    }

private:
    std::string text_;
    int style_ = 0;
};

// Reads the output layout from the file, or gives the rack the default one
// when there is none to read; true when the file was read. The blocks read
// every output's channel count and aux bus, and the layout is read again at
// the host's first rate, when the host may already render: the rebuilds are
// held off and the engine is silenced, in the engine's lock order, from the
// clearing of the outputs until the slots fit the new layout. A damaged
// file's message is shown once the engine runs again.
bool ReadOutputLayout(Engine& engine, const Path& path)
{
    HeldMessage message;
    bool loaded;
    {
        std::lock_guard<std::recursive_mutex> rebuilding(engine.rebuildMutex);
        SuspensionScope suspended(engine);
        InstrumentRack& rack = engine.rack;
        rack.ResetOutputChannels();
        XmlPatchLoader loader(engine);
        loaded = !path.IsEmpty() && loader.LoadOutputConfig(path, &message);
        if (loaded) {
            for (EngineOutputChannel& output : rack.outputs)
                for (EffectSlot& slot : output.effects)
                    slot.SetDefaults();
            NormaliseAuxOutputs(rack);
        } else {
            rack.SetDefaultOutputs();
        }
        RefitSlotOutputs(engine);
    }
    message.Show();
    return loaded;
}

class PatchFileLayer final : public PatchFileServices {
public:
    void InitDefaultMulti(Engine& engine) override
    {
        Path path = DefaultMultiPath();
        if (path.GetKind() != PathKind::FileSystem)
            return;
        bool firstGeneration = false;
        bool exists = PathExists(path);
        bool loaded = false;
        if (exists) {
            firstGeneration = CheckPatchFileMagic(path);
            loaded = LoadDefaultMultiTellingMissing(engine, path);
        }
        // One that cannot be read (a first-generation one too) is kept beside
        // the new one; a first-generation one that loads is rewritten in the
        // current format.
        if (exists && !loaded && !KeepUnreadableFile(path))
            return;
        if (!loaded || firstGeneration)
            engine.SaveDefaultMulti(false);
    }

    void LoadOutputConfiguration(Engine& engine) override
    {
        Path path = OutputConfigurationPath(engine);
        if (ReadOutputLayout(engine, path))
            return;
        // A file that is there but cannot be read is kept beside the new one.
        if (!path.IsEmpty() && PathExists(path) && !KeepUnreadableFile(path))
            return;
        engine.SaveOutputConfiguration();
    }

    int32_t WriteStateStream(Engine& engine, int32_t address, const uint8_t*& data) override
    {
        data = nullptr;
        // The chunk refers to samples by their files: those of volatile
        // samples go with the temporary folder they lie in, unless the user
        // has them written elsewhere; else their zones are left out.
        if (HasVolatileSamples(engine, address) &&
            (OV::GP::ShowMessageBox(VolatileQuestion, OV::GP::ButtonsYesNo, OV::GP::AnswerYes,
                                    OV::GP::IconQuestion) != OV::GP::AnswerYes ||
             !ResaveVolatileSamples(engine)))
            engine.skipVolatileSamples = true;
        CompressedMemoryStream& stream = engine.stateStream;
        stream.Close();
        if (stream.OpenMemory(nullptr, 0, true) != ResultOk) {
            engine.skipVolatileSamples = false;
            return 0;
        }
        Instrument* instrument = address >= 0 ? engine.rack.GetInstrument(address) : nullptr;
        ContainerFileHeader header;
        if (address < 0) {
            header.InitMulti();
            header.libraryID = uint16_t(engine.rack.libraryID);
            header.loadingFlags = uint32_t(engine.rack.loadingFlags);
        } else {
            header.InitInstrument();
            if (instrument != nullptr) {
                header.libraryID = uint16_t(instrument->libraryID);
                header.loadingFlags = uint32_t(instrument->loadingFlags);
            }
        }
        // The image of one state is the same bytes whenever it is taken:
        // hosts compare chunks to tell whether a session changed.
        header.creationTime = 0;
        WritePatchImage(stream, header, [&](File& text) {
            File::WriteIndentedLine(text, 0, "<?xml version=\"1.0\"?>");
            if (address < 0)
                WriteXml(engine.rack, text, 0, PathModeLibrary, Path(), false);
            else if (instrument != nullptr)
                WriteXml(*instrument, text, address, 0, PathModeLibrary, Path(), false);
        });
        stream.Close();
        engine.skipVolatileSamples = false;
        if (stream.WriteFailed())
            return 0;
        data = stream.GetBuffer();
        return int32_t(stream.GetBufferSize());
    }

    // Restores nothing from a chunk that is not a sound multi of the current
    // format: it is read whole before the rack is touched. A chunk that is
    // not restored is reported (the host is told by the result, the user by
    // a message).
    bool LoadState(Engine& engine, const uint8_t* data, int32_t size) override
    {
        if (data != nullptr && size >= PatchFileHeader::Size && PatchFileHeader::IsFirstGeneration(data))
            return LoadFirstGenerationState(engine, data, size);
        if (data == nullptr || size < ContainerFileHeader::Size) {
            OV::GP::ShowMessageBox(UnreadableStateMessage, OV::GP::ButtonsOk, OV::GP::AnswerOk, OV::GP::IconStop);
            return false;
        }
        std::vector<Path> missing;
        {
            XmlPatchLoader scanner(engine);
            int32_t scanned = scanner.CollectMemoryReferences(data, uint32_t(size), missing);
            if (scanned != LoadOk) {
                // A newer or an alpha version says so itself.
                int32_t result = MapReaderResult(scanned);
                if (result != PatchTooNew && result != PatchTooOld)
                    OV::GP::ShowMessageBox(UnreadableStateMessage, OV::GP::ButtonsOk, OV::GP::AnswerOk,
                                           OV::GP::IconStop);
                return false;
            }
        }
        if (!AcceptMissingSamples(engine, missing))
            return false;
        bool restored;
        {
            SuspensionScope suspended(engine);
            engine.PrepareSlotsForLoad(-1);
            XmlPatchLoader loader(engine);
            // The restored multi is the one the host session saved: unmodified.
            restored = loader.LoadMultiFromMemory(data, uint32_t(size), 1) == LoadOk;
            if (restored)
                engine.rack.modified = false;
            engine.FinishLoadedInstruments(-1, false);
        }
        if (!restored)
            OV::GP::ShowMessageBox(UnreadableStateMessage, OV::GP::ButtonsOk, OV::GP::AnswerOk, OV::GP::IconStop);
        else
            TellScriptDiagnostics(engine);
        return restored;
    }

    bool WriteInstrumentSnapshot(Engine& engine, int32_t address, const Path& file) override
    {
        return engine.WriteInstrumentFile(address, file) == 0;
    }

    int32_t LoadInstrumentSnapshot(Engine& engine, int32_t address, const Path& file) override
    {
        return engine.LoadPatchFile(address, file, true, false, false, false, false, nullptr);
    }

    int32_t LoadPatchFile(Engine& engine, int32_t address, const Path& file, bool direct, bool xmlOption,
                          bool setPaths, bool keepMissing, bool merge, const Path* searchFolder) override
    {
        return engine.LoadPatchFile(address, file, direct, xmlOption, setPaths, keepMissing, merge, searchFolder);
    }

    void ResetToDefaultMulti(Engine& engine) override { engine.ResetToDefaultMulti(); }

private:
    // The default multi loads as LoadDefaultMulti loads it; the files it
    // names that are not there (its samples on a disk that is not mounted)
    // leave their zones silent, and the user is told which they are. The
    // multi stays the default: its samples may come back.
    static bool LoadDefaultMultiTellingMissing(Engine& engine, const Path& path)
    {
        engine.samplePathReplacements.clear();
        const bool loaded = engine.LoadPatchFile(-1, path, true, false, false, true, false, nullptr) == PatchLoaded;
        if (loaded)
            TellScriptDiagnostics(engine);
        if (loaded && !engine.samplePathReplacements.empty())
            ReportMissingSamples("\"" + path.ToNativeText() + "\" refers to files that are missing:",
                                 engine.samplePathReplacements);
        engine.samplePathReplacements.clear();
        return loaded;
    }

    // Files a state names that are not there: without an editor the state
    // is refused with the list; with one the user finds them or goes on
    // without them, and cancelling refuses it.
    static bool AcceptMissingSamples(Engine& engine, const std::vector<Path>& missing)
    {
        for (const Path& path : missing)
            engine.samplePathReplacements.push_back({path, Path()});
        if (engine.samplePathReplacements.empty())
            return true;
        EditorRequest editor(engine);
        if (editor.Get() == nullptr) {
            ReportMissingSamples("The saved state was not loaded: it refers to samples that are missing:",
                                 engine.samplePathReplacements);
            return false;
        }
        return editor.Get()->ShowSamplesMissing(FirstSearchFolder(), engine.samplePathReplacements, false) !=
               AbortLoading;
    }

    // A chunk of the first generation: its header raw, then the compressed
    // text of a multi, applied as it is parsed once a scan has read it
    // whole.
    static bool LoadFirstGenerationState(Engine& engine, const uint8_t* data, int32_t size)
    {
        std::vector<Path> missing;
        {
            LegacyPatchLoader scanner(engine);
            int32_t scanned = scanner.ScanMemory(data, uint32_t(size), missing);
            // The scan reads the whole text: a chunk that does not parse is
            // refused before the rack is touched.
            if (scanned != LegacyLoaded) {
                OV::GP::ShowMessageBox(UnreadableStateMessage, OV::GP::ButtonsOk, OV::GP::AnswerOk,
                                       OV::GP::IconStop);
                return false;
            }
        }
        if (!AcceptMissingSamples(engine, missing))
            return false;
        bool restored;
        {
            SuspensionScope suspended(engine);
            engine.PrepareSlotsForLoad(-1);
            LegacyPatchLoader loader(engine);
            restored = loader.LoadMemory(data, uint32_t(size), -1, true) == LegacyLoaded;
            if (restored)
                engine.rack.modified = false;
            engine.FinishLoadedInstruments(-1, false);
        }
        if (!restored)
            OV::GP::ShowMessageBox(UnreadableStateMessage, OV::GP::ButtonsOk, OV::GP::AnswerOk, OV::GP::IconStop);
        else
            TellScriptDiagnostics(engine);
        return restored;
    }
};

PatchFileLayer layer;

} // namespace

void InstallPatchFileServices() { SetPatchFileServices(&layer); }

Path DefaultMultiPath() { return InPresetFolder("vantrel_def.vqm"); }

Path OutputConfigurationPath(const Engine& engine)
{
    return InPresetFolder(engine.outputConfigFileName.Text() != nullptr ? engine.outputConfigFileName.Text() : "");
}

int32_t Engine::WriteInstrumentFile(int32_t address, const Path& file)
{
    Instrument* instrument = rack.GetInstrument(address);
    if (instrument == nullptr)
        return -1;
    ContainerFileHeader header;
    header.InitInstrument();
    bool written = WritePatchImage(
        file, header,
        [&](File& text) {
            File::WriteIndentedLine(text, 0, "<?xml version=\"1.0\"?>");
            WriteXml(*instrument, text, address, 0, PathModeAsIs, Path(), false);
        },
        false);
    return written ? 0 : -1;
}

bool Engine::LoadDefaultMulti(bool xmlOption)
{
    Path path = DefaultMultiPath();
    if (path.GetKind() != PathKind::FileSystem || !PathExists(path))
        return false;
    return LoadPatchFile(-1, path, true, xmlOption, false, false, false, nullptr) == 0;
}

bool Engine::SaveDefaultMulti(bool patchOnly)
{
    Path path = DefaultMultiPath();
    if (path.GetKind() != PathKind::FileSystem)
        return false;
    SavePatchFile(-1, path, Path(), patchOnly ? 0 : 1, false, true, -1, false);
    return true;
}

int32_t Engine::SaveOutputConfiguration()
{
    Path path = OutputConfigurationPath(*this);
    if (path.IsEmpty())
        return 0;
    CompressedMemoryStream stream;
    if (stream.OpenMemory(nullptr, 0, true) != ResultOk)
        return ReportSaveFailure(path);
    unsigned char header[8];
    StoreU32(header, XmlPatchLoader::OutputConfigMagic);
    StoreU32(header + 4, XmlPatchLoader::OutputConfigVersion);
    stream.FinishAndWriteRaw(header, sizeof header);
    File::WriteIndentedLine(stream, 0, "<?xml version=\"1.0\"?>");
    WriteXmlOutputs(rack, stream, 1, PathModeAsIs, Path(), rack.libraryID);
    stream.Close();
    if (stream.WriteFailed() || !WriteFileSafely(path, stream.GetBuffer(), stream.GetBufferSize()))
        return ReportSaveFailure(path);
    return 0;
}
