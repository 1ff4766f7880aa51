// How the loader places each V2_Effect: into the slot of the chain it stands
// in (a group's inserts, an instrument's inserts or sends, an output's
// inserts), reset first except in an output, and whether the effect fits
// that chain. An index outside its chain names no slot and is passed over.
#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentRack.h"
#include "formats/elements/EffectElements.h"
#include "formats/loader/XmlPatchLoader.h"
#include "gp/src/Files/FileSystemFunctions.h"

namespace {

// The slot at index of a chain of count slots, created when missing and
// reset; null for an index outside the chain or when the heap has no room.
EffectSlot* ResetSlotAt(EffectSlot** chain, int32_t count, int32_t index)
{
    return index >= 0 && index < count ? ProvideEffectSlot(chain[index]) : nullptr;
}

// Whether a slot of the chain other than index holds a surround panner.
bool OtherPanner(EffectSlot* const* chain, int32_t count, int32_t index)
{
    for (int32_t i = 0; i < count; ++i)
        if (i != index && chain[i] != nullptr && chain[i]->effectType == EffectSurroundPanner)
            return true;
    return false;
}

} // namespace

void XmlPatchLoader::ApplyEffect(const XmlAttributeList& effect, const XmlAttributeList& kind)
{
    // A single-effect preset lands in the slot its caller chose.
    const int32_t index = loadMode == LoadModulePreset && forcedIndex >= 0 ? forcedIndex : effect.tag;
    EffectSlot* slot = nullptr;
    EffectSlot* outputChain[EngineOutputChannel::InsertCount] = {};
    EffectSlot* const* chain = nullptr;
    int32_t count = 0;
    int32_t library = 0;
    Instrument* instrument = CurrentInstrument();
    switch (Top()) {
    case ContextGroupInsertFx:
        if (Group* group = CurrentGroup()) {
            chain = group->insertFx;
            count = Group::InsertSlotCount;
            slot = ResetSlotAt(group->insertFx, count, index);
        }
        break;
    case ContextProgramInsertFx:
        if (instrument != nullptr && !appendSlots) {
            chain = instrument->insertEffects;
            count = Instrument::EffectSlotCount;
            slot = ResetSlotAt(instrument->insertEffects, count, index);
            library = engine.rack.libraryID;
        }
        break;
    case ContextProgramSendFx:
        if (instrument != nullptr) {
            chain = instrument->sendEffects;
            count = Instrument::EffectSlotCount;
            slot = ResetSlotAt(instrument->sendEffects, count, index);
            library = instrument->libraryID;
        }
        break;
    case ContextOutputs:
        if (EngineOutputChannel* output = engine.rack.GetOutput(currentOutput); output != nullptr && !appendSlots) {
            count = EngineOutputChannel::InsertCount;
            for (int32_t i = 0; i < count; ++i)
                outputChain[i] = &output->effects[i];
            chain = outputChain;
            slot = index >= 0 && index < count ? outputChain[index] : nullptr;
            library = engine.rack.libraryID;
        }
        break;
    default: break;
    }
    if (slot == nullptr)
        return;
    ReadXml(*slot, effect, kind, BaseFolder(), library);

    const int32_t type = slot->effectType;
    bool refused = false;
    switch (Top()) {
    case ContextGroupInsertFx: refused = type >= EffectPhaser || (type == EffectSurroundPanner && OtherPanner(chain, count, index)); break;
    case ContextProgramSendFx: refused = !IsSendEffectType(type); break;
    default: refused = type == EffectSurroundPanner && OtherPanner(chain, count, index); break;
    }
    if (refused) {
        refusedModule = true;
        skipRest = true;
        return;
    }
    Path& impulse = slot->irc.irFile;
    if (Top() != ContextGroupInsertFx && type == EffectConvolution && !impulse.IsEmpty() && !PathExists(impulse))
        impulse = engine.ResolveSamplePath(impulse);
}

void XmlPatchLoader::CollectEffect(const XmlAttributeList& effect, const XmlAttributeList& kind)
{
    if (kind.tag != KindConvolution)
        return;
    int32_t library = 0;
    switch (Top()) {
    case ContextProgramInsertFx:
    case ContextProgramSendFx: library = programLibraryId; break;
    case ContextOutputs: library = bankLibraryId; break;
    default: break;
    }
    EffectSlot temporary;
    temporary.SetDefaults();
    ReadXml(temporary, effect, kind, BaseFolder(), library);
    ReportMissing(temporary.irc.irFile);
}
