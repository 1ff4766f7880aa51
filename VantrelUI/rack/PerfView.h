#pragma once
// The composite view of a single-instrument rack slot: the instrument
// header on top and, when the instrument's script declares one and it is
// switched on, the performance view below it; otherwise a 4-pixel spacer.
// The performance view's panel stands above the rack: the rack reaches it
// through PerfViewPanel, which the panel implements.

#include "VantrelUI/controls/SubFormCtrl.h"
#include "uia/src/graphics/Geometry.h"
#include "vgx/src/Framework/Form.h"

#include <cstdint>

class InstHeader;

// What the rack asks of the panel that shows a performance view.
class PerfViewPanel {
public:
    // The instrument address whose performance view the panel shows.
    virtual void SetAddress(int32_t address) = 0;
    // The height level (1..3) the script's controls need.
    virtual int32_t GetRowLevel() = 0;
    // The controls made anew from the script.
    virtual void RebuildControls() = 0;
    // The view over the slot's own picture takes the knobs drawn for it.
    virtual void SetHighlighted(bool on) = 0;
    // The control that shows the panel: while it is hidden the panel does
    // no tick work.
    virtual void SetHost(OV::VGX::Control* host) = 0;

protected:
    ~PerfViewPanel() = default;
};

// Form resources of the composite and of the performance view.
constexpr int32_t InstForm = 160;
constexpr int32_t PerfViewForm = 190;

// The sub-form control of the performance view, with the script slot and
// the instrument address it shows.
class PerfViewSubFormCtrl final : public OV::VGX::SubFormControl {
public:
    static OV::VGX::Control* Create() { return new PerfViewSubFormCtrl; }

    // The panel made, told that this control shows it.
    OV::VGX::Form* CreateForm() override;

    int32_t scriptSlot = -1;
    int32_t instrumentAddress = -1;
};

class Inst final : public OV::VGX::Form {
public:
    static OV::VGX::Form* Create() { return new Inst; }

    static constexpr int32_t HeaderControl = 1;
    static constexpr int32_t SpacerControl = 2;
    static constexpr int32_t PerfViewControl = 3;
    // The heights of a performance view of one row, two rows and more.
    static constexpr int32_t OneRowHeight = 50;
    static constexpr int32_t TwoRowHeight = 91;
    static constexpr int32_t FullHeight = 132;
    // The spacer's and the performance view's pictures, plain and over the
    // slot's own picture.
    static constexpr int32_t PlainSpacerPicture = 251;
    static constexpr int32_t SkinnedSpacerPicture = 836;
    static constexpr int32_t PlainPerfViewPicture = 770;
    static constexpr int32_t SkinnedPerfViewPicture = 837;

    // Once: finds the spacer and the performance view, laid out without it.
    void Realize() override;
    // Shows the performance view of the script slot of the instrument, or
    // the spacer; answers the form's new width and height.
    OV::UIA::Size Layout(bool show, int32_t address, int32_t scriptSlot);

    // The slot's own header picture (picture >= 0) behind the composite,
    // or the plain look (-1): the header, the spacer below it and the
    // performance view follow.
    void ApplySlotPicture(int32_t picture);
    // The header, through the control that holds it; null before it exists.
    InstHeader* GetHeader() const;
    // The performance view's rows of controls as its panel reports them; 0
    // while no panel reports any.
    int32_t GetPerfViewRows() const;
    // The panel in the performance view's control; null before it exists.
    PerfViewPanel* GetPerfViewPanel() const;

    // The control that shows this form; set by it when it makes the form.
    OV::VGX::Control* hostControl = nullptr;

private:
    bool realized_ = false;
    OV::VGX::Control* spacer_ = nullptr;
    PerfViewSubFormCtrl* perfView_ = nullptr;
};
