#pragma once
// The category icon strip of the instrument options' Infos page: a
// horizontally scrolling form of 29 icon switches, the one of the
// instrument's catIconIdx lit. Pressing an icon makes it the instrument's;
// showing the strip scrolls a lit icon beyond the middle to the left edge.
// A press writes only into the instrument its page showed.

#include "vgx/src/Controls/SubFormControl.h"
#include "vgx/src/Forms/ScrollForm.h"
#include "vgx/src/Framework/ControlListener.h"

#include <array>
#include <cstdint>

class Engine;
class ShownInstrument;

namespace OV::VGX {
class SwitchControl;
}

constexpr int32_t CatIconListFormId = 132;
constexpr int32_t CatIconCount = 29;

// The switch ids in icon order: 2, 4, ..., 56, then 57.
constexpr int32_t CatIconSwitchId(int32_t index) { return index < CatIconCount - 1 ? 2 * (index + 1) : 57; }

// What the strip writes into: the page's engine, instrument address and
// record, kept by the control and read by the form it holds.
struct CatIconTarget {
    Engine* engine = nullptr;
    int32_t address = -1;
    ShownInstrument* shown = nullptr;
};

class CatIconListSubForm final : public OV::VGX::ScrollForm, public OV::VGX::ControlListener {
public:
    static OV::VGX::Form* Create() { return new CatIconListSubForm; }

    void Realize() override;
    bool OnControlMessage(int32_t id, int32_t message, void* data) override;
    // Lights the instrument's icon and scrolls it into view.
    void Refresh();
    // The control's target; nothing reads it while the control and its
    // form are torn down.
    void SetTarget(const CatIconTarget* target) { target_ = target; }
    // The content size: the right and bottom edges of the last icon.
    void FitContent();
    // The index of the lit icon; -1 with none.
    int32_t GetLitIcon() const;

private:
    // The lit switch that of the instrument's icon, the others off.
    void LightInstrumentIcon();

    const CatIconTarget* target_ = nullptr;
    std::array<OV::VGX::SwitchControl*, CatIconCount> icons_{};
    bool listening_ = false;
};

class CatIconListSubFormControl final : public OV::VGX::SubFormControl {
public:
    static OV::VGX::Control* Create() { return new CatIconListSubFormControl; }

    OV::VGX::Form* CreateForm() override;
    // shown: the record of the page the strip is on. The form reads it too.
    void SetTarget(Engine* engine, int32_t address, ShownInstrument* shown) { target_ = {engine, address, shown}; }
    // The icon form takes the control's size and its content size.
    void Fit();
    CatIconListSubForm* GetIconForm() const { return dynamic_cast<CatIconListSubForm*>(GetForm()); }

private:
    CatIconTarget target_;
};
