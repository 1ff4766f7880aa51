/*
 * Builds the record from the rack's current instrument pointer and load count.
 */
#include "VantrelUI/forms/OwnerRecord.h"

#include "engine/core/Engine.h"

OwnerRecord OwnerRecord::At(const Engine& engine, int32_t address, int32_t group)
{
    return {group, engine.rack.GetInstrument(address), engine.rack.GetLoadCount(address)};
}
