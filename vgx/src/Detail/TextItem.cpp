/*
 * Holds a text with its alignments, font reference and line count, stores them as a record and
 * draws the lines into a box. Both Read and SetText end by recounting the lines, because Draw
 * relies on that count for vertical placement. Draw finds the offset of the first line and hands
 * each line to DrawLine, which places it horizontally. Both reach their fonts through the virtual
 * GetFontRef, and without a font object nothing is drawn.
 */
#include "vgx/src/Detail/TextItem.h"

#include "gp/src/Common/FatalError.h"
#include "vgx/src/Detail/RecordFields.h"

#include <algorithm>
#include <cstring>

namespace OV::VGX {

namespace {
constexpr uint32_t TextVersion = 1;
constexpr uint32_t ReferenceVersion = 1;
} // namespace

bool TextItem::Read(OV::GP::BinaryReader& reader)
{
    // The stream is tested before the version, so a failed read is reported as false and is not
    // mistaken for a bad version.
    uint32_t version = reader.ReadUInt32();
    if (!OV::GP::StreamIsGood(reader.GetStream()))
        return false;
    if (version > TextVersion)
        OV::GP::FatalError("TextItem_VGX", 22, "Invalid Text Item resource version!");
    uint32_t referenceVersion = 0;
    // The chain stops at the first failed read, so the fields after it keep their earlier values.
    bool good = ReadWordInto(reader, referenceVersion) && ReadWordInto(reader, font_.id) &&
                ReadWordInto(reader, horizontal_) && ReadWordInto(reader, vertical_) &&
                ReadStringInto(reader, text_);
    // Runs after a failed read too, so that the count fits whatever text is held now.
    CountLines();
    return good;
}

bool TextItem::Write(OV::GP::BinaryWriter& writer)
{
    writer.WriteUInt32(TextVersion);
    writer.WriteUInt32(ReferenceVersion);
    writer.WriteUInt32(uint32_t(font_.id));
    writer.WriteUInt32(horizontal_);
    writer.WriteUInt32(vertical_);
    return writer.WriteString(text_) && OV::GP::StreamIsGood(writer.GetStream());
}

ResourceRef<Font>& TextItem::GetFontRef(FontUse) { return font_; }

// A null pointer stands for the empty text, since a std::string must not be built from null.
bool TextItem::SetText(const char* text) { return SetText(std::string(text != nullptr ? text : "")); }

bool TextItem::SetText(const std::string& text)
{
    if (text == text_)
        return false;
    text_ = text;
    CountLines();
    return true;
}

bool TextItem::SetHorizontalAlignment(uint32_t alignment)
{
    if (alignment == horizontal_)
        return false;
    horizontal_ = alignment;
    return true;
}

bool TextItem::SetVerticalAlignment(uint32_t alignment)
{
    if (alignment == vertical_)
        return false;
    vertical_ = alignment;
    return true;
}

bool TextItem::SetFont(int32_t id, FontLibrary* library, int32_t flag) { return font_.Switch(id, library, flag); }

bool TextItem::AcquireFont(FontLibrary* library, int32_t flag)
{
    if (font_.id == 0 || font_.object != nullptr)
        return true;
    if (library == nullptr)
        return false;
    font_.Acquire(*library, flag);
    return true;
}

void TextItem::ReleaseFont(FontLibrary* library) { font_.Release(library); }

void TextItem::CountLines()
{
    if (text_.empty()) {
        lineCount_ = 0;
        return;
    }
    // A text of 2^31 - 1 line feeds would count one line more than fits.
    int64_t feeds = std::count(text_.begin(), text_.end(), '\n');
    // Feeds separate lines, so "a\nb" counts 2, and so does "a\n", whose last line is empty.
    lineCount_ = ClampToInt32(feeds + 1);
}

void TextItem::Draw(OV::UIA::Image& image, const OV::UIA::Rect& box, const char* overrideText, bool highlight)
{
    Font* measuring = GetFontRef(FontUse::Measuring).object;
    // An override text is drawn even when the item's own text is empty.
    if ((lineCount_ == 0 && overrideText == nullptr) || measuring == nullptr)
        return;
    int64_t count = overrideText != nullptr ? 1 : lineCount_;
    int64_t lineHeight = measuring->GetHeight();
    int64_t boxHeight = int64_t(box.bottom) - box.top;
    int64_t y = 0;
    // With a box 100 high and three lines of 20, centring starts at 20 and end alignment at 40.
    // Text taller than the box gives a negative offset, so its first lines start above the box.
    if (vertical_ == AlignCentre)
        y = (boxHeight - count * lineHeight) / 2;
    else if (vertical_ == AlignEnd)
        y = boxHeight - count * lineHeight;
    if (overrideText != nullptr) {
        DrawLine(image, box, overrideText, highlight, y);
        return;
    }
    // The text's own terminator ends the last line, whatever bytes it holds.
    const char* line = text_.c_str();
    const char* end = line + text_.size();
    // Lines that would start at or below the bottom edge are skipped; those above the top are
    // still passed on.
    for (int64_t i = 0; i < count && y < boxHeight; ++i, y += lineHeight) {
        DrawLine(image, box, line, highlight, y);
        // The search is bounded by the text's size, so a zero byte inside a line does not hide the
        // feeds after it.
        const char* feed = static_cast<const char*>(std::memchr(line, '\n', size_t(end - line)));
        if (feed == nullptr)
            break;
        line = feed + 1;
    }
}

// Draw has already checked that the measuring font exists; only the drawing font is tested here.
void TextItem::DrawLine(OV::UIA::Image& image, const OV::UIA::Rect& box, const char* line, bool highlight,
                        int64_t y)
{
    Font* drawing = GetFontRef(FontUse::Drawing).object;
    if (drawing == nullptr)
        return;
    int64_t width = GetFontRef(FontUse::Measuring).object->GetTextWidth(line, -1);
    int64_t boxWidth = int64_t(box.right) - box.left;
    int64_t x = 0;
    if (horizontal_ == AlignCentre)
        x = (boxWidth - width) / 2;
    else if (horizontal_ == AlignEnd)
        x = boxWidth - width;
    int32_t left = ClampToInt32(box.left + x);
    int32_t top = ClampToInt32(box.top + y);
    // The remaining width runs from the line's start to the box's right edge. In a box 100 wide, a
    // centred line of 40 starts at 30 with 70 left; one of 140 starts at -20 with 120 left.
    int32_t restWidth = ClampToInt32(boxWidth - x);
    int32_t restHeight = ClampToInt32(int64_t(box.bottom) - box.top - y);
    if (highlight)
        drawing->DrawHighlightedText(image, left, top, restWidth, restHeight, line);
    else
        drawing->DrawText(image, left, top, restWidth, restHeight, line);
}

} // namespace OV::VGX
