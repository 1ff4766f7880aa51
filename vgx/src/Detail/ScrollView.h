#pragma once
// Scroll bars that a host object embeds: nine skinnable parts (two thumbs,
// two tracks, four square buttons and the corner square), laid out inside a
// frame rectangle the host owns, and the scroll position (x, y), both 0 or
// negative: content coordinates become view coordinates by adding it. The
// host answers the operations marked as its own (capture, timer, content
// size, redraw, picture lookup); in this class they do nothing, which is
// also what the library-wide default style answers.

#include "gp/src/Screen/Region.h"
#include "uia/src/windows/EventCodes.h"
#include "uia/src/graphics/Geometry.h"
#include "uia/src/graphics/Image.h"
#include "vgx/src/Detail/PanelItem.h"

#include <array>
#include <cstdint>

namespace OV::VGX {

class ResourceContainer;

enum ScrollPart : uint32_t {
    HorizontalThumbPart = 0,
    HorizontalTrackPart,
    VerticalThumbPart,
    VerticalTrackPart,
    Button1Part,
    Button2Part,
    Button3Part,
    Button4Part,
    CornerPart,
    ScrollPartCount,
};

// What the mouse holds down; the repeat steps by line (3 to 6) or by page
// (7 to 10), and action buttons (11 to 14) report their release.
enum PressedPart : int32_t {
    NothingPressed = 0,
    HorizontalThumbPressed = 1,
    VerticalThumbPressed = 2,
    Button1Pressed = 3,
    Button2Pressed = 4,
    Button3Pressed = 5,
    Button4Pressed = 6,
    LeftOfThumbPressed = 7,
    RightOfThumbPressed = 8,
    AboveThumbPressed = 9,
    BelowThumbPressed = 10,
    Action1Pressed = 11,
    Action2Pressed = 12,
    Action3Pressed = 13,
    Action4Pressed = 14,
};

struct ScrollPanel {
    PanelItem panel;
    OV::UIA::Rect rect;
};

struct Insets {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class ScrollView {
public:
    // The frame belongs to the host and outlives the scroll view.
    explicit ScrollView(const OV::UIA::Rect* frame);
    ScrollView(const ScrollView&) = delete;
    ScrollView& operator=(const ScrollView&) = delete;
    virtual ~ScrollView() = default;

    // Unless unclamped, held to the content: 0 when the content fits the
    // view, else within [view − content, 0]. Never below −2^31 + 1.
    virtual void SetScrollPosition(int32_t x, int32_t y, bool unclamped = false);
    virtual void BeginCapture() {}
    virtual bool HasCapture() const { return false; }
    virtual void EndCapture() {}
    // Timer messages (code 2) from now on; always asked with (0, 1).
    virtual void StartTimer(int32_t, int32_t) {}
    virtual void StopTimer(int32_t) {}
    // Leaves the outputs alone when the host has no content.
    virtual void GetContentSize(int32_t&, int32_t&) {}
    virtual int32_t GetVerticalLineStep() { return 10; }
    virtual int32_t GetHorizontalLineStep() { return 10; }
    virtual void Layout();
    virtual void UpdateThumbs();
    virtual void Invalidate() {}
    // Without a picture library only the id is recorded.
    virtual bool SetPartPicture(PanelItem& item, int32_t pictureId) { return item.SetPicture(pictureId, nullptr, 0); }
    virtual void DrawBar(OV::UIA::Image& image, bool vertical);
    virtual void DrawButtons(OV::UIA::Image& image, bool vertical);
    virtual void DrawCorner(OV::UIA::Image& image);
    // Ctrl-drags of a thumb; true asks for a redraw.
    virtual bool OnHorizontalScaleDrag(float) { return false; }
    virtual bool OnVerticalScaleDrag(float) { return false; }
    // Action buttons released over themselves.
    virtual int32_t OnButton1Action() { return 0; }
    virtual int32_t OnButton2Action() { return 0; }
    virtual int32_t OnButton3Action() { return 0; }
    virtual int32_t OnButton4Action() { return 0; }
    virtual void OnScaleDragEnd() {}

    // One part's panel each; true when it changed, and then the bars are
    // laid out and redrawn.
    bool SetHorizontalThumbMode(uint32_t mode) { return SetPartMode(HorizontalThumbPart, mode); }
    bool SetHorizontalThumbPicture(int32_t id) { return SetPictureOf(HorizontalThumbPart, id); }
    bool SetHorizontalTrackMode(uint32_t mode) { return SetPartMode(HorizontalTrackPart, mode); }
    bool SetHorizontalTrackPicture(int32_t id) { return SetPictureOf(HorizontalTrackPart, id); }
    bool SetHorizontalTrackColor(uint32_t colour) { return SetPartColour(HorizontalTrackPart, colour); }
    bool SetVerticalThumbMode(uint32_t mode) { return SetPartMode(VerticalThumbPart, mode); }
    bool SetVerticalThumbPicture(int32_t id) { return SetPictureOf(VerticalThumbPart, id); }
    bool SetVerticalTrackMode(uint32_t mode) { return SetPartMode(VerticalTrackPart, mode); }
    bool SetVerticalTrackPicture(int32_t id) { return SetPictureOf(VerticalTrackPart, id); }
    bool SetVerticalTrackColor(uint32_t colour) { return SetPartColour(VerticalTrackPart, colour); }
    bool SetButton1Mode(uint32_t mode) { return SetPartMode(Button1Part, mode); }
    bool SetButton2Mode(uint32_t mode) { return SetPartMode(Button2Part, mode); }
    bool SetButton3Mode(uint32_t mode) { return SetPartMode(Button3Part, mode); }
    bool SetButton4Mode(uint32_t mode) { return SetPartMode(Button4Part, mode); }
    bool SetButton1Picture(int32_t id) { return SetPictureOf(Button1Part, id); }
    bool SetButton2Picture(int32_t id) { return SetPictureOf(Button2Part, id); }
    bool SetButton3Picture(int32_t id) { return SetPictureOf(Button3Part, id); }
    bool SetButton4Picture(int32_t id) { return SetPictureOf(Button4Part, id); }
    // The corner square's panel mode and colour.
    bool SetCornerMode(uint32_t mode) { return SetPartMode(CornerPart, mode); }
    bool SetCornerColor(uint32_t colour) { return SetPartColour(CornerPart, colour); }

    // The height of the horizontal parts, the width of the vertical ones and
    // the side of the squares.
    void SetBarThickness(int32_t thickness, bool relayout);
    // Thumbs and buttons; no relayout.
    void SetThumbAndButtonColor(uint32_t colour);
    uint32_t GetThumbColor() const { return parts_[VerticalThumbPart].panel.GetColor(); }
    void SetButtonMode(int32_t mode);
    void SetVerticalBarMode(int32_t mode);
    void SetHorizontalBarMode(int32_t mode);
    // All four margins; a negative one is ignored.
    void SetBarMargins(int32_t margin);
    void SetButtonGap(int32_t gap);
    void SetContentInsets(int32_t inset);
    void SetThumbMargin(int32_t along, int32_t across);
    // The look of the library's default style, before the host takes its
    // pictures: a picture held is forgotten, not given back.
    void ApplyDefaultStyle();
    // Takes the parts' pictures from the container's library, fits the
    // parts to them and lays the bars out again.
    void AcquirePictures(ResourceContainer* container);
    void ReleasePictures(ResourceContainer* container);
    // Timer ticks, mouse buttons, moves and the wheel, and the loss of the
    // capture; true when the bars took the event.
    bool HandleMessage(int32_t code, void* data);
    // The visible bars, buttons and corner that meet the region.
    void Draw(OV::UIA::Image& image, const OV::GP::Region& region);
    // View extent ÷ content extent, 1 when the content is no larger.
    void GetThumbProportions(float& horizontal, float& vertical);

    OV::UIA::Point GetScrollPosition() const { return position_; }
    const OV::UIA::Rect& GetViewRect() const { return view_; }
    const OV::UIA::Rect& GetFrame() const { return *frame_; }
    const ScrollPanel& GetPart(ScrollPart part) const { return parts_[part]; }
    PanelItem& GetPanel(ScrollPart part) { return parts_[part].panel; }
    bool IsHorizontalBarShown() const { return horizontalShown_; }
    bool IsVerticalBarShown() const { return verticalShown_; }
    int32_t GetPressedPart() const { return pressed_; }
    int32_t GetButtonMode() const { return buttonMode_; }
    int32_t GetButtonGap() const { return buttonGap_; }
    const Insets& GetBarMargins() const { return margins_; }
    OV::UIA::Point GetThumbMargin() const { return {thumbAlong_, thumbAcross_}; }

    // 2: the corner square is kept free and drawn whenever a bar shows.
    int32_t cornerSquareMode = 1;
    // Where the buttons sit: 1 both at the start, 2 both at the end, 3 one
    // at each end; 0 takes 3.
    int32_t buttonArrangement = 0;
    // 0 no wheel scrolling; 1 vertical, Shift horizontal; 2 the reverse.
    int32_t wheelMode = 1;
    // Drag speed while Shift is held.
    float fineFactorHorizontal = 0.1f;
    float fineFactorVertical = 0.1f;
    // Free space at the frame's edges for everything, and around the view
    // alone.
    Insets contentInsets;
    Insets viewInsets;

private:
    bool SetPartMode(ScrollPart part, uint32_t mode);
    bool SetPartColour(ScrollPart part, uint32_t colour);
    bool SetPictureOf(ScrollPart part, int32_t id);
    bool Changed(bool changed);
    void PlaceButtons();
    void StartRepeat();
    bool Press(const OV::UIA::MouseButtonEvent& mouse);
    bool PressInBar(const OV::UIA::MouseButtonEvent& mouse, bool vertical);
    bool Move(const OV::UIA::MouseMoveEvent& mouse);
    bool Release();
    bool Tick();
    bool Wheel(const OV::UIA::MouseWheelEvent& wheel);
    void DrawSolidButton(OV::UIA::Image& image, ScrollPart button, bool pressed, uint32_t trackColour,
                         bool plusMinus);

    const OV::UIA::Rect* frame_;
    std::array<ScrollPanel, ScrollPartCount> parts_;
    Insets margins_{3, 3, 3, 3};
    int32_t buttonGap_ = 3;
    int32_t thumbAlong_ = 2;
    int32_t thumbAcross_ = 2;
    int32_t buttonMode_ = 0;
    int32_t verticalBarMode_ = 1;
    int32_t horizontalBarMode_ = 1;
    OV::UIA::Rect view_;
    OV::UIA::Point position_;
    int32_t pressed_ = NothingPressed;
    bool horizontalShown_ = false;
    bool verticalShown_ = false;
    bool scaleDrag_ = false;
    bool dragShift_ = false;
    OV::UIA::Point anchor_;
    OV::UIA::Point saved_;
    OV::UIA::Point step_;
    OV::UIA::Point click_;
    int32_t countdown_ = 0;
};

// The style every scroll view may take (ApplyDefaultStyle): built with the
// constructor's defaults by the library's start-up and gone after its
// shut-down; null outside.
const ScrollView* GetDefaultScrollStyle();
void CreateDefaultScrollStyle();
void DestroyDefaultScrollStyle();

} // namespace OV::VGX
