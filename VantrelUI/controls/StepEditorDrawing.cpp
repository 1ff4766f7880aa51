// How the step editor draws: the quantisation grid, one column and bar per
// step with a translucent edge for the fraction of a pixel, the centre
// line, the line being drawn and the value text of the gesture.
#include "VantrelUI/controls/PixelMath.h"
#include "VantrelUI/controls/StepEditor.h"
#include "vgx/src/Fields/MidiNoteNames.h"
#include "vgx/src/Detail/RecordFields.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr uint32_t GridColour = 0xFF214A55;
constexpr uint32_t LineColour = 0xFFFF0000;
// Beyond this many levels per unit the grid lines lie closer than a pixel
// on any image: every row they span is drawn at once.
constexpr float MostGridLevels = 65536.0f;

uint32_t WithAlpha(uint32_t colour, uint32_t alpha) { return (colour & 0x00FFFFFFu) | alpha << 24; }

// A pixel position or length held to the 32-bit range.
int32_t Pixels(int64_t number) { return OV::VGX::ClampToInt32(number); }

// The note name of a rounded value of a twelve-level editor: 0 is "C0",
// -12 "C-1" and 12 "C1".
const char* StepNoteName(int32_t semitones)
{
    int64_t note = int64_t(semitones) + 24;
    const char* name = note >= 0 && note <= 127 ? OV::VGX::MidiNoteName(int32_t(note)) : nullptr;
    return name != nullptr ? name : "?";
}

} // namespace

void StepEditor::DrawGrid(OV::UIA::Image& image, const Geometry& g) const
{
    if (!(resolution > 0.0f))
        return;
    int32_t width = OV::VGX::ClampToInt32(g.width);
    auto lineAt = [&](int64_t offset) {
        image.DrawHorizontalLine(g.left, Pixels(g.top + g.height - offset), width, GridColour);
        if (bipolar)
            image.DrawHorizontalLine(g.left, Pixels(g.top + g.height + offset), width, GridColour);
    };
    if (resolution > MostGridLevels) {
        int32_t rows = OV::VGX::ClampToInt32(g.height + 1);
        image.FillRect(g.left, Pixels(g.top), width, rows, GridColour);
        if (bipolar)
            image.FillRect(g.left, Pixels(g.top + g.height), width, rows, GridColour);
        return;
    }
    double spacing = 1.0 / double(resolution);
    int64_t drawn = -1;
    for (double d = spacing; d < 1.0 + spacing; d += spacing) {
        int64_t offset = SaturatingTruncate(d * double(g.height) + 0.5);
        // Lines closer than a pixel fall on one row; it is drawn once.
        if (offset != drawn)
            lineAt(offset);
        drawn = offset;
    }
}

void StepEditor::DrawSteps(OV::UIA::Image& image, const Geometry& g) const
{
    uint32_t column = WithAlpha(barColour, 0x40);
    int32_t columnHeight = OV::VGX::ClampToInt32(int64_t(g.bottom) - g.top);
    int64_t base = g.top + g.height;
    for (int32_t i = 0; i < stepCount; ++i) {
        int64_t from = i * g.width / stepCount;
        int64_t to = std::min((i + 1) * g.width / stepCount, g.width);
        // One pixel between neighbours.
        int32_t w = OV::VGX::ClampToInt32(to - from - 1);
        int32_t x0 = OV::VGX::ClampToInt32(g.left + from);
        if (w <= 0)
            continue;
        image.FillRect(x0, g.top, w, columnHeight, column);
        double scaled = double(values[i]) * double(g.height);
        int64_t c = std::clamp<int64_t>(SaturatingTruncate(scaled), bipolar ? -g.height : 0, g.height);
        double fraction = std::fabs(scaled - std::trunc(scaled));
        uint32_t alpha = uint32_t(std::clamp(SaturatingTruncate(fraction * 255.0), 0, 255));
        uint32_t edge = WithAlpha(barColour, alpha);
        if (c >= 0) {
            image.FillRect(x0, Pixels(base - c), w, Pixels(c), barColour);
            image.DrawHorizontalLine(x0, Pixels(base - c - 1), w, edge);
        } else {
            image.FillRect(x0, Pixels(base), w, Pixels(1 - c), barColour);
            image.DrawHorizontalLine(x0, Pixels(base - c + 1), w, edge);
        }
    }
}

std::string StepEditor::ValueText() const
{
    char text[128];
    bool percent = resolution == 0.0f && valueRange < 1;
    bool ranged = resolution == 0.0f && valueRange >= 1;
    bool notes = resolution == 12.0f;
    auto scaled = [&](float v) { return SaturatingTruncate(double(v) * valueRange); };
    auto rounded = [&](float v) { return RoundHalfAwayToInt32(double(resolution) * v); };
    // Without a point measured the current step and value are another
    // gesture's.
    if (!Measurable())
        return {};
    if (dragMode_ == DragPaint || dragMode_ == DragLineStart) {
        int32_t s = currentStep_;
        float v = currentValue_;
        if (ranged)
            std::snprintf(text, sizeof text, "#%d %d", s, scaled(v));
        else if (percent)
            std::snprintf(text, sizeof text, "#%d %5.2f%%", s, double(v) * 100.0);
        else if (notes)
            std::snprintf(text, sizeof text, "#%d %d [%s]", s, rounded(v), StepNoteName(rounded(v)));
        else
            std::snprintf(text, sizeof text, "#%d %d", s, rounded(v));
        return text;
    }
    if (dragMode_ != DragLineEnd)
        return {};
    int32_t s = 0, e = 0;
    float vs = 0.0f, ve = 0.0f;
    if (!HitTest(lineStart_.x, lineStart_.y, true, s, vs) || !HitTest(lineEnd_.x, lineEnd_.y, true, e, ve))
        return {};
    vs = Quantise(vs);
    ve = Quantise(ve);
    if (ranged)
        std::snprintf(text, sizeof text, "#%d %d - #%d %d", s, scaled(vs), e, scaled(ve));
    else if (percent)
        std::snprintf(text, sizeof text, "#%d %5.2f%% - #%d %5.2f%%", s, double(vs) * 100.0, e, double(ve) * 100.0);
    else if (notes)
        std::snprintf(text, sizeof text, "#%d %d [%s] - #%d %d [%s]", s, rounded(vs), StepNoteName(rounded(vs)), e,
                      rounded(ve), StepNoteName(rounded(ve)));
    else
        std::snprintf(text, sizeof text, "#%d %d - #%d %d", s, rounded(vs), e, rounded(ve));
    return text;
}

void StepEditor::DrawValueText(OV::UIA::Image& image, const Geometry& g)
{
    std::string text = ValueText();
    if (text.empty() || font.object == nullptr)
        return;
    int32_t width = font.object->GetTextWidth(text.c_str(), -1);
    int32_t height = font.object->GetHeight();
    image.FillRect(g.left, g.top, width + 4, height + 4, WithAlpha(textBackgroundColour, 0xA0));
    font.object->DrawText(image, g.left + 2, g.top + 2, width + 2, height, text.c_str());
}

void StepEditor::Draw(OV::UIA::Image& image)
{
    if (inactive || !HasSteps())
        return;
    Geometry g = Measure();
    if (g.width <= 0)
        return;
    // Lines and edges beyond the ends of the range stay inside the editor.
    OV::UIA::ClipScope clip(image, GetRect());
    DrawGrid(image, g);
    DrawSteps(image, g);
    int32_t width = OV::VGX::ClampToInt32(g.width);
    if (bipolar)
        image.DrawHorizontalLine(g.left, Pixels(g.top + g.height), width, centreLineColour);
    if (dragMode_ == DragLineEnd)
        image.DrawLine(lineStart_.x, lineStart_.y, lineEnd_.x, lineEnd_.y, LineColour);
    DrawValueText(image, g);
}
