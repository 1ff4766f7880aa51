#pragma once
// A rack slot holding a bank of programs, on one line: the current
// program's number and name with previous and next, the table switch that
// opens the bank in full size, solo and mute, the bank's volume and pan and
// its meters. A program change by MIDI shows on the next tick.

#include "VantrelUI/rack/RackSlotPanel.h"

#include <cstdint>

class InstContainerSmall final : public RackSlotPanel {
public:
    static OV::VGX::Form* Create() { return new InstContainerSmall; }
    InstContainerSmall() { bankView = true; }

    static constexpr int32_t NameField = 6;
    static constexpr int32_t ProgramLabel = 19;

    void Realize() override;
    void Refresh() override;
    // Any address of its slot.
    void OnNotify(const int16_t* address, int32_t kind) override;
    // The current-program watch, then the one-line tick; while the host
    // hides the view every message is taken.
    bool OnEvent(int32_t code, void* data) override;
    bool OnControlMessage(int32_t id, int32_t message, void* record) override;

private:
    bool realized_ = false;
    OV::VGX::LabelControl* program_ = nullptr;
    OV::VGX::TextEditControl* name_ = nullptr;
};
