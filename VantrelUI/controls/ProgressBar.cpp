/*
 * Paints a bar filled in proportion to a fraction, or a block that bounces, with one line of text
 * over it. Attach takes the font and starts the timer, and Detach undoes both. Timer events move
 * the block while the bar is busy, and Draw only reads what the setters and the ticks have stored.
 * Text is shortened when it is set, with the font and width of that moment, so a later change of
 * either does not shorten it anew.
 */
#include "VantrelUI/controls/ProgressBar.h"

#include "gp/src/Text/String.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Detail/PixelCasts.h"
#include "vgx/src/Resources/FontLibrary.h"
#include "vgx/src/Framework/Form.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr int32_t TickTimer = 0;
constexpr uint32_t TickPeriod = 1;
// The room the text leaves free of the bar's width, and its indent.
constexpr int32_t TextMargin = 16;
constexpr int32_t TextIndent = 2;

int MeasureText(const char* text, void* font)
{
    return static_cast<const OV::VGX::Font*>(font)->GetTextWidth(text, -1);
}

int32_t Saturated(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

// Sides from a record may lie far apart; no image is that large, so they
// are held where their distance still fits.
void Fill(OV::UIA::Image& image, int64_t left, int64_t top, int64_t right, int64_t bottom, uint32_t colour)
{
    int32_t l = OV::VGX::HoldToFillReach(Saturated(left)), r = OV::VGX::HoldToFillReach(Saturated(right));
    int32_t t = OV::VGX::HoldToFillReach(Saturated(top)), b = OV::VGX::HoldToFillReach(Saturated(bottom));
    // A progress of 0 puts right on left, so nothing is filled.
    if (r > l && b > t)
        image.FillRect(l, t, r - l, b - t, colour);
}

} // namespace

void ProgressBar::Attach(OV::VGX::Form* form)
{
    Control::Attach(form);
    if (form != nullptr)
        if (OV::VGX::FontLibrary* library = form->GetFontLibrary())
            font_.Acquire(*library, form->GetResourceFlag());
    // The flag keeps a second Attach from starting the timer again.
    if (!ticking_ && form != nullptr) {
        StartTimer(TickTimer, TickPeriod);
        ticking_ = true;
    }
}

void ProgressBar::Detach()
{
    if (ticking_) {
        StopTimer(TickTimer);
        ticking_ = false;
    }
    // The font goes back through the owner's library, so this must come before the base class
    // detaches.
    if (OV::VGX::Form* form = GetOwner())
        font_.Release(form->GetFontLibrary());
    Control::Detach();
}

void ProgressBar::SetFontId(int32_t fontId)
{
    OV::VGX::Form* form = GetOwner();
    OV::VGX::FontLibrary* library = form != nullptr ? form->GetFontLibrary() : nullptr;
    int32_t flag = form != nullptr ? form->GetResourceFlag() : 0;
    if (font_.Switch(fontId, library, flag))
        Invalidate(0);
}

void ProgressBar::SetBarColour(uint32_t colour)
{
    if (colour == barColour_)
        return;
    barColour_ = colour;
    Invalidate(0);
}

void ProgressBar::SetBusy(bool busy)
{
    if (busy == busy_)
        return;
    busy_ = busy;
    Invalidate(0);
}

void ProgressBar::SetProgress(float fraction, const char* text)
{
    // Values above 1 are kept as given and held to 1 only in Draw: 1.5 paints a full bar, but
    // GetProgress still returns 1.5.
    if (fraction >= 0.0f)
        progress_ = fraction;
    if (text != nullptr) {
        String line(text);
        // Without a font there is nothing to measure with, and the text is kept unshortened up to
        // the capacity.
        if (font_.object != nullptr && text[0] != 0) {
            const OV::UIA::Rect& rect = GetRect();
            int64_t room = int64_t(rect.right) - rect.left - TextMargin;
            line = line.ElideMiddle(&MeasureText, font_.object, int(Saturated(room)));
        }
        const char* shortened = line.Text() != nullptr ? line.Text() : "";
        // The buffer has one byte more than TextCapacity, so the closing zero fits even at index
        // 320.
        size_t length = std::min(std::strlen(shortened), size_t(TextCapacity));
        std::memcpy(text_, shortened, length);
        text_[length] = 0;
    }
    Invalidate(0);
}

bool ProgressBar::OnEvent(int32_t code, void* data)
{
    if (code == OV::UIA::EventTimerTick && busy_)
        MoveBusyBlock();
    return Control::OnEvent(code, data);
}

// With width 100, block 20 and step 5, offset 76 moves to 81. There 81 + 20 reaches 100, so the
// step turns to -5 and the block goes back to 76. It may overshoot an end by part of a step, which
// the clip in Draw hides.
void ProgressBar::MoveBusyBlock()
{
    const OV::UIA::Rect& rect = GetRect();
    int64_t width = int64_t(rect.right) - rect.left;
    int64_t block = width / 5;
    if (busyOffset_ < 0 || busyOffset_ + block >= width)
        busyStep_ = Saturated(-int64_t(busyStep_));
    busyOffset_ = Saturated(int64_t(busyOffset_) + busyStep_);
    if (busyStep_ != 0)
        Invalidate(0);
}

void ProgressBar::Draw(OV::UIA::Image& image)
{
    const OV::UIA::Rect& rect = GetRect();
    OV::UIA::ClipScope clip(image, rect);
    int64_t width = int64_t(rect.right) - rect.left;
    int64_t height = int64_t(rect.bottom) - rect.top;
    if (busy_) {
        int64_t left = int64_t(rect.left) + busyOffset_;
        Fill(image, left, rect.top, left + width / 5, rect.bottom, barColour_);
    } else {
        double held = progress_ > 0.0f ? std::min(double(progress_), 1.0) : 0.0;
        Fill(image, rect.left, rect.top, rect.left + OV::VGX::TruncToPixels(double(width) * held), rect.bottom,
             barColour_);
    }
    const OV::VGX::Font* font = font_.object;
    if (font == nullptr || text_[0] == 0)
        return;
    int32_t fontHalf = font->GetHeight() / 2;
    int64_t half = height / 2;
    // Centres the text: height 20 and font height 12 give 10 - 6 = 4 pixels down. A font as tall
    // as the bar or taller starts 1 pixel down.
    int64_t down = fontHalf < half ? half - fontHalf : 1;
    font_.object->DrawText(image, Saturated(int64_t(rect.left) + TextIndent), Saturated(rect.top + down),
                           Saturated(width), Saturated(height), text_);
}
