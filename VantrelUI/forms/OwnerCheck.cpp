/*
 * Ties a form's writes to the instrument its last readout noted; a refused write flags a new
 * readout, and Note clears that flag.
 */
#include "VantrelUI/forms/OwnerCheck.h"

#include "engine/core/Engine.h"

void ShownInstrument::Note(const Engine& engine, int32_t address)
{
    shown_ = OwnerRecord::At(engine, address, -1);
    readoutDue_ = false;
}

std::unique_lock<std::recursive_mutex> ShownInstrument::LockLoadsForWrite(Engine* engine, int32_t address)
{
    std::unique_lock<std::recursive_mutex> loading =
        LockLoadsWhileShown(engine, shown_, [&] { return OwnerRecord::At(*engine, address, -1); });
    // A null engine also yields no lock, but requests no readout.
    if (engine != nullptr && !loading.owns_lock())
        readoutDue_ = true;
    return loading;
}
