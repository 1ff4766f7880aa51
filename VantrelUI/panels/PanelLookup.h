#pragma once
// What the group panels of the edit view look up alike: their controls by
// id and type, listened to when asked, and the instrument and group their
// address names at the moment of the call.

#include "VantrelUI/rack/ModulePanel.h"
#include "engine/core/Engine.h"
#include "engine/model/Instrument.h"

template <class ControlType>
ControlType* FindPanelControl(ModulePanel& panel, int32_t id, bool listen)
{
    auto* control = dynamic_cast<ControlType*>(panel.FindControl(id));
    if (control != nullptr && listen)
        control->AddListener(&panel);
    return control;
}

// Null while the panel edits no instrument.
inline Instrument* PanelInstrument(ModulePanel& panel)
{
    Engine* engine = panel.GetEngine();
    const int32_t address = panel.GetEditAddress();
    return engine != nullptr && address >= 0 ? engine->rack.GetInstrument(address) : nullptr;
}

// Null while the panel edits no instrument or its group index names none.
inline Group* PanelGroup(ModulePanel& panel)
{
    Instrument* instrument = PanelInstrument(panel);
    return instrument != nullptr ? instrument->GetGroup(panel.GetModuleIndex()) : nullptr;
}
