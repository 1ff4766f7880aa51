#pragma once
// The time ruler above the wave editor's waveform: labels in milliseconds,
// seconds or minutes with ten ticks per label step, at the waveform's
// horizontal scale, over the current zone's sample; in the instrument's
// loop edit mode, one scale that ends at the current loop's end over the
// left half and one from the loop's start over the right half, one frame
// per pixel. No mouse handling, no notices. The label step is the first of
// 1, 2, 5 × 10^k ms at which the reference width holds at most 8 steps (4
// per half in the loop view).

#include "VantrelUI/controls/WaveZoneSource.h"
#include "uia/src/graphics/Image.h"
#include "vgx/src/Detail/ResourceRef.h"
#include "vgx/src/Framework/Control.h"
#include "vgx/src/Resources/Font.h"

#include <cstdint>
#include <string>

class SampleTimeScale : public OV::VGX::Control {
public:
    static OV::VGX::Control* Create() { return new SampleTimeScale; }

    void Attach(OV::VGX::Form* form) override;
    void Detach() override;
    void Draw(OV::UIA::Image& image) override;

    // The labels' font (0: none); taken at once when attached.
    void SetFontId(int32_t fontId);
    int32_t GetFontId() const { return font_.id; }

    // The label of time t seconds at a step of step seconds.
    static std::string FormatLabel(double t, double step);
    // The first step of the series 0.001, 0.002, 0.005, 0.01 ... at which
    // span ÷ step is at most the limit; span must be finite.
    static double LabelStep(double span, double limit);

    // Set by the host; the reference width is the viewport's.
    WaveZoneSource source;
    int32_t referenceWidth = 10;

private:
    // For a zone with a sample: its rate factor, sample rate and zoom
    // are usable divisors, and so is the reference width outside the loop
    // view.
    bool HasScale(const Instrument& instrument, const Zone& zone) const;
    // The scale over [left, right) of the area: in the normal view origin
    // is the area's first column, in the loop view the frame at its left
    // edge.
    void DrawScale(OV::UIA::Image& image, const WaveZone& wave, int64_t left, int64_t top, int64_t right,
                   int64_t bottom, double origin, bool loopView);

    OV::VGX::ResourceRef<OV::VGX::Font> font_;
};
