/*
 * Turns a font's picture ids or TrueType face into glyph sources, and measures and draws text
 * through them. Read and the setters store what to use; Realize takes the pictures and the face
 * from the libraries and builds the sources, and the drawing methods pick the normal or the
 * highlight source. The held flags and faceKey_ record what must be given back. Release follows
 * one order: glyph sources, then face, then pictures, and only then may the library pointers
 * change. The setters take a non-null pictureLibrary_ as the sign to apply a change at once.
 */
#include "vgx/src/Resources/Font.h"

#include "gp/src/Common/FatalError.h"
#include "vgx/src/Resources/BitmapGlyphSource.h"
#include "vgx/src/Resources/FontLibrary.h"
#include "vgx/src/Resources/TrueTypeGlyphSource.h"

namespace OV::VGX {

namespace {

constexpr int32_t FontVersion = 1;
constexpr int32_t BitmapKind = 0;
constexpr int32_t NoGlyphsKind = 1;
constexpr int32_t TrueTypeKind = 2;

} // namespace

Font::~Font() { Unrealize(); }

bool Font::Read(OV::GP::BinaryReader& reader)
{
    Unrealize();
    int32_t version = reader.ReadInt32();
    if (version > FontVersion)
        OV::GP::FatalError("Font_VGX", 390, "Invalid Font resource version!");
    kind_ = reader.ReadInt32();
    // The word before each picture id is read only to step over it.
    reader.ReadUInt32();
    strip_.id = reader.ReadUInt32();
    reader.ReadUInt32();
    highlightStrip_.id = reader.ReadUInt32();
    reader.ReadUInt32();
    caret_.id = reader.ReadUInt32();
    highlightBackground_ = reader.ReadUInt32();
    caretColour_ = reader.ReadUInt32();
    return OV::GP::StreamIsGood(reader.GetStream());
}

bool Font::Hold(PictureReference& picture)
{
    // Id 0 counts as success, so a font without a highlight strip or caret picture can still be
    // realised.
    if (picture.held || picture.id == 0)
        return true;
    if (pictureLibrary_ == nullptr)
        return false;
    picture.image = pictureLibrary_->Acquire(picture.id, 0);
    // Set even when Acquire returns null, so LetGo releases the id either way; users of the
    // picture test image instead.
    picture.held = true;
    return true;
}

void Font::LetGo(PictureReference& picture)
{
    // The library and the id must still be those given to Acquire, so callers change either one
    // only after this.
    if (picture.held && pictureLibrary_ != nullptr)
        pictureLibrary_->Release(picture.id);
    picture.held = false;
    picture.image = nullptr;
}

void Font::ReleaseGlyphSources()
{
    glyphs_.reset();
    highlightGlyphs_.reset();
    if (faceKey_ != 0 && fontLibrary_ != nullptr)
        fontLibrary_->ReleaseFace(faceKey_);
    faceKey_ = 0;
}

void Font::ReleasePictures()
{
    // The bitmap glyphs draw from the strips.
    ReleaseGlyphSources();
    LetGo(strip_);
    LetGo(highlightStrip_);
    LetGo(caret_);
}

bool Font::BuildGlyphSources()
{
    switch (kind_) {
    case BitmapKind:
        if (!Hold(strip_) || !Hold(highlightStrip_))
            return false;
        // A strip without an image leaves the source null and is no failure; the font then
        // measures 0 and DrawText does nothing.
        if (strip_.image != nullptr)
            glyphs_ = std::make_unique<BitmapGlyphSource>(*strip_.image);
        if (highlightStrip_.image != nullptr)
            highlightGlyphs_ = std::make_unique<BitmapGlyphSource>(*highlightStrip_.image);
        return true;
    case NoGlyphsKind:
        return true;
    case TrueTypeKind: {
        if (faceId_ == 0)
            return true;
        uint32_t key = TrueTypeFaceKey(faceId_, pixelSize_);
        if (key == 0 || fontLibrary_ == nullptr)
            return false;
        TrueTypeFace* face = fontLibrary_->AcquireFace(key);
        // Kept before the face is checked, so that when this fails, Realize gives the face back
        // through ReleasePictures.
        faceKey_ = key;
        auto source = std::make_unique<TrueTypeGlyphSource>();
        if (face == nullptr || !source->Initialise(*face, pixelSize_))
            return false;
        glyphs_ = std::move(source);
        return true;
    }
    default:
        return false;
    }
}

bool Font::Realize(PictureLibrary* pictures, FontLibrary* fonts)
{
    // Runs before fontLibrary_ is replaced, because the face goes back to the library it came
    // from.
    ReleaseGlyphSources();
    // Pictures already held stay, unless they came from another library.
    if (pictures != pictureLibrary_)
        ReleasePictures();
    pictureLibrary_ = pictures;
    fontLibrary_ = fonts;
    if (BuildGlyphSources() && Hold(caret_))
        return true;
    // The library pointers stay set, so a later setter call can try again.
    ReleasePictures();
    return false;
}

void Font::Unrealize()
{
    ReleasePictures();
    pictureLibrary_ = nullptr;
}

void Font::SetKind(int32_t kind)
{
    if (kind == kind_)
        return;
    ReleasePictures();
    kind_ = kind;
    if (pictureLibrary_ != nullptr)
        Realize(pictureLibrary_, fontLibrary_);
}

void Font::SetPicture(PictureReference& picture, std::unique_ptr<GlyphSource>* glyphs, uint32_t id)
{
    if (id == picture.id)
        return;
    // The bitmap source holds a reference to the strip's image, so it goes before LetGo.
    if (glyphs != nullptr && kind_ == BitmapKind)
        glyphs->reset();
    LetGo(picture);
    picture.id = id;
    if (pictureLibrary_ == nullptr)
        return;
    Hold(picture);
    if (kind_ == BitmapKind)
        Realize(pictureLibrary_, fontLibrary_);
}

void Font::SetStripPicture(uint32_t id) { SetPicture(strip_, &glyphs_, id); }

void Font::SetHighlightStripPicture(uint32_t id) { SetPicture(highlightStrip_, &highlightGlyphs_, id); }

void Font::SetCaretPicture(uint32_t id) { SetPicture(caret_, nullptr, id); }

void Font::SetTrueTypeFace(uint32_t faceId, int32_t pixelSize)
{
    if (faceId == faceId_ && pixelSize == pixelSize_)
        return;
    faceId_ = faceId;
    pixelSize_ = pixelSize;
    // For other kinds the values are only stored, ready for a later switch to this kind.
    if (kind_ == TrueTypeKind && pictureLibrary_ != nullptr)
        Realize(pictureLibrary_, fontLibrary_);
}

int32_t Font::GetHeight() const { return glyphs_ ? glyphs_->GetHeight() : 0; }

int32_t Font::GetTextWidth(const char* text, int32_t length) const
{
    return glyphs_ ? glyphs_->GetTextWidth(text, length) : 0;
}

int32_t Font::GetCharIndexAt(const char* text, int32_t x) const
{
    return glyphs_ ? glyphs_->GetCharIndexAt(text, x) : 0;
}

void Font::DrawText(OV::UIA::Image& image, int32_t x, int32_t y, int32_t width, int32_t height, const char* text)
{
    if (glyphs_)
        glyphs_->DrawText(image, x, y, width, height, textColour_, text);
}

uint32_t Font::HighlightTextColour() const
{
    // The top byte is the opacity: 0x00FF0000 counts as unset and gives textColour_.
    return (highlightTextColour_ >> 24) != 0 ? highlightTextColour_ : textColour_;
}

void Font::DrawHighlightedText(OV::UIA::Image& image, int32_t x, int32_t y, int32_t width, int32_t height,
                               const char* text)
{
    if (highlightGlyphs_) {
        highlightGlyphs_->DrawText(image, x, y, width, height, HighlightTextColour(), text);
        return;
    }
    if ((highlightBackground_ >> 24) != 0)
        image.FillRect(x, y, width, height, highlightBackground_);
    if (glyphs_)
        glyphs_->DrawText(image, x, y, width, height, HighlightTextColour(), text);
}

void Font::DrawCaret(OV::UIA::Image& image, int32_t x, int32_t y)
{
    if (caret_.image != nullptr)
        image.DrawFrame(x, y, *caret_.image, 0);
    else
        image.DrawVerticalLine(x, y, GetHeight(), caretColour_);
}

} // namespace OV::VGX
