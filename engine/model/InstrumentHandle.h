#pragma once
// The lookups through which an operation resolves, once at its start, the
// instrument, group, zone or rack slot an address names. They hold
// non-owning pointers, null where nothing is there, and release nothing.
// Addresses, group, zone and slot indexes outside their ranges give null.

#include "engine/model/EngineServices.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentRack.h"

#include <cstdint>

class Group;
class InstrumentSlot;
class Zone;

// The instrument under program address % 128 of rack slot address / 128
// (0..8319: slot 64 holds the output section's modules).
struct InstrumentHandle {
    InstrumentHandle(EngineServices& engine, int32_t address) : instrument(engine.GetRack().GetInstrument(address)) {}
    // The patch loader sets admitExtraSlot, as it does when it creates the
    // instruments it reads, to say that it may name slot 64. The lookup
    // already admits that slot for every caller, so the flag changes
    // nothing of how the address resolves.
    InstrumentHandle(EngineServices& engine, int32_t address, bool admitExtraSlot) : InstrumentHandle(engine, address)
    {
        static_cast<void>(admitExtraSlot);
    }

    Instrument* instrument;
};

// Zone zoneIndex of the instrument a handle holds.
struct ZoneHandle {
    ZoneHandle(const InstrumentHandle& handle, int32_t zoneIndex)
        : zone(handle.instrument != nullptr ? handle.instrument->GetZone(zoneIndex) : nullptr)
    {
    }

    Zone* zone;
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
