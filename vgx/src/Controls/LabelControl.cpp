/*
 * A label that leaves drawing, text and picture handling to one text panel item and adds form
 * attachment, the stored record and redrawing. The setters pass their result through Changed,
 * which refits the rectangle and invalidates only when something differed. Reading fills the item
 * and the frame index; attaching then acquires the item's resources and fits the label to its
 * picture.
 */
#include "vgx/src/Controls/LabelControl.h"

#include "gp/src/Common/FatalError.h"
#include "vgx/src/Detail/RecordFields.h"
#include "vgx/src/Framework/ControlRegistry.h"
#include "vgx/src/Framework/Init_VGX.h"

namespace OV::VGX {

namespace {
constexpr uint32_t LabelVersion = 2;
// Writers asked for this library version store the record without frame.
constexpr uint32_t FramelessTargetVersion = 0x3000000;
} // namespace

LabelControl::LabelControl()
{
    item.SetMode(PanelColour);
    item.SetColor(0xFFB0B0B0);
    SetLayer(0);
}

void LabelControl::Attach(Form* form)
{
    // The order matters: the picture has to be acquired before FitToPicture can take a size from
    // it.
    Control::Attach(form);
    AcquireTextPanelResources(item);
    FitToPicture();
}

// A detached label keeps no form it could reach later.
void LabelControl::Detach()
{
    ReleaseTextPanelResources(item);
    Control::Detach();
}

void LabelControl::Draw(OV::UIA::Image& image)
{
    item.Draw(image, GetRect(), frameIndex, GetRect(), nullptr, highlight);
}

bool LabelControl::Read(OV::GP::BinaryReader& reader)
{
    if (!Control::Read(reader))
        return false;
    uint32_t version = 0;
    if (!ReadRecordVersion(reader, version, LabelVersion, "LabelControl_VGX", 50,
                           "Invalid Label control resource version!"))
        return false;
    if (!item.Read(reader))
        return false;
    // A version 1 record ends after the panel. The frame is reset so that a label read a second
    // time does not keep its earlier one.
    if (version < 2) {
        frameIndex = 0;
        return true;
    }
    return ReadWordInto(reader, frameIndex);
}

bool LabelControl::Write(OV::GP::BinaryWriter& writer)
{
    if (!Control::Write(writer))
        return false;
    // The version number and the presence of the frame word must agree, since Read decides by the
    // number whether to expect that word. A frameless target gets version 1 and loses the frame
    // index.
    bool frameless = GetResourceTargetVersion() == FramelessTargetVersion;
    writer.WriteUInt32(frameless ? 1 : LabelVersion);
    if (!item.Write(writer))
        return false;
    if (!frameless)
        writer.WriteUInt32(uint32_t(frameIndex));
    return OV::GP::StreamIsGood(writer.GetStream());
}

bool LabelControl::Changed(bool changed)
{
    // The argument is handed back unchanged, so a setter can refit, redraw and answer its caller
    // in one expression.
    if (changed) {
        FitToPicture();
        Invalidate(0);
    }
    return changed;
}

bool LabelControl::SetFont(int32_t fontId)
{
    // Compared before the call, because afterwards the item may already hold the new id.
    bool changed = fontId != item.GetFontId();
    SetTextFont(item, fontId);
    return Changed(changed);
}

bool LabelControl::SetHorizontalAlignment(uint32_t alignment) { return Changed(item.SetHorizontalAlignment(alignment)); }

bool LabelControl::SetVerticalAlignment(uint32_t alignment) { return Changed(item.SetVerticalAlignment(alignment)); }

bool LabelControl::SetText(const char* text) { return Changed(item.SetText(text)); }

bool LabelControl::SetTextString(const std::string& text) { return Changed(item.SetText(text)); }

bool LabelControl::SetPanelMode(uint32_t mode) { return Changed(item.SetMode(mode)); }

bool LabelControl::SetPicture(int32_t pictureId)
{
    // As in SetFont, the old id has to be looked at before it is replaced.
    bool changed = pictureId != item.GetPictureId();
    SetPanelPicture(item, pictureId);
    return Changed(changed);
}

bool LabelControl::SetPanelColor(uint32_t colour) { return Changed(item.SetColor(colour)); }

bool LabelControl::SetTopInset(int32_t pixels)
{
    item.SetTopInset(pixels);
    return Changed(true);
}

void LabelControl::FitToPicture()
{
    // The item adjusts a local copy; the control's own rectangle changes only through SetRect.
    OV::UIA::Rect rect = GetRect();
    item.FitRectToPicture(rect);
    SetRect(rect);
}

void RegisterLabelControl() { RegisterControlTypeFromGetter(LabelControl::GetTypeName, LabelControl::Create); }

} // namespace OV::VGX
