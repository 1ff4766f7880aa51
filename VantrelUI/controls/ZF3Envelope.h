#pragma once
// The editor of the flexible multi-stage envelope: a chain of breakpoints
// joined by curved segments, with an optional loop between two
// breakpoints, on a time axis that pans and zooms. Breakpoint i lies at the
// sum of the times of stages 0..i; segment 0 starts at time 0 with the last
// stage's level, so the envelope is drawn and edited as a cycle whose
// start repeats its end. The mouse moves breakpoints, bends segments,
// inserts and deletes breakpoints (right button), drags the loop markers
// and pans (left) or zooms (other buttons) in the time strip.
//
// The control keeps its own copy of the stages; the owner loads it between
// BeginUpdate and EndUpdate and writes it back when the control reports an
// edit. The graph it derives from draws the filled curve: the segments'
// shapes are written into the graph's samples before it paints.
//
// Every conversion of a position to a pixel saturates, and an editing area
// narrower than 2 pixels keeps its zoom and draws no labels.
//
// Its record is the control part alone.

#include "VantrelUI/controls/GraphDisplay.h"
#include "uia/src/graphics/Geometry.h"
#include "uia/src/graphics/Image.h"
#include "vgx/src/Detail/ResourceRef.h"
#include "vgx/src/Resources/Font.h"

#include <cstdint>
#include <string>
#include <vector>

struct EnvelopeStage {
    // Length of the stage's segment in ms; mouse edits keep it 1..999999.
    float time = 0.0f;
    // Level reached at the end of the stage.
    float level = 0.0f;
    // Shape of the segment: 0.5 is straight, below starts slowly, above
    // quickly.
    float curve = 0.5f;
    // The breakpoint's time cannot be dragged, nor the breakpoint deleted
    // with the mouse.
    bool fixed = false;
};

// The record of every report: the message that caused it (1000 button,
// 1001 move), that message's mouse record (null when none) and −1.
struct ZF3EnvelopeReport {
    int32_t message;
    void* event;
    int32_t index;
};

class ZF3Envelope : public GraphDisplay {
public:
    static const char* TypeName() { return "ZF3Envelope"; }
    static OV::VGX::Control* Create() { return new ZF3Envelope; }

    enum DragMode : int32_t { DragNone = 0, DragPan = 1, DragZoom = 2, DragBreakpoint = 3, DragLoopMarker = 4, DragCurve = 5 };
    // Values of the flags.
    static constexpr int32_t FlagTimeStrip = 1, FlagLoop = 4, FlagStartPoint = 8;
    // Messages to the listeners besides 100001 (an edit of the stages).
    static constexpr int32_t MessagePressed = 10, MessageStagesAddedOrRemoved = 11, MessageLoopChanged = 12,
                             MessageViewChanged = 13;

    static constexpr float MinTime = 1.0f, MaxTime = 999999.0f;
    static constexpr float MinZoom = 0.1f, MaxZoom = 999999.0f;
    // A quarter note at 120 beats per minute: the tempo grid's reference.
    static constexpr float QuarterNoteMs = 500.0f;

    // GraphDisplay's attach, then the font when an id is set and none is
    // held, the layout and the column scratch for the new width.
    void Attach(OV::VGX::Form* form) override;
    void Detach() override;
    bool OnEvent(int32_t code, void* data) override;
    // Frame, tempo grid, markers and segments, loop, time strip, then the
    // graph's bars and line over them; with no stages the frame and grid
    // only.
    void Draw(OV::UIA::Image& image) override;

    // Layout from the control's rectangle and the flags, then the time
    // axis. Owners call it after changing either.
    void UpdateLayout();

    // The stage list. Appending does not repaint.
    void AppendStage(const EnvelopeStage& stage) { stages_.push_back(stage); }
    // The level held to the level range; an index outside the list changes
    // nothing.
    void SetStage(int32_t index, const EnvelopeStage& stage);
    // With mergeTime the next stage takes the removed time, so that later
    // breakpoints keep their times; loop ends after the index move down, and
    // the selection stays inside the list.
    void RemoveStage(int32_t index, bool mergeTime);
    // Absolute time of breakpoint n; 0 for n < 0 or an empty list.
    double GetTimeUpTo(int32_t n) const;
    // Moves the breakpoint (the selected one) to absolute time t, its stage
    // at least 1 ms long. With moveFollowing set, or for the last stage,
    // the later breakpoints move with it; otherwise the next stage gives or
    // takes the difference so that the next breakpoint keeps its time, both
    // stages held to 1..999999 ms.
    void MoveBreakpoint(int32_t index, double t);
    // Orders the loop and keeps it inside the list; true when it changed.
    bool NormaliseLoop();
    const std::vector<EnvelopeStage>& GetStages() const { return stages_; }
    int32_t GetStageCount() const { return int32_t(stages_.size()); }

    // Settings.
    void SetFlags(int32_t flags);
    void SetDisplayFlag(bool tempoGrid);
    void SetLoopStart(int32_t index);
    void SetLoopEnd(int32_t index);
    void SetLevelRange(float min, float max);
    void SetCurveRange(float min, float max);
    void SetStageLimits(int32_t min, int32_t max);
    void SetZoom(double msPerPixel);
    void SetScroll(double ms);
    // The zoom that shows ms in the editing area; the current zoom when the
    // area is narrower than 2 pixels.
    double ZoomForDuration(double ms) const;
    void ZoomToFit(double factor);
    // The owner brackets its reloads with these; BeginUpdate fails while
    // the control reports an edit of its own.
    bool BeginUpdate();
    void EndUpdate() { busy_ = false; }
    // An attached control takes the new font at once.
    void SetFontId(int32_t fontId);

    // Nonzero: a breakpoint moved in time takes the later ones with it;
    // zero: the next breakpoint keeps its absolute time.
    int32_t moveFollowing = 0;
    // The curve of breakpoints inserted with the mouse.
    float defaultCurve = 0.5f;

    int32_t GetSelected() const { return selected_; }
    void SetSelected(int32_t index) { selected_ = index; }
    float GetGridDivision() const { return gridDivision_; }
    float GetGridStepMs() const { return gridStepMs_; }
    float GetZoom() const { return msPerPixel_; }
    float GetScroll() const { return scrollOffset_; }
    int32_t GetLoopStart() const { return loopStart_; }
    int32_t GetLoopEnd() const { return loopEnd_; }
    int32_t GetFlags() const { return flags_; }
    bool GetDisplayFlag() const { return tempoGrid_; }
    DragMode GetDragMode() const { return dragMode_; }
    int32_t GetFontId() const { return font_.id; }
    const OV::UIA::Rect& GetInnerRect() const { return innerRect_; }
    const OV::UIA::Rect& GetStripRect() const { return stripRect_; }

    // The mapping between time (ms) and level and the editing area.
    int32_t XOfTime(double t) const;
    double TimeOfX(int32_t x) const;
    int32_t YOfLevel(double level) const;
    double LevelOfY(int32_t y) const;
    // Snapped to the tempo grid when it is shown.
    double Snap(double t) const;
    // The segment's shape at u (0..1 of its width) for a curve, limited to
    // the curve range.
    double ShapeValue(float curve, double u) const;

    // The time strip's tick or label: its x, whether it is labelled and
    // its text (empty for an unlabelled tick). In seconds every tick is
    // given; in note values only the labels drawn.
    struct StripMark {
        int32_t x;
        bool labelled;
        std::string text;
    };
    std::vector<StripMark> GetStripMarks() const;
    // The time axis as last computed.
    struct TimeAxis {
        double minorTick = 0.0; // seconds
        double firstTick = 0.0; // seconds
        int32_t tickCount = -1; // −1: no ticks
        int32_t subdivisions = 1;
        int32_t tickPhase = 0;
        int32_t labelDecimals = 0;
        int32_t labelWidth = 0;
    };
    const TimeAxis& GetTimeAxis() const { return axis_; }

private:
    // ZF3EnvelopeAxis.cpp
    void ComputeTimeGrid();
    int32_t TextWidth(const char* text) const;
    void DrawTimeStrip(OV::UIA::Image& image) const;
    void DrawTempoGrid(OV::UIA::Image& image) const;

    // ZF3EnvelopeDrawing.cpp
    void DrawPointMarker(OV::UIA::Image& image, int32_t x, int32_t y, bool filled) const;
    void DrawSegment(OV::UIA::Image& image, OV::UIA::Point p0, OV::UIA::Point p1, int32_t index, float curve,
                     bool dotted);
    void DrawLoop(OV::UIA::Image& image);
    void FillRest(int64_t fromColumn);

    // ZF3EnvelopeEditing.cpp
    bool OnButton(OV::UIA::MouseButtonEvent& mouse);
    bool OnPress(OV::UIA::MouseButtonEvent& mouse);
    void OnMove(OV::UIA::MouseMoveEvent& move);
    void InsertOrDelete(OV::UIA::MouseButtonEvent& mouse);
    // The breakpoint under the point: the start point (reported as the last
    // stage, time locked) when shown, then each breakpoint; −1 for none.
    int32_t HitBreakpoint(int32_t x, int32_t y, bool& startPoint) const;
    // The first breakpoint right of x, else the last; −1 with no stages.
    int32_t BreakpointRightOf(int32_t x) const;
    void MoveLoopMarker(OV::UIA::MouseMoveEvent& move);
    void EndDrag();
    // False when a listener deleted the control.
    bool Report(int32_t message, int32_t code, void* event);

    bool Inside(int64_t x, int64_t y) const;
    // W and H of the editing area, 0 when it is reversed.
    int32_t AreaWidth() const;
    int32_t AreaHeight() const;
    bool ValidStage(int32_t index) const { return index >= 0 && index < GetStageCount(); }

    std::vector<EnvelopeStage> stages_;
    OV::VGX::ResourceRef<OV::VGX::Font> font_;
    DragMode dragMode_ = DragNone;
    OV::UIA::Point lastMouse_;
    OV::UIA::Rect innerRect_;
    OV::UIA::Rect stripRect_;
    float msPerPixel_ = 4.0f;
    float scrollOffset_ = 0.0f;
    int32_t selected_ = -1;
    bool timeLocked_ = false;
    bool tempoGrid_ = false;
    int32_t draggedMarker_ = -1;
    int32_t loopStart_ = -1;
    int32_t loopEnd_ = -1;
    float zoomAnchor_ = 0.0f;
    float gridStepMs_ = 500.0f;
    float gridDivision_ = 4.0f;
    float levelMin_ = 0.0f, levelMax_ = 1.0f;
    float curveMin_ = 0.0f, curveMax_ = 1.0f;
    int32_t flags_ = 0;
    int32_t minStages_ = 1, maxStages_ = 64;
    TimeAxis axis_;
    bool busy_ = false;
    std::vector<float> columnValues_;
};
