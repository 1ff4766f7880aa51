/*
 * Draws a time ruler, ticks with labels, for the master zone's sample. Draw finds the zone, paints
 * the background and hands DrawScale one stretch, or in loop view two that meet in the middle.
 * DrawScale turns pixels into seconds, lets LabelStep choose a round distance between labels and
 * walks to the right edge, with FormatLabel writing each text. HasScale must pass before a
 * sample's scale is drawn, since the walk divides by the rate, the zoom and the width.
 */
#include "VantrelUI/controls/SampleTimeScale.h"

#include "VantrelUI/controls/DottedLines.h"
#include "dsp/src/SaturatingCast.h"
#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "samples/core/Sample.h"
#include "vgx/src/Framework/Form.h"
#include "vgx/src/Resources/FontLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr uint32_t BackgroundColour = 0xFF59959E;
constexpr uint32_t TickColour = 0xFF00161A;
constexpr double NormalLimit = 8.0, LoopViewLimit = 4.0;
constexpr int32_t TicksPerLabel = 10;

// Refuses zero, negative, infinite and not-a-number values alike.
bool UsableDivisor(double value) { return std::isfinite(value) && value > 0.0; }

int32_t Hold(double value) { return SaturatingTruncate(value); }

} // namespace

void SampleTimeScale::Attach(OV::VGX::Form* form)
{
    Control::Attach(form);
    if (form != nullptr)
        if (OV::VGX::FontLibrary* library = form->GetFontLibrary())
            font_.Acquire(*library, form->GetResourceFlag());
}

void SampleTimeScale::Detach()
{
    if (OV::VGX::Form* form = GetOwner())
        font_.Release(form->GetFontLibrary());
    Control::Detach();
}

void SampleTimeScale::SetFontId(int32_t fontId)
{
    OV::VGX::Form* form = GetOwner();
    font_.Switch(fontId, form != nullptr ? form->GetFontLibrary() : nullptr,
                 form != nullptr ? form->GetResourceFlag() : 0);
    Invalidate(0);
}

// Finds the first step of the series 0.001, 0.002, 0.005, 0.01 and so on that divides the span
// into no more than limit parts. The three factors multiply to 10, which keeps the steps round. A
// span of 0.1 s with limit 8 gives 10 parts at 0.01 and 5 at 0.02, so 0.02 is returned.
double SampleTimeScale::LabelStep(double span, double limit)
{
    static constexpr double Factors[] = {2.0, 2.5, 2.0};
    double step = 0.001;
    for (int32_t i = 0; span / step > limit; ++i)
        step *= Factors[i % 3];
    return step;
}

std::string SampleTimeScale::FormatLabel(double t, double step)
{
    // The thresholds are single-precision values: a step of exactly 5 ms
    // lies above the first, one of 50 ms not above the second.
    const double fine = double(0.005f), coarse = double(0.05f);
    char text[64];
    if (t < 0.5) {
        std::snprintf(text, sizeof text, "%.1fms", t * 1000.0);
    } else if (t >= 60.0) {
        // At 75.25 s, a step of 0.02 gives 1m15.25s and a step of 1 gives 1m15s.
        const int32_t minutes = Hold(t / 60.0);
        const float seconds = float(t) - float(60.0 * minutes);
        if (step <= coarse)
            std::snprintf(text, sizeof text, "%dm%.2fs", minutes, double(seconds));
        else if (step > 0.5)
            std::snprintf(text, sizeof text, "%dm%ds", minutes, Hold(double(seconds)));
        else
            std::snprintf(text, sizeof text, "%dm%.1fs", minutes, double(seconds));
    } else if (step < fine) {
        // Finer steps get more decimals, so that neighbouring labels differ: 0.512s for a step of
        // 0.002, 0.52s for 0.02 and 0.6s for 0.2.
        std::snprintf(text, sizeof text, "%.3fs", t);
    } else if (step > coarse) {
        std::snprintf(text, sizeof text, "%.1fs", t);
    } else {
        std::snprintf(text, sizeof text, "%.2fs", t);
    }
    return text;
}

// The zone must have a sample; the caller checks that. Loop view measures its own halves, so only
// the normal view needs referenceWidth.
bool SampleTimeScale::HasScale(const Instrument& instrument, const Zone& zone) const
{
    return UsableRateFactor(zone.sample->fileFramesPerStoredFrame) && UsableDivisor(double(zone.sample->sampleRate)) &&
           UsableDivisor(double(zone.zoomScaleX)) && (ShowsLoopView(instrument, zone) || referenceWidth > 0);
}

void SampleTimeScale::Draw(OV::UIA::Image& image)
{
    const OV::UIA::Rect& rect = GetRect();
    const OV::UIA::Rect area = VisibleArea(image);
    const int32_t x0 = std::max(area.left, rect.left), x1 = std::min(area.right, rect.right);
    if (x0 >= x1 || rect.top >= rect.bottom)
        return;
    image.FillRect(x0, rect.top, x1 - x0, rect.bottom - rect.top, BackgroundColour);
    Engine* engine = nullptr;
    int32_t address = -1;
    Instrument* instrument = ResolveWaveInstrument(source, engine, address);
    if (instrument == nullptr || instrument->masterZoneIdx < 0)
        return;
    const Zone* zone = instrument->GetZone(instrument->masterZoneIdx);
    if (zone == nullptr)
        return;
    // A zero or broken rate, zoom or width leaves no scale to draw: the
    // label walk would never end. The ruler keeps its background alone.
    if (zone->sample != nullptr && !HasScale(*instrument, *zone))
        return;
    // Reached by a zone without a sample too, which therefore shows the background and this line
    // but no ticks.
    image.DrawHorizontalLine(x0, rect.bottom - 1, x1 - x0, TickColour);
    WaveZone wave;
    if (!ResolveWaveZone(source, wave))
        return;
    if (wave.InLoopView()) {
        const SampleLoop& loop = wave.zone->loops[wave.zone->selectedLoopIdx];
        const int64_t half = (int64_t(rect.right) - rect.left) / 2;
        const int64_t middle = rect.left + half;
        const double loopEnd = double(loop.loopStart) + double(loop.loopLength);
        // In loop view one pixel is one frame, and the loop's end meets its start in the middle.
        // With start 1000, length 500 and half 200, the left half shows frames 1300 to 1500 and
        // the right half 1000 to 1200.
        DrawScale(image, wave, rect.left, rect.top, middle, rect.bottom, loopEnd - double(half), true);
        DrawScale(image, wave, middle, rect.top, middle + half, rect.bottom, double(loop.loopStart), true);
    } else {
        DrawScale(image, wave, x0, rect.top, x1, rect.bottom, double(x0 - rect.left), false);
    }
}

// The origin is the distance of the left edge from time zero, in pixels at the scale in use; in
// loop view that equals frames.
void SampleTimeScale::DrawScale(OV::UIA::Image& image, const WaveZone& wave, int64_t left, int64_t top,
                                int64_t right, int64_t bottom, double origin, bool loopView)
{
    if (left >= right)
        return;
    OV::UIA::ClipScope scope(image, {int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)});
    const double rateFactor = wave.sample->fileFramesPerStoredFrame;
    const double sampleRate = double(wave.sample->sampleRate);
    const double zoom = double(wave.zone->zoomScaleX);
    const double framesPerPixel = loopView ? 1.0 : zoom / rateFactor;
    // The normal view takes referenceWidth, not the stretch being painted, so a partial repaint
    // chooses the same label step as a full one.
    const double width = loopView ? double(right - left) : double(referenceWidth);
    const double limit = loopView ? LoopViewLimit : NormalLimit;
    const double secondsPerFrame = 1.0 / sampleRate;
    // For example, 800 pixels at 100 frames each and 48000 Hz span 1.67 s. The step becomes 0.5 s,
    // which is 240 pixels, with a tick every 24.
    const double span = width * framesPerPixel * secondsPerFrame;
    if (!UsableDivisor(framesPerPixel) || !UsableDivisor(width) || !UsableDivisor(span))
        return;
    const double step = LabelStep(span, limit);
    const double pixelsPerStep = width / (span / step);
    const double tickStep = 0.1 * pixelsPerStep;
    // The walk ends only because x grows, so a tick distance of zero must not get through.
    if (!UsableDivisor(tickStep))
        return;

    const int64_t ruler = GetRect().left;
    // Starts on a whole step, for a positive origin at or before the left edge, so a label that
    // begins outside still shows its tail. In the example above, origin 500 is 1.04 s, so t starts
    // at 1.0 and x 480 pixels from the ruler's left.
    double t = std::trunc(origin * framesPerPixel * secondsPerFrame / step) * step;
    double x = loopView ? double(left) + (sampleRate * t - origin) : double(ruler) + sampleRate * t / framesPerPixel;
    const int32_t labelTop = int32_t(top) + 1, labelHeight = int32_t(bottom - top) - 2;
    const double end = double(right);
    for (;;) {
        if (font_.object != nullptr) {
            const std::string label = FormatLabel(t, step);
            font_.object->DrawText(image, Hold(x + 2.0), labelTop, 1000, labelHeight, label.c_str());
        }
        // Time advances by a whole step here, and x by ten tick distances in the inner loop, so
        // the two agree again at the next label.
        t += step;
        if (x > end)
            return;
        for (int32_t j = 0; j < TicksPerLabel; ++j) {
            // Ticks end at the bottom and differ at the top: on a ruler 20 pixels high the label
            // tick is 16 long, the middle one 14 and the others 10.
            const int32_t inset = j == 0 ? 4 : j == 5 ? 6 : 10;
            image.DrawVerticalLine(Hold(x), int32_t(top) + inset, int32_t(bottom - top) - inset, TickColour);
            x += tickStep;
            if (x > end)
                return;
        }
    }
}
