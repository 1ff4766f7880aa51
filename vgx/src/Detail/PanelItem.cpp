/*
 * Keeps a panel's mode, colour and picture reference, stores them in a record and paints the panel
 * within a clip. The picture is known by its id until an object is acquired from a library;
 * without the object the picture modes draw nothing and count as transparent. Transparency,
 * fitting and drawing all branch on the mode, so a new mode has to be added to each of them.
 */
#include "vgx/src/Detail/PanelItem.h"

#include "gp/src/Common/FatalError.h"
#include "vgx/src/Detail/PixelCasts.h"
#include "vgx/src/Detail/RecordFields.h"

#include <algorithm>

namespace OV::VGX {

namespace {
constexpr uint32_t PanelVersion = 1;
constexpr uint32_t ReferenceVersion = 1;
} // namespace

bool PanelItem::Read(OV::GP::BinaryReader& reader)
{
    uint32_t version = reader.ReadUInt32();
    if (!OV::GP::StreamIsGood(reader.GetStream()))
        return false;
    if (version > PanelVersion)
        OV::GP::FatalError("PanelItem_VGX", 24, "Invalid Panel Item resource version!");
    uint32_t referenceVersion = 0;
    // The words come in the order Write puts them. The chain stops at the first failure, so fields
    // read before it have already changed when false is returned. The reference version is read
    // only to step over it.
    return ReadWordInto(reader, mode_) && ReadWordInto(reader, colour_) && ReadWordInto(reader, referenceVersion) &&
           ReadWordInto(reader, picture_.id);
}

bool PanelItem::Write(OV::GP::BinaryWriter& writer)
{
    writer.WriteUInt32(PanelVersion);
    writer.WriteUInt32(mode_);
    writer.WriteUInt32(colour_);
    writer.WriteUInt32(ReferenceVersion);
    writer.WriteUInt32(uint32_t(picture_.id));
    return OV::GP::StreamIsGood(writer.GetStream());
}

bool PanelItem::SetMode(uint32_t mode)
{
    if (mode == mode_)
        return false;
    mode_ = mode;
    return true;
}

bool PanelItem::SetColor(uint32_t colour)
{
    if (colour == colour_)
        return false;
    colour_ = colour;
    return true;
}

bool PanelItem::SetPicture(int32_t id, PictureLibrary* library, int32_t flag)
{
    return picture_.Switch(id, library, flag);
}

// True also covers the cases with nothing to do: no picture id, or an object already held, which
// is not acquired a second time. False means only that a library was needed and none was given.
bool PanelItem::AcquirePicture(PictureLibrary* library, int32_t flag)
{
    if (picture_.id == 0 || picture_.object != nullptr)
        return true;
    if (library == nullptr)
        return false;
    picture_.Acquire(*library, flag);
    return true;
}

void PanelItem::ReleasePicture(PictureLibrary* library) { picture_.Release(library); }

// Only the id is taken over, because the object was acquired for the other item; this one needs
// its own AcquirePicture. Call it on an item holding no object, as the pointer is overwritten
// without a release.
void PanelItem::TakeLookOf(const PanelItem& other)
{
    mode_ = other.mode_;
    colour_ = other.colour_;
    picture_.id = other.picture_.id;
    picture_.object = nullptr;
}

bool PanelItem::IsTransparent() const
{
    switch (mode_) {
    case PanelColour:
        // The top byte is the alpha, so 0xFFB0B0B0 is opaque and 0x80B0B0B0 is not.
        return colour_ < 0xFF000000;
    case PanelPicture:
    case PanelBorderedPicture:
        return picture_.object == nullptr || picture_.object->HasAlpha();
    default:
        return true;
    }
}

// The left and top edges stay, and the sums are made in 64 bits and clamped: left 10 with a frame
// 32 wide gives right 42. A bordered picture with borders on an axis leaves the rectangle's size
// on that axis alone.
void PanelItem::FitRectToPicture(OV::UIA::Rect& rect) const
{
    const OV::UIA::Image* picture = picture_.object;
    if (picture == nullptr || (mode_ != PanelPicture && mode_ != PanelBorderedPicture))
        return;
    bool bordered = mode_ == PanelBorderedPicture;
    if (!bordered || (picture->GetBorderFlags() & OV::UIA::BorderLeftRight) == 0)
        rect.right = ClampToInt32(int64_t(rect.left) + picture->GetFrameWidth());
    if (!bordered || (picture->GetBorderFlags() & OV::UIA::BorderTopBottom) == 0)
        rect.bottom = ClampToInt32(int64_t(rect.top) + picture->GetFrameHeight());
}

void PanelItem::Draw(OV::UIA::Image& image, const OV::UIA::Rect& rect, int32_t frame,
                     const OV::UIA::Rect& clip) const
{
    const OV::UIA::Image* picture = picture_.object;
    if (mode_ == PanelColour) {
        // The colour fills the clip and not the rectangle, so the caller must pass a clip that
        // lies within the panel.
        if (clip.IsEmpty())
            return;
        int32_t left = HoldToFillReach(clip.left), top = HoldToFillReach(clip.top);
        image.FillRect(left, top, HoldToFillReach(clip.right) - left, HoldToFillReach(clip.bottom) - top, colour_);
        return;
    }
    if (picture == nullptr)
        return;
    // The inner max keeps the upper bound from falling below 0 for a picture without frames, as
    // std::clamp requires ordered bounds.
    frame = std::clamp(frame, 0, std::max(picture->GetFrameCount() - 1, 0));
    if (mode_ == PanelBorderedPicture) {
        image.DrawBorderedPicture(rect, *picture, frame, &clip);
        return;
    }
    if (mode_ != PanelPicture)
        return;
    if (clip == rect) {
        image.DrawFrame(rect.left, rect.top, *picture, frame);
        return;
    }
    // The part of the frame under the clip; the picture is not scaled, so
    // whatever of the clip lies beyond the frame stays as it was.
    int64_t left = std::max<int64_t>(int64_t(clip.left) - rect.left, 0);
    int64_t top = std::max<int64_t>(int64_t(clip.top) - rect.top, 0);
    int64_t right = std::min<int64_t>(int64_t(clip.right) - rect.left, picture->GetFrameWidth());
    int64_t bottom = std::min<int64_t>(int64_t(clip.bottom) - rect.top, picture->GetFrameHeight());
    if (left >= right || top >= bottom)
        return;
    // The source is in frame coordinates. For a rectangle at left 10, a clip from 15 to 50 and a
    // frame 32 wide, it spans 5 to 32 and is drawn at 10 + 5 = 15.
    OV::UIA::Rect source{int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
    image.DrawFrame(ClampToInt32(rect.left + left), ClampToInt32(rect.top + top), *picture, frame, &source);
}

} // namespace OV::VGX
