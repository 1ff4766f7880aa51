#pragma once
// The browser's "Engine" tab (form 129): live figures of the engine, read
// on every timer tick while the tab is the browser's current one: the
// memory of the object, sample and voice heaps, the streaming voice memory
// the preferences give, the event records in use, the additional latency,
// and the CPU and streaming load. Two commands: "Restart Engine" compiles
// every script again, "Offline (Bounce) Mode" asks the engine for the
// offline mode, which its next block takes over (the switch then shows the
// mode in effect).

#include "VantrelUI/browser/BrowserView.h"

#include <cstdint>

class Engine;

namespace OV::VGX {
class LabelControl;
class SwitchControl;
}

// Form resource of the view.
constexpr int32_t EngineViewFormId = 129;

// What the view shows, read in one go.
struct EngineFigures {
    int64_t objectTotal = 0, objectUsed = 0;
    int64_t sampleTotal = 0, sampleUsed = 0;
    int64_t voiceTotal = 0, voiceUsed = 0;
    int64_t streamingMemory = 0;
    int32_t noteEvents = 0, controllerEvents = 0;
    float latencyMs = 0.0f;
    float cpuLoad = 0.0f;
    float streamingLoad = 0.0f;
    bool offline = false;
};

class BrowserViewStructure final : public BrowserView {
public:
    static constexpr int32_t Frame = 10, RestartButton = 1001, OfflineSwitch = 1002;
    // The value labels, in the order of the figures shown.
    static constexpr int32_t ValueLabels[12] = {26, 27, 28, 29, 30, 31, 32, 33, 34, 37, 39, 41};
    // The browser's index of this tab (lastBrowserView).
    static constexpr int32_t TabIndex = 3;
    // The event records of each kind.
    static constexpr int32_t NoteEventCapacity = 8192, ControllerEventCapacity = 4096;

    static OV::VGX::Form* Create() { return new BrowserViewStructure; }

    // The timer tick updates the figures while this tab is current.
    bool OnEvent(int32_t code, void* data) override;
    // The frame follows the size; everything else stays.
    void SetSize(OV::UIA::Size size) override;
    void Realize() override;
    void Refresh() override {}
    bool OnControlMessage(int32_t controlId, int32_t message, void* data) override;

    // The figures of the engine and the preferences now.
    static EngineFigures ReadFigures(Engine& engine);
    void ShowFigures(const EngineFigures& figures);
    OV::VGX::LabelControl* GetValueLabel(int32_t index) const { return values_[index]; }

private:
    bool setUp_ = false;
    OV::VGX::Control* frame_ = nullptr;
    OV::VGX::LabelControl* values_[12] = {};
    OV::VGX::SwitchControl* restart_ = nullptr;
    OV::VGX::SwitchControl* offline_ = nullptr;
    int32_t rightMargin_ = 0;
    int32_t bottomMargin_ = 0;
};
