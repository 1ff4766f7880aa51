#pragma once
// The bar above one collapsible section of the instrument edit view: the
// instrument's insert chain (form 48), its send chain (form 53) or the
// group's modulators (form 47). Its switch shows or hides the section
// through the instrument's section flag, and the view lays itself out again
// when it hears of the change.

#include "VantrelUI/rack/ModulePanel.h"

#include <cstdint>

class Instrument;

namespace OV::VGX {
class SwitchControl;
}

class InstSeparatorModule final : public ModulePanel {
public:
    static OV::VGX::Form* Create() { return new InstSeparatorModule; }

    static constexpr int32_t Switch = 1;
    static constexpr int32_t InsertForm = 48;
    static constexpr int32_t SendForm = 53;
    static constexpr int32_t ModulatorForm = 47;

    // Once: the section (and panel mode) from the form, the switch heard
    // and kept from the keyboard focus.
    void Realize() override;
    // The switch shows the section's flag of the edited instrument.
    void Refresh() override;
    // The switch sets the flag and tells the others of the instrument.
    bool OnControlMessage(int32_t id, int32_t message, void* record) override;

    // 1 instrument inserts, 2 sends, 3 modulators; 0 until realized.
    int32_t GetSection() const { return section_; }
    OV::VGX::SwitchControl* GetSwitch() const { return switch_; }

private:
    // The instrument at the edit address; null for none or an empty program.
    Instrument* EditedInstrument();
    // The section's flag in the instrument; null before the section is known.
    bool* SectionFlag(Instrument& instrument) const;

    bool realized_ = false;
    int32_t section_ = 0;
    OV::VGX::SwitchControl* switch_ = nullptr;
};
