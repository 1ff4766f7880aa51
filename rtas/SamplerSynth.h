#pragma once
// The synth of the sampler: it prepares the engine once the host's sample
// rate is known (GUI services, default multi, host MIDI ports), suspends the
// engine when the host closes the instance, and links host control
// highlighting with the editor.

#include "rtas/Synth.h"

class Engine;
class SamplerEditor;

class SamplerSynth final : public OV::RTAS::Synth {
public:
    static constexpr int32_t OutputChannels = 16;

    SamplerSynth();
    ~SamplerSynth() override;

    // Creates the editor object, loads the default multi and then the
    // instance's output configuration ("outputs_rtas.cfg"), which overrides
    // the multi's outputs; false when the editor cannot be made or the
    // module's start-up was aborted.
    bool Open(void* context) override;
    // Suspends the prepared engine and lets its editor go.
    void Close() override;
    void SetSampleRate(int32_t rate) override;
    // Once per instance: GUI services, the default multi and the output
    // configuration unless the host restored a state (and loadDefaults is
    // set), the host MIDI ports.
    bool PrepareEngine(bool loadDefaults);
    bool IsEnginePrepared() const { return enginePrepared_; }
    // Null until Open made it.
    SamplerEditor* GetSamplerEditor() const;

    static int32_t GetLiveCount();

private:
    Engine* GetEngine() const;

    bool enginePrepared_ = false;
};
