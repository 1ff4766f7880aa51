#pragma once
// The groups of the edited instrument with the zones of the open ones, one
// row each, beside the zone map's list view so that the rows line up: a
// click on a group's mark opens or closes it (with Shift every group), a
// click on a zone row selects zones as the map does (Shift a range through
// the list, Control one more). Like the map, the list resolves its
// instrument on every use and keeps no engine objects.
//
// It holds two fonts (group names and unselected zones; selected zones) and
// two pictures (the mark of a closed and of an open group) of its form's
// libraries while attached, each at most once whatever the attaches: an
// attach takes only what is not held yet, a detach gives back what is held.

#include "uia/src/graphics/Image.h"
#include "vgx/src/Detail/ResourceRef.h"
#include "vgx/src/Framework/Control.h"
#include "vgx/src/Resources/Font.h"

#include <cstdint>

class Engine;
class Instrument;

// The record of message 100001: the message and event that changed the
// list.
struct ZoneListNotification {
    int32_t sourceMessage;
    void* sourceEvent;
};

class ZoneList : public OV::VGX::Control {
public:
    static const char* TypeName() { return "ZoneList"; }
    static OV::VGX::Control* Create() { return new ZoneList; }

    void Attach(OV::VGX::Form* form) override;
    void Detach() override;
    void Draw(OV::UIA::Image& image) override;
    bool OnEvent(int32_t code, void* data) override;

    // New ids: what the old ids held goes back, and while attached the new
    // objects are taken at once.
    void SetResourceIds(int32_t captionFontId, int32_t selectionFontId, int32_t closedPictureId,
                        int32_t openPictureId);
    // A click at the point (form coordinates, y already less the scroll
    // offset); true when it changed the selection or a group's state.
    bool OnClick(int32_t x, int32_t y, bool shift, bool control);

    OV::VGX::ResourceRef<OV::VGX::Font> captionFont;
    OV::VGX::ResourceRef<OV::VGX::Font> selectionFont;
    OV::VGX::ResourceRef<OV::UIA::Image> closedGroupPicture;
    OV::VGX::ResourceRef<OV::UIA::Image> openGroupPicture;
    void* context = nullptr;
    Engine* (*getEngine)(void* context) = nullptr;
    int32_t (*getAddress)(void* context) = nullptr;
    // 0 in the map view; the row height of the list view.
    int32_t rowHeight = 0;
    // Added to every row's position, so that the list follows the map's
    // scrolling.
    int32_t scrollOffset = 0;
};
