#pragma once
// The check a write the user makes in a view of the editor takes against
// the view's owner record, and the record of a dialog's form that shows the
// instrument at a fixed address: apart from the record itself, so that the
// forms which only keep a record do not see the engine.

#include "VantrelUI/forms/OwnerRecord.h"
#include "engine/core/LoadLock.h"

#include <cstdint>
#include <mutex>

// The load lock for a write into what a view showed, held only while what
// readNow gives with the lock held is still that record; else no lock. No
// lock without engine either.
template <class ReadNow>
std::unique_lock<std::recursive_mutex> LockLoadsWhileShown(Engine* engine, const OwnerRecord& shown, ReadNow readNow)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoadsOf(engine);
    if (loading.owns_lock() && readNow() == shown)
        return loading;
    return {};
}

// The record of a form that shows the instrument at the address it was
// given (an instrument options page, the surround panner options, the
// group list's rename), whatever group is edited: each readout of the form
// notes it, each write of the form checks it. A refused write writes nothing and has the form
// show what is there on its next tick, as a panel's refused turn does;
// until then every write is refused.
class ShownInstrument {
public:
    // The readout's record; with the load lock held.
    void Note(const Engine& engine, int32_t address);
    std::unique_lock<std::recursive_mutex> LockLoadsForWrite(Engine* engine, int32_t address);
    // On the form's tick: the readout a refused write asked for, unless a
    // load on another thread holds the lock (the next tick tries again).
    template <class Readout>
    void CatchUpOnTick(Engine* engine, Readout readout)
    {
        if (!readoutDue_)
            return;
        std::unique_lock<std::recursive_mutex> loading = TryLockLoadsOf(engine);
        if (!LoadHeld(loading))
            readout();
    }

private:
    OwnerRecord shown_;
    bool readoutDue_ = false;
};
