// Engine parameters by id: the read frame around the cases of the ids.
#include "engine/core/Engine.h"
#include "engine/parameters/ParameterRead.h"

#include <optional>

namespace {

// The ids each context has cases for; every other id reads as 0.
bool IsGroupContextId(int32_t id) { return id >= 2 && id <= 327; }
bool IsInstrumentContextId(int32_t id) { return id >= 12 && id <= 327; }

} // namespace

ParameterValue Engine::GetParameter(int32_t address, int32_t id, ValueForm form, int32_t subIndex, int32_t group,
                                    int32_t element)
{
    // The records are stored, groups come and go, and writes (the audio
    // thread's among them) change which modulator or slot is in use under
    // the engine lock: another thread looks the targets up and reads under
    // it too. The audio thread holds it already.
    std::optional<OV::GP::ScopedLock<OV::GP::CriticalSection>> guard;
    if (!IsAudioThread())
        guard.emplace(lock);
    ParameterTargets targets = ResolveParameterTargets(*this, address, id, subIndex, group, element);
    if (targets.groupContext)
        return IsGroupContextId(id) ? ReadGroupParameter(targets, id, form, subIndex, element) : ParameterValue();
    return IsInstrumentContextId(id) ? ReadInstrumentParameter(targets, id, form, subIndex, element)
                                     : ParameterValue();
}

bool Engine::HasInstrument(int32_t address) const { return rack.GetInstrument(address) != nullptr; }
