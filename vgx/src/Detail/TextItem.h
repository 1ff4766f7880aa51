#pragma once
// A text of one or more lines in one font, aligned horizontally and
// vertically in a box. The font belongs to a form's font library; the item
// holds it only while its owner is attached to a form. Text is
// Windows-1252 bytes, lines separated by line feeds.
//
// Record in the reader's byte order: version (1; 0 reads alike), font
// reference version (1, ignored on reading), font id (0 none), horizontal
// alignment, vertical alignment, text (32-bit length, bytes).

#include "gp/src/Streams/BinaryReader.h"
#include "gp/src/Streams/BinaryWriter.h"
#include "uia/src/graphics/Image.h"
#include "vgx/src/Detail/ResourceRef.h"
#include "vgx/src/Resources/FontLibrary.h"

#include <cstdint>
#include <string>

namespace OV::VGX {

// Alignments: any other value draws as left or top.
enum TextAlignment : uint32_t {
    AlignStart = 0,
    AlignCentre = 1,
    AlignEnd = 2,
};

class TextItem {
public:
    // The font asked for a size, or the font asked to draw.
    enum class FontUse { Measuring, Drawing };

    TextItem() = default;
    TextItem(const TextItem&) = delete;
    TextItem& operator=(const TextItem&) = delete;
    virtual ~TextItem() = default;

    // The record; fields are set as read (the lines recounted), nothing is
    // acquired. True when the stream is still good. A version above 1 is a
    // fatal error.
    virtual bool Read(OV::GP::BinaryReader& reader);
    // Always the newest version.
    virtual bool Write(OV::GP::BinaryWriter& writer);
    // Both answer the item's own font; a subclass may measure with one font
    // and draw with another.
    virtual ResourceRef<Font>& GetFontRef(FontUse use);

    // False when the text is the same, byte for byte.
    bool SetText(const char* text);
    bool SetText(const std::string& text);
    // False when the value was already set.
    bool SetHorizontalAlignment(uint32_t alignment);
    bool SetVerticalAlignment(uint32_t alignment);
    // Switches the font: see ResourceRef::Switch.
    bool SetFont(int32_t id, FontLibrary* library, int32_t flag);
    // With an id and no font held: false without library, else the library
    // is asked; true otherwise.
    bool AcquireFont(FontLibrary* library, int32_t flag);
    void ReleaseFont(FontLibrary* library);

    const std::string& GetText() const { return text_; }
    int32_t GetLineCount() const { return lineCount_; }
    uint32_t GetHorizontalAlignment() const { return horizontal_; }
    uint32_t GetVerticalAlignment() const { return vertical_; }
    int32_t GetFontId() const { return font_.id; }
    Font* GetFont() const { return font_.object; }

    // The item's lines, or the override text as one line, into the box.
    void Draw(OV::UIA::Image& image, const OV::UIA::Rect& box, const char* overrideText, bool highlight);

private:
    void CountLines();
    // One line (ending at a line feed or the end) at vertical offset y.
    void DrawLine(OV::UIA::Image& image, const OV::UIA::Rect& box, const char* line, bool highlight, int64_t y);

    ResourceRef<Font> font_;
    uint32_t horizontal_ = AlignStart;
    uint32_t vertical_ = AlignStart;
    std::string text_;
    int32_t lineCount_ = 0;
};

} // namespace OV::VGX
