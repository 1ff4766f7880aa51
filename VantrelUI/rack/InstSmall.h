#pragma once
// A rack slot holding one instrument, on one line: its name (edited in
// place), the edit switch that opens it in the editor, the previous and
// next patch of its folder, solo and mute, volume, pan and meters.

#include "VantrelUI/rack/RackSlotPanel.h"

#include <cstdint>

class InstSmall final : public RackSlotPanel {
public:
    static OV::VGX::Form* Create() { return new InstSmall; }

    static constexpr int32_t NameField = 6;
    static constexpr int32_t BackgroundLabel = 7;
    // The line's own background, plain and over the slot's picture, and
    // the remove and size switches over the slot's picture.
    static constexpr int32_t PlainBackground = 262;
    static constexpr int32_t SkinnedBackground = 840;
    static constexpr int32_t PlainRemovePicture = 258;
    static constexpr int32_t PlainSizePicture = 259;
    static constexpr int32_t SkinnedRemovePicture = 882;
    static constexpr int32_t SkinnedSizePicture = 883;

    void Realize() override;
    void Refresh() override;
    // Its own address only.
    void OnNotify(const int16_t* address, int32_t kind) override;
    // The one-line tick; while the host hides the view every message is
    // taken.
    bool OnEvent(int32_t code, void* data) override;
    // The common listener, then the name and the edit switch.
    bool OnControlMessage(int32_t id, int32_t message, void* record) override;

    // The slot's own header picture (picture >= 0) behind the line, or
    // the plain look (-1); the remove and size switches follow.
    void ApplySlotPicture(int32_t picture);

    OV::VGX::LabelControl* GetBackground() const { return background_; }

private:
    bool realized_ = false;
    OV::VGX::TextEditControl* name_ = nullptr;
    OV::VGX::LabelControl* background_ = nullptr;
};
