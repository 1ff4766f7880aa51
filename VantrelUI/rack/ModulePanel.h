#pragma once
// The base of every editor panel that edits one module of an instrument, a
// group or the output section. It answers the four questions the form
// controller asks for every parameter it reads or writes (which instrument
// address, which group, which module slot, which panel mode), keeps the
// module class id its creator gives it, and refreshes when its address is
// announced as changed. ConfigureSendKnobs restyles the filter and effect
// panels for the chain they sit in.

#include "VantrelUI/forms/FormController.h"

#include <cstdint>

class ModulePanel : public FormController {
public:
    // The controller's realization; the first time also notifications of
    // kind 4.
    void Realize() override;

    // The engine's edit address, read on every call; -1 without engine.
    int32_t GetEditAddress() override;
    // The shown group of the instrument at the edit address; 0 with no
    // instrument there; the last answer while a load on another thread
    // holds the load lock.
    int32_t GetModuleIndex() override;
    int32_t GetModuleSlot() override { return fixedAddress; }
    int32_t GetPanelMode() override { return panelMode; }
    int32_t GetModuleClassId() const override { return moduleClassId; }
    // Refreshes for its own edit address only (never while it edits none);
    // the kind is not looked at.
    void OnNotify(const int16_t* address, int32_t kind) override;
    // A creator lets the panel restyle itself for its chain, once after
    // attaching it; nothing here.
    virtual void ApplyVariantStyle() {}

    // The index of the module of its kind the panel edits (insert or send
    // slot, internal modulator, external source), -1 for none; the script
    // panels keep their own instrument address here.
    int32_t fixedAddress = -1;
    // 0 the group's chain (or an instrument send effect), 1 the
    // instrument's insert chain, 2 the output section; router rows keep
    // their row here.
    int32_t panelMode = 0;
    // Not read here: the script panels keep the script slot they show.
    int32_t hostValue = 0;
    // category << 16 | kind << 8 | subtype of the module shown.
    int32_t moduleClassId = 0;
    // The sub-form control that shows the panel, set by the host that made
    // it; a panel that changes its own height resizes it too.
    OV::VGX::Control* hostControl = nullptr;
};

// Background pictures of the filter and effect panels by chain, variants 0
// to 3 each, and the knob forms the chains give their knobs.
constexpr int32_t GroupPanelPictures[4] = {309, 305, 306, 307};
constexpr int32_t InstrumentPanelPictures[4] = {455, 456, 457, 458};
constexpr int32_t OutputPanelPictures[4] = {500, 501, 502, 503};
constexpr int32_t OutputSectionMode = 2;
// Every control of an output-section panel moves this far left per call.
constexpr int32_t OutputSectionShift = 7;

// The panel's background (one of the twelve pictures) chooses a variant;
// the panel takes that variant's picture of its own chain, its large and
// small knobs (forms 1; 9, 2 and 111) take the chain's knob forms with their
// bindings, captions and menus again, and in the output section every
// control moves 7 pixels left. A panel on any other background is left as
// it is.
void ConfigureSendKnobs(ModulePanel& panel);
