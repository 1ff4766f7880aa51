#pragma once
// The panels of the effects that can sit in an instrument's send chain as
// well as in its insert chain or the output section: phaser, flanger,
// chorus, reverb, delay and gainer, one class each, addressed as the
// instrument-level panels are. In the send chain the panel shows one
// "Return" knob whose caption menu picks the return target; in an insert
// chain the "Dry" and "Return" faders take its place.

#include "VantrelUI/panels/EffectKindPanel.h"

class SendEffectPanel : public EffectKindPanel {
public:
    static constexpr int32_t ReturnKnobId = 34;
    static constexpr int32_t ReturnFaderId = 101;
    static constexpr int32_t DryFaderId = 100;

    using EffectKindPanel::EffectKindPanel;

    bool CanBeSend() const override { return true; }
    // Also the return knob's target menu, then the knob or the faders by
    // the chain.
    void Realize() override;

protected:
    // The return target the slot sends to.
    void RefreshKind() override;
};

using SendEffectModule = InstrumentEffectPanel<SendEffectPanel>;

class PhaserModule : public SendEffectModule {
public:
    PhaserModule();
};

class FlangerModule : public SendEffectModule {
public:
    FlangerModule();
};

class ChorusModule : public SendEffectModule {
public:
    ChorusModule();
};

class ReverbModule : public SendEffectModule {
public:
    ReverbModule();
};

class DelayModule : public SendEffectModule {
public:
    DelayModule();
};

class GainerModule : public SendEffectModule {
public:
    GainerModule();
};
