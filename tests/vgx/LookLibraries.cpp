/*
 * Serves pictures and fonts from definitions held in memory, so that a look can be tested without
 * any files. A picture's definition holds a drawing function, which runs when the library asks for
 * the object; a font's definition only names the id of the strip picture that it is realized over.
 * Ids therefore have to be defined before a form first asks for them, and an unknown id yields
 * null. The container hands out these libraries, and the free functions build the drawings.
 */
#include "tests/vgx/LookLibraries.h"

namespace LookTesting {

std::unique_ptr<OV::UIA::Image> MemoryPictures::CreateObject(OV::VGX::PictureEntry& entry, uint32_t id, int32_t)
{
    auto found = makings_.find(id);
    if (found == makings_.end())
        return nullptr;
    const PictureMaking& making = found->second;
    auto image = std::make_unique<OV::UIA::Image>();
    making.draw(*image);
    // The entry passes these on to the picture, as a map's record would.
    entry.SetDetectsAlpha(false);
    entry.SetHasAlpha(making.hasAlpha);
    entry.SetFrameCount(making.frames);
    entry.SetLeftRightBorders((making.borderFlags & OV::UIA::BorderLeftRight) != 0);
    entry.SetTopBottomBorders((making.borderFlags & OV::UIA::BorderTopBottom) != 0);
    entry.SetLeftBorder(making.borders[0]);
    entry.SetRightBorder(making.borders[1]);
    entry.SetTopBorder(making.borders[2]);
    entry.SetBottomBorder(making.borders[3]);
    ++created;
    return image;
}

std::unique_ptr<OV::VGX::Font> MemoryFonts::CreateObject(OV::VGX::FontEntry&, uint32_t id, int32_t)
{
    auto found = strips_.find(id);
    if (found == strips_.end())
        return nullptr;
    auto font = std::make_unique<OV::VGX::Font>();
    font->SetStripPicture(found->second);
    // The strip is looked up through the picture library, so a strip id without a definition
    // surfaces here as a font that is not made.
    if (!font->Realize(GetPictureLibrary(), this))
        return nullptr;
    return font;
}

// In the constructor's body the object is already a MemoryResources, so virtual calls made from
// Open reach the overrides below.
MemoryResources::MemoryResources() { Open(0, 0); }

std::unique_ptr<OV::VGX::PictureLibrary> MemoryResources::CreatePictureLibrary()
{
    return std::make_unique<MemoryPictures>();
}

std::unique_ptr<OV::VGX::FontLibrary> MemoryResources::CreateFontLibrary(OV::VGX::PictureLibrary* pictures)
{
    return std::make_unique<MemoryFonts>(pictures);
}

PictureMaking GlyphStrip(int32_t lineHeight, const std::function<int32_t(int)>& widthOf)
{
    PictureMaking making;
    // Height and width function are captured by value, because the drawing runs long after
    // GlyphStrip has returned.
    making.draw = [lineHeight, widthOf](OV::UIA::Image& strip) {
        int32_t width = 0;
        for (int c = 0; c < 256; ++c)
            width += widthOf(c);
        strip.Resize(width, lineHeight + 1, true);
        int32_t x = 0;
        for (int c = 0; c < 256; ++c) {
            for (int32_t i = 0; i < widthOf(c); ++i) {
                // Row 0 is a marker row above the glyphs: the first column of each glyph is opaque
                // red and the rest is zero. With every width 6, 'T' (84) has its mark at x 504.
                strip.PixelAt(x + i, 0) = i == 0 ? 0xFFFF0000u : 0u;
                for (int32_t y = 1; y <= lineHeight; ++y)
                    strip.PixelAt(x + i, y) = 0xFF000000u | uint32_t(c);
            }
            x += widthOf(c);
        }
    };
    return making;
}

int32_t UsersOf(const OV::VGX::ResourceLibrary& library, uint32_t id)
{
    const OV::VGX::ResourceEntry* entry = library.FindEntry(id);
    return entry != nullptr ? entry->referenceCount : 0;
}

PictureMaking Drawn(int32_t width, int32_t height, uint32_t (*pixel)(int32_t, int32_t))
{
    PictureMaking making;
    making.draw = [=](OV::UIA::Image& picture) {
        picture.Resize(width, height, true);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                picture.PixelAt(x, y) = pixel(x, y);
    };
    return making;
}

} // namespace LookTesting
