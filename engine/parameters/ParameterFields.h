#pragma once
// The loads and stores of the parameter cases: each reaches one field of a
// model record under the engine lock, which the audio thread holds for a
// whole render call, so that a block sees a value whole. The properties
// carry integers and bytes in the bits of the write's 32-bit value word.

#include "engine/modules/DspSlot.h"
#include "engine/model/EngineServices.h"
#include "gp/src/Common/CriticalSection.h"

#include <bit>
#include <cstdint>

using ParameterLockGuard = OV::GP::ScopedLock<OV::GP::CriticalSection>;

template <typename T>
T LoadParameterField(EngineServices& engine, const T& field)
{
    ParameterLockGuard guard(engine.GetEngineLock());
    return field;
}

template <typename T>
void StoreParameterField(EngineServices& engine, T& field, T value)
{
    ParameterLockGuard guard(engine.GetEngineLock());
    field = value;
}

inline int32_t ValueWordInteger(float value) { return std::bit_cast<int32_t>(value); }
inline uint8_t ValueWordByte(float value) { return uint8_t(std::bit_cast<uint32_t>(value)); }
inline float IntegerValueWord(int32_t value) { return std::bit_cast<float>(value); }

#include "engine/parameters/ParameterRead.h"

// The insert slot an effect id reaches in the context the targets were
// resolved for, and the running object at its position: the caller holds
// the engine lock, under which a module in use stays in place; null where
// none is in use.
inline EffectSlot* TargetInsertSlot(const ParameterTargets& t)
{
    return t.groupContext ? t.groupInsertSlot : t.insertSlot;
}
inline DspObject* TargetInsertModule(const ParameterTargets& t)
{
    const DspSlot* holder = t.groupContext ? t.groupInsertModule : t.insertModule;
    return holder != nullptr && holder->IsActive() ? holder->object : nullptr;
}
