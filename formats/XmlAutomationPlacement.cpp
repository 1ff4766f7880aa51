// Where the loader puts each automation object it reads: the list of the
// rack slot, instrument or group whose Automation element holds it.
#include "engine/AutObj.h"
#include "engine/Engine.h"
#include "engine/Group.h"
#include "engine/Instrument.h"
#include "engine/InstrumentSlot.h"
#include "formats/AutomationElement.h"
#include "formats/XmlPatchLoader.h"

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
