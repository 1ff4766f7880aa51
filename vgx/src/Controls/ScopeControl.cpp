/*
 * Draws one value per pixel column over a background panel, as a trace, as bars or as both, and
 * reads and writes the control's record. Attach builds the column array and SetRect rebuilds it
 * when the width changes; the owner fills it in between, and Draw hands it to the drawing methods
 * that displayMode asks for. Those methods loop over the range from VisibleColumns, which keeps
 * the index inside both the array and the image. Values are heights above the bottom edge and
 * become rows only while drawing.
 */
#include "vgx/src/Controls/ScopeControl.h"

#include "gp/src/Common/FatalError.h"
#include "vgx/src/Detail/RecordFields.h"
#include "vgx/src/Framework/ControlRegistry.h"

#include <algorithm>

namespace OV::VGX {

namespace {
constexpr uint32_t RecordVersion = 4;
// A window is at most 65535 pixels wide (16-bit sizes on the display), so
// no scope shows more columns; a record's width may ask for 2^31.
constexpr int32_t MaxColumns = 1 << 16;
} // namespace

int32_t ScopeControl::ColumnsFor(const OV::UIA::Rect& rect)
{
    return int32_t(std::clamp<int64_t>(int64_t(rect.right) - rect.left, 0, MaxColumns));
}

std::pair<int32_t, int32_t> ScopeControl::VisibleColumns(const OV::UIA::Image& image) const
{
    const OV::UIA::Rect& rect = GetRect();
    // The negative origin is the control coordinate of the image's first pixel. With origin.x -30,
    // an image width of 50 and rect.left 10, left is 30 and right is 80, which gives columns 20 to
    // 70 if the array is that long.
    int64_t left = -int64_t(image.GetOrigin().x), right = left + image.GetWidth();
    if (image.IsClipping()) {
        left = std::max<int64_t>(left, image.GetClipRect().left);
        right = std::min<int64_t>(right, image.GetClipRect().right);
    }
    // Both limits are needed: SetRect leaves the old array in place while the control is detached,
    // so the width and the array can differ.
    int32_t count = std::min(columnCount_, ColumnsFor(rect));
    return {int32_t(std::clamp<int64_t>(left - rect.left, 0, count)),
            int32_t(std::clamp<int64_t>(right - rect.left, 0, count))};
}

void ScopeControl::ResizeColumns(int32_t count)
{
    count = std::max(count, 0);
    const OV::UIA::Rect& rect = GetRect();
    int32_t middle = int32_t((int64_t(rect.bottom) - rect.top) / 2);
    // A count of 0 still gives a non-null array, so a null columns_ means that the control was
    // never attached.
    auto columns = std::make_unique<int32_t[]>(size_t(count));
    int32_t kept = std::min(count, columns_ != nullptr ? columnCount_ : 0);
    std::copy(columns_.get(), columns_.get() + kept, columns.get());
    std::fill(columns.get() + kept, columns.get() + count, middle);
    columns_ = std::move(columns);
    columnCount_ = count;
}

void ScopeControl::Attach(Form* form)
{
    Control::Attach(form);
    AcquirePanelPicture(background);
    // Dropped first so that ResizeColumns finds nothing to keep and sets every column to the
    // middle.
    columns_.reset();
    ResizeColumns(ColumnsFor(GetRect()));
}

void ScopeControl::Detach()
{
    ReleasePanelPicture(background);
    Control::Detach();
}

void ScopeControl::SetRect(const OV::UIA::Rect& rect)
{
    // ResizeColumns takes the middle from GetRect, so the base gets the new rectangle first. A
    // change of height alone leaves the array and its values as they are.
    Control::SetRect(rect);
    int32_t count = ColumnsFor(rect);
    if (GetOwner() != nullptr && columns_ != nullptr && count != columnCount_)
        ResizeColumns(count);
}

void ScopeControl::Draw(OV::UIA::Image& image)
{
    const OV::UIA::Rect& rect = GetRect();
    background.Draw(image, rect, 0, rect);
    if (columns_ == nullptr)
        return;
    // A trace alone uses colour; over bars it uses traceColour and is drawn last, so that it stays
    // on top. An unknown mode shows just the background.
    switch (displayMode) {
    case ScopeTrace:
        DrawTrace(image, colour);
        break;
    case ScopeBars:
        DrawBars(image);
        break;
    case ScopeBarsAndTrace:
        DrawBars(image);
        DrawTrace(image, traceColour);
        break;
    case ScopeCentredBarsAndTrace:
        DrawCentredBars(image);
        DrawTrace(image, traceColour);
        break;
    default:
        break;
    }
}

void ScopeControl::DrawTrace(OV::UIA::Image& image, uint32_t lineColour) const
{
    const OV::UIA::Rect& rect = GetRect();
    auto [first, end] = VisibleColumns(image);
    auto pointY = [&](int32_t value) {
        // Value 0 is the lowest row: with bottom 100, value 30 lands on row 69. A value that is
        // too high is held to the top row.
        return int32_t(std::clamp<int64_t>(int64_t(rect.bottom) - 1 - value, rect.top, int64_t(rect.bottom) - 1));
    };
    // Column i draws from column i - 1, which may lie just left of the clip.
    for (int32_t i = std::max(first, 1); i < end; ++i) {
        int32_t previous = columns_[size_t(i - 1)], current = columns_[size_t(i)];
        if (previous == -1)
            continue;
        int32_t x = rect.left + i;
        // A value followed by a gap has no line to start, so it becomes a single pixel in its own
        // column.
        if (current == -1)
            image.FillRect(x - 1, pointY(previous), 1, 1, lineColour);
        else
            image.DrawLine(x - 1, pointY(previous), x, pointY(current), lineColour);
    }
}

void ScopeControl::DrawBars(OV::UIA::Image& image) const
{
    const OV::UIA::Rect& rect = GetRect();
    int64_t height = int64_t(rect.bottom) - rect.top;
    auto [first, end] = VisibleColumns(image);
    for (int32_t i = first; i < end; ++i) {
        // In a height of 100, value 150 is held to 99 and its bar fills the full height.
        int64_t value = std::min<int64_t>(columns_[size_t(i)], height - 1);
        if (value == 0 || value + 1 <= 0)
            continue;
        image.DrawVerticalLine(rect.left + i, ClampToInt32(rect.bottom - value - 1), ClampToInt32(value + 1), colour);
    }
}

void ScopeControl::DrawCentredBars(OV::UIA::Image& image) const
{
    const OV::UIA::Rect& rect = GetRect();
    int64_t height = int64_t(rect.bottom) - rect.top;
    int64_t middle = height / 2;
    auto [first, end] = VisibleColumns(image);
    for (int32_t i = first; i < end; ++i) {
        // -1 is no value; lower ones would reach below the control.
        if (columns_[size_t(i)] < 0)
            continue;
        int64_t value = std::min<int64_t>(columns_[size_t(i)], height - 1);
        int32_t x = rect.left + i;
        // With top 0, height 100 and middle 50, value 80 fills rows 19 to 49 and value 20 fills
        // rows 50 to 79; 50 itself draws nothing.
        if (value > middle)
            image.DrawVerticalLine(x, ClampToInt32(rect.bottom - value - 1), ClampToInt32(value + middle - height + 1),
                                   colour);
        else if (value < middle)
            image.DrawVerticalLine(x, ClampToInt32(rect.top + middle), ClampToInt32(middle - value), colour);
    }
}

bool ScopeControl::Read(OV::GP::BinaryReader& reader)
{
    if (!Control::Read(reader))
        return false;
    uint32_t version = 0;
    if (!ReadRecordVersion(reader, version, RecordVersion, "ScopeControl_VGX", 210,
                           "Invalid Scope control resource version!"))
        return false;
    switch (version) {
    case 4:
        return ReadWordInto(reader, colour) && ReadWordInto(reader, traceColour) &&
               ReadWordInto(reader, displayMode) && background.Read(reader);
    // Version 3 has one byte for bars or trace. Both modes it can choose draw with colour alone,
    // so traceColour is left as it was.
    case 3: {
        if (!ReadWordInto(reader, colour))
            return false;
        uint8_t bars = reader.ReadUInt8();
        if (!OV::GP::StreamIsGood(reader.GetStream()))
            return false;
        displayMode = bars != 0 ? ScopeBars : ScopeTrace;
        return background.Read(reader);
    }
    case 2:
        if (!ReadWordInto(reader, colour))
            return false;
        traceColour = colour;
        background.SetMode(PanelNone);
        return true;
    // Version 1 has no colour of its own, so colour keeps the value it had.
    case 1:
        traceColour = colour;
        background.SetMode(PanelNone);
        return true;
    default:
        return false;
    }
}

bool ScopeControl::Write(OV::GP::BinaryWriter& writer)
{
    if (!Control::Write(writer))
        return false;
    // The order must match case 4 of Read. A control read from an older record is written as
    // version 4.
    writer.WriteUInt32(RecordVersion);
    writer.WriteUInt32(colour);
    writer.WriteUInt32(traceColour);
    writer.WriteUInt32(uint32_t(displayMode));
    return background.Write(writer);
}

void RegisterScopeControl()
{
    RegisterControlTypeFromGetter(&ScopeControl::TypeName, &ScopeControl::Create);
    RegisterControlType("scope.dll", &ScopeControl::Create);
}

} // namespace OV::VGX
