#pragma once
// One automatable control of the host: it publishes one parameter of the
// instance's synth to the kit. Values move between host and engine through
// the process, not through the control.

#include "platform/rtas/PluginControl.h"

#include <cstdint>
#include <memory>

namespace OV::RTAS {

class NativeProcess;

// The name list and the unit text are copied into buffers of this size.
constexpr int32_t ControlTextBytes = 128;

class NativeControl final : public CProcessControl {
public:
    NativeControl(const ControlInfo& info, NativeProcess* process);

    // The leading decimal number t of the text × 2^31, truncated toward
    // zero and held to the 32-bit range.
    int32_t ConvertStringToValue(const char* text) override;
    // Digits, the point, backspace and the left and right arrows.
    bool IsKeyValid(int32_t key) override;
    // The on text for values from 0 up, else the off text.
    void ConvertValueToString(char* text, int32_t size, int32_t value) override;
    bool CanEditText() override { return true; }
    // Copies the record and its texts (each ControlTextBytes bytes) and
    // takes its default as the value.
    void SetControlInfo(const ControlInfo& info) override;

    NativeProcess* GetProcess() const { return process_; }

private:
    NativeProcess* process_;
    std::unique_ptr<char[]> names_;
    std::unique_ptr<char[]> unit_;
};

} // namespace OV::RTAS
