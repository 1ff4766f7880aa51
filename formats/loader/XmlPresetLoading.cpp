// A module preset load: the contexts its place prepares, the one module kind
// it takes, and the slot or chain it puts back when the module did not fit.
#include "engine/core/Engine.h"
#include "engine/model/EngineOutputChannel.h"
#include "formats/loader/EffectChainBackup.h"
#include "formats/elements/ModulePresetElement.h"
#include "formats/loader/XmlPatchLoader.h"

bool XmlPatchLoader::PresetTakes(int32_t element) const
{
    if (loadMode != LoadModulePreset)
        return true;
    // Only the preset's own module, standing in the contexts prepared for
    // it: a module inside another document (an output list) is not.
    if (contextStack.size() != startContext_.size())
        return false;
    switch (presetKind) {
    case PresetInsertEffect:
    case PresetSendEffect:
    case PresetInsertChain:
    case PresetSendChain: return element == ElementEffect;
    case PresetIntMod: return element == ElementIntMod;
    case PresetModTable: return element == ElementPresetModTable;
    case PresetPlaybackMode: return element == ElementPlaybackMode;
    case PresetScript: return element == ElementScript;
    default: return false;
    }
}

int32_t XmlPatchLoader::LoadPreset(const Path& path, int32_t address, int32_t group, int32_t index, int32_t kind)
{
    ResetLoad();
    loadMode = LoadModulePreset;
    presetKind = kind;
    forcedIndex = index;
    const bool chain = kind == PresetInsertChain || kind == PresetSendChain;
    startContext_.push_back(ContextInstrument);
    if (group >= 0) {
        startContext_.push_back(ContextGroup);
        if (kind == PresetInsertEffect || kind == PresetInsertChain)
            startContext_.push_back(ContextGroupInsertFx);
        else if (kind == PresetIntMod)
            startContext_.push_back(ContextIntModulators);
    } else if (address >= OutputSectionAddress) {
        startContext_.push_back(ContextOutputs);
        currentOutput = address - OutputSectionAddress;
    } else if (kind == PresetInsertEffect || kind == PresetInsertChain) {
        startContext_.push_back(ContextProgramInsertFx);
    } else if (kind == PresetSendEffect || kind == PresetSendChain) {
        startContext_.push_back(ContextProgramSendFx);
    } else if (kind == PresetScript) {
        startContext_.push_back(ContextScripts);
    }
    if (chain)
        forcedIndex = -1;
    currentAddress = group < 0 && address >= OutputSectionAddress ? -1 : address;
    currentGroup = group;

    // The chain the preset's effects can land in, kept whole.
    EffectSlot* outputSlots[EngineOutputChannel::InsertCount] = {};
    int32_t count = 0;
    EffectChainBackup backup;
    EffectSlot* const* slots = PresetEffectChain(engine, address, group, kind, count, outputSlots);
    backup.Keep(slots, count);

    int32_t result = OpenAndParse(path);
    if (refusedModule) {
        // Slots the load created are in the chain now.
        backup.Restore(PresetEffectChain(engine, address, group, kind, count, outputSlots));
        return 1;
    }
    RebuildPresetTarget(engine, address, group);
    return result;
}
