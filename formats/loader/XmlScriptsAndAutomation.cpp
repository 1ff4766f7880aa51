// Where the loader puts the automation objects and scripts it reads: the
// automation list of the rack slot, instrument or group whose Automation
// element holds it, and the script slot of the instrument or multi.
#include "engine/model/AutObj.h"
#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/kernels/ModelAllocation.h"
#include "formats/elements/AutomationElement.h"
#include "formats/elements/ScriptElement.h"
#include "formats/loader/XmlPatchLoader.h"

void XmlPatchLoader::ApplyAutomation(const XmlAttributeList& list)
{
    AutObjArray* objects = nullptr;
    int32_t address = currentAddress, group = -1;
    switch (Owner()) {
    case ContextInstrument:
        if (Instrument* instrument = CurrentInstrument())
            objects = &instrument->automation;
        break;
    case ContextGroup:
        if (Group* g = CurrentGroup()) {
            objects = &g->automation;
            group = currentGroup;
        }
        break;
    case ContextRackSlot:
        // The slot's own objects come before its instruments: they belong
        // to the slot's first address.
        if (InstrumentSlot* slot = CurrentSlot()) {
            objects = &slot->automation;
            address = currentSlot * InstrumentRack::ProgramCount;
        }
        break;
    default: break;
    }
    if (objects == nullptr)
        return;
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.GetEngineLock());
    uint32_t n = objects->GetCount();
    if (objects->SetCount(n + 1) != ResultOk)
        return;
    AutObj& object = *objects->GetElement(n);
    ReadXml(object, address, group, list);
    object.engine = &engine;
    if (object.parTag == 0)
        objects->RemoveAt(n);
}

void XmlPatchLoader::ApplyScript(const XmlAttributeList& list)
{
    const bool preset = loadMode == LoadModulePreset;
    int32_t index = preset ? forcedIndex : list.tag;
    if (index < 0 || index >= Instrument::ScriptSlotCount)
        return;
    if (Owner() == ContextInstrument) {
        Instrument* instrument = CurrentInstrument();
        if (instrument == nullptr)
            return;
        DeleteModelObjectAt(instrument->scripts[index]);
        ScriptSlot& slot = instrument->scriptSlots[index];
        // A preset does not open or close the slot's source editor.
        const bool editorOpen = slot.sourceEditorOpen;
        ReadXml(slot, list);
        if (preset)
            slot.sourceEditorOpen = editorOpen;
    } else if (Owner() == ContextBank && !appendSlots) {
        InstrumentRack& rack = engine.rack;
        rack.multiScripts[index].ClearProgram();
        ReadXml(rack.multiScriptSlots[index], list);
    }
}
