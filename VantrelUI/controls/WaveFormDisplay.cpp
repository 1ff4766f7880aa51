/*
 * Paints the sample view in layers and looks after the font, timer and column buffer the painting
 * needs. Draw resolves the zone afresh, cuts the repaint to the columns the buffer can hold, then
 * has RequestColumns fill columns_ with peaks and DrawWaveform draw them. Loop bands, sample
 * markers and slices follow on top, clipped to the wave band; the loop view takes a path of its
 * own instead. columns_ is shared by every request and overwritten each time, so a request must be
 * drawn before the next one is made.
 */
#include "VantrelUI/controls/WaveFormDisplay.h"

#include "VantrelUI/controls/DottedLines.h"
#include "dsp/src/SaturatingCast.h"
#include "engine/core/Engine.h"
#include "engine/core/WaveformPeakRequest.h"
#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "gp/src/Screen/CursorScope.h"
#include "samples/core/Sample.h"
#include "vgx/src/Framework/ControlCursor.h"
#include "vgx/src/Framework/Form.h"
#include "vgx/src/Resources/FontLibrary.h"

#include <algorithm>
#include <span>

namespace {

constexpr uint32_t CurveColour = 0xFF95D4DC;
constexpr uint32_t CentreLineColour = 0xFF59959E;
constexpr uint32_t LoopColour = 0x60F4AE44, SelectedLoopColour = 0xA0F4AE44;
constexpr uint32_t StartColour = 0xFF00C400, EndColour = 0xFFC40000;
constexpr uint32_t SliceColour = 0xFF0000FF, KeptSliceColour = 0xFF808080, HighlightedSliceColour = 0xFFFFFF00;
constexpr uint32_t LoopEndShadeColour = 0x40FFFFFF, SeamColour = 0x80FFFFFF;
// How far a marker's flag reaches beside its line.
constexpr int64_t FlagReach = 10;

// RequestColumns hands the buffer to the engine as plain floats, so padding or another member in
// WaveColumn would shift the pairs.
static_assert(sizeof(WaveColumn) == 2 * sizeof(float), "a column is the engine's {minimum, maximum} pair");

// Pins a coordinate at the end of the 32-bit range, where a plain cast would wrap it to the other
// side of the view.
int32_t Hold(int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

OV::UIA::Rect MakeRect(int64_t left, int64_t top, int64_t right, int64_t bottom)
{
    return {Hold(left), Hold(top), Hold(right), Hold(bottom)};
}

// A horizontal span cut to the visible columns (one beyond each side, so
// that nothing that shows changes); false when nothing of it shows.
bool CutToArea(const OV::UIA::Rect& area, int64_t& from, int64_t& to)
{
    // After the cut both ends lie close to the area, so the caller can narrow them to 32 bits.
    // With an area of 0 to 200, a span from -5000 to 90 becomes -1 to 90.
    from = std::max<int64_t>(from, int64_t(area.left) - 1);
    to = std::min<int64_t>(to, int64_t(area.right) + 1);
    return from < to;
}

} // namespace

WaveFormDisplay::~WaveFormDisplay()
{
    // The form may still name this display as the owner of the cursor; it has to let go before the
    // object is gone.
    if (OV::VGX::Form* form = GetOwner(); form != nullptr && form->GetCursorControl() == this)
        form->ResetCursor();
}

void WaveFormDisplay::Attach(OV::VGX::Form* form)
{
    Control::Attach(form);
    if (form == nullptr)
        return;
    // Without a library the font object stays null and the markers are drawn without their
    // letters.
    if (OV::VGX::FontLibrary* library = form->GetFontLibrary())
        font_.Acquire(*library, form->GetResourceFlag());
    // Every tick: the delayed double-click notice counts them.
    StartTimer(0, 0);
}

void WaveFormDisplay::Detach()
{
    // The timer and the font are given back through the owning form, so this comes before the base
    // class detaches.
    if (OV::VGX::Form* form = GetOwner()) {
        StopTimer(0);
        font_.Release(form->GetFontLibrary());
    }
    // A drag in progress is only forgotten here: unlike CancelDrag, this sends no closing edit and
    // no undo step to the engine.
    dragMode_ = DragNone;
    Control::Detach();
}

void WaveFormDisplay::SetFontId(int32_t fontId)
{
    OV::VGX::Form* form = GetOwner();
    font_.Switch(fontId, form != nullptr ? form->GetFontLibrary() : nullptr,
                 form != nullptr ? form->GetResourceFlag() : 0);
    Invalidate(0);
}

void WaveFormDisplay::SetColumnCapacity(int32_t columns)
{
    // A negative width counts as 0, and with no capacity Draw paints nothing. The buffer is sized
    // for the full channel limit, so a change of sample needs no new one: 800 columns take 12800
    // pairs.
    capacity_ = std::max(columns, 0);
    columns_.assign(size_t(capacity_) * MaxChannels, WaveColumn{});
}

int64_t WaveFormDisplay::PixelOf(const WaveZone& wave, int64_t position) const
{
    // The result stays 64-bit because a position far outside the view can exceed a 32-bit
    // coordinate; callers test or cut it before narrowing.
    return int64_t(GetRect().left) + wave.PixelOf(position);
}

// Fills the start of columns_ with one lane per channel, packed at a stride of the requested
// columns, not of the capacity: with 300 columns, channel 1 starts at index 300. DrawWaveform must
// therefore be given the same column count. It also repeats the capacity and channel limits, so a
// request refused for those is not drawn from old data.
bool WaveFormDisplay::RequestColumns(const WaveZone& wave, int32_t firstFrame, int32_t columns)
{
    const int32_t channels = std::max(wave.sample->channelCount, 1);
    if (columns <= 0 || columns > capacity_ || channels > MaxChannels)
        return false;
    // A pair the engine leaves unwritten stays {0, 0} and draws as a single row at the centre, not
    // as a peak from an earlier request.
    std::fill_n(columns_.begin(), size_t(columns) * size_t(channels), WaveColumn{});
    WaveformPeakRequest request;
    request.address = wave.address;
    request.zone = wave.zoneIndex;
    request.firstFrame = firstFrame;
    request.columns = columns;
    request.framesPerColumn = wave.InLoopView() ? 1 : wave.framesPerPixel;
    request.peaks = reinterpret_cast<float*>(columns_.data());
    return wave.engine->GetZoneWaveformPeaks(request) == 0;
}

void WaveFormDisplay::Draw(OV::UIA::Image& image)
{
    WaveZone wave;
    if (!ResolveWaveZone(source, wave))
        return;
    const OV::UIA::Rect& rect = GetRect();
    const OV::UIA::Rect area = VisibleArea(image);
    int64_t left = std::max(area.left, rect.left), right = std::min(area.right, rect.right);
    // RequestColumns refuses a request wider than the buffer outright, so the excess columns are
    // given up here and the rest still show.
    right = std::min<int64_t>(right, left + capacity_);
    if (left >= right || rect.top >= rect.bottom)
        return;
    // Only the columns are cut to the repaint. The full height is kept because DrawWaveform
    // derives the amplitude from it, and a partial repaint would otherwise change the scale.
    const OV::UIA::Rect paint = MakeRect(left, rect.top, right, rect.bottom);
    // The markers are placed by PixelOf, whose scale does not apply to the loop view, so this path
    // ends before them.
    if (wave.InLoopView()) {
        DrawLoopView(image, wave, paint);
        return;
    }
    const int32_t columns = int32_t(right - left);
    // The first column's frame follows from its distance to the control's left edge: at 64 frames
    // per pixel, a repaint starting 100 columns in begins at frame 6400. Beyond the 32-bit range
    // the wave is skipped, but the marks are still drawn.
    const int64_t firstFrame = (left - rect.left) * int64_t(wave.framesPerPixel);
    if (firstFrame <= INT32_MAX) {
        RequestColumns(wave, int32_t(firstFrame), columns);
        DrawWaveform(image, wave, paint, columns, 0);
    }
    const int64_t markTop = int64_t(rect.top) + waveOffset;
    const OV::UIA::Rect marks = MakeRect(left, markTop, right, markTop + waveHeight);
    OV::UIA::ClipScope scope(image, marks);
    DrawLoops(image, wave, marks);
    DrawSampleMarkers(image, wave, marks);
    DrawSlices(image, wave, marks);
}

// Draws the lanes that the latest RequestColumns left in columns_, the first column at rect.left.
// A colour of 0 selects the normal curve colour.
void WaveFormDisplay::DrawWaveform(OV::UIA::Image& image, const WaveZone& wave, const OV::UIA::Rect& rect,
                                   int32_t columns, uint32_t colour)
{
    if (colour == 0)
        colour = CurveColour;
    const int32_t channels = std::max(wave.sample->channelCount, 1);
    if (channels > MaxChannels || columns > capacity_)
        return;
    // Lanes are separated by two rows: a waveHeight of 100 with two channels gives lanes of 49
    // rows, and 49 + 2 + 49 fills the 100.
    const int64_t laneHeight = (int64_t(waveHeight) + 2) / channels - 2;
    // The amplitude comes from the control's height, not from waveHeight, so a wave can be taller
    // than its lane and is then cropped by the lane's clip.
    const int64_t amplitude = (int64_t(rect.bottom) - rect.top + 2) / channels - 2;
    const float half = float(amplitude) * 0.5f;
    int64_t laneTop = int64_t(rect.top) + waveOffset;
    for (int32_t c = 0; c < channels; ++c, laneTop += laneHeight + 2) {
        OV::UIA::ClipScope scope(image, MakeRect(rect.left, laneTop, rect.right, laneTop + laneHeight));
        const OV::UIA::Rect area = VisibleArea(image);
        if (area.IsEmpty())
            continue;
        // For a control at row 0, 200 rows high, with waveHeight 100, waveOffset 50 and two
        // channels, the lanes start at rows 50 and 101 and half is 49.5. The centres come to 74.5
        // and 125.5, the middle of each lane, and are truncated to 74 and 125.
        const double centreRow = double(half) + double(laneTop - int64_t(waveOffset) / channels);
        // Converting a double outside the integer's range is undefined; these bounds fit 64 bits
        // and still lie beyond any 32-bit row.
        const int64_t centre = int64_t(std::clamp(centreRow, -4.0e9, 4.0e9));
        if (centre >= area.top && centre < area.bottom)
            image.DrawHorizontalLine(area.left, int32_t(centre), area.right - area.left, CentreLineColour);
        const std::span<const WaveColumn> lane(columns_.data() + size_t(c) * size_t(columns), size_t(columns));
        DrawWaveColumns(image, rect.left, centre, half, lane, colour);
    }
}

void WaveFormDisplay::DrawLoops(OV::UIA::Image& image, const WaveZone& wave, const OV::UIA::Rect& rect)
{
    const OV::UIA::Rect area = VisibleArea(image);
    for (int32_t i = 0; i < Zone::LoopCount; ++i) {
        const SampleLoop& loop = wave.zone->loops[i];
        // HitTest passes over the same modes, so a loop without a band cannot be grabbed either.
        if (loop.mode <= 2)
            continue;
        int64_t x0 = PixelOf(wave, loop.loopStart);
        int64_t x1 = PixelOf(wave, int64_t(loop.loopStart) + loop.loopLength);
        if (!(x0 < x1 && x1 > rect.left && x0 < rect.right) || !CutToArea(area, x0, x1))
            continue;
        const uint32_t colour = i == wave.zone->selectedLoopIdx ? SelectedLoopColour : LoopColour;
        image.FillRect(int32_t(x0), rect.top, int32_t(x1 - x0), rect.bottom - rect.top, colour);
    }
}

void WaveFormDisplay::DrawSampleMarkers(OV::UIA::Image& image, const WaveZone& wave, const OV::UIA::Rect& rect)
{
    const OV::UIA::Rect area = VisibleArea(image);
    const int32_t top = rect.top, bottom = rect.bottom, height = bottom - top;
    const int64_t start = PixelOf(wave, wave.zone->playStart);
    // sampleEnd is an offset from the sample's length: with 1000 frames, 0 puts the marker on
    // frame 999 and -100 on frame 899. HitTest uses the same sum and must stay in step.
    const int64_t end = PixelOf(wave, int64_t(wave.zone->sampleEnd) + wave.sample->frameCount - 1);
    // The margin keeps a flag visible when its line lies just outside the repaint, and the test
    // also makes the cast to 32 bits lossless.
    if (start >= int64_t(area.left) - FlagReach && start <= int64_t(area.right) + FlagReach) {
        const int32_t x = int32_t(start);
        image.DrawVerticalLine(x, top, height, StartColour);
        image.FillRect(x + 1, top, 7, 10, StartColour);
        image.DrawVerticalLine(x + 8, top + 1, 8, StartColour);
        image.DrawVerticalLine(x + 9, top + 2, 6, StartColour);
        if (font_.object != nullptr)
            font_.object->DrawText(image, x + 1, top, 9, 9, "s");
    }
    if (end >= int64_t(area.left) - FlagReach && end <= int64_t(area.right) + FlagReach) {
        const int32_t x = int32_t(end);
        image.DrawVerticalLine(x, top, height, EndColour);
        // The end flag sits at the bottom and points left, the start flag at the top and points
        // right, so both can be told apart when the markers are close. HitTest looks for them in
        // these corners.
        image.FillRect(x - 7, bottom - 10, 7, 10, EndColour);
        image.DrawVerticalLine(x - 8, bottom - 9, 8, EndColour);
        image.DrawVerticalLine(x - 9, bottom - 8, 6, EndColour);
        if (font_.object != nullptr)
            font_.object->DrawText(image, x - 7, bottom - 10, 9, 9, "e");
    }
}

void WaveFormDisplay::DrawSlices(OV::UIA::Image& image, const WaveZone& wave, const OV::UIA::Rect& rect)
{
    const SliceList& list = wave.zone->slices.markers;
    if (!list.Exists())
        return;
    const int32_t count = list.GetCount();
    const int64_t sampleStart = wave.zone->playStart;
    // This is one past the last frame, one more than the position of the end marker.
    const int64_t sampleEnd = int64_t(wave.zone->sampleEnd) + wave.sample->frameCount;
    // A slice about to be added takes one extra turn after the stored ones: with three stored
    // slices it is i = 3, and the list is not asked for that index.
    const int32_t last = pendingSlice_ >= 0 ? count : count - 1;
    for (int32_t i = 0; i <= last; ++i) {
        const bool pending = i == count;
        const int64_t position = pending ? pendingSlice_ : list.GetPosition(i);
        const uint32_t flags = pending ? 0 : list.GetValue(i);
        // SliceAt leaves out the same slices, so the mouse finds none that is not drawn.
        if (position == sampleStart || position == sampleEnd || (flags & 2) != 0)
            continue;
        const int64_t x = PixelOf(wave, position);
        if (x < rect.left || x > rect.right)
            continue;
        const uint32_t colour = pending || i == hoveredSlice_ ? HighlightedSliceColour
                                : (flags & 1) != 0            ? KeptSliceColour
                                                              : SliceColour;
        image.DrawVerticalLine(int32_t(x), rect.top, rect.bottom - rect.top, colour);
        // The flag is a triangle to the left of the line, five pixels wide in the top row and one
        // pixel wide in the fifth.
        for (int32_t n = 5; n >= 1; --n)
            image.DrawHorizontalLine(int32_t(x) - n, rect.top + 5 - n, n, colour);
    }
}

// The left half shows the frames that end at the loop end, its last column
// the loop's last frame, however little of it a repaint covers; the right
// half the frames from the loop start, and over them, faintly, the frames
// that follow the loop end. Both stop where the sample does.
void WaveFormDisplay::DrawLoopView(OV::UIA::Image& image, const WaveZone& wave, const OV::UIA::Rect& dirty)
{
    const OV::UIA::Rect& rect = GetRect();
    const SampleLoop& loop = wave.zone->loops[wave.zone->selectedLoopIdx];
    // With an odd width the two halves leave the last column without a wave: 401 columns give 200
    // on each side.
    const int64_t half = (int64_t(rect.right) - rect.left) / 2;
    const int64_t middle = int64_t(rect.left) + half;
    const double rate = wave.rateFactor;
    // Zone positions are scaled to frames and rounded: at a rate of 0.5, position 1001 becomes
    // frame 501. The total below uses the same scale, so the two can be compared.
    auto frameOf = [&](int64_t position) { return int64_t(SaturatingTruncate(double(position) * rate + 0.5)); };
    const int64_t loopEnd = frameOf(int64_t(loop.loopStart) + loop.loopLength);
    const int64_t loopStart = frameOf(loop.loopStart);
    const int64_t total = SaturatingTruncate(rate * double(uint32_t(wave.sample->frameCount)));

    auto draw = [&](int64_t left, int64_t right, int64_t first, uint32_t colour) {
        // Frames before the sample's start have no columns: a first frame of -30 at x = 100
        // becomes frame 0 at x = 130.
        if (first < 0) {
            left -= first;
            first = 0;
        }
        // Stops at the sample's end: with 1000 frames in total and a first frame of 990, ten
        // columns remain. A start past the end leaves an empty span.
        right = std::min(right, left + std::max<int64_t>(total - first, 0));
        if (left >= right || first > INT32_MAX)
            return;
        const int32_t columns = int32_t(right - left);
        RequestColumns(wave, int32_t(first), columns);
        DrawWaveform(image, wave, MakeRect(left, rect.top, right, rect.bottom), columns, colour);
    };
    const int64_t leftFrom = std::max<int64_t>(dirty.left, rect.left), leftTo = std::min<int64_t>(dirty.right, middle);
    // Counting back from the seam keeps a partial repaint aligned: with the middle at 200, the
    // loop end at 5000 and a repaint from 150, the first frame is 4950 and column 199 shows frame
    // 4999.
    if (leftFrom < leftTo)
        draw(leftFrom, leftTo, loopEnd - (middle - leftFrom), 0);
    const int64_t rightFrom = std::max<int64_t>(dirty.left, middle);
    const int64_t rightTo = std::min<int64_t>(dirty.right, middle + half);
    if (rightFrom < rightTo) {
        // The loop start must be drawn first, since the frames after the loop end are laid over it
        // for comparison. Each call refills columns_.
        draw(rightFrom, rightTo, loopStart + (rightFrom - middle), 0);
        draw(rightFrom, rightTo, loopEnd + (rightFrom - middle), LoopEndShadeColour);
    }
    // The seam comes last so that the wave drawn in the middle column does not cover it.
    if (middle >= dirty.left && middle < dirty.right)
        image.DrawVerticalLine(int32_t(middle), rect.top, rect.bottom - rect.top, SeamColour);
}
