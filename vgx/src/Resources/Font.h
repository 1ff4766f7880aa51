#pragma once
// A font of the GUI, read from its "FNT" resource: a glyph strip picture, an
// optional strip for highlighted (selected) text and a caret picture, with
// the colours for highlighting and the caret. A font of kind 0 draws from
// its strips, kind 1 has no glyphs, kind 2 draws a TrueType face of its
// font library at its pixel size. Text is one line of Windows-1252 bytes.
//
// "FNT" record, 40 bytes little-endian: version (1), kind, 1, strip id,
// 1, highlight strip id, 1, caret picture id, highlight background colour,
// caret colour. A picture id 0 names no picture.

#include "gp/src/Streams/BinaryReader.h"
#include "uia/src/graphics/Image.h"
#include "vgx/src/Resources/GlyphSource.h"
#include "vgx/src/Resources/PictureLibrary.h"

#include <cstdint>
#include <memory>

namespace OV::VGX {

class FontLibrary;

class Font {
public:
    Font() = default;
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    virtual ~Font();

    // Lets go of everything and of the picture library, then reads the
    // record; true when the stream is still good. A version above 1 is a
    // fatal error.
    bool Read(OV::GP::BinaryReader& reader);
    // Builds the glyph sources with these libraries and takes the caret
    // picture; false, holding nothing, when that fails.
    bool Realize(PictureLibrary* pictures, FontLibrary* fonts);
    // Lets go of glyph sources, pictures and face, and of the picture
    // library.
    void Unrealize();

    void SetKind(int32_t kind);
    // A changed picture replaces the old one at once when the font is
    // realised.
    void SetStripPicture(uint32_t id);
    void SetHighlightStripPicture(uint32_t id);
    void SetCaretPicture(uint32_t id);
    // The face (id 0: none) and pixel size a font of kind 2 draws with.
    void SetTrueTypeFace(uint32_t faceId, int32_t pixelSize);
    void SetTextColour(uint32_t colour) { textColour_ = colour; }
    // 0 draws highlighted text in the text colour.
    void SetHighlightTextColour(uint32_t colour) { highlightTextColour_ = colour; }
    void SetHighlightBackgroundColour(uint32_t colour) { highlightBackground_ = colour; }
    void SetCaretColour(uint32_t colour) { caretColour_ = colour; }

    int32_t GetKind() const { return kind_; }
    uint32_t GetHighlightBackgroundColour() const { return highlightBackground_; }
    uint32_t GetCaretColour() const { return caretColour_; }
    const GlyphSource* GetGlyphSource() const { return glyphs_.get(); }
    const GlyphSource* GetHighlightGlyphSource() const { return highlightGlyphs_.get(); }

    // Measures and draws 0 without glyphs.
    int32_t GetHeight() const;
    // The first length bytes (all for -1), up to NUL or line feed.
    int32_t GetTextWidth(const char* text, int32_t length) const;
    int32_t GetCharIndexAt(const char* text, int32_t x) const;
    void DrawText(OV::UIA::Image& image, int32_t x, int32_t y, int32_t width, int32_t height, const char* text);
    // As selected text: with the highlight glyphs when there are, else over
    // the highlight background (when not fully transparent).
    void DrawHighlightedText(OV::UIA::Image& image, int32_t x, int32_t y, int32_t width, int32_t height,
                             const char* text);
    // The caret picture, or a line of the font's height in the caret colour.
    void DrawCaret(OV::UIA::Image& image, int32_t x, int32_t y);

private:
    // A picture by id, and whether the font holds a user of it.
    struct PictureReference {
        uint32_t id = 0;
        bool held = false;
        OV::UIA::Image* image = nullptr;
    };

    bool BuildGlyphSources();
    // Takes the picture unless held; false without a picture library.
    bool Hold(PictureReference& picture);
    void LetGo(PictureReference& picture);
    void ReleaseGlyphSources();
    void ReleasePictures();
    void SetPicture(PictureReference& picture, std::unique_ptr<GlyphSource>* glyphs, uint32_t id);
    uint32_t HighlightTextColour() const;

    int32_t kind_ = 0;
    PictureLibrary* pictureLibrary_ = nullptr;
    FontLibrary* fontLibrary_ = nullptr;
    PictureReference strip_;
    PictureReference highlightStrip_;
    PictureReference caret_;
    uint32_t faceId_ = 0;
    int32_t pixelSize_ = 10;
    // The face key the font holds a user of, 0 for none.
    uint32_t faceKey_ = 0;
    uint32_t textColour_ = 0xFF000000;
    uint32_t highlightTextColour_ = 0;
    uint32_t highlightBackground_ = 0xFFFFFFFF;
    uint32_t caretColour_ = 0xFF000000;
    std::unique_ptr<GlyphSource> glyphs_;
    std::unique_ptr<GlyphSource> highlightGlyphs_;
};

} // namespace OV::VGX
