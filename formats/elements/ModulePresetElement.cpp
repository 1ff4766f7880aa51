/*
 * Writes a single module or effect chain as an XML document of its own, and finds the chain such a
 * document belongs to. WriteXmlModulePreset writes the frame and hands each kind to the effect,
 * group module or script branch. The frame is written even when nothing is stored, so a caller
 * must go by the answered count. PresetEffectChain and RebuildPresetTarget split address and group
 * in the same way and have to stay in step.
 */
#include "formats/elements/ModulePresetElement.h"

#include "engine/core/Engine.h"
#include "engine/model/EngineOutputChannel.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentRack.h"
#include "engine/modules/ModulatorRecords.h"
#include "formats/elements/EffectElements.h"
#include "formats/elements/GroupSettingsElements.h"
#include "formats/elements/ModulatorElements.h"
#include "formats/elements/ModuleLists.h"
#include "formats/elements/ScriptElement.h"
#include "gp/src/Files/File.h"
#include "gp/src/Files/FileSystemFunctions.h"
#include "gp/src/Files/FileTypeDetection.h"
#include "gp/src/Paths/Path.h"
#include "gp/src/Common/ResultCode.h"


namespace {

// The preset format's own version, written as "0.50".
constexpr int PresetVersionMinor = 0x50;

// Where a preset's effects come from: a chain and the library its impulse
// files are relative to.
struct EffectSource {
    // An output holds its effects by value, so their addresses are listed here and slots then
    // points into this very record. A copied EffectSource would still point at the original's
    // list.
    EffectSlot* outputSlots[EngineOutputChannel::InsertCount] = {};
    EffectSlot** slots = nullptr;
    int32_t count = 0;
    int32_t library = 0;
    // Impulse files are copied beside the preset (not for a group's chain).
    bool copiesImpulses = false;
};

void FindEffects(EffectSource& source, Engine& engine, int32_t address, int32_t group, int32_t kind)
{
    source.slots = PresetEffectChain(engine, address, group, kind, source.count, source.outputSlots);
    // A group's chain keeps library 0 and copies no impulse files.
    if (source.slots == nullptr || group >= 0)
        return;
    source.copiesImpulses = true;
    // A chain was found, so an address below OutputSectionAddress has an instrument here; the
    // rack's library serves the outputs.
    Instrument* instrument = address < OutputSectionAddress ? engine.rack.GetInstrument(address) : nullptr;
    source.library = instrument != nullptr ? instrument->libraryID : engine.rack.libraryID;
}

// Writes one effect; a convolution's impulse file is first copied into the
// copy folder and stored as the copy, its own path put back afterwards.
bool WriteEffect(File& file, EffectSlot& slot, int32_t index, int level, int32_t pathMode, const Path& baseFolder,
                 int32_t library, const Path& copyFolder)
{
    Path& impulse = slot.irc.irFile;
    if (slot.effectType != EffectConvolution || impulse.IsEmpty() || copyFolder.IsEmpty()) {
        WriteXml(slot, file, index, level, pathMode, baseFolder, library);
        return true;
    }
    Path copy = copyFolder;
    // The folder is made only when an impulse file needs it. A failure here or in the copying
    // below returns before any text is written, so the effect is left out whole.
    if ((!PathExists(copyFolder) && CreateFolderPath(copyFolder) != ResultOk) || !copy.Append(impulse.GetFileNamePath()))
        return false;
    // An impulse that already lies in the copy folder has the same path as its copy and is not
    // copied onto itself.
    if (!copy.Equals(impulse) && CopyFileToPath(copy, impulse) != 1)
        return false;
    // WriteXml takes the path from the slot, so the slot holds the copy's path for the length of
    // that call. Without putting the old path back, saving a preset would change the effect
    // itself.
    const Path own = impulse;
    impulse = copy;
    WriteXml(slot, file, index, level, pathMode, baseFolder, library);
    impulse = own;
    return true;
}

int32_t WriteEffects(File& file, Engine& engine, int32_t address, int32_t group, int32_t index, int32_t kind,
                     int32_t pathMode, const Path& baseFolder, const Path& copyFolder)
{
    EffectSource source;
    FindEffects(source, engine, address, group, kind);
    const Path copies = source.copiesImpulses ? copyFolder : Path();
    if (kind == PresetInsertEffect || kind == PresetSendEffect) {
        // When no chain was found, count is 0 and each index fails the range test before the null
        // slots pointer is used.
        if (index < 0 || index >= source.count || !IsWritableEffect(source.slots[index]))
            return 0;
        return WriteEffect(file, *source.slots[index], index, 1, pathMode, baseFolder, source.library, copies) ? 1 : 0;
    }
    // The first pass only decides whether the list is opened at all. The second counts afresh,
    // because an effect whose impulse file cannot be copied drops out: of two writable effects
    // with one failed copy, the answer is 1.
    int32_t written = 0;
    for (int32_t i = 0; i < source.count; ++i)
        written += IsWritableEffect(source.slots[i]) ? 1 : 0;
    if (written == 0)
        return 0;
    written = 0;
    Stream::WriteIndentedLine(file, 1, "<FXChain>");
    for (int32_t i = 0; i < source.count; ++i)
        if (IsWritableEffect(source.slots[i]) &&
            WriteEffect(file, *source.slots[i], i, 2, pathMode, baseFolder, source.library, copies))
            ++written;
    Stream::WriteIndentedLine(file, 1, "</FXChain>");
    return written;
}

int32_t WriteGroupModule(File& file, Group& group, int32_t index, int32_t kind)
{
    switch (kind) {
    case PresetIntMod:
        if (index < 0 || index >= Group::IntModCount || group.intMods[index] == nullptr ||
            !IsWritable(*group.intMods[index]))
            return 0;
        WriteXml(*group.intMods[index], file, index, 1);
        return 1;
    case PresetModTable: {
        const ExtMod* mod = index >= 0 && index < Group::ExtModCount ? group.extMods[index] : nullptr;
        // useModTable has to be tested here, since WriteXmlModTable writes the table whatever the
        // flag says.
        if (mod == nullptr || !IsWritable(*mod) || mod->useModTable == 0)
            return 0;
        WriteXmlModTable(*mod, file, 1);
        return 1;
    }
    case PresetPlaybackMode: {
        // These two modes answer 0 and write no element; the other types are stored.
        const int32_t type = group.playbackMode.type;
        if (type == PlaybackSampler || type == PlaybackStreaming)
            return 0;
        WriteXml(group.playbackMode, file, 1);
        return 1;
    }
    default: return 0;
    }
}

} // namespace

EffectSlot** PresetEffectChain(Engine& engine, int32_t address, int32_t group, int32_t kind, int32_t& count,
                               EffectSlot** outputSlots)
{
    // Cleared first, so that each null answer comes with count 0; WriteEffects relies on this for
    // its index test and its loops.
    count = 0;
    const bool sends = kind == PresetSendEffect || kind == PresetSendChain;
    if (kind != PresetInsertEffect && kind != PresetInsertChain && !sends)
        return nullptr;
    // The group must be negative for an output: address 8194 with group -1 means output 2, while
    // with group 0 the same number would be looked up as an instrument.
    if (group < 0 && address >= OutputSectionAddress) {
        EngineOutputChannel* output = engine.rack.GetOutput(address - OutputSectionAddress);
        if (output == nullptr || sends)
            return nullptr;
        count = EngineOutputChannel::InsertCount;
        // The caller's array needs room for InsertCount pointers and must outlive the answer,
        // which is that array itself. For a group or an instrument the answer is the model's own
        // array, so storing a pointer there changes the model, whereas here it changes only the
        // list.
        for (int32_t i = 0; i < count; ++i)
            outputSlots[i] = &output->effects[i];
        return outputSlots;
    }
    Instrument* instrument = engine.rack.GetInstrument(address);
    if (instrument == nullptr)
        return nullptr;
    if (group >= 0) {
        Group* g = instrument->GetGroup(group);
        if (g == nullptr || sends)
            return nullptr;
        count = Group::InsertSlotCount;
        return g->insertFx;
    }
    count = Instrument::EffectSlotCount;
    return sends ? instrument->sendEffects : instrument->insertEffects;
}

void RebuildPresetTarget(Engine& engine, int32_t address, int32_t group)
{
    if (group < 0 && address >= OutputSectionAddress) {
        engine.rack.SyncOutputs();
        return;
    }
    Instrument* instrument = engine.rack.GetInstrument(address);
    if (instrument == nullptr)
        return;
    if (group >= 0) {
        if (Group* g = instrument->GetGroup(group))
            g->RebuildDspObjects(true);
        return;
    }
    // The kind of preset is not known here, so both chains are rebuilt.
    instrument->RebuildInsertEffects(false);
    instrument->RebuildSendEffects(false);
}

int32_t WriteXmlModulePreset(File& file, Engine& engine, int32_t address, int32_t group, int32_t index, int32_t kind,
                             int32_t pathMode, const Path& baseFolder, const Path& copyFolder)
{
    Stream::WriteIndentedLine(file, 0, "<?xml version=\"1.0\"?>");
    // The minor version keeps its decimal look in hexadecimal: %x prints 0x50 as 50, where %d
    // would print 80.
    Stream::WriteIndentedLine(file, 0, "<V2_Preset version=\"%x.%x\">", 0, PresetVersionMinor);
    int32_t written = 0;
    // Stays null for an output address, so the group module and script kinds answer 0 there.
    Instrument* instrument = address < OutputSectionAddress ? engine.rack.GetInstrument(address) : nullptr;
    switch (kind) {
    case PresetInsertEffect:
    case PresetSendEffect:
    case PresetInsertChain:
    case PresetSendChain:
        written = WriteEffects(file, engine, address, group, index, kind, pathMode, baseFolder, copyFolder);
        break;
    case PresetIntMod:
    case PresetModTable:
    case PresetPlaybackMode:
        if (Group* g = instrument != nullptr && group >= 0 ? instrument->GetGroup(group) : nullptr)
            written = WriteGroupModule(file, *g, index, kind);
        break;
    case PresetScript:
        // A slot with a source and a compiled script is stored.
        if (instrument != nullptr && group < 0 && index >= 0 && index < Instrument::ScriptSlotCount &&
            instrument->scriptSlots[index].sourceText.Length() != 0 && instrument->scripts[index] != nullptr) {
            // A preset save leaves the engine running: the values are taken
            // while no callback can change them.
            std::vector<String> values;
            {
                OV::GP::ScopedLock<OV::GP::CriticalSection> processing(engine.GetProcessingLock());
                values = PersistentValuesToSave(instrument->scriptSlots[index], instrument->scripts[index]);
            }
            WriteXml(instrument->scriptSlots[index], file, index, 1, values);
            written = 1;
        }
        break;
    default: break;
    }
    Stream::WriteIndentedLine(file, 0, "</V2_Preset>");
    return written;
}
