#pragma once
// A form whose controls lie on a content area larger than the part of the
// window it occupies. Towards its window it has the size of its frame and
// is resized through it; its controls see content coordinates. The content
// size is the form's default size, and the form's own width and height are
// kept equal to it. The embedded scroll view lays its bars and its view out
// in the frame; a frame point becomes a content point by subtracting the
// scroll position.

#include "vgx/src/Detail/ScrollView.h"
#include "vgx/src/Framework/Form.h"

#include <cstdint>

namespace OV::VGX {

class ScrollForm;

// The bars of a scrolling form, which answers their host operations.
class ScrollFormView : public ScrollView {
public:
    ScrollFormView(ScrollForm& form, OV::UIA::Rect* frame) : ScrollView(frame), form_(form) {}

    void BeginCapture() override;
    bool HasCapture() const override;
    void EndCapture() override;
    void StartTimer(int32_t id, int32_t period) override;
    void StopTimer(int32_t id) override;
    void GetContentSize(int32_t& width, int32_t& height) override;
    // Every move goes through the form's SetScrollPosition, and the four
    // square buttons' actions to its OnScrollButton.
    void SetScrollPosition(int32_t x, int32_t y, bool unclamped = false) override;
    int32_t OnButton1Action() override;
    int32_t OnButton2Action() override;
    int32_t OnButton3Action() override;
    int32_t OnButton4Action() override;
    // Also stores the content size, so that a form computing it in its
    // default-size getter has it kept.
    void Layout() override;
    void Invalidate() override;
    bool SetPartPicture(PanelItem& item, int32_t pictureId) override;

private:
    ScrollForm& form_;
    bool storing_ = false;
};

class ScrollForm : public Form {
public:
    // A 200 × 150 frame; bars without margins and gaps, scroll buttons that
    // repeat, solid tracks and corner.
    ScrollForm();
    // Gives back the bars' pictures of a form still realized.
    ~ScrollForm() override;

    bool OnEvent(int32_t code, void* data) override;
    // The content size.
    void SetSize(OV::UIA::Size size) override;
    // The frame's size.
    OV::UIA::Size GetSize() const override;
    // Sizes the frame.
    void ResizeTo(OV::UIA::Size size) override;
    void SetDefaultSize(OV::UIA::Size size) override;
    bool GetOpaqueArea(OV::GP::Region& region) const override;
    void Realize() override;
    void Unrealize() override;
    // In frame coordinates, held to the view.
    bool GetDirtyArea(OV::GP::Region& region, uint32_t word) override;
    // The controls through the view, then the bars.
    bool PaintControls(OV::UIA::Image& image, const OV::GP::Region& region) override;
    bool PointToScreen(OV::UIA::Point& point) override;
    bool PointToWindow(OV::UIA::Point& point) override;
    bool RectToScreen(OV::UIA::Rect& rect) override;
    bool RectToWindow(OV::UIA::Rect& rect) override;
    Control* FindTaggedControlAt(int32_t x, int32_t y, int32_t& tag) override;
    // Controls never move by their anchors: the content does not stretch.
    void OnResized(OV::UIA::Size) override {}

    // The scroll view's move; a form that follows its position overrides
    // it and calls it.
    virtual void SetScrollPosition(int32_t x, int32_t y, bool unclamped);
    // The action of square button 1 to 4 (in the plus-and-minus button
    // mode); 0 when nothing was done.
    virtual int32_t OnScrollButton(int32_t) { return 0; }

    ScrollView& GetScrollView() { return view_; }
    const OV::UIA::Rect& GetFrame() const { return frame_; }
    bool IsMouseHeld() const { return mouseHeld_; }
    int32_t GetTimerCountdown() const { return timerCountdown_; }
    int32_t GetTimerPeriod() const { return timerPeriod_; }

private:
    friend class ScrollFormView;

    // The mouse-left message to the controls, at the event's point.
    void SendMouseLeft(const void* data);
    // The event goes on with its point in content coordinates.
    bool PassShifted(int32_t code, void* data, int32_t& x, int32_t& y);
    bool InView(int32_t x, int32_t y) const;

    OV::UIA::Rect frame_{0, 0, 200, 150};
    ScrollFormView view_{*this, &frame_};
    bool mouseHeld_ = false;
    int32_t timerCountdown_ = -1;
    int32_t timerPeriod_ = -1;
};

} // namespace OV::VGX
