/*
 * Fills the control's rectangle with one colour while it is shown, stores that colour in the
 * control's record and registers the type under two names.
 */
#include "vgx/src/Controls/ShadeAreaControl.h"

#include "gp/src/Common/FatalError.h"
#include "vgx/src/Detail/PixelCasts.h"
#include "vgx/src/Detail/RecordFields.h"
#include "vgx/src/Framework/ControlRegistry.h"

namespace OV::VGX {

namespace {
constexpr uint32_t RecordVersion = 1;
constexpr uint32_t ShadeLayer = 4;
} // namespace

ShadeAreaControl::ShadeAreaControl() { SetLayer(ShadeLayer); }

void ShadeAreaControl::Draw(OV::UIA::Image& image)
{
    if (!shown)
        return;
    const OV::UIA::Rect& rect = GetRect();
    // Width and height are taken from the held edges, so they fit the held corner even when the
    // rectangle reaches further.
    int32_t left = HoldToFillReach(rect.left), top = HoldToFillReach(rect.top);
    image.FillRect(left, top, HoldToFillReach(rect.right) - left, HoldToFillReach(rect.bottom) - top, colour);
}

bool ShadeAreaControl::Read(OV::GP::BinaryReader& reader)
{
    if (!Control::Read(reader))
        return false;
    uint32_t version = 0;
    if (!ReadRecordVersion(reader, version, RecordVersion, "ShadeAreaControl_VGX", 90,
                           "Invalid ShadeArea control resource version!"))
        return false;
    // A version other than 1 is refused before the colour is read. Whether the fill is shown is
    // not stored.
    return version == RecordVersion && ReadWordInto(reader, colour);
}

bool ShadeAreaControl::Write(OV::GP::BinaryWriter& writer)
{
    if (!Control::Write(writer))
        return false;
    writer.WriteUInt32(RecordVersion);
    writer.WriteUInt32(colour);
    return OV::GP::StreamIsGood(writer.GetStream());
}

void RegisterShadeAreaControl()
{
    // Both spellings, with and without the space, create the same class.
    RegisterControlTypeFromGetter(&ShadeAreaControl::TypeName, &ShadeAreaControl::Create);
    RegisterControlType("Shade Area", &ShadeAreaControl::Create);
}

} // namespace OV::VGX
