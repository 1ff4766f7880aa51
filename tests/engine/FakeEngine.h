/*
 * Lets model code run against an engine that does no audio work. The rack is real and calls back
 * through EngineServices, where requests are noted in public members for a test to inspect, while
 * script queries get fixed answers. Construction creates the locks before the rack learns of its
 * engine, and destruction runs the other way round.
 */
#pragma once
// An engine stand-in for model tests: real locks, a rack, and a record of
// what the model asked of its engine.

#include "engine/model/EngineServices.h"
#include "engine/model/InstrumentRack.h"
#include "script/ScriptHost.h"
#include "script/ScriptLexer.h"

#include <string>

#include <utility>
#include <vector>

class FakeEngine final : public EngineServices, public ScriptHost {
public:
    FakeEngine()
    {
        engineLock.Create();
        processingLock.Create();
        rack.SetEngine(this);
        rack.BindEngineData();
    }
    ~FakeEngine()
    {
        // Shutdown comes first, so whatever the rack asks of its engine while closing still finds
        // the locks and the records alive.
        rack.Shutdown();
        engineLock.Destroy();
        processingLock.Destroy();
    }

    OV::GP::CriticalSection& GetEngineLock() override { return engineLock; }
    OV::GP::CriticalSection& GetProcessingLock() override { return processingLock; }
    float GetSampleRate() const override { return sampleRate; }
    // Only notes the request and frees nothing, so the sample stays with whoever owns it. Entry i
    // of releasedSamples belongs with entry i of releasedWithPurge.
    void ReleaseSample(Sample* sample, bool purge) override
    {
        releasedSamples.push_back(sample);
        releasedWithPurge.push_back(purge);
    }
    void OnRackChanged() override { ++rackChanges; }
    void RemoveUndoSteps(int32_t address) override { undoRemovals.push_back(address); }
    void SwapUndoSteps(int32_t a, int32_t b) override { undoSwaps.push_back({a, b}); }
    bool ExchangeInstrumentAddresses(int32_t a, int32_t b) override
    {
        // The request is noted even when the answer is false. Nothing is exchanged here, and only
        // b is looked up in the rack.
        addressExchanges.push_back({a, b});
        return rack.GetInstrument(b) != nullptr;
    }
    // The pointer is never null but has room for one int only.
    void* GetSlotWorkArea() override { return &workArea; }
    InstrumentRack& GetRack() override { return rack; }
    ScriptHost* GetScriptHost() override { return this; }
    ScriptLexer& GetScriptLexer() override { return scriptLexer; }
    // Keeps a copy of the latest text only, and text must not be null.
    void PostStatusText(const char* text) override { statusText = text; }
    // The model tests run no script callbacks: the engine state they would
    // read is all zero.
    int32_t GetScriptController(int32_t, int32_t) const override { return 0; }
    bool IsScriptControllerTouched(int32_t, int32_t) const override { return false; }
    uint32_t GetKeyDurationCount(int32_t) const override { return 0; }
    ScriptTransport GetScriptTransport() const override { return {}; }
    int32_t GetSlotType(int32_t) const override { return 0; }
    int32_t GetScriptGroupCount(int32_t) const override { return 0; }
    int32_t GetScriptZoneCount(int32_t) const override { return 0; }
    int32_t GetPlayedVoices(int32_t, bool) const override { return 0; }

    OV::GP::CriticalSection engineLock;
    OV::GP::CriticalSection processingLock;
    float sampleRate = 44100.0f;
    std::vector<Sample*> releasedSamples;
    std::vector<bool> releasedWithPurge;
    int rackChanges = 0;
    std::vector<int32_t> undoRemovals;
    std::vector<std::pair<int32_t, int32_t>> undoSwaps;
    std::vector<std::pair<int32_t, int32_t>> addressExchanges;
    int workArea = 0;
    ScriptLexer scriptLexer;
    std::string statusText;
    // Declared last so that it is destroyed first, before the members its callbacks write to.
    InstrumentRack rack;
};
