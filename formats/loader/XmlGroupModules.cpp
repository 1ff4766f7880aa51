// How the loader applies the elements of a group's modules: its internal
// and external modulators, playback mode, start criteria and offsets. Slot
// numbers come from the document and select nothing outside the group's
// records.
#include "engine/core/DfdBinding.h"
#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Instrument.h"
#include "engine/modules/ModulatorRecords.h"
#include "engine/model/Zone.h"
#include "formats/elements/GroupSettingsElements.h"
#include "formats/elements/ModulatorElements.h"
#include "engine/model/StreamingGroups.h"
#include "formats/loader/XmlPatchLoader.h"
#include "samples/core/Sample.h"

#include <algorithm>
#include <iterator>

namespace {

bool StreamingAvailable(const Engine& engine)
{
    return engine.dfdBinding != nullptr && engine.dfdBinding->IsReady();
}

// Loads the samples of the group's zones anew, as switching disk streaming
// on or off needs.
void ReloadGroupSamples(Engine& engine, int32_t address, const Instrument& instrument, int32_t g)
{
    for (int32_t z = 0; z < instrument.GetZoneCount(); ++z) {
        Zone* zone = instrument.GetZone(z);
        if (zone == nullptr || zone->groupIndex != g || zone->sample == nullptr)
            continue;
        Path path = zone->sample->filePath;
        engine.LoadZoneSample(address, z, path, Path(), false, true, false);
    }
}

} // namespace

void XmlPatchLoader::ApplyGroupModule(int32_t kind, XmlAttributeList* const* lists)
{
    Group* group = CurrentGroup();
    if (group == nullptr)
        return;
    const XmlAttributeList& list = *lists[0];
    switch (kind) {
    case ElementIntMod: {
        const bool preset = loadMode == LoadModulePreset;
        int32_t slot = preset ? forcedIndex : lists[1]->tag;
        if (Top() != ContextIntModulators || slot < 0 || slot >= Group::IntModCount)
            return;
        // A preset keeps the assignments of the modulator it is applied to.
        IntMod* old = group->intMods[slot];
        const bool keepTargets = preset && old != nullptr && HasTarget(old->targets, old->targetCount);
        ModTarget targets[ModTargetCount];
        int32_t targetCount = 0;
        if (keepTargets) {
            std::copy(std::begin(old->targets), std::end(old->targets), targets);
            targetCount = old->targetCount;
        }
        if (IntMod* mod = ProvideIntMod(group->intMods[slot])) {
            ReadXml(*mod, list, *lists[1], *lists[2]);
            if (keepTargets) {
                std::copy(std::begin(targets), std::end(targets), mod->targets);
                mod->targetCount = targetCount;
            }
        }
        break;
    }
    case ElementPresetModTable: {
        if (forcedIndex < 0 || forcedIndex >= Group::ExtModCount)
            return;
        // A modulator that already acts on something keeps its settings and
        // takes only the table.
        ExtMod*& record = group->extMods[forcedIndex];
        ExtMod* mod = record != nullptr && HasTarget(record->targets, record->targetCount) ? record
                                                                                           : ProvideExtMod(record);
        if (mod != nullptr)
            ReadXmlModTable(*mod, list);
        break;
    }
    case ElementExtMod: {
        int32_t slot = lists[1]->tag;
        if (Top() != ContextExtModulators || slot < 0 || slot >= Group::ExtModCount)
            return;
        if (ExtMod* mod = ProvideExtMod(group->extMods[slot]))
            ReadXml(*mod, list, *lists[1], lists[2]);
        break;
    }
    case ElementPlaybackMode: {
        PlaybackMode& mode = group->playbackMode;
        int32_t oldType = mode.type, oldGrainSize = mode.analysisGrainSize;
        ReadXml(mode, list);
        Instrument* instrument = CurrentInstrument();
        // A group that cannot stream plays from memory; decided before a
        // preset's samples load again, so they load for the mode kept.
        if (mode.type == PlaybackStreaming &&
            (HasSampleWithSpecialPath(*instrument, currentGroup) || group->reverse || !StreamingAvailable(engine)))
            mode.type = PlaybackSampler;
        if (loadMode == LoadModulePreset) {
            if (mode.type == PlaybackTimeMachine2)
                instrument->PrepareGroupSlices(currentGroup, mode.analysisGrainSize != oldGrainSize);
            else
                instrument->PrepareGroupAnalysis(currentGroup);
            if (mode.type != oldType && (mode.type == PlaybackStreaming || oldType == PlaybackStreaming))
                ReloadGroupSamples(engine, currentAddress, *instrument, currentGroup);
        }
        break;
    }
    case ElementStartCriteria: {
        int32_t slot = list.tag;
        if (slot == UnindexedStartCriteria) {
            slot = 0;
            while (slot < StartCriteriaCount && group->startCriteria[slot].mode != StartCriteriaNone)
                ++slot;
        }
        if (slot >= 0 && slot < StartCriteriaCount)
            ReadXml(group->startCriteria[slot], list);
        break;
    }
    case ElementPlayPosOffset: ReadXml(group->playPosOffset, list); break;
    case ElementLoopOffset: ReadXml(group->loopOffset, list); break;
    default: break;
    }
}
