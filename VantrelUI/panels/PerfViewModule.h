#pragma once
// The performance view of an instrument in the rack: the controls of the
// script slot the instrument names as its performance view, on the grid of
// the script controls in the performance style. It builds them at its first
// tick, rebuilds them when its address is announced, updates them when the
// script's values change, and has the rack laid out again when the
// script's controls change, since its height may follow.

#include "VantrelUI/panels/ScriptUIModule.h"
#include "VantrelUI/rack/PerfView.h"

class PerfViewModule final : public ScriptUIModule, public PerfViewPanel {
public:
    static OV::VGX::Form* Create() { return new PerfViewModule; }

    PerfViewModule();

    // The module panel's: it hears notifications of its address.
    void Realize() override;
    // The instrument's performance-view slot; -1 without one.
    int32_t GetModelScriptSlot() override;
    void SetAddress(int32_t address) override { SetEditAddress(address); }
    int32_t GetRowLevel() override;
    void RebuildControls() override { BuildControls(true); }
    // A change rebuilds the widgets, whose knobs follow the flag.
    void SetHighlighted(bool on) override;
    void SetHost(OV::VGX::Control* host) override { hostControl = host; }
    void OnNotify(const int16_t* address, int32_t kind) override;
    bool OnEvent(int32_t code, void* data) override;

    bool rebuildPending = true;
};
