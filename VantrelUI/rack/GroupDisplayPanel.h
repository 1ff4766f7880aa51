#pragma once
// The status line at the bottom of the editor window: the engine's latest
// status text on the left and, while an instrument is edited, which of its
// groups are selected for editing on the right, kept at the right edge as
// the line widens.

#include "VantrelUI/forms/FormController.h"

#include <cstdint>

namespace OV::VGX {
class LabelControl;
}

// Form resource of the status line.
constexpr int32_t StatusPanelForm = 49;

class GroupDisplayPanel final : public FormController {
public:
    // Controls of form 49.
    static constexpr int32_t StatusTextLabel = 1;
    static constexpr int32_t GroupCaptionLabel = 2;
    static constexpr int32_t GroupTextLabel = 3;
    static constexpr int32_t GroupBackgroundLabel = 21;

    // Once: the right-hand controls' places are kept and the controls
    // hidden; kind 4 notifications.
    void Realize() override;
    // The right-hand controls keep their distance from the right edge.
    void SetSize(OV::UIA::Size size) override;
    // The tick shows a status text the engine marked changed.
    bool OnEvent(int32_t code, void* data) override;
    void Refresh() override { DeferRefreshWhileHidden(); }
    bool OnControlMessage(int32_t, int32_t, void*) override { return false; }
    // The group text anew, whatever the address.
    void OnNotify(const int16_t* address, int32_t kind) override;

    void ShowGroupControls(bool shown);

private:
    OV::VGX::LabelControl* Label(int32_t id);

    bool realized_ = false;
    // Left edges of controls 2, 21 and 3 and the form's width as read.
    int32_t lefts_[3] = {};
    int32_t formWidth_ = 0;
};
