#pragma once
// The base of controls that scroll their content inside their own
// rectangle (lists, text fields): plain bars of lines and fills in two
// colours at the right and bottom edges, optional plus and minus buttons at
// the end of each bar, thumb drags, page repeats and the wheel. The scroll
// offset (x, y) is 0 or negative; content coordinates become view
// coordinates by adding it. Derived controls answer GetContentSize, call
// Draw first in their own drawing and pass their events to OnEvent, which
// answers true when the event belonged to the bars.

#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Framework/Control.h"

#include <cstdint>

namespace OV::VGX {

class ScrollControl : public Control {
public:
    ScrollControl() = default;

    bool OnEvent(int32_t code, void* data) override;
    // Lays the bars out for the form's look.
    void Attach(Form* form) override;
    // The bars; the view rectangle is current afterwards.
    void Draw(OV::UIA::Image& image) override;

    virtual void GetContentSize(int32_t& width, int32_t& height) = 0;
    // Pixels per wheel notch.
    virtual int32_t GetLineStep() { return 1; }
    // Ctrl-drags of a thumb; true asks for a redraw.
    virtual bool OnHorizontalScaleDrag(float) { return false; }
    virtual bool OnVerticalScaleDrag(float) { return false; }
    // A plus or minus button released over itself; true re-clamps the
    // offset and redraws.
    virtual bool OnHorizontalPlus() { return false; }
    virtual bool OnHorizontalMinus() { return false; }
    virtual bool OnVerticalPlus() { return false; }
    virtual bool OnVerticalMinus() { return false; }
    virtual void OnScaleDragEnd() {}

    // Held to the content; no redraw.
    OV::UIA::Point SetScrollOffset(int32_t x, int32_t y);
    // Which bars show and where the view is, then the offset held again.
    void Layout();
    // The room a bar takes at the control's edge.
    int32_t GetBarSpace() const;
    void GetThumbProportions(float& horizontal, float& vertical);

    OV::UIA::Point GetScrollOffset() const { return offset_; }
    const OV::UIA::Rect& GetViewRect() const { return view_; }
    bool IsHorizontalBarShown() const { return horizontalShown_; }
    bool IsVerticalBarShown() const { return verticalShown_; }
    const OV::UIA::Rect& GetHorizontalBar() const { return horizontalBar_; }
    const OV::UIA::Rect& GetVerticalBar() const { return verticalBar_; }
    const OV::UIA::Rect& GetHorizontalThumb() const { return horizontalThumb_; }
    const OV::UIA::Rect& GetVerticalThumb() const { return verticalThumb_; }
    // Horizontal plus, horizontal minus, vertical plus, vertical minus.
    const OV::UIA::Rect& GetButtonRect(int32_t index) const { return buttons_[index]; }
    bool IsRepeating() const { return repeatActive_; }

    // Both set: both bars show without asking for the content size.
    bool forceHorizontalBar = false;
    bool forceVerticalBar = false;
    // The bar ends in a plus and a minus button.
    bool horizontalButtons = false;
    bool verticalButtons = false;
    float fineFactorHorizontal = 0.1f;
    float fineFactorVertical = 0.1f;
    // 1: the wheel scrolls vertically, Shift+wheel horizontally; 0 the
    // reverse; any other value: the wheel does not scroll.
    int32_t wheelOrientation = 1;
    int32_t barThickness = 12;
    // Inset of the view and the bars inside the control's rectangle.
    int32_t border = 3;
    // The glyph colour of a pressed button.
    uint32_t highlightColour = 0xFFD0D0E0;
    // Frames, thumbs and glyphs.
    uint32_t lineColour = 0xFF516861;

private:
    enum Button { HorizontalPlus, HorizontalMinus, VerticalPlus, VerticalMinus, ButtonCount };

    // The bars, thumbs and buttons where they are drawn for the present
    // offset; nothing when the view is too small to show bars.
    void PlaceBars();
    bool Press(const OV::UIA::MouseButtonEvent& mouse);
    bool Release(const OV::UIA::MouseButtonEvent& mouse);
    bool Move(const OV::UIA::MouseMoveEvent& mouse);
    bool Wheel(const OV::UIA::MouseWheelEvent& wheel);
    bool Tick();
    void StartPageRepeat(int32_t x, int32_t y, int32_t dx, int32_t dy);
    bool CallButtonHook(Button button);
    void DrawBarOutline(OV::UIA::Image& image, const OV::UIA::Rect& bar);

    bool horizontalShown_ = false;
    bool verticalShown_ = false;
    OV::UIA::Rect buttons_[ButtonCount];
    bool buttonPressed_[ButtonCount] = {};
    bool scaleDrag_ = false;
    bool dragShift_ = false;
    OV::UIA::Rect horizontalBar_, verticalBar_;
    OV::UIA::Rect horizontalThumb_, verticalThumb_;
    bool draggingHorizontal_ = false;
    bool draggingVertical_ = false;
    OV::UIA::Point anchor_;
    OV::UIA::Point saved_;
    bool repeatActive_ = false;
    OV::UIA::Point step_;
    OV::UIA::Point click_;
    bool repeatForward_ = false;
    int32_t countdown_ = 0;
    OV::UIA::Rect view_;
    OV::UIA::Point offset_;
};

} // namespace OV::VGX
