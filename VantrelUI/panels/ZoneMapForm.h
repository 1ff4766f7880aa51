#pragma once
// The scrolling map area of the mapping editor: the zone map over a
// keyboard strip of eleven octave pictures that stays at the bottom of the
// visible area while the map scrolls. The form zooms the map in four steps
// each way, marks the current zone's root key on the strip and lets it be
// dragged along it, plays a note for a click on the strip, takes sample
// files dropped from another program or from the browser, keeps the
// pointer in view while zones are dragged, and reports scrolling and the
// map's events to its panel through two callbacks.

#include "VantrelUI/controls/SubFormCtrl.h"
#include "uia/src/graphics/Geometry.h"
#include "vgx/src/Forms/ScrollForm.h"
#include "vgx/src/Framework/ControlListener.h"

#include <array>
#include <cstdint>

class Instrument;
class ModulePanel;
class ZoneMap;
struct ZoneMapNotification;

namespace OV::UIA {
struct DragEvent;
}
namespace OV::VGX {
class LabelControl;
}

class ZoneMapForm final : public OV::VGX::ScrollForm, public OV::VGX::ControlListener {
public:
    static OV::VGX::Form* Create() { return new ZoneMapForm; }

    static constexpr int32_t FormId = 176;
    static constexpr int32_t MapId = 12;
    static constexpr int32_t LabelCount = 11;
    static constexpr int32_t MarkerIds[2] = {100000, 100001};
    static constexpr int32_t LabelHeight = 43;
    // The strip keeps this far above the bottom of the visible area.
    static constexpr int32_t StripMargin = 14;

    // Once: the bars' look, the labels and the map found, the map given its
    // owner's engine and address, the two root markers made.
    void Realize() override;
    bool OnEvent(int32_t code, void* data) override;
    // The position goes to the scroll callback and the strip follows it.
    void SetScrollPosition(int32_t x, int32_t y, bool unclamped) override;
    // Message 100001 of the map: its event to the panel, the markers and
    // the pointer kept in view.
    bool OnControlMessage(int32_t id, int32_t message, void* record) override;

    // The labels' pictures of the zoom, the map's size for the view mode
    // and zoom, the content size, the strip and the markers.
    void Relayout();
    // True when the step changed.
    bool ZoomOutHorizontally();
    bool ZoomInHorizontally();
    bool ZoomOutVertically();
    bool ZoomInVertically();
    // The upper and lower part of the key on the strip (content
    // coordinates); the lower part of a black key is empty.
    void GetKeyRects(int32_t key, OV::UIA::Rect& upper, OV::UIA::Rect& lower) const;
    // The markers on the current zone's root key; hidden without one.
    void UpdateRootKeyMarkers();
    // Ends a root-key drag (the note a click plays keeps sounding).
    void EndRootKeyDrag();

    ModulePanel* ownerPanel = nullptr;
    void (*scrollCallback)(OV::UIA::Point position, void* context) = nullptr;
    void (*eventCallback)(const ZoneMapNotification& event, void* context) = nullptr;
    void* callbackContext = nullptr;

    int32_t GetHorizontalZoom() const { return horizontalZoom_; }
    int32_t GetVerticalZoom() const { return verticalZoom_; }
    int32_t GetPreviewNote() const { return previewNote_; }
    bool IsDraggingRootKey() const { return rootDragStartX_ >= 0; }
    ZoneMap* GetZoneMap() const { return zoneMap_; }
    OV::VGX::LabelControl* GetKeyLabel(int32_t index) const { return keyLabels_[size_t(index)]; }
    OV::VGX::LabelControl* GetMarker(int32_t index) const { return markers_[size_t(index)]; }
    // The visible part of the content.
    OV::UIA::Rect VisibleContent();

private:
    Instrument* EditedInstrument() const;
    // Places the labels side by side from x 0 with the zoom's pictures,
    // their tops StripMargin above the bottom of the visible area.
    void PlaceKeyLabels();
    // Answers whether it handled the press (a press on the strip).
    bool OnMouseDown(int32_t frameX, int32_t frameY);
    bool OnMouseMove(int32_t frameX);
    void OnMouseUp();
    bool HandleDrop(OV::UIA::DragEvent& drag, bool preview);
    // Shows the content from (x, y) at the view's corner.
    void ScrollTo(int32_t x, int32_t y);

    int32_t horizontalZoom_ = 1;
    int32_t verticalZoom_ = 0;
    int32_t previewNote_ = -1;
    int32_t rootDragStartX_ = -1, rootDragStartY_ = -1, rootDragOriginalRoot_ = -1;
    bool holdingMouse_ = false;
    bool realized_ = false;
    std::array<OV::VGX::LabelControl*, LabelCount> keyLabels_{};
    std::array<OV::VGX::LabelControl*, 2> markers_{};
    ZoneMap* zoneMap_ = nullptr;
};

// The host of the map area. The embedded form scrolls: the host keeps its
// own rectangle and gives the form a frame of that size, where a plain
// sub-form control would take the size of the form.
class ZoneMapSubFormCtrl final : public SubFormCtrl<ZoneMapForm> {
public:
    static OV::VGX::Control* Create() { return new ZoneMapSubFormCtrl; }

    // Keeps the rectangle of the panel's form.
    void Attach(OV::VGX::Form* form) override;
    void SetRect(const OV::UIA::Rect& rect) override;
};
