#include "rtas/SamplerSynth.h"

#include "VantrelUI/frame/MainController.h"
#include "engine/core/Engine.h"
#include "rtas/ModuleMain.h"
#include "rtas/SamplerEditor.h"

#include <algorithm>
#include <vector>

namespace {

// The module's live synths; touched on the host's main thread only.
std::vector<SamplerSynth*> liveSynths;

std::vector<SamplerSynth*>& LiveSynths() { return liveSynths; }

} // namespace

SamplerSynth::SamplerSynth() : Synth(0, OutputChannels)
{
    std::vector<SamplerSynth*>& synths = LiveSynths();
    if (std::find(synths.begin(), synths.end(), this) == synths.end())
        synths.push_back(this);
}

SamplerSynth::~SamplerSynth()
{
    std::vector<SamplerSynth*>& synths = LiveSynths();
    synths.erase(std::remove(synths.begin(), synths.end(), this), synths.end());
}

int32_t SamplerSynth::GetLiveCount() { return int32_t(LiveSynths().size()); }

SamplerEditor* SamplerSynth::GetSamplerEditor() const { return static_cast<SamplerEditor*>(GetEditor()); }

Engine* SamplerSynth::GetEngine() const { return static_cast<Engine*>(GetPlugIn()); }

bool SamplerSynth::Open(void* context)
{
    bool result = Synth::Open(context);
    if (GetEditor() == nullptr) {
        // Without its controller the editor has nothing to show.
        auto editor = std::make_unique<SamplerEditor>(context);
        if (editor->GetController() != nullptr) {
            editor->SetOwner(this);
            SetEditor(std::move(editor));
        }
    }
    if (GetEditor() != nullptr) {
        if (Engine* engine = GetEngine()) {
            // An instance in a host keeps its output layout apart from the
            // stand-alone program's. The factory opens a new instance before
            // the host can restore a state or set the rate, so nothing of
            // the user's is in the rack yet. The layout is loaded after the
            // default multi, whose own outputs would otherwise override it.
            engine->outputConfigFileName = String("outputs_rtas.cfg");
            // The editor builds its views when the host shows it.
            engine->undoWaitsForViews.store(true);
            engine->LoadDefaultMulti(false);
            engine->LoadOutputConfiguration();
        }
    } else {
        result = false;
    }
    return IsStartupAborted() ? false : result;
}

void SamplerSynth::Close()
{
    Engine* engine = GetEngine();
    if (!enginePrepared_ || engine == nullptr)
        return;
    engine->Suspend();
    engine->DetachGui(true);
}

void SamplerSynth::SetSampleRate(int32_t rate)
{
    Synth::SetSampleRate(rate);
    if (enginePrepared_)
        if (Engine* engine = GetEngine())
            engine->SetSampleRate(rate);
    PrepareEngine(true);
}

bool SamplerSynth::PrepareEngine(bool loadDefaults)
{
    if (enginePrepared_)
        return true;
    if (Engine* engine = GetEngine()) {
        if (SamplerEditor* editor = GetSamplerEditor())
            engine->AttachGui(editor->GetController());
        if (!engine->stateRestored && loadDefaults) {
            engine->InitDefaultMulti();
            engine->LoadOutputConfiguration();
        }
        engine->SetHostMidiInputs();
        engine->SetHostMidiOutputs(1, 0);
        engine->RequestGuiRefresh();
    }
    enginePrepared_ = true;
    return true;
}
