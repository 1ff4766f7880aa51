#pragma once
// TrueType faces for fonts of the TrueType kind. The face data library
// holds the whole "TTFd" resource of a face id in memory; the size library
// opens a face over that data at one pixel size, keyed by the face id in
// the low 24 bits and the pixel size (1 to 255) in the top 8. Both count
// their users like pictures, and an opened face holds one user of its data.
// An opened face renders each glyph once and keeps its coverage bytes.

#include "vgx/src/Resources/ResourceLibrary.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <map>
#include <vector>

namespace OV::VGX {

struct TrueTypeFaceData {
    std::vector<FT_Byte> bytes;
};

struct TrueTypeGlyph {
    // Horizontal advance in 26.6 fixed point.
    FT_Pos advance = 0;
    // Rows above the baseline and columns right of the pen.
    int32_t top = 0;
    int32_t left = 0;
    int32_t width = 0;
    int32_t rows = 0;
    // Coverage, rows × width bytes, 0 empty to 255 full.
    std::vector<unsigned char> coverage;
};

class TrueTypeFace {
public:
    TrueTypeFace(FT_Face face, int32_t pixelSize) : face_(face), pixelSize_(pixelSize) {}
    TrueTypeFace(const TrueTypeFace&) = delete;
    TrueTypeFace& operator=(const TrueTypeFace&) = delete;
    ~TrueTypeFace();

    // The glyph of a code (taken as 16 bits), rendered on first use; a
    // code the face cannot draw gives its "?" glyph, none when it has no
    // "?" either.
    const TrueTypeGlyph* Lookup(uint32_t code);
    int32_t GetPixelSize() const { return pixelSize_; }
    // The face's line height in 26.6 fixed point.
    FT_Pos GetLineHeight() const { return face_->size->metrics.height; }

private:
    FT_Face face_;
    int32_t pixelSize_;
    std::map<uint16_t, TrueTypeGlyph> glyphs_;
};

using TrueTypeFaceDataEntry = WordEntry<TrueTypeFaceData>;
using TrueTypeFaceEntry = WordEntry<TrueTypeFace>;

// The key of a face id at a pixel size; 0 when either is out of range.
uint32_t TrueTypeFaceKey(uint32_t faceId, int32_t pixelSize);

class TrueTypeFaceDataLibrary : public ResourceLibraryOf<TrueTypeFaceData, TrueTypeFaceDataEntry> {
public:
    // The first living face data library starts FreeType, the last one
    // ends it.
    TrueTypeFaceDataLibrary();
    ~TrueTypeFaceDataLibrary() override;

    const char* GetTypeName() const override { return "TTFd"; }
    // Null when FreeType could not start.
    FT_Library GetFreeType() const;

protected:
    // The whole "TTFd" resource of the id; null when missing or short.
    std::unique_ptr<TrueTypeFaceData> CreateObject(TrueTypeFaceDataEntry& entry, uint32_t id, int32_t flag) override;
};

class TrueTypeSizeLibrary : public ResourceLibraryOf<TrueTypeFace, TrueTypeFaceEntry> {
public:
    // The face data library must outlive every face opened here: clear
    // this library first.
    explicit TrueTypeSizeLibrary(TrueTypeFaceDataLibrary& faceData) : faceData_(faceData) {}

    const char* GetTypeName() const override { return "TTFs"; }
    // The last user of an opened face closes it and lets go of its data.
    bool Release(uint32_t key) override;

protected:
    std::unique_ptr<TrueTypeFace> CreateObject(TrueTypeFaceEntry& entry, uint32_t key, int32_t flag) override;

private:
    TrueTypeFaceDataLibrary& faceData_;
};

} // namespace OV::VGX
