#pragma once
// The tile of one sample library: its name and the buttons "Instruments",
// "Multis" and "Info", each with a small switch beside it. The tile keeps
// its layout when it is resized: the background stretches, "Info" and its
// neighbour keep their distance to the right edge, and "Instruments" and
// "Multis" share the width gained. The tile answers none of its buttons:
// whoever listens to them does.

#include "VantrelUI/controls/SubFormCtrl.h"
#include "vgx/src/Framework/ControlListener.h"
#include "vgx/src/Framework/Form.h"

#include <cstdint>

namespace OV::VGX {
class Control;
}

// Form resource of the tile.
constexpr int32_t LibraryFormResource = 192;

class LibraryForm final : public OV::VGX::Form, public OV::VGX::ControlListener {
public:
    static OV::VGX::Form* Create() { return new LibraryForm; }

    static constexpr int32_t BackgroundLabel = 1;
    static constexpr int32_t FrameLabel = 2;
    static constexpr int32_t NameLabel = 3;
    static constexpr int32_t InstrumentsSwitch = 4;
    static constexpr int32_t MultisSwitch = 6;
    static constexpr int32_t InfoSwitch = 8;
    static constexpr int32_t LibrarySwitch = 9;
    static constexpr int32_t InstrumentsSideSwitch = 10;
    static constexpr int32_t MultisSideSwitch = 11;

    // Nothing when realized already. The first time, the controls are
    // looked up, the tile becomes the listener of its switches and the
    // places the resize works from are taken.
    void Realize() override;
    // Nothing for a width or a height of 0; otherwise the form's own
    // resize, then the controls placed for the width gained since realize
    // (each placement from the places taken then, so resizes never add up).
    void SetSize(OV::UIA::Size size) override;
    // The tile's own switches report here and nothing happens.
    bool OnControlMessage(int32_t, int32_t, void*) override { return false; }

private:
    // Where the controls were when the tile was realized.
    struct Placement {
        int32_t width = 0;
        int32_t infoLeft = 0;
        int32_t multisSideLeft = 0;
        int32_t multisRight = 0;
        int32_t multisLeft = 0;
        int32_t instrumentsSideLeft = 0;
        int32_t instrumentsRight = 0;
    };

    OV::VGX::Control* background_ = nullptr;
    OV::VGX::Control* frame_ = nullptr;
    OV::VGX::Control* instruments_ = nullptr;
    OV::VGX::Control* multis_ = nullptr;
    OV::VGX::Control* info_ = nullptr;
    OV::VGX::Control* instrumentsSide_ = nullptr;
    OV::VGX::Control* multisSide_ = nullptr;
    Placement placement_;
    bool placed_ = false;
};

class LibraryFormSubFormControl final : public SubFormCtrl<LibraryForm> {
public:
    static OV::VGX::Control* Create() { return new LibraryFormSubFormControl; }
};
