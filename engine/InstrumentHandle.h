#pragma once
// The lookups through which an operation resolves, once at its start, the
// instrument, group or rack slot an address names. They hold non-owning
// pointers, null where nothing is there, and release nothing. Addresses,
// group indexes and slot indexes outside their ranges give null.

#include "engine/EngineServices.h"
#include "engine/Instrument.h"
#include "engine/InstrumentRack.h"

#include <cstdint>

class Group;
class InstrumentSlot;

// The instrument under program address % 128 of rack slot address / 128.
struct InstrumentHandle {
    InstrumentHandle(EngineServices& engine, int32_t address) : instrument(engine.GetRack().GetInstrument(address)) {}

    Instrument* instrument;
};

// Group index of the instrument at the address.
struct GroupHandle {
    GroupHandle(EngineServices& engine, int32_t address, int32_t index)
    {
        InstrumentHandle handle(engine, address);
        group = handle.instrument != nullptr ? handle.instrument->GetGroup(index) : nullptr;
    }

    Group* group;
};

// Rack slot slotIndex (64 is the output section's).
struct InstrumentSlotHandle {
    InstrumentSlotHandle(EngineServices& engine, int32_t slotIndex) : slot(engine.GetRack().GetSlot(slotIndex)) {}

    InstrumentSlot* slot;
};
