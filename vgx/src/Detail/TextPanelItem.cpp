/*
 * Combines a panel and a text into one item whose record, resources and drawing each handle the
 * panel first and the text second. The four insets belong to this class: they shrink the panel's
 * rectangle to the text's box and add to the preferred height.
 */
#include "vgx/src/Detail/TextPanelItem.h"

#include "gp/src/Common/FatalError.h"
#include "vgx/src/Detail/RecordFields.h"

namespace OV::VGX {

namespace {
constexpr uint32_t TextPanelVersion = 2;
} // namespace

bool TextPanelItem::Read(OV::GP::BinaryReader& reader)
{
    uint32_t version = reader.ReadUInt32();
    if (!OV::GP::StreamIsGood(reader.GetStream()))
        return false;
    if (version > TextPanelVersion)
        OV::GP::FatalError("TextPanelItem_VGX", 18, "Invalid TextPanel Item resource version!");
    // Version 0 skips both this and the insets, and succeeds with the item unchanged.
    if (version >= 1 && !(PanelItem::Read(reader) && TextItem::Read(reader)))
        return false;
    if (version >= 2)
        return ReadWordInto(reader, leftInset_) && ReadWordInto(reader, rightInset_) &&
               ReadWordInto(reader, topInset_) && ReadWordInto(reader, bottomInset_);
    return true;
}

bool TextPanelItem::Write(OV::GP::BinaryWriter& writer)
{
    writer.WriteUInt32(TextPanelVersion);
    if (!PanelItem::Write(writer) || !TextItem::Write(writer))
        return false;
    // The order must match the one in which Read takes the insets.
    for (int32_t inset : {leftInset_, rightInset_, topInset_, bottomInset_})
        writer.WriteUInt32(uint32_t(inset));
    return OV::GP::StreamIsGood(writer.GetStream());
}

int32_t TextPanelItem::GetPreferredHeight()
{
    const Font* font = GetFontRef(FontUse::Measuring).object;
    // Allows for one line, however many the text has: with the initial insets and no font, 1 + 1 +
    // 8 = 10.
    return ClampToInt32(int64_t(topInset_) + bottomInset_ + (font != nullptr ? font->GetHeight() : 8));
}

bool TextPanelItem::AcquireResources(PictureLibrary* pictures, FontLibrary* fonts, int32_t flag)
{
    // Kept in a variable so that a failed picture does not stop the font from being acquired.
    bool picture = AcquirePicture(pictures, flag);
    return AcquireFont(fonts, flag) && picture;
}

void TextPanelItem::ReleaseResources(PictureLibrary* pictures, FontLibrary* fonts)
{
    ReleasePicture(pictures);
    ReleaseFont(fonts);
}

void TextPanelItem::Draw(OV::UIA::Image& image, const OV::UIA::Rect& rect, int32_t frame,
                         const OV::UIA::Rect& clip, const char* overrideText, bool highlight)
{
    PanelItem::Draw(image, rect, frame, clip);
    int64_t left = int64_t(rect.left) + leftInset_;
    int64_t top = int64_t(rect.top) + topInset_;
    int64_t right = int64_t(rect.right) - rightInset_;
    int64_t bottom = int64_t(rect.bottom) - bottomInset_;
    // A rectangle 1 wide with insets of 1 gives left 1 and right 0, so the text is left out,
    // though the panel is already drawn.
    if (right < left || bottom < top)
        return;
    // A box beyond 32 bits is held at the ends; nothing of it is visible.
    TextItem::Draw(image, {ClampToInt32(left), ClampToInt32(top), ClampToInt32(right), ClampToInt32(bottom)},
                   overrideText, highlight);
}

} // namespace OV::VGX
