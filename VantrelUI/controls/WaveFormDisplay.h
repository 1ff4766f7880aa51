#pragma once
// The wave editor's sample view: the waveform of the current zone's sample
// in one lane per channel, its sustained loops, its sample start and end
// markers and its slices, or, in the instrument's loop edit mode, the seam
// of the current loop (the frames ending at the loop end beside those from
// the loop start). The mouse moves the markers, moves a loop or its ends,
// draws a new loop with the right button and adds, removes or flags slices
// with the tool the sample editor selects. Every edit goes through the
// engine live while the mouse moves and once more, with one undo step,
// when the drag ends.
//
// The display keeps no model pointer: it resolves the zone through its
// source on every paint and event. Its left edge lies at x = 0 of its form,
// a zone position p at pixel trunc(p × rate factor ÷ zoom).

#include "VantrelUI/controls/WaveColumns.h"
#include "VantrelUI/controls/WaveZoneSource.h"
#include "uia/src/graphics/Image.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Detail/ResourceRef.h"
#include "vgx/src/Framework/Control.h"
#include "vgx/src/Resources/Font.h"

#include <cstdint>
#include <vector>

struct SampleLoop;

// The record of the display's listener message 100001.
struct WaveFormNotice {
    int32_t code;
    void* record;
    int32_t kind;
    int32_t x, y;
};

class WaveFormDisplay : public OV::VGX::Control {
public:
    static OV::VGX::Control* Create() { return new WaveFormDisplay; }

    // The buffer holds 16 channels per column, the most a sample has.
    static constexpr int32_t MaxChannels = 16;

    enum NoticeKind : int32_t {
        NoticePress = 1,
        NoticeLoopMoved = 2,
        NoticeLoopDone = 3,
        NoticeMarkerMoved = 5,
        NoticeMarkerDone = 6,
        NoticeDoubleClick = 7,
    };
    enum DragMode : int32_t {
        DragNone = 0,
        DragLoopMove = 2,
        DragLoopStart = 3,
        DragLoopEnd = 4,
        DragSampleStart = 6,
        DragSampleEnd = 7,
    };
    enum SliceTool : int32_t {
        SliceToolNone = 0,
        SliceToolRemove = 1,
        SliceToolAdd = 2,
        SliceToolFlag = 3,
    };
    struct Hit {
        int32_t loop = -1;
        int32_t mode = DragNone;
    };

    ~WaveFormDisplay() override;
    bool OnEvent(int32_t code, void* data) override;
    void Attach(OV::VGX::Form* form) override;
    void Detach() override;
    void Draw(OV::UIA::Image& image) override;

    // A new buffer for this many columns (the viewport's width); a paint
    // never draws more columns than that.
    void SetColumnCapacity(int32_t columns);
    int32_t GetColumnCapacity() const { return capacity_; }
    // The font of the markers' letters (0: none); taken at once when
    // attached.
    void SetFontId(int32_t fontId);
    int32_t GetFontId() const { return font_.id; }

    Hit HitTest(int32_t x, int32_t y) const;
    // The slice whose flag or line is under the point, -1 none.
    int32_t SliceAt(int32_t x, int32_t y) const;

    int32_t GetDragMode() const { return dragMode_; }
    int32_t GetContextLoop() const { return contextLoop_; }
    int32_t GetHoveredSlice() const { return hoveredSlice_; }
    int32_t GetPendingSlicePosition() const { return pendingSlice_; }

    // Set by the host.
    WaveZoneSource source;
    int32_t waveHeight = 10;
    int32_t waveOffset = 0;
    int32_t sliceTool = SliceToolNone;

private:
    // Drawing (WaveFormDisplay.cpp).
    bool RequestColumns(const WaveZone& wave, int32_t firstFrame, int32_t columns);
    void DrawWaveform(OV::UIA::Image& image, const WaveZone& wave, const OV::UIA::Rect& rect, int32_t columns,
                      uint32_t colour);
    void DrawLoops(OV::UIA::Image& image, const WaveZone& wave, const OV::UIA::Rect& rect);
    void DrawSampleMarkers(OV::UIA::Image& image, const WaveZone& wave, const OV::UIA::Rect& rect);
    void DrawSlices(OV::UIA::Image& image, const WaveZone& wave, const OV::UIA::Rect& rect);
    void DrawLoopView(OV::UIA::Image& image, const WaveZone& wave, const OV::UIA::Rect& dirty);
    int64_t PixelOf(const WaveZone& wave, int64_t position) const;

    // Editing (WaveFormDisplayEditing.cpp).
    bool OnLeftPress(const OV::UIA::MouseButtonEvent& mouse);
    bool OnRightPress(const OV::UIA::MouseButtonEvent& mouse);
    bool OnMouseMove(int32_t x, int32_t y, bool shift);
    void OnMouseLeave();
    bool EndDrag(int32_t x, int32_t y, bool shift);
    void CancelDrag();
    void OnTimerTick(int32_t code, void* data);
    bool DragLoop(const WaveZone& wave, int32_t x, double factor, bool live);
    void DragSampleMarker(const WaveZone& wave, int32_t x, double factor, bool live);
    void CreateContextLoop(const WaveZone& wave, int32_t x, double factor);
    void TakeFocus();
    void GiveFocusBack();
    void SendPendingNotices(int32_t code, void* data, int32_t x, int32_t y);

    std::vector<WaveColumn> columns_;
    int32_t capacity_ = 0;
    OV::VGX::ResourceRef<OV::VGX::Font> font_;

    uint32_t pendingNotices_ = 0;
    int32_t doubleClickCountdown_ = 0;
    int32_t pressX_ = 0, pressY_ = 0;
    int32_t dragMode_ = DragNone;
    int32_t loopStartAtPress_ = 0, loopLengthAtPress_ = 0;
    int32_t sampleStartAtPress_ = 0, sampleEndAtPress_ = 0;
    bool newLoop_ = false;
    // A moved loop has passed the distance at which it starts to move.
    bool loopMoving_ = false;
    int32_t contextLoop_ = -1;
    int32_t hoveredSlice_ = -1;
    int32_t pendingSlice_ = -1;
};
