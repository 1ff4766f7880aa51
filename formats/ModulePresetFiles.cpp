// Module preset files: the preset document behind its patch header, saved
// without ever destroying a previous file, and applied to the module the
// user chose (to every selected group for a group module), with the slot or
// chain put back whole when the preset does not fit there.
#include "engine/core/Engine.h"
#include "engine/model/EngineOutputChannel.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentRack.h"
#include "formats/loader/EffectChainBackup.h"
#include "formats/legacy/LegacyPatchLoader.h"
#include "formats/elements/ModulePresetElement.h"
#include "formats/PatchFileLoading.h"
#include "formats/PatchFileWriting.h"
#include "formats/elements/PatchPaths.h"
#include "formats/loader/XmlPatchLoader.h"
#include "gp/src/Files/CompressedMemoryStream.h"
#include "gp/src/Files/FileSystemFunctions.h"
#include "gp/src/Files/FileTypeDetection.h"
#include "gp/src/Common/MessageBox.h"
#include "gp/src/Files/PatchHeader.h"
#include "gp/src/Common/ResultCode.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr const char* ApplyFirstMessage = "could not save preset - please apply first";
constexpr const char* NotAllowedMessage = "this preset is not allowed here!";

// The output section's selected channel, or -1.
int32_t SelectedOutput(const Engine& engine)
{
    return engine.outputSelection < 0 ? -1 : (engine.outputSelection >> 8) & 0xFF;
}

} // namespace

int32_t Engine::SaveModulePreset(const Path& path, int32_t address, int32_t group, int32_t n, int32_t kind,
                                 const Path& impulseFolder, int32_t saveMode, bool absolutePaths)
{
    if (kind == PresetScript && address >= 0 && address < OutputSectionAddress) {
        Instrument* instrument = rack.GetInstrument(address);
        ScriptSlot* slot = instrument != nullptr ? instrument->GetScriptSlot(n) : nullptr;
        if (slot != nullptr && slot->sourceText.Length() != 0 && slot->touchedButNotApplied) {
            OV::GP::ShowMessageBox(ApplyFirstMessage, OV::GP::ButtonsOk, OV::GP::AnswerOk, OV::GP::IconInformation);
            return 0;
        }
    }
    Path folder = FolderOf(path);
    int32_t pathMode = PathModeRelative;
    Path baseFolder = folder;
    Path copyFolder;
    if (saveMode == 1) {
        copyFolder = impulseFolder;
        if (copyFolder.IsEmpty()) {
            copyFolder = folder;
            copyFolder.Append(Path::ConstructFromText(String("IR Samples"), true));
        }
    } else if (saveMode == 2) {
        pathMode = PathModeBesidePatch;
        baseFolder = Path::ConstructFromText(String("Samples"), true);
    } else if (absolutePaths) {
        pathMode = PathModeAsIs;
    }
    // The output section saves the selected slot of the selected channel.
    if (group < 0 && address >= OutputSectionAddress) {
        int32_t output = SelectedOutput(*this);
        if (output < 0)
            return 0;
        address = OutputSectionAddress + output;
        n = outputSelection & 0xFF;
    }

    CompressedMemoryStream text;
    if (text.OpenMemory(nullptr, 0, true) != ResultOk)
        return ReportSaveFailure(path);
    int32_t written = WriteXmlModulePreset(text, *this, address, group, n, kind, pathMode, baseFolder, copyFolder);
    text.Close();
    // A preset that would hold nothing is not written; one whose text could
    // not be compressed whole fails. Either way a file that was there is
    // left as it was.
    if (written == 0)
        return 0;
    if (text.WriteFailed())
        return ReportSaveFailure(path);
    ContainerFileHeader header;
    header.InitModulePreset();
    unsigned char bytes[ContainerFileHeader::Size];
    header.Write(bytes);
    std::string image(reinterpret_cast<const char*>(bytes), sizeof bytes);
    image.append(reinterpret_cast<const char*>(text.GetBuffer()), text.GetBufferSize());
    return WriteFileSafely(path, image.data(), uint32_t(image.size())) ? 0 : ReportSaveFailure(path);
}

int32_t Engine::LoadModulePreset(const Path& path, int32_t address, int32_t group, int32_t n, int32_t kind)
{
    if (!PathExists(path))
        return -1;
    // The places the preset goes to: every selected group, or the
    // instrument or output section once.
    std::vector<int32_t> groups;
    if (group >= 0) {
        if (Instrument* instrument = rack.GetInstrument(address))
            for (int32_t g = 0; g < instrument->GetGroupCount(); ++g)
                if (instrument->GetGroup(g)->selectedForEdit)
                    groups.push_back(g);
    } else {
        groups.push_back(-1);
    }
    // The output section takes single insert effects only.
    if (group < 0 && address >= OutputSectionAddress) {
        int32_t output = SelectedOutput(*this);
        if (output < 0 || kind != PresetInsertEffect)
            return 0;
        address = OutputSectionAddress + output;
    }
    // Presets of the first generation go to their own reader, which never
    // refuses a place.
    const bool firstGeneration = CheckPatchFileMagic(path);

    int32_t result = 0;
    bool refused = false;
    const bool chain = kind == PresetInsertChain || kind == PresetSendChain;
    // A parameter write never stores into the slots being loaded or given
    // back, nor rebuilds them, before their own rebuild.
    std::unique_lock<std::recursive_mutex> rebuilding(rebuildMutex);
    for (int32_t g : groups) {
        EffectSlot* outputSlots[EngineOutputChannel::InsertCount] = {};
        int32_t count = 0;
        EffectSlot** slots = PresetEffectChain(*this, address, g, kind, count, outputSlots);
        // A refusal puts the whole chain back, the slots a chain preset
        // emptied first included.
        EffectChainBackup backup;
        backup.Keep(slots, count);
        if (chain)
            for (int32_t i = 0; i < count; ++i)
                if (slots[i] != nullptr)
                    slots[i]->SetDefaults();
        bool notAllowed = false;
        if (firstGeneration) {
            LegacyPatchLoader loader(*this);
            const bool toInsertChain = kind == PresetInsertEffect && g < 0 && address < OutputSectionAddress;
            result = loader.LoadModulePreset(path, address, g, n, toInsertChain);
        } else {
            XmlPatchLoader loader(*this);
            result = loader.LoadPreset(path, address, g, n, kind);
            notAllowed = result == 1;
        }
        refused = refused || notAllowed;
        // A chain preset that put no effect in the chain it emptied (the
        // file held no chain, or could not be read) gives it back too.
        bool filled = false;
        for (int32_t i = 0; i < count; ++i)
            filled = filled || (slots[i] != nullptr && !slots[i]->IsEmpty());
        if (notAllowed || (chain && (result != LoadOk || !filled))) {
            backup.Restore(slots);
            // The load rebuilt the emptied chain; the running effects follow
            // the records given back (a refused load rebuilt nothing).
            if (!notAllowed)
                RebuildPresetTarget(*this, address, g);
        }
    }
    rebuilding.unlock();
    if (kind == PresetScript)
        if (Instrument* instrument = rack.GetInstrument(address))
            if (ScriptSlot* slot = instrument->GetScriptSlot(n)) {
                if (slot->password.Length() > 1)
                    slot->sourceEditorOpen = false;
                if (slot->sourceText.Length() != 0) {
                    std::lock_guard<std::mutex> replacing(scriptControlsMutex);
                    instrument->PrepareScript(n);
                }
            }
    if (refused)
        OV::GP::ShowMessageBox(NotAllowedMessage, OV::GP::ButtonsOk, OV::GP::AnswerOk, OV::GP::IconStop);
    return result;
}
