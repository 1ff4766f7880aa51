#pragma once
// The master strip shown at the top of the rack area, over an engine at
// 44.1 kHz. The module-wide values the strip changes are put back after
// each test.

#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/controls/ComboKnob.h"
#include "VantrelUI/rack/MasterModule.h"
#include "tests/VantrelUI/rack/RackTesting.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SelectorControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Fields/TextEditControl.h"
#include "vgx/src/Fields/ValueEditControl.h"

#include <string>

namespace MasterStripTesting {

// The module-wide values of the strip.
struct MasterValues {
    int32_t tempo, key;
    float tune, tuneSaved, toneGain, clickGain;
    bool scriptChanged;

    static MasterValues Take()
    {
        const Preferences& p = GetPreferences();
        return {p.masterTempo,   p.refTone,     p.masterTuneFactor, p.masterTuneFactorSaved,
                p.refToneGain,   p.metronomeGain, p.masterTuneChangedByScript};
    }
    void Apply() const
    {
        Preferences& p = GetPreferences();
        p.masterTempo = tempo;
        p.refTone = key;
        p.masterTuneFactor = tune;
        p.masterTuneFactorSaved = tuneSaved;
        p.refToneGain = toneGain;
        p.metronomeGain = clickGain;
        p.masterTuneChangedByScript = scriptChanged;
    }
};

class Strip : public RackTesting::Rack {
protected:
    void SetUp() override
    {
        saved_ = MasterValues::Take();
        Rack::SetUp();
        ShowStrip(true);
        ASSERT_NE(strip(), nullptr);
        ASSERT_TRUE(strip()->hostControl != nullptr && strip()->hostControl->IsVisible());
        ASSERT_EQ(engine->sampleRate, 44100.0f);
    }
    void TearDown() override
    {
        Rack::TearDown();
        saved_.Apply();
    }

    void ShowStrip(bool shown)
    {
        SetViews(shown, false, false);
        Area()->Layout();
    }
    MasterModule* strip() const
    {
        auto* host = dynamic_cast<MasterModuleSubFormControl*>(Area()->GetPart(RackPanel::MasterControl));
        return host != nullptr ? host->GetTypedForm() : nullptr;
    }
    template <class ControlType>
    ControlType* Find(int32_t id) const
    {
        return dynamic_cast<ControlType*>(strip()->FindControl(id));
    }
    ComboKnob* Knob(int32_t id) const { return Find<ComboKnob>(id); }
    OV::VGX::SwitchControl* Switch(int32_t id) const { return Find<OV::VGX::SwitchControl>(id); }
    OV::VGX::SelectorControl* Selector(int32_t id) const { return Find<OV::VGX::SelectorControl>(id); }
    std::string Text(int32_t id) const { return Find<OV::VGX::TextEditControl>(id)->GetText(); }

    // A knob dragged to the position and let go, as the mouse does it.
    void TurnKnob(int32_t id, float position, uint32_t modifiers = 0)
    {
        OV::UIA::MouseButtonEvent release{10, 10, modifiers, 1, 2};
        Knob(id)->SetValue(position);
        Knob(id)->OnKnobChanged(OV::UIA::EventMouseButton, &release, position);
    }
    // The strip told that a control's value changed.
    void Changed(int32_t id) { strip()->OnControlMessage(id, 100001, nullptr); }
    // A switch clicked into the state.
    void Click(int32_t id, uint32_t state)
    {
        Switch(id)->SetValue(state);
        Changed(id);
    }
    // Text typed into a field and committed.
    void Type(int32_t id, const std::string& text)
    {
        Find<OV::VGX::TextEditControl>(id)->SetText(text.c_str());
        Changed(id);
    }
    bool Shown(int32_t id) const
    {
        const OV::VGX::Control* control = strip()->FindControl(id);
        return control->IsVisible() && control->IsEnabled();
    }
    bool Enabled(int32_t id) const { return strip()->FindControl(id)->IsEnabled(); }

private:
    MasterValues saved_{};
};

} // namespace MasterStripTesting
