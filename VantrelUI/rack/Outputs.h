#pragma once
// The row of channel strips in the output section: one strip per output of
// the engine, side by side without gaps in a horizontally scrolling form.
// Main outputs and aux channels get strips of their own forms, each with or
// without its four insert rows as the "insertsVisible" preference says. The
// strips are made anew only when an output appears, goes or changes its
// channel count, or when the insert rows are switched; anything else only
// refreshes them. A click selects the main-output strip under it and
// deselects every other.

#include "VantrelUI/controls/SubFormCtrl.h"
#include "vgx/src/Forms/ScrollForm.h"

#include <cstdint>

class Engine;
class OutputChannel;
class OutputModule;

// The strip form for an output of the aux index (-1 a main output).
int32_t StripFormFor(int32_t auxIndex, bool insertsVisible);

// The host of one strip; the row alone makes it, for one output channel.
class OutputChannelSubFormCtrl final : public SubFormCtrl<OutputChannel> {
public:
    explicit OutputChannelSubFormCtrl(int32_t channel) : channel_(channel) {}
    // An "OutputChannel" that shows this control's output channel and
    // takes its size to this control.
    OV::VGX::Form* CreateForm() override;
    int32_t GetChannel() const { return channel_; }

private:
    int32_t channel_;
};

class Outputs final : public OV::VGX::ScrollForm {
public:
    static OV::VGX::Form* Create() { return new Outputs; }

    static constexpr int32_t StripCount = 64;

    // Once: black background and the skinned horizontal bar, always shown.
    void Realize() override;
    // The bars and the strips first; a left press or double click they did
    // not take selects the main-output strip under the point and deselects
    // the others. Never reports such a click as handled.
    bool OnEvent(int32_t code, void* data) override;

    // The strips made to match the engine's outputs (anew when needed,
    // under the hub's lock), laid out and refreshed.
    void Rebuild();
    // Strips in channel order from x = 0, the row and its host as high as
    // the tallest strip with the bar below it.
    void Layout();
    Engine* GetEngine() const;
    OutputChannelSubFormCtrl* GetStrip(int32_t channel) const;

    // The section's controller; set when it is realized.
    OutputModule* owner = nullptr;

private:
    // Whether the strips shown cannot stay: another strip form kind, or a
    // strip whose meters differ from its output's channel count.
    bool NeedsNewStrips(const Engine& engine, bool insertsVisible) const;
    void CreateStrips(const Engine& engine, bool insertsVisible);

    OutputChannelSubFormCtrl* strips_[StripCount] = {};
    bool realized_ = false;
};

// The row's host in the section's form: the row resizes with it, down to
// 10 × 10.
class OutputsSubFormControl final : public SubFormCtrl<Outputs> {
public:
    static OV::VGX::Control* Create() { return new OutputsSubFormControl; }
    OV::VGX::Form* CreateForm() override;
};
