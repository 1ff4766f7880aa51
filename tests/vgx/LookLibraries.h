#pragma once
// Picture and font libraries whose objects are made in the test: pictures
// drawn in memory by id with the attributes a picture map would give them,
// and bitmap fonts over strips of those pictures. A resource container
// opened over them gives forms their libraries without module resources.

#include "vgx/src/Resources/FontLibrary.h"
#include "vgx/src/Resources/PictureLibrary.h"
#include "vgx/src/Resources/ResourceContainer.h"

#include <cstdint>
#include <functional>
#include <map>

namespace LookTesting {

struct PictureMaking {
    std::function<void(OV::UIA::Image&)> draw;
    bool hasAlpha = false;
    int32_t frames = 0;
    int32_t borderFlags = 0;
    // Left, right, top, bottom.
    int32_t borders[4] = {};
};

// A picture of `width` x `height` whose every pixel `pixel` gives.
PictureMaking Drawn(int32_t width, int32_t height, uint32_t (*pixel)(int32_t, int32_t));

class MemoryPictures : public OV::VGX::PictureLibrary {
public:
    void Define(uint32_t id, PictureMaking making) { makings_[id] = std::move(making); }
    int created = 0;

protected:
    std::unique_ptr<OV::UIA::Image> CreateObject(OV::VGX::PictureEntry& entry, uint32_t id, int32_t flag) override;

private:
    std::map<uint32_t, PictureMaking> makings_;
};

class MemoryFonts : public OV::VGX::FontLibrary {
public:
    using FontLibrary::FontLibrary;
    // The font of the id draws from the strip picture of stripId.
    void Define(uint32_t id, uint32_t stripId) { strips_[id] = stripId; }

protected:
    std::unique_ptr<OV::VGX::Font> CreateObject(OV::VGX::FontEntry& entry, uint32_t id, int32_t flag) override;

private:
    std::map<uint32_t, uint32_t> strips_;
};

class MemoryResources : public OV::VGX::ResourceContainer {
public:
    // Opened at once, with empty maps.
    MemoryResources();
    ~MemoryResources() override { Close(); }
    std::unique_ptr<OV::VGX::PictureLibrary> CreatePictureLibrary() override;
    std::unique_ptr<OV::VGX::FontLibrary> CreateFontLibrary(OV::VGX::PictureLibrary* pictures) override;
    MemoryPictures& Pictures() { return static_cast<MemoryPictures&>(*GetPictureLibrary()); }
    MemoryFonts& Fonts() { return static_cast<MemoryFonts&>(*GetFontLibrary()); }
};

// A proportional strip whose glyph c is widthOf(c) wide and lineHeight
// high, every pixel of it 0xFF000000 | c, so that a drawn text shows which
// glyph lies where.
PictureMaking GlyphStrip(int32_t lineHeight, const std::function<int32_t(int)>& widthOf);

// A use count of the library's entry for the id (0 without entry).
int32_t UsersOf(const OV::VGX::ResourceLibrary& library, uint32_t id);

} // namespace LookTesting
