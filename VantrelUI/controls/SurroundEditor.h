#pragma once
// The square field of the surround panner: the loudspeakers of a layout and
// up to 16 sources drawn as small pictures, a source dragged with the left
// button and the others following by one of seven arrangement modes. The
// owner writes speakers, sources, mode and resource ids directly and writes
// back every position the editor reports; the editor knows nothing of the
// engine.
//
// Field geometry, with the control rect (L, T, R, B) and the speaker
// picture's frame size pw × ph (0 × 0 without one): the inner field starts
// at L + (pw + 1) / 2 + 2, T + (ph + 1) / 2 + 2 and is W' = (R - L) -
// ((pw + 1) / 2) × 2 - 4 wide and H' = (B - T) - ((ph + 1) / 2) × 2 - 4
// high. A position (x, y) in 0..1 puts a speaker picture's corner at
// L + 2 + trunc(W' x), T + 2 + trunc(H' y); a picture of sw × sh lies at
// that corner moved by ((pw - sw) / 2, (ph - sh) / 2).

#include "vgx/src/Detail/ResourceRef.h"
#include "vgx/src/Resources/Font.h"
#include "vgx/src/Framework/Control.h"

#include <cstdint>
#include <string>

// The record of message 100001: one for every source after each move of a
// drag, and one for every source after a reset.
struct SurroundEditorNotification {
    int32_t sourceMessage; // 1001 while dragging, 0 for a reset
    void* sourceEvent;     // null for a reset
    int32_t kind;          // always 0
    int32_t source;
    float x, y;
};

class SurroundEditor : public OV::VGX::Control {
public:
    static constexpr int32_t MaxItems = 16;

    // How the other sources follow the dragged one.
    enum Mode : int32_t {
        AllOnePoint = 0,
        AllShifted = 1,
        Circle = 2,
        MirrorLeftRight = 3,
        MirrorTopBottom = 4,
        MirrorFourWays = 5,
        OthersStay = 6,
    };

    static const char* TypeName() { return "SurroundEditor"; }
    static OV::VGX::Control* Create() { return new SurroundEditor; }

    bool OnEvent(int32_t code, void* data) override;
    // Takes each font and picture whose id is set and which is not held.
    void Attach(OV::VGX::Form* form) override;
    void Detach() override;
    void Draw(OV::UIA::Image& image) override;

    // The pointer position, limited to 0..1, goes to the source; the
    // others follow by the mode. An index beyond the sources does nothing.
    void MoveSource(int32_t index, float x, float y);
    // Source 0 to its start: (0.5, 0.2) when it is the only source, else
    // (0.2, 0.2).
    void ResetFirstSource();
    // Arranges the others around source 0 by the mode and reports every
    // source.
    void ResetPositions();

    // The source whose picture lies under the point, the lowest index
    // first; -1 when none does.
    int32_t SourceAt(int32_t x, int32_t y) const;
    int32_t GetDraggedSource() const { return draggedSource_; }
    // The counts limited to 0..16.
    int32_t Speakers() const;
    int32_t Sources() const;

    OV::VGX::ResourceRef<OV::VGX::Font> speakerFont;
    OV::VGX::ResourceRef<OV::VGX::Font> sourceFont;
    // Its frame size sets the margins of the field.
    OV::VGX::ResourceRef<OV::UIA::Image> speakerPicture;
    OV::VGX::ResourceRef<OV::UIA::Image> sourcePicture;
    // Drawn at a source's default position while the source is away from
    // it.
    OV::VGX::ResourceRef<OV::UIA::Image> defaultMarkerPicture;
    int32_t mode = AllOnePoint;
    int32_t speakerCount = 0;
    float speakerX[MaxItems] = {};
    float speakerY[MaxItems] = {};
    // An empty name shows the speaker's number.
    std::string speakerNames[MaxItems];
    bool speakerShown[MaxItems] = {};
    int32_t sourceCount = 0;
    float sourceX[MaxItems] = {};
    float sourceY[MaxItems] = {};
    float defaultX[MaxItems] = {};
    float defaultY[MaxItems] = {};
    // The relative size of the dotted square in the field.
    float areaScale = 1.0f;

private:
    struct Field {
        int64_t left, top;     // the inner field's corner
        int64_t width, height; // W' and H'
        int32_t pictureWidth, pictureHeight;
    };
    Field Measure() const;
    // The corner of a speaker picture at the position, before centring a
    // picture of another size on it.
    int64_t CornerX(const Field& field, float x) const;
    int64_t CornerY(const Field& field, float y) const;
    OV::UIA::Rect PictureRect(const Field& field, float x, float y, const OV::UIA::Image* picture) const;

    void Drag(OV::UIA::MouseMoveEvent& move);
    void EndDrag();
    // Every source, with the cause given; false when a listener deleted
    // the editor.
    bool ReportSources(int32_t sourceMessage, void* sourceEvent);

    void DrawArea(OV::UIA::Image& image, const Field& field) const;
    void DrawLabel(OV::UIA::Image& image, OV::VGX::Font* font, const OV::UIA::Rect& box, int32_t shift,
                   const std::string& text) const;

    int32_t draggedSource_ = -1;
};
