// How the surround editor draws: the dotted square of the panned area, the
// speakers with their labels, the sources with their numbers, and a marker
// at the default position of every source moved away from it.
#include "VantrelUI/controls/DottedLines.h"
#include "VantrelUI/controls/PixelMath.h"
#include "VantrelUI/controls/SurroundEditor.h"
#include "vgx/src/Detail/RecordFields.h"

#include <cstdlib>
#include <string>

namespace {

constexpr uint32_t AreaColour = 0xFF2C4F55;
// A source closer to its default position than this shows no marker.
constexpr int64_t MarkerDistance = 3;

} // namespace

void SurroundEditor::DrawArea(OV::UIA::Image& image, const Field& field) const
{
    // The area is centred in the field. At scale 0.5 a field 174 wide gives an area of 87 that
    // starts 43 pixels in, with its left line at 42.
    int64_t width = SaturatingTruncate(double(areaScale) * double(field.width));
    int64_t height = SaturatingTruncate(double(areaScale) * double(field.height));
    // The lines lie one pixel outside the area.
    int64_t left = field.left + (field.width - width) / 2 - 1;
    int64_t top = field.top + (field.height - height) / 2 - 1;
    // Both ends of a line are counted: with the left line at 42 and a width of 87, the right line
    // is at 130, and the horizontal lines are 89 long so that they reach both corners.
    int64_t right = left + width + 1, bottom = top + height + 1;
    using OV::VGX::ClampToInt32;
    DrawDottedHorizontalLine(image, ClampToInt32(left), ClampToInt32(top), width + 2, AreaColour);
    DrawDottedHorizontalLine(image, ClampToInt32(left), ClampToInt32(bottom), width + 2, AreaColour);
    DrawDottedVerticalLine(image, ClampToInt32(left), ClampToInt32(top), height + 2, AreaColour);
    DrawDottedVerticalLine(image, ClampToInt32(right), ClampToInt32(top), height + 2, AreaColour);
}

void SurroundEditor::DrawLabel(OV::UIA::Image& image, OV::VGX::Font* font, const OV::UIA::Rect& box, int32_t shift,
                               const std::string& text) const
{
    if (font == nullptr)
        return;
    int32_t width = font->GetTextWidth(text.c_str(), -1), height = font->GetHeight();
    // Text wider than the box makes the offset negative and sticks out about equally on both
    // sides.
    int64_t x = box.left + (int64_t(box.right) - box.left - width) / 2 + shift;
    int64_t y = box.top + (int64_t(box.bottom) - box.top - height) / 2;
    using OV::VGX::ClampToInt32;
    font->DrawText(image, ClampToInt32(x), ClampToInt32(y), width + 1, height, text.c_str());
}

void SurroundEditor::Draw(OV::UIA::Image& image)
{
    // Everything below is cut to the control until the function returns. The order of the loops
    // decides what covers what: speakers lie over the area lines, sources over speakers, and
    // markers over both.
    OV::UIA::ClipScope clip(image, GetRect());
    Field field = Measure();
    DrawArea(image, field);

    const OV::UIA::Image* speaker = speakerPicture.object;
    for (int32_t i = 0; i < Speakers(); ++i) {
        // A hidden speaker keeps its place in the numbering: with the second one hidden, the third
        // still shows 3.
        if (!speakerShown[i])
            continue;
        // Without a speaker picture the box has no size, and the label is centred on the corner
        // point itself.
        OV::UIA::Rect box = PictureRect(field, speakerX[i], speakerY[i], speaker);
        if (speaker != nullptr)
            image.DrawFrame(box.left, box.top, *speaker, 0);
        // Labels sit one pixel right of the picture's centre.
        DrawLabel(image, speakerFont.object, box, 1,
                  speakerNames[i].empty() ? std::to_string(i + 1) : speakerNames[i]);
    }

    const OV::UIA::Image* source = sourcePicture.object;
    for (int32_t i = 0; i < Sources(); ++i) {
        OV::UIA::Rect box = PictureRect(field, sourceX[i], sourceY[i], source);
        if (source != nullptr)
            image.DrawFrame(box.left, box.top, *source, 0);
        DrawLabel(image, sourceFont.object, box, 0, std::to_string(i + 1));
    }

    const OV::UIA::Image* marker = defaultMarkerPicture.object;
    for (int32_t i = 0; i < Sources(); ++i) {
        // The distance is compared in whole pixels after truncation, so the same move counts for
        // less in a small field. At a width of 174, 0.5 against 0.52 is 87 against 90 and shows no
        // marker, while 0.53 gives 92 and does.
        int64_t apartX = std::abs(CornerX(field, sourceX[i]) - CornerX(field, defaultX[i]));
        int64_t apartY = std::abs(CornerY(field, sourceY[i]) - CornerY(field, defaultY[i]));
        // Exactly three pixels still counts as being at the default position, and both directions
        // have to be that close.
        if (apartX <= MarkerDistance && apartY <= MarkerDistance)
            continue;
        OV::UIA::Rect box = PictureRect(field, defaultX[i], defaultY[i], marker);
        if (marker != nullptr)
            image.DrawFrame(box.left, box.top, *marker, 0);
        // The marker carries its source's number, which tells whose default position it is.
        DrawLabel(image, sourceFont.object, box, 0, std::to_string(i + 1));
    }
}
