#pragma once
// The multi-stage envelope editor in a window of the headless window
// system: 409 × 121 pixels at (20, 20), so that without the time strip
// the editing area is 401 × 113 from (24, 24): at the default zoom of
// 4 ms per pixel a time t lies at x = 24 + t / 4 and a level l at
// y = 136 − 112 l. Every report the listeners hear is kept.

#include "VantrelUI/controls/ZF3Envelope.h"
#include "tests/VantrelUI/controls/ShownForm.h"
#include "vgx/src/Framework/ControlListener.h"

#include <gtest/gtest.h>

#include <vector>

namespace ZF3EnvelopeTesting {

constexpr int32_t Envelope = 1;

inline const char* const Source = R"(
form 954
size 460 180
background colour 0xFF000000

control 1 ZF3Envelope
    rect 20 20 429 141
)";

struct Heard {
    int32_t message;
    int32_t cause;
    bool withEvent;
    int32_t index;
    bool operator==(const Heard&) const = default;
};

struct Listener : OV::VGX::ControlListener {
    bool OnControlMessage(int32_t, int32_t message, void* record) override
    {
        const auto* report = static_cast<const ZF3EnvelopeReport*>(record);
        heard.push_back({message, report->message, report->event != nullptr, report->index});
        return true;
    }
    std::vector<int32_t> Messages() const
    {
        std::vector<int32_t> messages;
        for (const Heard& entry : heard)
            messages.push_back(entry.message);
        return messages;
    }
    std::vector<Heard> heard;
};

// Three stages: breakpoints at 100, 300 and 600 ms with levels 0.5, 1 and
// 0.25, at (49, 80), (99, 24) and (174, 108).
inline std::vector<EnvelopeStage> ThreeStages()
{
    return {{100.0f, 0.5f, 0.5f, false}, {200.0f, 1.0f, 0.5f, false}, {300.0f, 0.25f, 0.5f, false}};
}

struct EnvelopeEditor : public ShownFormTesting::ShownForm {
    void SetUp() override
    {
        ShownForm::SetUp();
        Show(954, Source);
        envelope = dynamic_cast<ZF3Envelope*>(form->FindControl(Envelope));
        ASSERT_NE(envelope, nullptr);
        envelope->AddListener(&listener);
    }
    // A fresh list of stages, the loop and flags given, the view at its
    // defaults and nothing heard.
    void Load(const std::vector<EnvelopeStage>& stages, int32_t flags = 0, int32_t loopStart = -1,
              int32_t loopEnd = -1)
    {
        while (envelope->GetStageCount() > 0)
            envelope->RemoveStage(0, false);
        for (const EnvelopeStage& stage : stages)
            envelope->AppendStage(stage);
        envelope->SetFlags(flags);
        envelope->UpdateLayout();
        envelope->SetLoopStart(loopStart);
        envelope->SetLoopEnd(loopEnd);
        envelope->SetZoom(4.0);
        envelope->SetScroll(0.0);
        envelope->SetSelected(-1);
        envelope->Invalidate(0);
        Ticks(1);
        listener.heard.clear();
    }
    std::vector<float> Times() const
    {
        std::vector<float> times;
        for (const EnvelopeStage& stage : envelope->GetStages())
            times.push_back(stage.time);
        return times;
    }
    // Long enough after a gesture that the next press is no double click.
    void Pause() { Ticks(15); }
    void RightClick(int32_t x, int32_t y)
    {
        screen->InjectButton(id, 3, true, x, y);
        Ticks(1);
        screen->InjectButton(id, 3, false, x, y);
        Ticks(1);
        Pause();
    }
    // A left drag from one point to another in one move.
    void LeftDrag(int32_t x, int32_t y, int32_t toX, int32_t toY)
    {
        Press(x, y);
        Drag(toX, toY);
        Release(toX, toY);
        Pause();
    }

    ZF3Envelope* envelope = nullptr;
    Listener listener;
};

} // namespace ZF3EnvelopeTesting
