#pragma once
// The rebuild shared by the effect chains of instruments (8 inserts, 8
// sends) and output channels (4 inserts): it keeps every running object
// whose class still matches its record, removes the others (their in-use
// flag cleared under the engine lock, then destroyed outside it), creates
// and sets up the missing ones outside the lock and puts each in use under
// the lock, transfers every record into its object (one built at another
// rate than the engine's takes the engine's first) and answers the chain's
// latency. A transfer into an object in use always goes through the engine
// lock: the audio thread may start running a chain at any block.

#include "engine/modules/DspSlot.h"

#include <cstdint>
#include <mutex>

class EffectSlot;
class EngineServices;
namespace OV::GP {
class CriticalSection;
}

struct EffectChainProfile {
    // Send slots build only the send-capable kinds (types 14..20); each new
    // object gets its own lock, channel buffers whatever its kind and the
    // send mode, and keeps the levels' ramp from the constructor's values.
    bool sendChain = false;
    // Output channels' records always exist: an empty one asks for the
    // class of type 0, which no object carries.
    bool recordsAlwaysExist = false;
    // Every object is destroyed and created anew.
    bool rebuildAll = false;
    // The chain's latency is the sum of its objects' (else the largest).
    bool sumLatency = true;
    // The owner's channel count, for channel buffers and the set-up count.
    int32_t channels = 2;
};

// The class a record asks for; -1 (or 0x40000 with recordsAlwaysExist) for
// none.
int32_t WantedEffectClass(const EffectSlot* record, bool recordsAlwaysExist);
// Puts a new object of an effect class (the convolution included) into a
// slot that is not active; false, the slot untouched, for a class of none.
bool CreateChainObject(DspSlot& slot, int32_t classId);
// Carries a record into its object through the engine's effect factory,
// under the lock when one is given (a convolution object takes its settings
// through the job lock and the worker's busy flag). The one seam through
// which the chains transfer records.
void TransferEffectSettings(EngineServices& engine, const EffectSlot& record, DspSlot& slot,
                            OV::GP::CriticalSection* lock, bool forceApply);
// Keeps a chain rebuild apart from every other rebuild of the engine's
// groups and chains (another editing thread's, the tempo update's); a model
// without an engine has none to keep apart.
std::unique_lock<std::recursive_mutex> HoldChainRebuilds(EngineServices& engine);
// Passes 1 to 3; answers the chain's latency.
int32_t RebuildEffectChain(EngineServices& engine, EffectSlot* const* records, DspSlot* objects, int32_t count,
                           const EffectChainProfile& profile, bool forceApply);
// Slot i takes the object of slot order[i], under the engine lock; an order
// that is not a permutation of 0..count-1 changes nothing.
void ReorderEffectChain(EngineServices& engine, DspSlot* objects, const int16_t* order, int32_t count);
