#pragma once
// The envelope over an impulse response: eight points of level over
// normalised time, drawn by the graph it derives from as a curve with a
// square handle on each point, which the user drags. The first point stays
// at time 0 and the last at time 1; no point passes its neighbours in
// time. The owner reads the levels and times when the control tells its
// listeners that a drag ended by a button release (message 100001 with the
// event record of the release), never when the form takes the mouse away.
// Its record is the control part alone.

#include "VantrelUI/controls/GraphDisplay.h"
#include "uia/src/graphics/Geometry.h"
#include "uia/src/graphics/Image.h"

#include <array>
#include <cstdint>

class IREnvelope : public GraphDisplay {
public:
    static OV::VGX::Control* Create() { return new IREnvelope; }

    static constexpr int32_t PointCount = 8;

    IREnvelope();

    bool OnEvent(int32_t code, void* data) override;
    // The curve from the points, then the handles.
    void Draw(OV::UIA::Image& image) override;

    // Point i's handle: 6 × 6 pixels, its top centred 3 pixels above the
    // level's row, moved inside the control where it would leave it.
    OV::UIA::Rect GetHandleRect(int32_t point) const;
    // −1 when none is dragged.
    int32_t GetDraggedPoint() const { return dragged_; }

    // Levels 0..1 and times 0..1 of the points, time rising with the index.
    std::array<float, PointCount> levels;
    std::array<float, PointCount> times;
    uint32_t handleColour = 0xFFC06040;

private:
    // The curve into the graph's samples: each segment gets as many samples
    // as its share of the width holds, the last point's value the rest.
    void FillSamples();
    bool OnButton(const OV::UIA::MouseButtonEvent& mouse);
    void OnMove(const OV::UIA::MouseMoveEvent& move);
    void EndDrag();

    int32_t dragged_ = -1;
    // A drag ended by a release: the listeners hear of it once the message
    // is handled.
    bool changed_ = false;
};
