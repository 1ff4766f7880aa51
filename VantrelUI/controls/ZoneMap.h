#pragma once
// The zones of one instrument as boxes over the 128 keys (left to right)
// and the velocities 1..127 (bottom to top), or, in the list view, one row
// per group and per zone of an open group with only the key extent. Zones
// are selected, moved, resized and given fades with the mouse, and made by
// dropping sample files. The map keeps no engine objects: every paint,
// click and tick resolves the instrument from its owner's callbacks, and it
// changes the model only through the engine's zone operations, but for the
// selection flags a rubber band sets and the drag origins it keeps in the
// zones.
//
// Geometry, relative to the control's corner, with H = height - 1: key k
// covers x from k × keyWidth to (k + 1) × keyWidth, keyWidth = width / 128;
// velocity v lies at y = trunc(H - v × velStep), velStep = H / 127. A map
// too small for a key column or a velocity step draws its grid and zones
// as it can but starts no drag, shows no drop preview and takes no drop:
// those divide by the two.

#include "uia/src/graphics/Geometry.h"
#include "uia/src/graphics/Image.h"
#include "vgx/src/Detail/ResourceRef.h"
#include "vgx/src/Framework/Control.h"
#include "vgx/src/Resources/Font.h"

#include <cstdint>
#include <mutex>
#include <vector>

class Engine;
class Instrument;
class Path;

// The record of message 100001: the message and event the map received,
// what happened (ZoneMap::Code...), and for codes 2, 3 and 5 the pointer
// relative to the control's corner.
struct ZoneMapNotification {
    int32_t sourceMessage;
    void* sourceEvent;
    int32_t code;
    int32_t x, y;
};

// Keys 1, 3, 6, 8 and 10 of every octave.
bool IsBlackKey(int32_t key);

class ZoneMap : public OV::VGX::Control {
public:
    static const char* TypeName() { return "ZoneMap"; }
    static OV::VGX::Control* Create() { return new ZoneMap; }

    // Listener codes.
    static constexpr int32_t CodeSelection = 1, CodeDragged = 2, CodeDragEnded = 3, CodeDropped = 4,
                             CodeBand = 5, CodeDoubleClick = 6;
    // The current zone's handles (HitHandle).
    enum Handle : int32_t {
        HandleNone = 0,
        HandleInside = 1,
        HandleLeft = 2,
        HandleRight = 3,
        HandleTop = 4,
        HandleBottom = 5,
        HandleLowKeyFade = 6,
        HandleHighKeyFade = 7,
        HandleHighVelocityFade = 8,
        HandleLowVelocityFade = 9,
    };
    // A preview box: keys, and top and bottom in velocity steps from the
    // top (0 = velocity 127).
    struct Box {
        int32_t lowKey, top, highKey, bottom;
        bool operator==(const Box&) const = default;
    };
    struct Metrics {
        int32_t keyWidth;
        float velStep;
        // Both above 0: positions can be turned into keys and velocities.
        bool Measurable() const { return keyWidth > 0 && velStep > 0.0f; }
    };

    // The font is acquired unless held; timer 0 starts.
    void Attach(OV::VGX::Form* form) override;
    void Detach() override;
    void Draw(OV::UIA::Image& image) override;
    bool OnEvent(int32_t code, void* data) override;

    Metrics GetMetrics() const;
    // Relative to the control's corner; empty for a zone the view does not
    // show (a zone of a closed group in the list view, or no instrument).
    OV::UIA::Rect GetZoneRect(int32_t zone) const;
    // -1 in the map view; in the list view the height of all rows.
    int32_t GetListHeight() const;

    // Recomputes the preview for count files held at x (relative to the
    // control); spread 0..1 widens the zones, layered stacks them by
    // velocity on one key. x -1 with count 0 clears it.
    void UpdateDropPreview(int32_t x, float spread, int32_t count, bool layered);
    // One zone per file in group g of the edited instrument, at the
    // preview's boxes; nothing unless there is one box per file.
    void DropSamples(const std::vector<Path>& files, int32_t group);
    const std::vector<Box>& GetDropPreview() const { return dropPreview_; }

    // The zone under the point (relative to the control), -1 for none.
    int32_t ZoneAt(int32_t x, int32_t y) const;
    int32_t HitHandle(int32_t x, int32_t y, bool control) const;
    // Gives up the mouse and ends a rubber band or a drag without
    // committing it.
    void CancelTracking();
    bool IsDragging() const { return dragStartX_ >= 0; }
    bool IsBanding() const { return bandAnchorX_ >= 0; }
    int32_t GetCursorKind() const { return cursorKind_; }

    OV::VGX::ResourceRef<OV::VGX::Font> font;
    void* context = nullptr;
    Engine* (*getEngine)(void* context) = nullptr;
    int32_t (*getAddress)(void* context) = nullptr;
    // 0 the map view; above 0 the list view's row height.
    int32_t rowHeight = 0;
    // The velocity of each held key, 0 when up.
    uint8_t keyStates[128] = {};

private:
    // What a paint or a click works on: the engine, the address and the
    // instrument found there, resolved afresh each time.
    struct Target {
        Engine* engine = nullptr;
        int32_t address = -1;
        Instrument* instrument = nullptr;
    };
    Target Resolve() const;
    // The engine's load lock, taken before an edit resolves its target: a
    // load on another thread (a script's, on the worker) may free the
    // instrument meanwhile. Empty without an engine.
    std::unique_lock<std::recursive_mutex> LockLoads() const;
    // The same lock for a readout, only if no load holds it: not owned
    // while one does (or without an engine).
    std::unique_lock<std::recursive_mutex> TryLockLoads() const;
    // The list view's rows: each row's group entry or zone, top y.
    struct Row {
        int32_t entry; // 100000 + g for a group, else a zone index
        int32_t y;
    };
    std::vector<Row> ListRows(const Instrument& instrument) const;
    OV::UIA::Rect ZoneRect(const Instrument& instrument, int32_t zone, const Metrics& metrics) const;
    bool IsEligible(const Instrument& instrument, int32_t zone) const;
    // The eligible zones in hit order: index order in the map view, row
    // order in the list view.
    std::vector<int32_t> EligibleZones(const Instrument& instrument) const;

    void DrawZone(OV::UIA::Image& image, const OV::UIA::Rect& rect, const Instrument& instrument, int32_t zone,
                  const Metrics& metrics) const;
    void DrawZoneFades(OV::UIA::Image& image, const OV::UIA::Rect& rect, uint32_t fill, uint32_t border,
                       const Target& target, int32_t zone, const Metrics& metrics) const;
    void DrawName(OV::UIA::Image& image, const OV::UIA::Rect& rect, const char* name) const;

    bool OnMouseButton(const OV::UIA::MouseButtonEvent& mouse);
    bool OnMousePress(int32_t x, int32_t y, bool shift, bool control);
    bool OnMouseMove(int32_t x, int32_t y, bool control);
    void OnMouseRelease();
    // False when a listener deleted the map.
    bool OnTimerTick(void* tick);
    void BeginDrag(const Target& target, int32_t part);
    void DragTo(const Target& target, int32_t x, int32_t y);
    void SelectInBand(const Target& target);
    void StartBand(int32_t x, int32_t y);
    void EndBand();
    void EndDrag();
    void ShowCursor(int32_t kind);
    // False when a listener deleted the map.
    bool Notify(int32_t message, void* event, int32_t code, int32_t x, int32_t y);

    int32_t cursorKind_ = 1;
    bool selectionChanged_ = false;
    bool dragCommitted_ = false;
    int32_t doubleClickCountdown_ = 0;
    int32_t dragStartX_ = -1, dragStartY_ = -1;
    int32_t bandAnchorX_ = -1, bandAnchorY_ = -1;
    OV::UIA::Rect band_{-1, -1, -1, -1};
    int32_t bandCount_ = 0;
    std::vector<Box> dropPreview_;
    bool ticking_ = false;
};
