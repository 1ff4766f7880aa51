#pragma once
// The background look of controls, forms and scroll views: nothing, a solid
// ARGB colour, one frame of a picture, or one frame of a picture fitted to
// the area by its borders (border strips keep their size, the parts between
// them repeat). The picture belongs to a form's picture library; the item
// holds it only while its owner is attached to a form.
//
// Record, 20 bytes in the reader's byte order: version (1; 0 reads alike),
// mode, colour, picture reference version (1, ignored on reading), picture
// id (0 none).

#include "gp/src/Streams/BinaryReader.h"
#include "gp/src/Streams/BinaryWriter.h"
#include "uia/src/graphics/Image.h"
#include "vgx/src/Detail/ResourceRef.h"
#include "vgx/src/Resources/PictureLibrary.h"

#include <cstdint>

namespace OV::VGX {

enum PanelMode : uint32_t {
    PanelNone = 0,
    PanelColour = 1,
    PanelPicture = 2,
    PanelBorderedPicture = 3,
};

class PanelItem {
public:
    PanelItem() = default;
    PanelItem(const PanelItem&) = delete;
    PanelItem& operator=(const PanelItem&) = delete;
    virtual ~PanelItem() = default;

    // The record; fields are set as read, nothing is acquired. True when
    // the stream is still good. A version above 1 is a fatal error.
    virtual bool Read(OV::GP::BinaryReader& reader);
    // Always the newest version.
    virtual bool Write(OV::GP::BinaryWriter& writer);

    // False when the value was already set.
    bool SetMode(uint32_t mode);
    bool SetColor(uint32_t colour);
    // Switches the picture: see ResourceRef::Switch. Without a library only
    // the id is recorded and the result is false.
    bool SetPicture(int32_t id, PictureLibrary* library, int32_t flag);
    // With an id and no picture held: false without library, else the
    // library is asked; true otherwise.
    bool AcquirePicture(PictureLibrary* library, int32_t flag);
    void ReleasePicture(PictureLibrary* library);
    // The other's mode, colour and picture id. A picture this item holds is
    // forgotten, not given back: the copy belongs before the owner takes
    // its pictures.
    void TakeLookOf(const PanelItem& other);

    uint32_t GetMode() const { return mode_; }
    uint32_t GetColor() const { return colour_; }
    int32_t GetPictureId() const { return picture_.id; }
    OV::UIA::Image* GetPicture() const { return picture_.object; }

    // Whether the panel leaves any of its area without opaque pixels.
    bool IsTransparent() const;
    // A picture panel takes the frame's size; a bordered one only along the
    // axes the picture has no borders on.
    void FitRectToPicture(OV::UIA::Rect& rect) const;
    // Draws into rect, limited to clip (the part of rect to repaint). The
    // frame is held to the picture's frames.
    void Draw(OV::UIA::Image& image, const OV::UIA::Rect& rect, int32_t frame, const OV::UIA::Rect& clip) const;

private:
    ResourceRef<OV::UIA::Image> picture_;
    uint32_t mode_ = PanelNone;
    uint32_t colour_ = 0xFFB0B0B0;
};

} // namespace OV::VGX
