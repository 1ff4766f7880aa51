#pragma once
// The content of the "DFD" option page: the easy form sets one amount of
// streaming memory and shows the stereo voices it gives; the expert form
// sets the size and the number of channel buffers and shows the memory
// they take; the disabled form says that the streaming library is missing.
// Dragging a selector updates the preference and the texts as it goes;
// the engines take the new memory when the mouse button is released.

#include "vgx/src/Framework/ControlListener.h"
#include "vgx/src/Framework/Form.h"

#include <cstdint>
#include <string>

class OptDFDContentSubFormEasy final : public OV::VGX::Form, public OV::VGX::ControlListener {
public:
    static OV::VGX::Form* Create() { return new OptDFDContentSubFormEasy; }
    static constexpr int32_t MemorySelector = 30, MemoryLabel = 1, VoicesLabel = 2;

    void Realize() override;
    bool OnControlMessage(int32_t id, int32_t message, void* data) override;
    void UpdateLabels(int32_t memoryBytes);

private:
    bool listening_ = false;
};

class OptDFDContentSubFormExpert final : public OV::VGX::Form, public OV::VGX::ControlListener {
public:
    static OV::VGX::Form* Create() { return new OptDFDContentSubFormExpert; }
    static constexpr int32_t SlotSizeSelector = 30, SlotSizeLabel = 1, TotalLabel = 2, SlotCountField = 60;

    void Realize() override;
    bool OnControlMessage(int32_t id, int32_t message, void* data) override;
    void UpdateLabels(int32_t slotBytes, int32_t slotCount);

private:
    bool listening_ = false;
};

class OptDFDContentSubFormDisabled final : public OV::VGX::Form {
public:
    static OV::VGX::Form* Create() { return new OptDFDContentSubFormDisabled; }
};

// The memory of an easy-mode selector position, and back: 12 MiB at 0 to
// 360 MiB at 1, in pages of 4096 bytes.
int32_t EasyMemoryAt(float position);
float EasyMemoryPosition(int32_t bytes);
// The channel buffer size of an expert-mode selector position, and back:
// 24576 bytes at 0 to 393216 at 1, in steps of 6144.
int32_t ChannelSlotSizeAt(float position);
float ChannelSlotSizePosition(int32_t bytes);
// A byte count as the page shows it ("12.00 MB").
std::string ByteSizeText(double bytes);
// Whether a selector's notification is the release of the left button.
bool IsLeftButtonRelease(int32_t message, const void* data);
// The streaming memory of every engine anew, under the wait cursor.
void ReconfigureStreamingEngines();
