#pragma once
// The rack area of the editor window, below the header strip: from top to
// bottom the master strip, the multi rack, the output section and the
// on-screen keyboard, placed and shown from the view preferences. In the
// mini view the master strip and the outputs stay hidden, the rack fits
// its content and the keyboard sits right below it. The rack's lists are
// rebuilt when the engine's parameter jobs changed the rack (bit 215).

#include "VantrelUI/forms/FormController.h"

#include <cstdint>

class Multi;

namespace OV::VGX {
class SubFormControl;
}

// Form resource of the rack area.
constexpr int32_t RackPanelForm = 142;

class RackPanel final : public FormController {
public:
    // Controls of form 142.
    static constexpr int32_t MultiControl = 1;
    static constexpr int32_t OutputControl = 2;
    static constexpr int32_t MasterControl = 3;
    static constexpr int32_t KeyboardControl = 4;

    // Refreshes the multi rack.
    void Refresh() override;
    bool OnControlMessage(int32_t, int32_t, void*) override { return false; }
    // The timer tick rebuilds the rack's lists after a rack change by a
    // parameter job.
    bool OnEvent(int32_t code, void* data) override;
    // Sets the size and lays the area out.
    void SetSize(OV::UIA::Size size) override;

    // Places and shows the four parts; nothing without a hub. Asks the
    // editor to lay its window out again unless that runs already.
    void Layout();
    // The size the area needs in the mini view: the rack's, with the
    // keyboard's height added when the keyboard shows.
    OV::UIA::Size GetCompactExtent() const;

    Multi* GetMulti() const;
    OV::VGX::SubFormControl* GetPart(int32_t id) const;

private:
    bool layingOut_ = false;
};
