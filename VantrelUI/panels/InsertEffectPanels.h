#pragma once
// The panels of the effects that sit only in insert slots: lo-fi,
// distortion, compressor, inverter, limiter, stereo modeller and
// saturation. Each kind serves a group's chain as it is (its Group leaf)
// and an instrument's insert chain or the output section wrapped in
// InstrumentEffectPanel (its Inst leaf). The compressor, inverter and
// limiter have no modulation routers: their "Modulation" switch is blank.

#include "VantrelUI/panels/EffectKindPanel.h"

class LevelMeter;

class LoFiModule : public EffectKindPanel {
public:
    LoFiModule();
};

class DistModule : public EffectKindPanel {
public:
    static constexpr int32_t ModeMenuId = 19;
    DistModule();
    // Also the mode menu: "tube" and "transistor".
    void Realize() override;
};

class CompModule : public EffectKindPanel {
public:
    static constexpr int32_t ModeMenuId = 19;
    static constexpr int32_t StereoLinkId = 21;
    static constexpr int32_t StereoLinkBackgroundId = 18;
    // The mode without stereo link.
    static constexpr int32_t ProMode = 2;
    CompModule();
    // Also the mode menu: "classic", "enhanced" and "pro".
    void Realize() override;

protected:
    void RefreshKind() override { ShowModeControls(); }
    void OnKindControlChanged(int32_t id) override;

private:
    // "St. Link" and its background only outside the "pro" mode; the form
    // is repainted when they come or go.
    void ShowModeControls();
};

class InvModule : public EffectKindPanel {
public:
    InvModule();
    void Realize() override;
};

class LimiterModule : public EffectKindPanel {
public:
    static constexpr int32_t MeterId = 200;
    LimiterModule();
    void Realize() override;
    // On a timer tick the meter shows the slot's running limiter's gain
    // reduction as a level (2 to the power of dB / 6, so 1 where none
    // runs).
    bool OnEvent(int32_t code, void* data) override;
    LevelMeter* GetMeter() const { return meter_; }

private:
    LevelMeter* meter_ = nullptr;
};

class StSprModule : public EffectKindPanel {
public:
    StSprModule();
};

class ShaperModule : public EffectKindPanel {
public:
    ShaperModule();
};

// The registered leaves of each kind.
using LoFiModuleGroup = LoFiModule;
using LoFiModuleInst = InstrumentEffectPanel<LoFiModule>;
using DistModuleGroup = DistModule;
using DistModuleInst = InstrumentEffectPanel<DistModule>;
using CompModuleGroup = CompModule;
using CompModuleInst = InstrumentEffectPanel<CompModule>;
using InvModuleGroup = InvModule;
using InvModuleInst = InstrumentEffectPanel<InvModule>;
using LimiterModuleGroup = LimiterModule;
using LimiterModuleInst = InstrumentEffectPanel<LimiterModule>;
using StSprModuleGroup = StSprModule;
using StSprModuleInst = InstrumentEffectPanel<StSprModule>;
using ShaperModuleGroup = ShaperModule;
using ShaperModuleInst = InstrumentEffectPanel<ShaperModule>;
