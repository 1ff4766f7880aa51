#pragma once
// What the engine model (rack, slots, instruments, groups, zones) asks of
// the engine that owns it. The Engine implements it; model objects keep a
// pointer to it as their owning engine.

#include "engine/parametertable/ParameterConversion.h"
#include "engine/parametertable/ParameterWriteCall.h"
#include "gp/src/Common/CriticalSection.h"

#include <cstdint>

class Engine;
class InstrumentRack;
class Sample;
class ScriptHost;

class EngineServices {
public:
    // Guards the rack, the slots, the voice pool and output changes.
    virtual OV::GP::CriticalSection& GetEngineLock() = 0;
    // Held by the audio thread while it processes a block's events.
    virtual OV::GP::CriticalSection& GetProcessingLock() = 0;
    // The engine sample rate in Hz.
    virtual float GetSampleRate() const = 0;
    // Beats per minute, for the tempo-synchronised settings.
    virtual float GetTempo() const { return 120.0f; }
    // Drops one reference of a loaded sample; with purge, a sample that no
    // zone uses any more is unloaded.
    virtual void ReleaseSample(Sample* sample, bool purge) = 0;
    // After instruments were added, cleared or removed.
    virtual void OnRackChanged() = 0;
    // Drops the undo steps recorded for an instrument address.
    virtual void RemoveUndoSteps(int32_t address) = 0;
    // Exchanges the undo steps recorded for two instrument addresses.
    virtual void SwapUndoSteps(int32_t a, int32_t b) = 0;
    // Tells the instrument at a, then the one at b, that its address is now
    // the other; answers whether an instrument existed at b.
    virtual bool ExchangeInstrumentAddresses(int32_t a, int32_t b) = 0;
    // The engine's shared slot work area.
    virtual void* GetSlotWorkArea() = 0;
    virtual InstrumentRack& GetRack() = 0;
    // The engine's module work memory, which every effect object's scratch
    // points into; null without one.
    virtual float* GetModuleWorkMemory() { return nullptr; }
    // Voices render in two passes on two threads: effect objects then keep
    // a second set of channel buffers.
    virtual bool UsesSecondRenderPass() const { return false; }
    // The engine behind these services, through which effect records reach
    // their running objects; null for a model without one, whose effect
    // objects then keep the values they were created with.
    virtual Engine* GetEffectEngine() { return nullptr; }
    // What the model's Scripts compile and report through; null for a model
    // without an engine, whose Scripts then compile nothing.
    virtual ScriptHost* GetScriptHost() { return nullptr; }
    // While a save leaves out the zones of samples imported and not saved.
    virtual bool SkipsVolatileSamples() const { return false; }
    // Writes engine parameter id of the object an address, sub-index, group
    // and element name (see Engine::SetParameter); a model without an engine
    // writes nothing. Always 0.
    virtual int32_t SetParameter(int32_t, int32_t, ValueForm, float, int32_t, int32_t, int32_t, bool, bool)
    {
        return 0;
    }

    // Keeps an automation write for the render (see
    // Engine::QueueParameterWrite); false when it could not be kept. A model
    // without an engine writes nothing.
    virtual bool QueueParameterWrite(const ParameterWriteCall&) { return true; }

protected:
    ~EngineServices() = default;
};
